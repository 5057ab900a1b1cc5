// Graph window: curve points, ticks, graduations and their labels, title, forced and degenerate
// ranges, the off-screen bitmap, and the window class in a dialog template.
#include "CWndGraphe1D.h"

#include "framework/CDialog.h"
#include "win32/dlgtemplate.h"

#include "outils_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <string>

using namespace outils;

namespace {

const COLORREF kRouge = RGB(255, 0, 0);
const COLORREF kVert = RGB(0, 160, 0);
const COLORREF kNoir = RGB(0, 0, 0);
const COLORREF kBlanc = RGB(255, 255, 255);
// Written as raw COLORREF values, whose byte order is 0x00BBGGRR: 0xFF0000 below is therefore
// blue, the colour of the title, and not red.
const COLORREF kGris = 0x888888;
const COLORREF kBleu = 0xFF0000;

// Opens the graph's label font and off-screen bitmap to the tests.
struct Graphe : CWndGraphe1D {
    using CWndGraphe1D::CWndGraphe1D;
    // Returned by reference, so that labels drawn for comparison use the very font of the graph.
    CFonte& Labels() { return m_FonteLabels; }
    CSize TailleBitmap() {
        // Zeroed first, so the size reads 0 x 0 if there is no bitmap to describe.
        BITMAP bm{};
        m_MemBitmap.GetBitmap(&bm);
        return CSize(bm.bmWidth, bm.bmHeight);
    }
};

// A 300 x 200 graph in a parent: the plot area is (50, 30) - (290, 190).
struct Banc {
    // The order of the members matters: the child is created in parent, and g attaches to it in
    // the constructor's body. On the way out g goes before the parent's window. The margins are 50
    // left, 30 above and 10 right and below, hence 300 - 10 = 290 and 200 - 10 = 190.
    Parent parent{false, 400, 300};
    HWND h = parent.Child("CWndGraphe1D", "", 0, 10, 10, 300, 200, 2501);
    Graphe g;
    explicit Banc(int step = 10, const char* title = nullptr) : g(step, title) {
        EXPECT_TRUE(g.SubclassDlgItem(2501, &parent));
    }
    // One full round: mark the graph as outdated, let the messages run so that it paints, save the
    // parent's picture and return the child's pixels. Curves and settings have to be in place
    // before the call.
    Capture Peint(const std::string& picture) {
        g.Invalidate();
        Pump();
        Save(parent.m_hWnd, picture);
        return Capture(h);
    }
};

// Renders a label the way the graph does, to compare it with the graph's pixels.
bool LabelA(Graphe& g, const Capture& c, const char* text, int y) {
    // The reference is drawn on a bitmap 50 wide, like the graph's left margin, and compatible
    // with the screen, so that colours can be compared exactly.
    HDC screen = ::GetDC(nullptr);
    CDC mem;
    mem.Attach(CreateCompatibleDC(screen));
    CBitmap bmp;
    bmp.Attach(CreateCompatibleBitmap(screen, 50, 200));
    ::ReleaseDC(nullptr, screen);
    CBitmap* old = mem.SelectObject(&bmp);
    CRect all(0, 0, 50, 200);
    CBrush white(kBlanc);
    mem.FillRect(&all, &white);
    // The label's box ends on the row of its graduation and is ten rows high.
    CRect r(0, y - 10, 50, y);
    g.DrawTextA(&mem, text, kNoir, &r, &g.Labels(), Justifie_Droite);
    bool same = true;
    int ink = 0;
    // The window looks beyond the box, since text may stick out of it, but stays within rows 1 to
    // 198 to avoid the graph's black frame. For y = 190 that is rows 170 to 197. Columns from 46
    // on are left out because the graduation marks are drawn there.
    for (int yy = std::max(1, y - 20); yy < std::min(199, y + 8); yy++)
        for (int x = 1; x < 46; x++) {
            COLORREF want = mem.GetPixel(x, yy);
            ink += want != kBlanc;
            same = same && c.At(x, yy) == want;
        }
    // bmp is declared after mem and so destroyed before it; it must no longer be selected by then.
    mem.SelectObject(old);
    // Demands some ink in the reference, as two blank areas would match as well.
    return same && ink > 0;
}

// Every row from bottom up to top.
std::vector<int> Lignes(int bottom, int top) {
    std::vector<int> v;
    for (int y = bottom; y >= top; y--)
        v.push_back(y);
    return v;
}

// Row of a value in a plot 160 pixels high: low falls on 190 and high on 30, with the fraction cut
// off. 75 in 0 ... 100 gives 190 - 75 x 1.6 = 70. high must differ from low.
int Ligne(double v, double low, double high) {
    return (int)(190 - (v - low) * (160.0 / (high - low)));
}

TEST(Graphe1D, CurveTicksAndGraduations) {
    Banc b;
    CCourbe1D c(kRouge);
    for (double v : {0.0, 25.0, 50.0, 75.0, 100.0})
        c.Add(v);
    b.g.Add(&c);
    Capture p = b.Peint("graphe_defaut");
    EXPECT_EQ(p.At(0, 0), kNoir); // frame
    EXPECT_EQ(p.At(299, 199), kNoir);
    EXPECT_EQ(p.At(5, 5), kBlanc);
    EXPECT_EQ(p.At(150, 100), kGris);
    // Newest sample at plot.right - 1, one every 10 pixels to the left.
    EXPECT_EQ(p.At(289, 30), kRouge);
    EXPECT_EQ(p.At(279, Ligne(75, 0, 100)), kRouge);
    EXPECT_EQ(p.At(269, Ligne(50, 0, 100)), kRouge);
    // The oldest value, 0, would fall on row 190, which belongs to the axis; the curve shows it on
    // 189, the last row of the plot.
    EXPECT_EQ(p.At(249, 189), kRouge);
    EXPECT_EQ(p.At(239, 150), kGris); // nothing left of the oldest sample
    // Ticks below the horizontal axis at each step.
    for (int x = 289; x >= 50; x -= 10) {
        // Marks stand at 289, 279 ... 59. The next would be at 49, left of the plot, and the check
        // after the loop expects none there.
        EXPECT_EQ(p.At(x, 192), kNoir) << x;
        EXPECT_EQ(p.At(x - 5, 192), kBlanc) << x;
    }
    EXPECT_EQ(p.At(49, 192), kBlanc);
    EXPECT_EQ(p.At(150, 190), kNoir); // the axis
    EXPECT_EQ(p.At(50, 100), kNoir);
    // With a zero step: the lowest and the highest value only.
    EXPECT_EQ(p.At(48, 190), kNoir);
    EXPECT_EQ(p.At(48, 30), kNoir);
    EXPECT_EQ(p.At(48, 110), kBlanc);
    EXPECT_TRUE(LabelA(b.g, p, "0.0", 190));
    EXPECT_TRUE(LabelA(b.g, p, "100.0", 30));
    // Counter-check: the same label without its decimal must not match, which proves that LabelA
    // can tell texts apart.
    EXPECT_FALSE(LabelA(b.g, p, "100", 30));

    b.g.Affecte_DeltaGradYGlobal(25);
    EXPECT_EQ(b.g.Donne_DeltaGradYGlobal(), 25);
    Capture q = b.Peint("graphe_graduations");
    // A step of 25 over 0 ... 100 puts marks on rows 190, 150, 110, 70 and 30, each with a label
    // of one decimal.
    for (double v : {0.0, 25.0, 50.0, 75.0, 100.0}) {
        int y = Ligne(v, 0, 100);
        EXPECT_EQ(q.At(48, y), kNoir) << v;
        char label[16];
        std::snprintf(label, sizeof label, "%.1f", v);
        EXPECT_TRUE(LabelA(b.g, q, label, y)) << label;
    }
    b.g.Affecte_DeltaGradYGlobal(-3); // taken as 0
    EXPECT_EQ(b.g.Donne_DeltaGradYGlobal(), 0);
}

TEST(Graphe1D, TitleAndCurves) {
    Banc b(10, "Temperature");
    CCourbe1D rouge(kRouge), vert(kVert);
    for (int i = 0; i < 40; i++) {
        rouge.Add(10 + 5 * std::sin(i / 4.0));
        vert.Add(i);
    }
    vert.Transformation(0.5, 0); // 0 ... 19.5, so the range is 0 ... 19.5
    b.g.Add(&rouge);
    b.g.Add(&vert);
    Capture p = b.Peint("graphe_titre");
    // Bounding box of the blue pixels in the top margin. It starts inside out, so without any
    // blue, right stays below left and the ASSERT stops the test.
    int left = 300, right = -1, top = 300, bottom = -1;
    for (int y = 1; y < 30; y++)
        for (int x = 1; x < 299; x++)
            if (p.At(x, y) == kBleu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // The middle of the plot is (50 + 290) / 2 = 170, not the window's 150.
    EXPECT_NEAR((left + right) / 2.0, 170, 2); // centred over the plot area
    EXPECT_NEAR((top + bottom) / 2.0, 15, 3);  // in the top margin
    // Both curves share one range and one right edge. The last green value, 39 x 0.5 = 19.5, is
    // the maximum and lies on row 30; the last red one, about 8.40, lies on row 121.
    EXPECT_EQ(p.At(289, Ligne(19.5, 0, 19.5)), kVert);
    EXPECT_EQ(p.At(289, Ligne(10 + 5 * std::sin(39 / 4.0), 0, 19.5)), kRouge);
}

TEST(Graphe1D, TwoLineTitleAndLongTexts) {
    Banc b(10, "First line\nSecond line");
    CCourbe1D c(kRouge);
    c.Add(1);
    c.Add(2);
    b.g.Add(&c);
    Capture p = b.Peint("graphe_titre2");
    // Two lines of blue text, one above and one below the middle of the top margin.
    int above = p.Count(CRect(51, 1, 289, 15), kBleu),
        below = p.Count(CRect(51, 15, 289, 30), kBleu);
    EXPECT_GT(above, 20);
    EXPECT_GT(below, 20);

    // A text cut to 99 bytes keeps whole characters: 60 two-byte characters show 49 of them.
    std::string e2;
    for (int i = 0; i < 60; i++)
        e2 += "\xC3\xA9";
    // Draws a text with the graph's own DrawTextA and returns the pixels, so that two cuts can be
    // compared without knowing the font. The bitmap must be wide enough for 99 characters, or the
    // last one would fall outside and the unequal pairs would look equal.
    auto render = [&](const std::string& text) {
        HDC screen = ::GetDC(nullptr);
        CDC mem;
        mem.Attach(CreateCompatibleDC(screen));
        CBitmap bmp;
        bmp.Attach(CreateCompatibleBitmap(screen, 900, 30));
        ::ReleaseDC(nullptr, screen);
        CBitmap* old = mem.SelectObject(&bmp);
        CRect all(0, 0, 900, 30);
        CBrush white(kBlanc);
        mem.FillRect(&all, &white);
        b.g.DrawTextA(&mem, text.c_str(), kNoir, &all, &b.g.Labels(), Justifie_Gauche);
        std::vector<COLORREF> px;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 900; x++)
                px.push_back(mem.GetPixel(x, y));
        mem.SelectObject(old);
        return px;
    };
    // 99 bytes would split the fiftieth character, so 49 x 2 = 98 remain. The comparison with 96
    // bytes rules out a shorter cut.
    EXPECT_EQ(render(e2), render(e2.substr(0, 98)));
    EXPECT_NE(render(e2), render(e2.substr(0, 96)));
    std::string ascii(150, 'x');
    // With one byte per character the limit is reached exactly: 99 are shown, not 98.
    EXPECT_EQ(render(ascii), render(ascii.substr(0, 99)));
    EXPECT_NE(render(ascii), render(ascii.substr(0, 98)));
}

TEST(Graphe1D, NewestAtRightEdge) {
    Banc b(1);
    CCourbe1D c(kRouge);
    // Odd indexes hold 100 and even ones 0, so neighbouring columns alternate between top and
    // bottom, and a shift by one sample would be seen at once.
    for (int i = 0; i < 1000; i++)
        c.Add(i % 2 ? 100 : 0);
    b.g.Add(&c);
    Capture p = b.Peint("graphe_pas1");
    // 240 samples fit between x = 289 and x = 50; the newest (index 999, 100) is at the top.
    EXPECT_EQ(p.At(289, 30), kRouge);
    EXPECT_EQ(p.At(288, 189), kRouge);
    EXPECT_EQ(p.At(51, 30), kRouge); // index 761; the oldest point ends the line, undrawn
    // With a step of one pixel the tick marks join into an unbroken line.
    for (int x = 50; x < 290; x++)
        EXPECT_EQ(p.At(x, 192), kNoir) << x;
}

TEST(Graphe1D, ForcedAndDegenerateRanges) {
    // force: values beyond 0 ... 10 are cut at the plot's edge, and a step of 2 is 32 rows. egal:
    // a range of no width draws the curve on row 30 with one mark. inverse: low above high gives
    // one mark with a step, two without. absorbe: near 1e20 doubles lie 16384 apart, so adding 1
    // changes nothing and the loop must still end. dense: 1e12 steps must not be walked one by
    // one; the 161 rows are simply filled.
    struct Case {
        const char* name;
        bool force;
        double low, high, step;
        std::vector<double> samples;
        std::vector<int> ticks; // rows of the graduations expected
        std::vector<POINT> red; // points of the curve expected
    } cases[] = {
        {"force",
         true,
         0,
         10,
         2,
         {12, 12, 5, -3},
         {190, 158, 126, 94, 62, 30},
         {{265, 30}, {279, 110}}},
        {"egal", false, 0, 0, 0, {5, 5, 5}, {190}, {{289, 30}, {279, 30}, {270, 30}}},
        {"egal_pas", false, 0, 0, 1, {5, 5}, {190}, {{289, 30}}},
        {"inverse", true, 10, 0, 2, {5}, {190}, {}},
        {"inverse_zero", true, 10, 0, 0, {5}, {190, 30}, {}},
        {"absorbe", true, 1e20, 1e20 + 1e6, 1, {1e20}, {190}, {}},
        {"dense", true, 0, 1e6, 1e-6, {5e5, 5e5}, Lignes(190, 30), {{289, 110}}},
        {"pixel", true, 0, 160, 1, {80, 80}, Lignes(190, 30), {{289, 110}}},
    };
    for (const Case& k : cases) {
        // A new graph for each case, as a forced range would otherwise carry over to the next.
        Banc b;
        CCourbe1D c(kRouge);
        for (double v : k.samples)
            c.Add(v);
        b.g.Add(&c);
        if (k.force)
            b.g.ForcePlage(k.low, k.high, k.step);
        else
            b.g.Affecte_DeltaGradYGlobal(k.step);
        Capture p = b.Peint(std::string("graphe_") + k.name);
        // Column 49 lies just left of the axis and holds the marks. The count together with the
        // listed rows proves that these marks are there and no others.
        int drawn = 0;
        for (int y = 1; y < 199; y++) // inside the window's frame
            drawn += p.At(49, y) == kNoir;
        EXPECT_EQ(drawn, (int)k.ticks.size()) << k.name;
        for (int y : k.ticks)
            EXPECT_EQ(p.At(49, y), kNoir) << k.name << " row " << y;
        for (POINT pt : k.red)
            EXPECT_EQ(p.At(pt.x, pt.y), kRouge) << k.name << " " << pt.x << "," << pt.y;
    }
}

TEST(Graphe1D, NoCurveAndSmallWindows) {
    Banc b(10, "Title");
    Capture p = b.Peint("graphe_vide");
    EXPECT_EQ(p.At(150, 100), kGris);
    // Without a curve there is no range to draw against: the grey area remains, while axes, marks
    // and title are left out.
    EXPECT_EQ(p.At(150, 190), kBlanc); // no axis
    EXPECT_EQ(p.At(48, 190), kBlanc);
    EXPECT_EQ(p.Count(CRect(1, 1, 299, 30), kBleu), 0); // no title either
    // Windows smaller than the margins: nothing to plot, and painting ends.
    for (SIZE s : {SIZE{60, 40}, SIZE{40, 20}, SIZE{1, 1}}) {
        // The margins take 60 x 40, so the plot is empty in the first window and would have a
        // negative size in the others.
        Parent parent;
        HWND h = parent.Child("CWndGraphe1D", "", 0, 10, 10, s.cx, s.cy, 2502);
        // A distance of 0 between samples would never reach the left edge, so painting must not
        // rely on it to end.
        Graphe g(0);
        ASSERT_TRUE(g.SubclassDlgItem(2502, &parent));
        CCourbe1D c(kRouge);
        // Not a number and a huge negative value: neither may upset the conversion to pixels. The
        // range is forced below, so it does not depend on them.
        c.Add(NAN);
        c.Add(1);
        c.Add(-1e300);
        g.Add(&c);
        g.ForcePlage(0, 1, 0.5);
        g.Invalidate();
        Pump();
        EXPECT_TRUE(MarvaneSaveWindowAsPngA(h, Picture("graphe_petit").c_str()));
    }
}

TEST(Graphe1D, BitmapKeepsFirstSize) {
    Banc b;
    CCourbe1D c(kRouge);
    c.Add(1);
    c.Add(2);
    b.g.Add(&c);
    b.Peint("graphe_taille");
    EXPECT_EQ(b.g.TailleBitmap(), CSize(300, 200));
    // The window grows, but the off-screen bitmap made at the first painting is kept and not
    // created again.
    b.g.MoveWindow(10, 10, 360, 260);
    b.Peint("graphe_agrandi");
    EXPECT_EQ(b.g.TailleBitmap(), CSize(300, 200));
}

TEST(Graphe1D, ClassExistsAtLoad) {
    // Another process, which loads the library and makes no graph object.
    FILE* f = popen(MARVANE_GRAPHE_PROBE, "r");
    ASSERT_NE(f, nullptr);
    char out[64] = {};
    // The output is read before pclose, which waits for the process to end. One byte of the zeroed
    // buffer is held back.
    size_t n = fread(out, 1, sizeof out - 1, f);
    int status = pclose(f);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(out, n), "CWndGraphe1D\n");
}

