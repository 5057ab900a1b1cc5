// The folder tree: places, drives and added chains of folders in a pop-up tree view that
// reports each pick to the dialog.
#include "CTreeCtrlFolder.h"

#include "CComboBoxFolder.h"
#include "framework/CWinApp.h"
#include "win32/windows.h"

#include <vector>

namespace {

constexpr int kImageSize = 16;
constexpr UINT kStyleImages = ILC_COLOR24 | ILC_MASK;

CFolder* NodeOf(const CTreeCtrl& tree, HTREEITEM item) {
    return item ? reinterpret_cast<CFolder*>(tree.GetItemData(item)) : nullptr;
}

// The item and all its descendants.
void Subtree(const CTreeCtrl& tree, HTREEITEM item, std::vector<HTREEITEM>& out) {
    out.push_back(item);
    for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c))
        Subtree(tree, c, out);
}

struct Level {
    CString name;
    CString path;
};

} // namespace

BEGIN_MESSAGE_MAP(CTreeCtrlFolder, CTreeCtrl)
ON_WM_MOUSEMOVE()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, OnItemexpanded)
ON_WM_LBUTTONDOWN()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTreeCtrlFolder::CTreeCtrlFolder() : m_hSelectedItem(nullptr), m_pComboBox(nullptr) {}

CTreeCtrlFolder::~CTreeCtrlFolder() {
    // Destroyed here, while this class still handles the window's messages, so that the
    // nodes are released by OnDestroy.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_ImageList.DeleteImageList();
}

void CTreeCtrlFolder::CreateImageList() {
    m_ImageList.DeleteImageList();
    HBITMAP bmp = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(129));
    if (!bmp)
        bmp = ::LoadBitmapA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(129));
    // An application's own modules do not carry the library's pictures: the library's then.
    if (!bmp)
        bmp = ::LoadBitmapA(::GetModuleHandleA("kernel32"), MAKEINTRESOURCEA(129));
    if (!m_ImageList.Create(kImageSize, kImageSize, kStyleImages, 10, 5)) {
        if (bmp)
            ::DeleteObject(bmp);
        return;
    }
    if (bmp) {
        // The strip's last column carries no picture: its colour is the background to mask.
        BITMAP info{};
        ::GetObjectA(bmp, sizeof info, &info);
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, bmp);
        COLORREF key = ::GetPixel(dc, info.bmWidth - 1, 0);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        ::ImageList_AddMasked(m_ImageList.GetSafeHandle(), bmp, key);
        ::DeleteObject(bmp);
    }
    if (m_hWnd)
        SetImageList(&m_ImageList, TVSIL_NORMAL);
}

void CTreeCtrlFolder::Init(CComboBoxFolder* pComboBox) {
    m_pComboBox = pComboBox;
    char path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, FALSE))
        path[0] = 0;
    HTREEITEM desktop = AddFolder(new CFolder("Desktop", path, 3, 3), TVI_ROOT);
    HTREEITEM computer = AddFolder(new CFolder("My Computer", "My Computer", 4, 4), desktop);

    DWORD drives = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i)))
            continue;
        char letter = static_cast<char>('A' + i);
        char root[4] = {letter, ':', '\\', 0};
        CString text;
        text.Format("Drive (%c:)", letter);
        SHFILEINFOA info{};
        if (::SHGetFileInfoA(root, 0, &info, sizeof info, SHGFI_DISPLAYNAME) &&
            info.szDisplayName[0])
            text = info.szDisplayName;
        UINT type = ::GetDriveTypeA(root);
        int image = type == DRIVE_REMOVABLE ? 5 : type == DRIVE_CDROM ? 7 : 6;
        AddFolder(new CFolder(text, root, image, image), computer);
    }
    AddFolder(new CFolder("Control Panel", "Control Panel", 8, 8), computer);
    AddFolder(new CFolder("My Network Places", "My Network Places", 2, 2), desktop);
    if (!::SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE))
        path[0] = 0;
    AddFolder(new CFolder("My Documents", path, 9, 9), desktop);

    char system[MAX_PATH + 1] = {};
    UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        AddPath(system);
    if (desktop)
        Expand(desktop, TVE_EXPAND);
    if (computer)
        Expand(computer, TVE_EXPAND);
    SelectItem(desktop);
}

