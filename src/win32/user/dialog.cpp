// Dialogs from in-memory templates: creation, the dialog procedure, modal loops, keyboard
// navigation and item helpers.
#include "win32/kernel/utf8.h"
#include "user_internal.h"
#include "win32/kernel.h"
#include "win32/resources.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace marvane::user;

namespace {

// Reads a template of at most left bytes from p; a read past them marks the reader failed and
// yields 0.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    // Failure is sticky: once a read does not fit, ok stays false and later reads yield 0 even
    // where bytes remain, so Parse can read straight through and test ok once at the end.
    bool Has(size_t n) {
        if (ok && left >= n)
            return true;
        ok = false;
        return false;
    }
    // Does no check of its own; the bytes must have been confirmed by Has or by a nonzero PeekWord
    // first.
    void Advance(size_t n) {
        p += n;
        left -= n;
    }
    WORD Word() {
        if (!Has(2))
            return 0;
        WORD w;
        std::memcpy(&w, p, 2);
        Advance(2);
        return w;
    }
    DWORD Dword() {
        if (!Has(4))
            return 0;
        DWORD d;
        std::memcpy(&d, p, 4);
        Advance(4);
        return d;
    }
    BYTE Byte() {
        if (!Has(1))
            return 0;
        BYTE b = *p;
        Advance(1);
        return b;
    }
    short Short() { return (short)Word(); }
    WORD PeekWord() {
        if (!Has(2))
            return 0;
        WORD w;
        std::memcpy(&w, p, 2);
        return w;
    }
    void Skip(size_t n) {
        if (Has(n))
            Advance(n);
    }
    // Alignment counts from the start of the template, not from the memory address: an offset of
    // 22 skips two bytes to 24, wherever the template lies in memory.
    void Align4(const uint8_t* base) {
        while (ok && (p - base) % 4) {
            if (left == 0) // the last item may end the data unpadded
                return;
            Advance(1);
        }
    }
    // A terminated UTF-16 string, converted to UTF-8; a surrogate without its partner becomes
    // U+FFFD, and the terminating 0 always ends the string.
    std::string Text() {
        // The start is kept and the units are only counted here, so the conversion sees the whole
        // string at once and can join surrogate pairs.
        const uint8_t* start = p;
        size_t n = 0;
        while (Has(2) && PeekWord() != 0) {
            Advance(2);
            n++;
        }
        // If the data ended before a terminator, the reader has failed already, this yields 0, and
        // Parse rejects the template.
        Word(); // the terminator
        std::string s;
        marvane::utf8::AppendUtf16(start, n, s);
        return s;
    }
    // A string or an ordinal (0xFFFF followed by the value).
    std::string NameOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        // A failed peek gives 0, so a match proves that two bytes are there to step over. A lone 0
        // word goes to Text instead and comes back as an empty string with ordinal 0, which is how
        // an absent menu or class reads.
        if (PeekWord() == 0xFFFF) {
            Advance(2);
            *ordinal = Word();
            return {};
        }
        return Text();
    }
};

// One control as stored in the template, with position and size still in dialog units. A nonzero
// clsOrdinal takes precedence over cls.
struct Item {
    DWORD style, exStyle;
    int x, y, cx, cy;
    DWORD id;
    std::string cls;
    WORD clsOrdinal;
    std::string text;
    // Points into the template itself, so the template memory must stay valid until the control
    // has been created.
    const void* data;
};

struct Parsed {
    DWORD style, exStyle;
    int x, y, cx, cy;
    WORD menuOrdinal = 0;
    std::string menu;
    std::string cls;
    WORD clsOrdinal;
    std::string title;
    bool font = false;
    WORD pointSize = 8;
    // A plain DLGTEMPLATE carries only a point size and a face, so weight, italic and charset keep
    // these defaults for it.
    WORD weight = FW_NORMAL;
    BYTE italic = 0;
    BYTE charset = DEFAULT_CHARSET;
    std::string face;
    std::vector<Item> items;
};

