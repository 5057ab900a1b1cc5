// The viewer's main dialog.
#include "ViewerDlg.h"

#include "ViewerApp.h"

#include "CFFT.h"
#include "CFichier.h"
#include "CIni.h"
#include "CLien.h"
#include "CLog.h"
#include "CRepertoire.h"
#include "CTraitementSignal.h"
#include "TraceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const COLORREF kStatusFace = RGB(255, 255, 225);
// SetStatus compares the background with this colour to choose dark red text.
const COLORREF kStatusError = RGB(255, 215, 215);
const COLORREF kStatusBusy = RGB(215, 230, 255);
const char kSection[] = "VIEWER";
// Horizontal pixels from one sample to the next in both graphs; GraphSamples derives the number of
// points from it.
const int kGraphStep = 2;

// The index follows the order in which the sort box is filled: 0 name, 1 date, 2 size. Other
// values fall back to the name.
e_Masque_Tri SortOrder(int index) {
    return index == 1 ? Tri_Date : index == 2 ? Tri_Taille : Tri_Nom;
}

} // namespace

// Carries copies of the dialog's settings, so the worker does not read members that the dialog may
// change meanwhile. Only the cancel flag is shared, so the dialog has to outlive the job;
// StopWorker sees to that.
struct CViewerDlg::ScanJob {
    HWND hWnd;
    std::string folder;
    bool recursive;
    e_Masque_Tri order;
    // The number of this scan. It travels with the messages, and the dialog drops those whose
    // number is not the latest.
    unsigned serial;
    std::atomic<bool>* cancel;
    std::unique_ptr<CRepertoire> previous; // the last scan's table, freed after the results
};

// What a scan hands back to the dialog: the list, then the first two pictures decoded while
// the dialog fills its list.
struct ScanResult {
    // Copied from the job; OnScanDone compares it with m_scanSerial.
    unsigned serial;
    std::unique_ptr<CRepertoire> folder; // its table holds the found pictures
};
// The worker's job slot: one scan at a time, the next one waiting in the slot.
struct CViewerDlg::ScanQueue {
    // Guards job and quit, and also the changes of the idle event, which must agree with the slot.
    std::mutex lock;
    std::unique_ptr<ScanJob> job;
    bool quit = false;
    // Resets itself when the worker wakes, so one signal leads to one pass of its loop.
    HANDLE wake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr); // a job or the end
    // Stays set until StartScan resets it, and starts set, so that waiting without a job returns
    // at once.
    HANDLE idle = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);   // no job runs or waits
    ~ScanQueue() {
        ::CloseHandle(wake);
        ::CloseHandle(idle);
    }
};

// Posted after the ScanResult of the same scan. The receiver owns it: OnScanFirst frees it, or
// WaitScan if the message is still in the queue.
struct FirstPictures {
    unsigned serial;
    // A slot stays empty if fewer pictures were found or the scan was cancelled before its turn.
    CPicture pictures[2];
};

// Previous, next and measure share one handler between button and menu item, so a change there
// affects both.
BEGIN_MESSAGE_MAP(CViewerDlg, CDialogEx)
ON_LBN_SELCHANGE(IDC_LIST, &CViewerDlg::OnSelchangeList)
ON_CBN_SELCHANGE(IDC_SORT, &CViewerDlg::OnSelchangeSort)
ON_BN_CLICKED(IDC_RECURSIVE, &CViewerDlg::OnClickedRecursive)
ON_BN_CLICKED(IDC_PREV, &CViewerDlg::OnClickedPrev)
ON_BN_CLICKED(IDC_NEXT, &CViewerDlg::OnClickedNext)
ON_BN_CLICKED(IDC_MEASURE, &CViewerDlg::OnClickedMeasure)
ON_COMMAND(ID_FILE_RESCAN, &CViewerDlg::OnRescan)
ON_COMMAND(ID_FILE_SHORTCUT, &CViewerDlg::OnShortcut)
ON_COMMAND(ID_FILE_EXIT, &CViewerDlg::OnExit)
ON_COMMAND(ID_VIEW_PREV, &CViewerDlg::OnClickedPrev)
ON_COMMAND(ID_VIEW_NEXT, &CViewerDlg::OnClickedNext)
ON_COMMAND(ID_SORT_NAME, &CViewerDlg::OnSortName)
ON_COMMAND(ID_SORT_DATE, &CViewerDlg::OnSortDate)
ON_COMMAND(ID_SORT_SIZE, &CViewerDlg::OnSortSize)
ON_COMMAND(ID_INSTR_PORT, &CViewerDlg::OnPort)
ON_COMMAND(ID_INSTR_MEASURE, &CViewerDlg::OnClickedMeasure)
ON_COMMAND(ID_LANG_EN, &CViewerDlg::OnLangEn)
ON_COMMAND(ID_LANG_FR, &CViewerDlg::OnLangFr)
ON_WM_DESTROY()
ON_MESSAGE(WM_USER + 102, &CViewerDlg::OnFolderPicked)
ON_MESSAGE(WM_APP_SCAN_PROGRESS, &CViewerDlg::OnScanProgress)
ON_MESSAGE(WM_APP_SCAN_DONE, &CViewerDlg::OnScanDone)
ON_MESSAGE(WM_APP_SCAN_FIRST, &CViewerDlg::OnScanFirst)
ON_MESSAGE(WM_BOUTONOUTIL_DEPLACE, &CViewerDlg::OnMarkerMoved)
ON_MESSAGE(WM_APP_TRAY, &CViewerDlg::OnTray)
ON_MESSAGE(WM_APP_DRIVER, &CViewerDlg::OnDriver)
END_MESSAGE_MAP()

