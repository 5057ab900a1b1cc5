// The list view: report view with columns under a header, list, icon and small-icon views with
// image lists; stored or virtual (LVS_OWNERDATA) items, selection by mouse and keyboard,
// sorting, scrolling with the window scroll bars.
#include "internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <strings.h>
#include <vector>

#include "win32/time.h"

namespace marvane::ctl {
namespace {

// A set of item indices kept as disjoint [from, to) ranges: the selection of a virtual list
// costs memory by its runs, not by the item count.
class Ranges {
public:
    // The last run starting at or before i is the only one that can hold it, because the runs are
    // disjoint. With runs [2,5) and [8,9), Has(4) steps back from 8 to the run at 2 and finds 4 <
    // 5; Has(5) lands on the same run and fails, since the end is exclusive.
    bool Has(int i) const {
        auto it = runs_.upper_bound(i);
        if (it == runs_.begin())
            return false;
        --it;
        return i < it->second;
    }
    // Adds [a, b) and keeps the runs disjoint with a gap between neighbours. The range is cleared
    // first, so no old run overlaps it, and then a run ending exactly at a or starting exactly at
    // b is joined to it. With [2,5) stored, Add(5, 8) takes over the left neighbour and leaves the
    // one run [2,8). An empty or reversed range does nothing.
    void Add(int a, int b) {
        if (a >= b)
            return;
        Remove(a, b);
        auto it = runs_.lower_bound(a);
        if (it != runs_.begin()) {
            auto prev = std::prev(it);
            if (prev->second == a) {
                a = prev->first;
                runs_.erase(prev);
            }
        }
        it = runs_.find(b);
        if (it != runs_.end()) {
            b = it->second;
            runs_.erase(it);
        }
        runs_[a] = b;
    }
    // Takes [a, b) out, splitting a run that reaches past either end. With [2,9) stored, Remove(4,
    // 6) erases the run and puts back [2,4) and [6,9).
    void Remove(int a, int b) {
        if (a >= b)
            return;
        // The run before the first one starting after a may still reach into the range, so the
        // walk begins one run earlier. If that run ends at or before a it is stepped over.
        auto it = runs_.upper_bound(a);
        if (it != runs_.begin())
            --it;
        while (it != runs_.end() && it->first < b) {
            int s = it->first, e = it->second;
            if (e <= a) {
                ++it;
                continue;
            }
            // The run's ends were copied before the erase because the leftovers are inserted under
            // new keys. A leftover put in at b is not met again: the iterator already points at
            // the next run, which starts at e or later, past b, and so ends the loop.
            it = runs_.erase(it);
            if (s < a)
                runs_[s] = a;
            if (e > b)
                runs_[b] = e;
        }
    }
    void Clear() { runs_.clear(); }
    // Walks the runs, so counting a virtual selection of a million adjacent items costs one step.
    int Count() const {
        int n = 0;
        for (auto& [a, b] : runs_)
            n += b - a;
        return n;
    }
    // The first index >= i in the set, or -1.
    int Next(int i) const {
        auto it = runs_.upper_bound(i);
        if (it != runs_.begin()) {
            auto prev = std::prev(it);
            if (i < prev->second)
                return i;
        }
        return it == runs_.end() ? -1 : it->first;
    }
    // Drops the indices from n upwards, used when a virtual list gets shorter, so that no selected
    // index lies beyond the new count.
    void Clamp(int n) { Remove(n, 0x7fffffff); }
    size_t Runs() const { return runs_.size(); }

private:
    std::map<int, int> runs_;
};

// One text of an item. With callback set, text is kept empty and Display asks the parent for the
// string when it is needed.
struct Sub {
    std::string text;
    bool callback = false;
};

// A stored item. subs[0] is the label and the higher entries are the sub-item texts; the vector
// grows on demand in ApplyItem, so it can be shorter than the number of columns and readers must
// check its size. state holds the LVIS_ bits, including the focus bit, which SetOne keeps in step
// with ListView::focus.
struct Item {
    std::vector<Sub> subs;
    int image = 0;
    LPARAM param = 0;
    UINT state = 0;
    int indent = 0;
};

// What the list view itself keeps of a column. Width and title are held by the header control, so
// cols and the header must have the same columns in the same order. sub is the index into
// Item::subs that the column shows, which can differ from the column's position.
struct Column {
    int fmt = LVCFMT_LEFT;
    int sub = 0;
    int image = -1;
};

// The state of one control. Stored lists use items, with the selection in the items' state bits;
// virtual lists use virtualCount and vsel, and leave items empty. focus and mark are item indices
// or -1, and must be moved along when items are inserted, deleted or sorted.
struct ListView {
    std::vector<Item> items; // stored items (unused with LVS_OWNERDATA)
    int virtualCount = 0;
    Ranges vsel; // selection of a virtual list
    std::vector<Column> cols;
    HWND header = nullptr;
    int focus = -1; // the focused item
    int mark = -1;  // where range selections start
    // The unit of the scroll position depends on the view: top counts rows in the report view and
    // columns in the list view, while scrollX and scrollY are pixels, used by the report view and
    // the icon views respectively.
    int top = 0;    // report: first row; list: first column
    int scrollX = 0, scrollY = 0;
    int listWidth = 0;       // LVS_LIST column width (0: computed)
    mutable int widest = -1; // widest stored label (-1: to measure)
    int measured = 0;        // row height answered to WM_MEASUREITEM (LVS_OWNERDRAWFIXED)
    int dragItem = -1;       // pressed item that a move beyond the drag distance drags
    POINT dragFrom{};
    DWORD ex = 0;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. A null entry measures as 0 by 0 in
    // ImageSize, so the geometry below works without image lists.
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, textBk = CLR_DEFAULT;
    UINT callbackMask = 0;
    HFONT font = nullptr;
    bool hasFocus = false;
    char search[64] = {};
    ULONGLONG searchAt = 0;
    // Geometry held while a paint runs (nothing changes the layout meanwhile).
    struct Cache {
        bool on = false;
        int rowH = 0, headerH = 0, total = 0, fontH = 0;
        std::vector<int> widths, lefts;
        HWND parent = nullptr;
        UINT_PTR id = 0;
    } cache;
};

constexpr int kIconCell = 75; // width of an icon view cell
constexpr int kListWidth = 100;
constexpr int kSubMargin = 6;
constexpr int kWheelRows = 3;

DWORD View(HWND h) {
    return StyleOf(h) & LVS_TYPEMASK;
}

bool Owner(HWND h) {
    return (StyleOf(h) & LVS_OWNERDATA) != 0;
}

// The item count from whichever store the style selects. The style is read on each call, so
// callers need not know which kind of list they handle.
int Count(HWND h, const ListView& lv) {
    return Owner(h) ? lv.virtualCount : (int)lv.items.size();
}

bool Valid(HWND h, const ListView& lv, int i) {
    return i >= 0 && i < Count(h, lv);
}

RECT Client(HWND h) {
    RECT rc;
    GetClientRect(h, &rc);
    return rc;
}

// Measures on a screen DC, so it also works outside a paint. The old font has to be selected back
// before the DC is released.
TEXTMETRICA Metrics(const ListView& lv) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(lv.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm;
}

SIZE ImageSize(HIMAGELIST il) {
    int cx = 0, cy = 0;
    if (il)
        ImageList_GetIconSize(il, &cx, &cy);
    return SIZE{cx, cy};
}

int TextWidth(const ListView& lv, const std::string& s) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(lv.font));
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return sz.cx;
}

// The height of a row, from the first source that applies: the paint cache, the height the parent
// gave for owner-drawn rows, or the taller of text and small image. With a 13 pixel font and 16
// pixel images this is max(15, 17) = 17; without images it is 15. These sums stay above zero,
// which the divisions by the row height rely on.
int RowHeight(const ListView& lv) {
    if (lv.cache.on)
        return lv.cache.rowH;
    if (lv.measured > 0)
        return lv.measured;
    int cy = ImageSize(lv.images[LVSIL_SMALL]).cy;
    return std::max((int)Metrics(lv).tmHeight + 2, cy + 1);
}

bool HeaderShown(HWND h, const ListView& lv) {
    return lv.header && View(h) == LVS_REPORT && !(StyleOf(h) & LVS_NOCOLUMNHEADER);
}

// Reads the header window's real height, so it follows what LayoutHeader last set. It is 0 outside
// the report view and with LVS_NOCOLUMNHEADER, which lets callers subtract it without a test.
int HeaderHeight(HWND h, const ListView& lv) {
    if (lv.cache.on)
        return lv.cache.headerH;
    if (!HeaderShown(h, lv))
        return 0;
    RECT rc;
    GetWindowRect(lv.header, &rc);
    return rc.bottom - rc.top;
}

// The header control is the one place where widths are stored, so a divider dragged by the user
// takes effect here at once. A column that does not exist has width 0.
int ColumnWidth(const ListView& lv, int c) {
    if (lv.cache.on)
        return c >= 0 && c < (int)lv.cache.widths.size() ? lv.cache.widths[(size_t)c] : 0;
    HDITEMA it{};
    it.mask = HDI_WIDTH;
    if (!lv.header || !Header_GetItem(lv.header, c, &it))
        return 0;
    return it.cxy;
}

int TotalWidth(const ListView& lv) {
    if (lv.cache.on)
        return lv.cache.total;
    int w = 0;
    for (int c = 0; c < (int)lv.cols.size(); c++)
        w += ColumnWidth(lv, c);
    return w;
}

// The left edge of column c in content coordinates, before horizontal scrolling: the sum of the
// widths of the columns before it. Callers take scrollX off themselves, or start from Bounds,
// which already has.
int ColumnLeft(const ListView& lv, int c) {
    if (lv.cache.on)
        return c >= 0 && c < (int)lv.cache.lefts.size() ? lv.cache.lefts[(size_t)c] : 0;
    int x = 0;
    for (int k = 0; k < c; k++)
        x += ColumnWidth(lv, k);
    return x;
}

// Counts rows that fit whole and gives at least 1, so paging and scroll ranges still work in a
// tiny window. A client height of 200 with a 20 pixel header and 17 pixel rows gives 180 / 17 =
// 10.
int RowsPerPage(HWND h, const ListView& lv) {
    RECT rc = Client(h);
    return std::max(1, (int)(rc.bottom - HeaderHeight(h, lv)) / RowHeight(lv));
}

// The labels' width of the list and small-icon views.
int ListColumnWidth(HWND h, const ListView& lv) {
    if (lv.listWidth > 0)
        return lv.listWidth;
    if (Owner(h) || lv.items.empty())
        return kListWidth;
    if (lv.widest < 0) { // measured again after labels changed
        int w = 0;
        for (const Item& it : lv.items)
            if (!it.subs.empty() && !it.subs[0].callback)
                w = std::max(w, TextWidth(lv, it.subs[0].text));
        lv.widest = w;
    }
    return std::clamp(lv.widest + ImageSize(lv.images[LVSIL_SMALL]).cx + 12, 24, 400);
}

struct Grid {
    int cellW, cellH, cols;
};

// The cell size and number of cells across for the icon and small-icon views. An icon cell has
// room for the image and two lines of label: with a 32 pixel image and a 13 pixel font it is 75
// wide and 32 + 6 + 26 + 6 = 70 high, and a client width of 320 takes 4 of them.
Grid GridOf(HWND h, const ListView& lv) {
    RECT rc = Client(h);
    Grid g;
    if (View(h) == LVS_ICON) {
        SIZE ic = ImageSize(lv.images[LVSIL_NORMAL]);
        g.cellW = std::max(kIconCell, (int)ic.cx + 8);
        g.cellH = std::max(32, (int)ic.cy) + 6 + 2 * Metrics(lv).tmHeight + 6;
    } else {
        g.cellW = ListColumnWidth(h, lv);
        g.cellH = RowHeight(lv);
    }
    // At least one column even when the window is narrower than a cell, since the callers divide
    // by cols and take remainders with it.
    g.cols = std::max(1, (int)rc.right / g.cellW);
    return g;
}

// Whole rows in one column of the list view, at least 1. Items run down a column first, so this
// number turns an index into column i / rows and row i % rows.
int ListRows(HWND h, const ListView& lv) {
    return std::max(1, (int)Client(h).bottom / RowHeight(lv));
}

// ---- Items as the owner sees them ---------------------------------------------------------------

struct Shown {
    std::string text;
    int image = 0;
    UINT state = 0;
    LPARAM param = 0;
    int indent = 0;
};