// Reads a DLGTEMPLATE or DLGTEMPLATEEX and its items from size bytes; false when they do not fit.
bool Parse(const void* tpl, size_t size, Parsed& d) {
    const uint8_t* base = static_cast<const uint8_t*>(tpl);
    Reader r{base, size};
    bool ex = false;
    // The size test protects the two words looked at here before the Reader takes over. A plain
    // template begins with its style, so the version 1 and the 0xFFFF mark tell the two layouts
    // apart.
    if (size >= 4 && reinterpret_cast<const WORD*>(base)[0] == 1 &&
        reinterpret_cast<const WORD*>(base)[1] == 0xFFFF) { // extended template
        ex = true;
        r.Word();
        r.Word();
        r.Dword(); // help id
        d.exStyle = r.Dword();
        d.style = r.Dword();
    } else {
        // The plain layout stores style before exStyle, the reverse of the extended one; items
        // differ in the same way.
        d.style = r.Dword();
        d.exStyle = r.Dword();
    }
    WORD count = r.Word();
    d.x = r.Short();
    d.y = r.Short();
    d.cx = r.Short();
    d.cy = r.Short();
    d.menu = r.NameOrOrdinal(&d.menuOrdinal);
    d.cls = r.NameOrOrdinal(&d.clsOrdinal);
    d.title = r.Text();
    // The font fields are present only with this style bit; reading them without it would shift
    // the items that follow.
    if (d.style & DS_SETFONT) {
        d.font = true;
        d.pointSize = r.Word();
        if (ex) {
            d.weight = r.Word();
            d.italic = r.Byte();
            d.charset = r.Byte();
        }
        d.face = r.Text();
    }
    // Stops at the first failed read. The item being read then is still appended, but the false
    // result makes the caller drop the whole of d.
    for (WORD i = 0; i < count && r.ok; i++) {
        r.Align4(base);
        Item it{};
        if (ex) {
            r.Dword(); // help id
            it.exStyle = r.Dword();
            it.style = r.Dword();
        } else {
            it.style = r.Dword();
            it.exStyle = r.Dword();
        }
        it.x = r.Short();
        it.y = r.Short();
        it.cx = r.Short();
        it.cy = r.Short();
        // The id takes four bytes in an extended item and two in a plain one, so the width must
        // follow the format or the class name would be read from the wrong place.
        it.id = ex ? r.Dword() : r.Word();
        it.cls = r.NameOrOrdinal(&it.clsOrdinal);
        WORD textOrd;
        it.text = r.NameOrOrdinal(&textOrd);
        // An ordinal in place of text is kept as a string: 101 becomes "#101", the usual spelling
        // of a numeric resource name.
        if (textOrd) {
            it.text.assign(1, '#');
            it.text += std::to_string(textOrd);
        }
        // Creation data: its size in bytes, then the data; the control gets the size word.
        WORD extra = r.Word();
        // The reader is already past the size word, so stepping back two bytes makes the pointer
        // start at it. With extra = 6 the control sees the word 6 and then six bytes, and Skip
        // moves over those six.
        it.data = extra && r.ok ? (const void*)(r.p - 2) : nullptr;
        r.Skip(extra);
        d.items.push_back(it);
    }
    return r.ok;
}

// Maps the predefined class ordinals to window class names. Null for another value makes
// CreateFromTemplate give up on the dialog.
const char* OrdinalClass(WORD o) {
    switch (o) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    default:
        return nullptr;
    }
}

// The lock covers only the lookup, not the use of the result. The pointer belongs to the window,
// so fetch it again after a call that may destroy the dialog, as the loop in RunModal does.
DialogInfo* Info(HWND h) {
    Lock l(TreeLock());
    return DialogOf(Find(h));
}

// Copies the handles under the lock so that callers can query styles and send messages without
// holding it. An unknown dialog gives an empty list.
std::vector<HWND> Children(HWND dlg) {
    std::vector<HWND> v;
    Lock l(TreeLock());
    if (Wnd* w = Find(dlg))
        for (Wnd* c : w->children)
            v.push_back(c->h);
    return v;
}

bool TabStop(HWND h) {
    LONG s = GetWindowLongA(h, GWL_STYLE);
    // Tests the control's own WS_VISIBLE bit rather than whether it can be seen on screen.
    // CreateFromTemplate looks for a tab stop while the dialog is still hidden, when an
    // IsWindowVisible test would reject its controls.
    return (s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

HWND FirstTabStop(HWND dlg) {
    for (HWND c : Children(dlg))
        if (TabStop(c))
            return c;
    return nullptr;
}

// The direct child of the dialog that holds h.
HWND DirectChild(HWND dlg, HWND h) {
    // Climbs the parent chain, so a focused edit field inside a combo box leads to the combo box.
    // A window outside the dialog, or the dialog itself, runs out of parents and gives null.
    while (h) {
        HWND p = GetAncestor(h, GA_PARENT);
        if (p == dlg)
            return h;
        h = p;
    }
    return nullptr;
}

void FocusControl(HWND dlg, HWND ctl) {
    if (!ctl)
        return;
    SetFocus(ctl);
    (void)dlg;
}

// The faces of Windows dialogs. They are drawn with the metric-compatible Liberation Sans and
// keep the base height of their Windows cell (Tahoma's ascent and descent, 2049 and 423 of 2048
// units per em), so that "MS Shell Dlg" 8 at 96 DPI gives 6 x 13 as on Windows.
bool IsDialogFace(const std::string& face) {
    // The whole name must match, though case is ignored.
    static const char* const faces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                        "Microsoft Sans Serif", "Tahoma"};
    for (const char* f : faces)
        if (strcasecmp(face.c_str(), f) == 0)
            return true;
    return false;
}

// Base units of a font as Windows measures them: the average width of the 52 letters, rounded,
// and the cell height.
SIZE MeasureBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE ext{0, 0};
    GetTextExtentPoint32A(dc, letters, 52, &ext);
    // The font has to be out of the device context before the context is deleted, and before the
    // font's owner may delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Rounds ext.cx / 52 in integers: 290 / 26 = 11, and (11 + 1) / 2 = 6 for a true average of
    // 5.58, while 280 gives (10 + 1) / 2 = 5 for 5.38.
    SIZE units{(ext.cx / 26 + 1) / 2, tm.tmHeight};
    // Keeps later conversions from collapsing to zero when measuring fails. With 4 x 8 one dialog
    // unit equals one pixel.
    if (units.cx <= 0 || units.cy <= 0)
        units = SIZE{4, 8};
    return units;
}

} // namespace