TEST(Graphe1D, ClassIsGlobalAndInDialogs) {
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "CWndGraphe1D", &wc));
    // A global class can be named by dialog templates of other modules, not just by the one that
    // registered it.
    EXPECT_TRUE(wc.style & CS_GLOBALCLASS);
    // The class itself has only default behaviour: a control made from it draws no graph until a
    // CWndGraphe1D object is attached to it.
    EXPECT_EQ(wc.lpfnWndProc, (WNDPROC)DefWindowProcA);
    EXPECT_EQ(wc.hbrBackground, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_NE(wc.hCursor, nullptr);
    // Already registered: harmless, and reported as 0.
    EXPECT_EQ(CWndGraphe1D::RegisterWndClass(GetModuleHandleA(nullptr)), 0);

    // The template creates the control as a plain window, so the graph can be attached in
    // OnInitDialog at the earliest, when the controls exist. Squares rise steadily, which makes
    // the newest sample the maximum.
    struct Dlg : CDialog {
        Graphe graphe{5, "In a dialog"};
        CCourbe1D courbe{kRouge};
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            graphe.SubclassDlgItem(2601, this);
            for (int i = 0; i < 50; i++)
                courbe.Add(i * i);
            graphe.Add(&courbe);
            return TRUE;
        }
    } dlg;
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_VISIBLE, MarvaneDluX(20), MarvaneDluY(20),
                              MarvaneDluX(280), MarvaneDluY(180), "Graph");
    tpl.Add("CWndGraphe1D", "", 2601, 0, MarvaneDluX(8), MarvaneDluY(8), MarvaneDluX(260),
            MarvaneDluY(160));
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    Pump();
    Save(dlg.m_hWnd, "graphe_dialogue");
    HWND h = ::GetDlgItem(dlg.m_hWnd, 2601);
    ASSERT_NE(h, nullptr);
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    EXPECT_STREQ(cls, "CWndGraphe1D");
    CRect rc;
    ::GetClientRect(h, &rc);
    Capture p(h);
    // The plot ends 10 pixels before the right edge and the newest sample stands one further in;
    // as the maximum it lies on row 30.
    EXPECT_EQ(p.At(rc.right - 11, 30), kRouge); // newest sample at the top right of the plot
    EXPECT_EQ(p.At(rc.left + 50 + 5, rc.bottom - 20), kGris);
    // The window goes while dlg and its members still exist, so the graph is detached before it is
    // destroyed.
    dlg.DestroyWindow();
}

} // namespace