_TREEITEM* CTreeCtrlFolder::AddFolder(CFolder* pFolder, _TREEITEM* hParent) {
    if (!pFolder)
        return nullptr;
    TVINSERTSTRUCTA is{};
    is.hParent = hParent ? hParent : TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    CString text = pFolder->m_sName;
    is.item.pszText = text.GetBuffer(0);
    is.item.iImage = pFolder->m_nImage;
    is.item.iSelectedImage = pFolder->m_nImage;
    is.item.lParam = reinterpret_cast<LPARAM>(pFolder);
    HTREEITEM item = m_hWnd ? InsertItem(&is) : nullptr;
    text.ReleaseBuffer();
    if (!item)
        delete pFolder; // the tree took the node: nothing else would release it
    return item;
}

void CTreeCtrlFolder::AddPath(CString sPath) {
    // Host paths are shown on the drive that holds them; either separator is accepted.
    if (sPath.GetLength() > 0 && sPath[0] == '/' && (sPath.GetLength() < 2 || sPath[1] != '/')) {
        char shell[MAX_PATH];
        if (::MarvaneShellPathFromHostA(sPath, shell, sizeof shell))
            sPath = shell;
    }
    sPath.Replace('/', '\\');
    if (!sPath.IsEmpty() && sPath[sPath.GetLength() - 1] != '\\')
        sPath += '\\';

    std::vector<Level> levels;
    CString accumulated, rest = sPath;
    int cut;
    while (!rest.IsEmpty() && (cut = rest.Find('\\')) >= 0) {
        Level level;
        level.name = rest.Left(cut);
        accumulated += level.name + "\\";
        level.path = levels.empty() ? accumulated : accumulated.Left(accumulated.GetLength() - 1);
        levels.push_back(level);
        rest = rest.Mid(cut + 1);
    }
    if (levels.empty())
        return;

    HTREEITEM current = Search(GetRootItem(), levels[0].path);
    HTREEITEM deepest = nullptr;
    size_t matched = 0;
    for (; matched < levels.size(); ++matched) {
        HTREEITEM found = SearchChildOneLevel(current, levels[matched].path);
        if (!found)
            break;
        deepest = found;
        current = GetChildItem(found);
    }
    for (size_t i = matched; i < levels.size(); ++i) {
        HTREEITEM item = AddFolder(new CFolder(levels[i].name, levels[i].path, 0, 1),
                                   deepest ? deepest : TVI_ROOT);
        if (!item)
            return;
        deepest = item;
    }
    SelectItem(deepest);
}

_TREEITEM* CTreeCtrlFolder::Search(_TREEITEM* hItem, CString sPath) {
    for (HTREEITEM it = hItem; it; it = GetNextSiblingItem(it)) {
        CFolder* node = NodeOf(*this, it);
        if (node && node->m_sPath.CollateNoCase(sPath) == 0)
            return it;
        if (HTREEITEM child = GetChildItem(it))
            if (HTREEITEM found = Search(child, sPath))
                return found;
    }
    return nullptr;
}

_TREEITEM* CTreeCtrlFolder::SearchChildOneLevel(_TREEITEM* hItem, CString sPath) {
    for (HTREEITEM it = hItem; it; it = GetNextSiblingItem(it)) {
        CFolder* node = NodeOf(*this, it);
        if (node && node->m_sPath.CollateNoCase(sPath) == 0)
            return it;
    }
    return nullptr;
}

int CTreeCtrlFolder::SelectItem(_TREEITEM* hItem) {
    m_hSelectedItem = hItem;
    return m_hWnd ? CTreeCtrl::SelectItem(hItem) : FALSE;
}

_TREEITEM* CTreeCtrlFolder::GetSelectedItem() {
    return m_hSelectedItem;
}

CString CTreeCtrlFolder::GetSelectedPath() {
    CFolder* node = m_hWnd ? NodeOf(*this, m_hSelectedItem) : nullptr;
    return node ? node->m_sPath : CString();
}

void CTreeCtrlFolder::SelectNextItem(int nDirection) {
    if (!m_hWnd || !m_hSelectedItem)
        return;
    HTREEITEM next =
        nDirection ? GetNextVisibleItem(m_hSelectedItem) : GetPrevVisibleItem(m_hSelectedItem);
    if (!next)
        return;
    SelectItem(next);
    Inform();
}

void CTreeCtrlFolder::Inform() {
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!parent)
        return;
    CFolder* node = NodeOf(*this, m_hSelectedItem);
    ::SendMessageA(parent, WM_FOLDER_PICKED, reinterpret_cast<WPARAM>(node), 0);
    if (m_pComboBox && m_pComboBox->m_hWnd)
        m_pComboBox->SetFocus();
}

void CTreeCtrlFolder::HideAndInform() {
    ShowWindow(SW_HIDE);
    Inform();
}

