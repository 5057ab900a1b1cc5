#pragma once
// Typed values in INI files through the private-profile service. An object remembers a file and a
// section; an operation given another file or section uses it and keeps it for the next ones.
// Reads report the values they used to the configuration trace (ConfigTraceIni).
#include "framework/COleDateTime.h"
#include "framework/CString.h"
#include "win32/export.h"

class MARVANE_API CIni {
public:
    CIni();
    CIni(const char* file);
    CIni(const char* file, const char* section);
    CIni(const CIni& other) = default;
    CIni& operator=(const CIni& other) = default;
    virtual ~CIni();

    // Writes; true when the private-profile write succeeded. Each write is flushed at once.
    bool Affecte(const char* value, const char* key, const char* section = nullptr,
                 const char* file = nullptr);
    bool Affecte(int value, const char* key, const char* section = nullptr,
                 const char* file = nullptr);
    bool Affecte(unsigned char value, const char* key, const char* section = nullptr,
                 const char* file = nullptr);
    bool Affecte(bool value, const char* key, const char* section = nullptr,
                 const char* file = nullptr);
    bool Affecte(double value, const char* key, const char* section = nullptr,
                 const char* file = nullptr);
    bool Affecte(COleDateTime& value, const char* key, const char* section = nullptr,
                 const char* file = nullptr);
    bool AffecteCouleur(unsigned long colour, const char* key, const char* section = nullptr,
                        const char* file = nullptr);
    // Removes the key and its line.
    bool Delete(const char* key, const char* section = nullptr, const char* file = nullptr);

    // Reads; the value is always stored; true when the key was found with a non-empty value.
    bool Donne(int* value, const char* key, int def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(bool* value, const char* key, bool def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(unsigned char* value, const char* key, unsigned char def,
               const char* section = nullptr, const char* file = nullptr);
    bool Donne(short* value, const char* key, short def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(unsigned short* value, const char* key, unsigned short def,
               const char* section = nullptr, const char* file = nullptr);
    bool Donne(unsigned int* value, const char* key, unsigned int def,
               const char* section = nullptr, const char* file = nullptr);
    bool Donne(double* value, const char* key, double def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(float* value, const char* key, float def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(long* value, const char* key, long def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(unsigned long* value, const char* key, long def, const char* section = nullptr,
               const char* file = nullptr);
    // Text read into buffer (at least 260 bytes, all of them written). The section and file are
    // used as given (neither taken from nor kept in the object). True when the text obtained (the
    // value, or the default for a missing key) is not empty.
    bool Donne(const char* buffer, const char* key, const char* def, const char* section,
               const char* file);
    // Dates: with a default text (parsed when the key is missing) or a default date (taken when
    // the key is missing or does not parse).
    bool Donne(COleDateTime& value, const char* key, const char* def, const char* section = nullptr,
               const char* file = nullptr);
    bool Donne(COleDateTime& value, const char* key, COleDateTime def,
               const char* section = nullptr, const char* file = nullptr);
    // Colour stored as red,green,blue; false and the colour untouched when malformed.
    bool DonneCouleur(unsigned long* colour, const char* key, unsigned long def,
                      const char* section = nullptr, const char* file = nullptr);

    // The configuration trace: records in the INI file's companion "<title>_log.txt" the value
    // used for a key when it differs from its default, or always when "ini.txt" is beside the INI
    // file.
    static void ConfigTraceIni(const char* value, const char* key, const char* def,
                               const char* section, const char* file);

protected:
    void Constructeur(const char* file, const char* section);
    const char* Donne_Section(const char* section);
    const char* Donne_FicIni(const char* file);

    CString m_FicIni;
    CString m_Section;

private:
    bool Write(const char* text, const char* key, const char* section, const char* file);
};
