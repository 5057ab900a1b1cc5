// The framework's file dialog.
#include "framework/CFileDialog.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog), m_file(64 * 1024, '\0'), m_title{} {
    if (lpszFilter) {
        m_filter = lpszFilter;
        std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
        m_filter.push_back('\0');
        m_filter.push_back('\0');
    }
    if (lpszDefExt)
        m_defExt = lpszDefExt;
    if (lpszFileName)
        std::strncpy(m_file.data(), lpszFileName, m_file.size() - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_ofn.lpstrFilter = lpszFilter ? m_filter.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = (DWORD)m_file.size();
    m_ofn.lpstrFileTitle = m_title;
    m_ofn.nMaxFileTitle = sizeof m_title;
    m_ofn.lpstrDefExt = lpszDefExt ? m_defExt.c_str() : nullptr;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
    if (!m_ofn.hwndOwner)
        if (CWnd* main = AfxGetMainWnd())
            m_ofn.hwndOwner = main->GetSafeHwnd();
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

namespace {
// Several files: the folder, then names, each ended by a null.
bool Several(const OPENFILENAMEA& o) {
    return (o.Flags & OFN_ALLOWMULTISELECT) && o.nFileOffset > 0 &&
           o.lpstrFile[o.nFileOffset - 1] == '\0';
}
} // namespace

CString CFileDialog::GetPathName() const {
    if (Several(m_ofn)) {
        POSITION pos = GetStartPosition();
        return GetNextPathName(pos);
    }
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Mid(0, dot);
}

CString CFileDialog::GetFolderPath() const {
    if (Several(m_ofn))
        return CString(m_ofn.lpstrFile);
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    return slash <= 0 ? CString(slash == 0 ? "/" : "") : path.Mid(0, slash);
}

POSITION CFileDialog::GetStartPosition() const {
    if (!m_ofn.lpstrFile[0])
        return nullptr;
    size_t first = Several(m_ofn) ? m_ofn.nFileOffset : 0;
    return reinterpret_cast<POSITION>(static_cast<uintptr_t>(first + 1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
    size_t at = reinterpret_cast<uintptr_t>(pos) - 1;
    const char* buf = m_ofn.lpstrFile;
    if (!pos || at >= m_ofn.nMaxFile) {
        pos = nullptr;
        return CString();
    }
    if (!Several(m_ofn)) {
        pos = nullptr;
        return CString(buf);
    }
    std::string name = buf + at;
    std::string dir = buf;
    size_t next = at + name.size() + 1;
    pos = next < m_ofn.nMaxFile && buf[next]
              ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(next + 1))
              : nullptr;
    return CString((dir == "/" ? "/" + name : dir + "/" + name).c_str());
}

// ---- CColorDialog ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorDialog, CDialog)

COLORREF* CColorDialog::GetSavedCustomColors() {
    static COLORREF colours[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colours;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CDialog(), m_cc{} {
    m_cc.lStructSize = sizeof m_cc;
    m_cc.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cc.lpCustColors = GetSavedCustomColors();
    m_cc.Flags = dwFlags;
    if (clrInit != 0)
        m_cc.Flags |= CC_RGBINIT;
    m_cc.rgbResult = clrInit;
}

CColorDialog::~CColorDialog() = default;

INT_PTR CColorDialog::DoModal() {
    if (!m_cc.hwndOwner)
        if (CWnd* main = AfxGetMainWnd())
            m_cc.hwndOwner = main->GetSafeHwnd();
    return ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}

void CColorDialog::SetCurrentColor(COLORREF clr) {
    m_cc.rgbResult = clr;
    m_cc.Flags |= CC_RGBINIT;
}
