// Task dialogs: a modal dialog whose parts are laid out from the size of their texts. A white
// panel holds the main icon, the main instruction, the content, the details when expanded, the
// progress bar, the radio buttons and the command links; the grey band below holds the details
// button, the push buttons and the verification check box; the footer closes it.
#include "win32/controls.h"
#include "win32/dlgtemplate.h"
#include "win32/modules.h"
#include "win32/monitor.h"
#include "win32/resources.h"
#include "win32/taskdialog.h"
#include "win32/text.h"
#include "win32/time.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Layout in pixels.
constexpr int kMargin = 10;
constexpr int kIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kGap = 10;        // between the parts of the panel
constexpr int kButtonH = 23;    // push buttons
constexpr int kButtonMinW = 66; // narrowest push button
constexpr int kButtonGap = 6;
constexpr int kProgressH = 15;
constexpr int kDefaultWidth = 400; // client width unless the caller or the content sets it
constexpr UINT kTimerPeriod = 200;
constexpr UINT_PTR kTimer = 1;
constexpr COLORREF kInstructionColour = RGB(0, 51, 153);

// Control ids: the caller's ids may be any int and may repeat between buttons and radio buttons,
// so the controls get ids of their own and the caller's are kept beside them.
constexpr int kButtonBase = 0x1000;
constexpr int kRadioBase = 0x2000;
constexpr int kVerifyId = 0x3000;
constexpr int kExpandoId = 0x3001;
constexpr int kProgressId = 0x3002;

struct Button {
    int id;
    std::string text;
    bool link = false; // a command link in the panel
    HWND hwnd = nullptr;
};

struct Radio {
    int id;
    std::string text;
    HWND hwnd = nullptr;
};

struct TaskDialogState {
    const TASKDIALOGCONFIG* cfg;
    HWND dlg = nullptr;
    std::string title, instruction, content, details, footer, verification;
    std::string expandText, collapseText;
    HICON mainIcon = nullptr, footerIcon = nullptr;
    std::vector<Button> buttons; // custom ones first, then the common ones in their fixed order
    std::vector<Radio> radios;
    HWND verify = nullptr, expando = nullptr, progress = nullptr;
    HFONT font = nullptr, bigFont = nullptr;
    bool expanded = false;
    bool checked = false;
    bool cancellable = false;
    int defaultIndex = 0;
    int selectedRadio = 0;
    int result = 0;
    DWORD timerStart = 0;
    // Where the texts go (client coordinates) and the band boundaries.
    RECT iconRc{}, instructionRc{}, contentRc{}, detailsRc{}, footerRc{}, footerIconRc{};
    int panelBottom = 0, footerTop = 0;
};

std::string Narrow(const WCHAR* s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

// A text of the configuration: wide, or the id of a string of the module's string table.
std::string TextOf(HINSTANCE inst, PCWSTR s) {
    if (!s)
        return {};
    if (IS_INTRESOURCE(s)) {
        const char* p = nullptr;
        int n = LoadStringA(inst, (UINT)(ULONG_PTR)s, (LPSTR)&p, 0);
        return n > 0 && p ? std::string(p, size_t(n)) : std::string();
    }
    return Narrow(s);
}

HICON IconOf(HINSTANCE inst, PCWSTR id) {
    if (!id)
        return nullptr;
    if (!IS_INTRESOURCE(id))
        return LoadIconA(inst, Narrow(id).c_str());
    switch ((WORD)(ULONG_PTR)id) {
    case (WORD)-1:
        return LoadIconA(nullptr, IDI_WARNING);
    case (WORD)-2:
        return LoadIconA(nullptr, IDI_ERROR);
    case (WORD)-3:
        return LoadIconA(nullptr, IDI_INFORMATION);
    case (WORD)-4:
        return LoadIconA(nullptr, IDI_SHIELD);
    default:
        break;
    }
    HICON h = inst ? LoadIconA(inst, MAKEINTRESOURCEA((WORD)(ULONG_PTR)id)) : nullptr;
    return h ? h : LoadIconA(nullptr, MAKEINTRESOURCEA((WORD)(ULONG_PTR)id));
}

HRESULT Notify(TaskDialogState& s, UINT code, WPARAM wp = 0, LPARAM lp = 0) {
    if (!s.cfg->pfCallback)
        return S_OK;
    return s.cfg->pfCallback(s.dlg, code, wp, lp, s.cfg->lpCallbackData);
}

constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

// Height of the text wrapped to the width; 0 for no text.
int TextHeight(HDC dc, HFONT f, const std::string& text, int width) {
    if (text.empty())
        return 0;
    HGDIOBJ old = SelectObject(dc, f);
    RECT r{0, 0, std::max(1, width), 0};
    DrawTextA(dc, text.c_str(), (int)text.size(), &r, kTextFormat | DT_CALCRECT);
    SelectObject(dc, old);
    return r.bottom - r.top;
}

// Width of the text's longest line, unwrapped.
int TextWidth(HDC dc, HFONT f, const std::string& text) {
    if (text.empty())
        return 0;
    HGDIOBJ old = SelectObject(dc, f);
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), (int)text.size(), &r,
              DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
    SelectObject(dc, old);
    return r.right - r.left;
}