// The state the control itself holds, without asking the parent. For a virtual item it is put
// together from vsel and focus, so just the selected and focused bits can be set.
UINT StateOfItem(HWND h, const ListView& lv, int i) {
    if (!Owner(h))
        return Valid(h, lv, i) ? lv.items[(size_t)i].state : 0;
    UINT s = 0;
    if (lv.vsel.Has(i))
        s |= LVIS_SELECTED;
    if (lv.focus == i)
        s |= LVIS_FOCUSED;
    return s;
}

// Asks the parent for what the control does not hold (callbacks, virtual items).
Shown Display(HWND h, ListView& lv, int i, int sub, UINT mask) {
    Shown s;
    s.state = StateOfItem(h, lv, i);
    UINT ask = 0;
    if (Owner(h)) {
        // A virtual item stores none of these, so whatever the caller wants must be asked for.
        // State is different: selection and focus are held here, and the parent is asked just for
        // the bits in callbackMask.
        ask = mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
        if ((mask & LVIF_STATE) && lv.callbackMask)
            ask |= LVIF_STATE;
    } else if (Valid(h, lv, i)) {
        const Item& it = lv.items[(size_t)i];
        s.image = it.image;
        s.param = it.param;
        s.indent = it.indent;
        bool cb = (size_t)sub < it.subs.size() && it.subs[(size_t)sub].callback;
        if ((size_t)sub < it.subs.size())
            s.text = it.subs[(size_t)sub].text;
        if ((mask & LVIF_TEXT) && cb)
            ask |= LVIF_TEXT;
        if ((mask & LVIF_IMAGE) && sub == 0 && it.image == I_IMAGECALLBACK)
            ask |= LVIF_IMAGE;
        if ((mask & LVIF_STATE) && lv.callbackMask)
            ask |= LVIF_STATE;
    }
    // Stored items without callbacks end here, with no message sent. This is the common path when
    // a normal list is painted.
    if (!ask)
        return s;
    // The parent may copy its text into this buffer or point pszText at a string of its own. Both
    // are handled below, and the answer is not kept, so it is asked for again the next time.
    char buf[260] = {};
    NMLVDISPINFOA di{};
    UINT_PTR id = lv.cache.on ? lv.cache.id : (UINT_PTR)GetDlgCtrlID(h);
    di.hdr = NMHDR{h, id, LVN_GETDISPINFOA};
    di.item.mask = ask;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof buf;
    di.item.stateMask = lv.callbackMask;
    // The stored param goes along, so the parent of a callback item can find its own data without
    // another call.
    di.item.lParam = s.param;
    if (HWND p = lv.cache.on ? lv.cache.parent : NotifyTarget(h))
        SendMessageA(p, WM_NOTIFY, di.hdr.idFrom, (LPARAM)&di);
    if (ask & LVIF_TEXT) {
        const char* t =
            di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACKA ? di.item.pszText : "";
        // The length is bounded either way: by the buffer when the parent wrote into it, and by
        // 1024 characters when it supplied its own pointer. A null pointer or a callback marker as
        // the answer becomes an empty text.
        s.text.assign(t, strnlen(t, di.item.pszText == buf ? sizeof buf : 1024));
    }
    if (ask & LVIF_IMAGE)
        s.image = di.item.iImage;
    if (ask & LVIF_PARAM)
        s.param = di.item.lParam;
    if (ask & LVIF_INDENT)
        s.indent = di.item.iIndent;
    // Bits outside callbackMask keep the control's own value, so a parent that supplies, say, the
    // overlay image cannot change the selection by its answer.
    if (ask & LVIF_STATE)
        s.state = (s.state & ~lv.callbackMask) | (di.item.state & lv.callbackMask);
    return s;
}

// Fills in the sender and passes the notification on. Without a parent the result is 0, which the
// callers read as no objection: SetOne goes ahead and DeleteAll still reports the items one by
// one.
LRESULT Notify(HWND h, NMHDR* hdr) {
    hdr->hwndFrom = h;
    hdr->idFrom = (UINT_PTR)GetDlgCtrlID(h);
    HWND p = NotifyTarget(h);
    return p ? SendMessageA(p, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr) : 0;
}

LRESULT NotifyList(HWND h, UINT code, int item, int sub = 0, UINT newState = 0, UINT oldState = 0,
                   UINT changed = 0, LPARAM param = 0) {
    NMLISTVIEW nm{};
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.lParam = param;
    return Notify(h, &nm.hdr);
}

// Click and activation notifications also carry the modifier keys, read at the time of sending and
// not from the mouse message.
void NotifyActivate(HWND h, UINT code, int item, int sub, POINT pt) {
    NMITEMACTIVATE nm{};
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = pt;
    if (GetKeyState(VK_SHIFT) < 0)
        nm.uKeyFlags |= LVKF_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        nm.uKeyFlags |= LVKF_CONTROL;
    Notify(h, &nm.hdr);
}

// ---- Geometry -----------------------------------------------------------------------------------

RECT Bounds(HWND h, ListView& lv, int i) {
    switch (View(h)) {
    case LVS_REPORT: {
        int rh = RowHeight(lv);
        int y = HeaderHeight(h, lv) + (i - lv.top) * rh;
        return RECT{-lv.scrollX, y, TotalWidth(lv) - lv.scrollX, y + rh};
    }
    case LVS_LIST: {
        int rows = ListRows(h, lv), w = ListColumnWidth(h, lv), rh = RowHeight(lv);
        int x = (i / rows - lv.top) * w, y = (i % rows) * rh;
        return RECT{x, y, x + w, y + rh};
    }
    default: {
        Grid g = GridOf(h, lv);
        int x = (i % g.cols) * g.cellW, y = (i / g.cols) * g.cellH - lv.scrollY;
        return RECT{x, y, x + g.cellW, y + g.cellH};
    }
    }
}

// Width taken by state images: the state image list's, or 16 for the built-in check boxes
// (LVS_EX_CHECKBOXES); none in the icon view.
int StateWidth(HWND h, const ListView& lv) {
    if (View(h) == LVS_ICON)
        return 0;
    if (lv.images[LVSIL_STATE])
        return ImageSize(lv.images[LVSIL_STATE]).cx;
    return (lv.ex & LVS_EX_CHECKBOXES) ? 16 : 0;
}

// In the icon view the box is at least 32 by 32 and centred in the cell: in a 75 pixel cell it
// starts at (75 - 32) / 2 = 21. In the other views it follows the state image, spans the height of
// the row, and has zero width without small images, so the label moves left.
RECT IconRect(HWND h, ListView& lv, int i) {
    RECT b = Bounds(h, lv, i);
    if (View(h) == LVS_ICON) {
        SIZE ic = ImageSize(lv.images[LVSIL_NORMAL]);
        int cx = std::max(32, (int)ic.cx), cy = std::max(32, (int)ic.cy);
        int x = b.left + (b.right - b.left - cx) / 2;
        return RECT{x, b.top + 2, x + cx, b.top + 2 + cy};
    }
    SIZE ic = ImageSize(lv.images[LVSIL_SMALL]);
    int x = b.left + 2 + StateWidth(h, lv);
    return RECT{x, b.top, x + ic.cx, b.bottom};
}

// The state image (check box) left of the small image; empty when there is none.
RECT StateRect(HWND h, ListView& lv, int i) {
    RECT b = Bounds(h, lv, i);
    int w = StateWidth(h, lv);
    return RECT{b.left + 2, b.top, b.left + 2 + w, b.bottom};
}

RECT LabelRect(HWND h, ListView& lv, int i) {
    RECT b = Bounds(h, lv, i);
    RECT ic = IconRect(h, lv, i);
    if (View(h) == LVS_ICON)
        return RECT{b.left, ic.bottom + 2, b.right, b.bottom - 2};
    int right = View(h) == LVS_REPORT ? b.left + ColumnWidth(lv, 0) : b.right;
    // The right edge is held at or beyond the left one, since a first column narrower than its
    // image would otherwise give a reversed rectangle.
    return RECT{ic.right + 2, b.top, std::max((int)ic.right + 2, right), b.bottom};
}

RECT SubRect(HWND h, ListView& lv, int i, int c) {
    RECT b = Bounds(h, lv, i);
    int x = b.left + ColumnLeft(lv, c);
    return RECT{x, b.top, x + ColumnWidth(lv, c), b.bottom};
}

RECT SelectBounds(HWND h, ListView& lv, int i) {
    if (View(h) == LVS_REPORT && (lv.ex & LVS_EX_FULLROWSELECT))
        return Bounds(h, lv, i);
    RECT ic = IconRect(h, lv, i), lb = LabelRect(h, lv, i);
    RECT u;
    UnionRect(&u, &ic, &lb);
    return u;
}

// The item under a client point, with the LVHT_ flags.
int HitTest(HWND h, ListView& lv, POINT pt, UINT* flags, int* sub) {
    RECT rc = Client(h);
    *flags = 0;
    if (sub)
        *sub = 0;
    if (pt.y < 0)
        *flags |= LVHT_ABOVE;
    if (pt.y >= rc.bottom)
        *flags |= LVHT_BELOW;
    if (pt.x < 0)
        *flags |= LVHT_TOLEFT;
    if (pt.x >= rc.right)
        *flags |= LVHT_TORIGHT;
    if (*flags)
        return -1;
    int i = -1;
    switch (View(h)) {
    case LVS_REPORT: {
        int hh = HeaderHeight(h, lv);
        // A point on the header leaves i at -1, which ends below as LVHT_NOWHERE.
        if (pt.y >= hh)
            i = lv.top + (pt.y - hh) / RowHeight(lv);
        break;
    }
    case LVS_LIST: {
        int rows = ListRows(h, lv);
        int row = pt.y / RowHeight(lv);
        // The strip under the last whole row belongs to no item. With a height of 200 and 17 pixel
        // rows there are 11 rows, and y = 190 gives row 11, which without this test would count as
        // the first item of the next column.
        if (row < rows)
            i = (lv.top + pt.x / ListColumnWidth(h, lv)) * rows + row;
        break;
    }
    default: {
        Grid g = GridOf(h, lv);
        int col = pt.x / g.cellW;
        // The strip to the right of the last cell would otherwise be taken for the first item of
        // the next line.
        if (col < g.cols)
            i = ((pt.y + lv.scrollY) / g.cellH) * g.cols + col;
        break;
    }
    }
    if (!Valid(h, lv, i)) {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    RECT ic = IconRect(h, lv, i), lb = LabelRect(h, lv, i), b = Bounds(h, lv, i);
    if (View(h) == LVS_REPORT && sub) {
        // Columns are laid out in content coordinates, so the scroll offset is added back before
        // comparing. A column of zero width matches no point.
        int x = pt.x + lv.scrollX;
        for (int c = 0, left = 0; c < (int)lv.cols.size(); c++) {
            int w = ColumnWidth(lv, c);
            if (x >= left && x < left + w)
                *sub = c;
            left += w;
        }
    }
    // The narrow parts are tested before the label and the whole row, because the row's rectangle
    // covers them all. The tests for a non-empty rectangle keep an absent state image or icon from
    // being reported.
    RECT st = StateRect(h, lv, i);
    if (PtInRect(&st, pt) && st.right > st.left)
        *flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&ic, pt) && ic.right > ic.left)
        *flags = LVHT_ONITEMICON;
    else if (PtInRect(&lb, pt))
        *flags = LVHT_ONITEMLABEL;
    else if (View(h) == LVS_REPORT && (lv.ex & LVS_EX_FULLROWSELECT) && PtInRect(&b, pt))
        *flags = LVHT_ONITEMLABEL;
    else if (View(h) != LVS_REPORT && PtInRect(&b, pt) && View(h) != LVS_ICON)
        *flags = LVHT_ONITEMLABEL;
    else if (View(h) == LVS_REPORT && PtInRect(&b, pt) && sub)
        *flags = LVHT_ONITEMLABEL; // sub-item hit testing reports the cell
    else
        *flags = LVHT_NOWHERE;
    return *flags == LVHT_NOWHERE ? -1 : i;
}

// ---- Scrolling ----------------------------------------------------------------------------------

void Redraw(HWND h) {
    InvalidateRect(h, nullptr, TRUE);
}

