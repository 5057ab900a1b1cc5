// Window system: a dialog built in code runs modally on the headless display; injected clicks
// reach its controls and its picture is saved as a PNG file.
#include "demo_sections.h"

#include "framework/CDialog.h"
#include "framework/CWndDC.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The demo's own little controls: a label and a push button that notifies its parent.
LRESULT CALLBACK LabelProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SETTEXT) {
        // The default procedure stores the new text first; the label must then be invalidated, or
        // it would go on showing the old one.
        LRESULT r = DefWindowProcA(h, m, wp, lp);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        char text[128];
        int n = GetWindowTextA(h, text, sizeof text);
        // The control keeps no font of its own and asks the dialog for the one it uses.
        SelectObject(dc, (HFONT)SendMessageA(GetParent(h), WM_GETFONT, 0, 0));
        // The parent may set the text colour in dc while answering, so this must come before
        // DrawTextA. A null answer falls back to the button face colour.
        HBRUSH b = (HBRUSH)SendMessageA(GetParent(h), WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h);
        FillRect(dc, &rc, b ? b : GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text, n, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Press and release make a click together: the press takes the capture and sets the "down"
// property, the release undoes both and notifies the parent. The property also chooses the sunken
// or raised edge when painting.
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_LBUTTONDOWN:
        // With the capture held, the release arrives here even when the pointer has left the
        // button.
        SetCapture(h);
        SetPropA(h, "down", (HANDLE)1);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        // Must be read before ReleaseCapture, after which the test would be false.
        bool was = GetCapture() == h;
        ReleaseCapture();
        RemovePropA(h, "down");
        InvalidateRect(h, nullptr, TRUE);
        RECT rc;
        GetClientRect(h, &rc);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // A release outside the button cancels the click. The coordinates are signed because,
        // under capture, the pointer may lie left of or above the client area.
        if (was && PtInRect(&rc, p))
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED),
                         (LPARAM)h);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &rc, GetPropA(h, "down") ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        if (GetFocus() == h) {
            RECT f = rc;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
        char text[64];
        int n = GetWindowTextA(h, text, sizeof text);
        SelectObject(dc, (HFONT)SendMessageA(GetParent(h), WM_GETFONT, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text, n, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus rectangle is drawn only in WM_PAINT, so gaining or losing the focus needs a
        // repaint.
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_BUTTON;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Drives itself once shown: OnInitDialog starts a timer, OnTimer injects the clicks and posts
// WM_APP, and OnSnapshot saves the picture and presses Return to end the dialog.
class CDemoDialog : public CDialog {
public:
    std::string picture;
    int clicks = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetDlgItemText(10, "Clicks: 0");
        // The delay leaves the injection to the modal loop, since the dialog is still being set up
        // here.
        SetTimer(1, 100, nullptr);
        return TRUE;
    }
    void OnCount() {
        clicks++;
        SetDlgItemText(10, ("Clicks: " + std::to_string(clicks)).c_str());
    }
    // Answers the WM_CTLCOLORSTATIC that LabelProc sends: control 10 gets dark blue text on the
    // window colour, and other controls keep the default answer.
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
        if (pWnd && pWnd->GetDlgCtrlID() == 10) {
            pDC->SetTextColor(RGB(0, 0, 160));
            return GetSysColorBrush(COLOR_WINDOW);
        }
        return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    void OnTimer(UINT_PTR) {
        // Timers repeat until killed; without this the clicks would be injected again every 100
        // ms.
        KillTimer(1);
        // three clicks on "Count" through the headless display, then the picture, then OK
        RECT rc;
        // Screen coordinates, as the injected mouse moves need.
        GetDlgItem(20)->GetWindowRect(&rc);
        MarvaneInjectMouseMove(rc.left + 10, rc.top + 10);
        for (int i = 0; i < 3; i++) {
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        }
        // Posting lets this handler return to the message loop before the picture is taken.
        PostMessage(WM_APP);
    }
    LRESULT OnSnapshot(WPARAM, LPARAM) {
        // The picture comes before the Return key, because the window must still exist when it is
        // saved.
        MarvaneSaveWindowAsPngA(m_hWnd, picture.c_str());
        MarvaneInjectKey(VK_RETURN, TRUE);
        MarvaneInjectKey(VK_RETURN, FALSE);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoDialog, CDialog)
ON_BN_CLICKED(20, OnCount)
ON_WM_CTLCOLOR()
ON_WM_TIMER()
ON_MESSAGE(WM_APP, OnSnapshot)
END_MESSAGE_MAP()

void DemoUser() {
    std::string dir = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    // Both classes must be registered before DoModal, because the template names them and the
    // controls are created from it. The structure can be reused, as RegisterClassA copies what it
    // needs.
    WNDCLASSA wc{};
    wc.lpfnWndProc = LabelProc;
    wc.lpszClassName = "DemoLabel";
    RegisterClassA(&wc);
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = "DemoButton";
    RegisterClassA(&wc);

    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              148, 63, "Marvane dialog", 0, "Arial", 9);
    tpl.Add("DemoLabel", "", 10, 0, 7, 7, 135, 14)
        .Add("DemoButton", "Count", 20, WS_TABSTOP, 7, 37, 63, 17)
        .Add("DemoButton", "OK", IDOK, WS_TABSTOP, 79, 37, 63, 17);
    CDemoDialog dlg;
    dlg.InitModalIndirect(tpl.Get());
    // OnSnapshot reads this path while DoModal runs, so it has to be set beforehand.
    dlg.picture = dir + "/dialog.png";
    INT_PTR r = dlg.DoModal();
    std::printf("display backend: %s\n", MarvaneDisplayBackendName());
    std::printf("modal dialog returned %s after %d clicks on Count\n",
                r == IDOK ? "IDOK" : "something else", dlg.clicks);
    std::error_code ec;
    // If no picture was written, the error code is set and the size is printed as 0 instead of an
    // exception being thrown.
    auto size = std::filesystem::file_size(dlg.picture, ec);
    std::printf("picture of the dialog: %s (%llu bytes)\n", dlg.picture.c_str(),
                static_cast<unsigned long long>(ec ? 0 : size));
    // A class can be unregistered only once its windows are gone, hence after the modal call.
    UnregisterClassA("DemoLabel", nullptr);
    UnregisterClassA("DemoButton", nullptr);
}

} // namespace

MARVANE_DEMO_SECTION(85, "Windows and dialogs", DemoUser);
