// Owner-drawn buttons: a dialog with three-state buttons (text and bitmap faces, each state,
// the three justifications, a shortened text, auto-repeat), bitmap and icon buttons, image
// buttons (framing outline, grey, waiting) and an image zone holding a photograph-sized
// picture; worked by injected mouse input on the headless display and saved as a PNG picture.
#include "demo_sections.h"

#include "CBouton1Bitmap.h"
#include "CBouton3Etats.h"
#include "CBoutonIcon.h"
#include "CBoutonImage.h"
#include "CCadrage.h"
#include "CZoneImage.h"
#include "framework/CDialog.h"
#include "framework/CWinApp.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// These ids tie the item table, the template and the button objects together, so each must stay
// unique within the dialog. The face buttons are built without a picture argument, which makes
// their numbers meaningful: renumbering 120 to 122 would detach them from their bitmaps.
enum : WORD {
    kGroupText = 100,
    kRest,
    kActive,
    kInoperative,
    kLeft,
    kRight,
    kShortened,
    kRepeat,
    kRepeatLabel,
    kGroupFaces = 110,
    kFaceRest = 120, // the bitmap resources 120 to 122 are these buttons' faces
    kFaceActive,
    kFaceInoperative,
    kGroupPictures = 125,
    kBitmap1 = 131,
    kBitmap2,
    kBitmap3,
    kIcon1 = 141,
    kIcon2,
    kIcon3,
    kGroupZone = 150,
    kZone,
    kGroupImages = 160,
    kImage1,
    kImage2,
    kImage3,
    kImage4,
    kImageLabel,
};
// The bitmap and icon buttons receive these resource numbers separately from their control ids, so
// three controls can share one picture, as 131 to 133 share bitmap 130.
constexpr UINT kBitmapFolder = 130, kIconCamera = 140;
constexpr int kClientW = 780, kClientH = 540;

// One row describes one control. It is read twice: DemoButtons converts it to dialog units for the
// template, and OnInitDialog then puts the control on the exact pixels. Right and bottom are
// edges, not sizes: {22, 30, 132, 64} is a control 110 wide and 34 high.
struct Item {
    WORD id;
    LPCSTR cls;
    const char* text;
    DWORD style;
    RECT r; // pixels, client coordinates of the dialog
};

// Rows may stand in reading order because DemoButtons sorts the group boxes to the end. It
// recognises them by a style exactly equal to BS_GROUPBOX, so a group box with further style bits
// would be placed among the ordinary controls.
const Item kItems[] = {
    {kGroupText, MARVANE_DLG_BUTTON, "Text faces", BS_GROUPBOX, {10, 8, 380, 190}},
    {kRest, MARVANE_DLG_BUTTON, "Rest", BS_PUSHBUTTON, {22, 30, 132, 64}},
    {kActive, MARVANE_DLG_BUTTON, "Active", BS_PUSHBUTTON, {144, 30, 254, 64}},
    {kInoperative, MARVANE_DLG_BUTTON, "Inoperative", BS_PUSHBUTTON, {266, 30, 376, 64}},
    {kLeft, MARVANE_DLG_BUTTON, "Speed\n120 rpm", BS_PUSHBUTTON, {22, 74, 132, 118}},
    {kRight, MARVANE_DLG_BUTTON, "Right\naligned", BS_PUSHBUTTON, {144, 74, 254, 118}},
    {kShortened, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {266, 74, 376, 118}},
    {kRepeat, MARVANE_DLG_BUTTON, "Hold: +1", BS_PUSHBUTTON, {22, 130, 132, 160}},
    {kRepeatLabel, MARVANE_DLG_STATIC, "", SS_LEFT, {144, 138, 376, 156}},
    {kGroupFaces, MARVANE_DLG_BUTTON, "Bitmap faces", BS_GROUPBOX, {10, 204, 380, 276}},
    {kFaceRest, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {22, 226, 82, 266}},
    {kFaceActive, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {92, 226, 152, 266}},
    {kFaceInoperative, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {162, 226, 222, 266}},
    {kGroupPictures,
     MARVANE_DLG_BUTTON,
     "Bitmap and icon buttons",
     BS_GROUPBOX,
     {10, 284, 380, 362}},
    {kBitmap1, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {22, 306, 68, 352}},
    {kBitmap2, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {76, 306, 122, 352}},
    {kBitmap3, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {130, 306, 176, 352}},
    {kIcon1, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {214, 306, 260, 352}},
    {kIcon2, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {268, 306, 314, 352}},
    {kIcon3, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {322, 306, 368, 352}},
    {kGroupZone, MARVANE_DLG_BUTTON, "Image zone", BS_GROUPBOX, {400, 8, 770, 316}},
    {kZone, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {412, 28, 758, 306}},
    {kGroupImages, MARVANE_DLG_BUTTON, "Image buttons", BS_GROUPBOX, {400, 324, 770, 454}},
    {kImage1, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {412, 346, 496, 410}},
    {kImage2, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {502, 346, 586, 410}},
    {kImage3, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {592, 346, 676, 410}},
    {kImage4, MARVANE_DLG_BUTTON, "", BS_PUSHBUTTON, {682, 346, 766, 410}},
    {kImageLabel, MARVANE_DLG_STATIC, "", SS_LEFT, {412, 420, 766, 440}},
    {IDOK, MARVANE_DLG_BUTTON, "Close", BS_DEFPUSHBUTTON | WS_TABSTOP, {682, 496, 770, 526}},
};

