#pragma once
// The viewer application: settings, language module, log channel and single instance.
#include <afxwin.h>

#include "CIntlApp.h"
#include "CMultipleInstanceApp.h"

#include <memory>
#include <string>

class CViewerApp : public CWinApp {
public:
    CViewerApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    // Names the settings file (the application profile) and makes its folder.
    void InitSettings();
    // The INI file of the viewer's settings and the section of its instrument port.
    const char* IniPath() const { return m_sIni.c_str(); }
    const char* PortSection() const { return "INSTRUMENT"; }
    // Loads the language module that the INI names (section INTL, key LANGID).
    bool LoadLanguage();
    WORD LanguageId() const { return m_pIntl ? m_pIntl->Donne_LangID() : 0; }
    // Log channel of the viewer's work.
    static constexpr unsigned long kLog = 1;

private:
    std::string m_sIni;
    std::unique_ptr<CIntlApp> m_pIntl;
    CMultipleInstanceApp m_instance;
    int m_nExitCode = 0;
    DECLARE_MESSAGE_MAP()
};

extern CViewerApp theApp;
