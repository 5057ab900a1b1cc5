// The scripted tour of the viewer.
#include "Tour.h"

#include "ViewerApp.h"
#include "ViewerDlg.h"

#include "CIni.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace {

// Plays a fixed session on the viewer with injected mouse and key input, saving a numbered picture
// and printing a summary line at each step. The constructor prepares the picture files, the port
// settings and a driver callback in the dialog, and turn 0 of that callback enters Run. A second
// thread meanwhile plays the measuring instrument on a pseudo-terminal. Input is only queued when
// injected, so the helpers call Pump to have it handled before results are read.
std::string RectText(const CRect& r) {
    char b[64];
    std::snprintf(b, sizeof b, "%ld,%ld,%ld,%ld", long(r.left), long(r.top), long(r.right),
                  long(r.bottom));
    return b;
}

// Accepts both separators, as paths may be in the host's or the Windows form; a path without any
// is returned whole.
std::string Name(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

} // namespace

// The number after # is the sum of the request's bytes modulo 256. "MEAS?" adds up to 357, so the
// first reply is "OK 12.48 V n=1 #65", in hexadecimal. Other requests get "ERR" with the same
// layout.
std::string InstrumentReply(const std::string& request, int n) {
    unsigned sum = 0;
    for (unsigned char c : request)
        sum += c;
    char b[64];
    std::snprintf(b, sizeof b, "%s 12.48 V n=%d #%02X", request == "MEAS?" ? "OK" : "ERR", n,
                  sum & 0xFF);
    return b;
}

CTour::CTour(CViewerDlg& dlg, const std::string& folder) : m_dlg(dlg), m_folder(folder) {
    namespace fs = std::filesystem;
    fs::create_directories(m_folder);
    // An absolute path stays right even if the current directory changes later.
    m_folder = fs::absolute(m_folder).lexically_normal().string();
    m_pictures = m_folder + "/pictures";
    int written = WriteTourPictures(m_pictures);
    std::printf("tour folder %s: %d picture files written\n", m_pictures.c_str(), written);
    // Click moves this clock forward to keep clicks apart without really waiting.
    MarvaneTestClockEnable(TRUE);

    // The simulated instrument on the master side of a pseudo-terminal, on COM7.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[128] = "";
    // The slave side can be opened only after grantpt and unlockpt. If any call fails, no
    // instrument thread starts and the tour still goes on.
    if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 &&
        ptsname_r(m_master, slave, sizeof slave) == 0) {
        // Set before the thread starts, because changing the environment while other threads run
        // is not thread-safe.
        setenv("MARVANE_COM7", slave, 1);
        m_device = std::thread([this] { Instrument(); });
    }
    CIni ini(theApp.IniPath(), theApp.PortSection());
    ini.Affecte("COM7", "PORT");
    ini.Affecte(9600, "BAUD_RATE");
    m_dlg.m_driver = [this](int turn) {
        if (turn == 0)
            Run();
    };
}

CTour::~CTour() {
    // The order matters: the thread sees the flag within about 20 ms, is joined, and only then is
    // the descriptor it polls closed.
    m_stop = true;
    if (m_device.joinable())
        m_device.join();
    if (m_master >= 0)
        close(m_master);
}

void CTour::Instrument() {
    // The frame state lives outside the loop because a request may arrive split over several
    // reads.
    std::string frame;
    bool inFrame = false;
    int requests = 0;
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The short time-out brings the loop back to m_stop even when nothing arrives.
        if (poll(&p, 1, 20) <= 0)
            continue;
        char buf[256];
        ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EIO)
                poll(nullptr, 0, 20); // no port open on the other side yet
            continue;
        }
        for (ssize_t i = 0; i < n; i++) {
            // A start byte always begins a new frame, dropping an unfinished one. Bytes outside a
            // frame are ignored.
            if (buf[i] == '\x02') {
                frame.clear();
                inFrame = true;
            } else if (buf[i] == '\x03' && inFrame) {
                inFrame = false;
                std::string reply(1, '\x02');
                // Requests are counted whether they are answered with OK or ERR.
                reply += InstrumentReply(frame, ++requests);
                reply += '\x03';
                if (write(m_master, reply.data(), reply.size()) < 0)
                    return;
            } else if (inFrame) {
                frame += buf[i];
            }
        }
    }
}