// A photograph-sized landscape drawn in code: sky, sun, two mountain ridges, a lake with the
// sky's reflection and some grain. 24 bits per pixel, bottom-up.
struct Photo {
    // The constructor fills the header and the pixels once. Buttons are then given pointers into
    // both vectors, so neither may be resized while a button can still paint from them.
    int w, h;
    std::vector<BYTE> header = std::vector<BYTE>(sizeof(BITMAPINFOHEADER));
    std::vector<BYTE> bits;
    Photo(int width, int height) : w(width), h(height) {
        // The vector starts zeroed, so the header fields not set here stay 0, which for the
        // compression field means plain uncompressed pixels.
        auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
        bi->biSize = sizeof(BITMAPINFOHEADER);
        bi->biWidth = w;
        bi->biHeight = h;
        bi->biPlanes = 1;
        bi->biBitCount = 24;
        // Rows of a DIB are padded to a multiple of four bytes. For a width of 1600, (38400 + 31)
        // / 32 * 4 gives 4800 bytes; for a width of 1 it gives 4 although the pixel takes 3.
        size_t row = (size_t(w) * 24 + 31) / 32 * 4;
        bits.resize(row * h);
        // A fixed seed makes the grain, and so the whole picture, the same on each run.
        unsigned seed = 12345;
        int lake = h * 70 / 100;
        for (int y = 0; y < h; y++) {
            // A positive height in the header means that the last picture row comes first in
            // memory, so row 0 is written at the end of the buffer.
            BYTE* line = &bits[row * size_t(h - 1 - y)];
            for (int x = 0; x < w; x++) {
                double fx = double(x) / w;
                // With a height of 1200 the lake starts at row 840, and row 1000 takes its colours
                // from row 680. The mirrored row cannot become negative because the lake covers
                // less than half of the height.
                int sy = y < lake ? y : 2 * lake - y; // the lake mirrors what is above it
                double r, g, b;
                double sky = double(sy) / lake;
                r = 90 + 120 * sky;
                g = 150 + 80 * sky;
                b = 235 - 20 * sky;
                // Distances are fractions of the width and of the height taken separately, so the
                // disc is an ellipse on a picture that is not square: a radius of 0.05 is 80
                // pixels across and 60 down at 1600 x 1200.
                double sdx = fx - 0.72, sdy = double(sy) / h - 0.22;
                double sun = std::sqrt(sdx * sdx + sdy * sdy);
                if (sun < 0.05) {
                    r = 255, g = 240, b = 180;
                } else if (sun < 0.12) {
                    // k runs from 1 at the edge of the disc to 0 at a distance of 0.12, so the
                    // glow fades into the sky without a visible border.
                    double k = (0.12 - sun) / 0.07;
                    r += (255 - r) * k * 0.6, g += (230 - g) * k * 0.6, b += (170 - b) * k * 0.4;
                }
                // Both ridge lines are sums of two sines, as fractions of the height. The near one
                // ranges at most from 0.45 to 0.65, so it stays above the lake line at 0.70.
                double far = 0.42 + 0.08 * std::sin(fx * 9.0) + 0.04 * std::sin(fx * 23.0 + 1.0);
                double near = 0.55 + 0.07 * std::sin(fx * 5.0 + 2.0) + 0.03 * std::sin(fx * 31.0);
                double py = double(sy) / h;
                // The near ridge is tested first because it hides the far one. Either ridge
                // replaces the sky and sun colours computed before.
                if (py > near) {
                    double k = (py - near) * 4;
                    r = 40 + 30 * k, g = 95 + 40 * k, b = 45 + 10 * k;
                } else if (py > far) {
                    r = 105, g = 115, b = 140;
                    if (py < far + 0.025)
                        r = 235, g = 240, b = 245; // snow on the far ridge
                }
                if (y >= lake) { // water: darker, bluer, with ripples
                    double ripple = 0.85 + 0.1 * std::sin(y * 0.9 + std::sin(x * 0.05) * 3);
                    r = r * 0.55 * ripple, g = g * 0.7 * ripple, b = b * 0.85 * ripple + 25;
                }
                // The unsigned arithmetic wraps by design. The grain comes from bits 16 to 19,
                // since the low bits of such a generator repeat after short cycles; it lies
                // between -7.5 and 7.5 and is added alike to the three channels, which changes
                // brightness but not hue.
                seed = seed * 1103515245u + 12345u;
                double grain = double((seed >> 16) & 15) - 7.5;
                // Limiting comes before the conversion, because converting a double outside the
                // range of a BYTE is undefined: 262.5 becomes 255 and -3 becomes 0.
                auto clamp = [](double v) { return BYTE(v < 0 ? 0 : v > 255 ? 255 : v); };
                // The bytes of a 24-bit DIB pixel are stored blue, green, red.
                line[x * 3 + 0] = clamp(b + grain);
                line[x * 3 + 1] = clamp(g + grain);
                line[x * 3 + 2] = clamp(r + grain);
            }
        }
    }
    // Just the header part of BITMAPINFO has storage behind it. Code using this pointer must not
    // touch bmiColors, which a 24-bit picture does not need.
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
};

