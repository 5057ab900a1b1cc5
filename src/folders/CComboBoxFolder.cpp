// The folder combo box: shows the picked folder and drops down the folder tree.
#include "CComboBoxFolder.h"

#include "win32/windows.h"

namespace {

constexpr DWORD kTreeStyle = WS_POPUP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT;
constexpr int kDefaultDroppedHeight = 100;

} // namespace

BEGIN_MESSAGE_MAP(CComboBoxFolder, CComboBox)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CComboBoxFolder::CComboBoxFolder()
    : m_nIconSize(16), m_nDroppedHeight(kDefaultDroppedHeight), m_nDroppedWidth(0) {}

CComboBoxFolder::~CComboBoxFolder() = default;

void CComboBoxFolder::Init(int nWidth, int nHeight) {
    if (!m_hWnd || m_TreeCtrl.m_hWnd)
        return;
    if (!m_TreeCtrl.CreateEx(0, kTreeStyle, CRect(0, 0, 10, 10), GetParent(), 0))
        return;
    m_TreeCtrl.CreateImageList();
    m_TreeCtrl.Init(this);
    CRect client;
    GetClientRect(&client);
    m_nDroppedWidth = nWidth > 0 ? nWidth : client.Width();
    m_nDroppedHeight = nHeight > 0 ? nHeight : kDefaultDroppedHeight;
}

void CComboBoxFolder::DisplayTree() {
    if (!m_hWnd)
        return;
    CRect rc;
    GetWindowRect(&rc);
    m_TreeCtrl.Display(CRect(rc.left, rc.bottom + 1, m_nDroppedWidth, m_nDroppedHeight));
}

int CComboBoxFolder::GetDroppedState() {
    return m_TreeCtrl.m_hWnd && ::IsWindowVisible(m_TreeCtrl.m_hWnd) ? 1 : 0;
}

void CComboBoxFolder::SetDroppedWidth(int nWidth) {
    m_nDroppedWidth = nWidth;
}

int CComboBoxFolder::GetDroppedWidth() {
    return m_nDroppedWidth;
}

void CComboBoxFolder::SetDroppedHeight(int nHeight) {
    m_nDroppedHeight = nHeight;
}

int CComboBoxFolder::GetDroppedHeight() {
    return m_nDroppedHeight;
}

void CComboBoxFolder::AddPath(CString sPath) {
    m_TreeCtrl.AddPath(sPath);
    if (m_hWnd)
        Invalidate(TRUE);
}

CString CComboBoxFolder::GetSelectedPath() {
    return m_TreeCtrl.GetSelectedPath();
}

void CComboBoxFolder::DrawItem(tagDRAWITEMSTRUCT* lpDrawItemStruct) {
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rc(lpDrawItemStruct->rcItem);
    CRect client;
    GetClientRect(&client);
    HTREEITEM item = m_TreeCtrl.GetSelectedItem();
    CFolder* node = item && m_TreeCtrl.m_hWnd
                        ? reinterpret_cast<CFolder*>(m_TreeCtrl.GetItemData(item))
                        : nullptr;
    if (!node)
        return;
    if (CImageList* images = m_TreeCtrl.GetImageList(TVSIL_NORMAL))
        images->Draw(dc, node->m_nImage, CPoint(4, (client.Height() - m_nIconSize) / 2),
                     ILD_NORMAL);
    rc.top += 1;
    rc.bottom -= 1;
    rc.left += m_nIconSize + 2;
    CSize text = dc->GetTextExtent(node->m_sName);
    rc.right = rc.left + text.cx + 4;
    COLORREF colour;
    if (lpDrawItemStruct->itemState & ODS_SELECTED) {
        ::FillRect(dc->GetSafeHdc(), &rc, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        dc->DrawFocusRect(&rc);
        colour = ~::GetSysColor(COLOR_WINDOWTEXT) & 0x00FFFFFF;
    } else {
        colour = ::GetSysColor(COLOR_WINDOWTEXT);
    }
    dc->SetTextColor(colour);
    rc.left += 2;
    dc->DrawText(node->m_sName, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CComboBoxFolder::MeasureItem(tagMEASUREITEMSTRUCT*) {}

BOOL CComboBoxFolder::PreTranslateMessage(MSG* pMsg) {
    if (m_hWnd && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        if (pMsg->message == WM_KEYDOWN) {
            switch (pMsg->wParam) {
            case VK_DOWN:
            case VK_RIGHT:
                m_TreeCtrl.SelectNextItem(1);
                Invalidate(TRUE);
                return TRUE;
            case VK_UP:
            case VK_LEFT:
                m_TreeCtrl.SelectNextItem(0);
                Invalidate(TRUE);
                return TRUE;
            default:
                break;
            }
        } else if (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_DOWN) {
            DisplayTree();
            return TRUE;
        }
    }
    return CComboBox::PreTranslateMessage(pMsg);
}

void CComboBoxFolder::OnLButtonDown(UINT, CPoint) {
    if (GetDroppedState())
        m_TreeCtrl.ShowWindow(SW_HIDE);
    else
        DisplayTree();
}

void CComboBoxFolder::OnLButtonDblClk(UINT, CPoint) {
    if (GetDroppedState())
        m_TreeCtrl.ShowWindow(SW_HIDE);
    else
        DisplayTree();
}
