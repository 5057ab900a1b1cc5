/*
 * Loads the resource DLL for a language and makes it the module resources come from. The language
 * is taken from the INI file or the user's Windows setting, then replaced by broader choices until
 * a DLL loads. Each object owns its copy of the file name and its own reference to the DLL.
 */
#include "CIntlApp.h"

#include "CIni.h"
#include "framework/CWinApp.h"
#include "win32/locale.h"
#include "win32/modules.h"

#include <cstdio>
#include <cstring>

namespace {

char* Duplicate(const char* s) {
    size_t n = std::strlen(s ? s : "");
    char* copy = new char[n + 1];
    std::memcpy(copy, s ? s : "", n + 1);
    return copy;
}

// Another reference to a loaded module (the same handle), or null.
HINSTANCE AddReference(HINSTANCE module) {
    if (!module)
        return nullptr;
    char path[4096];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return nullptr;
    // Loading a module again by its own path raises its reference count, so each copy of the
    // object can call FreeLibrary once.
    return LoadLibraryA(path);
}

} // namespace

CIntlApp::CIntlApp(const char* iniFile)
    : m_pszIniFile(Duplicate(iniFile)), m_LangID(0), m_hInstance(nullptr) {}

CIntlApp::CIntlApp(const CIntlApp& other)
    : m_pszIniFile(nullptr), m_LangID(0), m_hInstance(nullptr) {
    CopyFrom(other);
}

CIntlApp& CIntlApp::operator=(const CIntlApp& other) {
    if (this != &other) {
        LibereDLLRessources();
        delete[] m_pszIniFile;
        m_pszIniFile = nullptr;
        CopyFrom(other);
    }
    return *this;
}

void CIntlApp::CopyFrom(const CIntlApp& other) {
    m_pszIniFile = Duplicate(other.m_pszIniFile);
    m_LangID = other.m_LangID;
    m_hInstance = AddReference(other.m_hInstance);
}

CIntlApp::~CIntlApp() {
    LibereDLLRessources();
    delete[] m_pszIniFile;
}

bool CIntlApp::ChargeDLLRessources(const char* prefix) {
    CIni ini(m_pszIniFile, "INTL");
    int value = -1;
    ini.Donne(&value, "LANGID", -1);
    // -1 serves as the default and, when stored in the file, also selects the user's language.
    m_LangID = value == -1 ? GetUserDefaultLangID() : static_cast<unsigned short>(value & 0xFFFF);
    if (TentativeChargement(prefix, m_LangID))
        return true;
    // Keeps the primary language (low 10 bits) with sublanguage 1: Canadian French 0x0C0C becomes
    // 0x040C, French of France.
    m_LangID = static_cast<unsigned short>((m_LangID & 0x3FF) | 0x400);
    if (TentativeChargement(prefix, m_LangID))
        return true;
    // The last try is US English; m_LangID keeps this value even if the load fails.
    m_LangID = 0x0409;
    return TentativeChargement(prefix, m_LangID);
}

bool CIntlApp::TentativeChargement(const char* prefix, unsigned short langId) {
    char name[4096];
    int n = std::snprintf(name, sizeof name, "%s%04X.dll", prefix ? prefix : "", langId);
    m_hInstance = n > 0 && n < static_cast<int>(sizeof name) ? LoadLibraryA(name) : nullptr;
    if (!m_hInstance)
        return false;
    AfxSetResourceHandle(m_hInstance);
    return true;
}

void CIntlApp::LibereDLLRessources() {
    if (m_hInstance) {
        FreeLibrary(m_hInstance);
        m_hInstance = nullptr;
    }
}

unsigned short CIntlApp::Donne_LangID() {
    return m_LangID;
}
