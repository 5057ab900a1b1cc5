// Progress bar: the picture at several percentages, clamping, redraws, font size.
#include "CProgressBar.h"

#include "outils_test_util.h"

#include <algorithm>
#include <climits>
#include <string>

using namespace outils;

namespace {

// COLORREF holds its bytes as 0x00BBGGRR, so 0xFF0000 is pure blue, not red.
const COLORREF kBleu = 0xFF0000;
const COLORREF kBlanc = 0xFFFFFF;

// Counts the calls to DrawItem and then lets the base class draw, so a test can tell a real redraw
// from a request that was dropped. Deriving also gives access to m_Fonte.
struct Barre : CProgressBar {
    Barre(UINT id, CWnd* p) : CProgressBar(id, p) {}
    int draws = 0;
    void DrawItem(LPDRAWITEMSTRUCT d) override {
        draws++;
        CProgressBar::DrawItem(d);
    }
    int HauteurPolice() {
        LOGFONTA lf{};
        m_Fonte.GetLogFont(&lf);
        return lf.lfHeight;
    }
};

// The thresholds leave room for blended glyph edges, which are seldom the exact text colour.
bool Bleuatre(COLORREF c) {
    return GetBValue(c) > 200 && GetRValue(c) < 100 && GetGValue(c) < 100;
}
bool Blanchatre(COLORREF c) {
    return GetRValue(c) > 150 && GetGValue(c) > 150 && GetBValue(c) > 150;
}

TEST(ProgressBar, Pictures) {
    Parent parent(false, 300, 200);
    HWND h = parent.Child("Button", "", BS_PUSHBUTTON, 20, 20, 200, 30, 2401);
    Barre bar(2401, &parent);
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    bar.Invalidate(); // the style changed without a redraw
    // edge is the column where the blue part ends on the 200-pixel control: 37% gives 200 * 37 /
    // 100 = 74.
    struct Case {
        int pct, edge;
    } cases[] = {{0, 0}, {37, 74}, {50, 100}, {100, 200}};
    for (const Case& k : cases) {
        bar.Affecte_Pourcentage(k.pct);
        Pump();
        Save(parent.m_hWnd, "barre_" + std::to_string(k.pct));
        Capture c(h);
        // Sunken frame.
        EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_3DDKSHADOW));
        EXPECT_EQ(c.At(199, 29), GetSysColor(COLOR_BTNHIGHLIGHT));
        // Row 4 is above the text: blue up to the bar's edge, white after it (the wide pen
        // straddles the edge by 2 pixels).
        for (int x = 1; x < 199; x++) {
            // Columns near the edge go unchecked because of the pen. With edge 74, columns up to
            // 71 must be blue and columns from 77 must be white, while 72 to 76 may be either.
            COLORREF px = c.At(x, 4);
            if (x < k.edge - 2) {
                EXPECT_EQ(px, kBleu) << k.pct << "% x=" << x;
            } else if (x >= k.edge + 3) {
                EXPECT_EQ(px, kBlanc) << k.pct << "% x=" << x;
            }
        }
        // The text, centred: white on the done part, blue on the rest.
        int whiteText = 0, blueText = 0, left = 200, right = 0;
        for (int y = 8; y < 24; y++)
            for (int x = 3; x < 197; x++) {
                COLORREF px = c.At(x, y);
                bool done = x < k.edge - 2;
                bool todo = x >= k.edge + 3;
                if (done && px != kBleu && Blanchatre(px))
                    whiteText++;
                if (todo && px != kBlanc && Bleuatre(px))
                    blueText++;
                if ((done && px != kBleu) || (todo && px != kBlanc)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // The text sits around column 100. At 37% the blue part ends at 74, before the text, so no
        // white glyph pixel appears; at 50% the edge cuts through the text and both colours show.
        EXPECT_EQ(whiteText > 0, k.pct >= 50) << k.pct;
        EXPECT_EQ(blueText > 0, k.pct <= 50) << k.pct;
        EXPECT_NEAR((left + right) / 2, 100, 3) << k.pct;
    }
}

TEST(ProgressBar, ClampsAndRedrawsOnChange) {
    Parent parent;
    parent.Child("Button", "", BS_PUSHBUTTON, 20, 20, 200, 30, 2401);
    Barre bar(2401, &parent);
    Pump();
    struct Case {
        int set, shown;
    } cases[] = {{150, 100}, {-5, 0}, {37, 37}, {100, 100}, {0, 0}, {INT_MAX, 100}};
    for (const Case& k : cases) {
        bar.Affecte_Pourcentage(k.set);
        EXPECT_EQ(bar.Donne_Pourcentage(), k.shown) << k.set;
    }
    // 95 + 10 already passes the limit, so the value must stay at 100 through the other additions
    // instead of building up an excess.
    bar.Affecte_Pourcentage(95);
    for (int i = 0; i < 9; i++)
        bar.Augmente_Pourcentage(10);
    EXPECT_EQ(bar.Donne_Pourcentage(), 100);
    bar.Augmente_Pourcentage(INT_MIN);
    EXPECT_EQ(bar.Donne_Pourcentage(), 0);
    // Each change draws at once; the same value draws nothing.
    int before = bar.draws;
    // No Pump between a call and its check: the count must already have moved when the setter
    // returns.
    bar.Affecte_Pourcentage(20);
    EXPECT_EQ(bar.draws, before + 1);
    bar.Affecte_Pourcentage(20);
    bar.Augmente_Pourcentage(0);
    // -1 is clamped before it is compared with the current value, so this counts as 20 to 0 and
    // the next call with 0 as no change.
    bar.Affecte_Pourcentage(-1);
    EXPECT_EQ(bar.draws, before + 2); // 20 -> 0 is a change
    bar.Affecte_Pourcentage(0);
    EXPECT_EQ(bar.draws, before + 2);
}

TEST(ProgressBar, FontFromHeight) {
    Parent parent;
    // The font is half the control's height but at least 16: 50 gives 25, 34 gives 17, 33 gives 16
    // after integer division, and 20 would give 10 but is raised to 16. A negative lfHeight asks
    // for a character height rather than a cell height.
    struct Case {
        int height, font;
    } cases[] = {{20, -16}, {50, -25}, {33, -16}, {34, -17}};
    int id = 2410;
    for (const Case& k : cases) {
        parent.Child("Button", "", BS_PUSHBUTTON, 10, 10, 100, k.height, id);
        Barre bar(id++, &parent);
        bar.Affecte_Pourcentage(5);
        Pump();
        EXPECT_EQ(bar.HauteurPolice(), k.font) << k.height;
        // The font keeps its size when the control grows.
        bar.MoveWindow(10, 10, 100, k.height * 3);
        // 6 differs from the 5 set before, so this forces a drawing at the new size; a repeated 5
        // would draw nothing.
        bar.Affecte_Pourcentage(6);
        Pump();
        EXPECT_EQ(bar.HauteurPolice(), k.font);
        bar.DestroyWindow();
    }
}

// With a 0 x 0 client area there is nothing to paint, yet the percentage must still be stored.
TEST(ProgressBar, EmptyControl) {
    Parent parent;
    HWND h = parent.Child("Button", "", BS_PUSHBUTTON, 10, 10, 0, 0, 2420);
    Barre bar(2420, &parent);
    bar.Affecte_Pourcentage(50);
    Pump();
    MarvaneSaveWindowAsPngA(h, Picture("barre_vide").c_str());
    EXPECT_EQ(bar.Donne_Pourcentage(), 50);
}

} // namespace
