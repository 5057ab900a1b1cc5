// CPrintDialog over PrintDlgA.
#include "framework/CPrintDialog.h"
#include "framework/CWinApp.h"
#include "win32/memory.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CDialog(), m_pd{} {
    m_pd.lStructSize = sizeof m_pd;
    m_pd.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
    m_pd.nFromPage = m_pd.nToPage = 1;
    m_pd.nMinPage = m_pd.nMaxPage = 1;
}

CPrintDialog::~CPrintDialog() = default;

INT_PTR CPrintDialog::DoModal() {
    if (!m_pd.hwndOwner)
        if (CWnd* main = AfxGetMainWnd())
            m_pd.hwndOwner = main->GetSafeHwnd();
    return PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
    // The default printer's records replace the ones held (PD_RETURNDEFAULT takes none).
    if (m_pd.hDevMode)
        GlobalFree(m_pd.hDevMode);
    if (m_pd.hDevNames)
        GlobalFree(m_pd.hDevNames);
    m_pd.hDevMode = m_pd.hDevNames = nullptr;
    m_pd.Flags |= PD_RETURNDEFAULT;
    BOOL ok = PrintDlgA(&m_pd);
    m_pd.Flags &= ~DWORD(PD_RETURNDEFAULT);
    return ok;
}

CString CPrintDialog::Name(int which) const {
    CString out;
    if (!m_pd.hDevNames)
        return out;
    auto* base = static_cast<const char*>(GlobalLock(m_pd.hDevNames));
    if (!base)
        return out;
    size_t size = GlobalSize(m_pd.hDevNames);
    DEVNAMES dn;
    if (size >= sizeof dn) {
        std::memcpy(&dn, base, sizeof dn);
        WORD at = which == 0 ? dn.wDriverOffset : which == 1 ? dn.wDeviceOffset : dn.wOutputOffset;
        if (at < size && std::memchr(base + at, 0, size - at))
            out = base + at;
    }
    GlobalUnlock(m_pd.hDevNames);
    return out;
}

CString CPrintDialog::GetDriverName() const {
    return Name(0);
}
CString CPrintDialog::GetDeviceName() const {
    return Name(1);
}
CString CPrintDialog::GetPortName() const {
    return Name(2);
}

LPDEVMODEA CPrintDialog::GetDevMode() const {
    return m_pd.hDevMode ? static_cast<LPDEVMODEA>(GlobalLock(m_pd.hDevMode)) : nullptr;
}

HDC CPrintDialog::CreatePrinterDC() {
    if (!m_pd.hDevNames)
        return nullptr;
    CString driver = GetDriverName(), device = GetDeviceName(), port = GetPortName();
    const DEVMODEA* mode = GetDevMode();
    m_pd.hDC = ::CreateDCA(driver, device, port, mode);
    if (mode)
        GlobalUnlock(m_pd.hDevMode);
    return m_pd.hDC;
}

HDC CPrintDialog::GetPrinterDC() const {
    return m_pd.hDC;
}

int CPrintDialog::GetFromPage() const {
    return m_pd.nFromPage;
}
int CPrintDialog::GetToPage() const {
    return m_pd.nToPage;
}

int CPrintDialog::GetCopies() const {
    if (m_pd.Flags & PD_USEDEVMODECOPIES)
        if (const DEVMODEA* mode = GetDevMode()) {
            int n = mode->dmCopies;
            GlobalUnlock(m_pd.hDevMode);
            return n;
        }
    return m_pd.nCopies;
}

BOOL CPrintDialog::PrintCollate() const {
    if (m_pd.Flags & PD_USEDEVMODECOPIES)
        if (const DEVMODEA* mode = GetDevMode()) {
            BOOL c = mode->dmCollate == DMCOLLATE_TRUE;
            GlobalUnlock(m_pd.hDevMode);
            return c;
        }
    return (m_pd.Flags & PD_COLLATE) != 0;
}

BOOL CPrintDialog::PrintAll() const {
    return !PrintRange() && !PrintSelection();
}
BOOL CPrintDialog::PrintRange() const {
    return (m_pd.Flags & PD_PAGENUMS) != 0;
}
BOOL CPrintDialog::PrintSelection() const {
    return (m_pd.Flags & PD_SELECTION) != 0;
}
