// The edit class, single line: text entry, caret, selection by keys and mouse, notifications.
#include "win32/kernel/utf8.h"
#include "internal.h"
#include "win32/clipboard.h"
#include "win32/memory.h"

#include <algorithm>
#include <cstring>

namespace marvane::ctl {
namespace {

struct Edit {
    size_t caret = 0;  // byte offset
    size_t anchor = 0; // other end of the selection
    int scroll = 0;    // pixels hidden on the left
    size_t limit = 30000;
    bool modified = false;
    bool focus = false;
    bool tracking = false;
    char password = 0;
    HFONT font = nullptr;
};

constexpr int kMargin = 2;

bool IsContinuation(char c) {
    return ((unsigned char)c & 0xC0) == 0x80;
}

size_t NextChar(const std::string& s, size_t i) {
    if (i >= s.size())
        return s.size();
    i++;
    while (i < s.size() && IsContinuation(s[i]))
        i++;
    return i;
}

size_t PrevChar(const std::string& s, size_t i) {
    if (i == 0)
        return 0;
    i--;
    while (i > 0 && IsContinuation(s[i]))
        i--;
    return i;
}

// The text as shown: the password character in place of each character.
std::string Shown(const std::string& s, const Edit& e) {
    if (!e.password)
        return s;
    std::string out;
    for (size_t i = 0; i < s.size(); i = NextChar(s, i))
        out += e.password;
    return out;
}

// Offset in the shown text of a byte offset of the text.
size_t ShownOffset(const std::string& s, const Edit& e, size_t i) {
    if (!e.password)
        return i;
    size_t n = 0;
    for (size_t k = 0; k < i && k < s.size(); k = NextChar(s, k))
        n++;
    return n;
}

int Width(HDC dc, const std::string& s, size_t n) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.c_str(), (int)std::min(n, s.size()), &sz);
    return sz.cx;
}

struct Measure {
    HWND h;
    HDC dc;
    HGDIOBJ old;
    Measure(HWND w, HFONT f) : h(w), dc(GetDC(w)), old(SelectObject(dc, FontOr(f))) {}
    ~Measure() {
        SelectObject(dc, old);
        ReleaseDC(h, dc);
    }
};

int XOf(HWND h, const Edit& e, const std::string& s, size_t i) {
    Measure m(h, e.font);
    return Width(m.dc, Shown(s, e), ShownOffset(s, e, i));
}

// The character boundary nearest to a client x.
size_t OffsetAt(HWND h, const Edit& e, const std::string& s, int x) {
    Measure m(h, e.font);
    std::string shown = Shown(s, e);
    int target = x + e.scroll - kMargin;
    size_t best = 0;
    int prevX = 0;
    for (size_t i = 0;;) {
        size_t n = NextChar(s, i);
        if (n == i)
            break;
        int nx = Width(m.dc, shown, ShownOffset(s, e, n));
        if (target < (prevX + nx) / 2)
            return i;
        best = n;
        prevX = nx;
        i = n;
    }
    return best;
}

void KeepCaretVisible(HWND h, Edit& e, const std::string& s) {
    RECT rc;
    GetClientRect(h, &rc);
    int w = std::max(1, (int)rc.right - 2 * kMargin);
    int x = XOf(h, e, s, e.caret);
    if (x - e.scroll > w)
        e.scroll = x - w + w / 4;
    if (x - e.scroll < 0)
        e.scroll = std::max(0, x - w / 4);
    if (x <= w)
        e.scroll = std::min(e.scroll, std::max(0, x - w));
    e.scroll = std::max(0, e.scroll);
}

