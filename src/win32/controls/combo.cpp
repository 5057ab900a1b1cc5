// The combo box class (drop-down list behaviour, with owner-drawn fixed items) and its pop-up
// list.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace marvane::ctl {
namespace {

// Runs a combo box as two windows that share one Combo state: the field, served by ComboProc, and
// a pop-up list, served by ListProc, which finds the state through the combo's handle in its own
// window slot. Selections pass through Select, which updates the index, the window text and the
// display and then notifies the parent if asked. Opening and closing pass through ShowDrop, which
// gives the list the mouse capture while the keyboard focus stays with the field. Heights are
// fixed by font or owner before FitHeight sizes the window, and ListRows derives the list's size
// from them.
struct Item {
    std::string text;
    ULONG_PTR data = 0;
};

struct Combo {
    std::vector<Item> items;
    // Index into items, or -1 for no selection. Inserting and deleting shift it so that it stays
    // on the same item.
    int cur = -1;
    // Follows the mouse without touching cur; it becomes the selection when the list is closed
    // with ok.
    int hot = -1; // highlighted row of the dropped list
    int top = 0;  // first row shown in the list
    bool dropped = false;
    bool focus = false;
    bool listTracking = false; // a press started inside the list
    HWND list = nullptr;
    HFONT font = nullptr;
    int itemHeight = 0;  // rows of the list
    int fieldHeight = 0; // the selection field
    // The window itself keeps fieldHeight, so the height asked for is remembered here and gives
    // the room for the list.
    int dropHeight = 0;  // whole height asked at creation (field + list)
    int droppedWidth = 0;
    bool listScroll = false; // WS_VSCROLL: the list shows a scroll bar when the rows do not fit
};

constexpr int kButtonWidth = 16;

bool OwnerDrawn(DWORD style) {
    return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

// An owner-drawn combo without CBS_HASSTRINGS keeps just the caller's value in data and leaves
// text empty, so text searches and copies have to ask this first.
bool HasStrings(DWORD style) {
    return !OwnerDrawn(style) || (style & CBS_HASSTRINGS);
}

int FontHeight(HFONT f) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(f));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

// Fits whole rows into the height left below the field, less two pixels of list border, but shows
// no more rows than there are items and at least one. With dropHeight 120, fieldHeight 24 and
// itemHeight 16 there are 94 pixels, hence 5 rows, or 3 if the combo has three items.
int ListRows(const Combo& c) {
    int room = std::max(c.dropHeight - c.fieldHeight - 2, c.itemHeight);
    int rows = std::max(1, room / std::max(1, c.itemHeight));
    return std::min(rows, std::max(1, (int)c.items.size()));
}

RECT FieldRect(HWND h) {
    RECT rc;
    GetClientRect(h, &rc);
    // Three pixels at top and bottom make the field 6 lower than the client area. The - 6 and + 6
    // on fieldHeight elsewhere are this margin and must change with it.
    return RECT{rc.left + 3, rc.top + 3, rc.right - 2 - kButtonWidth - 1, rc.bottom - 3};
}

void SendOwnerDraw(HWND combo, HDC hdc, const Combo& c, int index, UINT state, RECT rc) {
    HWND p = NotifyTarget(combo);
    if (!p)
        return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = (UINT)GetDlgCtrlID(combo);
    dis.itemID = (UINT)index;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = combo;
    dis.hDC = hdc;
    dis.rcItem = rc;
    // With nothing selected the owner gets itemID -1 and data 0, so it can still paint an empty
    // field.
    dis.itemData = index >= 0 && index < (int)c.items.size() ? c.items[(size_t)index].data : 0;
    // As the owner finds the DC: the control's font and the colours of the item's state.
    bool sel = (state & ODS_SELECTED) != 0;
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(c.font));
    COLORREF oldText = SetTextColor(hdc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    COLORREF oldBk = SetBkColor(hdc, GetSysColor(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SendMessageA(p, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
    // The list draws many rows with the same DC, so the colours and font are put back after each
    // one.
    SetBkColor(hdc, oldBk);
    SetTextColor(hdc, oldText);
    SelectObject(hdc, oldFont);
}

void DrawArrow(HDC hdc, RECT r, bool pushed, bool enabled) {
    int cx = (r.left + r.right) / 2 + (pushed ? 1 : 0);
    int cy = (r.top + r.bottom) / 2 - 1 + (pushed ? 1 : 0);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(hdc, pen);
    // Four rows of 7, 5, 3 and 1 pixels form the triangle; LineTo leaves out its end point, hence
    // the 4 on the right against the 3 on the left.
    for (int i = 0; i < 4; i++) {
        MoveToEx(hdc, cx - 3 + i, cy + i, nullptr);
        LineTo(hdc, cx + 4 - i, cy + i);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void PaintCombo(HWND h, HDC hdc, Combo& c) {
    RECT rc;
    GetClientRect(h, &rc);
    DWORD style = StyleOf(h);
    bool enabled = IsWindowEnabled(h);
    DrawEdge(hdc, &rc, EDGE_SUNKEN, BF_RECT);
    RECT inner = rc;
    InflateRect(&inner, -2, -2);
    FillRect(hdc, &inner, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    RECT btn{inner.right - kButtonWidth, inner.top, inner.right, inner.bottom};
    if (c.dropped) {
        FrameRect(hdc, &btn, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT f = btn;
        InflateRect(&f, -1, -1);
        FillRect(hdc, &f, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        RECT b = btn;
        DrawEdge(hdc, &b, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    DrawArrow(hdc, btn, c.dropped, enabled);
    RECT field = FieldRect(h);
    // While the list is open the highlight belongs to its row, so the field is shown plain.
    bool selected = c.focus && !c.dropped;
    if (OwnerDrawn(style)) {
        UINT state = ODS_COMBOBOXEDIT;
        if (selected)
            state |= ODS_SELECTED | ODS_FOCUS;
        if (!enabled)
            state |= ODS_DISABLED;
        SendOwnerDraw(h, hdc, c, c.cur, state, field);
        // The owner draws the field with its focus mark, so the default text and focus frame are
        // left out.
        return;
    }
    if (selected) {
        FillRect(hdc, &field, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    if (c.cur >= 0 && c.cur < (int)c.items.size()) {
        SetBkMode(hdc, TRANSPARENT);
        HGDIOBJ old = SelectObject(hdc, FontOr(c.font));
        RECT tr = field;
        tr.left += 2;
        const std::string& t = c.items[(size_t)c.cur].text;
        DrawTextA(hdc, t.c_str(), (int)t.size(), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(hdc, old);
    }
    if (selected)
        DrawFocusRect(hdc, &field);
}

void PaintList(HWND list, HDC hdc, HWND combo, Combo& c) {
    RECT rc;
    GetClientRect(list, &rc);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
    bool owner = OwnerDrawn(StyleOf(combo));
    HGDIOBJ old = SelectObject(hdc, FontOr(c.font));
    SetBkMode(hdc, TRANSPARENT);
    // Starts at the first row shown and stops at the first one below the window. Mouse hits in
    // RowAt use the same row arithmetic, so the two must stay alike.
    for (int i = c.top; i < (int)c.items.size(); i++) {
        int y = (i - c.top) * c.itemHeight;
        if (y >= rc.bottom)
            break;
        RECT r{rc.left, y, rc.right, y + c.itemHeight};
        bool hot = i == c.hot;
        if (owner) {
            SendOwnerDraw(combo, hdc, c, i, hot ? ODS_SELECTED | ODS_FOCUS : 0, r);
            continue;
        }
        if (hot)
            FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT tr = r;
        tr.left += 2;
        const std::string& t = c.items[(size_t)i].text;
        DrawTextA(hdc, t.c_str(), (int)t.size(), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        if (hot)
            DrawFocusRect(hdc, &r);
    }
    SelectObject(hdc, old);
}

void Redraw(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

void SyncText(HWND h, Combo& c) {
    const char* t =
        c.cur >= 0 && c.cur < (int)c.items.size() ? c.items[(size_t)c.cur].text.c_str() : "";
    // Goes straight to DefWindowProcA to keep the stored window text equal to the selection. Sent
    // as a message, WM_SETTEXT would land in ComboProc, which searches and calls Select, which
    // calls this again.
    DefWindowProcA(h, WM_SETTEXT, 0, (LPARAM)t);
}

// The list's scroll bar follows its first row.
void SyncListScroll(Combo& c) {
    if (!c.listScroll || !c.list)
        return;
    // The range is the last index and the page is the visible rows, so the bar ends at items minus
    // rows: 20 items with 5 rows give a range of 0 to 19 and a last top of 15.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, (int)c.items.size() - 1),
                  (UINT)ListRows(c),
                  c.top,
                  0};
    SetScrollInfo(c.list, SB_VERT, &si, TRUE);
}

// Moves top by the least that brings the highlight into view: with 5 rows, top 0 and hot 7, top
// becomes 3. The clamp also pulls top back when there are fewer items than before.
void KeepHotVisible(Combo& c) {
    int rows = ListRows(c);
    if (c.hot >= 0) {
        if (c.hot < c.top)
            c.top = c.hot;
        else if (c.hot >= c.top + rows)
            c.top = c.hot - rows + 1;
    }
    c.top = std::clamp(c.top, 0, std::max(0, (int)c.items.size() - rows));
    SyncListScroll(c);
}

void ScrollList(HWND list, Combo& c, int top) {
    int rows = ListRows(c);
    int old = c.top;
    c.top = std::clamp(top, 0, std::max(0, (int)c.items.size() - rows));
    SyncListScroll(c);
    if (old != c.top)
        Redraw(list);
}

// An index out of range means no selection. CBN_SELCHANGE is sent last, when the index, text and
// display already agree, and only for a real change; messages from the program pass notify as
// false, user input as true.
void Select(HWND h, Combo& c, int index, bool notify) {
    if (index < -1 || index >= (int)c.items.size())
        index = -1;
    bool changed = index != c.cur;
    c.cur = index;
    c.hot = index;
    SyncText(h, c);
    if (c.dropped) {
        KeepHotVisible(c);
        Redraw(c.list);
    }
    Redraw(h);
    if (changed && notify)
        Command(h, CBN_SELCHANGE);
}

// Opens or closes the list; a request for the present state does nothing. The ok flag matters just
// for closing, where it takes the highlighted row as the selection.
void ShowDrop(HWND h, Combo& c, bool show, bool ok) {
    if (show == c.dropped)
        return;
    if (show) {
        // Sent before anything is measured, so the parent can fill the list in its handler. The
        // handler may also destroy or open the combo, hence the check after it.
        Command(h, CBN_DROPDOWN);
        if (!IsWindow(h) || c.dropped)
            return;
        RECT wr;
        GetWindowRect(h, &wr);
        int w = std::max((int)(wr.right - wr.left), c.droppedWidth);
        int rows = ListRows(c);
        c.hot = c.cur;
        c.top = 0;
        KeepHotVisible(c);
        // Set before the list appears and takes the capture, since ListProc acts on a capture
        // change just when dropped is set.
        c.dropped = true;
        c.listTracking = false;
        if (c.listScroll)
            ShowScrollBar(c.list, SB_VERT, (int)c.items.size() > rows);
        // Placed right under the field and shown without activation. If the list took the focus,
        // WM_KILLFOCUS in the combo would close it again.
        SetWindowPos(c.list, HWND_TOPMOST, wr.left, wr.bottom, w, rows * c.itemHeight + 2,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
        SyncListScroll(c);
        // With the capture the list sees presses anywhere on the thread's windows, which is how a
        // press outside it gets noticed and closes it.
        SetCapture(c.list);
        Redraw(h);
        Redraw(c.list);
        return;
    }
    // Cleared before ReleaseCapture, as that sends WM_CAPTURECHANGED to the list, which would
    // otherwise close it a second time as cancelled.
    c.dropped = false;
    c.listTracking = false;
    if (GetCapture() == c.list)
        ReleaseCapture();
    ShowWindow(c.list, SW_HIDE);
    int pick = c.hot;
    Redraw(h);
    if (ok) {
        // The parent gets CBN_SELCHANGE first, if the selection changed, then CBN_SELENDOK and
        // finally CBN_CLOSEUP. A cancel leaves cur as it is.
        if (pick >= 0 && pick != c.cur)
            Select(h, c, pick, true);
        Command(h, CBN_SELENDOK);
    } else {
        Command(h, CBN_SELENDCANCEL);
    }
    Command(h, CBN_CLOSEUP);
}

// Returns a row, -1 for the empty space below the last row, or -2 outside the list; the press
// handler treats the last two differently. With top 3 and itemHeight 16, y = 40 gives 3 + 2 = 5.
int RowAt(const Combo& c, HWND list, POINT pt) {
    RECT rc;
    GetClientRect(list, &rc);
    if (!PtInRect(&rc, pt))
        return -2;
    int i = c.top + pt.y / std::max(1, c.itemHeight);
    return i < (int)c.items.size() ? i : -1;
}

HWND ComboOfList(HWND list) {
    // In the list window this slot holds the combo's handle, not a state pointer. It is empty
    // until WM_CREATE of the combo fills it and again after WM_DESTROY clears it, and ListProc
    // then falls back to the default.
    return (HWND)GetWindowLongPtrA(list, kStateSlot);
}

LRESULT CALLBACK ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    HWND combo = ComboOfList(h);
    Combo* c = combo ? StateOf<Combo>(combo) : nullptr;
    if (!c)
        return DefWindowProcA(h, m, wp, lp);
    switch (m) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        if (hdc)
            PaintList(h, hdc, combo, *c);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        int i = RowAt(*c, h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // Outside the rows the last highlight stays, so leaving the list doesn't lose it.
        if (i >= 0 && i != c->hot) {
            c->hot = i;
            Redraw(h);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // A press on the list's scroll bar (the list holds the capture) scrolls it.
        POINT sp = pt;
        ClientToScreen(h, &sp);
        LRESULT hit = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(sp.x, sp.y));
        if (hit == HTVSCROLL) {
            SendMessageA(h, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(sp.x, sp.y));
            return 0;
        }
        int i = RowAt(*c, h, pt);
        // Any press outside the list cancels, including one on the combo itself, which comes here
        // because of the capture.
        if (i == -2) {
            // A press outside the list closes it; on the combo box it does no more.
            ShowDrop(combo, *c, false, false);
            return 0;
        }
        c->listTracking = true;
        if (i >= 0) {
            c->hot = i;
            Redraw(h);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!c->listTracking)
            return 0; // the release of the press that opened the list
        c->listTracking = false;
        int i = RowAt(*c, h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // A release off the rows leaves the list open with the press forgotten.
        if (i >= 0) {
            c->hot = i;
            ShowDrop(combo, *c, false, true);
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        // One row for each message, whatever the size of the wheel delta; just its sign is used.
        ScrollList(h, *c, c->top + ((short)HIWORD(wp) > 0 ? -1 : 1));
        return 0;
    case WM_VSCROLL: {
        int code = LOWORD(wp);
        // The track position means something for the two thumb codes alone, so it is asked for
        // just there. An empty result from RowAfterScroll leaves the list where it is.
        bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
        std::optional<int> to = RowAfterScroll(code, c->top, ListRows(*c), (int)c->items.size(),
                                               thumb ? TrackPos(h, SB_VERT) : 0);
        if (to)
            ScrollList(h, *c, *to);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // The capture has gone to another window, so the list closes without taking the highlight.
        // A change back to the list itself is let pass.
        if (c->dropped && (HWND)lp != h)
            ShowDrop(combo, *c, false, false);
        return 0;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

// Adds an item and returns its index. With strings lp is text, which is copied and may not be
// null; without strings lp itself is the item's data.
int Insert(HWND h, Combo& c, int at, LPARAM lp) {
    DWORD style = StyleOf(h);
    Item it;
    if (HasStrings(style)) {
        if (!lp)
            return CB_ERR;
        it.text = (const char*)lp;
    } else {
        it.data = (ULONG_PTR)lp;
    }
    // A position out of range appends, or sorts in when CBS_SORT applies; a valid position is used
    // as given even in a sorted combo. Equal texts keep their order of arrival: "b" put into a, b,
    // c goes to index 2.
    if (at < 0 || at > (int)c.items.size()) {
        at = (int)c.items.size();
        if ((style & CBS_SORT) && HasStrings(style)) {
            at = 0;
            while (at < (int)c.items.size() &&
                   lstrcmpiA(c.items[(size_t)at].text.c_str(), it.text.c_str()) <= 0)
                at++;
        }
    }
    c.items.insert(c.items.begin() + at, it);
    // Items from this place on move down by one, so the selection moves along: with cur 2 an
    // insertion at 1 makes it 3.
    if (c.cur >= at)
        c.cur++;
    if (c.dropped)
        Redraw(c.list);
    return at;
}

// Searches without regard to case, starting after the given index, wrapping round and trying that
// index last: with 4 items and after = 2 the order is 3, 0, 1, 2. An index out of range starts at
// 0. Null text or an empty combo gives CB_ERR.
int Find(const Combo& c, int after, const char* s, bool exact) {
    int n = (int)c.items.size();
    if (!s || !n)
        return CB_ERR;
    size_t len = strlen(s);
    int start = (after < -1 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; k++) {
        int i = (start + k) % n;
        const std::string& t = c.items[(size_t)i].text;
        if (exact ? strcasecmp(t.c_str(), s) == 0 : strncasecmp(t.c_str(), s, len) == 0)
            return i;
    }
    return CB_ERR;
}

// Asks the owner for the two heights, itemID -1 for the field and 0 for the list rows. The present
// values are filled in first, so an owner that doesn't answer keeps them. One height serves all
// rows.
void MeasureItems(HWND h, Combo& c) {
    HWND p = NotifyTarget(h);
    if (!p || !OwnerDrawn(StyleOf(h)))
        return;
    for (int id : {-1, 0}) {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = (UINT)GetDlgCtrlID(h);
        mis.itemID = (UINT)id;
        // The owner thinks in item heights, so the field's 6 pixel margin comes off before asking
        // and goes back on after.
        mis.itemHeight = (UINT)(id < 0 ? c.fieldHeight - 6 : c.itemHeight);
        SendMessageA(p, WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
        if (id < 0)
            c.fieldHeight = (int)mis.itemHeight + 6;
        else
            c.itemHeight = std::max(1, (int)mis.itemHeight);
    }
}

// Needs fieldHeight to be set first. As it asks for exactly that height, WM_WINDOWPOSCHANGING
// leaves dropHeight alone.
void FitHeight(HWND h, Combo& c) {
    RECT wr;
    GetWindowRect(h, &wr);
    SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, c.fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Step(HWND h, Combo& c, int to) {
    int n = (int)c.items.size();
    if (!n)
        return;
    Select(h, c, std::clamp(to, 0, n - 1), true);
}

LRESULT CALLBACK ComboProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Combo* c = Track<Combo>(h, m);
    if (!c)
        return DefWindowProcA(h, m, wp, lp);
    switch (m) {
    case WM_NCCREATE: {
        auto* cs = (CREATESTRUCTA*)lp;
        // The scroll bar styles belong to the list, not to the combo box's own frame.
        DWORD style = StyleOf(h);
        c->listScroll = (style & WS_VSCROLL) != 0;
        // Taken away before DefWindowProcA sees WM_NCCREATE; listScroll remembers the vertical one
        // for the list.
        if (style & (WS_VSCROLL | WS_HSCROLL))
            SetWindowLongA(h, GWL_STYLE, (LONG)(style & ~(WS_VSCROLL | WS_HSCROLL)));
        c->dropHeight = cs->cy;
        c->itemHeight = FontHeight(nullptr);
        c->fieldHeight = c->itemHeight + 8;
        return DefWindowProcA(h, m, wp, lp);
    }
    case WM_CREATE: {
        // Created hidden and with a token size; ShowDrop places and sizes it on each opening.
        // Returning -1 when this fails makes the creation of the combo fail too.
        c->list =
            CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, WC_COMBOLBOXA, "",
                            WS_POPUP | WS_BORDER, 0, 0, 10, 10, h, nullptr, nullptr, nullptr);
        if (!c->list)
            return -1;
        // Links the list to the combo. From here on ListProc can reach the shared state.
        SetWindowLongPtrA(c->list, kStateSlot, (LONG_PTR)h);
        MeasureItems(h, *c);
        FitHeight(h, *c);
        return 0;
    }
    case WM_DESTROY:
        if (c->list) {
            // Unlinked first, so messages sent while the list is being destroyed get default
            // handling and don't reach the combo.
            SetWindowLongPtrA(c->list, kStateSlot, 0);
            DestroyWindow(c->list);
            c->list = nullptr;
        }
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = (WINDOWPOS*)lp;
        // A new height is taken as the room for field and list together, while the window stays as
        // high as the field: a resize to 200 with fieldHeight 24 sets dropHeight to 200 and leaves
        // the window at 24.
        if (pos && !(pos->flags & SWP_NOSIZE) && pos->cy != c->fieldHeight) {
            c->dropHeight = pos->cy;
            pos->cy = c->fieldHeight;
        }
        return 0;
    }
    case WM_GETDLGCODE:
        // With the list open the combo asks for all keys, so that Enter and Escape close the list
        // and don't press a dialog's default or cancel button.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND:
        // PaintCombo covers the whole client area, so erasing first would just flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        if (hdc)
            PaintCombo(h, hdc, *c);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintCombo(h, (HDC)wp, *c);
        return 0;
    case WM_SETFONT: {
        c->font = (HFONT)wp;
        // Owner-drawn combos keep the heights their owner gave in WM_MEASUREITEM.
        if (!OwnerDrawn(StyleOf(h))) {
            c->itemHeight = FontHeight(c->font);
            c->fieldHeight = c->itemHeight + 8;
            FitHeight(h, *c);
        }
        if (lp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT:
        return (LRESULT)c->font;
    case WM_SETFOCUS:
        c->focus = true;
        Redraw(h);
        Command(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        c->focus = false;
        if (c->dropped)
            ShowDrop(h, *c, false, false);
        Redraw(h);
        Command(h, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wp && c->dropped)
            ShowDrop(h, *c, false, false);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != h)
            SetFocus(h);
        // Meant for the closed combo: while the list is open its capture takes the presses.
        ShowDrop(h, *c, !c->dropped, false);
        return 0;
    case WM_KEYDOWN: {
        int n = (int)c->items.size();
        int rows = ListRows(*c);
        switch (wp) {
        case VK_F4:
            ShowDrop(h, *c, !c->dropped, true);
            return 0;
        case VK_RETURN:
            if (c->dropped)
                ShowDrop(h, *c, false, true);
            return 0;
        case VK_ESCAPE:
            if (c->dropped)
                ShowDrop(h, *c, false, false);
            return 0;
        case VK_UP:
        case VK_LEFT:
            // Without a selection the first item is chosen. Step keeps the index in range, so at
            // the first item this changes nothing.
            Step(h, *c, c->cur < 0 ? 0 : c->cur - 1);
            return 0;
        case VK_DOWN:
        case VK_RIGHT:
            Step(h, *c, c->cur + 1);
            return 0;
        case VK_HOME:
            Step(h, *c, 0);
            return 0;
        case VK_END:
            Step(h, *c, n - 1);
            return 0;
        case VK_PRIOR:
            // Moves by one row less than a page, so one row stays in common: with 5 rows, cur 10
            // goes to 6 here and to 14 on VK_NEXT.
            Step(h, *c, c->cur - rows + 1);
            return 0;
        case VK_NEXT:
            Step(h, *c, (c->cur < 0 ? 0 : c->cur) + rows - 1);
            return 0;
        default:
            return 0;
        }
    }
    case WM_SYSKEYDOWN:
        if (wp == VK_DOWN || wp == VK_UP) {
            ShowDrop(h, *c, !c->dropped, true);
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    case WM_CHAR: {
        unsigned ch = (unsigned)wp;
        if (ch < 0x20 || !HasStrings(StyleOf(h)))
            return 0;
        char s[2] = {(char)ch, 0};
        // Starts after the current item, so pressing the same letter again goes through the items
        // that begin with it and wraps round.
        int i = Find(*c, c->cur, s, false);
        if (i >= 0)
            Select(h, *c, i, true);
        return 0;
    }
    case WM_SETTEXT: {
        // Setting the text selects the item that matches it in full; text that isn't in the list
        // is refused and the selection stays.
        int i = Find(*c, -1, (const char*)lp, true);
        if (i < 0)
            return CB_ERR;
        Select(h, *c, i, false);
        return TRUE;
    }
    case CB_ADDSTRING:
        return Insert(h, *c, -1, lp);
    case CB_INSERTSTRING:
        return Insert(h, *c, (int)wp < 0 ? (int)c->items.size() : (int)wp, lp);
    case CB_DELETESTRING: {
        int i = (int)wp;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        if (OwnerDrawn(StyleOf(h))) {
            DELETEITEMSTRUCT ds{ODT_COMBOBOX, (UINT)GetDlgCtrlID(h), (UINT)i, h,
                                c->items[(size_t)i].data};
            // Sent before the item is erased, so its index and data are still valid when the owner
            // frees what belongs to it.
            if (HWND p = NotifyTarget(h))
                SendMessageA(p, WM_DELETEITEM, ds.CtlID, (LPARAM)&ds);
        }
        c->items.erase(c->items.begin() + i);
        // Deleting the selected item leaves no selection and clears the window text; deleting one
        // before it shifts the index so it stays on its item.
        if (c->cur == i) {
            c->cur = -1;
            SyncText(h, *c);
        } else if (c->cur > i) {
            c->cur--;
        }
        c->hot = c->cur;
        InvalidateRect(h, nullptr, FALSE);
        return (LRESULT)c->items.size();
    }
    case CB_RESETCONTENT:
        // Removes items from the end through the single delete, so each owner-drawn item gets its
        // WM_DELETEITEM and no other item has to move.
        while (!c->items.empty())
            ComboProc(h, CB_DELETESTRING, c->items.size() - 1, 0);
        return CB_OKAY;
    case CB_GETCOUNT:
        return (LRESULT)c->items.size();
    case CB_GETCURSEL:
        return c->cur;
    case CB_SETCURSEL: {
        int i = (int)wp;
        // Index -1 is the usual way to clear the selection, and CB_ERR is returned for it as well
        // as for a bad index.
        if (i < 0 || i >= (int)c->items.size()) {
            Select(h, *c, -1, false);
            return CB_ERR;
        }
        Select(h, *c, i, false);
        return i;
    }
    case CB_GETLBTEXT: {
        int i = (int)wp;
        if (i < 0 || i >= (int)c->items.size() || !lp)
            return CB_ERR;
        // Without strings the buffer receives the item's data value, so it must hold a ULONG_PTR.
        if (!HasStrings(StyleOf(h))) {
            memcpy((void*)lp, &c->items[(size_t)i].data, sizeof(ULONG_PTR));
            return sizeof(ULONG_PTR);
        }
        const std::string& t = c->items[(size_t)i].text;
        // Copies the terminator too. The message carries no buffer size, so the caller needs room
        // for CB_GETLBTEXTLEN plus one.
        memcpy((char*)lp, t.c_str(), t.size() + 1);
        return (LRESULT)t.size();
    }
    case CB_GETLBTEXTLEN: {
        int i = (int)wp;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        return HasStrings(StyleOf(h)) ? (LRESULT)c->items[(size_t)i].text.size()
                                      : (LRESULT)sizeof(ULONG_PTR);
    }
    case CB_GETITEMDATA: {
        int i = (int)wp;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        return (LRESULT)c->items[(size_t)i].data;
    }
    case CB_SETITEMDATA: {
        int i = (int)wp;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        c->items[(size_t)i].data = (ULONG_PTR)lp;
        return TRUE;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return Find(*c, (int)wp, (const char*)lp, m == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = Find(*c, (int)wp, (const char*)lp, false);
        // A failed search leaves the selection as it is. The parent isn't notified, as the program
        // made the choice.
        if (i >= 0)
            Select(h, *c, i, false);
        return i;
    }
    case CB_SHOWDROPDOWN:
        ShowDrop(h, *c, wp != 0, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!lp)
            return CB_ERR;
        RECT wr;
        GetWindowRect(h, &wr);
        // Reports field and list together at the height asked for, which can be more than the list
        // really takes when it has few items.
        wr.bottom = wr.top + c->dropHeight;
        *(RECT*)lp = wr;
        return TRUE;
    }
    case CB_GETCOMBOBOXINFO: {
        auto* info = (COMBOBOXINFO*)lp;
        if (!info || info->cbSize != sizeof(COMBOBOXINFO))
            return FALSE;
        RECT rc;
        GetClientRect(h, &rc);
        InflateRect(&rc, -2, -2);
        info->rcItem = FieldRect(h);
        // The same rectangle that PaintCombo computes for the button; the two have to change
        // together.
        info->rcButton = RECT{rc.right - kButtonWidth, rc.top, rc.right, rc.bottom};
        info->stateButton = c->dropped ? STATE_SYSTEM_PRESSED : 0;
        info->hwndCombo = h;
        // There is no edit child, so the combo stands in as its own item window.
        info->hwndItem = h;
        info->hwndList = c->list;
        return TRUE;
    }
    case CB_GETITEMHEIGHT:
        return (int)wp == -1 ? c->fieldHeight - 6 : c->itemHeight;
    case CB_SETITEMHEIGHT: {
        int v = (int)LOWORD(lp);
        if (v <= 0 || v > 255)
            return CB_ERR;
        if ((int)wp == -1) {
            // Index -1 means the field and takes effect at once through FitHeight: 18 makes the
            // window 24 high, and CB_GETITEMHEIGHT gives 18 again. Other indexes set the common
            // height of all rows.
            c->fieldHeight = v + 6;
            FitHeight(h, *c);
        } else {
            c->itemHeight = v;
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(h, &wr);
        // The list is at least as wide as the combo, as in ShowDrop, so a smaller droppedWidth has
        // no effect.
        return std::max((int)(wr.right - wr.left), c->droppedWidth);
    }
    case CB_SETDROPPEDWIDTH:
        c->droppedWidth = (int)wp;
        return std::max(c->droppedWidth, (int)SendMessageA(h, CB_GETDROPPEDWIDTH, 0, 0));
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

// Both classes are needed before a combo is created, since its WM_CREATE makes the list by class
// name. CS_SAVEBITS lets the system restore what the list covered for a short time.
void RegisterCombo() {
    RegisterControlClass(WC_COMBOBOXA, ComboProc, CS_DBLCLKS);
    RegisterControlClass(WC_COMBOLBOXA, ListProc, CS_SAVEBITS);
}

} // namespace marvane::ctl

// Checks the size field and the window class before sending, because the same message number can
// mean something else to another class. The outcome is also left in the last error, which is
// ERROR_SUCCESS when the combo answered.
extern "C" BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi) {
    char cls[32] = "";
    if (!pcbi || pcbi->cbSize != sizeof(COMBOBOXINFO) ||
        !GetClassNameA(hwndCombo, cls, sizeof cls) || lstrcmpiA(cls, WC_COMBOBOXA) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL ok = (BOOL)SendMessageA(hwndCombo, CB_GETCOMBOBOXINFO, 0, (LPARAM)pcbi);
    SetLastError(ok ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER);
    return ok;
}
