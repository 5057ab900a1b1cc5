// The framework's font dialog.
#include "framework/CFontDialog.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

CFontDialog::CFontDialog(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC*, CWnd* pParentWnd)
    : CDialog(), m_cf{}, m_lf{}, m_szStyleName{} {
    m_cf.lStructSize = sizeof m_cf;
    m_cf.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cf.lpLogFont = &m_lf;
    m_cf.lpszStyle = m_szStyleName;
    m_cf.Flags = dwFlags | CF_USESTYLE;
    if (lplfInitial) {
        m_lf = *lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

CFontDialog::~CFontDialog() = default;

INT_PTR CFontDialog::DoModal() {
    if (!m_cf.hwndOwner)
        if (CWnd* main = AfxGetMainWnd())
            m_cf.hwndOwner = main->GetSafeHwnd();
    return ChooseFontA(&m_cf) ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LPLOGFONTA lplf) {
    if (lplf)
        *lplf = m_lf;
}

CString CFontDialog::GetFaceName() const {
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, m_lf.lfFaceName, LF_FACESIZE);
    return CString(name);
}

CString CFontDialog::GetStyleName() const {
    return CString(m_szStyleName);
}