void Paint(HWND h, HDC hdc, Edit& e) {
    RECT rc;
    GetClientRect(h, &rc);
    DWORD style = StyleOf(h);
    bool greyed = !IsWindowEnabled(h) || (style & ES_READONLY);
    HBRUSH bg = CtlColor(h, hdc, greyed ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(hdc, &rc, bg);
    std::string s = TextOf(h);
    std::string shown = Shown(s, e);
    HGDIOBJ old = SelectObject(hdc, FontOr(e.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    int y = std::max(0, (int)(rc.bottom - tm.tmHeight) / 2);
    int x0 = kMargin - e.scroll;
    SetBkMode(hdc, TRANSPARENT);
    if (!IsWindowEnabled(h))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    TextOutA(hdc, x0, y, shown.c_str(), (int)shown.size());
    size_t lo = std::min(e.caret, e.anchor), hi = std::max(e.caret, e.anchor);
    if (lo != hi && (e.focus || (style & ES_NOHIDESEL))) {
        size_t slo = ShownOffset(s, e, lo), shi = ShownOffset(s, e, hi);
        int xl = x0 + Width(hdc, shown, slo);
        int xr = x0 + Width(hdc, shown, shi);
        RECT sel{xl, y, xr, y + tm.tmHeight};
        FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutA(hdc, xl, y, shown.c_str() + slo, (int)(shi - slo));
    }
    if (e.focus) {
        int cx = x0 + Width(hdc, shown, ShownOffset(s, e, e.caret));
        RECT caret{cx, y, cx + 1, y + tm.tmHeight};
        FillRect(hdc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    SelectObject(hdc, old);
}

void Redraw(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
}

void SetText(HWND h, Edit& e, const std::string& s, bool userChange) {
    Command(h, EN_UPDATE);
    DefWindowProcA(h, WM_SETTEXT, 0, (LPARAM)s.c_str());
    if (userChange)
        e.modified = true;
    KeepCaretVisible(h, e, s);
    Redraw(h);
    Command(h, EN_CHANGE);
}

// Replaces the selection with text, within the limit and the style's filters.
void Replace(HWND h, Edit& e, std::string text, bool user) {
    DWORD style = StyleOf(h);
    for (char& c : text) {
        if (style & ES_UPPERCASE)
            c = (char)((c >= 'a' && c <= 'z') ? c - 32 : c);
        else if (style & ES_LOWERCASE)
            c = (char)((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
    if ((style & ES_NUMBER) && user &&
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        MessageBeep(0);
        return;
    }
    std::string s = TextOf(h);
    size_t lo = std::min({e.caret, e.anchor, s.size()});
    size_t hi = std::min(std::max(e.caret, e.anchor), s.size());
    size_t room = e.limit > s.size() - (hi - lo) ? e.limit - (s.size() - (hi - lo)) : 0;
    bool cut = text.size() > room;
    if (cut) {
        size_t n = room;
        while (n > 0 && n < text.size() && IsContinuation(text[n]))
            n--;
        text.resize(n);
    }
    if (text.empty() && lo == hi) {
        if (cut)
            Command(h, EN_MAXTEXT);
        return;
    }
    s.replace(lo, hi - lo, text);
    e.caret = e.anchor = lo + text.size();
    SetText(h, e, s, user);
    if (cut)
        Command(h, EN_MAXTEXT);
}

// The selection as CF_TEXT on the clipboard; nothing for a password or an empty selection.
void Copy(HWND h, const Edit& e) {
    std::string s = TextOf(h);
    size_t lo = std::min({e.caret, e.anchor, s.size()});
    size_t hi = std::min(std::max(e.caret, e.anchor), s.size());
    if (e.password || lo == hi || !OpenClipboard(h))
        return;
    EmptyClipboard();
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, hi - lo + 1)) {
        if (char* p = static_cast<char*>(GlobalLock(mem))) {
            std::memcpy(p, s.data() + lo, hi - lo);
            p[hi - lo] = 0;
            GlobalUnlock(mem);
        }
        if (!SetClipboardData(CF_TEXT, mem))
            GlobalFree(mem);
    }
    CloseClipboard();
}

// The clipboard's text up to its first line break replaces the selection.
void Paste(HWND h, Edit& e) {
    if ((StyleOf(h) & ES_READONLY) || !OpenClipboard(h))
        return;
    std::string text;
    if (HANDLE mem = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
            text.assign(p, strnlen(p, GlobalSize(mem)));
            GlobalUnlock(mem);
        }
    }
    CloseClipboard();
    size_t br = text.find_first_of("\r\n");
    if (br != std::string::npos)
        text.resize(br);
    if (!text.empty())
        Replace(h, e, text, true);
}

void MoveCaret(HWND h, Edit& e, size_t to, bool extend) {
    e.caret = to;
    if (!extend)
        e.anchor = to;
    KeepCaretVisible(h, e, TextOf(h));
    Redraw(h);
}

void KeyDown(HWND h, Edit& e, UINT vk) {
    std::string s = TextOf(h);
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    size_t lo = std::min(e.caret, e.anchor), hi = std::max(e.caret, e.anchor);
    switch (vk) {
    case VK_LEFT:
        if (!shift && lo != hi)
            MoveCaret(h, e, lo, false);
        else
            MoveCaret(h, e, PrevChar(s, e.caret), shift);
        break;
    case VK_RIGHT:
        if (!shift && lo != hi)
            MoveCaret(h, e, hi, false);
        else
            MoveCaret(h, e, NextChar(s, e.caret), shift);
        break;
    case VK_HOME:
        MoveCaret(h, e, 0, shift);
        break;
    case VK_END:
        MoveCaret(h, e, s.size(), shift);
        break;
    case VK_DELETE:
        if (shift && !ctrl) {
            SendMessageA(h, WM_CUT, 0, 0);
            break;
        }
        if (StyleOf(h) & ES_READONLY)
            break;
        if (lo == hi) {
            if (e.caret >= s.size())
                break;
            e.anchor = NextChar(s, e.caret);
        }
        Replace(h, e, "", true);
        break;
    case VK_INSERT:
        if (ctrl && !shift)
            SendMessageA(h, WM_COPY, 0, 0);
        else if (shift && !ctrl)
            SendMessageA(h, WM_PASTE, 0, 0);
        break;
    case 'C':
    case 'X':
    case 'V':
        if (ctrl)
            SendMessageA(h, vk == 'C' ? WM_COPY : vk == 'X' ? WM_CUT : WM_PASTE, 0, 0);
        break;
    case 'A':
        if (ctrl) {
            MoveCaret(h, e, s.size(), false);
            e.anchor = 0;
        }
        break;
    default:
        break;
    }
}

void Char(HWND h, Edit& e, unsigned c) {
    if (StyleOf(h) & ES_READONLY)
        return;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        return;
    if (c == '\b') {
        std::string s = TextOf(h);
        if (e.caret == e.anchor) {
            if (e.caret == 0)
                return;
            e.anchor = PrevChar(s, e.caret);
        }
        Replace(h, e, "", true);
        return;
    }
    if (c < 0x20 || c == 0x7F)
        return;
    std::string t;
    marvane::utf8::Encode(static_cast<char32_t>(c), t);
    Replace(h, e, t, true);
}

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Edit* e = Track<Edit>(h, m);
    if (!e)
        return DefWindowProcA(h, m, wp, lp);
    switch (m) {
    case WM_NCCREATE:
        if (((CREATESTRUCTA*)lp)->style & ES_PASSWORD)
            e->password = '*';
        return DefWindowProcA(h, m, wp, lp);
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        if (hdc)
            Paint(h, hdc, *e);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(h, (HDC)wp, *e);
        return 0;
    case WM_SETFONT:
        e->font = (HFONT)wp;
        if (lp)
            Redraw(h);
        return 0;
    case WM_GETFONT:
        return (LRESULT)e->font;
    case WM_SETTEXT: {
        std::string s = lp ? (const char*)lp : "";
        if (s.size() > e->limit)
            s.resize(e->limit);
        e->caret = e->anchor = 0;
        e->scroll = 0;
        e->modified = false;
        SetText(h, *e, s, false);
        return TRUE;
    }
    case WM_SETFOCUS:
        e->focus = true;
        Redraw(h);
        Command(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->focus = false;
        e->tracking = false;
        Redraw(h);
        Command(h, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(h);
        return 0;
    case WM_KEYDOWN:
        KeyDown(h, *e, (UINT)wp);
        return 0;
    case WM_CHAR:
        Char(h, *e, (unsigned)wp);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h)
            SetFocus(h);
        std::string s = TextOf(h);
        bool shift = (wp & MK_SHIFT) != 0;
        MoveCaret(h, *e, OffsetAt(h, *e, s, GET_X_LPARAM(lp)), shift);
        SetCapture(h);
        e->tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e->tracking)
            MoveCaret(h, *e, OffsetAt(h, *e, TextOf(h), GET_X_LPARAM(lp)), true);
        return 0;
    case WM_LBUTTONUP:
        if (e->tracking) {
            e->tracking = false;
            if (GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        std::string s = TextOf(h);
        e->anchor = 0;
        e->caret = s.size();
        KeepCaretVisible(h, *e, s);
        Redraw(h);
        return 0;
    }
    case WM_CAPTURECHANGED:
        e->tracking = false;
        return 0;
    case EM_GETSEL: {
        DWORD lo = (DWORD)std::min(e->caret, e->anchor), hi = (DWORD)std::max(e->caret, e->anchor);
        if (wp)
            *(DWORD*)wp = lo;
        if (lp)
            *(DWORD*)lp = hi;
        return MAKELONG(std::min(lo, 0xFFFFu), std::min(hi, 0xFFFFu));
    }
    case EM_SETSEL: {
        std::string s = TextOf(h);
        long a = (long)(int)wp, b = (long)(int)lp;
        if (a < 0) {
            e->anchor = e->caret; // removes the selection, keeping the caret
            Redraw(h);
            return 0;
        }
        size_t n = s.size();
        size_t sa = std::min((size_t)a, n);
        size_t sb = b < 0 ? n : std::min((size_t)b, n);
        while (sa < n && IsContinuation(s[sa]))
            sa++;
        while (sb < n && IsContinuation(s[sb]))
            sb++;
        e->anchor = sa;
        e->caret = sb;
        KeepCaretVisible(h, *e, s);
        Redraw(h);
        return 0;
    }
    case WM_COPY:
        Copy(h, *e);
        return 0;
    case WM_CUT:
        if (e->password)
            return 0;
        Copy(h, *e);
        [[fallthrough]];
    case WM_CLEAR:
        if (!(StyleOf(h) & ES_READONLY) && e->caret != e->anchor)
            Replace(h, *e, "", true);
        return 0;
    case WM_PASTE:
        Paste(h, *e);
        return 0;
    case EM_REPLACESEL:
        if (lp)
            Replace(h, *e, (const char*)lp, false);
        return 0;
    case EM_LIMITTEXT:
        e->limit = wp ? (size_t)wp : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return (LRESULT)e->limit;
    case EM_GETMODIFY:
        return e->modified;
    case EM_SETMODIFY:
        e->modified = wp != 0;
        return 0;
    case EM_SETREADONLY: {
        DWORD s = StyleOf(h);
        SetWindowLongA(h, GWL_STYLE, (LONG)(wp ? (s | ES_READONLY) : (s & ~(DWORD)ES_READONLY)));
        Redraw(h);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        e->password = (char)wp;
        Redraw(h);
        return 0;
    case EM_GETPASSWORDCHAR:
        return (unsigned char)e->password;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterEdit() {
    RegisterControlClass(WC_EDITA, EditProc, CS_DBLCLKS);
}

} // namespace marvane::ctl
