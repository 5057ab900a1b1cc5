// Three-state button: click styles, states, auto-repeat on the test clock, faces by pixel.
#include "boutons_util.h"

#include "framework/CDialog.h"
#include "win32/dlgtemplate.h"

#include <cstring>
#include <memory>

using namespace boutons;

namespace {

constexpr int kId = 101;

// Shared setup: a parent window, one child button and the CBouton3Etats attached to it. The test
// clock replaces real time, so double clicks and repeat timers depend on explicit advances and not
// on the speed of the machine.
struct Bouton3EtatsTest : ::testing::Test {
    CParent parent;
    HWND hb = nullptr;
    std::unique_ptr<CBouton3Etats> b;

    // Creates the child window first, because the button object attaches to an existing control by
    // its identifier. Messages caused by the setup are pumped and then dropped, so a test counts
    // its clicks from zero. Before a second call, clear parent.observe and reset b, as the loops
    // below do.
    void Make(e_Style_BP style, const char* text = "OK", int w = 80, int h = 30,
              e_Justifie j = Justifie_Centre, int id = kId) {
        hb = parent.Enfant(id, text, 20, 20, w, h);
        b = std::make_unique<CBouton3Etats>(id, &parent, style, j);
        parent.observe = b.get();
        Pump();
        parent.recus.clear();
    }
    // A click that the window system does not take for the second half of a double click.
    void Clic1(int x, int y) {
        if (MarvaneTestClockEnabled())
            MarvaneTestClockAdvance(GetDoubleClickTime() + 1);
        Clic(hb, x, y);
    }
    void SetUp() override {
        MarvaneTestClockEnable(TRUE);
        MarvaneTestClockSet(1000000);
    }
    // The parent must drop its pointer before the button is deleted, or a message sent during
    // destruction could be recorded through a dead object.
    void TearDown() override {
        parent.observe = nullptr;
        b.reset();
        if (MarvaneTestClockEnabled())
            MarvaneTestClockEnable(FALSE);
    }
};

TEST_F(Bouton3EtatsTest, AttachesAsOwnerDrawn) {
    Make(Style_Poussoir);
    EXPECT_EQ(b->m_hWnd, hb);
    EXPECT_EQ(CWnd::FromHandlePermanent(hb), b.get());
    EXPECT_EQ(GetWindowLongA(hb, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(b->DonneEtat(), Etat_Repos);
    EXPECT_EQ(b->DonneMode(), Style_Poussoir);
    EXPECT_EQ(b->Donne_Justifie(), Justifie_Centre);
    EXPECT_EQ(b->DonneCouleurFond(), GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(b->Donne_ChangeEtat());
}

// Without a parent there is no window to attach to. State and background colour live in the object
// and must still be kept, and the calls that would touch the window must simply return.
TEST_F(Bouton3EtatsTest, NullParentAttachesNothing) {
    CBouton3Etats alone(kId, nullptr, Style_Bascule, Justifie_Gauche);
    EXPECT_EQ(alone.m_hWnd, nullptr);
    alone.AffecteEtat(Etat_Inoperant);
    EXPECT_EQ(alone.DonneEtat(), Etat_Inoperant);
    alone.AfficheChaineTronquee("text");
    alone.Affecte_CouleurFond(RGB(1, 2, 3), true);
    EXPECT_EQ(alone.DonneCouleurFond(), RGB(1, 2, 3));
}

// The state and the change flag as the parent's BN_CLICKED handler sees them, click by click.
TEST_F(Bouton3EtatsTest, ClickStyles) {
    // etat[i] and change[i] are what the handler must see at click i + 1. A lock style changes on
    // the first click and then stays active with the flag false, while a toggle changes at every
    // click. The value 3 has the same row as Style_Verrou.
    struct Case {
        int style;
        e_Etat_BP etat[3];
        bool change[3];
    } cases[] = {
        {Style_Poussoir, {Etat_Repos, Etat_Repos, Etat_Repos}, {false, false, false}},
        {Style_Verrou, {Etat_Actif, Etat_Actif, Etat_Actif}, {true, false, false}},
        {Style_Bascule, {Etat_Actif, Etat_Repos, Etat_Actif}, {true, true, true}},
        {3, {Etat_Actif, Etat_Actif, Etat_Actif}, {true, false, false}},
    };
    for (const Case& c : cases) {
        Make(static_cast<e_Style_BP>(c.style));
        for (int i = 0; i < 3; i++) {
            Clic1(40, 15);
            ASSERT_EQ(parent.Clics(kId), i + 1) << "style " << c.style;
            const Recu& r = parent.recus.back();
            EXPECT_EQ((HWND)r.lp, hb);
            EXPECT_EQ(r.etat, c.etat[i]) << "style " << c.style << " click " << i;
            EXPECT_EQ(r.change, c.change[i]) << "style " << c.style << " click " << i;
            EXPECT_EQ(b->DonneEtat(), c.etat[i]);
        }
        // Deleting the button also destroys its child window, which frees the identifier kId for
        // the next Make.
        parent.observe = nullptr;
        b.reset();
        Pump();
    }
}

// The first click leaves the change flag true on purpose. The press released outside sends no
// click, yet it must clear that flag, so a false value at the end proves the reset and not just an
// untouched default.
TEST_F(Bouton3EtatsTest, ReleaseOutsideChangesNothing) {
    Make(Style_Bascule);
    Clic1(40, 15);
    ASSERT_EQ(b->DonneEtat(), Etat_Actif);
    ASSERT_TRUE(b->Donne_ChangeEtat());
    MarvaneTestClockAdvance(GetDoubleClickTime() + 1);
    Appui(hb, 40, 15);
    Vers(hb, 200, 100);
    Lache();
    EXPECT_EQ(parent.Clics(), 1);
    EXPECT_EQ(b->DonneEtat(), Etat_Actif);
    EXPECT_FALSE(b->Donne_ChangeEtat());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Bouton3EtatsTest, DoubleClickIsSwallowed) {
    Make(Style_Bascule);
    Clic(hb, 40, 15);
    Clic(hb, 40, 15); // within the double-click time: the second press is a double click
    EXPECT_EQ(parent.Clics(kId), 1);
    EXPECT_EQ(parent.Messages(WM_COMMAND), 1); // no BN_DOUBLECLICKED either
    EXPECT_EQ(b->DonneEtat(), Etat_Actif);
    // Once the double-click time has passed, the third press counts as a plain one and toggles the
    // button back from active to rest.
    MarvaneTestClockAdvance(GetDoubleClickTime() + 1);
    Clic(hb, 40, 15);
    EXPECT_EQ(parent.Clics(kId), 2);
    EXPECT_EQ(b->DonneEtat(), Etat_Repos);
}

// The inoperative state is carried by the window's enabled flag as well as by the object. Leaving
// it for either of the other states must enable the window again, so both ways out are tried.
TEST_F(Bouton3EtatsTest, InoperantDisablesTheWindow) {
    Make(Style_Bascule);
    b->AffecteEtat(Etat_Inoperant);
    EXPECT_FALSE(IsWindowEnabled(hb));
    Clic1(40, 15);
    EXPECT_EQ(parent.Clics(), 0);
    EXPECT_EQ(b->DonneEtat(), Etat_Inoperant);
    b->AffecteEtat(Etat_Actif);
    EXPECT_TRUE(IsWindowEnabled(hb));
    Clic1(40, 15);
    EXPECT_EQ(b->DonneEtat(), Etat_Repos);
    b->AffecteEtat(Etat_Inoperant);
    b->AffecteEtat(Etat_Repos);
    EXPECT_TRUE(IsWindowEnabled(hb));
}

// ---- Auto-repeat ------------------------------------------------------------------------------

struct RepeatTest : Bouton3EtatsTest {
    // Advances the clock by ms and returns the clicks that came meanwhile.
    int Avance(DWORD ms) {
        // The count is taken before and after, so clicks from earlier steps do not matter. The
        // clock alone delivers nothing: Pump has to run for the timer messages to reach the
        // button.
        int avant = parent.Clics(kId);
        MarvaneTestClockAdvance(ms);
        Pump();
        return parent.Clics(kId) - avant;
    }
};

TEST_F(RepeatTest, PeriodsHalveDownToTheMinimum) {
    Make(Style_Poussoir);
    b->EnableRepeat();
    Appui(hb, 40, 15);
    EXPECT_EQ(Avance(499), 0);
    // The period is halved before the division: at 500 ms it becomes 250, and 500 / 250 sends 2
    // clicks in one firing.
    EXPECT_EQ(Avance(1), 2); // 500 ms then 500 / 250
    // Periods 250, 125, 62, 31, 15, then 10: each firing sends the time since the last one
    // divided by the new period (2 until 15 / 10 gives 1).
    struct Step {
        // The waits come in pairs that split a period at its last millisecond, such as 249 + 1 for
        // 250 and 61 + 1 for 62. The zero in the first half shows that the timer does not fire
        // early.
        DWORD wait;
        int clicks;
    } steps[] = {{249, 0}, {1, 2},  {124, 0}, {1, 2}, {61, 0}, {1, 2}, {30, 0},
                 {1, 2},   {14, 0}, {1, 1},   {9, 0}, {1, 1},  {9, 0}, {1, 1}};
    for (const Step& s : steps)
        EXPECT_EQ(Avance(s.wait), s.clicks) << "after " << s.wait;
    // A late firing makes up for the lost time, 10 clicks at most.
    EXPECT_EQ(Avance(40), 4);
    // 500 ms at a period of 10 would be 50 clicks; the cap keeps it to 10.
    EXPECT_EQ(Avance(500), 10);
    Lache();
    // Read after the release because the release sends the ordinary click of the button; from here
    // on the count must not move.
    int total = parent.Clics(kId);
    EXPECT_EQ(Avance(1000), 0);
    EXPECT_EQ(parent.Clics(kId), total);
}

TEST_F(RepeatTest, CustomSettings) {
    Make(Style_Poussoir);
    // First delay 300, minimum period 50, divisor 3. The first period is 300 / 3 = 100 and gives
    // 300 / 100 = 3 clicks; the next would be 33, is raised to 50 and gives 100 / 50 = 2.
    b->EnableRepeat(300, 50, 3.0);
    Appui(hb, 40, 15);
    EXPECT_EQ(Avance(299), 0);
    EXPECT_EQ(Avance(1), 3);   // 300 / 100
    EXPECT_EQ(Avance(100), 2); // period 50 (the minimum beats 33)
    EXPECT_EQ(Avance(50), 1);
    Lache();
    // The leading 1 is the normal click sent on release; the others come from the three firings.
    EXPECT_EQ(parent.Clics(kId), 1 + 3 + 2 + 1);
}

TEST_F(RepeatTest, InoperantStopsTheRepeat) {
    Make(Style_Poussoir);
    b->EnableRepeat();
    Appui(hb, 40, 15);
    EXPECT_EQ(Avance(500), 2);
    b->AffecteEtat(Etat_Inoperant);
    EXPECT_EQ(Avance(2000), 0);
    Lache();
    // Going back to rest must not revive the repeat that was stopped: a new press is needed.
    b->AffecteEtat(Etat_Repos);
    EXPECT_EQ(Avance(2000), 0);
}

TEST_F(RepeatTest, InoperantDuringAClickStopsTheRest) {
    Make(Style_Poussoir);
    b->EnableRepeat();
    Appui(hb, 40, 15);
    // The first firing is due to send 500 / 250 = 2 clicks. The handler makes the button
    // inoperative during the first, so the state has to be tested again before the second is sent.
    parent.surMessage = [&](UINT, WPARAM, LPARAM) { b->AffecteEtat(Etat_Inoperant); };
    EXPECT_EQ(Avance(500), 1);
    EXPECT_EQ(Avance(1000), 0);
    parent.surMessage = nullptr;
    Lache();
}

TEST_F(RepeatTest, NoRepeatWithoutEnable) {
    Make(Style_Poussoir);
    Appui(hb, 40, 15);
    EXPECT_EQ(Avance(3000), 0);
    Lache();
    EXPECT_EQ(parent.Clics(kId), 1);
}

// The parent's handler destroys the button during a firing that would send several clicks:
// the rest is not sent and the destroyed object is not touched (checked under ASan).
TEST_F(RepeatTest, HandlerDestroysTheButton) {
    Make(Style_Poussoir);
    b->EnableRepeat();
    Appui(hb, 40, 15);
    parent.surMessage = [&](UINT, WPARAM, LPARAM) {
        // Cleared before the reset, since the parent must not look at the button while it is being
        // destroyed or afterwards.
        parent.observe = nullptr;
        // This deletes the button while its own timer handling is still on the call stack. Once
        // the notification returns, that code may not read any member before it has found out that
        // the object is gone.
        b.reset();
    };
    EXPECT_EQ(Avance(500), 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(IsWindow(hb));
    parent.surMessage = nullptr;
    Lache();
    EXPECT_EQ(Avance(1000), 0);
}

// Here the window goes but the C++ object stays. Destroying the parent window destroys the child
// too, so m_hWnd must become null, while btn remains valid and belongs to the test until the
// delete at the end.
TEST_F(RepeatTest, HandlerDestroysTheParent) {
    auto other = std::make_unique<CParent>();
    HWND h = other->Enfant(kId, "+", 10, 10, 40, 30);
    auto* btn = new CBouton3Etats(kId, other.get(), Style_Poussoir, Justifie_Centre);
    btn->EnableRepeat();
    int clicks = 0;
    // The handler destroys only the window of other, not the CParent object that holds this
    // lambda, so its captures stay valid while it runs.
    other->surMessage = [&](UINT, WPARAM, LPARAM) {
        clicks++;
        other->DestroyWindow();
    };
    Appui(h, 20, 15);
    MarvaneTestClockAdvance(500);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(btn->m_hWnd, nullptr);
    Lache();
    delete btn;
}

// ---- Faces --------------------------------------------------------------------------------------

TEST_F(Bouton3EtatsTest, FrameByStateAndFocus) {
    // An empty caption leaves the middle of the face bare, so the pixel at (40, 15) shows the
    // background. On an 80 x 30 button the last column is 79 and the last row 29.
    Make(Style_Poussoir, "");
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   dark = GetSysColor(COLOR_3DDKSHADOW), black = RGB(0, 0, 0);
    // Moves the focus away from the button, because the second frame is black when the button has
    // the focus.
    SetFocus(parent.m_hWnd);
    Image img = Capture(hb);
    ASSERT_EQ(img.w, 80);
    EXPECT_EQ(img.At(10, 0), light);
    EXPECT_EQ(img.At(0, 10), light);
    EXPECT_EQ(img.At(79, 10), dark);
    EXPECT_EQ(img.At(10, 29), dark);
    EXPECT_EQ(img.At(1, 10), face); // no focus: the second frame is the background
    EXPECT_EQ(img.At(2, 10), face);
    EXPECT_EQ(img.At(40, 15), face);

    Appui(hb, 40, 15); // pressed (and focused)
    img = Capture(hb);
    EXPECT_EQ(img.At(1, 10), black);
    EXPECT_EQ(img.At(78, 20), black);
    EXPECT_EQ(img.At(2, 10), face);
    Lache();
    img = Capture(hb); // focused, not pressed
    EXPECT_EQ(img.At(1, 10), black);
    EXPECT_EQ(img.At(10, 28), black);
    EXPECT_EQ(img.At(2, 10), face);

    // The new colour fills the face only; the light edge must stay the system colour.
    b->Affecte_CouleurFond(RGB(0, 128, 128), true);
    img = Capture(hb);
    EXPECT_EQ(img.At(40, 15), RGB(0, 128, 128));
    EXPECT_EQ(img.At(10, 0), light);
    Sauve(parent.m_hWnd, "b3e-frame");
}

// Reference picture of the text face: the lines drawn where the placement formula puts them.
Image Reference(int w, int h, const char* text, CFonte& font, COLORREF colour, COLORREF bg,
                e_Justifie j) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(bg);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    HGDIOBJ oldFont = SelectObject(dc, font.GetSafeHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    // Text is placed inside a 3-pixel margin, which keeps it off the edge and the focus frame.
    RECT rc{3, 3, w - 3, h - 3};
    std::string t = text;
    // n counts every line, empty ones included, whereas the loop below keeps only the non-empty
    // ones. "Left\n\nGap" therefore has n = 3 but two pieces, and "Gap" is drawn at index 1, the
    // middle line, leaving no gap.
    int n = 1;
    for (char c : t)
        n += c == '\n';
    std::vector<std::string> lines;
    size_t s = 0;
    // The bound is <= so that an empty last piece is still visited; when no line feed is left, s
    // becomes size + 1 and the loop ends.
    while (s <= t.size()) {
        size_t e = t.find('\n', s);
        if (e == std::string::npos)
            e = t.size();
        if (e > s)
            lines.push_back(t.substr(s, e - s));
        s = e + 1;
    }
    for (int k = 0; k < (int)lines.size() && k < n; k++) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, lines[k].c_str(), (int)lines[k].size(), &sz);
        int x = j == Justifie_Centre   ? (rc.left + rc.right) / 2 - sz.cx / 2
                : j == Justifie_Droite ? rc.right - sz.cx - 2
                                       : rc.left + 2;
        int y = (rc.top + rc.bottom) / 2 + (k - n / 2) * sz.cy - (sz.cy / 2) * (n % 2);
        TextOutA(dc, x, y, lines[k].c_str(), (int)lines[k].size());
    }
    Image img;
    img.w = w;
    img.h = h;
    img.px.resize(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.px[size_t(y) * w + x] = GetPixel(dc, x, y);
    // A bitmap cannot be deleted while it is selected in a DC, so the old objects go back first.
    // The font belongs to the caller and is only deselected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    return img;
}

TEST_F(Bouton3EtatsTest, TextLinesArePlacedByTheFormula) {
    CFonte font;
    ASSERT_TRUE(font.Cree("H=14,FW=400,FN=Arial"));
    struct Case {
        const char* text;
        e_Justifie j;
        e_Etat_BP etat;
    } cases[] = {
        {"Start", Justifie_Centre, Etat_Repos},
        {"Two\nwords", Justifie_Centre, Etat_Actif},
        {"Above\n", Justifie_Centre, Etat_Repos},
        {"One\nTwo\nThree", Justifie_Droite, Etat_Inoperant},
        {"Left\n\nGap", Justifie_Gauche, Etat_Repos},
    };
    // Indexed by e_Etat_BP, so the order must stay rest, active, inoperative.
    const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0x88, 0x88, 0x88)};
    int i = 0;
    for (const Case& c : cases) {
        Make(Style_Poussoir, c.text, 100, 64, c.j, kId + i);
        b->Affecte_pFonte(&font);
        b->AffecteEtat(c.etat);
        b->Invalidate();
        SetFocus(parent.m_hWnd);
        Image got = Capture(hb);
        Image want =
            Reference(100, 64, c.text, font, colours[c.etat], GetSysColor(COLOR_BTNFACE), c.j);
        int diff = 0, ink = 0;
        // Only the inside of the 3-pixel margin is compared, as Reference draws no frame. ink
        // counts text pixels in the expected picture, so two blank pictures cannot pass as equal.
        for (int y = 3; y < 61; y++)
            for (int x = 3; x < 97; x++) {
                diff += got.At(x, y) != want.At(x, y);
                ink += want.At(x, y) != GetSysColor(COLOR_BTNFACE);
            }
        EXPECT_GT(ink, 20) << c.text;
        EXPECT_EQ(diff, 0) << c.text;
        Sauve(parent.m_hWnd, "b3e-text-" + std::to_string(i));
        parent.observe = nullptr;
        b.reset();
        i++;
    }
}

// A push button does not stay active after a click, but it must show the active text colour while
// it is held down. The count falls back to zero after the release.
TEST_F(Bouton3EtatsTest, PressedTextIsActiveColour) {
    CFonte font;
    ASSERT_TRUE(font.Cree("H=16,FW=700"));
    Make(Style_Poussoir, "GO", 80, 40);
    b->Affecte_pFonte(&font);
    b->Affecte_CouleurEtatActif(RGB(0, 0, 255));
    Appui(hb, 40, 20);
    Image img = Capture(hb);
    int blue = 0;
    for (COLORREF c : img.px)
        blue += c == RGB(0, 0, 255);
    EXPECT_GT(blue, 10);
    Lache();
    img = Capture(hb);
    blue = 0;
    for (COLORREF c : img.px)
        blue += c == RGB(0, 0, 255);
    EXPECT_EQ(blue, 0);
}

TEST_F(Bouton3EtatsTest, LongTextIsCutAt79WholeCharacters) {
    // 78 ASCII bytes then "é": the cut at 79 bytes falls inside it, so the line ends at 78.
    std::string text = std::string(78, 'i') + "\xC3\xA9" + "tail";
    Make(Style_Poussoir, text.c_str(), 400, 30, Justifie_Gauche);
    CFonte font;
    ASSERT_TRUE(font.Cree("H=8"));
    b->Affecte_pFonte(&font);
    b->Invalidate();
    Image got = Capture(hb);
    // The expected picture holds just the 78 letters, so half of the cut character or any part of
    // "tail" would show up as a difference.
    Image want = Reference(400, 30, std::string(78, 'i').c_str(), font, 0,
                           GetSysColor(COLOR_BTNFACE), Justifie_Gauche);
    int diff = 0;
    for (int y = 3; y < 27; y++)
        for (int x = 3; x < 397; x++)
            diff += got.At(x, y) != want.At(x, y);
    EXPECT_EQ(diff, 0);
}

TEST_F(Bouton3EtatsTest, ClassDefaultFont) {
    CBouton3Etats alone(kId, nullptr, Style_Poussoir, Justifie_Centre);
    EXPECT_EQ(alone.Donne_pFonte(), nullptr);
    // An object that has not drawn yet has no font, as the null above shows; Capture makes the
    // button paint and so gives it the shared default.
    Make(Style_Poussoir, "Default"); // its first drawing takes the class default font
    Capture(hb);
    CFonte* def = b->Donne_pFonte();
    ASSERT_NE(def, nullptr);
    LOGFONTA lf{};
    ASSERT_GT(def->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWeight, 500);
    EXPECT_STREQ(lf.lfFaceName, "ARIAL");

    // An empty font object changes nothing; a real one lends its handle.
    CFonte empty;
    CBouton3Etats::Affecte_FonteDefaut(&empty);
    EXPECT_NE(def->GetSafeHandle(), nullptr);
    static CFonte house; // outlives every button of the process
    ASSERT_TRUE(house.Cree("H=20,FN=Courier New"));
    HGDIOBJ before = def->GetSafeHandle();
    // def is the same object before and after; only the handle inside it changes. Buttons already
    // using the default font thus follow the new one without being told.
    CBouton3Etats::Affecte_FonteDefaut(&house);
    EXPECT_EQ(def->GetSafeHandle(), house.GetSafeHandle());
    EXPECT_NE(def->GetSafeHandle(), before);
    CBouton3Etats other(kId, nullptr, Style_Poussoir, Justifie_Centre);
    EXPECT_EQ(house.GetSafeHandle(), def->GetSafeHandle());
    // Puts a neutral default back so that later tests do not draw with this one. It is static
    // because its handle is lent to the shared font, just like that of house.
    static CFonte restore;
    ASSERT_TRUE(restore.Cree(nullptr));
    CBouton3Etats::Affecte_FonteDefaut(&restore);
}

TEST_F(Bouton3EtatsTest, AfficheChaineTronquee) {
    Make(Style_Poussoir, "", 60, 40);
    HDC dc = GetDC(hb);
    auto width = [&](const std::string& s) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
        return (int)sz.cx;
    };
    auto text = [&]() {
        char buf[256];
        GetWindowTextA(hb, buf, sizeof buf);
        return std::string(buf);
    };
    // Title, a line feed and a value too wide: the value is shortened and ends with "...".
    b->AfficheChaineTronquee("Speed\n123456789012345");
    std::string t = text();
    // rfind with position 0 can match only at the start, so this checks the prefix. The title has
    // to survive unshortened, and substr(6) below skips its six bytes.
    ASSERT_EQ(t.rfind("Speed\n", 0), 0u);
    std::string tail = t.substr(6);
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail.substr(tail.size() - 3), "...");
    std::string kept = tail.substr(0, tail.size() - 3);
    EXPECT_LE(width(kept), 55);
    // Together with the check above, this proves the longest fit. The button is 60 wide and 5 is
    // held back, so the kept digits measure at most 55 and the next digit would pass that limit.
    // The dots are not part of the measure.
    EXPECT_GT(width(kept + "123456789012345"[kept.size()]), 55);
    // A text that fits is left as it is; one without a line feed is shortened as a whole.
    b->AfficheChaineTronquee("ab");
    EXPECT_EQ(text(), "ab");
    b->AfficheChaineTronquee("abcdefghijklmnopqrstuvwxyz");
    t = text();
    EXPECT_EQ(t.substr(t.size() - 3), "...");
    EXPECT_EQ(t.rfind("abc", 0), 0u);
    // Ending with a line feed: the line feed goes, nothing is shortened.
    b->AfficheChaineTronquee("a very long title that does not fit\n");
    EXPECT_EQ(text(), "a very long title that does not fit");
    // Multibyte characters are removed whole.
    b->AfficheChaineTronquee("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    t = text();
    // Stops here on a shorter text, because size() - 3 is unsigned and would wrap round to a huge
    // position.
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t.substr(t.size() - 3), "...");
    // Each character here takes two bytes, so an odd count before the dots would mean that one was
    // cut in half.
    EXPECT_EQ((t.size() - 3) % 2, 0u);
    ReleaseDC(hb, dc);

