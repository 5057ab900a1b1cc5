#pragma once
// The scripted tour: a generated folder of pictures, a simulated instrument on a
// pseudo-terminal, and input injected into the running dialog; each step saves a picture of the
// window and prints a one-line summary.
#include <afxwin.h>

#include <atomic>
#include <string>
#include <thread>

class CViewerDlg;

class CTour {
public:
    // Prepares the folder, the instrument and the settings; the tour starts once the dialog runs.
    CTour(CViewerDlg& dlg, const std::string& folder);
    ~CTour();
    bool Succeeded() const { return m_ok; }

private:
    void Run();
    void Pump();
    void WaitScan();
    void Step(const char* name, const std::string& summary, HWND window = nullptr);
    void Click(HWND hWnd, int x, int y);
    void ClickCentre(HWND hWnd);
    void Key(UINT vk);
    void Instrument();
    std::string Check(bool ok, const char* what);

    CViewerDlg& m_dlg;
    std::string m_folder, m_pictures;
    int m_step = 0;
    bool m_ok = true;
    int m_master = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_device;
};

// Writes the tour's pictures (one of each format, one in a sub-folder, one broken file);
// returns how many files it wrote.
int WriteTourPictures(const std::string& folder);
// The instrument's answer to its n-th request (from 1), as the simulated instrument computes it:
// "OK 12.48 V n=<n> #<sum of the request's bytes, two hexadecimal digits>".
std::string InstrumentReply(const std::string& request, int n);
