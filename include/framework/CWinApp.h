#pragma once
// The application object and the framework's start-up and teardown.
#include "framework/CString.h"
#include "framework/CWinThread.h"

#include "framework/resids.h"

// Sent to the active window for ID_HELP; a non-zero result means it gave help itself.
#define WM_COMMANDHELP 0x0365

class MARVANE_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // A null name takes the module's base name at AfxWinInit.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Runs once before InitInstance; the default does nothing and succeeds.
    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    // The code of the WM_QUIT that ended the message loop, 0 without one.
    int ExitInstance() override;
    // Runs the message loop; without a main window it ends at once.
    int Run() override;

    // From now on the application's settings are filed under this key: the profile becomes
    // the application's name and its file "<Windows folder>/<key>/<application name>.ini"
    // (see GetProfileFilePath).
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);

    // Settings of the application profile (the file that GetProfileFilePath names).
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    // A null entry removes the section, a null value the entry.
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    // The data is new[]-allocated for the caller, who deletes it with delete[]; FALSE (and
    // null, 0) when the entry is missing or is not binary data.
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes);
    // The profile file: m_pszProfileName in the Windows folder when it names no folder, or
    // the registry key's file once SetRegistryKey was called. Empty before AfxWinInit.
    CString GetProfileFilePath() const;

    // Icons and cursors: the application's resources, or the system's standard ones.
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;
    HICON LoadOEMIcon(UINT nIDIcon) const;
    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    HCURSOR LoadOEMCursor(UINT nIDCursor) const;

    // ID_HELP: offers WM_COMMANDHELP to the active window; when it does not take it, tells the
    // user that help could not be started (there is no help engine on this platform).
    afx_msg void OnHelp();

    // Texts owned by the object (null until set).
    LPCSTR m_pszAppName;
    LPCSTR m_pszExeName;
    LPCSTR m_pszProfileName;
    LPCSTR m_pszHelpFilePath;
    LPCSTR m_pszRegistryKey;
    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 10; // SW_SHOWDEFAULT

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    DECLARE_MESSAGE_MAP()
};

// The base name of a module file: no folder; for a shared object no "lib" prefix and nothing
// from ".so" on; otherwise no extension ("libMarvane_Dravon.so.6" and "Marvane_Dravon.dll" both
// give "Marvane_Dravon").
MARVANE_API CString AfxGetModuleBaseName(LPCSTR lpszModuleFile);

// Initialises the framework for the module hInstance: instance and resource handle, and the
// application object's exe, application, profile ("<base>.INI") and help file names.
MARVANE_API BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine,
                            int nCmdShow);
// Releases what AfxWinInit set up.
MARVANE_API void AfxWinTerm();
// The framework's program entry: AfxWinInit, the application's InitApplication and
// InitInstance, then Run, or ExitInstance when InitInstance fails; AfxWinTerm. Returns the exit
// code (-1 when the framework or InitApplication fails).
MARVANE_API int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine,
                           int nCmdShow);
// ActiveX controls are not hosted on this platform; dialogs need nothing enabled.
MARVANE_API void AfxEnableControlContainer();

MARVANE_API CWinApp* AfxGetApp();
MARVANE_API LPCSTR AfxGetAppName();
MARVANE_API CWinThread* AfxGetThread();
MARVANE_API HINSTANCE AfxGetInstanceHandle();
// The module that resources are loaded from; the library's own until set.
MARVANE_API HINSTANCE AfxGetResourceHandle();
MARVANE_API void AfxSetResourceHandle(HINSTANCE hInstResource);
