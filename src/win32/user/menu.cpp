// Menu objects: creation, items, states, item information and destruction.
#include "menu_internal.h"

#include "win32/kernel/utf8.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace marvane::user;
using namespace marvane::user::menus;

namespace {

struct MenuTable {
    std::map<uintptr_t, std::unique_ptr<Menu>> menus;
    uintptr_t next = 0x2000008;
};

MenuTable& Menus() {
    static auto* t = new MenuTable;
    return *t;
}

HMENU NewMenu(bool popup) {
    Lock l(TreeLock());
    auto m = std::make_unique<Menu>();
    HMENU h = (HMENU)Menus().next;
    Menus().next += 8;
    m->h = h;
    m->popup = popup;
    Menus().menus[(uintptr_t)h] = std::move(m);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Whether `inner` is `outer` or one of its sub-menus (lock held).
bool Contains(HMENU outer, HMENU inner, int depth = 0) {
    if (outer == inner)
        return true;
    Menu* m = Find(outer);
    if (!m || depth > 64)
        return false;
    for (const Item& it : m->items)
        if (it.sub && Contains(it.sub, inner, depth + 1))
            return true;
    return false;
}

// The item described by the flags of AppendMenuA/InsertMenuA/ModifyMenuA; false (with the last
// error set) when the flags name no valid sub-menu or would nest the menu in itself.
bool ItemFromFlags(HMENU owner, UINT flags, UINT_PTR idOrMenu, LPCSTR text, Item* it) {
    Item n;
    if (flags & MF_SEPARATOR) {
        n.type = MFT_SEPARATOR;
    } else if (flags & MF_BITMAP) {
        n.type = MFT_BITMAP;
        n.bitmap = (HBITMAP)text;
    } else if (flags & MF_OWNERDRAW) {
        n.type = MFT_OWNERDRAW;
        n.data = (ULONG_PTR)text;
    } else if (text) {
        n.text = text;
    }
    n.type |= flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    n.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
    if (flags & MF_POPUP) {
        HMENU sub = (HMENU)idOrMenu;
        if (!Find(sub)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        if (Contains(sub, owner)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        n.sub = sub;
    }
    n.id = (UINT)idOrMenu;
    *it = std::move(n);
    return true;
}

bool InsertAt(HMENU h, UINT pos, bool byPosition, Item item) {
    Menu* m = FindOrFail(h);
    if (!m)
        return false;
    Menu* target = m;
    int at = (int)m->items.size();
    if (byPosition) {
        if (pos < m->items.size())
            at = (int)pos;
    } else if (!Locate(h, pos, false, &target, &at)) {
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, false);
    }
    target->items.insert(target->items.begin() + at, std::move(item));
    SetLastError(ERROR_SUCCESS);
    return true;
}

void DestroyTree(HMENU h, int depth) {
    auto& t = Menus().menus;
    auto it = t.find((uintptr_t)h);
    if (it == t.end() || depth > 64)
        return;
    std::unique_ptr<Menu> m = std::move(it->second);
    t.erase(it);
    for (const Item& i : m->items)
        if (i.sub)
            DestroyTree(i.sub, depth + 1);
}

// The window whose bar shows this menu (lock held), or null.
Wnd* BarOwner(HMENU h) {
    for (Wnd* t : TopLevels())
        if (t->menu && Contains(t->menu, h))
            return t;
    return nullptr;
}

void RedrawBarOf(HMENU h) {
    if (Wnd* w = BarOwner(h)) {
        w->ncPaint = true;
        Wake(*w->queue);
    }
}

bool ValidInfoSize(UINT cb) {
    return cb == sizeof(MENUITEMINFOA) || cb == offsetof(MENUITEMINFOA, hbmpItem);
}

void ApplyInfo(Item& it, const MENUITEMINFOA& mi) {
    if (mi.fMask & MIIM_TYPE) {
        it.type = mi.fType;
        it.bitmap = nullptr;
        it.text.clear();
        if (mi.fType & MFT_BITMAP)
            it.bitmap = (HBITMAP)mi.dwTypeData;
        else if (!(mi.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && mi.dwTypeData)
            it.text = mi.dwTypeData;
    }
    if (mi.fMask & MIIM_FTYPE)
        it.type = (it.type & MFT_BITMAP) | (mi.fType & ~(UINT)MFT_BITMAP);
    if (mi.fMask & MIIM_STRING)
        it.text = mi.dwTypeData ? mi.dwTypeData : "";
    if (mi.fMask & MIIM_BITMAP)
        it.bitmap = mi.hbmpItem;
    if (mi.fMask & MIIM_STATE)
        it.state = mi.fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
    if (mi.fMask & MIIM_ID)
        it.id = mi.wID;
    if (mi.fMask & MIIM_SUBMENU)
        it.sub = mi.hSubMenu;
    if (mi.fMask & MIIM_CHECKMARKS) {
        it.checked = mi.hbmpChecked;
        it.unchecked = mi.hbmpUnchecked;
    }
    if (mi.fMask & MIIM_DATA)
        it.data = mi.dwItemData;
}

// Checks a MENUITEMINFOA that sets a sub-menu (lock held).
bool ValidSub(HMENU owner, const MENUITEMINFOA& mi) {
    if (!(mi.fMask & MIIM_SUBMENU) || !mi.hSubMenu)
        return true;
    if (!Find(mi.hSubMenu))
        return Fail(ERROR_INVALID_MENU_HANDLE, false);
    if (Contains(mi.hSubMenu, owner))
        return Fail(ERROR_INVALID_PARAMETER, false);
    return true;
}

// Copies text into a caller's buffer of cch characters; returns the characters copied.
UINT CopyText(const std::string& s, LPSTR buf, UINT cch) {
    if (!buf || cch == 0)
        return 0;
    size_t n = std::min(s.size(), (size_t)cch - 1);
    // never cut a UTF-8 sequence in two
    while (n > 0 && n < s.size() && ((unsigned char)s[n] & 0xC0) == 0x80)
        n--;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return (UINT)n;
}

} // namespace

namespace marvane::user::menus {

Menu* Find(HMENU h) {
    auto& t = Menus().menus;
    auto it = t.find((uintptr_t)h);
    return it == t.end() ? nullptr : it->second.get();
}

Menu* FindOrFail(HMENU h) {
    Menu* m = Find(h);
    if (!m)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

namespace {
bool LocateCommand(HMENU h, UINT id, Menu** menu, int* pos, int depth) {
    Menu* m = Find(h);
    if (!m || depth > 64)
        return false;
    for (size_t i = 0; i < m->items.size(); i++) {
        const Item& it = m->items[i];
        if (it.sub && LocateCommand(it.sub, id, menu, pos, depth + 1))
            return true;
        if (it.id == id && !it.Separator()) {
            *menu = m;
            *pos = (int)i;
            return true;
        }
    }
    return false;
}
} // namespace

bool Locate(HMENU h, UINT item, bool byPosition, Menu** menu, int* pos) {
    if (byPosition) {
        Menu* m = Find(h);
        if (!m || item >= m->items.size())
            return false;
        *menu = m;
        *pos = (int)item;
        return true;
    }
    return LocateCommand(h, item, menu, pos, 0);
}

char32_t Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        size_t used = 0;
        char32_t c = marvane::utf8::Decode(text.data() + i + 1, text.size() - i - 1, &used);
        return marvane::utf8::ToLower(c);
    }
    return 0;
}

} // namespace marvane::user::menus

// Window hooks of the window system (declared in user_internal.h).
namespace marvane::user {

bool IsMenuHandle(HMENU h) {
    return menus::Find(h) != nullptr;
}

RECT NcInsetsOf(const Wnd* w) {
    RECT in = NcInsets(w->style, w->exStyle);
    in.top += menus::BarHeight(w);
    return in;
}

void ForgetMenusOf(Wnd* w) {
    // A window takes its menu with it.
    if (w->menu && !(w->style & WS_CHILD))
        DestroyTree(w->menu, 0);
    w->menu = nullptr;
    if (w->sysMenu)
        DestroyTree(w->sysMenu, 0);
    w->sysMenu = nullptr;
}

} // namespace marvane::user

extern "C" {

HMENU WINAPI CreateMenu(void) {
    return NewMenu(false);
}

HMENU WINAPI CreatePopupMenu(void) {
    return NewMenu(true);
}

BOOL WINAPI IsMenu(HMENU hMenu) {
    Lock l(TreeLock());
    return Find(hMenu) != nullptr;
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
    std::vector<HWND> showing;
    {
        Lock l(TreeLock());
        if (!FindOrFail(hMenu))
            return FALSE;
        for (Wnd* t : TopLevels())
            if (t->menu == hMenu)
                showing.push_back(t->h);
    }
    // a window that shows the menu loses its bar, as with SetMenu(NULL)
    for (HWND h : showing)
        SetMenu(h, nullptr);
    Lock l(TreeLock());
    DestroyTree(hMenu, 0);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    Lock l(TreeLock());
    Menu* m = FindOrFail(hMenu);
    if (!m)
        return FALSE;
    Item it;
    if (!ItemFromFlags(hMenu, uFlags, uIDNewItem, lpNewItem, &it))
        return FALSE;
    m->items.push_back(std::move(it));
    RedrawBarOf(hMenu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCSTR lpNewItem) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return FALSE;
    Item it;
    if (!ItemFromFlags(hMenu, uFlags, uIDNewItem, lpNewItem, &it))
        return FALSE;
    if (!InsertAt(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, std::move(it)))
        return FALSE;
    RedrawBarOf(hMenu);
    return TRUE;
}

BOOL WINAPI InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi) {
    if (!lpmi || !ValidInfoSize(lpmi->cbSize))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    if (!FindOrFail(hmenu) || !ValidSub(hmenu, *lpmi))
        return FALSE;
    Item it;
    ApplyInfo(it, *lpmi);
    if (!InsertAt(hmenu, item, fByPosition != FALSE, std::move(it)))
        return FALSE;
    RedrawBarOf(hmenu);
    return TRUE;
}

BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCSTR lpNewItem) {
    Lock l(TreeLock());
    if (!FindOrFail(hMnu))
        return FALSE;
    Menu* m;
    int pos;
    if (!Locate(hMnu, uPosition, (uFlags & MF_BYPOSITION) != 0, &m, &pos))
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    Item it;
    if (!ItemFromFlags(m->h, uFlags, uIDNewItem, lpNewItem, &it))
        return FALSE;
    // A sub-menu that the item no longer opens is destroyed.
    HMENU old = m->items[pos].sub;
    m->items[pos] = std::move(it);
    if (old && old != m->items[pos].sub)
        DestroyTree(old, 0);
    RedrawBarOf(hMnu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return FALSE;
    Menu* m;
    int pos;
    if (!Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &m, &pos))
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    m->items.erase(m->items.begin() + pos);
    RedrawBarOf(hMenu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return FALSE;
    Menu* m;
    int pos;
    if (!Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &m, &pos))
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    HMENU sub = m->items[pos].sub;
    m->items.erase(m->items.begin() + pos);
    if (sub)
        DestroyTree(sub, 0);
    RedrawBarOf(hMenu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return -1;
    Menu* m;
    int pos;
    if (!Locate(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0, &m, &pos))
        return -1;
    Item& it = m->items[pos];
    UINT old = it.state & (MF_GRAYED | MF_DISABLED);
    it.state =
        (it.state & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    if (old != (it.state & (MF_GRAYED | MF_DISABLED)))
        RedrawBarOf(hMenu);
    SetLastError(ERROR_SUCCESS);
    return (BOOL)old;
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return (DWORD)-1;
    Menu* m;
    int pos;
    if (!Locate(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0, &m, &pos))
        return (DWORD)-1;
    Item& it = m->items[pos];
    DWORD old = it.state & MF_CHECKED;
    it.state = (it.state & ~(UINT)MF_CHECKED) | (uCheck & MF_CHECKED);
    SetLastError(ERROR_SUCCESS);
    return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
    Lock l(TreeLock());
    if (!FindOrFail(hmenu))
        return FALSE;
    bool byPos = (flags & MF_BYPOSITION) != 0;
    Menu *m1, *m2, *mc;
    int p1, p2, pc;
    if (!Locate(hmenu, first, byPos, &m1, &p1) || !Locate(hmenu, last, byPos, &m2, &p2) ||
        !Locate(hmenu, check, byPos, &mc, &pc) || m1 != m2 || m1 != mc)
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    if (p1 > p2)
        std::swap(p1, p2);
    if (pc < p1 || pc > p2)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    for (int i = p1; i <= p2; i++) {
        Item& it = m1->items[i];
        if (it.Separator())
            continue;
        if (i == pc) {
            it.type |= MFT_RADIOCHECK;
            it.state |= MFS_CHECKED;
        } else {
            it.type &= ~(UINT)MFT_RADIOCHECK;
            it.state &= ~(UINT)MFS_CHECKED;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    Lock l(TreeLock());
    Menu* m = FindOrFail(hMenu);
    if (!m)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    if (nPos < 0 || (size_t)nPos >= m->items.size())
        return nullptr;
    return m->items[nPos].sub;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
    Lock l(TreeLock());
    Menu* m = FindOrFail(hMenu);
    if (!m)
        return -1;
    SetLastError(ERROR_SUCCESS);
    return (int)m->items.size();
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    Lock l(TreeLock());
    Menu* m = FindOrFail(hMenu);
    if (!m)
        return (UINT)-1;
    SetLastError(ERROR_SUCCESS);
    if (nPos < 0 || (size_t)nPos >= m->items.size() || m->items[nPos].sub)
        return (UINT)-1;
    return m->items[nPos].id;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return (UINT)-1;
    Menu* m;
    int pos;
    if (!Locate(hMenu, uId, (uFlags & MF_BYPOSITION) != 0, &m, &pos))
        return (UINT)-1;
    const Item& it = m->items[pos];
    UINT r = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT)) |
             (it.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK |
                         MF_RIGHTJUSTIFY));
    if (it.sub) {
        Menu* s = Find(it.sub);
        r = (r & 0xFF) | MF_POPUP | ((s ? (UINT)std::min<size_t>(s->items.size(), 255) : 0) << 8);
    }
    SetLastError(ERROR_SUCCESS);
    return r;
}

int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
    Lock l(TreeLock());
    if (!FindOrFail(hMenu))
        return 0;
    Menu* m;
    int pos;
    if (!Locate(hMenu, uIDItem, (flags & MF_BYPOSITION) != 0, &m, &pos))
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, 0);
    const Item& it = m->items[pos];
    SetLastError(ERROR_SUCCESS);
    if (it.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))
        return 0;
    if (!lpString || cchMax <= 0)
        return (int)it.text.size();
    return (int)CopyText(it.text, lpString, (UINT)cchMax);
}