// Dispatches what is queued the way the framework's loops do, so that dialogs and their
// accelerators see their input first.
void CTour::Pump() {
    CWinThread* thread = AfxGetThread();
    MSG m;
    // The limit ends the loop even if handlers keep posting new messages.
    for (int i = 0; i < 100000 && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++) {
        // WM_QUIT is posted again so that the outer message loop also sees it and ends.
        if (m.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!thread || !thread->PreTranslateMessage(&m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
    }
}

// Waits on the real clock, not the test clock, and gives up after 60 seconds. WaitMessage blocks
// until something is queued, so the limit is checked only when messages arrive.
void CTour::WaitScan() {
    auto start = std::chrono::steady_clock::now();
    while (m_dlg.Scanning() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        WaitMessage();
        Pump();
    }
    // Handles what was still queued when the scan ended, so the next step shows its final state.
    Pump();
}

void CTour::Click(HWND hWnd, int x, int y) {
    POINT p{x, y};
    // Callers give client coordinates, while the injected mouse works in screen coordinates.
    ClientToScreen(hWnd, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
    MarvaneTestClockAdvance(600); // no double click with the next one
}

void CTour::ClickCentre(HWND hWnd) {
    RECT r;
    GetClientRect(hWnd, &r);
    // A client rectangle starts at 0,0, so half of right and bottom is its centre.
    Click(hWnd, r.right / 2, r.bottom / 2);
}

void CTour::Key(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
    Pump();
}

// Failures are printed and remembered in m_ok, which is never set back to true here; the tour
// continues regardless. The returned string is always empty.
std::string CTour::Check(bool ok, const char* what) {
    if (!ok) {
        m_ok = false;
        std::printf("  (%s failed)\n", what);
    }
    return "";
}

void CTour::Step(const char* name, const std::string& summary, HWND window) {
    char file[64];
    // The counter goes up here, so the first step, "start", is saved as 01-start.png and the line
    // printed below carries the same number.
    std::snprintf(file, sizeof file, "%02d-%s.png", ++m_step, name);
    std::string path = m_folder + "/" + file;
    // Without a window the main dialog is pictured; a picture that cannot be saved also marks the
    // tour as failed.
    bool saved = MarvaneSaveWindowAsPngA(window ? window : m_dlg.m_hWnd, path.c_str()) != FALSE;
    if (!saved)
        m_ok = false;
    std::printf("step %d %s: %s picture=%s\n", m_step, name, summary.c_str(), file);
    std::fflush(stdout);
}

void CTour::Run() {
    // Handles the messages left from start-up before the first picture is taken.
    Pump();
    HWND dlg = m_dlg.m_hWnd;
    Step("start", "status=\"" + std::string((LPCSTR)m_dlg.StatusText()) + "\"");

    // Pick the folder in the dropped folder tree.
    CComboBoxFolder& combo = m_dlg.Folders();
    char shell[MAX_PATH] = "";
    // The tree works with shell paths, so the host path is converted before it is added and
    // searched for.
    MarvaneShellPathFromHostA(m_pictures.c_str(), shell, sizeof shell);
    combo.AddPath(shell);
    ClickCentre(combo.m_hWnd);
    CTreeCtrlFolder& tree = combo.m_TreeCtrl;
    HTREEITEM item = tree.Search(tree.GetRootItem(), CString(shell));
    if (item && combo.GetDroppedState()) {
        // Scrolling moves the items, so the rectangle is read only after this and a Pump.
        tree.EnsureVisible(item);
        Pump();
        RECT label;
        // TRUE limits the rectangle to the item's text, so the click lands on the label and not
        // beside it.
        tree.GetItemRect(item, &label, TRUE);
        Click(tree.m_hWnd, (label.left + label.right) / 2, (label.top + label.bottom) / 2);
    } else {
        Check(false, "folder tree");
        // Starts the scan directly, so the later steps still have pictures to work on after the
        // failure.
        m_dlg.StartScan(shell);
    }
    WaitScan();
    // Zeroed, so the tooltip prints as empty if no icon is found.
    NOTIFYICONDATAA tip{};
    MarvaneNotifyIconFind(dlg, 0, &tip);
    Step("folder", "found=" + std::to_string(m_dlg.FoundCount()) + " recursive=0 tooltip=\"" +
                       tip.szTip + "\"");

    ClickCentre(GetDlgItem(dlg, IDC_RECURSIVE));
    WaitScan();
    Step("subfolders", "found=" + std::to_string(m_dlg.FoundCount()) + " recursive=1");

    // Walk through the pictures with the next button.
    for (int i = 0; i < m_dlg.FoundCount(); i++) {
        // The first pass reports the picture already shown; each later one moves on by one click.
        if (i > 0)
            ClickCentre(m_dlg.NextButton()->m_hWnd);
        CPicture& p = m_dlg.Shown();
        std::string s =
            "index=" + std::to_string(m_dlg.Current()) + " name=" + Name(m_dlg.CurrentPath());
        if (p.IsValid())
            s += " size=" + std::to_string(p.Width()) + "x" + std::to_string(p.Height()) +
                 " rows=" + (p.TopDown() ? "top-down" : "bottom-up") +
                 " zone=" + RectText(m_dlg.ImageZone()) + " fit=" + RectText(m_dlg.FittedImage());
        else
            s += " broken=1";
        s += " status=\"" + std::string((LPCSTR)m_dlg.StatusText()) + "\"";
        std::string step = "picture-" + Name(m_dlg.CurrentPath());
        // Cuts at the first dot, so a file called scan.old.bmp would give the step name
        // "picture-scan".
        step = step.substr(0, step.find('.'));
        Step(step.c_str(), s);
    }

    // Back to the harbour with the Page Up accelerator, then drag the marker.
    for (int k = 0; k < 10 && m_dlg.Current() > 1; k++)
        Key(VK_PRIOR);
    CRect before = m_dlg.MarkerRect();
    HWND marker = m_dlg.Marker()->m_hWnd;
    // The middle of the marker in its own client coordinates, turned into screen coordinates for
    // the mouse.
    POINT p{before.Width() / 2, before.Height() / 2};
    ClientToScreen(marker, &p);
    const int dx = 60, dy = -40;
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    for (int k = 0; k <= 10; k++) {
        // Multiplying before dividing keeps the integer steps even: k = 5 gives 30,-20 and k = 10
        // the full 60,-40. Pumping after each move lets the marker follow the drag step by step.
        MarvaneInjectMouseMove(p.x + dx * k / 10, p.y + dy * k / 10);
        Pump();
    }
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
    CRect after = m_dlg.MarkerRect();
    Step("marker", "name=" + Name(m_dlg.CurrentPath()) + " fit=" + RectText(m_dlg.FittedImage()) +
                       " before=" + RectText(before) + " drag=" + std::to_string(dx) + "," +
                       std::to_string(dy) + " after=" + RectText(after) +
                       " row=" + std::to_string(m_dlg.MarkerRow()) + " status=\"" +
                       std::string((LPCSTR)m_dlg.StatusText()) + "\"");

    // The port dialog, opened from the menu; its picture is taken while it runs.
    m_dlg.m_driver = [this, dlg](int turn) {
        // Turn 1 is the number posted below, behind the command that opens the dialog.
        if (turn != 1)
            return;
        // The dialog's own modal loop takes the key once this returns.
        HWND box = GetActiveWindow();
        char title[128] = "";
        GetWindowTextA(box, title, sizeof title);
        Step("port", std::string("dialog=\"") + title + "\"", box);
        // If the main dialog is still the active window, the port dialog did not open.
        Check(box && box != dlg, "port dialog");
        MarvaneInjectKey(VK_RETURN, TRUE);
        MarvaneInjectKey(VK_RETURN, FALSE);
    };
    // The command is queued first, so the port dialog is already running its own loop when the
    // driver message is dispatched. Pump returns only after the Return key has closed it.
    PostMessage(dlg, WM_COMMAND, ID_INSTR_PORT, 0);
    PostMessage(dlg, WM_APP_DRIVER, 1, 0);
    Pump();

    Key(VK_F9); // measure, through the accelerator
    Step("measure", "request=MEAS? reply=\"" + m_dlg.LastReply() + "\" status=\"" +
                        std::string((LPCSTR)m_dlg.StatusText()) + "\"");
    ClickCentre(GetDlgItem(dlg, IDC_MEASURE)); // and again with the button
    Step("measure-again", "reply=\"" + m_dlg.LastReply() + "\"");

    PostMessage(dlg, WM_COMMAND, ID_LANG_FR, 0);
    Pump();
    char caption[128] = "";
    GetWindowTextA(dlg, caption, sizeof caption);
    Step("french", "langid=" + std::to_string(theApp.LanguageId()) + " caption=\"" + caption +
                       "\" status=\"" + std::string((LPCSTR)m_dlg.StatusText()) + "\"");

    PostMessage(dlg, WM_COMMAND, ID_FILE_SHORTCUT, 0);
    Pump();
    Step("shortcut", "status=\"" + std::string((LPCSTR)m_dlg.StatusText()) + "\"");

    std::printf("tour pictures saved in %s\n", m_folder.c_str());
    std::fflush(stdout);
    // The callback captures this object, so it is removed before the tour ends.
    m_dlg.m_driver = nullptr;
    m_dlg.EndDialog(IDOK);
}
