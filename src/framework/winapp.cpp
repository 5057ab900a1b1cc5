#include "framework/CWinApp.h"

#include "framework/module_state.h"
#include "framework/thread_state.h"
#include "win32/errors.h"
#include "win32/modules.h"

#include <atomic>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// Constant-initialised, so usable whatever order static objects are built in.
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<HINSTANCE> g_instance{nullptr};
std::atomic<HINSTANCE> g_resource{nullptr};

LPCSTR Duplicate(const char* text) {
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

void Replace(LPCSTR& member, const char* text) {
    LPCSTR old = member;
    member = Duplicate(text);
    delete[] old;
}

} // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(Duplicate(lpszAppName)), m_pszExeName(nullptr), m_pszProfileName(nullptr),
      m_pszHelpFilePath(nullptr), m_pszRegistryKey(nullptr), m_hInstance(nullptr) {
    m_bAutoDelete = FALSE;
    g_app.store(this);
    if (m_pszAppName)
        marvane::framework::SetMessageCaption(m_pszAppName);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    if (g_app.compare_exchange_strong(self, nullptr))
        marvane::framework::SetMessageCaption(nullptr);
    delete[] m_pszAppName;
    delete[] m_pszExeName;
    delete[] m_pszProfileName;
    delete[] m_pszHelpFilePath;
    delete[] m_pszRegistryKey;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

int CWinApp::Run() {
    return ExitInstance();
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    Replace(m_pszRegistryKey, lpszRegistryKey);
}

CString AfxGetModuleBaseName(LPCSTR lpszModuleFile) {
    std::string name = lpszModuleFile ? lpszModuleFile : "";
    size_t sep = name.find_last_of("/\\");
    if (sep != std::string::npos)
        name.erase(0, sep + 1);
    size_t so = std::string::npos;
    for (size_t at = name.find(".so"); at != std::string::npos; at = name.find(".so", at + 1))
        if (at + 3 == name.size() || name[at + 3] == '.') {
            so = at;
            break;
        }
    if (so != std::string::npos && so > 0) {
        name.resize(so);
        if (name.size() > 3 && name.compare(0, 3, "lib") == 0)
            name.erase(0, 3);
    } else {
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    return CString(name.c_str());
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;
    // Module file names have no length limit here: the buffer grows until the name fits.
    std::string file(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(hInstance, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0)
            return FALSE;
        if (n < file.size()) {
            file.resize(n);
            break;
        }
        file.resize(file.size() * 2);
    }
    const char* path = file.c_str();
    g_instance.store(hInstance);
    g_resource.store(hInstance);

    if (CWinApp* app = g_app.load()) {
        app->m_hInstance = hInstance;
        CString base = AfxGetModuleBaseName(path);
        if (base.IsEmpty())
            return FALSE;
        Replace(app->m_pszExeName, base);
        if (!app->m_pszAppName)
            Replace(app->m_pszAppName, base);
        if (!app->m_pszProfileName)
            Replace(app->m_pszProfileName, base + ".INI");
        if (!app->m_pszHelpFilePath) {
            std::string help(path);
            size_t sep = help.find_last_of("/\\");
            help.resize(sep == std::string::npos ? 0 : sep + 1);
            help += static_cast<const char*>(base);
            help += ".HLP";
            Replace(app->m_pszHelpFilePath, help.c_str());
        }
        marvane::framework::SetMessageCaption(app->m_pszAppName);
    }
    return TRUE;
}

void AfxWinTerm() {
    g_instance.store(nullptr);
    g_resource.store(nullptr);
}

CWinApp* AfxGetApp() {
    return g_app.load();
}

LPCSTR AfxGetAppName() {
    CWinApp* app = g_app.load();
    return app ? app->m_pszAppName : nullptr;
}

CWinThread* AfxGetThread() {
    if (CWinThread* thread = marvane::framework::CurrentWinThread())
        return thread;
    return g_app.load();
}

HINSTANCE AfxGetInstanceHandle() {
    return g_instance.load();
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE h = g_resource.load();
    if (!h) {
        DWORD err = GetLastError();
        h = GetModuleHandleA("kernel32");
        SetLastError(err);
    }
    return h;
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    g_resource.store(hInstResource);
}
