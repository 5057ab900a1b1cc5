// The list box class: single, multiple and extended selection, sorted and owner-drawn (fixed and
// variable) items, mouse and keyboard selection, scrolling with the window scroll bars.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace marvane::ctl {
namespace {

// One row of the list. HasStrings decides which member takes the lParam of an insert: text gets a
// copy of the string, otherwise the raw value goes into data and text stays empty.
struct Item {
    std::string text;
    ULONG_PTR data = 0;
    // Set in multiple and extended lists. A single-selection list keeps its selection in
    // ListBox::cur, and Selected picks the right source.
    bool selected = false;
    // Filled by Measure on insert or by LB_SETITEMHEIGHT. It stays 0 in lists of fixed height,
    // where HeightOf does not read it.
    int height = 0; // LBS_OWNERDRAWVARIABLE
};

// The state of one list box window. cur, caret, anchor and top are indexes into items, so code
// that adds or removes items must shift or clamp them in the same step.
struct ListBox {
    std::vector<Item> items;
    // -1 means nothing is selected, the same value as LB_ERR, so LB_GETCURSEL can return it as it
    // is.
    int cur = -1;    // the selection of a single-selection list
    int caret = 0;   // the item with the focus rectangle
    int anchor = -1; // where a range selection starts
    int top = 0;     // first visible item
    // ClampTop keeps it between 0 and extent minus the client width.
    int left = 0;    // horizontal scroll offset in pixels
    int extent = 0;  // LB_SETHORIZONTALEXTENT
    // The row height of a fixed-height list, and the fallback of HeightOf for an index that is not
    // valid.
    int itemHeight = 0;
    bool focus = false;
    bool tracking = false; // the mouse button is held after a press in the list
    bool vscroll = false;  // created with WS_VSCROLL / WS_HSCROLL
    bool hscroll = false;
    std::vector<int> tabs; // LB_SETTABSTOPS, in dialog units (empty: every 32)
    HFONT font = nullptr;
};

// Draws a line with its tabs at the list's tab stops (LBS_USETABSTOPS), from r.left.
void DrawTabbed(HDC hdc, const ListBox& l, const std::string& text, const RECT& r) {
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    // A horizontal dialog unit is a quarter of the average character width: with 8-pixel
    // characters, 32 units are 32 * 8 / 4 = 64 pixels.
    auto px = [&](int dlu) { return dlu * std::max(1, (int)tm.tmAveCharWidth) / 4; };
    // Returns a position strictly right of x, so a tab moves the text on even when it already ends
    // on a stop.
    auto nextStop = [&](int x) {
        // No stop or a single one means evenly spaced stops. With a step of 64, x = 70 gives (1 +
        // 1) * 64 = 128, and x = 64 gives 128 too.
        if (l.tabs.size() <= 1) {
            int step = std::max(1, px(l.tabs.empty() ? 32 : l.tabs[0]));
            return (x / step + 1) * step;
        }
        // Takes the first stop in list order that lies beyond x, so the stops are expected in
        // ascending order.
        for (int stop : l.tabs)
            if (px(stop) > x)
                return px(stop);
        return x + std::max(1, (int)tm.tmAveCharWidth); // past the last stop: one character
    };
    // Measured from r.left and not from the window edge, so the columns move along with the text
    // when the list is scrolled sideways.
    int x = 0;
    size_t from = 0;
    // The <= allows a last pass with from == text.size() when the text ends in a tab; find then
    // returns npos and the loop breaks.
    while (from <= text.size()) {
        size_t tab = text.find('\t', from);
        size_t end = tab == std::string::npos ? text.size() : tab;
        RECT seg{r.left + x, r.top, r.right, r.bottom};
        // A piece that is empty or starts beyond the right edge is not drawn, but its tab still
        // counts for the position of the next piece.
        if (seg.left < seg.right && end > from)
            DrawTextA(hdc, text.c_str() + from, (int)(end - from), &seg,
                      DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        if (tab == std::string::npos)
            break;
        SIZE sz{};
        GetTextExtentPoint32A(hdc, text.c_str() + from, (int)(end - from), &sz);
        x = nextStop(x + sz.cx);
        from = tab + 1;
    }
}

constexpr int kWheelRows = 3;

enum class Sel { Single, Multiple, Extended, None };

// The order of the tests sets the precedence: LBS_NOSEL wins over LBS_EXTENDEDSEL, which wins over
// LBS_MULTIPLESEL. A style with both of the last two is Extended.
Sel SelKind(DWORD style) {
    if (style & LBS_NOSEL)
        return Sel::None;
    if (style & LBS_EXTENDEDSEL)
        return Sel::Extended;
    if (style & LBS_MULTIPLESEL)
        return Sel::Multiple;
    return Sel::Single;
}

bool OwnerDrawn(DWORD style) {
    return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Tells how an lParam is to be read: as a string pointer when true, as a plain item value when
// false. Insert, Find, Compare and LB_GETTEXT must agree on this.
bool HasStrings(DWORD style) {
    return !OwnerDrawn(style) || (style & LBS_HASSTRINGS);
}

bool Variable(DWORD style) {
    return (style & LBS_OWNERDRAWVARIABLE) != 0;
}

// Measures on a screen DC, so it also works during WM_NCCREATE. The old font is selected back
// before the DC is released.
int FontHeight(HFONT f) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(f));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

int Count(const ListBox& l) {
    return (int)l.items.size();
}

bool Valid(const ListBox& l, int i) {
    return i >= 0 && i < Count(l);
}

// Never returns less than 1, so the loops that add up heights make progress even for an item that
// has not been measured yet.
int HeightOf(HWND h, const ListBox& l, int i) {
    if (Variable(StyleOf(h)) && Valid(l, i))
        return std::max(1, l.items[(size_t)i].height);
    return std::max(1, l.itemHeight);
}

RECT Client(HWND h) {
    RECT rc;
    GetClientRect(h, &rc);
    return rc;
}

// Items that fit wholly from `from` on (at least one).
int RowsFrom(HWND h, const ListBox& l, int from) {
    int room = Client(h).bottom;
    if (!Variable(StyleOf(h)))
        return std::max(1, room / std::max(1, l.itemHeight));
    // Variable rows are subtracted one by one. Heights 20, 30 and 60 in 100 pixels leave 80, then
    // 50, then -10, so two items fit.
    int n = 0;
    for (int i = std::max(0, from); i < Count(l); i++) {
        room -= HeightOf(h, l, i);
        if (room < 0)
            break;
        n++;
    }
    return std::max(1, n);
}

// The largest top index that still fills the list.
int MaxTop(HWND h, const ListBox& l) {
    // 20 items with room for 6 give 14, which shows items 14 to 19.
    if (!Variable(StyleOf(h)))
        return std::max(0, Count(l) - RowsFrom(h, l, 0));
    // Walks up from the end for as long as the next item still fits wholly.
    int room = Client(h).bottom;
    int i = Count(l);
    while (i > 0 && room - HeightOf(h, l, i - 1) >= 0)
        room -= HeightOf(h, l, --i);
    // If even the last item is taller than the window, i is still Count, one past the end; the min
    // brings it back to the last item. An empty list gives 0.
    return std::min(i, std::max(0, Count(l) - 1));
}

// Client coordinates of item i relative to the current scroll position. Items above top get a
// negative y, so the result is usable for items that are not visible.
RECT ItemRect(HWND h, const ListBox& l, int i) {
    RECT rc = Client(h);
    int y = 0;
    if (Variable(StyleOf(h))) {
        if (i >= l.top)
            for (int k = l.top; k < i; k++)
                y += HeightOf(h, l, k);
        else
            for (int k = i; k < l.top; k++)
                y -= HeightOf(h, l, k);
    } else {
        y = (i - l.top) * std::max(1, l.itemHeight);
    }
    // A row is at least as wide as the client area, so its background leaves no gap at the right.
    // With a client width of 200, extent 500 and left 100 the row runs from -100 to 400.
    int right = std::max((int)rc.right, l.extent) - l.left;
    return RECT{-l.left, y, right, y + HeightOf(h, l, i)};
}

// Index of the item at a client point's height (clamped to the items), and whether the point
// lies outside the items.
int ItemAt(HWND h, const ListBox& l, POINT pt, bool* outside) {
    RECT rc = Client(h);
    *outside = pt.x < 0 || pt.x >= rc.right || pt.y < 0 || pt.y >= rc.bottom;
    if (l.items.empty()) {
        *outside = true;
        return 0;
    }
    // A point above the window yields the item just before the first visible one, so that
    // selecting it scrolls up by one.
    if (pt.y < 0) {
        *outside = true;
        return std::max(0, l.top - 1);
    }
    // The x position plays no part from here on. The walk continues below the client area, so a
    // point there can give an item that is not visible, with *outside already true.
    int y = 0;
    for (int i = l.top; i < Count(l); i++) {
        int hgt = HeightOf(h, l, i);
        if (pt.y < y + hgt)
            return i;
        y += hgt;
    }
    *outside = true;
    return Count(l) - 1;
}

// Copies the scroll state into the window's scroll bars. Must run after a change to the item
// count, heights, top, left or extent; Redraw does so for its callers.
void SyncScroll(HWND h, ListBox& l) {
    // Showing or hiding a bar resizes the client area, which sends WM_SIZE and leads back here
    // through Redraw. The flag stops that recursion.
    static thread_local bool busy = false;
    if (busy)
        return;
    busy = true;
    DWORD style = StyleOf(h);
    UINT disable = (style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0;
    if (l.vscroll) {
        // The range is inclusive and the page size counts against it, so the highest reachable
        // position is max - page + 1: 20 items and 6 rows give 19 - 6 + 1 = 14, as in MaxTop.
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | disable,
                      0,
                      std::max(0, Count(l) - 1),
                      (UINT)RowsFrom(h, l, l.top),
                      l.top,
                      0};
        SetScrollInfo(h, SB_VERT, &si, FALSE);
    }
    // The horizontal bar works in pixels, where the vertical one counts items.
    if (l.hscroll) {
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS | disable,
                      0,
                      std::max(0, l.extent - 1),
                      (UINT)Client(h).right,
                      l.left,
                      0};
        SetScrollInfo(h, SB_HORZ, &si, FALSE);
    }
    // The bars are drawn with the next paint, once however many changes come first.
    if (l.vscroll || l.hscroll)
        RedrawWindow(h, &kNoClient, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    busy = false;
}

// LBS_NOREDRAW holds back just the invalidation of the client area; the scroll bars are brought up
// to date in either case.
void Redraw(HWND h, ListBox& l) {
    SyncScroll(h, l);
    if (!(StyleOf(h) & LBS_NOREDRAW))
        InvalidateRect(h, nullptr, TRUE);
}

// Needed whenever items, heights, the window size or the extent change, since a smaller range can
// leave top or left beyond its end. Both upper bounds are at least 0, as std::clamp requires.
void ClampTop(HWND h, ListBox& l) {
    l.top = std::clamp(l.top, 0, MaxTop(h, l));
    l.left = std::clamp(l.left, 0, std::max(0, l.extent - (int)Client(h).right));
}

// Takes an index out of range as well, because ClampTop corrects it; scrolling code can therefore
// add and subtract freely.
void SetTop(HWND h, ListBox& l, int top) {
    int old = l.top;
    l.top = top;
    ClampTop(h, l);
    if (old != l.top)
        Redraw(h, l);
    else
        SyncScroll(h, l);
}

// Scrolls as little as possible: an item above the view becomes the first row, one below it
// becomes the last whole row.
void EnsureVisible(HWND h, ListBox& l, int i) {
    if (!Valid(l, i))
        return;
    if (i < l.top) {
        SetTop(h, l, i);
        return;
    }
    int top = l.top;
    // RowsFrom is asked again for each top because variable rows differ. With 6 fixed rows, top 0
    // and i = 9, it stops at 4, as 4 + 6 > 9. The test top < i ends the loop when the item is
    // taller than the window.
    while (top < i && i >= top + RowsFrom(h, l, top))
        top++;
    SetTop(h, l, top);
}

bool Selected(const ListBox& l, Sel kind, int i) {
    if (!Valid(l, i))
        return false;
    return kind == Sel::Single ? l.cur == i : l.items[(size_t)i].selected;
}

// For notifications that depend on LBS_NOTIFY. The focus notifications call Command directly and
// are sent without that style.
void Notify(HWND h, WORD code) {
    if (StyleOf(h) & LBS_NOTIFY)
        Command(h, code);
}

// ---- Drawing ------------------------------------------------------------------------------------

void DrawItem(HWND h, HDC hdc, ListBox& l, int i, const RECT& r, HBRUSH bg) {
    DWORD style = StyleOf(h);
    Sel kind = SelKind(style);
    bool sel = Selected(l, kind, i);
    bool caret = l.focus && i == l.caret;
    bool enabled = IsWindowEnabled(h) != FALSE;
    // For an owner-drawn list the parent paints the whole row, background and focus included, so
    // nothing else is drawn here.
    if (OwnerDrawn(style)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemID = (UINT)i;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            (sel ? ODS_SELECTED : 0) | (caret ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = hdc;
        dis.rcItem = r;
        dis.itemData = Valid(l, i) ? l.items[(size_t)i].data : 0;
        if (HWND p = NotifyTarget(h))
            SendMessageA(p, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        return;
    }
    // Saved and put back below, because the DC is used for the following rows too and they would
    // otherwise inherit the highlight or grey colour.
    COLORREF text = GetTextColor(hdc);
    if (sel) {
        FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        FillRect(hdc, &r, bg);
        if (!enabled)
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    }
    RECT tr = r;
    tr.left += 2;
    const std::string& t = l.items[(size_t)i].text;
    if (style & LBS_USETABSTOPS)
        DrawTabbed(hdc, l, t, tr);
    else
        DrawTextA(hdc, t.c_str(), (int)t.size(), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    SetTextColor(hdc, text);
    // DrawFocusRect inverts pixels, so it comes after the background and text are in place;
    // drawing it a second time would erase it.
    if (caret)
        DrawFocusRect(hdc, &r);
}

void Paint(HWND h, HDC hdc, ListBox& l) {
    RECT rc = Client(h);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(l.font));
    // The parent can set the text colour of the DC while it handles this message, and DrawItem
    // takes its normal text colour from there. Hence the call comes before the rows.
    HBRUSH bg = CtlColor(h, hdc, WM_CTLCOLORLISTBOX);
    int mode = SetBkMode(hdc, TRANSPARENT);
    int y = 0;
    // Stops at the first row that would start below the window, so a row that is partly visible at
    // the bottom is still drawn.
    for (int i = l.top; i < Count(l) && y < rc.bottom; i++) {
        RECT r = ItemRect(h, l, i);
        DrawItem(h, hdc, l, i, r, bg);
        y = r.bottom;
    }
    // The rows have painted their own background, so just the strip below the last one is left to
    // fill.
    RECT rest{rc.left, y, rc.right, rc.bottom};
    if (rest.bottom > rest.top)
        FillRect(hdc, &rest, bg);
    // An empty list shows the focus on its first row.
    if (l.items.empty() && l.focus && !OwnerDrawn(StyleOf(h))) {
        RECT r{0, 0, rc.right, std::max(1, l.itemHeight)};
        DrawFocusRect(hdc, &r);
    }
    SetBkMode(hdc, mode);
    SelectObject(hdc, oldFont);
}

// ---- Items --------------------------------------------------------------------------------------

int Compare(HWND h, const Item& a, const Item& b) {
    DWORD style = StyleOf(h);
    if (HasStrings(style))
        return strcasecmp(a.text.c_str(), b.text.c_str());
    COMPAREITEMSTRUCT cis{};
    cis.CtlType = ODT_LISTBOX;
    cis.CtlID = (UINT)GetDlgCtrlID(h);
    cis.hwndItem = h;
    // The items are passed by their data and not by position, as one of them is not in the list
    // yet.
    cis.itemID1 = (UINT)-1;
    cis.itemData1 = a.data;
    cis.itemID2 = (UINT)-1;
    cis.itemData2 = b.data;
    HWND p = NotifyTarget(h);
    return p ? (int)SendMessageA(p, WM_COMPAREITEM, cis.CtlID, (LPARAM)&cis) : 0;
}

int Measure(HWND h, int index, ULONG_PTR data) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = (UINT)GetDlgCtrlID(h);
    mis.itemID = (UINT)index;
    // Preset before asking, so a parent that does not answer WM_MEASUREITEM leaves a usable height
    // of one text line.
    mis.itemHeight = (UINT)FontHeight(nullptr);
    mis.itemData = data;
    if (HWND p = NotifyTarget(h))
        SendMessageA(p, WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
    return std::max(1, (int)mis.itemHeight);
}

// Returns the index of the new item, or LB_ERR for a null string. An index out of range, such as
// -1, appends; with `sorted` the index is not used at all.
int Insert(HWND h, ListBox& l, int at, LPARAM lp, bool sorted) {
    DWORD style = StyleOf(h);
    Item it;
    if (HasStrings(style)) {
        if (!lp)
            return LB_ERR;
        it.text = (const char*)lp;
    } else {
        it.data = (ULONG_PTR)lp;
    }
    if (at < 0 || at > Count(l))
        at = Count(l);
    // In the comparison a is the new item. Adding "b" to "a", "b", "b", "c" gives index 3, so
    // equal items keep the order in which they were added.
    if (sorted) // after the last item that does not sort after it (the items are in order)
        at = (int)(std::upper_bound(
                       l.items.begin(), l.items.end(), it,
                       [&](const Item& a, const Item& b) { return Compare(h, a, b) < 0; }) -
                   l.items.begin());
    l.items.insert(l.items.begin() + at, it);
    // The indexes keep pointing at the same items as before. A value of -1 is not touched, because
    // `at` is never negative.
    if (l.cur >= at)
        l.cur++;
    if (l.anchor >= at)
        l.anchor++;
    // Count already includes the new item, so the test leaves the caret on 0 when the first item
    // enters an empty list.
    if (l.caret >= at && Count(l) > 1)
        l.caret++;
    // The item is already in the list at this point, so the parent can look it up by its index
    // while it measures.
    if (Variable(style))
        l.items[(size_t)at].height = Measure(h, at, it.data);
    Redraw(h, l);
    return at;
}

// Tells the parent that an item goes away, so that it can free what data refers to. Must run while
// the item is still in the list. Plain lists with zero data send nothing.
void SendDelete(HWND h, const ListBox& l, int i) {
    ULONG_PTR data = l.items[(size_t)i].data;
    if (!data && !OwnerDrawn(StyleOf(h)))
        return;
    DELETEITEMSTRUCT ds{ODT_LISTBOX, (UINT)GetDlgCtrlID(h), (UINT)i, h, data};
    if (HWND p = NotifyTarget(h))
        SendMessageA(p, WM_DELETEITEM, ds.CtlID, (LPARAM)&ds);
}

// Returns the number of items left, or LB_ERR when i is not valid.
int Delete(HWND h, ListBox& l, int i) {
    if (!Valid(l, i))
        return LB_ERR;
    SendDelete(h, l, i);
    // The parent ran during SendDelete and may have changed the list, so the index is checked
    // again before the erase.
    if (!Valid(l, i))
        return LB_ERR;
    l.items.erase(l.items.begin() + i);
    // Deleting the selected item clears the selection; an item further down moves up by one. The
    // anchor follows the same rule.
    if (l.cur == i)
        l.cur = -1;
    else if (l.cur > i)
        l.cur--;
    if (l.anchor == i)
        l.anchor = -1;
    else if (l.anchor > i)
        l.anchor--;
    // The caret stays on its position, which now holds the next item, unless it was behind the
    // deleted item or past the new end. With 5 items and caret 4, deleting item 4 moves it to 3.
    if (l.caret > i || l.caret >= Count(l))
        l.caret = std::max(0, l.caret - 1);
    ClampTop(h, l);
    Redraw(h, l);
    return Count(l);
}

// The parent is told about all items first and the list is cleared afterwards, so each index it
// receives still fits the list.
void Reset(HWND h, ListBox& l) {
    for (int i = 0; i < Count(l); i++)
        SendDelete(h, l, i);
    l.items.clear();
    l.cur = -1;
    l.caret = 0;
    l.anchor = -1;
    l.top = 0;
    Redraw(h, l);
}

// Case-insensitive search from the item after `after`, wrapping; exact or by prefix. Items
// without strings match by their data.
int Find(HWND h, const ListBox& l, int after, LPARAM lp, bool exact) {
    int n = Count(l);
    if (n == 0)
        return LB_ERR;
    bool strings = HasStrings(StyleOf(h));
    if (strings && !lp)
        return LB_ERR;
    const char* s = strings ? (const char*)lp : nullptr;
    size_t len = s ? std::strlen(s) : 0;
    // With 5 items and after = 2 the order is 3, 4, 0, 1, 2: the starting item itself comes last
    // and is found when it is the sole match. An `after` out of range, such as -1, starts at 0.
    int start = (after < 0 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; k++) {
        int i = (start + k) % n;
        const Item& it = l.items[(size_t)i];
        if (!strings) {
            if (it.data == (ULONG_PTR)lp)
                return i;
            continue;
        }
        if (exact ? strcasecmp(it.text.c_str(), s) == 0 : strncasecmp(it.text.c_str(), s, len) == 0)
            return i;
    }
    return LB_ERR;
}

// ---- Selection ----------------------------------------------------------------------------------

// Selects exactly the items from a to b (either order) in a multiple-selection list; true when
// anything changed.
bool SelectRangeOnly(ListBox& l, int a, int b) {
    if (a > b)
        std::swap(a, b);
    bool changed = false;
    for (int i = 0; i < Count(l); i++) {
        bool s = i >= a && i <= b;
        changed |= l.items[(size_t)i].selected != s;
        l.items[(size_t)i].selected = s;
    }
    return changed;
}

// Changes the items from a to b and leaves the others alone. The range is clipped to the list: for
// an empty list, 0 to -1 is swapped to -1 to 0, and the loop runs from 0 to -1, so not at all.
bool SetRange(ListBox& l, int a, int b, bool on) {
    if (a > b)
        std::swap(a, b);
    bool changed = false;
    for (int i = std::max(0, a); i <= std::min(b, Count(l) - 1); i++) {
        changed |= l.items[(size_t)i].selected != on;
        l.items[(size_t)i].selected = on;
    }
    return changed;
}

// Repaints just when it has to scroll, so callers follow it with Redraw to move the focus
// rectangle.
void SetCaret(HWND h, ListBox& l, int i) {
    if (!Valid(l, i))
        return;
    l.caret = i;
    EnsureVisible(h, l, i);
}

// The user moves to item i (mouse or keys): what gets selected depends on the selection kind
// and the modifier keys. Sends LBN_SELCHANGE when the selection changed.
void UserSelect(HWND h, ListBox& l, int i, bool shift, bool ctrl, bool toggle) {
    if (!Valid(l, i))
        return;
    Sel kind = SelKind(StyleOf(h));
    bool changed = false;
    switch (kind) {
    case Sel::None:
        break;
    case Sel::Single:
        changed = l.cur != i;
        l.cur = i;
        break;
    case Sel::Multiple:
        // Without toggle, a multiple-selection list moves its caret and keeps its selection.
        if (toggle) {
            l.items[(size_t)i].selected = !l.items[(size_t)i].selected;
            changed = true;
        }
        break;
    case Sel::Extended:
        if (toggle) {
            l.items[(size_t)i].selected = !l.items[(size_t)i].selected;
            // The toggled item becomes the start of a later shift selection.
            l.anchor = i;
            changed = true;
        } else if (shift) {
            // Without an anchor the range starts at the caret. This needs the old caret, which is
            // why SetCaret comes after the switch.
            if (l.anchor < 0)
                l.anchor = l.caret;
            // With Ctrl the range is added to the selection; without it the range replaces the
            // selection.
            if (ctrl)
                changed = SetRange(l, l.anchor, i, true);
            else
                changed = SelectRangeOnly(l, l.anchor, i);
        } else if (!ctrl) {
            changed = SelectRangeOnly(l, i, i);
            l.anchor = i;
        }
        break;
    }
    SetCaret(h, l, i);
    Redraw(h, l);
    // Sent last, when the state is complete, as the parent may read the list or destroy the window
    // in response. Callers that go on afterwards must check IsWindow.
    if (changed)
        Notify(h, LBN_SELCHANGE);
}

bool KeyDown(HWND h, ListBox& l, UINT vk) {
    if (l.items.empty())
        return false;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    Sel kind = SelKind(StyleOf(h));
    // In a single-selection list the keys move from the selected item, which a program may have
    // set apart from the caret.
    int from = kind == Sel::Single && l.cur >= 0 ? l.cur : l.caret;
    int rows = RowsFrom(h, l, l.top);
    int to;
    switch (vk) {
    case VK_UP:
    case VK_LEFT:
        to = from - 1;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        to = from + 1;
        break;
    // A page is one row less than what fits, so one row of the old page stays in view: 6 rows move
    // by 5.
    case VK_PRIOR:
        to = from - std::max(1, rows - 1);
        break;
    case VK_NEXT:
        to = from + std::max(1, rows - 1);
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = Count(l) - 1;
        break;
    case VK_SPACE:
        // Space toggles the caret item in a multiple-selection list, and together with Ctrl in an
        // extended one. Elsewhere it is consumed without effect.
        if (kind == Sel::Multiple || (kind == Sel::Extended && ctrl))
            UserSelect(h, l, l.caret, false, false, true);
        return true;
    default:
        return false;
    }
    to = std::clamp(to, 0, Count(l) - 1);
    // Moving and selecting are separate in a multiple-selection list: arrows move the caret, and
    // Space selects.
    if (kind == Sel::Multiple) {
        SetCaret(h, l, to);
        Redraw(h, l);
        return true;
    }
    // With nothing selected, the first arrow key selects the caret item itself. With the caret on
    // 0, Down would otherwise skip to item 1.
    if (kind == Sel::Single && l.cur < 0 && (vk == VK_DOWN || vk == VK_UP))
        to = std::clamp(l.caret, 0, Count(l) - 1);
    UserSelect(h, l, to, shift, ctrl, false);
    return true;
}

// Jumps to the next item that begins with the typed character. The search starts behind the
// current item and wraps, so typing the same letter again steps through the matches.
void CharSelect(HWND h, ListBox& l, char ch) {
    if (!HasStrings(StyleOf(h)) || l.items.empty())
        return;
    char s[2] = {ch, 0};
    Sel kind = SelKind(StyleOf(h));
    int from = kind == Sel::Single ? l.cur : l.caret;
    int i = Find(h, l, from, (LPARAM)s, false);
    if (i < 0)
        return;
    if (kind == Sel::Multiple) {
        SetCaret(h, l, i);
        Redraw(h, l);
    } else {
        UserSelect(h, l, i, false, false, false);
    }
}

void VScroll(HWND h, ListBox& l, int code) {
    // The track position has a meaning just for the two thumb codes, so it is not queried for the
    // others.
    bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
    std::optional<int> to = RowAfterScroll(code, l.top, RowsFrom(h, l, l.top), Count(l),
                                           thumb ? TrackPos(h, SB_VERT) : 0);
    if (to)
        SetTop(h, l, *to);
}

void HScroll(HWND h, ListBox& l, int code) {
    int page = std::max(1, (int)Client(h).right);
    int left = l.left;
    switch (code) {
    case SB_LINELEFT:
        left -= 8;
        break;
    case SB_LINERIGHT:
        left += 8;
        break;
    case SB_PAGELEFT:
        left -= page;
        break;
    case SB_PAGERIGHT:
        left += page;
        break;
    case SB_LEFT:
        left = 0;
        break;
    case SB_RIGHT:
        // Beyond the last position on purpose; ClampTop below reduces it. Extent 500 in a
        // 200-pixel client ends at 300.
        left = l.extent;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The scroll info gives the position in 32 bits, where the message itself carries 16.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (GetScrollInfo(h, SB_HORZ, &si))
            left = si.nTrackPos;
        break;
    }
    default:
        return;
    }
    l.left = left;
    ClampTop(h, l);
    Redraw(h, l);
}

// Without LBS_NOINTEGRALHEIGHT a fixed-height list is made as high as its whole rows.
void FitIntegralHeight(HWND h, ListBox& l) {
    DWORD style = StyleOf(h);
    if ((style & LBS_NOINTEGRALHEIGHT) || Variable(style) || l.itemHeight <= 0)
        return;
    RECT rc = Client(h);
    // A client height of 100 with 16-pixel rows has 4 pixels over, so the window shrinks by 4 to
    // leave 96. Less than one row is left alone, as it would shrink to nothing.
    int extra = rc.bottom % l.itemHeight;
    if (extra == 0 || rc.bottom < l.itemHeight)
        return;
    RECT wr;
    GetWindowRect(h, &wr);
    // The excess is taken from the outer window height, which keeps the borders and a horizontal
    // scroll bar as they are.
    SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    ListBox* l = Track<ListBox>(h, m);
    if (!l)
        return DefWindowProcA(h, m, wp, lp);
    // Read once per message. Code that changes the style, as WM_SETREDRAW does, must not count on
    // this copy afterwards.
    DWORD style = StyleOf(h);
    Sel kind = SelKind(style);
    switch (m) {
    case WM_NCCREATE:
        // Remembered from creation, because the system changes these style bits when it hides or
        // shows a bar.
        l->vscroll = (style & WS_VSCROLL) != 0;
        l->hscroll = (style & WS_HSCROLL) != 0;
        l->itemHeight = FontHeight(nullptr);
        return DefWindowProcA(h, m, wp, lp);
    case WM_CREATE:
        // Fixed owner-drawn rows are measured once here, with index and data 0. Variable rows are
        // measured one by one in Insert.
        if (OwnerDrawn(style) && !Variable(style))
            l->itemHeight = Measure(h, 0, 0);
        FitIntegralHeight(h, *l);
        SyncScroll(h, *l);
        return 0;
    // The parent gets its WM_DELETEITEM messages while the window handle is still valid.
    case WM_DESTROY:
        for (int i = 0; i < Count(*l); i++)
            SendDelete(h, *l, i);
        l->items.clear();
        return 0;
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        LRESULT r;
        PaintAndFontMessage<ListBox>(h, m, wp, lp, *l, Paint, &r);
        return r;
    }
    case WM_SETFONT:
        l->font = (HFONT)wp;
        // An owner-drawn list keeps the height that its parent chose, whatever the font.
        if (!OwnerDrawn(style))
            l->itemHeight = FontHeight(l->font);
        FitIntegralHeight(h, *l);
        ClampTop(h, *l);
        if (lp)
            Redraw(h, *l);
        return 0;
    case WM_GETFONT:
        return (LRESULT)l->font;
    case WM_SIZE:
        ClampTop(h, *l);
        Redraw(h, *l);
        return 0;
    case WM_SETREDRAW:
        // The flag lives in the window style, where Redraw reads it afresh, so it must be stored
        // before the call below.
        SetWindowLongA(h, GWL_STYLE, (LONG)(wp ? style & ~LBS_NOREDRAW : style | LBS_NOREDRAW));
        if (wp)
            Redraw(h, *l);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys and characters for its own navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        l->focus = m == WM_SETFOCUS;
        InvalidateRect(h, nullptr, TRUE);
        Command(h, m == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != h)
            SetFocus(h);
        // The focus change runs code of the parent, which may destroy this window and its state
        // with it; the check must come before the next use of l.
        if (!IsWindow(h))
            return 0;
        if (l->items.empty()) {
            if (m == WM_LBUTTONDBLCLK)
                Notify(h, LBN_DBLCLK);
            return 0;
        }
        // A press below the last item picks the last one.
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        bool outside;
        int i = ItemAt(h, *l, pt, &outside);
        bool shift = (wp & MK_SHIFT) != 0, ctrl = (wp & MK_CONTROL) != 0;
        // In an extended list Ctrl toggles one item, while Ctrl with Shift adds a range and so
        // must not toggle.
        bool toggle = kind == Sel::Multiple || (kind == Sel::Extended && ctrl && !shift);
        l->tracking = true;
        // With the capture, moves and the release arrive here even when the mouse leaves the
        // window.
        SetCapture(h);
        // The first press of a double click has already toggled the item; toggling again on the
        // second would undo it.
        UserSelect(h, *l, i, shift, ctrl, toggle && m == WM_LBUTTONDOWN);
        if (m == WM_LBUTTONDBLCLK && IsWindow(h))
            Notify(h, LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Dragging does not select in a multiple-selection list, where each press toggles one
        // item.
        if (!l->tracking || kind == Sel::Multiple)
            return 0;
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        bool outside;
        int i = ItemAt(h, *l, pt, &outside);
        // Outside the window the target is the row just before or after the visible ones, so each
        // mouse move scrolls by a small step and does not jump to the item at that distance.
        if (pt.y < 0)
            i = std::max(0, l->top - 1);
        else if (pt.y >= Client(h).bottom)
            i = std::min(Count(*l) - 1, l->top + RowsFrom(h, *l, l->top));
        // Moves within the same item are ignored, which avoids repeated work and notifications. In
        // an extended list the drag acts like Shift and spans a range from the anchor.
        if (Valid(*l, i) && i != l->caret)
            UserSelect(h, *l, i, kind == Sel::Extended, (wp & MK_CONTROL) != 0, false);
        return 0;
    }
    case WM_LBUTTONUP:
        if (l->tracking) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this window at once.
            l->tracking = false;
            if (GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        l->tracking = false;
        return 0;
    case WM_MOUSEWHEEL: {
        // The cast to short keeps the sign. A delta of -240 is -2 notches and moves top down by 6
        // items; less than a full notch gives 0.
        int notches = (short)HIWORD(wp) / WHEEL_DELTA;
        SetTop(h, *l, l->top - kWheelRows * notches);
        return 0;
    }
    case WM_VSCROLL:
        VScroll(h, *l, LOWORD(wp));
        return 0;
    case WM_HSCROLL:
        HScroll(h, *l, LOWORD(wp));
        return 0;
    case WM_KEYDOWN: {
        if (style & LBS_WANTKEYBOARDINPUT) {
            HWND p = NotifyTarget(h);
            LRESULT r =
                p ? SendMessageA(p, WM_VKEYTOITEM, MAKEWPARAM((WORD)wp, l->caret), (LPARAM)h) : -1;
            // -2 means that the parent has dealt with the key, -1 asks for the normal handling,
            // and 0 or more names the item to select. UserSelect ignores an index beyond the list.
            if (r == -2 || !IsWindow(h))
                return 0;
            if (r >= 0) {
                UserSelect(h, *l, (int)r, false, false, false);
                return 0;
            }
        }
        KeyDown(h, *l, (UINT)wp);
        return 0;
    }
    case WM_CHAR:
        // Leaves out control characters and the space, which KeyDown handles.
        if ((UINT)wp <= ' ')
            return 0;
        // A list without strings has no text to search, so the parent translates the character
        // into an item index.
        if ((style & LBS_WANTKEYBOARDINPUT) && OwnerDrawn(style) && !HasStrings(style)) {
            HWND p = NotifyTarget(h);
            LRESULT r =
                p ? SendMessageA(p, WM_CHARTOITEM, MAKEWPARAM((WORD)wp, l->caret), (LPARAM)h) : -1;
            if (r >= 0 && IsWindow(h))
                UserSelect(h, *l, (int)r, false, false, false);
            return 0;
        }
        CharSelect(h, *l, (char)wp);
        return 0;

    // ---- Messages ----
    case LB_ADDSTRING:
        return Insert(h, *l, -1, lp, (style & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        // Ignores LBS_SORT and puts the item where the caller asks; -1 appends.
        return Insert(h, *l, (int)wp, lp, false);
    case LB_DELETESTRING:
        return Delete(h, *l, (int)wp);
    case LB_RESETCONTENT:
        Reset(h, *l);
        return LB_OKAY;
    case LB_GETCOUNT:
        return Count(*l);
    case LB_GETTEXTLEN: {
        int i = (int)wp;
        if (!Valid(*l, i))
            return LB_ERR;
        return HasStrings(style) ? (LRESULT)l->items[(size_t)i].text.size()
                                 : (LRESULT)sizeof(ULONG_PTR);
    }
    case LB_GETTEXT: {
        int i = (int)wp;
        if (!Valid(*l, i) || !lp)
            return LB_ERR;
        if (!HasStrings(style)) {
            std::memcpy((void*)lp, &l->items[(size_t)i].data, sizeof(ULONG_PTR));
            return sizeof(ULONG_PTR);
        }
        const std::string& t = l->items[(size_t)i].text;
        // The + 1 copies the terminating zero, so the caller's buffer needs one byte more than
        // LB_GETTEXTLEN reports.
        std::memcpy((char*)lp, t.c_str(), t.size() + 1);
        return (LRESULT)t.size();
    }
    case LB_GETITEMDATA:
        return Valid(*l, (int)wp) ? (LRESULT)l->items[(size_t)wp].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(*l, (int)wp))
            return LB_ERR;
        l->items[(size_t)wp].data = (ULONG_PTR)lp;
        return TRUE;
    case LB_FINDSTRING:
        return Find(h, *l, (int)wp, lp, false);
    case LB_FINDSTRINGEXACT:
        return Find(h, *l, (int)wp, lp, true);
    case LB_SELECTSTRING: {
        if (kind != Sel::Single)
            return LB_ERR;
        int i = Find(h, *l, (int)wp, lp, false);
        // A selection made by the program sends no LBN_SELCHANGE, which is left to UserSelect.
        // LB_SETCURSEL does the same.
        if (i >= 0) {
            l->cur = i;
            SetCaret(h, *l, i);
            Redraw(h, *l);
        }
        return i;
    }
    case LB_SETCURSEL: {
        if (kind != Sel::Single)
            return LB_ERR;
        int i = (int)wp;
        // -1 is the usual way to clear the selection, and it returns LB_ERR although it has
        // worked.
        if (!Valid(*l, i)) {
            l->cur = -1;
            Redraw(h, *l);
            return LB_ERR;
        }
        l->cur = i;
        SetCaret(h, *l, i);
        Redraw(h, *l);
        return i;
    }
    case LB_GETCURSEL:
        if (kind == Sel::Single)
            return l->cur;
        // Lists without a single selection report the caret item, whether or not it is selected.
        return l->items.empty() ? LB_ERR : l->caret;
    case LB_SETSEL: {
        if (kind == Sel::Single || kind == Sel::None)
            return LB_ERR;
        int i = (int)lp;
        // -1 addresses all items and leaves the caret and anchor where they are.
        if (i == -1) {
            SetRange(*l, 0, Count(*l) - 1, wp != 0);
        } else {
            if (!Valid(*l, i))
                return LB_ERR;
            l->items[(size_t)i].selected = wp != 0;
            // Deselecting an item does not move the caret or the anchor.
            if (wp) {
                l->caret = i;
                l->anchor = i;
            }
        }
        Redraw(h, *l);
        return LB_OKAY;
    }
    case LB_GETSEL:
        if (!Valid(*l, (int)wp))
            return LB_ERR;
        return Selected(*l, kind, (int)wp) ? 1 : 0;
    case LB_GETSELCOUNT: {
        if (kind == Sel::Single || kind == Sel::None)
            return LB_ERR;
        int n = 0;
        for (auto& it : l->items)
            n += it.selected;
        return n;
    }
    case LB_GETSELITEMS: {
        if (kind == Sel::Single || kind == Sel::None)
            return LB_ERR;
        int n = 0;
        auto* out = (int*)lp;
        // Copies at most wp indexes in ascending order. A null buffer gives 0.
        for (int i = 0; i < Count(*l) && n < (int)wp && out; i++)
            if (l->items[(size_t)i].selected)
                out[n++] = i;
        return n;
    }
    case LB_SELITEMRANGE:
        if (kind == Sel::Single || kind == Sel::None)
            return LB_ERR;
        // The first and last index are packed into one lParam, 16 bits each; LB_SELITEMRANGEEX
        // takes them as separate values.
        SetRange(*l, LOWORD(lp), HIWORD(lp), wp != 0);
        Redraw(h, *l);
        return LB_OKAY;
    case LB_SELITEMRANGEEX: {
        if (kind == Sel::Single || kind == Sel::None)
            return LB_ERR;
        int a = (int)wp, b = (int)lp;
        // The order of the ends chooses the action: 2 and 5 select items 2 to 5, while 5 and 2
        // deselect them.
        if (a <= b)
            SetRange(*l, a, b, true);
        else
            SetRange(*l, b, a, false);
        Redraw(h, *l);
        return LB_OKAY;
    }
    case LB_GETTOPINDEX:
        return l->top;
    case LB_SETTOPINDEX:
        // The max lets index 0 pass for an empty list.
        if ((int)wp < 0 || (int)wp >= std::max(1, Count(*l)))
            return LB_ERR;
        SetTop(h, *l, (int)wp);
        return LB_OKAY;
    case LB_GETITEMRECT: {
        auto* r = (RECT*)lp;
        int i = (int)wp;
        // Item 0 of an empty list is accepted too and gives the rectangle that a first row would
        // have.
        if (!r || (!Valid(*l, i) && !(i == 0 && l->items.empty())))
            return LB_ERR;
        *r = ItemRect(h, *l, i);
        return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
        POINT pt{(short)LOWORD(lp), (short)HIWORD(lp)};
        bool outside;
        int i = ItemAt(h, *l, pt, &outside);
        // The low word holds the nearest item and the high word is 1 when the point is outside the
        // items. An empty list gives item 0 with the high word set.
        return MAKELONG((WORD)i, outside ? 1 : 0);
    }
    case LB_GETITEMHEIGHT:
        if (Variable(style))
            return Valid(*l, (int)wp) ? HeightOf(h, *l, (int)wp) : LB_ERR;
        return l->itemHeight;
    case LB_SETITEMHEIGHT: {
        int hgt = (int)LOWORD(lp);
        if (hgt <= 0 || hgt > 255)
            return LB_ERR;
        if (Variable(style)) {
            if (!Valid(*l, (int)wp))
                return LB_ERR;
            l->items[(size_t)wp].height = hgt;
        } else {
            l->itemHeight = hgt;
        }
        // Lower rows mean that more of them fit, so the largest top index can drop below the
        // current one.
        ClampTop(h, *l);
        Redraw(h, *l);
        return LB_OKAY;
    }
    case LB_GETCARETINDEX:
        return l->items.empty() ? LB_ERR : l->caret;
    case LB_SETCARETINDEX:
        if (!Valid(*l, (int)wp))
            return LB_ERR;
        l->caret = (int)wp;
        // A nonzero lParam moves the caret without scrolling to it.
        if (!lp)
            EnsureVisible(h, *l, l->caret);
        Redraw(h, *l);
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return l->anchor;
    case LB_SETANCHORINDEX:
        if (!Valid(*l, (int)wp))
            return LB_ERR;
        l->anchor = (int)wp;
        return LB_OKAY;
    case LB_GETHORIZONTALEXTENT:
        return l->extent;
    case LB_SETHORIZONTALEXTENT:
        l->extent = std::max(0, (int)wp);
        // A smaller extent can leave the horizontal offset too large, so it is clamped before the
        // repaint.
        ClampTop(h, *l);
        Redraw(h, *l);
        return 0;
    case LB_SETTABSTOPS: {
        auto* stops = (const int*)lp;
        if (wp && !stops)
            return FALSE;
        // Replaces the old stops. A count of 0 empties the list, which brings back the default
        // spacing in DrawTabbed; a single value becomes the spacing itself.
        l->tabs.assign(stops, stops + (wp ? wp : 0));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LB_INITSTORAGE:
        // Reserves room for wp more items without adding any, so LB_GETCOUNT does not change. The
        // result is the new capacity.
        l->items.reserve(l->items.size() + (size_t)wp);
        return (LRESULT)l->items.capacity();
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

// Must run before a list box is created. CS_DBLCLKS is needed because a window class without it
// does not receive WM_LBUTTONDBLCLK.
void RegisterListBox() {
    RegisterControlClass(WC_LISTBOXA, ListBoxProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