void CTreeCtrlFolder::Display(CRect rect) {
    if (!m_hWnd)
        return;
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, rect.left, rect.top, rect.right, rect.bottom,
                   SWP_SHOWWINDOW);
    // The dialog's caption stays active while the pop-up has the focus.
    HWND owner = ::GetParent(m_hWnd);
    while (owner && (::GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = ::GetParent(owner);
    if (owner)
        ::SendMessageA(owner, WM_NCACTIVATE, TRUE, 0);
    SendMessage(WM_SETREDRAW, TRUE, 0);
}

_TREEITEM* CTreeCtrlFolder::FreeMemory(_TREEITEM* hItem) {
    for (HTREEITEM it = hItem; it; it = GetNextSiblingItem(it)) {
        delete NodeOf(*this, it);
        SetItemData(it, 0);
        if (HTREEITEM child = GetChildItem(it))
            FreeMemory(child);
    }
    return nullptr;
}

void CTreeCtrlFolder::FreeMemory() {
    if (!m_hWnd)
        return;
    FreeMemory(GetRootItem());
    DeleteAllItems();
}

BOOL CTreeCtrlFolder::PreTranslateMessage(MSG* pMsg) {
    if (m_hWnd && pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
        if (pMsg->wParam == VK_ESCAPE) {
            ShowWindow(SW_HIDE);
            if (m_pComboBox && m_pComboBox->m_hWnd)
                m_pComboBox->SetFocus();
            return TRUE;
        }
        if (pMsg->wParam == VK_RETURN) {
            m_hSelectedItem = CTreeCtrl::GetSelectedItem();
            HideAndInform();
            return TRUE;
        }
    }
    return CTreeCtrl::PreTranslateMessage(pMsg);
}

LRESULT CTreeCtrlFolder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != TVM_DELETEITEM)
        return CTreeCtrl::WindowProc(message, wParam, lParam);
    // The nodes of the items that go are released with them, each once.
    HTREEITEM which = reinterpret_cast<HTREEITEM>(lParam);
    std::vector<HTREEITEM> items;
    if (!which || which == TVI_ROOT) {
        for (HTREEITEM it = GetRootItem(); it; it = GetNextSiblingItem(it))
            Subtree(*this, it, items);
    } else {
        TVITEMA probe{};
        probe.mask = TVIF_HANDLE;
        probe.hItem = which;
        if (GetItem(&probe))
            Subtree(*this, which, items);
    }
    std::vector<CFolder*> nodes;
    bool selectedGoes = false;
    for (HTREEITEM it : items) {
        if (CFolder* node = NodeOf(*this, it))
            nodes.push_back(node);
        if (it == m_hSelectedItem)
            selectedGoes = true;
    }
    LRESULT done = CTreeCtrl::WindowProc(message, wParam, lParam);
    if (done) {
        for (CFolder* node : nodes)
            delete node;
        if (selectedGoes)
            m_hSelectedItem = nullptr;
    }
    return done;
}

void CTreeCtrlFolder::OnMouseMove(UINT nFlags, CPoint point) {
    UINT flags = 0;
    if (HTREEITEM item = HitTest(point, &flags))
        CTreeCtrl::SelectItem(item);
    CTreeCtrl::OnMouseMove(nFlags, point);
}

void CTreeCtrlFolder::OnItemexpanded(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMTREEVIEWA*>(pNMHDR);
    HTREEITEM item = nm->itemNew.hItem;
    CFolder* node = NodeOf(*this, item);
    int image;
    if (nm->action == TVE_EXPAND)
        image = node ? node->m_nExpandedImage : 1;
    else
        image = node ? node->m_nImage : 0;
    SetItemImage(item, image, image);
    *pResult = 0;
}

void CTreeCtrlFolder::OnLButtonDown(UINT nFlags, CPoint point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (item && (flags & TVHT_ONITEMBUTTON)) {
        CTreeCtrl::OnLButtonDown(nFlags, point);
        return;
    }
    m_hSelectedItem = item ? item : CTreeCtrl::GetSelectedItem();
    if (m_hSelectedItem)
        CTreeCtrl::SelectItem(m_hSelectedItem);
    HideAndInform();
}

void CTreeCtrlFolder::OnKillFocus(CWnd* pNewWnd) {
    POINT pt{};
    ::GetCursorPos(&pt);
    HWND under = ::WindowFromPoint(pt);
    if (!m_pComboBox || under != m_pComboBox->m_hWnd)
        ShowWindow(SW_HIDE);
    CTreeCtrl::OnKillFocus(pNewWnd);
}

void CTreeCtrlFolder::OnDestroy() {
    FreeMemory();
    CTreeCtrl::OnDestroy();
}