BOOL WINAPI GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii) {
    if (!lpmii || !ValidInfoSize(lpmii->cbSize))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    if (!FindOrFail(hmenu))
        return FALSE;
    Menu* m;
    int pos;
    if (!Locate(hmenu, item, fByPosition != FALSE, &m, &pos))
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    const Item& it = m->items[pos];
    MENUITEMINFOA& mi = *lpmii;
    bool isText = !(it.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
    if (mi.fMask & (MIIM_TYPE | MIIM_FTYPE))
        mi.fType = it.type;
    if (mi.fMask & (MIIM_TYPE | MIIM_STRING)) {
        if (isText) {
            if (!mi.dwTypeData || mi.cch == 0)
                mi.cch = (UINT)it.text.size();
            else
                mi.cch = CopyText(it.text, mi.dwTypeData, mi.cch);
        } else {
            if ((mi.fMask & MIIM_TYPE) && (it.type & MFT_BITMAP))
                mi.dwTypeData = (LPSTR)it.bitmap;
            else if ((mi.fMask & MIIM_TYPE) && (it.type & MFT_OWNERDRAW))
                mi.dwTypeData = (LPSTR)it.data;
            else if (mi.dwTypeData && mi.cch)
                mi.dwTypeData[0] = 0;
            mi.cch = 0;
        }
    }
    if (mi.fMask & MIIM_BITMAP && lpmii->cbSize == sizeof(MENUITEMINFOA))
        mi.hbmpItem = it.bitmap;
    if (mi.fMask & MIIM_STATE)
        mi.fState = it.state;
    if (mi.fMask & MIIM_ID)
        mi.wID = it.id;
    if (mi.fMask & MIIM_SUBMENU)
        mi.hSubMenu = it.sub;
    if (mi.fMask & MIIM_CHECKMARKS) {
        mi.hbmpChecked = it.checked;
        mi.hbmpUnchecked = it.unchecked;
    }
    if (mi.fMask & MIIM_DATA)
        mi.dwItemData = it.data;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA lpmii) {
    if (!lpmii || !ValidInfoSize(lpmii->cbSize))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    if (!FindOrFail(hmenu))
        return FALSE;
    Menu* m;
    int pos;
    if (!Locate(hmenu, item, fByPositon != FALSE, &m, &pos))
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    if (!ValidSub(m->h, *lpmii))
        return FALSE;
    MENUITEMINFOA mi = *lpmii;
    if (lpmii->cbSize != sizeof(MENUITEMINFOA))
        mi.fMask &= ~(UINT)MIIM_BITMAP;
    ApplyInfo(m->items[pos], mi);
    RedrawBarOf(hmenu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
    Lock l(TreeLock());
    Menu* m = FindOrFail(hMenu);
    if (!m)
        return FALSE;
    for (Item& it : m->items)
        it.state &= ~(UINT)MFS_DEFAULT;
    if (uItem == (UINT)-1) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    int pos = -1;
    if (fByPos) {
        if (uItem < m->items.size())
            pos = (int)uItem;
    } else {
        for (size_t i = 0; i < m->items.size(); i++)
            if (m->items[i].id == uItem && !m->items[i].Separator()) {
                pos = (int)i;
                break;
            }
    }
    if (pos < 0)
        return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
    m->items[pos].state |= MFS_DEFAULT;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags) {
    (void)gmdiFlags;
    Lock l(TreeLock());
    Menu* m = FindOrFail(hMenu);
    if (!m)
        return (UINT)-1;
    SetLastError(ERROR_SUCCESS);
    for (size_t i = 0; i < m->items.size(); i++)
        if (m->items[i].state & MFS_DEFAULT)
            return fByPos ? (UINT)i : m->items[i].id;
    return (UINT)-1;
}

} // extern "C"
