// Up/down setting: bounds, step, reset through the text window, clicks forwarded by a dialog.
#include "CReglageUpDown.h"

#include "outils_test_util.h"

#include <climits>
#include <memory>
#include <string>

using namespace outils;

namespace {

enum { kMoins = 2301, kPlus, kTexte, kAutre };

// A parent that forwards its buttons' clicks to the setting, as a dialog does.
struct Dialogue : Parent {
    CReglageUpDown* reglage = nullptr;
    int traites = 0;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        if (reglage && reglage->Process(CWnd::FromHandle((HWND)lp)))
            traites++;
        return Parent::OnCommand(wp, lp);
    }
};

struct Fenetres {
    Dialogue dlg;
    HWND hMoins = dlg.Child("Button", "-", BS_PUSHBUTTON, 10, 10, 30, 24, kMoins);
    HWND hPlus = dlg.Child("Button", "+", BS_PUSHBUTTON, 100, 10, 30, 24, kPlus);
    HWND hTexte = dlg.Child("Button", "", BS_PUSHBUTTON, 45, 10, 50, 24, kTexte);
    // Permanent objects, so that the window of a command is found as the same object.
    CButton bMoins, bPlus, bTexte;
    CWnd* moins = Attache(bMoins, kMoins);
    CWnd* plus = Attache(bPlus, kPlus);
    CWnd* texte = Attache(bTexte, kTexte);
    CWnd* Attache(CButton& b, int id) {
        b.SubclassDlgItem(id, &dlg);
        return &b;
    }
    std::string Texte() const {
        char b[32] = {};
        ::GetWindowTextA(hTexte, b, sizeof b);
        return b;
    }
};

void Click(HWND h) {
    RECT r;
    ::GetWindowRect(h, &r);
    MarvaneInjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
}

TEST(ReglageUpDown, ForwardedClicks) {
    Fenetres f;
    CReglageUpDown r(f.moins, f.plus, 0, 10, f.texte, nullptr, 9, 3);
    f.dlg.reglage = &r;
    EXPECT_EQ(f.Texte(), "9");
    struct Step {
        HWND button;
        int value;
    } steps[] = {{f.hPlus, 10}, {f.hPlus, 10}, {f.hMoins, 7}, {f.hMoins, 4},
                 {f.hMoins, 1}, {f.hMoins, 0}, {f.hTexte, 0}, {f.hPlus, 3}};
    int n = 0;
    for (const Step& s : steps) {
        Click(s.button);
        EXPECT_EQ(f.dlg.traites, ++n);
        EXPECT_EQ(r.Donne_Value(), s.value) << "step " << n;
        EXPECT_EQ(f.Texte(), std::to_string(s.value));
    }
    Save(f.dlg.m_hWnd, "reglage");
}

TEST(ReglageUpDown, BoundsAndReset) {
    Fenetres f;
    struct Case {
        int min, max, initial, step;
        const char* clicked; // "-", "+", "t"
        int expected;
    } cases[] = {
        {5, 10, 7, 1, "t", 5},     // 0 limited to the minimum
        {-10, -2, -5, 1, "t", -2}, // 0 limited to the maximum
        {0, 10, 42, 1, "+", 10},   // outside at first, limited at the first change
        {8, 3, 5, 1, "+", 8},      // crossed bounds: the minimum wins
        {0, 100, 50, -5, "+", 45}, // a negative step goes the other way
        {INT_MIN, INT_MAX, INT_MAX - 1, 5, "+", INT_MAX},
        {INT_MIN, INT_MAX, INT_MIN + 1, 5, "-", INT_MIN},
    };
    for (const Case& k : cases) {
        CReglageUpDown r(f.moins, f.plus, k.min, k.max, f.texte, nullptr, k.initial, k.step);
        EXPECT_EQ(r.Donne_Value(), k.initial);
        EXPECT_EQ(f.Texte(), std::to_string(k.initial));
        CWnd* w = k.clicked[0] == '-' ? f.moins : k.clicked[0] == '+' ? f.plus : f.texte;
        EXPECT_TRUE(r.Process(w));
        EXPECT_EQ(r.Donne_Value(), k.expected) << k.min << ".." << k.max << " " << k.clicked;
        EXPECT_EQ(f.Texte(), std::to_string(k.expected));
    }
}

TEST(ReglageUpDown, UnrelatedWindowsAndCopies) {
    Fenetres f;
    f.dlg.Child("Button", "x", BS_PUSHBUTTON, 140, 10, 20, 20, kAutre);
    CButton bAutre;
    CWnd* autre = f.Attache(bAutre, kAutre);
    CReglageUpDown r(f.moins, f.plus, 0, 10, f.texte, nullptr, 4, 2);
    EXPECT_FALSE(r.Process(autre));
    EXPECT_FALSE(r.Process(nullptr));
    EXPECT_EQ(r.Donne_Value(), 4);
    // Without a text window a null window still matches nothing.
    CReglageUpDown sansTexte(f.moins, f.plus, 0, 10, nullptr, nullptr, 4, 2);
    EXPECT_FALSE(sansTexte.Process(nullptr));
    EXPECT_EQ(sansTexte.Donne_Value(), 4);
    // A copy shares the windows and keeps its own value.
    CReglageUpDown copie(r);
    EXPECT_TRUE(copie.Process(f.plus));
    EXPECT_EQ(copie.Donne_Value(), 6);
    EXPECT_EQ(r.Donne_Value(), 4);
    EXPECT_EQ(f.Texte(), "6");
    r = copie;
    EXPECT_EQ(r.Donne_Value(), 6);
    EXPECT_TRUE(r.Process(f.moins));
    EXPECT_EQ(r.Donne_Value(), 4);
}

} // namespace
