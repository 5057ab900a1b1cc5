// The folder picker: a modal dialog with the folders as a tree, filled as branches open.
#include "win32/com.h"
#include "win32/controls.h"
#include "win32/dlgtemplate.h"
#include "win32/folderpicker.h"
#include "win32/shellfolder.h"
#include "shell_ids.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Shows a modal tree of folders and converts between paths and item ID lists. SHBrowseForFolderA
// keeps a Picker on its own stack and hands it to PickerProc, which stores it in the dialog's user
// slot for later messages. Tree items carry an index into the Picker's path list, so PathOf can
// turn a selection back into a path. A branch gets its children from Fill when it is first opened,
// by the user or by SelectPath. OK stores the chosen path, and the result list is built from it
// after the dialog has closed.
bool IsDir(const std::string& p) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The root needs its own case: "/" and "usr" give "/usr", where the general form would give
// "//usr" and break the string comparisons in SelectPath.
std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The visible subfolders, sorted without regard to case.
std::vector<std::string> Subfolders(const std::string& dir) {
    std::vector<std::string> out;
    // A folder that can't be opened yields an empty result, the same as one without subfolders.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The dot test drops "." and ".." along with hidden folders; without it the tree would
            // list a folder inside itself.
            if (n[0] != '.' && IsDir(Join(dir, n)))
                out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return out;
}

// Must outlive the dialog, because the window holds a bare pointer to it.
struct Picker {
    BROWSEINFOA* bi = nullptr;
    std::string root;
    // Entries are only appended while the dialog runs, so an index stored in a tree item stays
    // valid.
    std::vector<std::string> paths; // by item parameter
    std::string chosen;
    HWND dlg = nullptr;
};

HTREEITEM Insert(HWND tree, Picker& p, HTREEITEM parent, const std::string& path,
                 const std::string& label) {
    // The path goes in first, since the item parameter below is the index of the last entry.
    p.paths.push_back(path);
    TVINSERTSTRUCTA ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    ins.item.pszText = const_cast<char*>(label.c_str());
    ins.item.lParam = (LPARAM)(p.paths.size() - 1);
    // Looks one level ahead, so that a folder gets an expand button just when it has visible
    // subfolders. This reads each inserted folder from disk once more.
    ins.item.cChildren = Subfolders(path).empty() ? 0 : 1;
    return (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&ins);
}

// Gives an empty string for a null item, a failed query or an index out of range, so callers can
// test the result instead of the item.
std::string PathOf(HWND tree, Picker& p, HTREEITEM item) {
    TVITEMA it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    // The negative check has to precede the cast to size_t, which would turn -1 into a huge index.
    if (!item || !SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&it) || it.lParam < 0 ||
        (size_t)it.lParam >= p.paths.size())
        return {};
    return p.paths[(size_t)it.lParam];
}

// Safe to call repeatedly: a branch that already has a child is left alone, so items aren't
// doubled. It also means that folders created later don't show up in a filled branch.
void Fill(HWND tree, Picker& p, HTREEITEM item) {
    if (SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item))
        return; // filled before
    std::string dir = PathOf(tree, p, item);
    for (const std::string& n : Subfolders(dir))
        Insert(tree, p, item, Join(dir, n), n);
}

// Opens the branches down to path and selects it; false when it is not under the root.
bool SelectPath(HWND tree, Picker& p, std::string path) {
    // Stored paths have no trailing slash, so "/usr/lib//" must become "/usr/lib" to compare
    // equal; "/" itself is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    std::string at = PathOf(tree, p, item);
    // The prefix includes the slash, so with the root "/usr" the path "/usr/lib" passes and
    // "/usr2" doesn't. For the root "/" the slash is already there.
    if (path != at &&
        path.compare(0, at.size() + (at == "/" ? 0 : 1), at == "/" ? "/" : at + "/") != 0)
        return false;
    // Goes down one level per round: from "/" to "/usr/lib" it takes "/usr", then "/usr/lib", and
    // stops when both paths are equal.
    while (item && at != path) {
        // Filling comes before expanding, because the search below needs the children to exist.
        Fill(tree, p, item);
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)item);
        HTREEITEM child = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item);
        HTREEITEM next = nullptr;
        for (; child;
             child = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)child)) {
            std::string c = PathOf(tree, p, child);
            if (path == c || path.compare(0, c.size() + 1, c + "/") == 0) {
                next = child;
                at = c;
                break;
            }
        }
        // Happens for a missing or hidden folder, which has no item. Branches opened on the way
        // stay open, but the selection doesn't change.
        if (!next)
            return false;
        item = next;
    }
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)item);
    return item != nullptr;
}

// The caller owns the returned list and releases it with CoTaskMemFree or ILFree.
PIDLIST_ABSOLUTE MakeList(const std::string& path) {
    return marvane::shell::MakeIdList({path});
}

// The path a list names; empty for the empty list (the desktop) and malformed lists.
std::string PathOfList(PCIDLIST_ABSOLUTE pidl) {
    std::vector<std::string> texts;
    if (!pidl || !marvane::shell::IdTexts(pidl, texts) || texts.empty())
        return {};
    return marvane::shell::PathOfIds("", texts);
}