CViewerDlg::CViewerDlg(CWnd* pParent) : CDialogEx(IDD, pParent) {
    m_hIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CViewerDlg::~CViewerDlg() {
    // Normally OnDestroy has already stopped the worker and this returns at once; it matters when
    // the object goes without that message.
    StopWorker();
}

void CViewerDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FOLDERS, m_folders);
    DDX_Control(pDX, IDC_LIST, m_list);
    // The sort index and the check box reach their members only through UpdateData(TRUE), so
    // handlers call it before they use them.
    DDX_CBIndex(pDX, IDC_SORT, m_nSort);
    DDX_Check(pDX, IDC_RECURSIVE, m_bRecursive);
}

// A missing text shows up as its number, such as "#105", instead of an empty label.
CString CViewerDlg::Text(UINT id) const {
    CString s;
    if (!s.LoadString(id))
        s.Format("#%u", id);
    return s;
}

BOOL CViewerDlg::OnInitDialog() {
    CIni ini(theApp.IniPath(), kSection);
    int sort = 0;
    bool recursive = false;
    ini.Donne(&sort, "SORT", 0);
    ini.Donne(&recursive, "RECURSIVE", false);
    // The INI may hold any number; the sort box has just the entries 0 to 2.
    m_nSort = std::clamp(sort, 0, 2);
    m_bRecursive = recursive ? TRUE : FALSE;
    // The entries must be there before the base class runs: its data exchange selects m_nSort,
    // which needs a filled box.
    for (UINT id : {IDS_SORT_NAME, IDS_SORT_DATE, IDS_SORT_SIZE})
        SendDlgItemMessage(IDC_SORT, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)Text(id));

    // Runs DoDataExchange, which attaches m_folders and m_list to their controls; they are used
    // only after this call.
    CDialogEx::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_hAccelTable = ::LoadAcceleratorsA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_ACCEL));

    m_folders.Init(0, 220);
    char home[MAX_PATH] = "";
    if (SHGetSpecialFolderPathA(m_hWnd, home, CSIDL_PERSONAL, FALSE))
        m_folders.AddPath(home);

    m_image = std::make_unique<CBoutonImage>(IDC_IMAGE, this);
    m_image->Affecte_CouleurEtatRepos(RGB(128, 128, 128));
    m_image->Affecte_CouleurCadrage(RGB(255, 255, 255));
    m_prev = std::make_unique<CBoutonImage>(IDC_PREV, this);
    m_next = std::make_unique<CBoutonImage>(IDC_NEXT, this);
    for (CBoutonImage* b : {m_image.get(), m_prev.get(), m_next.get()})
        b->Affecte_bEtatAttente(false);
    // ImageZone measures m_image, so the button must exist by now. The marker receives the address
    // of this member, which PlaceMarker sets anew for each valid picture.
    m_markerBounds = ImageZone();
    m_marker = std::make_unique<CBoutonOutil>(IDC_MARKER, this, &m_markerBounds, false,
                                              Forme_Cercle, 0, RGB(255, 0, 0), RGB(255, 255, 0));
    // Hidden until Show has a picture to put it on.
    m_marker->ShowWindow(SW_HIDE);
    m_progress = std::make_unique<CProgressBar>(IDC_PROGRESS, this);
    m_status = std::make_unique<CStaticCouleur>(IDC_STATUS, this, kStatusFace, RGB(0, 0, 0));
    m_status->AffecteCouleurBorder(RGB(128, 128, 128));
    m_instrument =
        std::make_unique<CStaticCouleur>(IDC_INSTRUMENT, this, RGB(0, 0, 0), RGB(0, 255, 0));
    m_instrument->SetWindowText("----");
    m_profileGraph.SubclassDlgItem(IDC_PROFILE, this);
    m_profileGraph.Add(&m_profile);
    m_profileGraph.ForcePlage(0, 256, 64);
    m_spectrumGraph.SubclassDlgItem(IDC_SPECTRUM, this);
    m_spectrumGraph.Add(&m_spectrum);
    m_spectrumGraph.ForcePlage(0, 40, 10);

    int x = 0, y = 0;
    if (ini.Donne(&x, "WINDOW_X", 0) && ini.Donne(&y, "WINDOW_Y", 0)) {
        CRect r;
        GetWindowRect(&r);
        int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        // The saved corner counts only if it lies at least 40 pixels inside the right and bottom
        // edges of the primary screen. With 1920 pixels across, x may be 0 to 1879; otherwise the
        // window keeps its default place.
        if (x >= 0 && y >= 0 && x + 40 < cx && y + 40 < cy)
            SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_tray.Cree_Icone(m_hWnd, m_hIcon, WM_APP_TRAY, "%s", (LPCSTR)Text(IDS_CAPTION));
    SetStatus(kStatusFace, Text(IDS_READY));

    char folder[MAX_PATH] = "";
    ini.Donne(folder, "FOLDER", "", kSection, theApp.IniPath());
    // The worker posts its results, so they are handled when the dialog's message loop runs, after
    // this method has returned.
    if (folder[0]) {
        m_folders.AddPath(folder);
        StartScan(folder);
    }
    // Posted instead of called, so that the driver starts from the message loop with the dialog
    // fully set up.
    if (m_driver)
        PostMessage(WM_APP_DRIVER, 0);
    return TRUE;
}

// Hands wParam on to the driver as its step number; OnInitDialog starts with 0.
LRESULT CViewerDlg::OnDriver(WPARAM wParam, LPARAM) {
    if (m_driver)
        m_driver(static_cast<int>(wParam));
    return 0;
}

