// An application that defines only its application object; the framework's entry runs it. The
// first argument chooses what InitApplication, InitInstance and Run do.
#include <afxwin.h>

#include <cstdio>
#include <cstring>

class CEntryApp : public CWinApp {
public:
    BOOL InitApplication() override {
        std::printf("InitApplication [%s] %d\n", m_lpCmdLine, m_nCmdShow);
        return std::strcmp(m_lpCmdLine, "refuse-application") != 0;
    }
    BOOL InitInstance() override {
        std::printf("InitInstance\n");
        if (std::strcmp(m_lpCmdLine, "refuse-instance") == 0)
            return FALSE;
        if (std::strcmp(m_lpCmdLine, "close-window") == 0 ||
            std::strcmp(m_lpCmdLine, "quit 3") == 0) {
            m_pMainWnd = m_pOwned = new CWnd;
            m_pMainWnd->CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr);
            if (m_lpCmdLine[0] == 'q')
                ::PostQuitMessage(3);
            else
                m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return TRUE;
    }
    int Run() override {
        std::printf("Run\n");
        return CWinApp::Run();
    }
    int ExitInstance() override {
        int code = CWinApp::ExitInstance();
        std::printf("ExitInstance %d\n", code);
        delete m_pOwned;
        return code;
    }

private:
    // The main window stops being m_pMainWnd when it is destroyed; the object stays ours.
    CWnd* m_pOwned = nullptr;
};

CEntryApp theApp;
