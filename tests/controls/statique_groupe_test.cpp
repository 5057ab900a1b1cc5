// Coloured static and group box: colours, border, bitmap face, text changes and shortening.
#include "CGroupBox.h"
#include "CStaticCouleur.h"

#include "outils_test_util.h"

#include <cstring>
#include <string>

using namespace outils;

namespace {

const COLORREF kJaune = RGB(255, 255, 0);
const COLORREF kMarine = RGB(0, 0, 128);
const COLORREF kRouge = RGB(255, 0, 0);
const COLORREF kCiel = RGB(150, 200, 240);

// Counts the paints that reach the control.
struct StaticCompte : CStaticCouleur {
    StaticCompte(UINT id, CWnd* p) : CStaticCouleur(id, p, kJaune, kMarine) {}
    int paints = 0;
    BOOL OnWndMsg(UINT m, WPARAM wp, LPARAM lp, LRESULT* r) override {
        paints += m == WM_PAINT;
        return CStaticCouleur::OnWndMsg(m, wp, lp, r);
    }
};

TEST(StaticCouleur, ColoursAndBorder) {
    Parent parent;
    HWND h = parent.Child("Static", "Hello", SS_LEFT, 20, 20, 120, 24, 2102);
    StaticCompte s(2102, &parent);
    EXPECT_EQ(s.DonneCouleurBorder(), kMarine);
    EXPECT_FALSE(s.DonnebBordure());
    s.Invalidate(); // attached after its first paint, as a dialog's control would not be
    Pump();
    {
        Capture c(h);
        EXPECT_EQ(c.At(0, 0), kJaune);
        EXPECT_EQ(c.At(119, 23), kJaune);
        EXPECT_GT(c.Count(CRect(0, 0, 120, 24), kMarine), 10); // the text
        EXPECT_EQ(c.Count(CRect(0, 0, 40, 24), kMarine), 0);   // centred: nothing at the left
    }
    s.AffecteCouleurBorder(kRouge);
    EXPECT_TRUE(s.DonnebBordure());
    {
        Capture c(h);
        EXPECT_EQ(c.At(0, 0), kRouge);
        EXPECT_EQ(c.At(119, 23), kRouge);
        EXPECT_EQ(c.At(1, 1), kJaune);
    }
    Save(parent.m_hWnd, "static_couleur");
    // The same colour again changes nothing; switching the border off keeps its colour.
    s.AffectebBordure(false);
    int before = s.paints;
    s.AffecteCouleurBorder(kRouge);
    EXPECT_FALSE(s.DonnebBordure());
    EXPECT_EQ(s.paints, before);
    EXPECT_EQ(Capture(h).At(0, 0), kJaune);
    s.AffecteCouleurFond(kCiel);
    EXPECT_EQ(Capture(h).At(0, 0), kCiel);
    // The colour request answers a brush of the background colour.
    HDC dc = ::GetDC(h);
    HBRUSH b = (HBRUSH)parent.SendMessage(WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h);
    ::ReleaseDC(h, dc);
    LOGBRUSH lb{};
    ASSERT_TRUE(GetObjectA(b, sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, kCiel);
}

TEST(StaticCouleur, DefaultsAndLateAttach) {
    CStaticCouleur s;
    EXPECT_EQ(s.DonneCouleurFond(), 0xFFFFFFu);
    EXPECT_EQ(s.DonneCouleurTexte(), 0u);
    EXPECT_EQ(s.DonneCouleurBorder(), 0u);
    EXPECT_FALSE(s.DonnebBordure());
    EXPECT_EQ(s.GetSafeHwnd(), nullptr);
    s.AffecteCouleurFond(kCiel); // no window yet: stored only
    s.SetWindowTextA("x");
    EXPECT_EQ(s.DonneCouleurFond(), kCiel);
    Parent parent;
    HWND h = parent.Child("Static", "Late", SS_LEFT, 10, 10, 60, 20, 2106);
    ASSERT_TRUE(s.SubclassDlgItem(2106, &parent));
    s.Invalidate();
    Pump();
    EXPECT_EQ(Capture(h).At(1, 1), kCiel);
}

TEST(StaticCouleur, SameTextNoRedraw) {
    Parent parent;
    parent.Child("Static", "Same", SS_LEFT, 20, 20, 120, 24, 2102);
    StaticCompte s(2102, &parent);
    Pump();
    int before = s.paints;
    s.SetWindowTextA("Same");
    EXPECT_EQ(s.paints, before);
    s.SetWindowText("Other");
    EXPECT_GT(s.paints, before);
    CString t;
    s.GetWindowText(t);
    EXPECT_STREQ(t, "Other");
}

TEST(StaticCouleur, BitmapFace) {
    Ressources res;
    Parent parent;
    HWND h = parent.Child("Static", "Hidden text", SS_LEFT, 20, 20, 80, 30, 2101);
    CStaticCouleur s(2101, &parent, kJaune, kMarine);
    // The face shows the picture alone: the parent paints what is around it.
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Pump();
    Save(parent.m_hWnd, "static_bitmap");
    Capture c(h);
    // 48 x 16 centred in 80 x 30: the picture's corner at (16, 7).
    EXPECT_EQ(c.At(17, 8), kCiel);
    EXPECT_EQ(c.At(16 + 36, 7 + 8), RGB(220, 30, 30));
    EXPECT_EQ(c.Count(CRect(0, 0, 80, 30), kMarine), 0);
    EXPECT_EQ(c.Count(CRect(0, 0, 80, 30), kJaune), 0);
    EXPECT_EQ(c.Count(CRect(0, 0, 80, 30), RGB(0, 0, 0)), 0); // nor the standard text
}

TEST(StaticCouleur, ShortenedText) {
    Parent parent;
    HWND h = parent.Child("Static", "", SS_LEFT, 20, 20, 60, 20, 2102);
    CStaticCouleur s(2102, &parent, kJaune, kMarine);
    HDC dc = ::GetDC(h);
    auto width = [&](const std::string& t) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
        return (int)sz.cx;
    };
    struct Case {
        const char* text;
        bool shortened;
    } cases[] = {
        {"Fits", false},
        {"A text far too wide for sixty pixels", true},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9",
         true},
    };
    for (const Case& k : cases) {
        s.AfficheChaineTronquee(k.text);
        CString shown;
        s.GetWindowText(shown);
        std::string t = (const char*)shown;
        if (!k.shortened) {
            EXPECT_EQ(t, k.text);
            continue;
        }
        ASSERT_GE(t.size(), 3u) << k.text;
        EXPECT_EQ(t.substr(t.size() - 3), "...");
        std::string kept = t.substr(0, t.size() - 3);
        EXPECT_LE(width(kept), 60 + 2) << k.text;
        // One more character of the original would not fit.
        std::string full = k.text;
        ASSERT_EQ(full.compare(0, kept.size(), kept), 0);
        size_t next = (size_t)(CharNextA(full.c_str() + kept.size()) - full.c_str());
        EXPECT_GT(width(full.substr(0, next)), 60 + 2) << k.text;
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, kept.c_str(), -1, nullptr, 0),
                  (int)MultiByteToWideChar(CP_UTF8, 0, kept.c_str(), -1, nullptr, 0));
        EXPECT_NE((unsigned char)kept.back(), 0xC3) << "a character was split";
    }
    ::ReleaseDC(h, dc);
}

