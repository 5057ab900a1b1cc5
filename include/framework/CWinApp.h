#pragma once
// The application object and the framework's start-up and teardown.
#include "framework/CString.h"
#include "framework/CWinThread.h"

class MARVANE_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // A null name takes the module's base name at AfxWinInit.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;

    // Keeps the registry key under which the application's settings are filed.
    void SetRegistryKey(LPCSTR lpszRegistryKey);

    // Texts owned by the object (null until set).
    LPCSTR m_pszAppName;
    LPCSTR m_pszExeName;
    LPCSTR m_pszProfileName;
    LPCSTR m_pszHelpFilePath;
    LPCSTR m_pszRegistryKey;
    HINSTANCE m_hInstance;

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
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

MARVANE_API CWinApp* AfxGetApp();
MARVANE_API LPCSTR AfxGetAppName();
MARVANE_API CWinThread* AfxGetThread();
MARVANE_API HINSTANCE AfxGetInstanceHandle();
// The module that resources are loaded from; the library's own until set.
MARVANE_API HINSTANCE AfxGetResourceHandle();
MARVANE_API void AfxSetResourceHandle(HINSTANCE hInstResource);