// face is the name the template asked for, not the font actually selected; the substitution made
// in MakeFont would otherwise hide that the Windows height applies. The width is always the
// measured one.
SIZE marvane::user::DialogFontBaseUnits(HFONT font, const char* face, int pointSize) {
    SIZE u = MeasureBaseUnits(font);
    if (IsDialogFace(face)) {
        HDC screen = GetDC(nullptr);
        int px = MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        // For 8 points at 96 DPI, px is 8 * 96 / 72 = 10.67, rounded to 11; ascent and descent are
        // rounded separately to 11 and 2, which gives 13.
        u.cy = MulDiv(px, 2049, 2048) + MulDiv(px, 423, 2048);
    }
    return u;
}

namespace {

struct DialogFont {
    HFONT font = nullptr;
    // True only for a font made by CreateFontA, which must be deleted in the end; stock fonts are
    // left alone.
    bool own = false;
    int baseX = 4, baseY = 8;
};

// The font of a template (DS_SETFONT), else the fixed system font (DS_FIXEDSYS), else the system
// font; and the base units that convert its dialog units.
DialogFont MakeFont(const Parsed& d) {
    DialogFont f;
    if (d.font) {
        // A point size of 0x7FFF asks for the message box font, "MS Shell Dlg" 8 here.
        const bool messageFont = d.pointSize == 0x7FFF;
        const WORD points = messageFont ? 8 : d.pointSize;
        const std::string face = messageFont ? "MS Shell Dlg" : d.face;
        HDC screen = GetDC(nullptr);
        int px = MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        bool windowsFace = IsDialogFace(face);
        // The negative height asks for a character height of px pixels, without the internal
        // leading; a positive one would mean the cell height.
        f.font = CreateFontA(-px, 0, 0, 0, d.weight, d.italic, 0, 0, d.charset, 0, 0, 0, 0,
                             windowsFace ? "Liberation Sans" : face.c_str());
        f.own = f.font != nullptr;
        // If no font could be created, control falls through to the stock fonts below, so the
        // caller still gets a font and base units.
        if (f.font) {
            SIZE u = marvane::user::DialogFontBaseUnits(f.font, face.c_str(), points);
            f.baseX = u.cx;
            f.baseY = u.cy;
            return f;
        }
    }
    if (d.style & DS_FIXEDSYS) {
        f.font = (HFONT)GetStockObject(SYSTEM_FIXED_FONT);
        SIZE u = MeasureBaseUnits(f.font);
        f.baseX = u.cx;
        f.baseY = u.cy;
        return f;
    }
    // own stays false here, and the packed base units are taken apart again: width in the low
    // word, height in the high word.
    f.font = (HFONT)GetStockObject(SYSTEM_FONT);
    LONG units = GetDialogBaseUnits();
    f.baseX = LOWORD(units);
    f.baseY = HIWORD(units);
    return f;
}

// Parses first, then builds the dialog hidden, adds the controls, sends WM_INITDIALOG and shows it
// last. Until the window exists a created font is deleted here; once it is stored with ownFont,
// WM_NCDESTROY in DefDlgProcA takes care of it. The later error paths therefore just destroy the
// dialog.
HWND CreateFromTemplate(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, size_t size,
                        HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!lpTemplate)
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    if (hWndParent && !IsWindow(hWndParent))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
    Parsed d;
    if (!Parse(lpTemplate, size, d))
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    DialogFont df = MakeFont(d);
    const int bx = df.baseX, by = df.baseY;
    // These bits direct the dialog code and are not passed on as window styles. d.style keeps
    // them, so the tests further down look there and not in style.
    DWORD style =
        d.style & ~(DWORD)(DS_SETFONT | DS_MODALFRAME | DS_CENTER | DS_ABSALIGN | DS_3DLOOK |
                           DS_FIXEDSYS | DS_NOFAILCREATE | DS_CONTROL | DS_SYSMODAL | DS_LOCALEDIT |
                           DS_NOIDLEMSG | DS_SETFOREGROUND | DS_CENTERMOUSE | DS_CONTEXTHELP);
    DWORD ex = d.exStyle;
    if (d.style & DS_MODALFRAME)
        ex |= WS_EX_DLGMODALFRAME;
    if (d.style & DS_CONTROL) {
        // An embedded dialog becomes a captionless child. The WS_CHILD set here also skips the
        // owner placement below, since its x and y are relative to the parent already.
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        ex |= WS_EX_CONTROLPARENT;
    }
    // Template coordinates are dialog units: 4 per base width, 8 per base height.
    RECT rc{0, 0, MulDiv(d.cx, bx, 4), MulDiv(d.cy, by, 8)};
    // The template gives the client size, so frame and caption are added around it. At base 6 x
    // 13, a 200 x 100 template has a client area of 300 x 163 before this call.
    AdjustWindowRectEx(&rc, style, FALSE, ex);
    int x = MulDiv(d.x, bx, 4);
    int y = MulDiv(d.y, by, 8);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (!(style & WS_CHILD)) {
        HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
        if (d.style & DS_CENTER) {
            // Over the owner, else in the work area of the primary monitor.
            RECT area = WorkAreaOf(nullptr);
            if (owner)
                GetWindowRect(owner, &area);
            // Centering replaces the template's x and y. An owner from 100 to 500 and a dialog 200
            // wide give 100 + (400 - 200) / 2 = 200.
            x = area.left + ((area.right - area.left) - w) / 2;
            y = area.top + ((area.bottom - area.top) - h) / 2;
        } else if (owner && !(d.style & DS_ABSALIGN)) {
            // Without DS_ABSALIGN the template position counts from the owner's client corner;
            // with it, or without an owner, it stays in screen coordinates.
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            x += o.x;
            y += o.y;
        }
    }
    LPCSTR cls = WC_DIALOG;
    if (d.clsOrdinal)
        cls = (LPCSTR)(ULONG_PTR)d.clsOrdinal;
    else if (!d.cls.empty())
        cls = d.cls.c_str();
    HFONT font = df.font;
    bool ownFont = df.own;
    // Created without WS_VISIBLE so that the half-built dialog is not shown. lpDialogFunc is
    // stored only after this call returns, so messages sent during creation do not reach it.
    HWND dlg = CreateWindowExA(ex, cls, d.title.c_str(), style & ~WS_VISIBLE, x, y, w, h,
                               hWndParent, nullptr, hInstance, (LPVOID)dwInitParam);
    if (!dlg) {
        if (ownFont)
            DeleteObject(font);
        return nullptr;
    }
    {
        Lock l(TreeLock());
        Wnd* wnd = Find(dlg);
        if (!wnd->dlg)
            wnd->dlg = std::make_unique<DialogInfo>();
        wnd->dlg->font = font;
        wnd->dlg->ownFont = ownFont;
        wnd->dlg->baseX = bx;
        wnd->dlg->baseY = by;
        wnd->dlg->menuOrdinal = d.menuOrdinal;
        wnd->dlg->menuName = d.menu;
        // A class named by the template may reserve fewer extra bytes than a dialog needs; the
        // test prevents a write beyond them.
        if (wnd->extra.size() >= DWLP_DLGPROC + sizeof(LONG_PTR))
            std::memcpy(wnd->extra.data() + DWLP_DLGPROC, &lpDialogFunc, sizeof lpDialogFunc);
    }
    AttachDialogMenu(dlg, hInstance, d.menu, d.menuOrdinal);
    // The dialog procedure is in place by now, so it can see WM_SETFONT before the controls exist
    // and before WM_INITDIALOG.
    SendMessageA(dlg, WM_SETFONT, (WPARAM)font, FALSE);
    for (const Item& it : d.items) {
        const char* ic = it.clsOrdinal ? OrdinalClass(it.clsOrdinal) : it.cls.c_str();
        // Null comes only from an ordinal without a known class. DS_NOFAILCREATE does not cover
        // this case, unlike a failed CreateWindowExA below.
        if (!ic) {
            DestroyWindow(dlg);
            return Fail(ERROR_CANNOT_FIND_WND_CLASS, (HWND) nullptr);
        }
        HWND c = CreateWindowExA(it.exStyle | WS_EX_NOPARENTNOTIFY, ic, it.text.c_str(),
                                 it.style | WS_CHILD, MulDiv(it.x, bx, 4), MulDiv(it.y, by, 8),
                                 MulDiv(it.cx, bx, 4), MulDiv(it.cy, by, 8), dlg,
                                 (HMENU)(UINT_PTR)it.id, hInstance, (LPVOID)it.data);
        if (!c) {
            if (d.style & DS_NOFAILCREATE)
                continue;
            // Saved first because destroying the dialog may change the last error. A zero is
            // replaced so that the failure carries a code.
            DWORD err = GetLastError();
            DestroyWindow(dlg);
            return Fail(err ? err : ERROR_CANNOT_FIND_WND_CLASS, (HWND) nullptr);
        }
        SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
    }
    // Handlers that ran while the controls were created may have destroyed the dialog; the same is
    // checked again after WM_INITDIALOG.
    if (!IsWindow(dlg))
        return nullptr;
    HWND first = FirstTabStop(dlg);
    // DefDlgProcA passes the procedure's own return value through for this message. Zero means
    // that the handler has placed the focus itself, so it is left where it is.
    if (SendMessageA(dlg, WM_INITDIALOG, (WPARAM)first, dwInitParam)) {
        // Focus goes to the first tab stop (possibly changed by the handler's own SetFocus).
        first = FirstTabStop(dlg);
        if (first)
            SetFocus(first);
    }
    if (!IsWindow(dlg))
        return nullptr;
    if (d.style & WS_VISIBLE) {
        // A handler may call EndDialog during WM_INITDIALOG; showing the window now would undo the
        // hiding done there.
        DialogInfo* di = Info(dlg);
        if (!di || !di->ended)
            ShowWindow(dlg, SW_SHOWNORMAL);
    }
    SetLastError(ERROR_SUCCESS);
    return dlg;
}

