#include "framework/CWinApp.h"

#include "framework/AfxMessageBox.h"
#include "framework/CWnd.h"
#include "framework/module_state.h"
#include "framework/thread_state.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/gdi.h"
#include "win32/modules.h"
#include "win32/profile.h"
#include "win32/resources.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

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

BOOL CWinApp::InitApplication() {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return marvane::framework::LastQuitCode();
}

int CWinApp::Run() {
    // Without a main window there is nothing to wait for.
    if (!m_pMainWnd)
        ::PostQuitMessage(0);
    return CWinThread::Run();
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    if (!lpszRegistryKey || !*lpszRegistryKey)
        return;
    Replace(m_pszRegistryKey, lpszRegistryKey);
    // The settings are now the application's, filed under the key.
    if (m_pszAppName)
        Replace(m_pszProfileName, m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    char text[256];
    if (::LoadStringA(AfxGetResourceHandle(), nIDRegistryKey, text, sizeof text) > 0)
        SetRegistryKey(text);
}

// ---- Application profile ----------------------------------------------------------------------

namespace {

// A name that cannot leave its folder: separators become folder levels, "." and ".." and
// empty levels are dropped.
std::string SafeRelative(const char* text) {
    std::string out, part;
    auto flush = [&] {
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty())
                out += '/';
            out += part;
        }
        part.clear();
    };
    for (const char* p = text; p && *p; p++) {
        if (*p == '\\' || *p == '/')
            flush();
        else
            part += *p;
    }
    flush();
    return out;
}

// Creates every folder of path above its last component.
void CreateParents(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

} // namespace

CString CWinApp::GetProfileFilePath() const {
    if (!m_pszProfileName || !*m_pszProfileName)
        return CString();
    std::string name = m_pszProfileName;
    if (!m_pszRegistryKey) {
        // A name without a folder lives in the Windows folder, as the profile functions do.
        if (name.find_first_of("/\\") != std::string::npos)
            return CString(name.c_str());
    }
    char dir[MAX_PATH];
    UINT n = ::GetWindowsDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return CString();
    std::string path = dir;
    if (m_pszRegistryKey) {
        std::string key = SafeRelative(m_pszRegistryKey);
        std::string file = SafeRelative(name.c_str());
        if (key.empty() || file.empty())
            return CString();
        path += "/" + key + "/" + file + ".ini";
    } else {
        path += "/" + name;
    }
    return CString(path.c_str());
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    CString file = GetProfileFilePath();
    if (file.IsEmpty() || !lpszSection || !lpszEntry)
        return (UINT)nDefault;
    return ::GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, file);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    return WriteProfileString(lpszSection, lpszEntry, std::to_string(nValue).c_str());
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    CString file = GetProfileFilePath();
    if (file.IsEmpty() || !lpszSection || !lpszEntry)
        return CString(lpszDefault ? lpszDefault : "");
    // Values of any length: the buffer grows until the value fits.
    std::vector<char> buf(256);
    for (;;) {
        DWORD n = ::GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "",
                                             buf.data(), (DWORD)buf.size(), file);
        if (n + 1 < buf.size() || buf.size() >= (1u << 26))
            return CString(buf.data());
        buf.resize(buf.size() * 4);
    }
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    CString file = GetProfileFilePath();
    if (file.IsEmpty() || !lpszSection) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (m_pszRegistryKey)
        CreateParents(std::string(file));
    return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, file);
}

// Binary values are texts of two letters per byte, 'A' + low nibble then 'A' + high nibble.
BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes) {
    if (ppData)
        *ppData = nullptr;
    if (pBytes)
        *pBytes = 0;
    if (!ppData || !pBytes)
        return FALSE;
    CString text = GetProfileString(lpszSection, lpszEntry, "");
    int len = text.GetLength();
    if (len == 0 || len % 2 != 0)
        return FALSE;
    const char* t = text;
    std::vector<BYTE> data((size_t)len / 2);
    for (size_t i = 0; i < data.size(); i++) {
        char lo = t[2 * i], hi = t[2 * i + 1];
        if (lo < 'A' || lo > 'P' || hi < 'A' || hi > 'P')
            return FALSE;
        data[i] = (BYTE)((lo - 'A') | ((hi - 'A') << 4));
    }
    *ppData = new BYTE[data.size()];
    std::memcpy(*ppData, data.data(), data.size());
    *pBytes = (UINT)data.size();
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes) {
    if (!pData && nBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    text.reserve((size_t)nBytes * 2);
    for (UINT i = 0; i < nBytes; i++) {
        text += (char)('A' + (pData[i] & 0x0F));
        text += (char)('A' + ((pData[i] >> 4) & 0x0F));
    }
    return WriteProfileString(lpszSection, lpszEntry, text.c_str());
}

// ---- Icons, cursors, help -------------------------------------------------------------------

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
    return ::LoadIconA(AfxGetResourceHandle(), lpszResourceName);
}
HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return LoadIcon(MAKEINTRESOURCEA(nIDResource));
}
HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const {
    return ::LoadIconA(nullptr, lpszIconName);
}
HICON CWinApp::LoadOEMIcon(UINT nIDIcon) const {
    return ::LoadIconA(nullptr, MAKEINTRESOURCEA(nIDIcon));
}
HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const {
    return ::LoadCursorA(AfxGetResourceHandle(), lpszResourceName);
}
HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
    return LoadCursor(MAKEINTRESOURCEA(nIDResource));
}
HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const {
    return ::LoadCursorA(nullptr, lpszCursorName);
}
HCURSOR CWinApp::LoadOEMCursor(UINT nIDCursor) const {
    return ::LoadCursorA(nullptr, MAKEINTRESOURCEA(nIDCursor));
}

void CWinApp::OnHelp() {
    HWND target = ::GetActiveWindow();
    if (!target && m_pMainWnd)
        target = m_pMainWnd->m_hWnd;
    for (HWND h = target; h; h = ::GetParent(h))
        if (::SendMessageA(h, WM_COMMANDHELP, 0, 0))
            return;
    AfxMessageBox("Failed to launch help.", MB_ICONEXCLAMATION);
}

void AfxEnableControlContainer() {}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    int code = -1;
    CWinThread* thread = AfxGetThread();
    CWinApp* app = AfxGetApp();
    if (AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) {
        if (app) {
            app->m_hPrevInstance = hPrevInstance;
            app->m_lpCmdLine = lpCmdLine;
            app->m_nCmdShow = nCmdShow;
        }
        if (thread && (!app || app->InitApplication())) {
            if (!thread->InitInstance()) {
                if (thread->m_pMainWnd)
                    thread->m_pMainWnd->DestroyWindow();
                code = thread->ExitInstance();
            } else {
                code = thread->Run();
            }
        }
    }
    AfxWinTerm();
    return code;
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
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(hInstance, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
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