// The image button in the dialog's client coordinates, or an empty rectangle while the button does
// not exist.
CRect CViewerDlg::ImageZone() const {
    CRect r;
    if (m_image && m_image->m_hWnd) {
        m_image->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

// Where the picture itself appears, without the margins around it, in client coordinates.
// UpdateMarker takes the empty rectangle as the sign that there is nothing to mark.
CRect CViewerDlg::FittedImage() {
    CRect zone = ImageZone();
    if (!m_image || !Shown().IsValid())
        return CRect(0, 0, 0, 0);
    CSize size = m_image->Donne_TailleImageAffichee(0, 0);
    // The button centres the fitted picture in its client area less two pixels a side.
    int left = zone.left + 2 + (zone.Width() - 4 - size.cx) / 2;
    // Example: a zone of 400 x 300 at (10, 20) with a fitted picture of 394 x 296 gives left 10 +
    // 2 + 1 = 13 and top 20 + 2 + 0 = 22.
    int top = zone.top + 2 + (zone.Height() - 4 - size.cy) / 2;
    return CRect(left, top, left + size.cx, top + size.cy);
}

// Uses the same client coordinates as FittedImage, so the two rectangles can be compared directly.
CRect CViewerDlg::MarkerRect() const {
    CRect r;
    if (m_marker && m_marker->m_hWnd) {
        m_marker->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

CString CViewerDlg::StatusText() const {
    CString s;
    if (m_status && m_status->m_hWnd)
        m_status->GetWindowText(s);
    return s;
}

const std::string& CViewerDlg::CurrentPath() const {
    // The result is a reference, so the empty case needs a string that outlives the call.
    static const std::string none;
    // While a scan has the table FoundCount is 0, so no path is reported even if m_currentPath
    // still holds the last one.
    return m_current >= 0 && m_current < FoundCount() ? m_currentPath : none;
}

// The background also tells the kind of message, as the text colour follows from it. Works only
// after OnInitDialog has created m_status.
void CViewerDlg::SetStatus(COLORREF background, const CString& text) {
    m_status->AffecteCouleurFond(background);
    m_status->AffecteCouleurTexte(background == kStatusError ? RGB(160, 0, 0) : RGB(0, 0, 0));
    m_status->AfficheChaineTronquee(text);
    m_status->Invalidate();
}

// ---- Scanning ------------------------------------------------------------------------------

void CViewerDlg::StartScan(const CString& folder) {
    // Must come first: it ends the running scan and empties the slot. After it the worker no
    // longer reads m_cancelScan, which is cleared below, and no old result is left in the queue.
    WaitScan();
    m_folder = folder;
    // The worker thread stays for the next scans: starting a thread costs milliseconds.
    if (!m_pScan) {
        // Made before the thread, which gets its address as parameter.
        m_queue = std::make_unique<ScanQueue>();
        m_pScan =
            AfxBeginThread(ScanWorker, m_queue.get(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        // Without a thread no scan starts. m_pScan stays null, so the next call tries again.
        if (!m_pScan) {
            m_queue.reset();
            return;
        }
        // The thread is created suspended so that this is set before it can run. With automatic
        // deletion the object would vanish at the thread's end, while StopWorker still needs its
        // handle and deletes it itself.
        m_pScan->m_bAutoDelete = FALSE;
        m_pScan->ResumeThread();
    }
    m_cancelScan = false;
    // The previous table is freed by the worker after it has posted the new results.
    {
        // Filling the slot and resetting idle happen under one lock. Otherwise the worker,
        // finishing its last pass, could set idle just after the reset, and WaitScan would return
        // with a job still waiting.
        std::lock_guard<std::mutex> g(m_queue->lock);
        // The new serial makes messages of earlier scans recognisable as old. Moving m_table out
        // also makes FoundCount return 0 until OnScanDone installs the new table.
        m_queue->job.reset(new ScanJob{m_hWnd, (LPCSTR)folder, m_bRecursive != FALSE,
                                       SortOrder(m_nSort), ++m_scanSerial, &m_cancelScan,
                                       std::move(m_table)});
        ::ResetEvent(m_queue->idle);
    }
    ::SetEvent(m_queue->wake);
    m_scanning = true;
    // While the worker searches the list and the pictures go and the status tells what happens.
    Show(-1);
    m_list.SendMessage(LB_RESETCONTENT);
    m_progress->Affecte_Pourcentage(0);
    CString text;
    text.Format(Text(IDS_SCANNING), (LPCSTR)folder);
    SetStatus(kStatusBusy, text);
    m_tray.Affecte_Tooltip("%s", (LPCSTR)text);
    CLog::AjouteChaine(CViewerApp::kLog, "scan %s%s\n", (LPCSTR)folder,
                       m_bRecursive ? " with sub-folders" : "");
    TraceManager::Trace((std::string("scan ") + (LPCSTR)folder).c_str());
}

// Runs on the worker thread until quit is set. A pass sleeps on wake, takes the job out of the
// slot, runs it and reports idle.
UINT CViewerDlg::ScanWorker(LPVOID pParam) {
    auto* queue = static_cast<ScanQueue*>(pParam);
    for (;;) {
        ::WaitForSingleObject(queue->wake, INFINITE);
        std::unique_ptr<ScanJob> job;
        {
            std::lock_guard<std::mutex> g(queue->lock);
            // Tested before the job, so a request to end takes precedence. The break also releases
            // the lock.
            if (queue->quit)
                break;
            // Leaves the slot empty, so the test after the scan can tell whether another job has
            // arrived.
            job = std::move(queue->job);
        }
        if (job)
            Scan(std::move(job));
        // By now Scan has destroyed the job together with the previous table, so idle also means
        // that this memory is free again. If a new job waits, idle stays reset.
        std::lock_guard<std::mutex> g(queue->lock);
        if (!queue->job)
            ::SetEvent(queue->idle);
    }
    return 0;
}

// Runs on the worker thread and reaches the dialog through posted messages alone. The cancel flag
// is read before each decoding, not during the search, so WaitScan has to wait for a running
// search to finish.
void CViewerDlg::Scan(std::unique_ptr<ScanJob> job) {
    ::PostMessageA(job->hWnd, WM_APP_SCAN_PROGRESS, 10, job->serial);
    auto result = std::make_unique<ScanResult>();
    result->serial = job->serial;
    result->folder = std::make_unique<CRepertoire>(job->folder.c_str());
    result->folder->RechercheImages(job->recursive, job->order);
    ::PostMessageA(job->hWnd, WM_APP_SCAN_PROGRESS, 80, job->serial);
    // The table goes to the dialog: the first two paths are kept for the decoding below.
    std::vector<std::string> first;
    // The paths are copied before the post, since from then on the table belongs to the dialog.
    for (int i = 0; i < 2 && i < result->folder->Donne_NbElementsTrouves(); i++)
        if (CFichier* f = result->folder->Donne_pFichierTrouve(i)) {
            char path[MAX_PATH] = "";
            f->Donne_NomComplet(path);
            first.emplace_back(path);
        }
    // Ownership is given up before the post because the dialog may free the result before
    // PostMessage returns. If the post fails, nobody receives it and it is deleted here.
    ScanResult* r = result.release();
    if (!::PostMessageA(job->hWnd, WM_APP_SCAN_DONE, 0, (LPARAM)r)) {
        delete r;
        return;
    }
    auto pictures = std::make_unique<FirstPictures>();
    pictures->serial = job->serial;
    // A cancelled scan still posts its message, with empty slots; WaitScan removes and frees it.
    for (size_t k = 0; k < first.size() && !*job->cancel; k++)
        pictures->pictures[k].Load(first[k].c_str());
    FirstPictures* p = pictures.release();
    if (!::PostMessageA(job->hWnd, WM_APP_SCAN_FIRST, 0, (LPARAM)p))
        delete p;
}

// The order matters: finish the scan, set quit, wake the thread, wait for its end, and free the
// queue last because the thread uses it until then. A second call finds m_pScan null and does
// nothing.
void CViewerDlg::StopWorker() {
    if (!m_pScan)
        return;
    WaitScan();
    {
        std::lock_guard<std::mutex> g(m_queue->lock);
        m_queue->quit = true;
    }
    ::SetEvent(m_queue->wake);
    ::WaitForSingleObject(m_pScan->m_hThread, INFINITE);
    delete m_pScan;
    m_pScan = nullptr;
    m_queue.reset();
}

// Blocks the dialog's thread until the worker is idle, then frees results that were posted but not
// yet handled.
void CViewerDlg::WaitScan() {
    if (!m_pScan)
        return;
    m_cancelScan = true;
    ::WaitForSingleObject(m_queue->idle, INFINITE);
    // A result posted after the wait began is not shown.
    MSG msg;
    // The two message numbers must be neighbours: whatever else fell into the range would be freed
    // as FirstPictures. The test of m_hWnd matters because a null window would make PeekMessage
    // take messages of the thread's other windows.
    while (m_hWnd && ::PeekMessageA(&msg, m_hWnd, WM_APP_SCAN_DONE, WM_APP_SCAN_FIRST, PM_REMOVE)) {
        if (msg.message == WM_APP_SCAN_DONE)
            delete reinterpret_cast<ScanResult*>(msg.lParam);
        else
            delete reinterpret_cast<FirstPictures*>(msg.lParam);
    }
    m_scanning = false;
}

LRESULT CViewerDlg::OnScanProgress(WPARAM wParam, LPARAM lParam) {
    // WaitScan leaves progress messages in the queue, so those of an earlier scan can still arrive
    // and are dropped here.
    if (static_cast<unsigned>(lParam) != m_scanSerial)
        return 0;
    m_progress->Affecte_Pourcentage(static_cast<int>(wParam));
    m_tray.Affecte_Tooltip("%s: %d %%", (LPCSTR)Text(IDS_CAPTION), static_cast<int>(wParam));
    return 0;
}

LRESULT CViewerDlg::OnScanDone(WPARAM, LPARAM lParam) {
    // Takes ownership first, so that an outdated result is freed on the early return too.
    std::unique_ptr<ScanResult> result(reinterpret_cast<ScanResult*>(lParam));
    if (!result || result->serial != m_scanSerial)
        return 0;
    m_table = std::move(result->folder);
    m_progress->Affecte_Pourcentage(100);
    // Drawing is off while the list fills, which avoids a repaint for each row.
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    m_list.SendMessage(LB_RESETCONTENT);
    const int n = FoundCount();
    // Reserves memory in advance at 32 bytes per text: 1000 pictures reserve 32000 bytes. Longer
    // texts still fit, as this is no limit.
    m_list.SendMessage(LB_INITSTORAGE, n, n * 32);
    // Cuts the folder and one separator off the paths: with the folder "/pics" six characters go
    // and "/pics/more/g.png" is listed as "more/g.png".
    const size_t skip = std::strlen(m_folder) + 1;
    for (int i = 0; i < n; i++) {
        // An element without a file gets an empty row instead of none, because row numbers serve
        // as table indices in OnSelchangeList and Show.
        char path[MAX_PATH] = "";
        if (CFichier* f = m_table->Donne_pFichierTrouve(i))
            f->Donne_NomComplet(path);
        m_list.SendMessage(LB_ADDSTRING, 0,
                           (LPARAM)(std::strlen(path) > skip ? path + skip : path));
    }
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    m_list.Invalidate();
    CString text;
    text.Format(Text(IDS_FOUND), FoundCount(), (LPCSTR)m_folder);
    SetStatus(kStatusFace, text);
    m_tray.Affecte_Tooltip("%s", (LPCSTR)text);
    m_current = -1;
    // OnScanFirst does nothing more for an empty folder, so clearing the view and saving the
    // settings happen here.
    if (FoundCount() == 0) {
        Show(-1);
        Remember();
    }
    // The first picture shows when the worker has decoded it (OnScanFirst).
    return 0;
}

LRESULT CViewerDlg::OnScanFirst(WPARAM, LPARAM lParam) {
    std::unique_ptr<FirstPictures> first(reinterpret_cast<FirstPictures*>(lParam));
    if (!first || first->serial != m_scanSerial)
        return 0;
    // The scan counts as running until this second message, even when no picture was found.
    m_scanning = false;
    if (FoundCount() == 0)
        return 0;
    // With no current picture and decoded set, Show(0) takes none of its loading branches and uses
    // the three slots as filled here: nothing before, the first picture, the second.
    m_current = -1;
    m_pictures[0] = CPicture();
    m_pictures[1] = std::move(first->pictures[0]);
    m_pictures[2] = std::move(first->pictures[1]);
    Show(0, true);
    Remember();
    return 0;
}

// The settings and the log once the first picture shows.
void CViewerDlg::Remember() {
    CLog::AjouteChaine(CViewerApp::kLog, "%d pictures found\n", FoundCount());
    // The folder, sort order and check box are stored here, after a completed scan, and not when
    // the window closes.
    SaveSettings();
}

LRESULT CViewerDlg::OnFolderPicked(WPARAM wParam, LPARAM) {
    auto* node = reinterpret_cast<CFolder*>(wParam);
    // A node without a path, or no node, leaves the present scan and list as they are.
    if (node && !node->m_sPath.IsEmpty())
        StartScan(node->m_sPath);
    return 0;
}

// ---- Pictures ------------------------------------------------------------------------------

int CViewerDlg::FoundCount() const {
    // Also 0 during a scan, while the worker has the table; the index checks elsewhere rely on
    // this.
    return m_table ? m_table->Donne_NbElementsTrouves() : 0;
}

// Returns an empty string for an index outside the table or an element without a file.
std::string CViewerDlg::Path(int index) const {
    char path[MAX_PATH] = "";
    if (m_table && index >= 0 && index < FoundCount())
        if (CFichier* f = m_table->Donne_pFichierTrouve(index))
            f->Donne_NomComplet(path);
    return path;
}

// Three cases: a decoded picture, a file that did not decode (exists is true), and no neighbour at
// all. The button receives pointers into the picture, so the picture must stay unchanged while
// they are set.
void CViewerDlg::ShowPicture(CBoutonImage& button, CPicture& picture, bool exists) {
    if (picture.IsValid()) {
        button.Affecte_pBitmapInfo(picture.Info(), picture.Bits());
    } else {
        // The waiting look for a file that did not decode; a plain face where there is none.
        button.Affecte_bEtatAttente(exists);
        if (!exists)
            button.Affecte_pBitmapInfo(nullptr, nullptr);
    }
    button.Invalidate(FALSE);
}

// Makes the picture at this table index the current one; an index out of range, such as -1, clears
// the view. The three slots of m_pictures hold the previous, current and next picture. With
// decoded set the caller has already filled them.
void CViewerDlg::Show(int index, bool decoded) {
    if (index < 0 || index >= FoundCount()) {
        m_current = -1;
        for (CPicture& p : m_pictures)
            p = CPicture();
        for (CBoutonImage* b : {m_image.get(), m_prev.get(), m_next.get()})
            ShowPicture(*b, m_pictures[0], false);
        m_marker->ShowWindow(SW_HIDE);
        return;
    }
    // Only the shown pictures are decoded: the current one and its two neighbours; the
    // buttons let go of the pixels before they are replaced.
    for (CBoutonImage* b : {m_image.get(), m_prev.get(), m_next.get()})
        b->Affecte_pBitmapInfo(nullptr, nullptr);
    // Going from 4 to 5 gives step 1: the slots move down by one and only picture 6 is read. The
    // tests of m_current keep the first picture, coming from -1, from passing as such a step.
    const int step = index - m_current;
    if (m_current >= 0 && step == 1) {
        m_pictures[0] = std::move(m_pictures[1]);
        m_pictures[1] = std::move(m_pictures[2]);
        m_pictures[2] = CPicture();
        if (index + 1 < FoundCount())
            m_pictures[2].Load(Path(index + 1).c_str());
    } else if (m_current >= 0 && step == -1) {
        m_pictures[2] = std::move(m_pictures[1]);
        m_pictures[1] = std::move(m_pictures[0]);
        m_pictures[0] = CPicture();
        if (index > 0)
            m_pictures[0].Load(Path(index - 1).c_str());
    } else if (step != 0 && !decoded) {
        // A jump reads up to three files. For index 0 the candidates are -1, 0 and 1, and -1 is
        // skipped. Step 0, used after a change of language, keeps the pictures.
        for (int i = 0; i < 3; i++) {
            m_pictures[i] = CPicture();
            int k = index - 1 + i;
            if (k >= 0 && k < FoundCount())
                m_pictures[i].Load(Path(k).c_str());
        }
    }
    m_current = index;
    m_currentPath = Path(index);
    // LB_SETCURSEL sends no selection message, so this does not call OnSelchangeList again.
    m_list.SendMessage(LB_SETCURSEL, index);
    ShowPicture(*m_prev, m_pictures[0], index > 0);
    ShowPicture(*m_image, m_pictures[1], true);
    ShowPicture(*m_next, m_pictures[2], index + 1 < FoundCount());
    m_prev->AffecteEtat(index > 0 ? Etat_Repos : Etat_Inoperant);
    m_next->AffecteEtat(index + 1 < FoundCount() ? Etat_Repos : Etat_Inoperant);

    const size_t skip = std::strlen(m_folder) + 1;
    // Points into m_currentPath, which must not change until the texts below are formatted.
    const char* name = m_currentPath.c_str() + (m_currentPath.size() > skip ? skip : 0);
    CPicture& p = Shown();
    CString text;
    if (p.IsValid()) {
        text.Format(Text(IDS_SHOWING), name, p.Width(), p.Height(), p.BitCount());
        SetStatus(kStatusFace, text);
        // Ends in UpdateGraphs, which for pictures at least two pixels wide replaces the status
        // text with the marker's values. The log line below still records the picture's text.
        PlaceMarker();
    } else {
        text.Format(Text(IDS_BROKEN), name, p.Error().c_str());
        SetStatus(kStatusError, text);
        m_marker->ShowWindow(SW_HIDE);
        // Tells UpdateGraphs that there is no row to evaluate.
        m_markerRow = -1;
        m_profile.RaZ();
        m_spectrum.RaZ();
        m_profileGraph.Invalidate();
        m_spectrumGraph.Invalidate();
    }
    CLog::AjouteChaine(CViewerApp::kLog, "%s\n", (LPCSTR)text);
}

void CViewerDlg::OnSelchangeList() {
    int i = (int)m_list.SendMessage(LB_GETCURSEL);
    // Selecting the current row again does nothing, and LB_ERR means that no row is selected.
    if (i != LB_ERR && i != m_current)
        Show(i);
}

void CViewerDlg::OnClickedPrev() {
    // Also stops when no picture is current, as m_current is -1 then.
    if (m_current > 0)
        Show(m_current - 1);
}

void CViewerDlg::OnClickedNext() {
    if (m_current + 1 < FoundCount())
        Show(m_current + 1);
}

// ---- Marker, profile and spectrum ----------------------------------------------------------

void CViewerDlg::PlaceMarker() {
    CRect fit = FittedImage();
    // The marker stays inside the picture; its bounds exclude their right and bottom edges.
    m_markerBounds = CRect(fit.left, fit.top, fit.right + 1, fit.bottom + 1);
    CRect r = MarkerRect();
    // A picture smaller than the marker shrinks the marker to its own size.
    int w = std::min(r.Width(), fit.Width()), h = std::min(r.Height(), fit.Height());
    // Centres the marker: with the picture at x = 13, 394 wide, and a marker of 94, x is 13 + 150
    // = 163.
    int x = fit.left + (fit.Width() - w) / 2, y = fit.top + (fit.Height() - h) / 2;
    m_marker->MoveWindow(x, y, w, h, TRUE);
    m_marker->ShowWindow(SW_SHOW);
    // Has to follow the move, since UpdateMarker reads the marker's position from its window.
    UpdateMarker();
}

LRESULT CViewerDlg::OnMarkerMoved(WPARAM, LPARAM) {
    UpdateMarker();
    return 0;
}

// Turns the marker's place into the frame on the image button and into a picture row, then
// refreshes the graphs. PlaceMarker calls it after a change of picture, OnMarkerMoved after a
// move.
void CViewerDlg::UpdateMarker() {
    CRect fit = FittedImage();
    if (fit.IsRectEmpty())
        return;
    CRect r = MarkerRect();
    // Fractions of the shown picture, independent of its scale. With left 13 and width 394, x =
    // 210 gives 0.5; points outside are held at 0 or 1.
    auto nx = [&](int v) { return std::clamp(double(v - fit.left) / fit.Width(), 0.0, 1.0); };
    auto ny = [&](int v) { return std::clamp(double(v - fit.top) / fit.Height(), 0.0, 1.0); };
    m_cadrage.Affecte(nx(r.left), ny(r.top), nx(r.right), ny(r.bottom));
    m_image->Affecte_pCadrage(&m_cadrage);
    m_image->Invalidate(FALSE);
    m_marker->Invalidate(FALSE); // painted after the picture under it
    const int centre = (r.top + r.bottom) / 2;
    // Scales the centre back to picture rows: 148 pixels down a picture shown 296 high, with 240
    // rows, is row 120. At the bottom edge the result would be 240, so it is held at 239.
    m_markerRow =
        std::clamp((centre - fit.top) * Shown().Height() / fit.Height(), 0, Shown().Height() - 1);
    UpdateGraphs();
}

namespace {

// Samples that a graph window shows side by side: its plot area lies 50 pixels from the left
// and 10 from the right of its client area, one sample every step pixels.
int GraphSamples(CWnd& graph, int step) {
    CRect rc;
    graph.GetClientRect(&rc);
    // A client width of 460 with step 2 gives 400 / 2 + 1 = 201 samples. The minimum of 2 covers
    // windows too narrow for a plot.
    return std::max(2, (rc.Width() - 60) / step + 1);
}

// The curve gets values resampled to n points: the mean of each bin, or its largest value.
void Resample(CCourbe1D& curve, const std::vector<double>& v, int n, bool largest) {
    curve.RaZ();
    // An empty input leaves the curve empty.
    for (int i = 0; i < n && !v.empty(); i++) {
        // Ten values in four bins give the ranges 0-1, 2-4, 5-6 and 7-9. With fewer values than
        // points the minimum of one value per bin repeats values and avoids a division by zero.
        size_t a = v.size() * i / n, b = std::max(a + 1, v.size() * (i + 1) / n);
        double acc = largest ? v[a] : 0;
        for (size_t k = a; k < b && k < v.size(); k++)
            acc = largest ? std::max(acc, v[k]) : acc + v[k];
        curve.Add(largest ? acc : acc / double(b - a));
    }
}

} // namespace

// Reads the brightness of the marked picture row, draws it as the profile and its Fourier
// transform as the spectrum, and puts mean and deviation in the status.
void CViewerDlg::UpdateGraphs() {
    CPicture& p = Shown();
    const int w = p.Width();
    m_profile.RaZ();
    m_spectrum.RaZ();
    // The curves are already cleared, so a missing picture or row leaves them empty.
    if (w < 2 || m_markerRow < 0)
        return;
    CTraitementSignal row(static_cast<unsigned>(w));
    std::vector<double> profile(static_cast<size_t>(w));
    for (int x = 0; x < w; x++) {
        row.m_pEchantillons[x] = static_cast<float>(p.Brightness(x, m_markerRow));
        profile[static_cast<size_t>(x)] = row.m_pEchantillons[x];
    }
    float mean = 0, deviation = 0;
    row.St_deviation(&mean, &deviation);
    // The spectrum of the whole row, mean removed and padded with zeros to a power of two, in
    // decibels of brightness units.
    unsigned n = 2;
    // A row of 320 pixels is extended to 512; one of 256 stays as it is.
    while (n < static_cast<unsigned>(w))
        n *= 2;
    std::vector<double> re(n, 0.0), out(n), im(n), spectrum;
    // Without removing the mean, the edge between the row and its zero padding would add strong
    // low frequencies. The rest of re keeps its zeros.
    for (int i = 0; i < w; i++)
        re[static_cast<size_t>(i)] = row.m_pEchantillons[i] - mean;
    CFFT<double>().fft(n, 0, re.data(), nullptr, out.data(), im.data());
    // Starts at 1 to leave out the constant part and ends at n / 2, since for real input the upper
    // half mirrors the lower. The factor 2 / n turns a bin into an amplitude, and the added 1
    // keeps the logarithm from going below zero: amplitude 0 gives 0, 9 gives 20 and 99 gives 40.
    for (unsigned k = 1; k <= n / 2; k++)
        spectrum.push_back(20 * std::log10(1 + 2 * std::hypot(out[k], im[k]) / n));
    // The profile is averaged, while the spectrum keeps the largest value of a bin so that a
    // narrow peak does not sink among its neighbours.
    Resample(m_profile, profile, GraphSamples(m_profileGraph, kGraphStep), false);
    Resample(m_spectrum, spectrum, GraphSamples(m_spectrumGraph, kGraphStep), true);
    m_profileGraph.Invalidate();
    m_spectrumGraph.Invalidate();
    CString text;
    text.Format(Text(IDS_MARKER), m_markerRow, mean, deviation);
    SetStatus(kStatusFace, text);
}

// ---- Commands ------------------------------------------------------------------------------

void CViewerDlg::OnSelchangeSort() {
    // Brings the chosen entry into m_nSort, which StartScan reads. The new order comes from a new
    // scan, not from sorting the present table.
    UpdateData(TRUE);
    if (!m_folder.IsEmpty())
        StartScan(m_folder);
}

void CViewerDlg::OnClickedRecursive() {
    UpdateData(TRUE);
    if (!m_folder.IsEmpty())
        StartScan(m_folder);
}

void CViewerDlg::OnSortName() {
    m_nSort = 0;
    // The box must show the new order first, because OnSelchangeSort reads m_nSort back from it.
    // Setting the selection by program sends no message, hence the direct call. The other two sort
    // commands work alike.
    UpdateData(FALSE);
    OnSelchangeSort();
}
void CViewerDlg::OnSortDate() {
    m_nSort = 1;
    UpdateData(FALSE);
    OnSelchangeSort();
}
void CViewerDlg::OnSortSize() {
    m_nSort = 2;
    UpdateData(FALSE);
    OnSelchangeSort();
}

void CViewerDlg::OnRescan() {
    if (!m_folder.IsEmpty())
        StartScan(m_folder);
}

void CViewerDlg::OnPort() {
    // This object serves the settings dialog alone; a measurement builds its own from the same INI
    // section.
    CCom port(theApp.IniPath(), theApp.PortSection());
    port.DoModal(this, true);
    CLog::AjouteChaine(CViewerApp::kLog, "port settings closed\n");
}

// Builds the port anew for each measurement, so changed settings apply at once. Failures clear
// m_reply, which also empties the reading box below.
void CViewerDlg::OnClickedMeasure() {
    CCom port(theApp.IniPath(), theApp.PortSection());
    char request[64] = "MEAS?";
    unsigned int length = static_cast<unsigned int>(std::strlen(request));
    char reply[128] = "";
    unsigned int received = 0;
    CString text;
    if (port.Donne_ErrCom() != CCom::ErrCom_Ok) {
        char name[64] = "";
        // Reads the port's name just for the message, with COM1 as the default.
        CIni().Donne(name, "PORT", "COM1", theApp.PortSection(), theApp.IniPath());
        text.Format(Text(IDS_NO_INSTRUMENT), name);
        m_reply.clear();
        SetStatus(kStatusError, text);
    } else {
        port.DefinitionTrame('\x02', '\x03', 0);
        CCom::e_ErrCom e = port.EmissionReceptionTramesReperees(
            request, &length, sizeof request, reply, sizeof reply - 1, &received, 2000);
        // The received length includes the start and end markers. Below 2 the unsigned subtraction
        // would wrap round to a huge length.
        if (e == CCom::ErrCom_Ok && received >= 2) {
            m_reply.assign(reply + 1, received - 2); // without the frame's markers
            text.Format(Text(IDS_REPLY), m_reply.c_str());
            SetStatus(kStatusFace, text);
        } else {
            m_reply.clear();
            text.Format(Text(IDS_NO_REPLY), static_cast<int>(e));
            SetStatus(kStatusError, text);
        }
    }
    // The box shows the reading: the reply's second and third words (value and unit).
    std::string reading;
    // For "OK 12.48 V n=3 #5A" a is 2 and b is first 8, then 10, so the seven characters "12.48 V"
    // are taken.
    if (size_t a = m_reply.find(' '); a != std::string::npos) {
        size_t b = m_reply.find(' ', a + 1);
        // With no second space b must stay npos: npos + 1 wraps to 0, and the search would start
        // again at the front. The reading then runs to the end of the reply.
        b = b == std::string::npos ? b : m_reply.find(' ', b + 1);
        reading = m_reply.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    }
    m_instrument->SetWindowText(reading.c_str());
    m_instrument->Invalidate();
    CLog::AjouteChaine(CViewerApp::kLog, "%s\n", (LPCSTR)text);
}

void CViewerDlg::OnShortcut() {
    char desktop[MAX_PATH] = "", program[MAX_PATH] = "";
    // The last argument has the desktop folder created if it is missing.
    if (!SHGetSpecialFolderPathA(m_hWnd, desktop, CSIDL_DESKTOPDIRECTORY, TRUE))
        return;
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    CLien link(program);
    link.Affecte_Description((LPCSTR)Text(IDS_CAPTION));
    // The quotes keep a folder with spaces together as one argument; at its start the program
    // stores that argument as the folder to open.
    if (!m_folder.IsEmpty())
        link.Affecte_Arguments(std::string("\"" + std::string((LPCSTR)m_folder) + "\"").c_str());
    std::string base = std::string(desktop) + "/" + (LPCSTR)Text(IDS_CAPTION);
    link.SauvegarderVers((base + ".lnk").c_str());
    link.SauvegarderVers((base + ".desktop").c_str());
    CString text;
    text.Format(Text(IDS_SHORTCUT), desktop);
    SetStatus(kStatusFace, text);
}

void CViewerDlg::SetLanguage(WORD langId) {
    CIni ini(theApp.IniPath(), "INTL");
    // Must be written before LoadLanguage, which takes the language from this INI file.
    ini.Affecte(static_cast<int>(langId), "LANGID");
    theApp.LoadLanguage();
    // Runs whether or not a language module was loaded, since LoadLanguage otherwise falls back to
    // the texts in the program.
    ApplyTexts();
}

void CViewerDlg::OnLangEn() {
    SetLanguage(0x0409);
}
void CViewerDlg::OnLangFr() {
    SetLanguage(0x040C);
}

void CViewerDlg::ApplyTexts() {
    SetWindowText(Text(IDS_CAPTION));
    static const struct {
        int control;
        UINT text;
    } texts[] = {{IDC_LABEL_FOLDER, IDS_FOLDER}, {IDC_LABEL_SORT, IDS_SORT},
                 {IDC_LABEL_LIST, IDS_PICTURES}, {IDC_RECURSIVE, IDS_RECURSIVE},
                 {IDC_GROUP_IMAGE, IDS_PICTURE}, {IDC_GROUP_GRAPH, IDS_GRAPHS},
                 {IDC_MEASURE, IDS_MEASURE}};
    for (const auto& t : texts)
        SetDlgItemText(t.control, Text(t.text));
    // The box is refilled in the order that SortOrder expects. This drops its selection, which
    // UpdateData(FALSE) restores from m_nSort.
    SendDlgItemMessage(IDC_SORT, CB_RESETCONTENT);
    for (UINT id : {IDS_SORT_NAME, IDS_SORT_DATE, IDS_SORT_SIZE})
        SendDlgItemMessage(IDC_SORT, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)Text(id));
    UpdateData(FALSE);
    // The menu of the new language.
    HMENU old = ::GetMenu(m_hWnd);
    CMenu menu;
    // Detach keeps the CMenu object from destroying the menu that the window now uses. SetMenu
    // does not free the replaced menu, so that is done here; if loading fails the old menu stays.
    if (menu.LoadMenu(IDR_MAINMENU)) {
        ::SetMenu(m_hWnd, menu.Detach());
        if (old)
            ::DestroyMenu(old);
        ::DrawMenuBar(m_hWnd);
    }
    m_tray.Affecte_Tooltip("%s", (LPCSTR)Text(IDS_CAPTION));
    // Showing the same index again decodes nothing and just formats the texts in the new language.
    if (m_current >= 0)
        Show(m_current);
    else
        SetStatus(kStatusFace, Text(IDS_READY));
    Invalidate();
}

LRESULT CViewerDlg::OnTray(WPARAM, LPARAM lParam) {
    // For the tray icon's message lParam holds the mouse event.
    if (lParam == WM_LBUTTONDBLCLK) {
        ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
    }
    return 0;
}

void CViewerDlg::SaveSettings() {
    CIni ini(theApp.IniPath(), kSection);
    ini.Affecte((LPCSTR)m_folder, "FOLDER");
    ini.Affecte(m_nSort, "SORT");
    ini.Affecte(m_bRecursive != FALSE, "RECURSIVE");
}

void CViewerDlg::OnDestroy() {
    // Comes first, while the window still exists: WaitScan needs its handle to find and free
    // results left in the queue.
    StopWorker();
    CRect r;
    GetWindowRect(&r);
    CIni ini(theApp.IniPath(), kSection);
    // OnInitDialog reads this position back and checks it against the screen.
    ini.Affecte(static_cast<int>(r.left), "WINDOW_X");
    ini.Affecte(static_cast<int>(r.top), "WINDOW_Y");
    m_tray.Cache_Icone();
    // The buttons hold pointers to the pixels of m_pictures and have to drop them before the
    // pictures go.
    for (CBoutonImage* b : {m_image.get(), m_prev.get(), m_next.get()})
        if (b)
            b->Affecte_pBitmapInfo(nullptr, nullptr);
    CDialogEx::OnDestroy();
}

// Replaces the default handling, which would close the dialog on Enter.
void CViewerDlg::OnOK() {
    // Enter in the list shows the selected picture; the dialog stays.
    OnSelchangeList();
}

void CViewerDlg::OnCancel() {
    CDialogEx::OnCancel();
}

void CViewerDlg::OnExit() {
    // Ends the dialog directly, because OnOK here does not close it.
    EndDialog(IDOK);
}