TEST(GroupBox, WithoutBitmapLikeStandard) {
    Parent parent;
    HWND a = parent.Child("Button", "Options", BS_GROUPBOX, 10, 10, 150, 80, 2104);
    HWND b = parent.Child("Button", "Options", BS_GROUPBOX, 200, 10, 150, 80, 2105);
    CGroupBox g(2104, &parent);
    g.Invalidate();
    Pump();
    Save(parent.m_hWnd, "group_standard");
    Capture ca(a), cb(b);
    int diff = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 150; x++)
            diff += ca.At(x, y) != cb.At(x, y);
    EXPECT_EQ(diff, 0);
    CString t;
    g.GetWindowText(t);
    EXPECT_STREQ(t, "Options");
}

TEST(GroupBox, BitmapReplacesCaption) {
    Ressources res;
    Parent parent;
    HWND h = parent.Child("Button", "Caption", BS_GROUPBOX, 10, 10, 200, 90, 2103);
    CGroupBox g(2103, &parent);
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Pump();
    Save(parent.m_hWnd, "group_bitmap");
    CString t;
    g.GetWindowText(t);
    EXPECT_STREQ(t, "");
    Capture c(h);
    EXPECT_EQ(c.At(21, 1), kCiel);
    EXPECT_EQ(c.At(20 + 36, 7), RGB(220, 30, 30));
    // The frame is still drawn below the picture.
    EXPECT_GT(c.Count(CRect(0, 60, 200, 90), GetSysColor(COLOR_BTNSHADOW)), 150);
}

} // namespace