bool DetailsInFooter(const TaskDialogState& s) {
    return (s.cfg->dwFlags & TDF_EXPAND_FOOTER_AREA) != 0;
}

int ButtonWidth(HDC dc, const TaskDialogState& s, const std::string& text) {
    return std::max(kButtonMinW, TextWidth(dc, s.font, text) + 20);
}

// Places every part for the current texts and state and sizes the window to fit; the window keeps
// its top-left corner unless place is set, which puts it where the flags ask.
void Layout(TaskDialogState& s, bool place) {
    HDC dc = GetDC(s.dlg);
    const DWORD flags = (DWORD)s.cfg->dwFlags;
    // The band: details button at the left, then the push buttons at the right.
    int rowW = 0;
    if (s.expando)
        rowW += ButtonWidth(dc, s, s.expanded ? s.collapseText : s.expandText) + kMargin * 2;
    int pushed = 0;
    for (const Button& b : s.buttons)
        if (!b.link) {
            rowW += ButtonWidth(dc, s, b.text) + kButtonGap;
            pushed++;
        }
    rowW += kMargin * 2;
    if (s.verify)
        rowW = std::max(rowW, TextWidth(dc, s.font, s.verification) + 20 + kMargin * 2);

    int textX = kMargin + (s.mainIcon ? kIcon + kGap : 0);
    int width = kDefaultWidth;
    if (s.cfg->cxWidth) {
        RECT du{0, 0, (LONG)s.cfg->cxWidth, 0};
        MapDialogRect(s.dlg, &du);
        width = du.right;
    } else if (flags & TDF_SIZE_TO_CONTENT) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        int widest =
            std::max({TextWidth(dc, s.bigFont, s.instruction), TextWidth(dc, s.font, s.content),
                      s.expanded && !DetailsInFooter(s) ? TextWidth(dc, s.font, s.details) : 0});
        width = std::min<int>(textX + widest + kMargin, (work.right - work.left) * 2 / 3);
    }
    width = std::max(width, rowW);
    int textW = width - textX - kMargin;

    // The panel.
    int y = kMargin;
    s.iconRc = s.mainIcon ? RECT{kMargin, kMargin, kMargin + kIcon, kMargin + kIcon} : RECT{};
    auto place_text = [&](RECT& rc, HFONT f, const std::string& text, bool show) {
        int h = show ? TextHeight(dc, f, text, textW) : 0;
        rc = RECT{textX, y, textX + textW, y + h};
        if (h)
            y += h + kGap;
    };
    place_text(s.instructionRc, s.bigFont, s.instruction, true);
    place_text(s.contentRc, s.font, s.content, true);
    if (!DetailsInFooter(s))
        place_text(s.detailsRc, s.font, s.details, s.expanded);
    if (s.progress) {
        MoveWindow(s.progress, textX, y, textW, kProgressH, TRUE);
        y += kProgressH + kGap;
    }
    for (Radio& r : s.radios) {
        int h = std::max(17, TextHeight(dc, s.font, r.text, textW - 18) + 4);
        MoveWindow(r.hwnd, textX, y, textW, h, TRUE);
        y += h + 2;
    }
    if (!s.radios.empty())
        y += kGap - 2;
    for (Button& b : s.buttons)
        if (b.link) {
            int h = std::max(kButtonH + 8, TextHeight(dc, s.font, b.text, textW - 20) + 12);
            MoveWindow(b.hwnd, textX, y, textW, h, TRUE);
            y += h + 4;
        }
    if (s.mainIcon)
        y = std::max<int>(y, s.iconRc.bottom + kGap);
    s.panelBottom = y;

    // The band.
    y += kGap;
    if (s.expando || pushed) {
        if (s.expando) {
            const std::string& t = s.expanded ? s.collapseText : s.expandText;
            SetWindowTextA(s.expando, t.c_str());
            MoveWindow(s.expando, kMargin, y, ButtonWidth(dc, s, t), kButtonH, TRUE);
        }
        int x = width - kMargin;
        for (auto it = s.buttons.rbegin(); it != s.buttons.rend(); ++it)
            if (!it->link) {
                int w = ButtonWidth(dc, s, it->text);
                x -= w;
                MoveWindow(it->hwnd, x, y, w, kButtonH, TRUE);
                x -= kButtonGap;
            }
        y += kButtonH + kGap;
    }
    if (s.verify) {
        MoveWindow(s.verify, kMargin, y, width - 2 * kMargin, 17, TRUE);
        y += 17 + kGap;
    }

    // The footer.
    s.footerTop = y;
    s.footerRc = s.footerIconRc = RECT{};
    bool footDetails = DetailsInFooter(s) && s.expanded && !s.details.empty();
    if (!s.footer.empty() || footDetails) {
        y += kGap;
        int fx = kMargin + (s.footerIcon ? kSmallIcon + 6 : 0);
        int fw = width - fx - kMargin;
        if (!s.footer.empty()) {
            int h = TextHeight(dc, s.font, s.footer, fw);
            if (s.footerIcon)
                s.footerIconRc = RECT{kMargin, y, kMargin + kSmallIcon, y + kSmallIcon};
            s.footerRc = RECT{fx, y, fx + fw, y + h};
            y += std::max(h, s.footerIcon ? kSmallIcon : 0) + kGap;
        }
        if (footDetails) {
            int h = TextHeight(dc, s.font, s.details, width - 2 * kMargin);
            s.detailsRc = RECT{kMargin, y, width - kMargin, y + h};
            y += h + kGap;
        } else if (DetailsInFooter(s)) {
            s.detailsRc = RECT{};
        }
    } else if (DetailsInFooter(s)) {
        s.detailsRc = RECT{};
    }
    ReleaseDC(s.dlg, dc);

    RECT wr{0, 0, width, y};
    AdjustWindowRectEx(&wr, (DWORD)GetWindowLongA(s.dlg, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(s.dlg, GWL_EXSTYLE));
    int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
    RECT cur;
    GetWindowRect(s.dlg, &cur);
    int x = cur.left, top = cur.top;
    if (place) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        RECT around = work;
        if ((flags & TDF_POSITION_RELATIVE_TO_WINDOW) && s.cfg->hwndParent)
            GetWindowRect(s.cfg->hwndParent, &around);
        x = (around.left + around.right - ww) / 2;
        top = (around.top + around.bottom - wh) / 2;
        x = std::max<int>(work.left, std::min<int>(x, work.right - ww));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - wh));
    }
    SetWindowPos(s.dlg, nullptr, x, top, ww, wh, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(s.dlg, nullptr, TRUE);
}