// Press and release are separate calls so that the message loop can run between them while the
// button is held. Each call first moves the pointer to the middle of the window, since a button
// event happens where the pointer is.
void PressScreen(CWnd* w, bool down) {
    RECT r;
    w->GetWindowRect(&r);
    MarvaneInjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, down);
}

// OnInitDialog builds the buttons and starts a chain of one-shot timers: timer 1 right-clicks an
// image, timer 3 presses the repeat button, timer 2 releases it and posts the message that leads
// to OnSnapshot. That handler saves the picture and ends the dialog. The caller must set picture
// before DoModal and read report after it.
class CButtonsDialog : public CDialog {
public:
    std::string picture;
    std::string report;
    int repeats = 0;

protected:
    // The photograph and the framing are declared before m_buttons, so they are destroyed after
    // the buttons that were given their addresses.
    Photo m_photo{1600, 1200};
    CCadrage m_cadrage;
    std::vector<std::unique_ptr<CBouton3Etats>> m_buttons;
    // This pointer and m_image1 do not own anything: they point to objects held by m_buttons and
    // are null until OnInitDialog has run.
    CBouton3Etats* m_repeat = nullptr;
    CBoutonImage* m_image1 = nullptr;
    CFonte m_bold;

    // T must derive from CBouton3Etats, as the list stores base pointers. The returned pointer
    // stays valid when the vector grows, because growth moves the unique_ptrs and not the buttons.
    template <class T, class... A> T* Add(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = p.get();
        m_buttons.push_back(std::move(p));
        return raw;
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Pixel layout, whatever units the template was read in.
        CRect wr, cr;
        GetWindowRect(&wr);
        GetClientRect(&cr);
        // SetWindowPos takes the outer size, so the difference between window and client area,
        // that is frame and caption, is added: a window 8 pixels wider than its client area is set
        // to 788. SWP_NOMOVE makes the two zeros irrelevant.
        SetWindowPos(nullptr, 0, 0, kClientW + wr.Width() - cr.Width(),
                     kClientH + wr.Height() - cr.Height(), SWP_NOMOVE | SWP_NOZORDER);
        // Converting pixels to dialog units and back can round, so the controls are moved to their
        // exact places here, before the button objects are created on them.
        for (const Item& it : kItems)
            if (CWnd* c = GetDlgItem(it.id))
                c->MoveWindow(&it.r, FALSE);

        // Three buttons get the address of this font, which is why it is a member and not a local
        // of this method.
        m_bold.Cree("H=14,FW=700,FN=Arial");
        Add<CBouton3Etats>(kRest, this, Style_Bascule, Justifie_Centre)->Affecte_pFonte(&m_bold);
        auto* active = Add<CBouton3Etats>(kActive, this, Style_Bascule, Justifie_Centre);
        active->Affecte_pFonte(&m_bold);
        active->AffecteEtat(Etat_Actif);
        auto* inop = Add<CBouton3Etats>(kInoperative, this, Style_Bascule, Justifie_Centre);
        inop->Affecte_pFonte(&m_bold);
        inop->AffecteEtat(Etat_Inoperant);
        Add<CBouton3Etats>(kLeft, this, Style_Verrou, Justifie_Gauche);
        Add<CBouton3Etats>(kRight, this, Style_Poussoir, Justifie_Droite);
        Add<CBouton3Etats>(kShortened, this, Style_Poussoir, Justifie_Centre)
            ->AfficheChaineTronquee("Folder\nC:\\Images\\Holidays\\2026\\Summer");
        m_repeat = Add<CBouton3Etats>(kRepeat, this, Style_Poussoir, Justifie_Centre);
        // While the button is held it keeps sending BN_CLICKED, and OnCommand counts these
        // notifications.
        m_repeat->EnableRepeat();

        Add<CBouton3Etats>(kFaceRest, this, Style_Bascule, Justifie_Centre);
        Add<CBouton3Etats>(kFaceActive, this, Style_Bascule, Justifie_Centre)
            ->AffecteEtat(Etat_Actif);
        Add<CBouton3Etats>(kFaceInoperative, this, Style_Bascule, Justifie_Centre)
            ->AffecteEtat(Etat_Inoperant);

        Add<CBouton1Bitmap>(kBitmap1, kBitmapFolder, this, Style_Bascule);
        Add<CBouton1Bitmap>(kBitmap2, kBitmapFolder, this, Style_Bascule)->AffecteEtat(Etat_Actif);
        Add<CBouton1Bitmap>(kBitmap3, kBitmapFolder, this, Style_Bascule)
            ->AffecteEtat(Etat_Inoperant);
        Add<CBoutonIcon>(kIcon1, kIconCamera, this, Style_Bascule);
        Add<CBoutonIcon>(kIcon2, kIconCamera, this, Style_Bascule)->AffecteEtat(Etat_Actif);
        Add<CBoutonIcon>(kIcon3, kIconCamera, this, Style_Bascule)->AffecteEtat(Etat_Inoperant);

        auto* zone = Add<CZoneImage>(kZone, this, Style_Bascule);
        // The zone and three of the image buttons share the one pixel buffer of m_photo through
        // pointers.
        zone->Affecte_pBitmapInfo(m_photo.Info(), m_photo.bits.data());

        m_cadrage.Affecte(0.45, 0.1, 0.95, 0.6);
        m_image1 = Add<CBoutonImage>(kImage1, this, Style_Bascule);
        m_image1->Affecte_pBitmapInfo(m_photo.Info(), m_photo.bits.data());
        m_image1->Affecte_pCadrage(&m_cadrage);
        auto* image2 = Add<CBoutonImage>(kImage2, this, Style_Bascule);
        image2->Affecte_pBitmapInfo(m_photo.Info(), m_photo.bits.data());
        image2->AffecteEtat(Etat_Actif);
        auto* image3 = Add<CBoutonImage>(kImage3, this, Style_Bascule);
        image3->Affecte_pBitmapInfo(m_photo.Info(), m_photo.bits.data());
        image3->AffecteEtat(Etat_Inoperant);
        // The waiting button is given no picture.
        Add<CBoutonImage>(kImage4, this, Style_Bascule)->Affecte_bEtatAttente(true);

        SetDlgItemText(kRepeatLabel, "Held for 0 ms: 0 clicks");
        SetDlgItemText(kImageLabel, "Right-click an image: the point in thousandths");
        // The script starts from a timer because WM_TIMER is delivered by the message loop, which
        // begins its work after this method has returned.
        SetTimer(1, 50, nullptr);
        return TRUE;
    }