INT_PTR RunModal(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, size_t size, HWND hWndParent,
                 DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    // A child passed as parent is replaced by its top-level window, since that is the one to block
    // and to activate again afterwards.
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    // The owner is disabled before the dialog is created: its controls see a modal state.
    bool disabled = false;
    // An owner that was disabled before, for example by an outer modal dialog, is not touched here
    // and so stays disabled afterwards.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled = true;
    }
    // The template's WS_VISIBLE is ignored here: the dialog shows after WM_INITDIALOG.
    HWND dlg =
        CreateFromTemplate(hInstance, hDialogTemplate, size, owner, lpDialogFunc, dwInitParam);
    if (!dlg) {
        if (disabled)
            EnableWindow(owner, TRUE);
        return -1;
    }
    DialogInfo* di = Info(dlg);
    // Lets EndDialog enable the owner early. If the dialog ended during WM_INITDIALOG this comes
    // too late for that, and the EnableWindow after the loop does it.
    if (disabled)
        di->disabledOwner = owner;
    if (!di->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        MSG m;
        // The info is looked up on each pass, after IsWindow, because the message just dispatched
        // may have destroyed the dialog.
        while (IsWindow(dlg) && !(di = Info(dlg))->ended) {
            // No window filter, so the thread's other windows keep getting their messages while
            // the dialog runs.
            BOOL got = GetMessageA(&m, nullptr, 0, 0);
            if (got == 0) {
                // WM_QUIT has been taken from the queue, so it is posted again for the message
                // loop that called us.
                PostQuitMessage((int)m.wParam);
                break;
            }
            if (got < 0)
                break;
            // A true result means the message has been handled or dispatched already; dispatching
            // it again would deliver it twice.
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    INT_PTR result = -1;
    if (IsWindow(dlg))
        result = Info(dlg)->result;
    // EndDialog may have done this already. The call also covers a loop left through WM_QUIT, an
    // error or the destruction of the dialog, and it comes before DestroyWindow so that the owner
    // can take the activation.
    if (disabled)
        EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner) && GetActiveWindow() == dlg)
        SetActiveWindow(owner);
    // EndDialog only hides the dialog; its result had to be read before the window and its
    // DialogInfo go.
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    SetLastError(ERROR_SUCCESS);
    return result;
}

