// Owner-drawn controls of the library in a dialog: a marker dragged over an image by injected
// mouse input, a coloured static, a group box, a progress bar advanced by a worker thread, an
// up/down setting worked by injected clicks and a graph of two curves; saved as a PNG picture.
#include "demo_sections.h"

#include "CBoutonOutil.h"
#include "CCourbe1D.h"
#include "CGroupBox.h"
#include "CProgressBar.h"
#include "CReglageUpDown.h"
#include "CStaticCouleur.h"
#include "CWndGraphe1D.h"
#include "CWorkingThread.h"

#include "framework/CDialog.h"
#include "framework/CWndDC.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The numbers are the link between the template and the objects that OnInitDialog attaches to the
// controls.
enum : WORD {
    kImage = 200,
    kMarker,
    kCaption,
    kGroup,
    kBar,
    kMinus,
    kValue,
    kPlus,
    kGraph,
};
// The worker thread posts this message with the percentage in wParam, and OnProgress receives it
// on the dialog's thread.
constexpr UINT kProgress = WM_APP + 10;

// Advances a percentage from its own thread and posts each value to the dialog.
class Worker : public CWorkingThread {
public:
    // The window must be set before the worker is started, as Cycle reads it from the other thread
    // without a lock.
    HWND target = nullptr;
    std::atomic<int> percent{0};

protected:
    void Cycle() override {
        // At 100 the cycles go on without effect: 25 steps of 4 give 25 messages and then no more.
        if (percent >= 100)
            return;
        int p = percent += 4;
        // Posting does not make the worker wait for the dialog. That matters because StopCycling
        // is called on the dialog's thread, which cannot answer a sent message while it is
        // stopping the worker.
        PostMessageA(target, kProgress, (WPARAM)p, 0);
    }
};