INT_PTR CALLBACK PickerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer, hence the checks of p in the cases below.
    auto* p = reinterpret_cast<Picker*>(GetWindowLongPtrA(h, DWLP_USER));
    HWND tree = GetDlgItem(h, MARVANE_BFF_TREE);
    switch (m) {
    case WM_INITDIALOG: {
        p = reinterpret_cast<Picker*>(lp);
        // Stored before the tree is touched, because inserting and selecting can send WM_NOTIFY
        // back into this procedure.
        SetWindowLongPtrA(h, DWLP_USER, (LONG_PTR)p);
        p->dlg = h;
        HTREEITEM root = Insert(tree, *p, TVI_ROOT, p->root, p->root);
        Fill(tree, *p, root);
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)root);
        SetFocus(tree);
        // Called once the tree is filled, so the callback can already send BFFM_SETSELECTIONA from
        // here.
        if (p->bi->lpfn)
            p->bi->lpfn(h, BFFM_INITIALIZED, 0, p->bi->lParam);
        // FALSE keeps the focus set above; TRUE would let the dialog manager choose a control.
        return FALSE;
    }
    case BFFM_SETSELECTIONA:
        if (p && lp) {
            // A nonzero wp means lp is a path string, zero means it is an ID list.
            std::string path = wp ? std::string((const char*)lp)
                                  : PathOfList(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp));
            SelectPath(tree, *p, path);
        }
        return TRUE;
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(h, IDOK), lp != 0);
        return TRUE;
    case BFFM_SETSTATUSTEXTA:
        SetDlgItemTextA(h, MARVANE_BFF_STATUS, lp ? (const char*)lp : "");
        return TRUE;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(lp);
        if (!p || nm->hdr.idFrom != MARVANE_BFF_TREE)
            return FALSE;
        // Collapsing sends the same notification, so the action is checked too.
        if (nm->hdr.code == TVN_ITEMEXPANDINGA && nm->action == TVE_EXPAND)
            Fill(tree, *p, nm->itemNew.hItem);
        if (nm->hdr.code == TVN_SELCHANGEDA && p->bi->lpfn) {
            // The list lives only for the duration of the callback, which must copy it to keep it.
            PIDLIST_ABSOLUTE l = MakeList(PathOf(tree, *p, nm->itemNew.hItem));
            p->bi->lpfn(h, BFFM_SELCHANGED, (LPARAM)l, p->bi->lParam);
            CoTaskMemFree(l);
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (!p)
            return FALSE;
        if (LOWORD(wp) == IDOK) {
            HTREEITEM sel = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
            p->chosen = PathOf(tree, *p, sel);
            // Without a selected item the path is empty and the dialog stays open.
            if (!p->chosen.empty())
                EndDialog(h, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(h, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

extern "C" {

// Returns a list the caller must free, or null on cancel or failure.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi) {
    if (!lpbi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Picker p;
    p.bi = lpbi;
    p.root = lpbi->pidlRoot ? PathOfList(lpbi->pidlRoot) : "/";
    if (p.root.empty() || !IsDir(p.root)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                  DS_CENTER,
                              0, 0, 320, 340, "Browse for Folder", 0, "Arial", 8);
    tpl.Add(WC_STATICA, lpbi->lpszTitle ? lpbi->lpszTitle : "", 0xFFFF, SS_LEFT, 12, 10, 296, 32)
        .Add(WC_STATICA, "", MARVANE_BFF_STATUS, SS_LEFT, 12, 42, 296, 16)
        .Add(WC_TREEVIEWA, "", MARVANE_BFF_TREE,
             WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                 TVS_SHOWSELALWAYS,
             12, 62, 296, 226)
        .Add(WC_BUTTONA, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 136, 300, 80, 24)
        .Add(WC_BUTTONA, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 228, 300, 80, 24);
    INT_PTR r =
        DialogBoxIndirectParamA(nullptr, tpl.Get(), lpbi->hwndOwner, PickerProc, (LPARAM)&p);
    // Covers Cancel as well as a dialog that couldn't be created.
    if (r != IDOK)
        return nullptr;
    if (lpbi->pszDisplayName) {
        // The display name is the last path component: "/usr/lib" gives "lib". The root has none
        // and keeps "/".
        std::string name = p.chosen == "/" ? "/" : p.chosen.substr(p.chosen.rfind('/') + 1);
        // The caller's buffer must hold MAX_PATH characters; longer names are cut to leave room
        // for the terminator.
        size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(lpbi->pszDisplayName, name.data(), n);
        lpbi->pszDisplayName[n] = 0;
    }
    SetLastError(ERROR_SUCCESS);
    return MakeList(p.chosen);
}

BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath) {
    std::string path = PathOfList(pidl);
    // PathOfList is empty for malformed lists too. A size of one WORD, the bare terminator, tells
    // the desktop apart from those.
    if (pidl && path.empty() && ILGetSize(pidl) == sizeof(WORD))
        path = marvane::shell::DesktopPath(); // the empty list is the desktop
    // The terminator needs a place as well, so a path of MAX_PATH - 1 characters is the longest
    // that fits. On failure the buffer receives an empty string.
    if (!pszPath || path.empty() || path.size() >= MAX_PATH) {
        if (pszPath)
            pszPath[0] = 0;
        return FALSE;
    }
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}

// The path must exist, but it may name a file as well as a folder.
PIDLIST_ABSOLUTE WINAPI ILCreateFromPathA(LPCSTR pszPath) {
    struct stat st;
    if (!pszPath || stat(pszPath, &st) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::string p = pszPath;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return MakeList(p);
}

void WINAPI ILFree(PIDLIST_ABSOLUTE pidl) {
    CoTaskMemFree(pidl);
}

} // extern "C"
