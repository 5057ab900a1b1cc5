// Menus from templates: the MENU and MENUEX resource forms.
#include "menu_internal.h"

#include "win32/kernel/utf8.h"
#include "win32/resources.h"

#include <cstring>

using namespace marvane::user;

namespace {

constexpr int kMaxDepth = 32;

struct Reader {
    const uint8_t* base;
    size_t size;
    size_t pos = 0;
    bool bad = false;

    bool Need(size_t n) {
        if (bad || pos > size || size - pos < n) {
            bad = true;
            return false;
        }
        return true;
    }
    WORD Word() {
        if (!Need(2))
            return 0;
        WORD w;
        std::memcpy(&w, base + pos, 2);
        pos += 2;
        return w;
    }
    DWORD Dword() {
        if (!Need(4))
            return 0;
        DWORD d;
        std::memcpy(&d, base + pos, 4);
        pos += 4;
        return d;
    }
    void Align4() {
        size_t p = (pos + 3) & ~(size_t)3;
        if (p > size)
            bad = true;
        else
            pos = p;
    }
    // A null-terminated UTF-16 string, as UTF-8.
    std::string Text() {
        std::string s;
        for (;;) {
            if (!Need(2))
                return s;
            unsigned c = Word();
            if (!c)
                break;
            if (c >= 0xD800 && c < 0xDC00 && size - pos >= 2) {
                WORD lo;
                std::memcpy(&lo, base + pos, 2);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    pos += 2;
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                }
            }
            marvane::utf8::Encode(static_cast<char32_t>(c), s);
        }
        return s;
    }
};

bool Append(HMENU m, const MENUITEMINFOA& mi) {
    return InsertMenuItemA(m, (UINT)-1, TRUE, &mi) != FALSE;
}

// Items of a MENU template up to the one marked MF_END.
bool ReadStandard(Reader& r, HMENU menu, int depth) {
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        WORD opt = r.Word();
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        mi.fState = opt & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        mi.fType = opt & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP | MF_OWNERDRAW);
        std::string text;
        HMENU sub = nullptr;
        if (opt & MF_POPUP) {
            text = r.Text();
            if (r.bad)
                return false;
            sub = CreatePopupMenu();
            if (!ReadStandard(r, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mi.fMask |= MIIM_SUBMENU;
            mi.hSubMenu = sub;
            mi.wID = (UINT)(UINT_PTR)sub;
        } else {
            mi.wID = r.Word();
            text = r.Text();
        }
        if (r.bad) {
            if (sub)
                DestroyMenu(sub);
            return false;
        }
        // The compiled form of MENUITEM SEPARATOR: no text, no identifier, no flags.
        if (!sub && text.empty() && mi.wID == 0 && !(opt & ~(WORD)MF_END))
            mi.fType |= MFT_SEPARATOR;
        else if (!(mi.fType & MFT_OWNERDRAW)) {
            mi.fMask |= MIIM_STRING;
            mi.dwTypeData = text.data();
        }
        if (!Append(menu, mi)) {
            if (sub)
                DestroyMenu(sub);
            return false;
        }
        if (opt & MF_END)
            return true;
    }
}

// Items of a MENUEX template up to the one marked last (0x80).
bool ReadExtended(Reader& r, HMENU menu, int depth) {
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        r.Align4();
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        mi.fType = r.Dword();
        mi.fState = r.Dword();
        mi.wID = r.Dword();
        WORD flags = r.Word();
        std::string text = r.Text();
        if (r.bad)
            return false;
        HMENU sub = nullptr;
        if (flags & 0x01) {
            r.Align4();
            r.Dword(); // help identifier
            if (r.bad)
                return false;
            sub = CreatePopupMenu();
            if (!ReadExtended(r, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mi.fMask |= MIIM_SUBMENU;
            mi.hSubMenu = sub;
        }
        if (!(mi.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP))) {
            mi.fMask |= MIIM_STRING;
            mi.dwTypeData = text.data();
        }
        mi.fType &= ~(UINT)MFT_BITMAP; // no bitmap handle can come from a template
        if (!Append(menu, mi)) {
            if (sub)
                DestroyMenu(sub);
            return false;
        }
        if (flags & 0x80)
            return true;
    }
}

HMENU LoadFrom(const void* data, size_t size) {
    if (!data)
        return Fail(ERROR_INVALID_PARAMETER, (HMENU) nullptr);
    Reader r{static_cast<const uint8_t*>(data), size};
    WORD version = r.Word();
    WORD offset = r.Word();
    bool ok;
    HMENU menu = CreateMenu();
    if (version == 0) {
        r.pos += offset;
        ok = r.pos <= size && ReadStandard(r, menu, 0);
    } else if (version == 1) {
        r.pos += offset;
        ok = r.pos <= size && ReadExtended(r, menu, 0);
    } else {
        ok = false;
    }
    if (!ok || r.bad) {
        DestroyMenu(menu);
        return Fail(ERROR_INVALID_DATA, (HMENU) nullptr);
    }
    SetLastError(ERROR_SUCCESS);
    return menu;
}

} // namespace

extern "C" {

HMENU WINAPI LoadMenuIndirectA(const MENUTEMPLATEA* lpMenuTemplate) {
    // The template carries no size: it is read up to its last item, as the caller built it.
    return LoadFrom(lpMenuTemplate, (size_t)1 << 30);
}

HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
    if (!lpMenuName)
        return Fail(ERROR_INVALID_PARAMETER, (HMENU) nullptr);
    HRSRC res = FindResourceA((HMODULE)hInstance, lpMenuName, RT_MENU);
    if (!res)
        return nullptr; // FindResourceA has said why
    HGLOBAL g = LoadResource((HMODULE)hInstance, res);
    const void* p = g ? LockResource(g) : nullptr;
    DWORD size = SizeofResource((HMODULE)hInstance, res);
    if (!p)
        return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, (HMENU) nullptr);
    return LoadFrom(p, size);
}

} // extern "C"