// Places the header at the top of the report view and hides it elsewhere. Header_Layout is used
// for the height, returned in wp.cy; position and width are worked out here because the header is
// scrolled by moving its window left.
void LayoutHeader(HWND h, ListView& lv) {
    if (!lv.header)
        return;
    bool show = HeaderShown(h, lv);
    RECT rc = Client(h);
    if (!show) {
        ShowWindow(lv.header, SW_HIDE);
        return;
    }
    HDLAYOUT l;
    WINDOWPOS wp{};
    l.prc = &rc;
    l.pwpos = &wp;
    Header_Layout(lv.header, &l);
    // Shifted left by scrollX, the header must still reach the right edge. With a client width of
    // 300, scrollX 50 and columns of 320 in total, it is max(350, 320) = 350 wide and covers -50
    // to 300.
    int width = std::max((int)Client(h).right + lv.scrollX, TotalWidth(lv));
    SetWindowPos(lv.header, nullptr, -lv.scrollX, 0, width, wp.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Brings the scroll position of the current view into range, so that the last page is filled where
// there are enough items. With 100 rows and 10 to a page, top ends at 90; with fewer rows than a
// page it is 0. Column and line counts are rounded up: 23 items in columns of 10 need 3 columns.
void Clamp(HWND h, ListView& lv) {
    RECT rc = Client(h);
    int n = Count(h, lv);
    switch (View(h)) {
    case LVS_REPORT:
        lv.top = std::clamp(lv.top, 0, std::max(0, n - RowsPerPage(h, lv)));
        lv.scrollX = std::clamp(lv.scrollX, 0, std::max(0, TotalWidth(lv) - (int)rc.right));
        break;
    case LVS_LIST: {
        int rows = ListRows(h, lv), w = ListColumnWidth(h, lv);
        int cols = (n + rows - 1) / rows, shown = std::max(1, (int)rc.right / w);
        lv.top = std::clamp(lv.top, 0, std::max(0, cols - shown));
        break;
    }
    default: {
        Grid g = GridOf(h, lv);
        int height = ((n + g.cols - 1) / g.cols) * g.cellH;
        lv.scrollY = std::clamp(lv.scrollY, 0, std::max(0, height - (int)rc.bottom));
        break;
    }
    }
}

// Brings the scroll bars and the header in line with the current content. Call it after anything
// that changes the count, the sizes or the position.
void SyncScroll(HWND h, ListView& lv) {
    static thread_local bool busy = false;
    if (busy || (StyleOf(h) & LVS_NOSCROLL))
        return;
    // Setting the scroll bars can show or hide one, which resizes the client area and sends
    // WM_SIZE, and that leads back here through Changed. The flag stops that recursion.
    busy = true;
    Clamp(h, lv);
    int n = Count(h, lv);
    RECT rc = Client(h);
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    SCROLLINFO hz = v;
    switch (View(h)) {
    case LVS_REPORT:
        // nMax is the last valid index, not the count. The system limits the thumb to nMax - nPage
        // + 1, so 100 rows with a page of 10 give 99 - 10 + 1 = 90, the same limit Clamp uses for
        // top.
        v.nMax = std::max(0, n - 1);
        v.nPage = (UINT)RowsPerPage(h, lv);
        v.nPos = lv.top;
        hz.nMax = std::max(0, TotalWidth(lv) - 1);
        hz.nPage = (UINT)rc.right;
        hz.nPos = lv.scrollX;
        break;
    case LVS_LIST: {
        // The list view scrolls sideways by whole columns. The vertical bar keeps the range 0 to
        // 0, which hides it.
        int rows = ListRows(h, lv), w = ListColumnWidth(h, lv);
        hz.nMax = std::max(0, (n + rows - 1) / rows - 1);
        hz.nPage = (UINT)std::max(1, (int)rc.right / w);
        hz.nPos = lv.top;
        break;
    }
    default: {
        Grid g = GridOf(h, lv);
        v.nMax = std::max(0, ((n + g.cols - 1) / g.cols) * g.cellH - 1);
        v.nPage = (UINT)rc.bottom;
        v.nPos = lv.scrollY;
        break;
    }
    }
    SetScrollInfo(h, SB_VERT, &v, FALSE);
    SetScrollInfo(h, SB_HORZ, &hz, FALSE);
    // The bars are drawn with the next paint, once however many changes come first.
    RedrawWindow(h, &kNoClient, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    LayoutHeader(h, lv);
    busy = false;
}

// The general response to a change of content or layout: positions and bars first, then a repaint
// of the whole client area with the new geometry.
void Changed(HWND h, ListView& lv) {
    SyncScroll(h, lv);
    Redraw(h);
}

// The one way the scroll position is moved for the user. Callers may pass values out of range:
// Clamp corrects them first, and if nothing moved after that, no painting is caused. Arguments
// that the current view does not use are passed as 0.
void ScrollTo(HWND h, ListView& lv, int top, int x, int y) {
    int t0 = lv.top, x0 = lv.scrollX, y0 = lv.scrollY;
    lv.top = top;
    lv.scrollX = x;
    lv.scrollY = y;
    Clamp(h, lv);
    if (t0 == lv.top && x0 == lv.scrollX && y0 == lv.scrollY)
        return;
    // A few rows of a report view: the rows still shown move, only the new ones are painted.
    int rows = RowsPerPage(h, lv);
    if (View(h) == LVS_REPORT && x0 == lv.scrollX && std::abs(lv.top - t0) < rows &&
        IsWindowVisible(h)) {
        // The scrolled area starts below the header, so the header's pixels stay put. Going from
        // top 5 to 7 with 17 pixel rows moves the rows by -34, and the strip uncovered at the
        // bottom is invalidated. SyncScroll then moves the thumb without invalidating the rest, as
        // Changed would.
        RECT rc = Client(h);
        RECT area{0, HeaderHeight(h, lv), rc.right, rc.bottom};
        ScrollWindowEx(h, 0, (t0 - lv.top) * RowHeight(lv), &area, &area, nullptr, nullptr,
                       SW_INVALIDATE);
        SyncScroll(h, lv);
        return;
    }
    Changed(h, lv);
}

// Scrolls by the least amount that brings item i into view: to the first place when it is before
// the visible part, to the last when it is after. With 10 rows shown from top 0, item 12 gives top
// 3, so rows 3 to 12 are shown. partial accepts the cut-off row right below the last whole one.
void EnsureVisible(HWND h, ListView& lv, int i, bool partial) {
    if (!Valid(h, lv, i))
        return;
    RECT rc = Client(h);
    switch (View(h)) {
    case LVS_REPORT: {
        int rows = RowsPerPage(h, lv);
        if (i < lv.top)
            ScrollTo(h, lv, i, lv.scrollX, 0);
        else if (i >= lv.top + rows && !(partial && i == lv.top + rows))
            ScrollTo(h, lv, i - rows + 1, lv.scrollX, 0);
        break;
    }
    case LVS_LIST: {
        int rows = ListRows(h, lv), w = ListColumnWidth(h, lv);
        int col = i / rows, shown = std::max(1, (int)rc.right / w);
        if (col < lv.top)
            ScrollTo(h, lv, col, 0, 0);
        else if (col >= lv.top + shown)
            ScrollTo(h, lv, col - shown + 1, 0, 0);
        break;
    }
    default: {
        Grid g = GridOf(h, lv);
        int y = (i / g.cols) * g.cellH;
        if (y < lv.scrollY)
            ScrollTo(h, lv, 0, 0, y);
        else if (y + g.cellH > lv.scrollY + rc.bottom)
            ScrollTo(h, lv, 0, 0, y + g.cellH - rc.bottom);
        break;
    }
    }
}

// Handles a scroll bar message. Positions are in the unit SyncScroll gave the bar: rows, columns
// or pixels. The left and right codes have the same values as the up and down ones, so one switch
// serves both bars.
void Scroll(HWND h, ListView& lv, int bar, int code) {
    DWORD view = View(h);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, bar, &si);
    int pos = si.nPos, page = std::max(1, (int)si.nPage);
    int line = 1;
    // These bars count pixels, so one line is 8 pixels sideways in the report view and half a cell
    // in the icon views; for the others a line is one row or column.
    if ((view == LVS_REPORT && bar == SB_HORZ) || view == LVS_ICON || view == LVS_SMALLICON)
        line = view == LVS_REPORT ? 8 : GridOf(h, lv).cellH / 2;
    switch (code) {
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        // This lies past the last valid position, as do page steps near the end; ScrollTo brings
        // them back into range.
        pos = si.nMax;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // The position is taken from the scroll bar and not from the message, which has room for
        // 16 bits only and would wrap in long lists.
        pos = si.nTrackPos;
        break;
    default:
        return;
    }
    if (view == LVS_REPORT) {
        if (bar == SB_VERT)
            ScrollTo(h, lv, pos, lv.scrollX, 0);
        else
            ScrollTo(h, lv, lv.top, pos, 0);
    } else if (view == LVS_LIST) {
        if (bar == SB_HORZ)
            ScrollTo(h, lv, pos, 0, 0);
    } else if (bar == SB_VERT) {
        ScrollTo(h, lv, 0, 0, pos);
    }
}

// ---- States and selection -----------------------------------------------------------------------

// Sets state bits of one item, as the owner would see them: LVN_ITEMCHANGING may refuse the
// change of a stored item; LVN_ITEMCHANGED follows. Keeps one focused item and, with
// LVS_SINGLESEL, one selected item.
bool SetOne(HWND h, ListView& lv, int i, UINT state, UINT mask) {
    if (!Valid(h, lv, i))
        return false;
    UINT old = StateOfItem(h, lv, i);
    UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return true;
    bool owner = Owner(h);
    LPARAM param = owner ? 0 : lv.items[(size_t)i].param;
    if (!owner && NotifyList(h, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, param))
        return false;
    // The parent may delete items while handling the notification, so the index is checked again
    // before it is used.
    if (!Valid(h, lv, i))
        return false;
    // The former owner of the focus is cleared first through a nested call, which sets lv.focus to
    // -1 and reports the loss; then the focus passes to i. The nested call asks for no new focus
    // or selection, so it goes no deeper.
    if ((now & LVIS_FOCUSED) && lv.focus != i) {
        int f = lv.focus;
        if (Valid(h, lv, f) && f != i)
            SetOne(h, lv, f, 0, LVIS_FOCUSED);
        lv.focus = i;
    } else if (!(now & LVIS_FOCUSED) && lv.focus == i) {
        lv.focus = -1;
    }
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL)) {
        // A virtual list jumps from one selected index to the next through vsel, so the cost
        // follows the selection and not the item count. Stored items are looked at one by one.
        for (int k = owner ? lv.vsel.Next(0) : 0; k >= 0 && k < Count(h, lv);
             k = owner ? lv.vsel.Next(k + 1) : k + 1)
            if (k != i && (StateOfItem(h, lv, k) & LVIS_SELECTED))
                SetOne(h, lv, k, 0, LVIS_SELECTED);
    }
    if (owner) {
        if (now & LVIS_SELECTED)
            lv.vsel.Add(i, i + 1);
        else
            lv.vsel.Remove(i, i + 1);
    } else {
        // The focus bit is derived from lv.focus instead of being copied from now, as the
        // notifications in between may have moved the focus.
        lv.items[(size_t)i].state = (now & ~LVIS_FOCUSED) | (i == lv.focus ? LVIS_FOCUSED : 0);
    }
    RECT r = Bounds(h, lv, i);
    InvalidateRect(h, &r, TRUE);
    NotifyList(h, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, param);
    return true;
}

// Removes the selection but for the item except; -1 spares none. A virtual list drops all runs at
// once and sends a single LVN_ITEMCHANGED with item -1, standing for all items. Stored items go
// through SetOne, so the parent is told of each change and can refuse it.
void DeselectAll(HWND h, ListView& lv, int except) {
    if (Owner(h)) {
        bool keep = lv.vsel.Has(except);
        if (lv.vsel.Count() == (keep ? 1 : 0))
            return;
        lv.vsel.Clear();
        if (keep)
            lv.vsel.Add(except, except + 1);
        Redraw(h);
        NotifyList(h, LVN_ITEMCHANGED, -1, 0, 0, LVIS_SELECTED, LVIF_STATE);
        return;
    }
    for (int k = 0; k < (int)lv.items.size(); k++)
        if (k != except && (lv.items[(size_t)k].state & LVIS_SELECTED))
            SetOne(h, lv, k, 0, LVIS_SELECTED);
}

// Selects a to b, both included, in either order. Ranges has an exclusive end, hence b + 1. A
// virtual list reports the whole range in one LVN_ODSTATECHANGED, where stored items send their
// own notifications. Items selected before are left alone.
void SelectRange(HWND h, ListView& lv, int a, int b) {
    if (a > b)
        std::swap(a, b);
    if (Owner(h)) {
        lv.vsel.Add(a, b + 1);
        Redraw(h);
        NMLVODSTATECHANGE nm{};
        nm.hdr.code = LVN_ODSTATECHANGED;
        nm.iFrom = a;
        nm.iTo = b;
        nm.uNewState = LVIS_SELECTED;
        Notify(h, &nm.hdr);
        return;
    }
    for (int k = a; k <= b; k++)
        SetOne(h, lv, k, LVIS_SELECTED, LVIS_SELECTED);
}

