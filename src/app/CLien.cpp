#include "CLien.h"

#include "win32/com.h"

#include <cstring>

namespace {

// Live CLien objects of this thread, and whether their COM initialisation succeeded.
thread_local int t_objects = 0;
thread_local bool t_comReady = false;

bool EnterCom() {
    if (t_objects++ == 0)
        t_comReady = SUCCEEDED(CoInitialize(nullptr));
    return t_comReady;
}

void LeaveCom() {
    if (t_objects <= 0) // an object destroyed on another thread than its own
        return;
    if (--t_objects == 0 && t_comReady) {
        CoUninitialize();
        t_comReady = false;
    }
}

// UTF-8 into wide characters; false when the text does not fit in size characters.
bool ToWide(const char* text, wchar_t* out, size_t size) {
    size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        char32_t cp = 0xFFFD;
        int extra = *s < 0x80         ? 0
                    : (*s >> 5) == 6  ? 1
                    : (*s >> 4) == 14 ? 2
                    : (*s >> 3) == 30 ? 3
                                      : -1;
        if (extra == 0) {
            cp = *s++;
        } else if (extra > 0) {
            char32_t v = *s & (0x3F >> extra);
            int i = 1;
            for (; i <= extra && (s[i] & 0xC0) == 0x80; ++i)
                v = (v << 6) | (s[i] & 0x3F);
            if (i > extra) {
                cp = v;
                s += extra + 1;
            } else {
                s += i;
            }
        } else {
            ++s;
        }
        if (n + 1 >= size)
            return false;
        out[n++] = static_cast<wchar_t>(cp);
    }
    out[n] = 0;
    return true;
}

} // namespace

CLien::CLien(const char* path) : m_pShellLink(nullptr) {
    m_szChemin[0] = 0;
    if (!EnterCom())
        return;
    void* p = nullptr;
    if (SUCCEEDED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &p)))
        m_pShellLink = static_cast<IShellLinkA*>(p);
    if (m_pShellLink && path)
        Affecte_Chemin(path);
}

CLien::CLien(const CLien& other) : m_pShellLink(other.m_pShellLink) {
    m_szChemin[0] = 0;
    EnterCom();
    if (m_pShellLink)
        m_pShellLink->AddRef();
}

CLien& CLien::operator=(const CLien& other) {
    if (other.m_pShellLink)
        other.m_pShellLink->AddRef();
    if (m_pShellLink)
        m_pShellLink->Release();
    m_pShellLink = other.m_pShellLink;
    return *this;
}

CLien::~CLien() {
    if (m_pShellLink)
        m_pShellLink->Release();
    m_pShellLink = nullptr;
    LeaveCom();
}

void CLien::Affecte_Chemin(const char* path) {
    if (m_pShellLink && path)
        m_pShellLink->SetPath(path);
}

void CLien::Affecte_Arguments(const char* arguments) {
    if (m_pShellLink)
        m_pShellLink->SetArguments(arguments);
}

void CLien::Affecte_CheminTravail(const char* folder) {
    if (m_pShellLink)
        m_pShellLink->SetWorkingDirectory(folder);
}

void CLien::Affecte_Description(const char* description) {
    if (m_pShellLink)
        m_pShellLink->SetDescription(description);
}

void CLien::Affecte_Icone(const char* file, int index) {
    if (m_pShellLink)
        m_pShellLink->SetIconLocation(file, index);
}

void CLien::Affecte_Accelerateur(WORD hotKey) {
    if (m_pShellLink)
        m_pShellLink->SetHotkey(hotKey);
}

void CLien::Affecte_CommandeShow(int showCommand) {
    if (m_pShellLink)
        m_pShellLink->SetShowCmd(showCommand);
}

IPersistFile* CLien::PersistFile() {
    void* p = nullptr;
    if (!m_pShellLink || FAILED(m_pShellLink->QueryInterface(IID_IPersistFile, &p)))
        return nullptr;
    return static_cast<IPersistFile*>(p);
}

void CLien::SauvegarderVers(const char* fileName) {
    IPersistFile* file = PersistFile();
    if (!file)
        return;
    wchar_t wide[MAX_PATH];
    if (fileName && ToWide(fileName, wide, MAX_PATH))
        file->Save(wide, TRUE);
    file->Release();
}

void CLien::ChargerDepuis(const char* fileName) {
    IPersistFile* file = PersistFile();
    if (!file)
        return;
    wchar_t wide[MAX_PATH];
    if (fileName && ToWide(fileName, wide, MAX_PATH))
        file->Load(wide, STGM_READ);
    file->Release();
}

const char* CLien::Donne_Chemin(WIN32_FIND_DATAA* findData) {
    m_szChemin[0] = 0;
    if (m_pShellLink)
        m_pShellLink->GetPath(m_szChemin, MAX_PATH, findData, SLGP_UNCPRIORITY);
    return m_szChemin;
}
