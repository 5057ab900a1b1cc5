#pragma once
// Per-language resource modules: "<prefix><LANGID as four hexadecimal digits>.dll". The language
// is the key LANGID of section INTL of an INI file, or the user's default language; when its
// module is missing, the primary language and then United States English are tried. A loaded
// module becomes the framework's current resource module.
#include "win32/export.h"
#include "win32/types.h"

class MARVANE_API CIntlApp {
public:
    CIntlApp(const char* iniFile);
    // Copies refer to the same module; each holds its own reference to it, so every copy's
    // release or destruction is balanced.
    CIntlApp(const CIntlApp& other);
    CIntlApp& operator=(const CIntlApp& other);
    virtual ~CIntlApp();

    bool ChargeDLLRessources(const char* prefix);
    // Releases the module (the framework's resource handle is left as it is).
    void LibereDLLRessources();
    unsigned short Donne_LangID();

private:
    bool TentativeChargement(const char* prefix, unsigned short langId);
    void CopyFrom(const CIntlApp& other);

    char* m_pszIniFile;
    unsigned short m_LangID;
    HINSTANCE m_hInstance;
};