void Paint(TaskDialogState& s, HDC dc) {
    RECT rc;
    GetClientRect(s.dlg, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT panel{0, 0, rc.right, s.panelBottom};
    FillRect(dc, &panel, GetSysColorBrush(COLOR_WINDOW));
    RECT line{0, s.panelBottom, rc.right, s.panelBottom + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    if (s.mainIcon)
        DrawIconEx(dc, s.iconRc.left, s.iconRc.top, s.mainIcon, kIcon, kIcon, 0, nullptr,
                   DI_NORMAL);
    SetBkMode(dc, TRANSPARENT);
    auto text = [&](const std::string& t, RECT r, HFONT f, COLORREF c) {
        if (t.empty() || r.bottom <= r.top)
            return;
        HGDIOBJ old = SelectObject(dc, f);
        SetTextColor(dc, c);
        DrawTextA(dc, t.c_str(), (int)t.size(), &r, kTextFormat);
        SelectObject(dc, old);
    };
    text(s.instruction, s.instructionRc, s.bigFont, kInstructionColour);
    text(s.content, s.contentRc, s.font, GetSysColor(COLOR_WINDOWTEXT));
    if (s.expanded)
        text(s.details, s.detailsRc, s.font, GetSysColor(COLOR_WINDOWTEXT));
    if (s.footerRc.bottom > s.footerRc.top || (s.expanded && DetailsInFooter(s))) {
        RECT etch{0, s.footerTop, rc.right, s.footerTop + 2};
        DrawEdge(dc, &etch, EDGE_ETCHED, BF_TOP);
        if (s.footerIcon && s.footerRc.bottom > s.footerRc.top)
            DrawIconEx(dc, s.footerIconRc.left, s.footerIconRc.top, s.footerIcon, kSmallIcon,
                       kSmallIcon, 0, nullptr, DI_NORMAL);
        text(s.footer, s.footerRc, s.font, GetSysColor(COLOR_BTNTEXT));
    }
}

Button* FindButton(TaskDialogState& s, int id) {
    for (Button& b : s.buttons)
        if (b.id == id)
            return &b;
    return nullptr;
}

Radio* FindRadio(TaskDialogState& s, int id) {
    for (Radio& r : s.radios)
        if (r.id == id)
            return &r;
    return nullptr;
}

// A button was pressed (or its press asked for): the dialog ends with its id unless the
// callback answers S_FALSE.
void Press(TaskDialogState& s, int id) {
    if (s.result)
        return;
    if (Notify(s, TDN_BUTTON_CLICKED, (WPARAM)id) == S_FALSE)
        return;
    s.result = id;
    EndDialog(s.dlg, id);
}

void SelectRadio(TaskDialogState& s, Radio& r) {
    for (Radio& o : s.radios)
        SendMessageA(o.hwnd, BM_SETCHECK, &o == &r ? BST_CHECKED : BST_UNCHECKED, 0);
    s.selectedRadio = r.id;
    Notify(s, TDN_RADIO_BUTTON_CLICKED, (WPARAM)r.id);
}

void SetVerification(TaskDialogState& s, bool on) {
    s.checked = on;
    if (s.verify)
        SendMessageA(s.verify, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    Notify(s, TDN_VERIFICATION_CLICKED, (WPARAM)on);
}

void Toggle(TaskDialogState& s) {
    s.expanded = !s.expanded;
    Layout(s, false);
    Notify(s, TDN_EXPANDO_BUTTON_CLICKED, (WPARAM)s.expanded);
}

HWND Make(TaskDialogState& s, const char* cls, const std::string& text, DWORD style, int id) {
    HWND h = CreateWindowExA(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                             s.dlg, (HMENU)(INT_PTR)id, nullptr, nullptr);
    SendMessageA(h, WM_SETFONT, (WPARAM)s.font, FALSE);
    return h;
}

void Build(TaskDialogState& s) {
    const DWORD flags = (DWORD)s.cfg->dwFlags;
    s.font = (HFONT)SendMessageA(s.dlg, WM_GETFONT, 0, 0);
    if (!s.font)
        s.font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTA lf{};
    GetObjectA(s.font, sizeof lf, &lf);
    lf.lfHeight = -16; // 12 points
    s.bigFont = CreateFontIndirectA(&lf);
    SetWindowTextA(s.dlg, s.title.c_str());

    if (flags & (TDF_SHOW_PROGRESS_BAR | TDF_SHOW_MARQUEE_PROGRESS_BAR)) {
        bool marquee = (flags & TDF_SHOW_MARQUEE_PROGRESS_BAR) != 0;
        s.progress =
            Make(s, PROGRESS_CLASSA, "", PBS_SMOOTH | (marquee ? PBS_MARQUEE : 0), kProgressId);
        if (marquee)
            SendMessageA(s.progress, PBM_SETMARQUEE, TRUE, 30);
    }
    for (size_t i = 0; i < s.radios.size(); ++i) {
        Radio& r = s.radios[i];
        r.hwnd = Make(s, WC_BUTTONA, r.text,
                      BS_RADIOBUTTON | BS_MULTILINE | (i == 0 ? WS_GROUP | WS_TABSTOP : 0),
                      kRadioBase + int(i));
        if (r.id == s.selectedRadio)
            SendMessageA(r.hwnd, BM_SETCHECK, BST_CHECKED, 0);
    }
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        Button& b = s.buttons[i];
        DWORD style = ((int)i == s.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
        if (b.link)
            style |= BS_MULTILINE | BS_LEFT;
        if (i == 0 || (b.link != s.buttons[i - 1].link))
            style |= WS_GROUP;
        b.hwnd = Make(s, WC_BUTTONA, b.text, style, kButtonBase + int(i));
    }
    if (!s.details.empty())
        s.expando = Make(s, WC_BUTTONA, "", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, kExpandoId);
    if (!s.verification.empty()) {
        s.verify =
            Make(s, WC_BUTTONA, s.verification, BS_CHECKBOX | WS_TABSTOP | WS_GROUP, kVerifyId);
        SendMessageA(s.verify, BM_SETCHECK, s.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    SendMessageA(s.dlg, DM_SETDEFID, (WPARAM)(kButtonBase + s.defaultIndex), 0);
    Layout(s, true);
    SetFocus(s.buttons[size_t(s.defaultIndex)].hwnd);
    if (flags & TDF_CALLBACK_TIMER) {
        s.timerStart = GetTickCount();
        SetTimer(s.dlg, kTimer, kTimerPeriod, nullptr);
    }
}

std::string* ElementText(TaskDialogState& s, WPARAM element) {
    switch (element) {
    case TDE_CONTENT:
        return &s.content;
    case TDE_EXPANDED_INFORMATION:
        return &s.details;
    case TDE_FOOTER:
        return &s.footer;
    case TDE_MAIN_INSTRUCTION:
        return &s.instruction;
    default:
        return nullptr;
    }
}

// The answer to one of the dialog's own messages.
LRESULT Message(TaskDialogState& s, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case TDM_CLICK_BUTTON: {
        Button* b = FindButton(s, (int)wp);
        if (b ? IsWindowEnabled(b->hwnd) : ((int)wp == IDCANCEL && s.cancellable))
            Press(s, (int)wp);
        return 0;
    }
    case TDM_ENABLE_BUTTON:
        if (Button* b = FindButton(s, (int)wp))
            EnableWindow(b->hwnd, lp != 0);
        return 0;
    case TDM_CLICK_RADIO_BUTTON:
        if (Radio* r = FindRadio(s, (int)wp))
            SelectRadio(s, *r);
        return 0;
    case TDM_ENABLE_RADIO_BUTTON:
        if (Radio* r = FindRadio(s, (int)wp))
            EnableWindow(r->hwnd, lp != 0);
        return 0;
    case TDM_CLICK_VERIFICATION:
        SetVerification(s, wp != 0);
        if (lp && s.verify)
            SetFocus(s.verify);
        return 0;
    case TDM_SET_ELEMENT_TEXT:
    case TDM_UPDATE_ELEMENT_TEXT:
        if (std::string* t = ElementText(s, wp)) {
            *t = TextOf(s.cfg->hInstance, (PCWSTR)lp);
            Layout(s, false);
            return TRUE;
        }
        return FALSE;
    case TDM_UPDATE_ICON: {
        bool handle = (DWORD)s.cfg->dwFlags &
                      (wp == TDIE_ICON_MAIN ? TDF_USE_HICON_MAIN : TDF_USE_HICON_FOOTER);
        HICON icon = handle ? (HICON)lp : IconOf(s.cfg->hInstance, (PCWSTR)lp);
        (wp == TDIE_ICON_MAIN ? s.mainIcon : s.footerIcon) = icon;
        Layout(s, false);
        return 0;
    }
    case TDM_SET_PROGRESS_BAR_RANGE:
        return s.progress ? SendMessageA(s.progress, PBM_SETRANGE, 0, lp) : 0;
    case TDM_SET_PROGRESS_BAR_POS:
        return s.progress ? SendMessageA(s.progress, PBM_SETPOS, wp, 0) : 0;
    case TDM_SET_PROGRESS_BAR_STATE:
        return s.progress ? SendMessageA(s.progress, PBM_SETSTATE, wp, 0) : 0;
    case TDM_SET_PROGRESS_BAR_MARQUEE:
        return s.progress ? SendMessageA(s.progress, PBM_SETMARQUEE, wp, lp) : 0;
    case TDM_SET_MARQUEE_PROGRESS_BAR: {
        if (!s.progress)
            return FALSE;
        LONG style = GetWindowLongA(s.progress, GWL_STYLE);
        SetWindowLongA(s.progress, GWL_STYLE, wp ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
        InvalidateRect(s.progress, nullptr, TRUE);
        return TRUE;
    }
    default:
        return 0;
    }
}

INT_PTR CALLBACK TaskDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = (TaskDialogState*)GetWindowLongPtrA(dlg, DWLP_USER);
    if (msg == WM_INITDIALOG) {
        s = (TaskDialogState*)lp;
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        s->dlg = dlg;
        Build(*s);
        Notify(*s, TDN_DIALOG_CONSTRUCTED);
        Notify(*s, TDN_CREATED);
        return FALSE; // the default button has the focus
    }
    if (!s)
        return FALSE;
    if (msg >= TDM_NAVIGATE_PAGE && msg <= TDM_UPDATE_ICON) {
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, Message(*s, msg, wp, lp));
        return TRUE;
    }
    switch (msg) {
    case WM_COMMAND: {
        int id = LOWORD(wp);
        if (id == IDCANCEL && !lp) { // Escape or the close box
            if (s->cancellable)
                Press(*s, IDCANCEL);
        } else if (id >= kButtonBase && id < kButtonBase + (int)s->buttons.size()) {
            Press(*s, s->buttons[size_t(id - kButtonBase)].id);
        } else if (id >= kRadioBase && id < kRadioBase + (int)s->radios.size()) {
            SelectRadio(*s, s->radios[size_t(id - kRadioBase)]);
        } else if (id == kVerifyId) {
            SetVerification(*s, !s->checked);
        } else if (id == kExpandoId) {
            Toggle(*s);
        }
        return TRUE;
    }
    case WM_TIMER:
        if (wp == kTimer) {
            DWORD now = GetTickCount();
            if (Notify(*s, TDN_TIMER, (WPARAM)(now - s->timerStart)) == S_FALSE)
                s->timerStart = now;
            return TRUE;
        }
        return FALSE;
    case WM_ERASEBKGND:
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 1);
        return TRUE; // painted whole in WM_PAINT
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dlg, &ps);
        Paint(*s, dc);
        EndPaint(dlg, &ps);
        return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        // Radio buttons and command links stand on the white panel.
        RECT r;
        GetWindowRect((HWND)lp, &r);
        POINT p{r.left, r.top};
        ScreenToClient(dlg, &p);
        if (p.y < s->panelBottom) {
            SetBkColor((HDC)wp, GetSysColor(COLOR_WINDOW));
            SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
            return (INT_PTR)GetSysColorBrush(COLOR_WINDOW);
        }
        return FALSE;
    }
    case WM_DESTROY:
        KillTimer(dlg, kTimer);
        Notify(*s, TDN_DESTROYED);
        if (s->bigFont)
            DeleteObject(s->bigFont);
        s->bigFont = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

std::string ProgramName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct Common {
    int flag, id;
    const char* text;
};
constexpr Common kCommon[] = {{TDCBF_OK_BUTTON, IDOK, "OK"},
                              {TDCBF_YES_BUTTON, IDYES, "&Yes"},
                              {TDCBF_NO_BUTTON, IDNO, "&No"},
                              {TDCBF_RETRY_BUTTON, IDRETRY, "&Retry"},
                              {TDCBF_CANCEL_BUTTON, IDCANCEL, "Cancel"},
                              {TDCBF_CLOSE_BUTTON, IDCLOSE, "&Close"}};

} // namespace

extern "C" HRESULT WINAPI TaskDialogIndirect(const TASKDIALOGCONFIG* cfg, int* pnButton,
                                             int* pnRadioButton, BOOL* pfVerificationFlagChecked) {
    if (pnButton)
        *pnButton = 0;
    if (pnRadioButton)
        *pnRadioButton = 0;
    if (pfVerificationFlagChecked)
        *pfVerificationFlagChecked = FALSE;
    if (!cfg || cfg->cbSize != sizeof(TASKDIALOGCONFIG))
        return E_INVALIDARG;
    if ((cfg->cButtons && !cfg->pButtons) || (cfg->cRadioButtons && !cfg->pRadioButtons))
        return E_INVALIDARG;
    if (cfg->hwndParent && !IsWindow(cfg->hwndParent))
        return E_INVALIDARG;
    if (cfg->dwCommonButtons & ~0x3F)
        return E_INVALIDARG;
    const DWORD flags = (DWORD)cfg->dwFlags;
    HINSTANCE inst = cfg->hInstance;

    TaskDialogState s;
    s.cfg = cfg;
    s.title = cfg->pszWindowTitle ? TextOf(inst, cfg->pszWindowTitle) : ProgramName();
    s.instruction = TextOf(inst, cfg->pszMainInstruction);
    s.content = TextOf(inst, cfg->pszContent);
    s.details = TextOf(inst, cfg->pszExpandedInformation);
    s.footer = TextOf(inst, cfg->pszFooter);
    s.verification = TextOf(inst, cfg->pszVerificationText);
    s.collapseText = TextOf(inst, cfg->pszExpandedControlText);
    s.expandText = TextOf(inst, cfg->pszCollapsedControlText);
    if (s.expandText.empty())
        s.expandText = s.collapseText.empty() ? "See details" : s.collapseText;
    if (s.collapseText.empty())
        s.collapseText = cfg->pszCollapsedControlText ? s.expandText : "Hide details";
    s.mainIcon = (flags & TDF_USE_HICON_MAIN) ? cfg->hMainIcon : IconOf(inst, cfg->pszMainIcon);
    s.footerIcon =
        (flags & TDF_USE_HICON_FOOTER) ? cfg->hFooterIcon : IconOf(inst, cfg->pszFooterIcon);
    s.expanded = (flags & TDF_EXPANDED_BY_DEFAULT) && !s.details.empty();
    s.checked = (flags & TDF_VERIFICATION_FLAG_CHECKED) != 0;

    bool links = flags & (TDF_USE_COMMAND_LINKS | TDF_USE_COMMAND_LINKS_NO_ICON);
    for (UINT i = 0; i < cfg->cButtons; ++i) {
        const TASKDIALOG_BUTTON& b = cfg->pButtons[i];
        if (!b.pszButtonText)
            return E_INVALIDARG;
        s.buttons.push_back(Button{b.nButtonID, TextOf(inst, b.pszButtonText), links});
    }
    for (const Common& c : kCommon)
        if (cfg->dwCommonButtons & c.flag)
            s.buttons.push_back(Button{c.id, c.text});
    if (s.buttons.empty())
        s.buttons.push_back(Button{IDOK, "OK"});
    for (UINT i = 0; i < cfg->cRadioButtons; ++i) {
        const TASKDIALOG_BUTTON& r = cfg->pRadioButtons[i];
        if (!r.pszButtonText)
            return E_INVALIDARG;
        s.radios.push_back(Radio{r.nButtonID, TextOf(inst, r.pszButtonText)});
    }
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (s.buttons[i].id == cfg->nDefaultButton) {
            s.defaultIndex = int(i);
            break;
        }
    if (!s.radios.empty() && !(flags & TDF_NO_DEFAULT_RADIO_BUTTON))
        s.selectedRadio =
            FindRadio(s, cfg->nDefaultRadioButton) ? cfg->nDefaultRadioButton : s.radios[0].id;
    s.cancellable = (flags & TDF_ALLOW_DIALOG_CANCELLATION) || FindButton(s, IDCANCEL);

    DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    if (s.cancellable)
        style |= WS_SYSMENU;
    if (flags & TDF_CAN_BE_MINIMIZED)
        style |= WS_SYSMENU | WS_MINIMIZEBOX;
    MarvaneDialogTemplate tpl(style, 0, 0, 100, 50, "");
    INT_PTR r =
        DialogBoxIndirectParamA(inst, tpl.Get(), cfg->hwndParent, TaskDialogProc, (LPARAM)&s);
    if (r == -1)
        return E_FAIL;
    if (pnButton)
        *pnButton = s.result;
    if (pnRadioButton)
        *pnRadioButton = s.selectedRadio;
    if (pfVerificationFlagChecked)
        *pfVerificationFlagChecked = s.checked;
    return S_OK;
}

extern "C" HRESULT WINAPI TaskDialog(HWND hwndOwner, HINSTANCE hInstance, PCWSTR pszWindowTitle,
                                     PCWSTR pszMainInstruction, PCWSTR pszContent,
                                     TASKDIALOG_COMMON_BUTTON_FLAGS dwCommonButtons, PCWSTR pszIcon,
                                     int* pnButton) {
    TASKDIALOGCONFIG cfg{};
    cfg.cbSize = sizeof cfg;
    cfg.hwndParent = hwndOwner;
    cfg.hInstance = hInstance;
    cfg.dwCommonButtons = dwCommonButtons;
    cfg.pszWindowTitle = pszWindowTitle;
    cfg.pszMainIcon = pszIcon;
    cfg.pszMainInstruction = pszMainInstruction;
    cfg.pszContent = pszContent;
    return TaskDialogIndirect(&cfg, pnButton, nullptr, nullptr);
}
