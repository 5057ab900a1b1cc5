// Tool marker: dragging with injected input inside bounds, moves by program, faces drawn over
// the parent's picture, blinking on the test clock.
#include "CBoutonOutil.h"

#include "win32/time.h"

#include "outils_test_util.h"

#include <memory>
#include <string>
#include <vector>

using namespace outils;

namespace {

const COLORREF kRouge = RGB(255, 0, 0);
const COLORREF kJaune = RGB(255, 255, 0);
constexpr int kId = 2701;

struct OutilTest : ::testing::Test {
    Parent parent{true, 400, 300};
    CRect bornes{50, 50, 300, 250};
    std::unique_ptr<CBoutonOutil> outil;
    HWND h = nullptr;

    void SetUp() override {
        MarvaneTestClockEnable(TRUE);
        MarvaneTestClockSet(5000000);
    }
    void TearDown() override {
        if (GetCapture())
            ReleaseCapture();
        outil.reset();
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        Pump();
        MarvaneTestClockEnable(FALSE);
    }
    void Make(e_Forme forme = Forme_Cercle, bool timer = false, const char* text = "",
              CRect r = CRect(100, 100, 140, 140), UINT icon = 0, CRect* pBornes = nullptr) {
        h = parent.Child("Button", text, BS_PUSHBUTTON, r.left, r.top, r.Width(), r.Height(), kId);
        outil = std::make_unique<CBoutonOutil>(kId, &parent, pBornes ? pBornes : &bornes, timer,
                                               forme, icon, kRouge, kJaune);
        parent.outil = h;
        Redraw();
        parent.records.clear();
    }
    void Redraw() {
        parent.RedrawWindow(nullptr, nullptr,
                            RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump();
    }
    CRect Rect() const {
        CRect r;
        ::GetWindowRect(h, &r);
        parent.ScreenToClient(&r);
        return r;
    }
    POINT cursor{0, 0};
    void Press() {
        CRect r;
        ::GetWindowRect(h, &r);
        cursor = POINT{r.left + 3, r.top + r.Height() / 2};
        MarvaneInjectMouseMove(cursor.x, cursor.y);
        Pump();
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
        Pump();
    }
    void Move(int dx, int dy) {
        cursor.x += dx;
        cursor.y += dy;
        MarvaneInjectMouseMove(cursor.x, cursor.y);
        Pump();
    }
    void Release() {
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        Pump();
    }
    // Pixels of the parent's pattern inside r (parent coordinates) that are shown unchanged.
    int PatternShown(const Capture& c, CRect r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                n += c.At(x, y) == Damier(x, y);
        return n;
    }
};

TEST_F(OutilTest, DragStopsShortOfTheBounds) {
    Make();
    Press();
    EXPECT_EQ(GetCapture(), h);
    Move(4, 2); // anchors the drag only
    EXPECT_EQ(parent.Count(WM_BOUTONOUTIL_DEPLACE), 0);
    EXPECT_EQ(Rect(), CRect(100, 100, 140, 140));
    struct Step {
        int dx, dy;
        CRect after;
    } steps[] = {
        {7, 3, {107, 103, 147, 143}},   {152, 0, {259, 103, 299, 143}}, // right edge at 299
        {1, 0, {259, 103, 299, 143}},   {10, 0, {259, 103, 299, 143}},  // refused
        {-10, 0, {249, 103, 289, 143}}, {0, 106, {249, 209, 289, 249}}, // bottom edge at 249
        {0, 1, {249, 209, 289, 249}},   {-200, -160, {49, 49, 89, 89}}, // refused: left, top
        {-199, -159, {50, 50, 90, 90}},
    };
    int n = 0;
    for (const Step& s : steps) {
        Move(s.dx, s.dy);
        n++;
        EXPECT_EQ(parent.Count(WM_BOUTONOUTIL_DEPLACE), n);
        // A step that would cross the left or top edge is refused as a whole.
        CRect want = s.after.left == 49 ? CRect(249, 209, 289, 249) : s.after;
        EXPECT_EQ(Rect(), want) << "step " << n;
        // The parent sees the position of each step when notified.
        EXPECT_EQ(parent.positions.back(), want);
    }
    EXPECT_EQ(outil->Donne_DernDeplacement(), CSize(-199, -159));
    for (const MSG& m : parent.records) {
        EXPECT_EQ(m.wParam, (WPARAM)kId);
        EXPECT_EQ(m.lParam, 0);
    }
    Release();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(parent.Count(WM_COMMAND), 0); // never a click
    // Moves after the release do nothing.
    Move(20, 20);
    EXPECT_EQ(Rect(), CRect(50, 50, 90, 90));
    EXPECT_EQ(parent.Count(WM_BOUTONOUTIL_DEPLACE), n);
    // A new drag is anchored again by its first move.
    Press();
    Move(30, 30);
    EXPECT_EQ(Rect(), CRect(50, 50, 90, 90));
    Move(5, 6);
    EXPECT_EQ(Rect(), CRect(55, 56, 95, 96));
    Release();
    Save(parent.m_hWnd, "outil_glisse");
}

TEST_F(OutilTest, ParentShowsThrough) {
    struct Case {
        e_Forme forme;
        const char* text;
        UINT icon;
        const char* picture;
    } cases[] = {
        {Forme_Cercle, "", 0, "outil_cercle"},
        {Forme_Rectangle, "A", 0, "outil_rectangle"},
        {Forme_Icone, "", 2201, "outil_icone"},
        {Forme_Icone, "", 0, "outil_icone_sans"}, // no icon: a circle
    };
    Ressources res;
    for (const Case& k : cases) {
        Make(k.forme, false, k.text, CRect(100, 100, 140, 140), k.icon);
        Press();
        Move(2, 2);
        Move(13, 11);
        Release();
        Save(parent.m_hWnd, k.picture);
        Capture c(parent.m_hWnd);
        CRect r = Rect();
        EXPECT_EQ(r.TopLeft(), CPoint(113, 111)) << k.picture;
        // Where the tool was, the parent painted its pattern again.
        EXPECT_EQ(PatternShown(c, CRect(100, 100, 113, 140)), 13 * 40) << k.picture;
        if (k.forme == Forme_Icone && k.icon) {
            EXPECT_EQ(r.Size(), CSize(32, 32));
            EXPECT_EQ(c.At(r.left + 16, r.top + 16), RGB(0, 0, 0)); // the cross
            EXPECT_EQ(c.At(r.left + 16, r.top + 3), RGB(255, 140, 0));
            EXPECT_EQ(PatternShown(c, CRect(r.left, r.top, r.left + 3, r.top + 3)), 9);
        } else if (k.forme == Forme_Rectangle) {
            EXPECT_GT(PatternShown(c, CRect(r.left + 2, r.top + 2, r.right - 2, r.top + 12)), 200);
            int outline = 0, text = 0;
            for (int x = r.left; x < r.right; x++)
                outline += c.At(x, r.top) == kJaune;
            for (int y = r.top + 12; y < r.bottom - 12; y++)
                for (int x = r.left + 12; x < r.right - 12; x++)
                    text += c.At(x, y) == kJaune;
            EXPECT_GT(outline, 5);
            EXPECT_LT(outline, r.Width()); // dotted
            EXPECT_GT(text, 5);            // the caption in the second colour
        } else {
            // Inside the circle and in the corners outside it, the parent's picture.
            // (an icon tool without icon keeps its 32 x 32 size)
            EXPECT_EQ(r.Size(), k.forme == Forme_Icone ? CSize(32, 32) : CSize(40, 40));
            EXPECT_EQ(PatternShown(c, CRect(r.left + 12, r.top + 12, r.right - 12, r.bottom - 12)),
                      (r.Width() - 24) * (r.Height() - 24))
                << k.picture;
            EXPECT_EQ(PatternShown(c, CRect(r.left, r.top, r.left + 4, r.top + 4)), 16);
            EXPECT_GT(c.Count(CRect(r.left, r.top + 12, r.left + 4, r.bottom - 12), kJaune), 3);
        }
        outil.reset();
        ::DestroyWindow(h);
        Pump();
    }
}

TEST_F(OutilTest, MovesByProgram) {
    Make(Forme_Rectangle, false, "", CRect(100, 100, 120, 120));
    outil->Deplace(CSize(5, -3));
    EXPECT_EQ(Rect(), CRect(105, 97, 125, 117));
    EXPECT_EQ(outil->Donne_DernDeplacement(), CSize(5, -3));
    outil->Deplace(CSize(200, 0)); // refused
    EXPECT_EQ(Rect(), CRect(105, 97, 125, 117));
    EXPECT_EQ(outil->Donne_DernDeplacement(), CSize(5, -3));
    outil->Redimensionne(4);
    EXPECT_EQ(Rect(), CRect(101, 93, 129, 121));
    outil->Redimensionne(-2);
    EXPECT_EQ(Rect(), CRect(103, 95, 127, 119));
    outil->Redimensionne(60); // would leave the bounds
    EXPECT_EQ(Rect(), CRect(103, 95, 127, 119));
    // Positionne takes a screen corner and keeps the bottom-right corner.
    CPoint corner(90, 80);
    parent.ClientToScreen(&corner);
    outil->Positionne(corner);
    EXPECT_EQ(Rect(), CRect(90, 80, 127, 119));
    corner = CPoint(10, 80);
    parent.ClientToScreen(&corner);
    outil->Positionne(corner); // left of the bounds
    EXPECT_EQ(Rect(), CRect(90, 80, 127, 119));
    EXPECT_EQ(parent.Count(WM_BOUTONOUTIL_DEPLACE), 0); // only drags notify
}

TEST_F(OutilTest, FocusedRectangleInFirstColour) {
    Make(Forme_Rectangle, false, "", CRect(100, 100, 140, 130));
    auto outline = [&](COLORREF c) {
        Capture cap(parent.m_hWnd);
        return cap.Count(CRect(100, 100, 140, 101), c);
    };
    EXPECT_GT(outline(kJaune), 5);
    EXPECT_EQ(outline(kRouge), 0);
    outil->SetFocus();
    outil->Invalidate();
    Pump();
    Save(parent.m_hWnd, "outil_focus");
    EXPECT_GT(outline(kRouge), 5);
    EXPECT_EQ(outline(kJaune), 0);
}

TEST_F(OutilTest, NullBoundsMeanTheParent) {
    // Null bounds: the parent's client area (400 x 300).
    h = parent.Child("Button", "", BS_PUSHBUTTON, 10, 10, 20, 20, kId);
    outil = std::make_unique<CBoutonOutil>(kId, &parent, nullptr, false, Forme_Cercle, 0, kRouge,
                                           kJaune);
    outil->Deplace(CSize(369, 0));
    EXPECT_EQ(Rect(), CRect(379, 10, 399, 30));
    outil->Deplace(CSize(1, 0));
    EXPECT_EQ(Rect(), CRect(379, 10, 399, 30));
    outil->Deplace(CSize(-379, -10));
    EXPECT_EQ(Rect(), CRect(0, 0, 20, 20));
}

TEST_F(OutilTest, BlinksAfterTwoSecondsHeld) {
    struct Case {
        bool timer;
        bool blinks;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& k : cases) {
        Make(Forme_Cercle, k.timer);
        EXPECT_EQ(outil->Donne_bActiveTimer(), k.timer);
        Press();
        std::vector<bool> shown;
        for (int t = 200; t <= 3000; t += 200) {
            MarvaneTestClockAdvance(200);
            Pump();
            shown.push_back(IsWindowVisible(h) != FALSE);
        }
        // Up to 2000 ms held: visible. Then it toggles at each 200 ms tick, from 2200 ms on.
        for (size_t i = 0; i < shown.size(); i++) {
            int t = 200 * (int)(i + 1);
            bool expected = !k.blinks || t <= 2000 || ((t - 2200) / 200) % 2 == 1;
            EXPECT_EQ(shown[i], expected) << "timer " << k.timer << " at " << t << " ms";
        }
        // Released while hidden (at 3000 ms it is hidden), it shows again and stops.
        EXPECT_EQ(IsWindowVisible(h) != FALSE, !k.blinks);
        Release();
        EXPECT_TRUE(IsWindowVisible(h));
        MarvaneTestClockAdvance(1000);
        Pump();
        EXPECT_TRUE(IsWindowVisible(h));
        outil.reset();
        ::DestroyWindow(h);
        Pump();
    }
}

TEST_F(OutilTest, TimerOptionTurnedOffWhileHeld) {
    Make(Forme_Cercle, true);
    Press();
    outil->Affecte_bActiveTimer(false);
    MarvaneTestClockAdvance(2400);
    Pump();
    Release();
    MarvaneTestClockAdvance(2400);
    for (int i = 0; i < 4; i++) {
        MarvaneTestClockAdvance(200);
        Pump();
        EXPECT_TRUE(IsWindowVisible(h)) << i;
    }
}

} // namespace