// A dialog template of a module's resources, with its size; null with the loader's error.
LPCDLGTEMPLATEA TemplateResource(HINSTANCE hInstance, LPCSTR name, size_t& size) {
    HRSRC r = FindResourceA((HMODULE)hInstance, name, RT_DIALOG);
    if (!r)
        return nullptr;
    HGLOBAL g = LoadResource((HMODULE)hInstance, r);
    // This size becomes the Reader's limit, so a resource that ends too early is rejected. It is
    // left unset when the resource is not found.
    size = SizeofResource((HMODULE)hInstance, r);
    return g ? static_cast<LPCDLGTEMPLATEA>(LockResource(g)) : nullptr;
}

} // namespace

extern "C" {

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    // The standard call carries no length, so SIZE_MAX stands in as the limit and the caller must
    // supply a complete template.
    return CreateFromTemplate(hInstance, lpTemplate, SIZE_MAX, hWndParent, lpDialogFunc,
                              dwInitParam);
}

HWND WINAPI MarvaneCreateDialogIndirectSizedA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate,
                                              SIZE_T size, HWND hWndParent, DLGPROC lpDialogFunc,
                                              LPARAM dwInitParam) {
    // With a real length, a template that runs past it fails with ERROR_INVALID_PARAMETER.
    return CreateFromTemplate(hInstance, lpTemplate, size, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return RunModal(hInstance, hDialogTemplate, SIZE_MAX, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI MarvaneDialogBoxIndirectSizedA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                              SIZE_T size, HWND hWndParent, DLGPROC lpDialogFunc,
                                              LPARAM dwInitParam) {
    return RunModal(hInstance, hDialogTemplate, size, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    size_t size = 0;
    LPCDLGTEMPLATEA tpl = TemplateResource(hInstance, lpTemplateName, size);
    if (!tpl)
        return -1;
    return RunModal(hInstance, tpl, size, hWndParent, lpDialogFunc, dwInitParam);
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    size_t size = 0;
    LPCDLGTEMPLATEA tpl = TemplateResource(hInstance, lpTemplateName, size);
    if (!tpl)
        return nullptr;
    return CreateFromTemplate(hInstance, tpl, size, hWndParent, lpDialogFunc, dwInitParam);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    DialogInfo* di = Info(hDlg);
    if (!di)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // Only marks the dialog as finished and does not destroy it: RunModal tests the flag between
    // messages, reads the result and destroys the window itself. A modeless dialog is merely
    // hidden and remains its creator's to destroy.
    di->ended = true;
    di->result = nResult;
    // The owner is enabled before the dialog hides, so that it takes the activation back.
    if (HWND owner = di->disabledOwner) {
        // Cleared so that a second EndDialog does not enable the owner again.
        di->disabledOwner = nullptr;
        if (IsWindow(owner))
            EnableWindow(owner, TRUE);
    }
    ShowWindow(hDlg, SW_HIDE);
    PostMessageA(hDlg, WM_NULL, 0, 0); // wakes the modal loop
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc = (DLGPROC)GetWindowLongPtrA(hDlg, DWLP_DLGPROC);
    // Clears the answer of an earlier message. A nested message to the same dialog clears it too,
    // so a procedure should set DWLP_MSGRESULT just before it returns.
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc ? proc(hDlg, Msg, wParam, lParam) : FALSE;
    // The procedure may have destroyed the dialog, and then neither the result slot nor the
    // default handling can be used.
    if (!IsWindow(hDlg))
        return r;
    if (r) {
        switch (Msg) {
        // For these messages the return value is itself the answer, such as a brush or a
        // comparison result. For the others nonzero only says "handled" and the answer is in
        // DWLP_MSGRESULT.
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_INITDIALOG:
            return r;
        default:
            return GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
        }
    }
    switch (Msg) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_ERASEBKGND: {
        HDC hdc = (HDC)wParam;
        // Sent to the dialog itself, so that its procedure gets the chance to choose the
        // background brush.
        HBRUSH b = (HBRUSH)SendMessageA(hDlg, WM_CTLCOLORDLG, wParam, (LPARAM)hDlg);
        if (!b)
            b = GetSysColorBrush(COLOR_BTNFACE);
        RECT rc;
        GetClientRect(hDlg, &rc);
        FillRect(hdc, &rc, b);
        return 1;
    }
    case WM_CLOSE: {
        // Closing is turned into a Cancel command. A disabled Cancel button blocks it; without
        // such a button the command is still posted, with a null control handle.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        return 0;
    }
    case WM_SETFONT: {
        if (DialogInfo* di = Info(hDlg))
            di->font = (HFONT)wParam;
        return 0;
    }
    case WM_GETFONT: {
        DialogInfo* di = Info(hDlg);
        return di ? (LRESULT)di->font : 0;
    }
    case DM_GETDEFID: {
        DialogInfo* di = Info(hDlg);
        return di ? MAKELRESULT(di->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        // Only the id is recorded, for Enter in IsDialogMessageA; the styles of the buttons are
        // not changed here.
        if (DialogInfo* di = Info(hDlg))
            di->defId = (WORD)wParam;
        return TRUE;
    case WM_NEXTDLGCTL: {
        HWND target;
        // The low word of lParam decides what wParam is: a control handle if it is nonzero, else a
        // direction, where nonzero means backward.
        if (LOWORD(lParam))
            target = (HWND)wParam;
        else
            target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (target)
            SetFocus(target);
        return 0;
    }
    case WM_ACTIVATE: {
        DialogInfo* di = Info(hDlg);
        if (!di)
            return 0;
        // The focused control is remembered when the dialog loses activation and restored when it
        // returns. If it has gone or left the dialog, the first tab stop takes its place, and
        // failing that the dialog itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(hDlg, f))
                di->savedFocus = f;
        } else {
            HWND f = di->savedFocus;
            if (!f || !IsWindow(f) || !IsChild(hDlg, f))
                f = FirstTabStop(hDlg);
            SetFocus(f ? f : hDlg);
        }
        return 0;
    }
    case WM_SETFOCUS: {
        DialogInfo* di = Info(hDlg);
        // Focus given to the dialog is passed on to a control; if none can take it, the dialog
        // keeps it.
        HWND f = di ? di->savedFocus : nullptr;
        if (!f || !IsWindow(f) || !IsChild(hDlg, f))
            f = FirstTabStop(hDlg);
        if (f)
            SetFocus(f);
        return 0;
    }
    case WM_NCDESTROY: {
        HFONT own = nullptr;
        {
            // The handle is copied under the lock and deleted after its release. WM_NCDESTROY
            // arrives after the child windows are gone, so controls that were given this font no
            // longer use it.
            Lock l(TreeLock());
            Wnd* w = Find(hDlg);
            if (w && w->dlg && w->dlg->ownFont)
                own = w->dlg->font;
        }
        if (own)
            DeleteObject(own);
        return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
        return DefWindowProcA(hDlg, Msg, wParam, lParam);
    default:
        return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> kids = Children(hDlg);
    if (kids.empty())
        return nullptr;
    HWND start = hCtl ? DirectChild(hDlg, hCtl) : nullptr;
    size_t n = kids.size();
    // n stands for "no start": going forward then begins at the first child, going backward at the
    // last.
    size_t at = n;
    for (size_t i = 0; i < n; i++)
        if (kids[i] == start)
            at = i;
    for (size_t step = 1; step <= n; step++) {
        size_t i;
        if (at == n)
            i = bPrevious ? n - step : step - 1;
        else
            i = bPrevious ? (at + n - step) % n : (at + step) % n;
        if (TabStop(kids[i]))
            return kids[i];
    }
    SetLastError(ERROR_SUCCESS);
    return hCtl;
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> kids = Children(hDlg);
    HWND start = hCtl ? DirectChild(hDlg, hCtl) : nullptr;
    size_t n = kids.size(), at = n;
    for (size_t i = 0; i < n; i++)
        if (kids[i] == start)
            at = i;
    if (at == n)
        return n ? kids[0] : nullptr;
    // A group reaches from a control with WS_GROUP up to the one before the next WS_GROUP. Without
    // such a mark it extends to the first or last child.
    size_t first = at, last = at;
    while (first > 0 && !(GetWindowLongA(kids[first], GWL_STYLE) & WS_GROUP))
        first--;
    while (last + 1 < n && !(GetWindowLongA(kids[last + 1], GWL_STYLE) & WS_GROUP))
        last++;
    size_t size = last - first + 1;
    for (size_t step = 1; step < size; step++) {
        // Wraps inside the group: with first = 2 and size = 3, going forward from 4 gives 2 + (2 +
        // 1) % 3 = 2, and going back from 2 gives 2 + (0 + 3 - 1) % 3 = 4.
        size_t i =
            first + (bPrevious ? (at - first + size - step) % size : (at - first + step) % size);
        LONG s = GetWindowLongA(kids[i], GWL_STYLE);
        // WS_TABSTOP is not required, since usually only one radio button of a group has it while
        // the arrows must reach the others.
        if ((s & WS_VISIBLE) && !(s & WS_DISABLED))
            return kids[i];
    }
    SetLastError(ERROR_SUCCESS);
    return hCtl;
}

// True means that the message is finished, including its dispatch, so the caller must not dispatch
// it. False is returned for messages of windows outside the dialog, which the caller handles.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !IsWindow(hDlg))
        return FALSE;
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))
        return FALSE;
    UINT m = lpMsg->message;
    if (m == WM_KEYDOWN || m == WM_CHAR) {
        UINT key = (UINT)lpMsg->wParam;
        // The message goes along, so the control can decide for this very key whether it wants it.
        // Where it does, the cases below break out to the normal dispatch at the end.
        LRESULT code = SendMessageA(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, (LPARAM)lpMsg);
        bool wantAll = (code & DLGC_WANTMESSAGE) != 0;
        if (m == WM_CHAR) {
            // The characters of the navigation keys are dropped too, so that the control does not
            // receive them as text.
            if (!wantAll && ((key == '\t' && !(code & DLGC_WANTTAB)) || key == '\r' || key == 27))
                return TRUE;
        } else {
            switch (key) {
            case VK_TAB:
                if (wantAll || (code & DLGC_WANTTAB))
                    break;
                {
                    // The high bit says that Shift is down; the low bits have other meanings and
                    // must be masked off.
                    bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                    HWND next = GetNextDlgTabItem(hDlg, GetFocus(), back);
                    if (next)
                        FocusControl(hDlg, next);
                }
                return TRUE;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                if (wantAll || (code & DLGC_WANTARROWS))
                    break;
                {
                    HWND next =
                        GetNextDlgGroupItem(hDlg, GetFocus(), key == VK_LEFT || key == VK_UP);
                    // In a group with no other usable control the search returns the current one,
                    // and the focus is not set again. The key is used up either way.
                    if (next && next != GetFocus())
                        FocusControl(hDlg, next);
                }
                return TRUE;
            case VK_RETURN: {
                if (wantAll)
                    break;
                WORD id = IDOK;
                // A push button that gets Enter is pressed itself, whether or not it is the
                // default. Elsewhere the id from DM_GETDEFID counts, and IDOK if there is none.
                if (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON) {
                    id = (WORD)GetDlgCtrlID(lpMsg->hwnd);
                } else {
                    LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
                    if (HIWORD(def) == DC_HASDEFID)
                        id = LOWORD(def);
                }
                HWND btn = GetDlgItem(hDlg, id);
                // A disabled button swallows the key without a command, while a missing one still
                // gives a command with a null handle. It is sent, not posted, so the dialog may be
                // gone when this returns.
                if (!btn || IsWindowEnabled(btn))
                    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)btn);
                return TRUE;
            }
            case VK_ESCAPE: {
                if (wantAll)
                    break;
                HWND btn = GetDlgItem(hDlg, IDCANCEL);
                if (!btn || IsWindowEnabled(btn))
                    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)btn);
                return TRUE;
            }
            default:
                break;
            }
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                   LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    // A missing control gives 0, which cannot be told from a control that answers 0.
    return c ? SendMessageA(c, Msg, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextA(c, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    // Emptied first, so that the caller finds an empty string even if the control does not exist.
    if (lpString && cchMax > 0)
        lpString[0] = 0;
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? (UINT)GetWindowTextA(c, lpString, cchMax) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    // The longest results, "-2147483648" and "4294967295", fit with their terminator. The bits
    // 0xFFFFFFFF are written as "-1" when signed and as "4294967295" otherwise.
    char buf[16];
    if (bSigned)
        std::snprintf(buf, sizeof buf, "%d", (int)uValue);
    else
        std::snprintf(buf, sizeof buf, "%u", uValue);
    return SetDlgItemTextA(hDlg, nIDDlgItem, buf);
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    char buf[64];
    // Set first so that each early return reports failure; the returned 0 alone could also be a
    // real value.
    if (lpTranslated)
        *lpTranslated = FALSE;
    if (!GetDlgItemTextA(hDlg, nIDDlgItem, buf, sizeof buf))
        return 0;
    char* end;
    const char* p = buf;
    while (*p == ' ')
        p++;
    // long long holds both 32-bit ranges, and a number too long even for it is clamped to its
    // limits, which the range test below rejects.
    long long v = std::strtoll(p, &end, 10);
    while (*end == ' ')
        end++;
    // Rejects text without digits, with anything but spaces after the number, or out of range: "42
    // " passes, "12abc" does not, and "-1" passes only when bSigned is set.
    if (end == p || *end || (!bSigned && (v < 0 || v > 0xFFFFFFFFLL)) ||
        (bSigned && (v < INT32_MIN || v > INT32_MAX)))
        return 0;
    if (lpTranslated)
        *lpTranslated = TRUE;
    return (UINT)v;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (!lpRect)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DialogInfo* di = Info(hDlg);
    if (!di)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // The inverse of no rounding is attempted: each edge is converted on its own. At base 6 x 13,
    // the rectangle 4, 8, 54, 22 becomes 6, 13, 81, 36, the last from 35.75.
    lpRect->left = MulDiv(lpRect->left, di->baseX, 4);
    lpRect->right = MulDiv(lpRect->right, di->baseX, 4);
    lpRect->top = MulDiv(lpRect->top, di->baseY, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, di->baseY, 8);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) {
    // The base units of the system font, which templates without DS_SETFONT use.
    static const SIZE units = MeasureBaseUnits((HFONT)GetStockObject(SYSTEM_FONT));
    return MAKELONG(units.cx, units.cy);
}

} // extern "C"
