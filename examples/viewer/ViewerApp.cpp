// The viewer application object.
#include "ViewerApp.h"

#include "Tour.h"
#include "ViewerDlg.h"

#include "CIni.h"
#include "CLog.h"
#include "CRepertoire.h"
#include "TraceManager.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

BEGIN_MESSAGE_MAP(CViewerApp, CWinApp)
END_MESSAGE_MAP()

CViewerApp theApp;

CViewerApp::CViewerApp() : CWinApp("Viewer") {}

namespace {

// The folder of the running program, with its trailing separator.
std::string ProgramFolder() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    size_t sep = p.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
}

// Splits the command line the way the program entry joined it.
std::vector<std::string> Arguments(const char* line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (const char* p = line ? line : ""; *p; p++) {
        if (*p == '"') {
            quoted = !quoted;
            any = true;
        } else if (*p == '\\' && p[1] == '"') {
            cur += '"';
            p++;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (any || !cur.empty())
                out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += *p;
        }
    }
    if (any || !cur.empty())
        out.push_back(cur);
    return out;
}

} // namespace

bool CViewerApp::LoadLanguage() {
    auto intl = std::make_unique<CIntlApp>(m_sIni.c_str());
    if (!intl->ChargeDLLRessources((ProgramFolder() + "ViewerRes").c_str())) {
        // No module for the language: the texts built into the program.
        AfxSetResourceHandle(AfxGetInstanceHandle());
        m_pIntl.reset();
        return false;
    }
    if (m_pIntl)
        m_pIntl->LibereDLLRessources();
    m_pIntl = std::move(intl);
    return true;
}

void CViewerApp::InitSettings() {
    SetRegistryKey("Marvane");
    m_sIni = static_cast<const char*>(GetProfileFilePath());
    // The settings' folder is made on the first run.
    CRepertoire settings(m_sIni.substr(0, m_sIni.find_last_of("/\\")).c_str());
    if (!settings.EstValide())
        settings.CreeRepertoire();
}

BOOL CViewerApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    InitSettings();

    std::vector<std::string> args = Arguments(m_lpCmdLine);
    std::string tourFolder, startFolder;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--tour" && i + 1 < args.size())
            tourFolder = args[++i];
        else
            startFolder = args[i];
    }

    // One running viewer per settings file.
    char name[64];
    std::snprintf(name, sizeof name, "Marvane.Viewer.%016zX", std::hash<std::string>{}(m_sIni));
    if (!m_instance.VerifiePremierLancement(name)) {
        std::fprintf(stderr, "The viewer is already running.\n");
        return FALSE;
    }
    // Emptied at start and closed after each line, so that it survives an abrupt end.
    CLog::Nouveau(kLog,
                  (std::string(m_sIni, 0, m_sIni.find_last_of('/') + 1) + "viewer.log").c_str(),
                  0x01 | 0x02);
    CLog::AjouteChaine(kLog, "start, settings in %s\n", m_sIni.c_str());
    TraceManager::Trace("viewer start");
    LoadLanguage();
    if (!startFolder.empty()) {
        // A folder of the host given on the command line, in the system's own form.
        char shell[MAX_PATH] = "";
        if (startFolder[0] == '/' &&
            MarvaneShellPathFromHostA(startFolder.c_str(), shell, sizeof shell) != 0)
            startFolder = shell;
        CIni ini(m_sIni.c_str(), "VIEWER");
        ini.Affecte(startFolder.c_str(), "FOLDER");
    }

    CViewerDlg dlg;
    m_pMainWnd = &dlg;
    std::unique_ptr<CTour> tour;
    if (!tourFolder.empty())
        tour = std::make_unique<CTour>(dlg, tourFolder);
    dlg.DoModal();
    m_pMainWnd = nullptr;
    if (tour && !tour->Succeeded())
        m_nExitCode = 1;
    return FALSE;
}

int CViewerApp::ExitInstance() {
    CLog::AjouteChaine(kLog, "end\n");
    TraceManager::Trace("viewer end");
    if (m_pIntl)
        m_pIntl->LibereDLLRessources();
    m_pIntl.reset();
    CLog::Destruction();
    TraceManager::Release();
    CWinApp::ExitInstance();
    return m_nExitCode;
}