    // Narrower than 5 pixels: the last line ends empty followed by "...".
    parent.observe = nullptr;
    b.reset();
    Make(Style_Poussoir, "", 4, 20, Justifie_Centre, kId + 1);
    b->AfficheChaineTronquee("Title\nvalue");
    EXPECT_EQ(text(), "Title\n...");
}

// A bitmap resource with the control's identifier gives the faces: the picture at rest, its
// silhouette in red when active and in grey when inoperative, on the unchanged key colour.
TEST_F(Bouton3EtatsTest, BitmapFaces) {
    Ressources res;
    // 120 is both the control identifier and the bitmap resource identifier; that match makes the
    // button show a picture instead of text.
    Make(Style_Bascule, "", 40, 30, Justifie_Centre, 120);
    HBITMAP raw = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(120));
    ASSERT_NE(raw, nullptr);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, raw);
    const COLORREF red = RGB(255, 0, 0), grey = RGB(0x94, 0x94, 0x94), white = RGB(255, 255, 255);
    const char* names[] = {"b3e-bitmap-rest", "b3e-bitmap-active", "b3e-bitmap-inoperative"};
    for (e_Etat_BP e : {Etat_Repos, Etat_Actif, Etat_Inoperant}) {
        b->AffecteEtat(e);
        SetFocus(parent.m_hWnd);
        Image img = Capture(hb);
        int shape = 0;
        // 24 x 20 centred in 40 x 30: drawn at (8, 5).
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 24; x++) {
                COLORREF o = GetPixel(src, x, y);
                // White is the key colour and stays white in each state. Any other source pixel
                // keeps its own colour at rest and becomes flat red or grey otherwise, whatever
                // its original shade.
                COLORREF want = o == white        ? white
                                : e == Etat_Repos ? o
                                : e == Etat_Actif ? red
                                                  : grey;
                // Counts the pixels that are not white, so a blank bitmap cannot satisfy the
                // comparison.
                shape += o != white;
                ASSERT_EQ(img.At(8 + x, 5 + y), want) << "state " << e << " at " << x << "," << y;
            }
        EXPECT_GT(shape, 50);
        Sauve(parent.m_hWnd, names[e]);
    }
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(raw);
}