    // Clicks of the repeat button end here; other commands, including the one from Close, must
    // reach CDialog or the dialog could not be closed by its button.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kRepeat && HIWORD(wParam) == BN_CLICKED) {
            repeats++;
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    void OnTimer(UINT_PTR id) {
        // Stopping the timer at once makes each step run a single time. The ids follow the order
        // 1, 3, 2.
        KillTimer(id);
        if (id == 1) {
            // Right-click the first image button where the framing rectangle starts.
            RECT r;
            m_image1->GetWindowRect(&r);
            MarvaneInjectMouseMove(r.left + 44, r.top + 22);
            MarvaneInjectMouseButton(MARVANE_BUTTON_RIGHT, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_RIGHT, FALSE);
            SetTimer(3, 50, nullptr);
        } else if (id == 3) {
            // Hold the repeat button for 1.2 s.
            PressScreen(m_repeat, true);
            // The hold is timed by another timer rather than by waiting here, since a blocked
            // message loop could not deliver the repeated clicks.
            SetTimer(2, 1200, nullptr);
        } else if (id == 2) {
            PressScreen(m_repeat, false);
            // Posting lets this handler return to the message loop before the snapshot is taken.
            PostMessage(WM_APP + 1);
        }
    }

    // The position is packed in lParam, x in the low word and y in the high word: 0x01F400FA reads
    // as x 250, y 500. Going through short keeps the sign, so 0xFFFF gives -1 and not 65535.
    LRESULT OnImageClick(WPARAM wParam, LPARAM lParam) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "Right click on image %d at x %d, y %d thousandths",
                      int(wParam), int(short(LOWORD(lParam))), int(short(HIWORD(lParam))));
        SetDlgItemText(kImageLabel, buf);
        report += std::string(buf) + "\n";
        return 0;
    }

    // The label is updated before the picture is saved so that the picture shows the final count.
    // The 1200 in the text is a literal that has to follow the delay given to timer 2.
    LRESULT OnSnapshot(WPARAM, LPARAM) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "Held for 1200 ms: %d clicks", repeats);
        SetDlgItemText(kRepeatLabel, buf);
        report += std::string(buf) + "\n";
        MarvaneSaveWindowAsPngA(m_hWnd, picture.c_str());
        EndDialog(IDOK);
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

