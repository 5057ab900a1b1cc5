#include "CLog.h"

#include "log/log_folders.h"
#include "log/log_registry.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

IMPLEMENT_DYNAMIC(CLog, CObject)

namespace {

constexpr DWORD kOpenAtConstruction = 0x01;
constexpr DWORD kCloseAfterEach = 0x02;
constexpr DWORD kNoPrefix = 0x10;
constexpr DWORD kDebugOutput = 0x20;

constexpr size_t kMessageBuffer = 16384; // a message holds at most 16,383 characters
constexpr DWORD kOpenTimeout = 5000;     // ms of retries before a message is dropped

char* Duplicate(const char* text) {
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// Waits for the busy mark, testing it every 100 ms; testing and setting form one atomic step.
void Acquire(std::atomic_flag& mark) {
    while (mark.test_and_set(std::memory_order_acquire))
        Sleep(100);
}

// The longest length not above limit that does not split a UTF-8 sequence of text.
size_t CutAtCharacter(const char* text, size_t limit) {
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

CLog::CLog(const char* pszFichier, unsigned long dwOptions)
    : m_Id(0), m_szFichier(Duplicate(pszFichier ? pszFichier : "")),
      m_dwOptions(static_cast<DWORD>(dwOptions)), m_pFile(nullptr), m_szPrefixe(nullptr),
      m_bValide(true), m_bOutputDebug((m_dwOptions & kDebugOutput) != 0) {
    m_bOccupeEcriture.clear();
    m_bOccupePrefixe.clear();
    marvane::log::EnsureFolderOfFile(m_szFichier);
    if (m_dwOptions & kOpenAtConstruction) {
        if (OpenFile("w") && (m_dwOptions & kCloseAfterEach)) {
            std::fclose(m_pFile);
            m_pFile = nullptr;
        }
    }
}

CLog::~CLog() {
    if (m_pFile)
        std::fclose(m_pFile);
    delete[] m_szFichier;
    delete[] m_szPrefixe;
}

bool CLog::OpenFile(const char* mode) {
    // The path may be written with backslashes and drive letters; the system interface gives
    // its native form, taken relative to the current directory at the time of the opening.
    char native[4096];
    const DWORD n = GetFullPathNameA(m_szFichier, sizeof native, native, nullptr);
    if (n == 0 || n >= sizeof native)
        return false;
    const std::string openMode = std::string(mode) + "e"; // not inherited by child programs
    m_pFile = std::fopen(native, openMode.c_str());
    return m_pFile != nullptr;
}

void CLog::WriteText(std::string& message, const char* p, size_t length) {
    // Text mode: each line feed is stored as carriage return and line feed. The text joins
    // the message being built, which WriteMessage writes whole.
    const char* end = p + length;
    while (p < end) {
        const char* nl =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) {
            message.append(p, static_cast<size_t>(end - p));
            break;
        }
        message.append(p, static_cast<size_t>(nl - p));
        message.append("\r\n", 2);
        p = nl + 1;
    }
}

bool CLog::WriteMessage(const std::string& message) {
    // The message goes out whole at once: when it cannot, what reached the file of it is cut
    // off again, so the file never holds part of a message.
    std::fflush(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    const long before = std::ftell(m_pFile);
    const bool ok = std::fwrite(message.data(), 1, message.size(), m_pFile) == message.size() &&
                    std::fflush(m_pFile) == 0;
    if (ok)
        return true;
    unsigned long code = ERROR_WRITE_FAULT;
    _get_doserrno(&code);
    if (code == ERROR_SUCCESS)
        code = ERROR_WRITE_FAULT;
    std::fclose(m_pFile); // its buffer holds the failed bytes: the next message opens it again
    m_pFile = nullptr;
    char native[4096];
    const DWORD n = GetFullPathNameA(m_szFichier, sizeof native, native, nullptr);
    if (before >= 0 && n > 0 && n < sizeof native) {
        HANDLE h = CreateFileA(native, GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER at;
            at.QuadPart = before;
            if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
                SetEndOfFile(h);
            CloseHandle(h);
        }
    }
    char text[4200];
    std::snprintf(text, sizeof text, "CLog: a message to %s was not written (error %lu)\n",
                  m_szFichier, code);
    OutputDebugStringA(text);
    SetLastError(static_cast<DWORD>(code));
    return false;
}

void CLog::AjouteChaine(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    AjouteChaineInterne(pszFormat, args);
    va_end(args);
}

void CLog::AjouteChaineInterne(const char* pszFormat, va_list args) {
    Acquire(m_bOccupeEcriture);
    if (m_bValide.load(std::memory_order_relaxed)) {
        if (!m_pFile) {
            const DWORD start = GetTickCount();
            while (!OpenFile("a")) {
                Sleep(10);
                if (GetTickCount() - start >= kOpenTimeout)
                    break;
            }
        }
        if (m_pFile) {
            std::string message;
            if (m_szPrefixe && !(m_dwOptions & kNoPrefix)) {
                WriteText(message, m_szPrefixe, std::strlen(m_szPrefixe));
                WriteText(message, " : ", 3);
            }
            char buffer[kMessageBuffer];
            size_t length = 0;
            if (pszFormat) {
                va_list again;
                va_copy(again, args);
                const int n = std::vsnprintf(buffer, sizeof buffer, pszFormat, args);
                if (n >= static_cast<int>(sizeof buffer)) {
                    // Too long: the first characters, and the message's own line end if it
                    // had one, so the next message still starts a line.
                    std::unique_ptr<char[]> whole(new char[static_cast<size_t>(n) + 1]);
                    std::vsnprintf(whole.get(), static_cast<size_t>(n) + 1, pszFormat, again);
                    const bool lineEnd = whole[static_cast<size_t>(n) - 1] == '\n';
                    length = CutAtCharacter(whole.get(), sizeof buffer - 1 - (lineEnd ? 1 : 0));
                    std::memcpy(buffer, whole.get(), length);
                    if (lineEnd)
                        buffer[length++] = '\n';
                    buffer[length] = 0;
                } else if (n > 0) {
                    length = static_cast<size_t>(n);
                } else {
                    buffer[0] = 0;
                }
                va_end(again);
            } else {
                buffer[0] = 0;
            }
            WriteText(message, buffer, length);
            WriteMessage(message);
            if ((m_dwOptions & kDebugOutput) && m_bOutputDebug.load(std::memory_order_relaxed))
                OutputDebugStringA(buffer);
            if (m_pFile && (m_dwOptions & kCloseAfterEach)) {
                std::fclose(m_pFile);
                m_pFile = nullptr;
            }
        }
    }
    m_bOccupeEcriture.clear(std::memory_order_release);
}

void CLog::Affecte_bValide(bool bValide) {
    m_bValide.store(bValide);
}

void CLog::Affecte_bOutputDebug(bool bOutputDebug) {
    m_bOutputDebug.store(bOutputDebug);
}

void CLog::Affecte_szPrefixe(const char* pszPrefixe) {
    char* copy = Duplicate(pszPrefixe);
    // Prefix changes take their own mark, then wait for the message being written.
    Acquire(m_bOccupePrefixe);
    Acquire(m_bOccupeEcriture);
    char* old = m_szPrefixe;
    m_szPrefixe = copy;
    m_bOccupeEcriture.clear(std::memory_order_release);
    m_bOccupePrefixe.clear(std::memory_order_release);
    delete[] old;
}

CLog* CLog::Find(unsigned long nId) {
    const DWORD id = static_cast<DWORD>(nId);
    for (CLog* log : marvane::log::Registry())
        if (log->m_Id == id)
            return log;
    return nullptr;
}

CLog* CLog::Nouveau(unsigned long nId, const char* pszFichier, unsigned long dwOptions) {
    CLog* log = new CLog(pszFichier, dwOptions);
    log->Affecte_Id(nId);
    marvane::log::Registry().push_back(log);
    return log;
}

void CLog::AjouteChaine(unsigned long nId, const char* pszFormat, ...) {
    CLog* log = Find(nId);
    if (!log)
        return;
    va_list args;
    va_start(args, pszFormat);
    log->AjouteChaineInterne(pszFormat, args);
    va_end(args);
}

void CLog::Affecte_bValide(unsigned long nId, bool bValide) {
    if (CLog* log = Find(nId))
        log->Affecte_bValide(bValide);
}

void CLog::Affecte_szPrefixe(unsigned long nId, const char* pszPrefixe) {
    if (CLog* log = Find(nId))
        log->Affecte_szPrefixe(pszPrefixe);
}

void CLog::Affecte_bOutputDebug(unsigned long nId, bool bOutputDebug) {
    if (CLog* log = Find(nId))
        log->Affecte_bOutputDebug(bOutputDebug);
}

void CLog::Destruction() {
    std::list<CLog*>& registry = marvane::log::Registry();
    for (CLog* log : registry)
        delete log;
    registry.clear();
}