// A small landscape drawn in code.
void DrawLandscape(CDC& dc, const CRect& r) {
    for (int y = r.top; y < r.bottom; y++) {
        // t goes from 0 at the top towards 255 at the bottom. In the middle of a rectangle 150
        // high, row 75 gives t = 127 and the colour 132, 181, 230.
        int t = (y - r.top) * 255 / std::max(1, r.Height());
        dc.FillSolidRect(r.left, y, r.Width(), 1, RGB(90 + t / 3, 150 + t / 4, 230));
    }
    CBrush sun(RGB(255, 220, 60)), hill(RGB(60, 140, 60)), far(RGB(110, 170, 110));
    // The null pen leaves the shapes without outlines. They are drawn from back to front: sun, far
    // hills, near hill.
    CPen none(PS_NULL, 0, 0);
    CPen* oldPen = dc.SelectObject(&none);
    CBrush* oldBrush = dc.SelectObject(&sun);
    dc.Ellipse(r.right - 60, r.top + 14, r.right - 28, r.top + 46);
    dc.SelectObject(&far);
    POINT back[] = {{r.left, r.bottom - 40},       {r.left + 60, r.bottom - 75},
                    {r.left + 130, r.bottom - 50}, {r.right, r.bottom - 80},
                    {r.right, r.bottom},           {r.left, r.bottom}};
    dc.Polygon(back, 6);
    dc.SelectObject(&hill);
    POINT front[] = {{r.left, r.bottom - 20},
                     {r.left + 90, r.bottom - 45},
                     {r.right, r.bottom - 15},
                     {r.right, r.bottom},
                     {r.left, r.bottom}};
    dc.Polygon(front, 5);
    // The former brush and pen go back before the local ones are destroyed, since a GDI object
    // should not be deleted while it is selected.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// Two sources drive the dialog. The worker posts percentages for the bar, and timer 1 plays one
// step of scripted mouse input per tick, counted by m_step. The controls answer with their own
// messages, which update the caption and the setting. Finish ends the run, either when the script
// is done and the bar is full or when timer 2 expires.
class CControlsDialog2 : public CDialog {
public:
    std::string picture, report;

    // This stops the thread on the ways out that do not pass through Finish. After a normal run it
    // is the second call, so StopCycling has to accept being repeated.
    ~CControlsDialog2() override { m_worker.StopCycling(); }

protected:
    // The picture area in client coordinates of the dialog. The marker gets its address, OnPaint
    // draws into it, and reported marker positions are counted from its corner.
    CRect m_image;
    // The control objects are created in OnInitDialog because their constructors look for controls
    // that do not exist before then. Until that point these pointers are null.
    std::unique_ptr<CBoutonOutil> m_marker;
    std::unique_ptr<CStaticCouleur> m_caption;
    std::unique_ptr<CGroupBox> m_group;
    std::unique_ptr<CProgressBar> m_bar;
    std::unique_ptr<CReglageUpDown> m_setting;
    CWnd m_minus, m_plus, m_value;
    CWndGraphe1D m_graph{2, "Signal and envelope"};
    CCourbe1D m_signal{RGB(255, 255, 0)}, m_envelope{RGB(255, 0, 0)};
    Worker m_worker;
    int m_step = 0;
    // Counts the messages from the marker, not the injected moves.
    int m_drags = 0;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetDlgItem(kImage)->GetWindowRect(&m_image);
        ScreenToClient(&m_image);
        GetDlgItem(kImage)->ShowWindow(SW_HIDE); // only its place: the dialog paints the image
        m_marker = std::make_unique<CBoutonOutil>(kMarker, this, &m_image, true, Forme_Cercle, 0,
                                                  RGB(255, 0, 0), RGB(255, 255, 0));
        m_caption =
            std::make_unique<CStaticCouleur>(kCaption, this, RGB(0, 0, 128), RGB(255, 255, 255));
        m_caption->AffecteCouleurBorder(RGB(255, 255, 0));
        m_group = std::make_unique<CGroupBox>(kGroup, this);
        m_bar = std::make_unique<CProgressBar>(kBar, this);
        // The three wrappers must be attached before the setting, which receives pointers to them.
        m_minus.SubclassDlgItem(kMinus, this);
        m_plus.SubclassDlgItem(kPlus, this);
        m_value.SubclassDlgItem(kValue, this);
        m_setting =
            std::make_unique<CReglageUpDown>(&m_minus, &m_plus, 0, 20, &m_value, nullptr, 8, 5);
        for (int i = 0; i < 200; i++) {
            // The envelope falls from 80 at i = 0 to about 29 at i = 90. The signal is a sine
            // multiplied by it, so its curve stays between the envelope and its negative.
            double env = 80 * std::exp(-i / 90.0);
            m_envelope.Add(env);
            m_signal.Add(env * std::sin(i / 6.0));
        }
        m_graph.SubclassDlgItem(kGraph, this);
        m_graph.Add(&m_signal);
        m_graph.Add(&m_envelope);
        m_graph.Affecte_DeltaGradYGlobal(40);
        m_worker.target = m_hWnd;
        m_worker.SetTimeout(15);
        // The thread starts after the bar exists and the target is set, so the first percentage
        // finds both ready.
        m_worker.StartCycling();
        SetTimer(1, 40, nullptr);
        SetTimer(2, 10000, nullptr); // stops the demo whatever happens
        return TRUE;
    }
    void OnPaint() {
        // The paint DC has to be created even if little needs drawing: it marks the damaged area
        // as painted, and without it WM_PAINT would keep coming.
        CPaintDC dc(this);
        DrawLandscape(dc, m_image);
    }
    BOOL OnEraseBkgnd(CDC* pDC) {
        CRect rc;
        GetClientRect(&rc);
        CBrush face(GetSysColor(COLOR_BTNFACE));
        pDC->FillRect(&rc, &face);
        // TRUE tells the system that the background has been erased here.
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Commands can arrive while the controls are still being set up, hence the test for null.
        // The permanent lookup returns the very object attached to a button, m_minus or m_plus, or
        // null for a control without one, so Process can compare pointers. Commands it does not
        // take go on to CDialog.
        if (m_setting && m_setting->Process(CWnd::FromHandlePermanent((HWND)lParam)))
            return TRUE;
        return CDialog::OnCommand(wParam, lParam);
    }
    LRESULT OnProgress(WPARAM wp, LPARAM) {
        m_bar->Affecte_Pourcentage((int)wp);
        return 0;
    }
    LRESULT OnMarkerStep(WPARAM, LPARAM) {
        m_drags++;
        CRect r;
        // The window rectangle is in screen coordinates and is brought to the dialog first: a
        // marker at 49, 30 with the image at 10, 10 is reported at 39, 20.
        m_marker->GetWindowRect(&r);
        ScreenToClient(&r);
        char text[64];
        std::snprintf(text, sizeof text, "Marker at %d, %d", r.left - m_image.left,
                      r.top - m_image.top);
        m_caption->AfficheChaineTronquee(text);
        return 0;
    }
    // A negative button value moves the pointer without touching the button; TRUE presses and
    // FALSE releases. The point is converted from where the window stands at the time of the call,
    // so for a marker that moves during the drag it counts from its present place.
    static void Inject(CWnd* w, int x, int y, int button) {
        POINT p{x, y};
        w->ClientToScreen(&p);
        MarvaneInjectMouseMove(p.x, p.y);
        if (button >= 0)
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, button);
    }
    void OnTimer(UINT_PTR id) {
        if (id == 2) {
            Finish();
            return;
        }
        // Scripted input: drag the marker over the image, then work the setting.
        int s = m_step++;
        // Step 0 presses on the marker, steps 1 to 9 move and step 10 releases. Steps 11 and 12
        // click plus and step 14 clicks minus, a net change of one step up; 13 and 15 are pauses.
        // From step 16 on each tick just checks whether the bar has reached 100.
        if (s == 0)
            Inject(m_marker.get(), 10, 10, TRUE);
        else if (s <= 9)
            Inject(m_marker.get(), 10 + 9 * s, 10 + 4 * s, -1);
        else if (s == 10)
            Inject(m_marker.get(), 10 + 81, 10 + 36, FALSE);
        else if (s == 11 || s == 12 || s == 14) {
            CWnd* b = s == 14 ? &m_minus : &m_plus;
            CRect r;
            b->GetClientRect(&r);
            Inject(b, r.Width() / 2, r.Height() / 2, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        } else if (s > 15 && m_bar->Donne_Pourcentage() >= 100) {
            Finish();
        }
    }
    void Finish() {
        // Both timers stop first so that no further tick can start another step or a second
        // Finish.
        KillTimer(1);
        KillTimer(2);
        // The worker is stopped before the picture is taken and the dialog ends, so it posts
        // nothing to a window that is going away.
        m_worker.StopCycling();
        MarvaneSaveWindowAsPngA(m_hWnd, picture.c_str());
        CRect r;
        m_marker->GetWindowRect(&r);
        ScreenToClient(&r);
        CString caption;
        m_caption->GetWindowText(caption);
        char buf[256];
        // When timer 2 ended the run, the progress printed here can be below 100, which shows that
        // the script was cut short.
        std::snprintf(buf, sizeof buf,
                      "marker moved %d times, now at %d, %d in the image; caption \"%s\"; "
                      "setting %d; progress %d %%",
                      m_drags, r.left - m_image.left, r.top - m_image.top, (const char*)caption,
                      m_setting->Donne_Value(), m_bar->Donne_Pourcentage());
        report = buf;
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlsDialog2, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_MESSAGE(kProgress, OnProgress)
ON_MESSAGE(WM_BOUTONOUTIL_DEPLACE, OnMarkerStep)
END_MESSAGE_MAP()

void DemoControls2() {
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    // Sizes are written in pixels and converted, as a dialog template is measured in dialog units.
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              MarvaneDluX(520), MarvaneDluY(300), "Acquisition");
    // The marker is placed inside the rectangle of the image control, which the dialog later
    // hides. The graph is created by its window class name, so that class must be registered by
    // the time DoModal creates the controls.
    tpl.Add(MARVANE_DLG_STATIC, "", kImage, SS_ETCHEDFRAME, MarvaneDluX(10), MarvaneDluY(10),
            MarvaneDluX(220), MarvaneDluY(150))
        .Add(MARVANE_DLG_BUTTON, "", kMarker, BS_PUSHBUTTON, MarvaneDluX(40), MarvaneDluY(40),
             MarvaneDluX(30), MarvaneDluY(30))
        .Add(MARVANE_DLG_STATIC, "Drag the marker", kCaption, SS_LEFT, MarvaneDluX(10),
             MarvaneDluY(170), MarvaneDluX(220), MarvaneDluY(22))
        .Add(MARVANE_DLG_BUTTON, "Acquisition", kGroup, BS_GROUPBOX, MarvaneDluX(10),
             MarvaneDluY(200), MarvaneDluX(220), MarvaneDluY(90))
        .Add(MARVANE_DLG_BUTTON, "", kBar, BS_PUSHBUTTON, MarvaneDluX(22), MarvaneDluY(222),
             MarvaneDluX(196), MarvaneDluY(24))
        .Add(MARVANE_DLG_BUTTON, "-", kMinus, BS_PUSHBUTTON, MarvaneDluX(22), MarvaneDluY(256),
             MarvaneDluX(28), MarvaneDluY(24))
        .Add(MARVANE_DLG_STATIC, "", kValue, SS_CENTER | SS_SUNKEN, MarvaneDluX(56),
             MarvaneDluY(258), MarvaneDluX(50), MarvaneDluY(20))
        .Add(MARVANE_DLG_BUTTON, "+", kPlus, BS_PUSHBUTTON, MarvaneDluX(112), MarvaneDluY(256),
             MarvaneDluX(28), MarvaneDluY(24))
        .Add("CWndGraphe1D", "", kGraph, 0, MarvaneDluX(240), MarvaneDluY(10), MarvaneDluX(270),
             MarvaneDluY(280));
    CControlsDialog2 dlg;
    dlg.InitModalIndirect(tpl.Get());
    dlg.picture = dir + "/owner-drawn.png";
    INT_PTR r = dlg.DoModal();
    std::printf("dialog returned %s\n", r == IDOK ? "IDOK" : "-1");
    // The report stays empty if the dialog ended without passing through Finish.
    std::printf("%s\n", dlg.report.c_str());
    std::error_code ec;
    auto size = std::filesystem::file_size(dlg.picture, ec);
    std::printf("picture: %s (%llu bytes)\n", dlg.picture.c_str(),
                static_cast<unsigned long long>(ec ? 0 : size));
}

} // namespace

MARVANE_DEMO_SECTION(97, "Owner-drawn controls", DemoControls2);