// A bitmap larger than the button shows its top-left part.
TEST_F(Bouton3EtatsTest, LargeBitmapIsClipped) {
    Ressources res;
    Make(Style_Poussoir, "", 30, 20, Justifie_Centre, 200);
    Image img = Capture(hb);
    // The expected colour depends on the position: (27, 18) must be RGB(135, 90, 128). A shifted,
    // centred or scaled picture therefore fails. Column 0 and row 0 are sampled too, which shows
    // that no frame covers the picture.
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 30; x += 3)
            ASSERT_EQ(img.At(x, y), RGB(5 * x, 5 * y, 128)) << x << "," << y;
}

} // namespace

namespace {

// The usual use: a dialog made from a template, its buttons attached in OnInitDialog.
class CDialogueBoutons : public CDialog {
public:
    std::unique_ptr<CBouton3Etats> bouton;
    int clics = 0;
    e_Etat_BP vu = Etat_Repos;

protected:
    // The template's controls exist by the time this runs, so the button can find its window by
    // identifier. Attaching now, before the dialog is first painted, is what makes the first
    // picture owner-drawn.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        bouton = std::make_unique<CBouton3Etats>(kId, this, Style_Bascule, Justifie_Centre);
        // TRUE lets the dialog manager give the focus to the first control; the black frame
        // checked below depends on it.
        return TRUE;
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        if (LOWORD(wp) == kId && HIWORD(wp) == BN_CLICKED) {
            clics++;
            // Read inside the handler to show that the state has already changed when the
            // notification arrives.
            vu = bouton->DonneEtat();
            return TRUE;
        }
        return CDialog::OnCommand(wp, lp);
    }
};