// The user moves to item i: alone, with Shift (range from the mark) or Control (toggle, or
// only the focus when moving by keys).
void UserSelect(HWND h, ListView& lv, int i, bool shift, bool ctrl, bool byKey) {
    if (!Valid(h, lv, i))
        return;
    // With one item at most selected there is no range, so Shift acts like a plain move.
    bool single = (StyleOf(h) & LVS_SINGLESEL) != 0;
    if (single)
        shift = false;
    if (ctrl && !shift) {
        if (byKey) {
            SetOne(h, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
        } else {
            bool sel = (StateOfItem(h, lv, i) & LVIS_SELECTED) != 0;
            // The old selection is cleared before the new item is set, so a single-selection list
            // reports the loss first.
            if (single && !sel)
                DeselectAll(h, lv, i);
            SetOne(h, lv, i, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED,
                   LVIS_SELECTED | LVIS_FOCUSED);
            lv.mark = i;
        }
    } else if (shift) {
        // The range starts at the mark, else at the focus, else at i itself. With the mark at 3, a
        // Shift click on 7 selects 3 to 7, focuses 7 and leaves the mark at 3, so a following
        // Shift click on 1 selects 1 to 3. With Control also held, the range is added to the
        // existing selection.
        int mark = Valid(h, lv, lv.mark) ? lv.mark : (Valid(h, lv, lv.focus) ? lv.focus : i);
        if (!ctrl)
            DeselectAll(h, lv, -1);
        SelectRange(h, lv, mark, i);
        SetOne(h, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
        lv.mark = mark;
    } else {
        DeselectAll(h, lv, i);
        SetOne(h, lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        lv.mark = i;
    }
    EnsureVisible(h, lv, i, false);
}

// ---- Drawing ------------------------------------------------------------------------------------

COLORREF Or(COLORREF c, int sys) {
    return c == CLR_DEFAULT ? GetSysColor(sys) : c;
}

UINT Align(int fmt) {
    switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT:
        return DT_RIGHT;
    case LVCFMT_CENTER:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

// Colours of a selected item: highlight while focused, button face when LVS_SHOWSELALWAYS keeps
// it shown without the focus; false when it is drawn as not selected.
bool SelectionColours(HWND h, const ListView& lv, bool selected, COLORREF* bg, COLORREF* fg) {
    if (!selected)
        return false;
    if (lv.hasFocus) {
        *bg = GetSysColor(COLOR_HIGHLIGHT);
        *fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
        return true;
    }
    if (StyleOf(h) & LVS_SHOWSELALWAYS) {
        *bg = GetSysColor(COLOR_BTNFACE);
        *fg = GetSysColor(COLOR_WINDOWTEXT);
        return true;
    }
    return false;
}

// ExtTextOut with ETO_OPAQUE and no text fills the rectangle with the background colour, with no
// brush to create and delete. The DC's own background colour is put back.
void Fill(HDC hdc, const RECT& r, COLORREF c) {
    COLORREF old = SetBkColor(hdc, c);
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(hdc, old);
}

// An owner-drawn report view (LVS_OWNERDRAWFIXED) asks its parent for the rows' height.
void Measure(HWND h, ListView& lv) {
    // Cleared first because RowHeight returns this value when it is set; otherwise a second call,
    // after a font change, would offer the parent its own earlier answer instead of the natural
    // height.
    lv.measured = 0;
    if (!(StyleOf(h) & LVS_OWNERDRAWFIXED))
        return;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTVIEW;
    mis.CtlID = (UINT)GetDlgCtrlID(h);
    mis.itemHeight = (UINT)RowHeight(lv);
    if (HWND p = NotifyTarget(h))
        SendMessageA(p, WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
    // Held to at least 1 because rows per page and hit tests divide by the row height.
    lv.measured = std::max(1, (int)mis.itemHeight);
}

// The parent draws a whole row of an owner-drawn report view.
void OwnerDrawRow(HWND h, HDC hdc, ListView& lv, int i) {
    Shown s = Display(h, lv, i, 0, LVIF_PARAM | LVIF_STATE);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTVIEW;
    dis.CtlID = (UINT)lv.cache.id;
    dis.itemID = (UINT)i;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ((s.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                    (lv.hasFocus && i == lv.focus ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    dis.hwndItem = h;
    dis.hDC = hdc;
    dis.rcItem = Bounds(h, lv, i);
    dis.itemData = (ULONG_PTR)s.param;
    if (lv.cache.parent)
        SendMessageA(lv.cache.parent, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
}

// The item's state image: from the state image list (index - 1), or the built-in check box
// (1 unchecked, 2 checked).
void DrawState(HWND h, HDC hdc, ListView& lv, int i, UINT state) {
    // Bits 12 to 15 of the state hold a number counted from 1, with 0 for no image. The image list
    // counts from 0, hence index - 1 below.
    int index = (int)((state & LVIS_STATEIMAGEMASK) >> 12);
    RECT r = StateRect(h, lv, i);
    if (index <= 0 || r.right <= r.left)
        return;
    if (HIMAGELIST il = lv.images[LVSIL_STATE]) {
        SIZE sz = ImageSize(il);
        ImageList_Draw(il, index - 1, hdc, r.left, r.top + (r.bottom - r.top - sz.cy) / 2,
                       ILD_NORMAL);
        return;
    }
    // The box is 13 pixels, or less in a lower row, and is centred vertically: in a 17 pixel row
    // it starts 2 pixels down.
    int size = std::min(13, (int)(r.bottom - r.top));
    RECT box{r.left + 1, r.top + (r.bottom - r.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
    RECT e = box;
    DrawEdge(hdc, &e, EDGE_SUNKEN, BF_RECT);
    if (index == 2) { // a tick: down two pixels, then up four
        HBRUSH b = GetSysColorBrush(COLOR_WINDOWTEXT);
        int x = box.left + 3, y = box.top + 5;
        for (int k = 0; k < 7; k++) {
            // For k from 0 to 6 this gives the offsets 0, 1, 2, 1, 0, -1, -2. Each column of the
            // tick is a bar one pixel wide and three high.
            int top = y + (k < 3 ? k : 4 - k);
            RECT col{x + k, top, x + k + 1, top + 3};
            FillRect(hdc, &col, b);
        }
    }
}

// A checked item (2) becomes unchecked (1), and an item with any other number becomes checked. The
// change goes through SetOne, so the parent can refuse it or react to it.
void ToggleCheck(HWND h, ListView& lv, int i) {
    UINT index = (StateOfItem(h, lv, i) & LVIS_STATEIMAGEMASK) >> 12;
    SetOne(h, lv, i, (index == 2 ? 1u : 2u) << 12, LVIS_STATEIMAGEMASK);
}

// One line of text in a cell: drawn directly when it fits, with an ellipsis otherwise.
void DrawCell(HDC hdc, const ListView& lv, const std::string& text, const RECT& r, int fmt) {
    if (text.empty() || r.right <= r.left)
        return;
    SIZE sz{};
    GetTextExtentPoint32A(hdc, text.c_str(), (int)text.size(), &sz);
    int w = r.right - r.left;
    // The direct path needs the font height from the cache, so outside a paint the text goes
    // through DrawText as well. Text wider than the cell needs DrawText for the ellipsis.
    if (sz.cx > w || !lv.cache.on) {
        RECT tr = r;
        DrawTextA(hdc, text.c_str(), (int)text.size(), &tr,
                  Align(fmt) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        return;
    }
    UINT align = Align(fmt);
    // In a cell from 100 to 200, text 40 pixels wide starts at 160 when right aligned and at 130
    // when centred.
    int x = align == DT_RIGHT    ? r.right - sz.cx
            : align == DT_CENTER ? r.left + (w - sz.cx) / 2
                                 : r.left;
    int y = r.top + (r.bottom - r.top - lv.cache.fontH) / 2;
    ExtTextOutA(hdc, x, y, ETO_CLIPPED, &r, text.c_str(), (UINT)text.size(), nullptr);
}

// Draws back to front: row highlight, state image, small image, label, the other columns and last
// the focus rectangle. With full-row selection the highlight spans the row and the texts of all
// columns take its colour; otherwise the label alone is highlighted.
void DrawReportRow(HWND h, HDC hdc, ListView& lv, int i, const RECT& clip) {
    Shown s = Display(h, lv, i, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_STATE);
    bool sel = (s.state & LVIS_SELECTED) != 0;
    COLORREF bg = 0, fg = 0;
    bool hi = SelectionColours(h, lv, sel, &bg, &fg);
    COLORREF text = Or(lv.text, COLOR_WINDOWTEXT);
    bool full = (lv.ex & LVS_EX_FULLROWSELECT) != 0;
    RECT b = Bounds(h, lv, i);
    RECT lb = LabelRect(h, lv, i);
    if (hi && full) {
        // Limited to the right edge of the client area, since the columns together can be much
        // wider than the window.
        RECT r{b.left, b.top, std::min(b.right, clip.right), b.bottom};
        Fill(hdc, r, bg);
    }
    DrawState(h, hdc, lv, i, s.state);
    HIMAGELIST small = lv.images[LVSIL_SMALL];
    if (small && s.image >= 0) {
        RECT ic = IconRect(h, lv, i);
        SIZE sz = ImageSize(small);
        ImageList_Draw(small, s.image, hdc, ic.left, ic.top + (ic.bottom - ic.top - sz.cy) / 2,
                       (hi && lv.hasFocus) ? ILD_SELECTED : ILD_NORMAL);
    }
    // The label: highlighted over its text only, unless the whole row is.
    RECT focusRect = lb;
    {
        RECT tr = lb;
        tr.left += 2;
        tr.right -= 2;
        if (!full) {
            SIZE sz{};
            GetTextExtentPoint32A(hdc, s.text.c_str(), (int)s.text.size(), &sz);
            // The highlight is as wide as the text plus 2 pixels on either side, but no wider than
            // the column. Text of 50 pixels gives a highlight of 54. The focus rectangle uses the
            // same shape.
            RECT hl{lb.left, lb.top, std::min((int)lb.right, (int)lb.left + (int)sz.cx + 4),
                    lb.bottom};
            if (hi)
                Fill(hdc, hl, bg);
            focusRect = hl;
        }
        SetTextColor(hdc, hi ? fg : text);
        DrawCell(hdc, lv, s.text, tr, lv.cols.empty() ? LVCFMT_LEFT : lv.cols[0].fmt);
    }
    for (int c = 1; c < (int)lv.cols.size(); c++) {
        RECT cell = SubRect(h, lv, i, c);
        // Columns follow one another from left to right, so the first one past the right edge ends
        // the loop, while those scrolled out on the left are just skipped. Display is called after
        // these tests, so the parent is not asked for the text of cells out of view.
        if (cell.left >= clip.right)
            break;
        if (cell.right <= clip.left || cell.right <= cell.left)
            continue;
        Shown t = Display(h, lv, i, lv.cols[(size_t)c].sub, LVIF_TEXT);
        RECT tr{cell.left + kSubMargin, cell.top, cell.right - kSubMargin, cell.bottom};
        SetTextColor(hdc, hi && full ? fg : text);
        DrawCell(hdc, lv, t.text, tr, lv.cols[(size_t)c].fmt);
    }
    if (full)
        focusRect = RECT{b.left, b.top, b.right, b.bottom};
    if (lv.hasFocus && i == lv.focus)
        DrawFocusRect(hdc, &focusRect);
}

void DrawIconItem(HWND h, HDC hdc, ListView& lv, int i) {
    Shown s = Display(h, lv, i, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_STATE);
    bool sel = (s.state & LVIS_SELECTED) != 0;
    COLORREF bg = 0, fg = 0;
    bool hi = SelectionColours(h, lv, sel, &bg, &fg);
    bool big = View(h) == LVS_ICON;
    if (!big)
        DrawState(h, hdc, lv, i, s.state);
    HIMAGELIST il = lv.images[big ? LVSIL_NORMAL : LVSIL_SMALL];
    RECT ic = IconRect(h, lv, i), lb = LabelRect(h, lv, i);
    if (il && s.image >= 0) {
        SIZE sz = ImageSize(il);
        int x = big ? ic.left + (ic.right - ic.left - sz.cx) / 2 : ic.left;
        int y = big ? ic.top : ic.top + (ic.bottom - ic.top - sz.cy) / 2;
        ImageList_Draw(il, s.image, hdc, x, y, (hi && lv.hasFocus) ? ILD_SELECTED : ILD_NORMAL);
    }
    int w = TextWidth(lv, s.text);
    RECT hl;
    UINT fmt = DT_NOPREFIX | DT_END_ELLIPSIS;
    if (big) {
        // The label is measured wrapped, to fit the highlight around the lines it really takes. A
        // label 100 wide in a 75 pixel cell gives lw = min(104, 75) = 75 and wraps at 71. The
        // height is limited to the label area, and DT_EDITCONTROL leaves out a last line that
        // would be cut in half.
        int lw = std::min(w + 4, (int)(lb.right - lb.left));
        int x = lb.left + (lb.right - lb.left - lw) / 2;
        RECT calc{0, 0, lw - 4, 0};
        HGDIOBJ oldFont = SelectObject(hdc, FontOr(lv.font));
        DrawTextA(hdc, s.text.c_str(), (int)s.text.size(), &calc,
                  DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
        SelectObject(hdc, oldFont);
        int th = std::min((int)(lb.bottom - lb.top), (int)calc.bottom + 2);
        hl = RECT{x, lb.top, x + lw, lb.top + th};
        fmt |= DT_WORDBREAK | DT_CENTER | DT_EDITCONTROL;
    } else {
        hl = RECT{lb.left, lb.top, std::min((int)lb.right, (int)lb.left + w + 4), lb.bottom};
        fmt |= DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    }
    if (hi)
        Fill(hdc, hl, bg);
    SetTextColor(hdc, hi ? fg : Or(lv.text, COLOR_WINDOWTEXT));
    RECT tr{hl.left + 2, hl.top + (big ? 1 : 0), hl.right - 2, hl.bottom};
    DrawTextA(hdc, s.text.c_str(), (int)s.text.size(), &tr, fmt);
    if (lv.hasFocus && i == lv.focus)
        DrawFocusRect(hdc, &hl);
}

// The visible items, first to last (inclusive); false when none is.
bool VisibleRange(HWND h, ListView& lv, int* first, int* last) {
    int n = Count(h, lv);
    if (n == 0)
        return false;
    RECT rc = Client(h);
    switch (View(h)) {
    case LVS_REPORT: {
        int rh = RowHeight(lv);
        int rows = (rc.bottom - HeaderHeight(h, lv) + rh - 1) / rh;
        *first = lv.top;
        *last = std::min(n - 1, lv.top + rows);
        break;
    }
    case LVS_LIST: {
        // Column counts are turned into indices. With 10 rows, top 1 and 3 columns in view this
        // gives 10 to 39, less if the items end sooner.
        int rows = ListRows(h, lv), w = ListColumnWidth(h, lv);
        int cols = (rc.right + w - 1) / w;
        *first = lv.top * rows;
        *last = std::min(n - 1, (lv.top + cols) * rows - 1);
        break;
    }
    default: {
        Grid g = GridOf(h, lv);
        *first = (lv.scrollY / g.cellH) * g.cols;
        *last = std::min(n - 1, ((lv.scrollY + rc.bottom) / g.cellH + 1) * g.cols - 1);
        break;
    }
    }
    return *first <= *last;
}

// Builds the values in a local copy while lv.cache.on is still false, so the helpers really
// measure. The finished copy is moved in with on set as the last step.
void FillCache(HWND h, ListView& lv) {
    ListView::Cache c;
    c.rowH = RowHeight(lv);
    c.fontH = Metrics(lv).tmHeight;
    c.headerH = HeaderHeight(h, lv);
    for (int k = 0; k < (int)lv.cols.size(); k++) {
        c.lefts.push_back(c.total);
        c.widths.push_back(ColumnWidth(lv, k));
        c.total += c.widths.back();
    }
    c.parent = NotifyTarget(h);
    c.id = (UINT_PTR)GetDlgCtrlID(h);
    c.on = true;
    lv.cache = std::move(c);
}

void Paint(HWND h, HDC hdc, ListView& lv) {
    // Must come before anything that asks for geometry, and is matched by switching the cache off
    // at the end.
    FillCache(h, lv);
    RECT rc = Client(h);
    Fill(hdc, rc, Or(lv.bk, COLOR_WINDOW));
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(lv.font));
    SetBkMode(hdc, TRANSPARENT);
    int first, last;
    if (VisibleRange(h, lv, &first, &last)) {
        // A virtual list tells its parent which items are about to be asked for, so it can load
        // them together before the single requests of Display arrive.
        if (Owner(h)) {
            NMLVCACHEHINT hint{};
            hint.hdr.code = LVN_ODCACHEHINT;
            hint.iFrom = first;
            hint.iTo = last;
            Notify(h, &hint.hdr);
        }
        bool report = View(h) == LVS_REPORT;
        bool owner = report && (StyleOf(h) & LVS_OWNERDRAWFIXED);
        // The count is read again for each item because drawing sends messages to the parent,
        // which could shorten the list in between.
        for (int i = first; i <= last && i < Count(h, lv); i++) {
            if (owner)
                OwnerDrawRow(h, hdc, lv, i);
            else if (report)
                DrawReportRow(h, hdc, lv, i, rc);
            else
                DrawIconItem(h, hdc, lv, i);
        }
    }
    // Grid lines are drawn after the items, so a selected row does not cover them. Row lines
    // continue below the last item to the bottom of the window. The first is on the last pixel of
    // the first row: y = 36 with a 20 pixel header and 17 pixel rows.
    if (View(h) == LVS_REPORT && (lv.ex & LVS_EX_GRIDLINES)) {
        HBRUSH grid = GetSysColorBrush(COLOR_BTNFACE);
        int rh = RowHeight(lv);
        int right = std::min((int)rc.right, TotalWidth(lv) - lv.scrollX);
        int hh = HeaderHeight(h, lv);
        for (int y = hh + rh - 1; y < rc.bottom; y += rh) {
            RECT line{0, y, right, y + 1};
            FillRect(hdc, &line, grid);
        }
        for (int c = 0, x = -lv.scrollX; c < (int)lv.cols.size(); c++) {
            x += ColumnWidth(lv, c);
            RECT line{x - 1, hh, x, rc.bottom};
            FillRect(hdc, &line, grid);
        }
    }
    SelectObject(hdc, oldFont);
    lv.cache.on = false;
}

// ---- Items and columns --------------------------------------------------------------------------

void ApplyItem(Item& it, const LVITEMA& in) {
    size_t sub = (size_t)std::max(0, in.iSubItem);
    if (in.mask & LVIF_TEXT) {
        if (it.subs.size() <= sub)
            it.subs.resize(sub + 1);
        Sub& s = it.subs[sub];
        s.callback = in.pszText == LPSTR_TEXTCALLBACKA;
        s.text = s.callback || !in.pszText ? "" : in.pszText;
    }
    if (sub != 0)
        return;
    if (in.mask & LVIF_IMAGE)
        it.image = in.iImage;
    if (in.mask & LVIF_PARAM)
        it.param = in.lParam;
    if (in.mask & LVIF_INDENT)
        it.indent = in.iIndent;
}

// Compares without regard to case. Callback labels are stored empty and so compare as empty
// strings. For a descending list the result is negated, so one search in InsertItem serves both
// orders.
int CompareLabels(HWND h, const Item& a, const Item& b) {
    const char* x = a.subs.empty() ? "" : a.subs[0].text.c_str();
    const char* y = b.subs.empty() ? "" : b.subs[0].text.c_str();
    int c = strcasecmp(x, y);
    return (StyleOf(h) & LVS_SORTDESCENDING) ? -c : c;
}

// Adds a stored item and returns its final index, or -1 for a virtual list or a sub-item. The item
// goes into the vector before its state is set and before the parent is notified, so handlers
// already see it in place.
int InsertItem(HWND h, ListView& lv, const LVITEMA* in) {
    if (!in || Owner(h) || in->iSubItem != 0)
        return -1;
    Item it;
    LVITEMA copy = *in;
    ApplyItem(it, copy);
    // The label entry has to exist even when no text was given, as the code below reads subs[0].
    if (it.subs.empty())
        it.subs.resize(1);
    int at = std::clamp(in->iItem, 0, (int)lv.items.size());
    if (StyleOf(h) & (LVS_SORTASCENDING | LVS_SORTDESCENDING))
        at = (int)(std::upper_bound(
                       lv.items.begin(), lv.items.end(), it,
                       [&](const Item& a, const Item& b) { return CompareLabels(h, a, b) < 0; }) -
                   lv.items.begin());
    if ((lv.ex & LVS_EX_CHECKBOXES) && !(it.state & LVIS_STATEIMAGEMASK))
        it.state |= 1u << 12;
    // A known maximum can just be raised by the new label, which spares measuring all labels again
    // while a list is filled. With -1 nothing is known and it stays so until the next full
    // measurement.
    if (lv.widest >= 0 && !it.subs[0].callback)
        lv.widest = std::max(lv.widest, TextWidth(lv, it.subs[0].text));
    lv.items.insert(lv.items.begin() + at, it);
    // Items from at onwards have moved up by one, so focus and mark must follow before SetOne
    // below compares indices. A value of -1 is below any position and stays.
    if (lv.focus >= at)
        lv.focus++;
    if (lv.mark >= at)
        lv.mark++;
    if (in->mask & LVIF_STATE)
        SetOne(h, lv, at, in->state,
               in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | LVIS_DROPHILITED |
                                LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK));
    NotifyList(h, LVN_INSERTITEM, at);
    Changed(h, lv);
    return at;
}

bool DeleteItem(HWND h, ListView& lv, int i) {
    if (!Valid(h, lv, i))
        return false;
    if (Owner(h)) {
        NotifyList(h, LVN_DELETEITEM, i);
        lv.virtualCount--;
        lv.vsel.Remove(i, i + 1);
        Changed(h, lv);
        return true;
    }
    // Sent before the item is removed, so the parent can still query it and release what param
    // refers to. The index is checked again afterwards because the handler may have changed the
    // list.
    NotifyList(h, LVN_DELETEITEM, i, 0, 0, 0, 0, lv.items[(size_t)i].param);
    if (!Valid(h, lv, i))
        return false;
    lv.items.erase(lv.items.begin() + i);
    // The deleted label may have been the widest, and that cannot be told from the number alone.
    lv.widest = -1;
    if (lv.focus == i)
        lv.focus = -1;
    else if (lv.focus > i)
        lv.focus--;
    if (lv.mark == i)
        lv.mark = -1;
    else if (lv.mark > i)
        lv.mark--;
    Changed(h, lv);
    return true;
}

// A nonzero answer to LVN_DELETEALLITEMS means the parent does not want an LVN_DELETEITEM for
// every stored item. All notifications go out before the items are cleared, so the params in them
// are still valid, and the scroll position and selection start afresh.
void DeleteAll(HWND h, ListView& lv) {
    bool quiet = NotifyList(h, LVN_DELETEALLITEMS, -1) != 0;
    if (!Owner(h) && !quiet)
        for (int i = 0; i < (int)lv.items.size(); i++)
            NotifyList(h, LVN_DELETEITEM, i, 0, 0, 0, 0, lv.items[(size_t)i].param);
    lv.items.clear();
    lv.widest = -1;
    lv.virtualCount = 0;
    lv.vsel.Clear();
    lv.focus = lv.mark = -1;
    lv.top = lv.scrollX = lv.scrollY = 0;
    Changed(h, lv);
}

// Gives the values as they are displayed, so callback items and virtual items are asked of the
// parent here as well. Just the fields named in the mask are written.
bool GetItem(HWND h, ListView& lv, LVITEMA* out) {
    if (!out || !Valid(h, lv, out->iItem))
        return false;
    Shown s = Display(h, lv, out->iItem, out->iSubItem, out->mask);
    if ((out->mask & LVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
        size_t n = std::min(s.text.size(), (size_t)out->cchTextMax - 1);
        std::memcpy(out->pszText, s.text.data(), n);
        out->pszText[n] = 0;
    }
    if (out->mask & LVIF_IMAGE)
        out->iImage = s.image;
    if (out->mask & LVIF_PARAM)
        out->lParam = s.param;
    if (out->mask & LVIF_INDENT)
        out->iIndent = s.indent;
    if (out->mask & LVIF_STATE)
        out->state = s.state & out->stateMask;
    return true;
}

// Data goes into stored items only, since a virtual list keeps none; state works for both kinds
// and goes through SetOne so that the notifications are sent. Afterwards just the item's own
// rectangle is repainted.
bool SetItem(HWND h, ListView& lv, const LVITEMA* in) {
    if (!in || !Valid(h, lv, in->iItem))
        return false;
    if (!Owner(h)) {
        LVITEMA copy = *in;
        copy.mask &= ~LVIF_STATE;
        ApplyItem(lv.items[(size_t)in->iItem], copy);
        if ((in->mask & LVIF_TEXT) && in->iSubItem == 0)
            lv.widest = -1;
    }
    if ((in->mask & LVIF_STATE) && in->iSubItem == 0)
        SetOne(h, lv, in->iItem, in->state, in->stateMask);
    RECT r = Bounds(h, lv, in->iItem);
    InvalidateRect(h, &r, TRUE);
    return true;
}

// Inserts at the clamped position and returns it. The header gets the column first, and cols
// follows only when that worked, so the two stay in step. Without the respective mask bits, the
// sub-item is the same as the position and the width is 60.
int InsertColumn(HWND h, ListView& lv, int at, const LVCOLUMNA* col) {
    if (!col || !lv.header)
        return -1;
    at = std::clamp(at, 0, (int)lv.cols.size());
    Column c;
    if (col->mask & LVCF_FMT)
        c.fmt = col->fmt;
    c.sub = (col->mask & LVCF_SUBITEM) ? col->iSubItem : at;
    if (col->mask & LVCF_IMAGE)
        c.image = col->iImage;
    if (at == 0)
        c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT; // the first column is left aligned
    HDITEMA it{};
    it.mask = HDI_WIDTH | HDI_FORMAT | HDI_TEXT;
    it.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 60;
    it.fmt = HDF_STRING | (c.fmt & LVCFMT_JUSTIFYMASK);
    it.pszText = (col->mask & LVCF_TEXT) && col->pszText ? col->pszText : const_cast<char*>("");
    if (Header_InsertItem(lv.header, at, &it) < 0)
        return -1;
    lv.cols.insert(lv.cols.begin() + at, c);
    Changed(h, lv);
    return at;
}

// Puts the answer together from both holders: width and title from the header control, the rest
// from cols. The order is the index itself.
bool GetColumn(ListView& lv, int i, LVCOLUMNA* out) {
    if (!out || i < 0 || i >= (int)lv.cols.size())
        return false;
    const Column& c = lv.cols[(size_t)i];
    HDITEMA it{};
    it.mask = HDI_WIDTH | ((out->mask & LVCF_TEXT) ? HDI_TEXT : 0);
    it.pszText = out->pszText;
    it.cchTextMax = out->cchTextMax;
    Header_GetItem(lv.header, i, &it);
    if (out->mask & LVCF_FMT)
        out->fmt = c.fmt;
    if (out->mask & LVCF_WIDTH)
        out->cx = it.cxy;
    if (out->mask & LVCF_SUBITEM)
        out->iSubItem = c.sub;
    if (out->mask & LVCF_IMAGE)
        out->iImage = c.image;
    if (out->mask & LVCF_ORDER)
        out->iOrder = i;
    return true;
}

bool SetColumn(HWND h, ListView& lv, int i, const LVCOLUMNA* in) {
    if (!in || i < 0 || i >= (int)lv.cols.size())
        return false;
    Column& c = lv.cols[(size_t)i];
    // Collects the header's share of the changes into one message. Fields not named in the mask
    // are left out of it.mask, so the header keeps them. Column 0 drops its alignment bits, which
    // means left aligned.
    HDITEMA it{};
    if (in->mask & LVCF_FMT) {
        c.fmt = i == 0 ? (in->fmt & ~LVCFMT_JUSTIFYMASK) : in->fmt;
        it.mask |= HDI_FORMAT;
        it.fmt = HDF_STRING | (c.fmt & LVCFMT_JUSTIFYMASK);
    }
    if (in->mask & LVCF_WIDTH) {
        it.mask |= HDI_WIDTH;
        it.cxy = in->cx;
    }
    if ((in->mask & LVCF_TEXT) && in->pszText) {
        it.mask |= HDI_TEXT;
        it.pszText = in->pszText;
    }
    if (in->mask & LVCF_SUBITEM)
        c.sub = in->iSubItem;
    if (in->mask & LVCF_IMAGE)
        c.image = in->iImage;
    if (it.mask)
        Header_SetItem(lv.header, i, &it);
    Changed(h, lv);
    return true;
}

// LVSCW_AUTOSIZE: the widest text of the column; LVSCW_AUTOSIZE_USEHEADER also the header's.
int AutoWidth(HWND h, ListView& lv, int c, bool useHeader) {
    int w = 0;
    int n = Owner(h) ? 0 : Count(h, lv);
    for (int i = 0; i < n; i++)
        w = std::max(w, TextWidth(lv, Display(h, lv, i, lv.cols[(size_t)c].sub, LVIF_TEXT).text));
    // The padding matches how the cells are drawn: column 0 has the image and small gaps, the
    // others a margin on both sides. A widest text of 80 gives 80 + 24 = 104 in column 0 with 16
    // pixel images, and 80 + 12 = 92 elsewhere.
    int pad = c == 0 ? 4 + 2 + ImageSize(lv.images[LVSIL_SMALL]).cx + 2 : 2 * kSubMargin;
    w += pad;
    if (useHeader) {
        char buf[260] = {};
        HDITEMA it{};
        it.mask = HDI_TEXT;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        Header_GetItem(lv.header, c, &it);
        w = std::max(w, TextWidth(lv, buf) + 12);
    }
    return w;
}

// Sorts a list of indices and moves the items afterwards. During the sort the items stay in place,
// so a parent that is given indices (byIndex) can look up their texts from within its compare
// function. Items that compare equal keep their order.
void Sort(HWND h, ListView& lv, PFNLVCOMPARE fn, LPARAM data, bool byIndex) {
    std::vector<int> order(lv.items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        LPARAM x = byIndex ? (LPARAM)a : lv.items[(size_t)a].param;
        LPARAM y = byIndex ? (LPARAM)b : lv.items[(size_t)b].param;
        return fn(x, y, data) < 0;
    });
    std::vector<Item> sorted;
    sorted.reserve(lv.items.size());
    int focus = -1, mark = -1;
    for (int k = 0; k < (int)order.size(); k++) {
        // order[k] is the old index of the item now at k. With the order 2, 0, 1 and the focus on
        // item 0, the match is at k = 1, so the focus becomes 1. The selection needs no such step
        // because it moves along in the items' state.
        if (order[(size_t)k] == lv.focus)
            focus = k;
        if (order[(size_t)k] == lv.mark)
            mark = k;
        sorted.push_back(std::move(lv.items[(size_t)order[(size_t)k]]));
    }
    lv.items.swap(sorted);
    lv.focus = focus;
    lv.mark = mark;
    Changed(h, lv);
}

// Searches from the item after start, so -1 searches from the first. A virtual list leaves the
// search to its parent, and an answer that is not a valid index becomes -1.
int Find(HWND h, ListView& lv, int start, const LVFINDINFOA* fi) {
    if (!fi)
        return -1;
    int n = Count(h, lv);
    if (Owner(h)) {
        NMLVFINDITEMA nm{};
        nm.hdr.code = LVN_ODFINDITEMA;
        nm.iStart = start + 1;
        nm.lvfi = *fi;
        int r = (int)Notify(h, &nm.hdr);
        return Valid(h, lv, r) ? r : -1;
    }
    int from = start + 1;
    for (int k = 0; k < n; k++) {
        int i = from + k;
        // At most n items are tried, so a wrapped search ends after one round, with start itself
        // as the last candidate.
        if (i >= n) {
            if (!(fi->flags & LVFI_WRAP))
                break;
            i -= n;
        }
        const Item& it = lv.items[(size_t)i];
        // A search by param looks at nothing else. A text search compares without case, for the
        // whole label or for its beginning with LVFI_PARTIAL, and uses Display so that callback
        // labels are found as well.
        if (fi->flags & LVFI_PARAM) {
            if (it.param == fi->lParam)
                return i;
            continue;
        }
        if (!(fi->flags & (LVFI_STRING | LVFI_PARTIAL)) || !fi->psz)
            continue;
        std::string label = Display(h, lv, i, 0, LVIF_TEXT).text;
        bool match = (fi->flags & LVFI_PARTIAL)
                         ? strncasecmp(label.c_str(), fi->psz, std::strlen(fi->psz)) == 0
                         : strcasecmp(label.c_str(), fi->psz) == 0;
        if (match)
            return i;
    }
    return -1;
}

// Finds the next item that has all the wanted state bits; with none wanted, any item will do.
// start itself is not considered, so -1 starts at the first item and passing each result back in
// walks through all matches.
int NextItem(HWND h, ListView& lv, int start, UINT flags) {
    int n = Count(h, lv);
    UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
    auto ok = [&](int i) {
        UINT s = StateOfItem(h, lv, i);
        return (!(want & LVNI_SELECTED) || (s & LVIS_SELECTED)) &&
               (!(want & LVNI_FOCUSED) || (s & LVIS_FOCUSED)) &&
               (!(want & LVNI_CUT) || (s & LVIS_CUT)) &&
               (!(want & LVNI_DROPHILITED) || (s & LVIS_DROPHILITED));
    };
    UINT dir = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
    if (dir) {
        if (!Valid(h, lv, start))
            return -1;
        DWORD view = View(h);
        // A direction becomes a step in the index, depending on how the view is filled. In a list
        // view with 10 rows, going right from 23 tries 33; in an icon view with 4 columns, going
        // down tries start + 4. A report view has one item per row, so left and right find
        // nothing.
        int step = 1;
        if (view == LVS_LIST)
            step = (dir & (LVNI_TOLEFT | LVNI_TORIGHT)) ? ListRows(h, lv) : 1;
        else if (view != LVS_REPORT)
            step = (dir & (LVNI_ABOVE | LVNI_BELOW)) ? GridOf(h, lv).cols : 1;
        else if (dir & (LVNI_TOLEFT | LVNI_TORIGHT))
            return -1;
        int sign = (dir & (LVNI_ABOVE | LVNI_TOLEFT)) ? -1 : 1;
        for (int i = start + sign * step; i >= 0 && i < n; i += sign * step)
            if (ok(i))
                return i;
        return -1;
    }
    // The common loop over the selected items of a virtual list is answered from the runs, without
    // testing the items in between.
    if (Owner(h) && (want & LVNI_SELECTED) && !(want & ~LVNI_SELECTED)) {
        int i = lv.vsel.Next(std::max(0, start + 1));
        return i >= 0 && i < n ? i : -1;
    }
    for (int i = std::max(0, start + 1); i < n; i++)
        if (ok(i))
            return i;
    return -1;
}

// ---- Keyboard -----------------------------------------------------------------------------------

int KeyTarget(HWND h, ListView& lv, UINT vk) {
    int n = Count(h, lv);
    int f = Valid(h, lv, lv.focus) ? lv.focus : -1;
    DWORD view = View(h);
    int rows = view == LVS_REPORT ? RowsPerPage(h, lv) : view == LVS_LIST ? ListRows(h, lv) : 1;
    Grid g = GridOf(h, lv);
    int across = view == LVS_LIST ? rows : 1;                            // Left/Right step
    int down = (view == LVS_ICON || view == LVS_SMALLICON) ? g.cols : 1; // Up/Down step
    switch (vk) {
    case VK_UP:
        return f < 0 ? 0 : std::max(0, f - down);
    case VK_DOWN:
        return f < 0 ? 0 : std::min(n - 1, f + down);
    case VK_LEFT:
        return view == LVS_REPORT ? -2 : (f < 0 ? 0 : std::max(0, f - across));
    case VK_RIGHT:
        return view == LVS_REPORT ? -2 : (f < 0 ? 0 : std::min(n - 1, f + across));
    case VK_HOME:
        return 0;
    case VK_END:
        return n - 1;
    case VK_PRIOR:
    case VK_NEXT: {
        if (view != LVS_REPORT) {
            int page =
                view == LVS_LIST ? rows : std::max(1, (int)Client(h).bottom / g.cellH) * g.cols;
            return std::clamp(f + (vk == VK_NEXT ? page : -page), 0, n - 1);
        }
        // Paging first goes to the edge of what is shown, and moves on by a page less one row when
        // already there. With 10 rows, top 0 and the focus on 3, Page Down goes to 9 and the next
        // one to 18; EnsureVisible then sets top to 9, so one row stays in sight.
        int first = lv.top, lastShown = std::min(n - 1, lv.top + rows - 1);
        if (vk == VK_NEXT)
            return f == lastShown ? std::min(n - 1, f + rows - 1) : lastShown;
        return f == first ? std::max(0, f - (rows - 1)) : first;
    }
    default:
        return -1;
    }
}

// Collects typed characters into a prefix and selects the first item that begins with it. A pause
// of more than a second starts a new prefix. Characters beyond the 63 the buffer can hold are
// dropped, while the search with the existing prefix still runs.
void TypeSearch(HWND h, ListView& lv, char ch) {
    ULONGLONG now = GetTickCount64();
    size_t len = std::strlen(lv.search);
    if (now - lv.searchAt > 1000)
        len = 0;
    lv.searchAt = now;
    if (len + 1 < sizeof lv.search) {
        lv.search[len] = ch;
        lv.search[len + 1] = 0;
    }
    LVFINDINFOA fi{};
    fi.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    fi.psz = lv.search;
    // A first letter looks from the next item; a longer prefix from the focused one.
    int start = std::strlen(lv.search) == 1 ? lv.focus : lv.focus - 1;
    int i = Find(h, lv, start, &fi);
    if (i >= 0)
        UserSelect(h, lv, i, false, false, true);
}

// The parent hears of the key first and may close the window in response, which is why the window
// is checked before the state is touched again.
void KeyDown(HWND h, ListView& lv, UINT vk) {
    NMLVKEYDOWN kd{};
    kd.hdr.code = LVN_KEYDOWN;
    kd.wVKey = (WORD)vk;
    Notify(h, &kd.hdr);
    if (!IsWindow(h))
        return;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    if (vk == VK_SPACE) {
        if (lv.search[0] && GetTickCount64() - lv.searchAt <= 1000)
            return; // a space within a typed search is part of it
        // Space toggles the check box where there is one; with Control, or without check boxes, it
        // acts on the selection of the focused item. byKey is passed as false so that Control and
        // Space toggle the item instead of just focusing it.
        if (Valid(h, lv, lv.focus) && (lv.ex & LVS_EX_CHECKBOXES) && !ctrl)
            ToggleCheck(h, lv, lv.focus);
        else if (Valid(h, lv, lv.focus))
            UserSelect(h, lv, lv.focus, false, ctrl, false);
        return;
    }
    // Enter reports the activation of the focused item first, then NM_RETURN, which is sent even
    // when no item has the focus.
    if (vk == VK_RETURN) {
        if (Valid(h, lv, lv.focus))
            NotifyActivate(h, LVN_ITEMACTIVATE, lv.focus, 0, POINT{});
        NMHDR hdr{};
        hdr.code = NM_RETURN;
        Notify(h, &hdr);
        return;
    }
    int to = KeyTarget(h, lv, vk);
    if (to == -2) {
        Scroll(h, lv, SB_HORZ, vk == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT);
        return;
    }
    if (to < 0 || !Valid(h, lv, to))
        return;
    UserSelect(h, lv, to, shift, ctrl, true);
}

// ---- Procedure ----------------------------------------------------------------------------------

void CreateHeader(HWND h, ListView& lv) {
    DWORD hs = WS_CHILD | HDS_HORZ | ((StyleOf(h) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
    lv.header = CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 10, 10, h, (HMENU)(INT_PTR)0, nullptr,
                                nullptr);
    if (lv.header && lv.font)
        SendMessageA(lv.header, WM_SETFONT, (WPARAM)lv.font, FALSE);
}

// Takes part in what happens in the header. Notifications from any other child window are ignored.
LRESULT OnNotify(HWND h, ListView& lv, NMHDR* hdr) {
    if (!hdr || hdr->hwndFrom != lv.header)
        return 0;
    switch (hdr->code) {
    // Sent when a column's width changes, by dragging or by a call such as SetColumn. The widths
    // are not copied anywhere but in the paint cache, so a new layout is all that is needed.
    case HDN_ITEMCHANGEDA:
        Changed(h, lv);
        return 0;
    case HDN_ITEMCLICKA: {
        auto* nm = (NMHEADERA*)hdr;
        // Passed on with item -1 and the column in iSubItem. Sorting is left to the parent.
        NotifyList(h, LVN_COLUMNCLICK, -1, nm->iItem);
        return 0;
    }
    case HDN_DIVIDERDBLCLICKA: {
        auto* nm = (NMHEADERA*)hdr;
        if (nm->iItem >= 0 && nm->iItem < (int)lv.cols.size()) {
            LVCOLUMNA c{};
            c.mask = LVCF_WIDTH;
            c.cx = AutoWidth(h, lv, nm->iItem, false);
            SetColumn(h, lv, nm->iItem, &c);
        }
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT CALLBACK ListViewProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Supplies the ListView that belongs to this window. Without one, the message gets the default
    // handling.
    ListView* lv = Track<ListView>(h, m);
    if (!lv)
        return DefWindowProcA(h, m, wp, lp);
    switch (m) {
    case WM_CREATE:
        // The rows never paint under the header.
        SetWindowLongA(h, GWL_STYLE, (LONG)(StyleOf(h) | WS_CLIPCHILDREN));
        // The header must exist before Changed, which lays it out, and Measure comes before it too
        // because the scroll range depends on the row height.
        CreateHeader(h, *lv);
        Measure(h, *lv);
        Changed(h, *lv);
        return 0;
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        LRESULT r;
        PaintAndFontMessage<ListView>(h, m, wp, lp, *lv, Paint, &r);
        return r;
    }
    case WM_SETFONT:
        // A new font makes the measured label width and the row height stale, so both are renewed
        // before Changed uses them. The header gets the same font, which also affects its height.
        lv->font = (HFONT)wp;
        lv->widest = -1;
        Measure(h, *lv);
        if (lv->header)
            SendMessageA(lv->header, WM_SETFONT, wp, lp);
        Changed(h, *lv);
        return 0;
    case WM_GETFONT:
        return (LRESULT)lv->font;
    case WM_SIZE:
    case WM_STYLECHANGED:
        Changed(h, *lv);
        return 0;
    case WM_GETDLGCODE:
        // In a dialog this keeps the arrow keys and typed characters for the list, where they
        // would otherwise move the focus or act as shortcuts. Enter and Tab are not claimed.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        lv->hasFocus = m == WM_SETFOCUS;
        // Selected items change their colour or lose their highlight with the focus, so everything
        // is repainted.
        Redraw(h);
        NMHDR hdr{};
        hdr.code = m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS;
        Notify(h, &hdr);
        return 0;
    }
    case WM_NOTIFY:
        return OnNotify(h, *lv, (NMHDR*)lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        // Taking the focus sends notifications, and a handler could destroy the window; the check
        // that follows keeps the freed state from being used.
        if (GetFocus() != h)
            SetFocus(h);
        if (!IsWindow(h))
            return 0;
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        UINT flags;
        int sub = 0;
        // Done before the selection changes, as UserSelect may scroll and another item would then
        // be under the point. The later notifications refer to the item that was pressed.
        int i = HitTest(h, *lv, pt, &flags, &sub);
        bool shift = (wp & MK_SHIFT) != 0, ctrl = (wp & MK_CONTROL) != 0;
        if (m == WM_RBUTTONDOWN) {
            // A right click on a selected item leaves the selection as it is, so a menu opened by
            // the parent can apply to several items.
            if (i >= 0 && !(StateOfItem(h, *lv, i) & LVIS_SELECTED))
                UserSelect(h, *lv, i, false, false, false);
            NotifyActivate(h, NM_RCLICK, i, sub, pt);
            return 0;
        }
        // Comes first and holds for double clicks too, so two quick clicks on a check box toggle
        // it twice. The selection is not touched.
        if (i >= 0 && flags == LVHT_ONITEMSTATEICON && (lv->ex & LVS_EX_CHECKBOXES)) {
            ToggleCheck(h, *lv, i);
        } else if (i < 0) {
            if (!ctrl && !shift)
                DeselectAll(h, *lv, -1);
        } else if (m == WM_LBUTTONDBLCLK) {
            UserSelect(h, *lv, i, false, false, false);
        } else {
            UserSelect(h, *lv, i, shift, ctrl, false);
        }
        if (!IsWindow(h))
            return 0;
        if (m == WM_LBUTTONDOWN && i >= 0 && flags != LVHT_ONITEMSTATEICON) {
            // A press may become a drag, which is decided in WM_MOUSEMOVE. The capture keeps the
            // moves coming when the pointer leaves the window before the drag distance is reached.
            lv->dragItem = i;
            lv->dragFrom = pt;
            SetCapture(h);
        }
        NotifyActivate(h, m == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK, i, sub, pt);
        if (m == WM_LBUTTONDBLCLK && i >= 0 && IsWindow(h))
            NotifyActivate(h, LVN_ITEMACTIVATE, i, sub, pt);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (lv->dragItem >= 0 && (wp & MK_LBUTTON)) {
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // The distance has to be exceeded, not just reached: with a limit of 4 and a press at
            // x = 100, moving to 104 does nothing and 105 begins the drag.
            if (std::abs(pt.x - lv->dragFrom.x) > GetSystemMetrics(SM_CXDRAG) ||
                std::abs(pt.y - lv->dragFrom.y) > GetSystemMetrics(SM_CYDRAG)) {
                int i = lv->dragItem;
                // Cleared before the capture is released, since ReleaseCapture sends
                // WM_CAPTURECHANGED straight away and that handler looks at dragItem. It also
                // means one press sends LVN_BEGINDRAG at most once.
                lv->dragItem = -1;
                if (GetCapture() == h)
                    ReleaseCapture();
                // The owner runs the drag (its own capture and drop target).
                NMLISTVIEW nm{};
                nm.hdr.code = LVN_BEGINDRAG;
                nm.iItem = i;
                nm.ptAction = lv->dragFrom;
                if (Valid(h, *lv, i) && !Owner(h))
                    nm.lParam = lv->items[(size_t)i].param;
                Notify(h, &nm.hdr);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Ends a press that did not become a drag, on release of the button or when another window
        // takes the capture. As above, dragItem is cleared before ReleaseCapture sends its
        // message.
        if (lv->dragItem >= 0 && (m == WM_LBUTTONUP || (HWND)lp != h)) {
            lv->dragItem = -1;
            if (m == WM_LBUTTONUP && GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // A positive delta means turning away from the user, which lowers the position. A delta of
        // -240 is -2 notches and moves a report view down 2 * 3 = 6 rows; the list view moves one
        // column and the icon views one line of cells per notch.
        int notches = (short)HIWORD(wp) / WHEEL_DELTA;
        if (View(h) == LVS_REPORT)
            ScrollTo(h, *lv, lv->top - kWheelRows * notches, lv->scrollX, 0);
        else if (View(h) == LVS_LIST)
            ScrollTo(h, *lv, lv->top - notches, 0, 0);
        else
            ScrollTo(h, *lv, 0, 0, lv->scrollY - notches * GridOf(h, *lv).cellH);
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scroll(h, *lv, m == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wp));
        return 0;
    case WM_KEYDOWN:
        KeyDown(h, *lv, (UINT)wp);
        return 0;
    case WM_CHAR:
        // Printable ASCII characters feed the search. A space counts just while a search is under
        // way, under the same one-second test as in KeyDown, so a space is either part of the
        // prefix or a key that selects, not both.
        if (((UINT)wp > ' ' && (UINT)wp < 0x7f) ||
            ((UINT)wp == ' ' && lv->search[0] && GetTickCount64() - lv->searchAt <= 1000))
            TypeSearch(h, *lv, (char)wp);
        return 0;

    case LVM_GETITEMCOUNT:
        return Count(h, *lv);
    case LVM_SETITEMCOUNT: {
        if (!Owner(h)) {
            // For stored items the count is a hint about how many will be inserted: memory is
            // reserved, and the number of items stays the same.
            lv->items.reserve((size_t)std::max(0, (int)wp));
            return TRUE;
        }
        // No items are created or deleted here. Selection, focus and mark beyond the new end have
        // to go, as they would name items that no longer exist.
        lv->virtualCount = std::max(0, (int)wp);
        lv->vsel.Clamp(lv->virtualCount);
        if (lv->focus >= lv->virtualCount)
            lv->focus = -1;
        if (lv->mark >= lv->virtualCount)
            lv->mark = -1;
        if (!(lp & LVSICF_NOSCROLL))
            Clamp(h, *lv);
        Changed(h, *lv);
        return TRUE;
    }
    case LVM_INSERTITEMA:
        return InsertItem(h, *lv, (const LVITEMA*)lp);
    case LVM_DELETEITEM:
        return DeleteItem(h, *lv, (int)wp);
    case LVM_DELETEALLITEMS:
        DeleteAll(h, *lv);
        return TRUE;
    case LVM_GETITEMA:
        return GetItem(h, *lv, (LVITEMA*)lp);
    case LVM_SETITEMA:
        return SetItem(h, *lv, (const LVITEMA*)lp);
    case LVM_GETITEMTEXTA: {
        auto* it = (LVITEMA*)lp;
        if (!it || !Valid(h, *lv, (int)wp) || !it->pszText || it->cchTextMax <= 0)
            return 0;
        // The copy shares the caller's buffer, so GetItem writes the text right into it. The index
        // comes from wp, whatever the structure says, and the sub-item from the structure.
        LVITEMA q = *it;
        q.iItem = (int)wp;
        q.mask = LVIF_TEXT;
        GetItem(h, *lv, &q);
        return (LRESULT)std::strlen(q.pszText);
    }
    case LVM_SETITEMTEXTA: {
        auto* it = (const LVITEMA*)lp;
        if (!it)
            return FALSE;
        LVITEMA q = *it;
        q.iItem = (int)wp;
        q.mask = LVIF_TEXT;
        return SetItem(h, *lv, &q);
    }
    case LVM_GETITEMSTATE:
        // Answers from what the control holds; bits in the callback mask are not asked of the
        // parent here.
        return Valid(h, *lv, (int)wp) ? (LRESULT)(StateOfItem(h, *lv, (int)wp) & (UINT)lp) : 0;
    case LVM_SETITEMSTATE: {
        auto* it = (const LVITEMA*)lp;
        if (!it)
            return FALSE;
        int i = (int)wp;
        // Index -1 stands for all items, and just the selection can be changed this way. Selecting
        // all is refused in a single-selection list and does nothing in an empty one.
        if (i == -1) {
            if ((it->stateMask & LVIS_SELECTED) && !(it->state & LVIS_SELECTED)) {
                DeselectAll(h, *lv, -1);
            } else if ((it->stateMask & LVIS_SELECTED) && Count(h, *lv) > 0) {
                if (StyleOf(h) & LVS_SINGLESEL)
                    return FALSE;
                SelectRange(h, *lv, 0, Count(h, *lv) - 1);
            }
            return TRUE;
        }
        return SetOne(h, *lv, i, it->state, it->stateMask);
    }
    case LVM_GETSELECTEDCOUNT: {
        if (Owner(h))
            return lv->vsel.Count();
        int n = 0;
        for (const Item& it : lv->items)
            n += (it.state & LVIS_SELECTED) != 0;
        return n;
    }
    case LVM_GETNEXTITEM:
        return NextItem(h, *lv, (int)wp, LOWORD(lp));
    case LVM_FINDITEMA:
        return Find(h, *lv, (int)wp, (const LVFINDINFOA*)lp);
    case LVM_ENSUREVISIBLE:
        if (!Valid(h, *lv, (int)wp))
            return FALSE;
        EnsureVisible(h, *lv, (int)wp, lp != 0);
        return TRUE;
    case LVM_SCROLL: {
        int dx = (int)wp, dy = (int)lp;
        DWORD view = View(h);
        if (view == LVS_REPORT)
            ScrollTo(h, *lv, lv->top + dy / RowHeight(*lv), lv->scrollX + dx, 0);
        else if (view == LVS_LIST)
            ScrollTo(h, *lv, lv->top + dx / ListColumnWidth(h, *lv), 0, 0);
        else
            ScrollTo(h, *lv, 0, 0, lv->scrollY + dy);
        return TRUE;
    }
    case LVM_GETITEMRECT: {
        auto* rc = (RECT*)lp;
        if (!rc || !Valid(h, *lv, (int)wp))
            return FALSE;
        int i = (int)wp;
        // On entry, left holds the code of the wanted part, so it must be read before the
        // rectangle is overwritten.
        switch (rc->left) {
        case LVIR_ICON:
            *rc = IconRect(h, *lv, i);
            break;
        case LVIR_LABEL:
            *rc = LabelRect(h, *lv, i);
            break;
        case LVIR_SELECTBOUNDS:
            *rc = SelectBounds(h, *lv, i);
            break;
        case LVIR_BOUNDS:
            *rc = Bounds(h, *lv, i);
            break;
        default:
            return FALSE;
        }
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* rc = (RECT*)lp;
        if (!rc || !Valid(h, *lv, (int)wp) || View(h) != LVS_REPORT)
            return FALSE;
        // The rectangle brings the column in top and the part in left. Both are copied out before
        // it is filled with the result.
        int c = rc->top, code = rc->left;
        // Column 0 is accepted even when no columns exist yet.
        if (c < 0 || c >= std::max(1, (int)lv->cols.size()))
            return FALSE;
        if (c == 0) {
            *rc = code == LVIR_ICON    ? IconRect(h, *lv, (int)wp)
                  : code == LVIR_LABEL ? LabelRect(h, *lv, (int)wp)
                                       : Bounds(h, *lv, (int)wp);
            return TRUE;
        }
        *rc = SubRect(h, *lv, (int)wp, c);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* ht = (LVHITTESTINFO*)lp;
        if (!ht)
            return -1;
        int sub = 0;
        // The plain hit test passes no sub, which makes HitTest accept the icon, label and state
        // image of a report row but not its other cells, unless full-row selection is on.
        ht->iItem = HitTest(h, *lv, ht->pt, &ht->flags, m == LVM_SUBITEMHITTEST ? &sub : nullptr);
        if (m == LVM_SUBITEMHITTEST)
            ht->iSubItem = ht->iItem >= 0 ? sub : -1;
        return ht->iItem;
    }
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX:
        if (Owner(h) || !lp)
            return FALSE;
        // lp is the compare function and wp the value handed to it unchanged. LVM_SORTITEMSEX
        // gives it item indices, LVM_SORTITEMS the items' params.
        Sort(h, *lv, (PFNLVCOMPARE)lp, (LPARAM)wp, m == LVM_SORTITEMSEX);
        return TRUE;
    case LVM_SETIMAGELIST: {
        if (wp > LVSIL_STATE)
            return 0;
        HIMAGELIST old = lv->images[wp];
        lv->images[wp] = (HIMAGELIST)lp;
        Changed(h, *lv);
        // The previous list goes back to the caller; it is not destroyed here.
        return (LRESULT)old;
    }
    case LVM_GETIMAGELIST:
        return wp <= LVSIL_STATE ? (LRESULT)lv->images[wp] : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = lv->ex;
        // A mask of 0 means that all bits are set from lp. Otherwise the bits outside the mask
        // stay: with 0x20 set, mask 0x1 and value 0x1 give 0x21.
        DWORD mask = wp ? (DWORD)wp : 0xFFFFFFFF;
        lv->ex = (lv->ex & ~mask) | ((DWORD)lp & mask);
        if ((lv->ex & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Item& it : lv->items) // every item starts unchecked
                if (!(it.state & LVIS_STATEIMAGEMASK))
                    it.state |= 1u << 12;
        Changed(h, *lv);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return lv->ex;
    case LVM_INSERTCOLUMNA:
        return InsertColumn(h, *lv, (int)wp, (const LVCOLUMNA*)lp);
    case LVM_DELETECOLUMN: {
        int c = (int)wp;
        if (c < 0 || c >= (int)lv->cols.size())
            return FALSE;
        // Removed from both places to keep the indices in step. The items keep the texts of the
        // column's sub-item, and the other columns keep their own sub-item numbers.
        Header_DeleteItem(lv->header, c);
        lv->cols.erase(lv->cols.begin() + c);
        Changed(h, *lv);
        return TRUE;
    }
    case LVM_GETCOLUMNA:
        return GetColumn(*lv, (int)wp, (LVCOLUMNA*)lp);
    case LVM_SETCOLUMNA:
        return SetColumn(h, *lv, (int)wp, (const LVCOLUMNA*)lp);
    case LVM_GETCOLUMNWIDTH:
        if (View(h) == LVS_LIST)
            return ListColumnWidth(h, *lv);
        if (View(h) != LVS_REPORT)
            return 0;
        return ((int)wp >= 0 && (int)wp < (int)lv->cols.size()) ? ColumnWidth(*lv, (int)wp) : 0;
    case LVM_SETCOLUMNWIDTH: {
        // The cast to short restores the sign: the autosize codes are the negative numbers -1 and
        // -2, and would otherwise arrive as 65535 and 65534.
        int c = (int)wp, cx = (short)LOWORD(lp);
        if (View(h) == LVS_LIST) {
            lv->listWidth = std::max(1, cx);
            Changed(h, *lv);
            return TRUE;
        }
        if (View(h) != LVS_REPORT || c < 0 || c >= (int)lv->cols.size())
            return FALSE;
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER)
            cx = AutoWidth(h, *lv, c, cx == LVSCW_AUTOSIZE_USEHEADER);
        LVCOLUMNA col{};
        col.mask = LVCF_WIDTH;
        // A negative width that is not one of the autosize codes becomes 0.
        col.cx = std::max(0, cx);
        return SetColumn(h, *lv, c, &col);
    }
    case LVM_GETHEADER:
        return (LRESULT)lv->header;
    case LVM_GETTOPINDEX: {
        DWORD view = View(h);
        if (view == LVS_REPORT)
            return Count(h, *lv) ? lv->top : 0;
        if (view == LVS_LIST)
            return lv->top * ListRows(h, *lv);
        int first, last;
        return VisibleRange(h, *lv, &first, &last) ? first : 0;
    }
    case LVM_GETCOUNTPERPAGE: {
        DWORD view = View(h);
        if (view == LVS_REPORT)
            return RowsPerPage(h, *lv);
        if (view == LVS_LIST)
            return ListRows(h, *lv) * std::max(1, (int)Client(h).right / ListColumnWidth(h, *lv));
        // The icon views give the total number of items here.
        return Count(h, *lv);
    }
    case LVM_SETBKCOLOR:
        lv->bk = (COLORREF)lp;
        Redraw(h);
        return TRUE;
    case LVM_GETBKCOLOR:
        return Or(lv->bk, COLOR_WINDOW);
    case LVM_SETTEXTCOLOR:
        lv->text = (COLORREF)lp;
        Redraw(h);
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return Or(lv->text, COLOR_WINDOWTEXT);
    case LVM_SETTEXTBKCOLOR:
        lv->textBk = (COLORREF)lp;
        Redraw(h);
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        // Without a colour of its own, the text background reports the colour of the control's
        // background.
        return lv->textBk == CLR_DEFAULT ? Or(lv->bk, COLOR_WINDOW) : lv->textBk;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
        Redraw(h);
        return TRUE;
    case LVM_ARRANGE:
        Changed(h, *lv);
        return TRUE;
    case LVM_GETSTRINGWIDTHA:
        return lp ? TextWidth(*lv, (const char*)lp) : 0;
    case LVM_GETSELECTIONMARK:
        return lv->mark;
    case LVM_SETSELECTIONMARK: {
        int old = lv->mark;
        // An index that is not valid removes the mark. The next Shift selection then starts at the
        // focused item.
        lv->mark = Valid(h, *lv, (int)lp) ? (int)lp : -1;
        return old;
    }
    case LVM_GETCALLBACKMASK:
        return lv->callbackMask;
    case LVM_SETCALLBACKMASK:
        lv->callbackMask = (UINT)wp;
        return TRUE;
    case LVM_GETITEMPOSITION: {
        auto* pt = (POINT*)lp;
        if (!pt || !Valid(h, *lv, (int)wp))
            return FALSE;
        RECT b = Bounds(h, *lv, (int)wp);
        *pt = POINT{b.left, b.top};
        return TRUE;
    }
    case LVM_GETITEMSPACING: {
        Grid g = GridOf(h, *lv);
        return MAKELONG(g.cellW, g.cellH);
    }
    case LVM_GETORIGIN: {
        auto* pt = (POINT*)lp;
        if (!pt)
            return FALSE;
        DWORD view = View(h);
        *pt = POINT{0, lv->scrollY};
        return view == LVS_ICON || view == LVS_SMALLICON;
    }
    case LVM_GETVIEWRECT: {
        auto* rc = (RECT*)lp;
        if (!rc)
            return FALSE;
        int n = Count(h, *lv);
        RECT first = n ? Bounds(h, *lv, 0) : RECT{}, last = n ? Bounds(h, *lv, n - 1) : RECT{};
        UnionRect(rc, &first, &last);
        return TRUE;
    }
    case LVM_GETEDITCONTROL:
        return 0;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterListView() {
    // CS_DBLCLKS is needed for the window to receive WM_LBUTTONDBLCLK, on which the activation of
    // items by the mouse depends.
    RegisterControlClass(WC_LISTVIEWA, ListViewProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
