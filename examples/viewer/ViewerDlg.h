#pragma once
// The viewer's main dialog: folder, list of pictures, picture with its marker, the marker row's
// profile and spectrum, scan progress, status, and the instrument.
#include "Picture.h"
#include "resource.h"

#include <afxdialogex.h>

#include "CBoutonImage.h"
#include "CBoutonOutil.h"
#include "CCadrage.h"
#include "CCom.h"
#include "CComboBoxFolder.h"
#include "CCourbe1D.h"
#include "CProgressBar.h"
#include "CRepertoire.h"
#include "CStaticCouleur.h"
#include "CTaskbarApp.h"
#include "CWndGraphe1D.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define WM_APP_SCAN_PROGRESS (WM_APP + 1)
#define WM_APP_SCAN_DONE (WM_APP + 2)
#define WM_APP_SCAN_FIRST (WM_APP + 5)
#define WM_APP_TRAY (WM_APP + 3)
// A scripted driver's turn, wParam telling which (see m_driver).
#define WM_APP_DRIVER (WM_APP + 4)

class CViewerDlg : public CDialogEx {
public:
    explicit CViewerDlg(CWnd* pParent = nullptr);
    ~CViewerDlg() override;
    enum { IDD = IDD_VIEWER };

    // What the application and its scripted tour read.
    int FoundCount() const;
    std::string Path(int index) const; // of a found picture
    int Current() const { return m_current; }
    const std::string& CurrentPath() const;
    // From the pick until the first picture is shown.
    bool Scanning() const { return m_scanning; }
    CPicture& Shown() { return m_pictures[1]; }
    CRect ImageZone() const;  // the image button's client area, dialog coordinates
    CRect FittedImage();      // where the picture is drawn, dialog coordinates
    CRect MarkerRect() const; // dialog coordinates
    int MarkerRow() const { return m_markerRow; }
    CString StatusText() const;
    const std::string& LastReply() const { return m_reply; }
    CComboBoxFolder& Folders() { return m_folders; }
    CBoutonImage* NextButton() { return m_next.get(); }
    CBoutonOutil* Marker() { return m_marker.get(); }
    CTaskbarApp& Tray() { return m_tray; }
    void StartScan(const CString& folder);
    void SetLanguage(WORD langId);
    // Called with wParam for each WM_APP_DRIVER; the dialog posts 0 once it is shown.
    std::function<void(int)> m_driver;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;

    void OnSelchangeList();
    void OnSelchangeSort();
    void OnClickedRecursive();
    void OnClickedPrev();
    void OnClickedNext();
    void OnClickedMeasure();
    void OnRescan();
    void OnShortcut();
    void OnExit();
    void OnSortName();
    void OnSortDate();
    void OnSortSize();
    void OnPort();
    void OnLangEn();
    void OnLangFr();
    void OnDestroy();
    LRESULT OnFolderPicked(WPARAM wParam, LPARAM lParam);
    LRESULT OnScanProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnScanDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnScanFirst(WPARAM wParam, LPARAM lParam);
    LRESULT OnMarkerMoved(WPARAM wParam, LPARAM lParam);
    LRESULT OnTray(WPARAM wParam, LPARAM lParam);
    LRESULT OnDriver(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct ScanJob;
    struct ScanQueue;
    static UINT ScanWorker(LPVOID pParam);
    static void Scan(std::unique_ptr<ScanJob> job);
    // Cancels the scan that runs and waits until the worker is idle; StopWorker ends it.
    void WaitScan();
    void StopWorker();
    // Shows picture index with its neighbours, decoding them unless decoded says they are.
    void Show(int index, bool decoded = false);
    void ShowPicture(CBoutonImage& button, CPicture& picture, bool exists);
    void PlaceMarker();
    void UpdateMarker();
    void UpdateGraphs();
    void ApplyTexts();
    void SetStatus(COLORREF background, const CString& text);
    void SaveSettings();
    void Remember();
    CString Text(UINT id) const;

    HICON m_hIcon;
    CComboBoxFolder m_folders;
    CWnd m_list;
    std::unique_ptr<CBoutonImage> m_image, m_prev, m_next;
    std::unique_ptr<CBoutonOutil> m_marker;
    std::unique_ptr<CProgressBar> m_progress;
    std::unique_ptr<CStaticCouleur> m_status;
    std::unique_ptr<CStaticCouleur> m_instrument;
    CWndGraphe1D m_profileGraph{2, nullptr, RGB(0, 0, 128), RGB(192, 192, 192), RGB(255, 255, 255)};
    CWndGraphe1D m_spectrumGraph{2, nullptr, RGB(0, 0, 128), RGB(192, 192, 192),
                                 RGB(255, 255, 255)};
    CCourbe1D m_profile{RGB(0, 0, 160)};
    CCourbe1D m_spectrum{RGB(160, 0, 0)};
    CCadrage m_cadrage;
    CRect m_markerBounds;
    CTaskbarApp m_tray;
    CMenu m_menu;

    // Exchanged with the controls.
    int m_nSort = 0;
    BOOL m_bRecursive = FALSE;

    CString m_folder;
    std::unique_ptr<CRepertoire> m_table; // the last scan's pictures
    std::string m_currentPath;
    CPicture m_pictures[3]; // previous, shown, next
    int m_current = -1;
    int m_markerRow = -1;
    std::string m_reply;
    CWinThread* m_pScan = nullptr; // the scan worker, started with the first scan
    std::unique_ptr<ScanQueue> m_queue;
    std::atomic<bool> m_cancelScan{false};
    bool m_scanning = false;
    unsigned m_scanSerial = 0;
};