TEST(Bouton3EtatsDialog, AttachesToTheTemplateControl) {
    MarvaneTestClockEnable(TRUE);
    MarvaneDialogTemplate tpl(WS_POPUP | WS_VISIBLE, 30, 30, 200, 100, "buttons");
    tpl.Add(MARVANE_DLG_BUTTON, "Toggle", kId, BS_PUSHBUTTON | WS_TABSTOP, MarvaneDluX(20),
            MarvaneDluY(20), MarvaneDluX(90), MarvaneDluY(30));
    CDialogueBoutons dlg;
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    Pump();
    ASSERT_TRUE(dlg.bouton);
    HWND h = dlg.GetDlgItem(kId)->m_hWnd;
    EXPECT_EQ(dlg.bouton->m_hWnd, h);
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    // Template sizes are in dialog units, so the pixel positions are taken from the real client
    // rectangle.
    RECT r;
    GetClientRect(h, &r);
    // The first painting is already the owner-drawn face: a one-pixel light edge, then the
    // black frame of the focus that the dialog gave its first control, then the face.
    EXPECT_EQ(GetFocus(), h);
    Image img = Capture(h);
    EXPECT_EQ(img.At(r.right / 2, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(img.At(r.right / 2, 1), RGB(0, 0, 0));
    EXPECT_EQ(img.At(r.right / 2, 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(img.At(r.right - 1, r.bottom / 2), GetSysColor(COLOR_3DDKSHADOW));
    Clic(h, r.right / 2, r.bottom / 2);
    EXPECT_EQ(dlg.clics, 1);
    EXPECT_EQ(dlg.vu, Etat_Actif);
    dlg.DestroyWindow();
    Pump();
    // This test has no fixture, so it must give the clock back itself.
    MarvaneTestClockEnable(FALSE);
}

} // namespace