// OnCommand and OnInitDialog need no entry here because they are virtual overrides; the other
// handlers are reached solely through this table.
BEGIN_MESSAGE_MAP(CButtonsDialog, CDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_USER + 10, OnImageClick)
ON_MESSAGE(WM_APP + 1, OnSnapshot)
END_MESSAGE_MAP()

void DemoButtons() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string ending in
    // them. The directory is not removed, and the picture stays there after the run.
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    HMODULE res = LoadLibraryA(MARVANE_DEMO_BUTTONS_RES);
    if (!res) {
        std::printf("cannot load the pictures of the demo\n");
        return;
    }
    // The button pictures are looked up by number in the current resource module, so the handle is
    // switched before the dialog exists and the former one is kept for restoring.
    HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(res);
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              MarvaneDluX(kClientW), MarvaneDluY(kClientH), "Owner-drawn buttons");
    // The group boxes go last, below the controls they hold in the window order.
    for (bool groups : {false, true})
        for (const Item& it : kItems)
            if ((it.style == BS_GROUPBOX) == groups)
                tpl.Add(it.cls, it.text, it.id, it.style, MarvaneDluX(it.r.left),
                        MarvaneDluY(it.r.top), MarvaneDluX(it.r.right - it.r.left),
                        MarvaneDluY(it.r.bottom - it.r.top));
    INT_PTR r;
    std::string report, picture = dir + "/buttons.png";
    {
        // The inner block destroys the dialog and its buttons before the module that holds their
        // pictures is freed.
        CButtonsDialog dlg;
        dlg.InitModalIndirect(tpl.Get());
        dlg.picture = picture;
        r = dlg.DoModal();
        report = dlg.report;
    }
    AfxSetResourceHandle(before);
    FreeLibrary(res);
    // Any result other than IDOK is printed as -1.
    std::printf("dialog returned %s\n", r == IDOK ? "IDOK" : "-1");
    std::printf("%s", report.c_str());
    std::error_code ec;
    // With an error code file_size does not throw, so a picture that could not be saved is
    // reported as 0 bytes.
    auto size = std::filesystem::file_size(picture, ec);
    std::printf("picture: %s (%llu bytes)\n", picture.c_str(),
                static_cast<unsigned long long>(ec ? 0 : size));
}

} // namespace

MARVANE_DEMO_SECTION(92, "Owner-drawn buttons and the image zone", DemoButtons);
