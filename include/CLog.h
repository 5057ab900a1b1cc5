#pragma once
// Log channels: text files to which formatted messages are appended, optionally preceded by a
// prefix and copied to the debugger output; addressed directly or by number through a
// process-wide registry.
#include "framework/CObject.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

class MARVANE_API CLog : public CObject {
    DECLARE_DYNAMIC(CLog)
public:
    // Options: 0x01 open (and empty) the file at construction; 0x02 close the file after each
    // message; 0x10 never write the prefix; 0x20 allow debugger output.
    CLog(const char* pszFichier, unsigned long dwOptions);
    ~CLog() override;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Formats the message as printf does and appends it to the file.
    void AjouteChaine(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void Affecte_bValide(bool bValide);
    // Replaces the prefix by a copy of the text; null removes it.
    void Affecte_szPrefixe(const char* pszPrefixe);
    // Has an effect only on a channel made with option 0x20.
    void Affecte_bOutputDebug(bool bOutputDebug);

    // The registry. Nouveau makes a channel, numbers it and registers it; the registry owns it.
    static CLog* Nouveau(unsigned long nId, const char* pszFichier, unsigned long dwOptions);
    // These act on the oldest registered channel with the number, and do nothing without one.
    static void AjouteChaine(unsigned long nId, const char* pszFormat, ...)
        __attribute__((format(printf, 2, 3)));
    static void Affecte_bValide(unsigned long nId, bool bValide);
    static void Affecte_szPrefixe(unsigned long nId, const char* pszPrefixe);
    static void Affecte_bOutputDebug(unsigned long nId, bool bOutputDebug);
    // Destroys every registered channel in registry order, then empties the registry.
    static void Destruction();

protected:
    unsigned long Donne_Id() const { return m_Id; }
    void Affecte_Id(unsigned long nId) { m_Id = static_cast<DWORD>(nId); }
    // Writes one message from a format and its variable-argument list.
    void AjouteChaineInterne(const char* pszFormat, va_list args);

    DWORD m_Id;
    char* m_szFichier;
    DWORD m_dwOptions;
    FILE* m_pFile;
    char* m_szPrefixe;
    std::atomic<bool> m_bValide;
    std::atomic_flag m_bOccupeEcriture; // a message is being written
    std::atomic_flag m_bOccupePrefixe;  // the prefix is being changed
    std::atomic<bool> m_bOutputDebug;

private:
    bool OpenFile(const char* mode);
    static void WriteText(std::string& message, const char* text, size_t length);
    // Writes the message whole or not at all; false (last error set) when it could not.
    bool WriteMessage(const std::string& message);
    static CLog* Find(unsigned long nId);
};
