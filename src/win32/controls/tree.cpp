// The tree view class: items with texts, images and data, expansion, selection, hit testing,
// drawing with lines and expand buttons, mouse and keyboard navigation, vertical scrolling.
#include "internal.h"

#include "win32/time.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_set>
#include <vector>

// Keeps a tree of heap-allocated items under one invisible root and turns window messages into
// changes of that structure. TreeProc receives the messages and hands them to helpers that share
// one Tree per window. Rows are not stored: painting, hit testing and scrolling flatten the
// expanded items afresh through VisibleItems and place them relative to top. Handles given to
// callers are raw item pointers, looked up in the live set before use. Expansion, selection and
// deletion notify the parent window, whose handler may change the tree in the middle of a call, so
// several steps check their items again afterwards.
struct _TREEITEM {
    _TREEITEM* parent = nullptr;
    _TREEITEM* first = nullptr; // first child
    _TREEITEM* next = nullptr;
    _TREEITEM* prev = nullptr;
    std::string text;
    int image = 0;
    int selImage = 0;
    UINT state = 0;
    LPARAM param = 0;
    int children = -2; // -2: follow the real children; otherwise as set by TVIF_CHILDREN
};

namespace marvane::ctl {
namespace {

using Item = _TREEITEM;

struct Tree {
    Item root; // the invisible root; its children are the top-level items
    // Holds each inserted item until Free removes it; the root is not in it. It backs Valid, gives
    // TVM_GETCOUNT its number and is what the destructor deletes from.
    std::unordered_set<Item*> live;
    // The selected item, or null. SelectCaret keeps TVIS_SELECTED in step with it.
    Item* caret = nullptr;
    // The drop highlight, painted highlighted even without the focus. Free clears it when the item
    // goes.
    Item* drop = nullptr;
    int top = 0; // first visible row shown
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    HFONT font = nullptr;
    // Pixels per level; TVM_SETINDENT keeps it at 5 or more.
    int indent = 19;
    int itemHeight = 0; // 0: from the font and the images
    bool focus = false;
    // The text typed so far, null-terminated. Search starts over before it would overflow, so at
    // most 63 characters are held.
    char search[64] = {};
    DWORD searchTime = 0;
    Tree() = default;
    // The destructor deletes the items, so a copy would delete them a second time.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Each item is in the set by itself, so children are not walked here, and no notifications are
    // sent. WM_DESTROY has its own path that does send them.
    ~Tree() {
        for (Item* i : live)
            delete i;
    }
};

// Looks the pointer up without reading through it, so a stale handle can be passed in. The root
// gives false, which is why callers treat TVI_ROOT separately.
bool Valid(const Tree& t, HTREEITEM it) {
    return it && t.live.count(it) != 0;
}

bool HasChildren(const Item* it) {
    // A count set by the caller wins over the real list. With cChildren set to 1 and nothing
    // inserted yet the item still gets a button and can be expanded, which lets a parent fill it
    // on demand.
    if (it->children != -2)
        return it->children != 0;
    return it->first != nullptr;
}

bool Expanded(const Item* it) {
    return (it->state & TVIS_EXPANDED) != 0;
}

// Stops at the root, the one item without a parent: a top-level item has depth 0, its child depth
// 1.
int Depth(const Item* it) {
    int d = 0;
    for (const Item* p = it->parent; p && p->parent; p = p->parent)
        d++;
    return d;
}

// No tail pointer is kept, so appending walks all the siblings. Null when there are no children.
Item* LastChild(Item* p) {
    Item* c = p->first;
    while (c && c->next)
        c = c->next;
    return c;
}

// Items whose ancestors are all expanded, in display order.
void Collect(Item* first, std::vector<Item*>& out) {
    for (Item* c = first; c; c = c->next) {
        out.push_back(c);
        // A collapsed item hides its whole subtree, even where items inside it still carry the
        // expanded flag. They show again as they were once it opens.
        if (Expanded(c) && c->first)
            Collect(c->first, out);
    }
}

// Built anew on each call, at a cost that grows with the number of shown items. The pointers are
// good only until an item is deleted, so take a new list after a notification.
std::vector<Item*> VisibleItems(Tree& t) {
    std::vector<Item*> v;
    Collect(t.root.first, v);
    return v;
}

// The row counts from the start of the tree, not from top. With A open over A1 and A2, followed by
// B, the row of B is 3; with A closed it is 1. An item under a collapsed ancestor gives -1.
int RowOf(Tree& t, const Item* it) {
    auto v = VisibleItems(t);
    auto f = std::find(v.begin(), v.end(), it);
    return f == v.end() ? -1 : (int)(f - v.begin());
}

// Without a list both sizes are 0, which callers read as having no images.
int ImageSize(HIMAGELIST il, int* cy) {
    int cx = 0, h = 0;
    if (il)
        ImageList_GetIconSize(il, &cx, &h);
    if (cy)
        *cy = h;
    return cx;
}

// An explicit height is used as it is; otherwise the larger of text and image height is rounded up
// to an even number. A font 16 high with images 16 high gives max(19, 17) = 19, then 20.
int ItemHeight(Tree& t) {
    if (t.itemHeight > 0)
        return t.itemHeight;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(t.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The old font goes back before the DC is released, as a DC must not be returned with the
    // control's font still selected.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int cy = 0;
    ImageSize(t.images, &cy);
    int hgt = std::max((int)tm.tmHeight + 3, cy + 1);
    return hgt + (hgt & 1);
}

int RowsThatFit(HWND h, Tree& t) {
    RECT rc;
    GetClientRect(h, &rc);
    // Counts whole rows only: a client area 110 high with rows of 20 gives 5. The minimum of 1
    // keeps paging and EnsureVisible working in a window lower than one row.
    return std::max(1, (int)(rc.bottom - rc.top) / ItemHeight(t));
}

// The client area excludes the window scroll bar.
int ContentWidth(HWND h, Tree&) {
    RECT rc;
    GetClientRect(h, &rc);
    return rc.right;
}

// Keeps the last page full: with 12 shown items and 5 rows that fit, top may be at most 7, and
// with 3 items it is 0. Call it after anything that changes the items, the row height or the
// window size.
void ClampTop(HWND h, Tree& t) {
    int n = (int)VisibleItems(t).size();
    int rows = RowsThatFit(h, t);
    t.top = std::clamp(t.top, 0, std::max(0, n - rows));
}

// Level of an item counted in indent columns, the root lines taking one column.
int Level(HWND h, const Item* it) {
    DWORD s = StyleOf(h);
    // TVS_LINESATROOT counts only together with lines or buttons. With it a top-level item is at
    // level 1, without it at level 0.
    int lo = (s & TVS_LINESATROOT) && (s & (TVS_HASLINES | TVS_HASBUTTONS)) ? 1 : 0;
    return Depth(it) + lo;
}

bool ShowsButton(HWND h, const Item* it) {
    DWORD s = StyleOf(h);
    if (!(s & TVS_HASBUTTONS) || !HasChildren(it))
        return false;
    // At level 0 the button cell would lie left of the client area, so top-level items get no
    // button unless the root has its own column.
    return Level(h, it) > 0;
}

bool FullRow(HWND h) {
    DWORD s = StyleOf(h);
    // Full row selection gives way to lines when both styles are set.
    return (s & TVS_FULLROWSELECT) && !(s & TVS_HASLINES);
}

// Positions of one row in client coordinates. Rows above top have a negative y.
struct RowGeom {
    int y, height;
    int buttonLeft, buttonRight; // cell of the expand button
    int image;                   // left of the image
    int label, labelRight;       // label rectangle
};

int TextWidth(HWND h, Tree& t, const std::string& s) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOr(t.font));
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return sz.cx;
}

// With indent 19, level 2, images 16 wide and text 40 wide, the button cell runs from 19 to 38,
// the image starts at 38, the label at 38 + 16 + 3 = 57 and ends at 57 + 40 + 4 = 101. Row 7 with
// top 5 and height 20 has y = 40. Painting and hit testing both use this, so they must not compute
// positions on their own.
RowGeom Geometry(HWND h, Tree& t, const Item* it, int row) {
    RowGeom g{};
    g.height = ItemHeight(t);
    g.y = (row - t.top) * g.height;
    int lvl = Level(h, it);
    g.buttonLeft = (lvl - 1) * t.indent;
    g.buttonRight = lvl * t.indent;
    g.image = lvl * t.indent;
    int icx = ImageSize(t.images, nullptr);
    g.label = g.image + (icx ? icx + 3 : 0);
    g.labelRight = g.label + TextWidth(h, t, it->text) + 4;
    return g;
}

NMTREEVIEWA MakeNotify(HWND h, UINT code) {
    NMTREEVIEWA nm{};
    nm.hdr.hwndFrom = h;
    nm.hdr.idFrom = (UINT_PTR)GetDlgCtrlID(h);
    nm.hdr.code = code;
    return nm;
}

// Copies what the notification handlers need, but not the text. For a null item the handle stays
// null and the other fields keep their zeros.
void Describe(TVITEMA& out, Item* it) {
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    out.hItem = it;
    if (!it)
        return;
    out.state = it->state;
    out.stateMask = 0xFFFF;
    out.lParam = it->param;
    out.iImage = it->image;
    out.iSelectedImage = it->selImage;
}

// Returns 0 without a target, which callers take as consent. The call is synchronous, so the
// handler can send messages back to this control and delete or insert items before it returns.
LRESULT Notify(HWND h, NMHDR* hdr) {
    HWND p = NotifyTarget(h);
    return p ? SendMessageA(p, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr) : 0;
}

void NotifySimple(HWND h, UINT code) {
    NMHDR hdr{h, (UINT_PTR)GetDlgCtrlID(h), code};
    Notify(h, &hdr);
}

// Shows the window's vertical scroll bar while the visible items do not fit, with the rows as
// its page and the first row as its position.
void UpdateScroll(HWND h) {
    // When the bar appears or goes, the client area can change size, and the resulting WM_SIZE
    // comes back here through Redraw. The flag ends that loop.
    static thread_local bool busy = false;
    Tree* t = StateOf<Tree>(h);
    if (!t || busy || (StyleOf(h) & TVS_NOSCROLL))
        return;
    busy = true;
    ClampTop(h, *t);
    int n = (int)VisibleItems(*t).size();
    // The range ends at the last row, not at the count. For 12 items and a page of 5 it is 0 to
    // 11, so the largest position is 11 - 5 + 1 = 7, the same limit as in ClampTop.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, n - 1),
                  (UINT)RowsThatFit(h, *t),
                  t->top,
                  0};
    SetScrollInfo(h, SB_VERT, &si, FALSE);
    // The bar is drawn with the next paint, once however many changes come first.
    RedrawWindow(h, &kNoClient, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    busy = false;
}

void Redraw(HWND h) {
    // Comes first because it may clamp top, which the next paint depends on.
    UpdateScroll(h);
    InvalidateRect(h, nullptr, TRUE);
}

// Declared ahead because the calls form a cycle: EnsureVisible calls Expand, Expand calls
// SelectCaret and SelectCaret calls EnsureVisible.
bool Expand(HWND h, Tree& t, Item* it, UINT code, bool notify, bool force);
bool SelectCaret(HWND h, Tree& t, Item* it, UINT action);

// Opens the ancestors from the parent outwards, then scrolls as little as possible. With 5 rows
// and top at 2, row 9 moves top to 5 and row 1 moves it to 1.
void EnsureVisible(HWND h, Tree& t, Item* it) {
    for (Item* p = it->parent; p && p->parent; p = p->parent)
        if (!Expanded(p))
            Expand(h, t, p, TVE_EXPAND, true, false);
    int row = RowOf(t, it);
    // The parent window can refuse to open an ancestor, and then the item has no row to scroll to.
    if (row < 0)
        return;
    int rows = RowsThatFit(h, t);
    int old = t.top;
    if (row < t.top)
        t.top = row;
    else if (row >= t.top + rows)
        t.top = row - rows + 1;
    ClampTop(h, t);
    if (t.top != old)
        Redraw(h);
}

// An item contains itself, which Expand excludes and Delete relies on.
bool Contains(const Item* ancestor, const Item* it) {
    for (const Item* p = it; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// Returns true when the item ends in the wanted state, also if it was there already. False means
// no action was given, there was nothing to expand, or the parent refused or deleted the item.
bool Expand(HWND h, Tree& t, Item* it, UINT code, bool notify, bool force) {
    // The low two bits hold the action: 1 collapse, 2 expand, 3 toggle. The rest are flags.
    UINT what = code & 3;
    if (!what)
        return false;
    bool open = Expanded(it);
    if (what == TVE_TOGGLE)
        what = open ? TVE_COLLAPSE : TVE_EXPAND;
    if (what == TVE_EXPAND && !HasChildren(it))
        return false;
    // Equal sides mean an expand of an open item or a collapse of a closed one. TVE_COLLAPSERESET
    // goes on regardless, as the expanded-once flag may still need clearing.
    if ((what == TVE_EXPAND) == open && !(code & TVE_COLLAPSERESET))
        return true; // already so
    // The first expansion always tells the parent; later message-driven ones do not.
    bool tell = force || notify || !(it->state & TVIS_EXPANDEDONCE);
    if (tell) {
        // Sent before the state changes, so the handler can insert the children now and have them
        // shown by this same expansion. A nonzero answer refuses the change.
        NMTREEVIEWA nm = MakeNotify(h, TVN_ITEMEXPANDING);
        nm.action = what;
        Describe(nm.itemNew, it);
        if (Notify(h, &nm.hdr))
            return false;
        // The handler may have deleted the item, and the next lines write to it.
        if (!Valid(t, it))
            return false;
    }
    if (what == TVE_EXPAND) {
        // The second flag outlives a plain collapse and is what silences later TVM_EXPAND
        // messages.
        it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        it->state &= ~(UINT)TVIS_EXPANDED;
        if (code & TVE_COLLAPSERESET)
            it->state &= ~(UINT)TVIS_EXPANDEDONCE;
        // A caret inside the closed part would be hidden, so it moves up to this item. The
        // expanded flag is cleared already, and EnsureVisible opens only the ancestors of its
        // item, so the collapse stands. If the parent refuses the move, the caret stays hidden and
        // KeyDown sees it as row -1.
        if (t.caret && t.caret != it && Contains(it, t.caret))
            SelectCaret(h, t, it, TVC_UNKNOWN);
    }
    ClampTop(h, t);
    Redraw(h);
    if (tell) {
        NMTREEVIEWA nm = MakeNotify(h, TVN_ITEMEXPANDED);
        nm.action = what;
        // Moving the caret sent notifications of its own, so the item is checked once more. If it
        // is gone, itemNew stays empty.
        if (Valid(t, it))
            Describe(nm.itemNew, it);
        Notify(h, &nm.hdr);
    }
    return true;
}

// Asks the parent, moves the selected flag, scrolls the item into view and then reports the
// change. A null item clears the selection. False means the parent refused or the new item was
// deleted meanwhile.
bool SelectCaret(HWND h, Tree& t, Item* it, UINT action) {
    // Selecting the same item again sends no selection notifications, but still brings it into
    // view.
    if (it == t.caret) {
        if (it)
            EnsureVisible(h, t, it);
        return true;
    }
    NMTREEVIEWA nm = MakeNotify(h, TVN_SELCHANGING);
    nm.action = action;
    Describe(nm.itemOld, t.caret);
    Describe(nm.itemNew, it);
    if (Notify(h, &nm.hdr))
        return false;
    if (it && !Valid(t, it))
        return false;
    // Read again rather than kept from before the notification, as the handler may have moved the
    // caret or deleted its item.
    Item* old = Valid(t, t.caret) ? t.caret : nullptr;
    if (old)
        old->state &= ~(UINT)TVIS_SELECTED;
    // Set before EnsureVisible, which can send expansion notifications: a handler that asks for
    // the caret then gets the new one.
    t.caret = it;
    if (it) {
        it->state |= TVIS_SELECTED;
        EnsureVisible(h, t, it);
    }
    Redraw(h);
    // Filled afresh so that the old item is described without TVIS_SELECTED and the new one with
    // it.
    nm = MakeNotify(h, TVN_SELCHANGED);
    nm.action = action;
    Describe(nm.itemOld, old);
    Describe(nm.itemNew, it);
    Notify(h, &nm.hdr);
    return true;
}

// Takes the item out of its sibling chain and keeps its children and its parent pointer. An item
// without prev is the parent's first child, so the parent's link moves instead.
void Unlink(Item* it) {
    if (it->prev)
        it->prev->next = it->next;
    else if (it->parent)
        it->parent->first = it->next;
    if (it->next)
        it->next->prev = it->prev;
    it->prev = it->next = nullptr;
}

// Expects an item that is already unlinked. Children go before their parent, each with its own
// TVN_DELETEITEM. The caret is not looked at here; Delete moves it away first.
void Free(HWND h, Tree& t, Item* it) {
    while (it->first) {
        Item* c = it->first;
        // Unlinking moves parent->first on, which is what ends this loop.
        Unlink(c);
        Free(h, t, c);
    }
    NMTREEVIEWA nm = MakeNotify(h, TVN_DELETEITEM);
    Describe(nm.itemOld, it);
    // The item is still whole and in the live set here, so the handler can read its data and
    // release what its param refers to.
    Notify(h, &nm.hdr);
    if (t.drop == it)
        t.drop = nullptr;
    t.live.erase(it);
    delete it;
}

// A null handle means the same as TVI_ROOT and empties the tree. True is also returned when a
// handler has already deleted the item.
bool Delete(HWND h, Tree& t, HTREEITEM which) {
    if (!which || which == TVI_ROOT) {
        // Cleared without selection notifications, as no item is left that could take the
        // selection.
        t.caret = nullptr;
        while (t.root.first) {
            Item* c = t.root.first;
            Unlink(c);
            Free(h, t, c);
        }
        t.top = 0;
        Redraw(h);
        return true;
    }
    if (!Valid(t, which))
        return false;
    Item* it = which;
    if (t.caret && Contains(it, t.caret)) {
        // The selection passes to the next sibling, else the previous one, else the parent. The
        // root is no real item, so removing the last top-level item leaves nothing selected.
        Item* repl = it->next ? it->next : it->prev ? it->prev : it->parent;
        if (repl == &t.root)
            repl = nullptr;
        // The item goes even if the parent refuses the new selection, or if a handler puts the
        // caret back inside the doomed subtree. In both cases the caret is dropped, so that it
        // cannot point to freed memory.
        if (!SelectCaret(h, t, repl, TVC_UNKNOWN) || (t.caret && Contains(it, t.caret))) {
            if (t.caret)
                t.caret->state &= ~(UINT)TVIS_SELECTED;
            t.caret = nullptr;
        }
        if (!Valid(t, which))
            return true;
    }
    // Saved now, because Free deletes the item.
    Item* parent = it->parent;
    Unlink(it);
    Free(h, t, it);
    // With its last child gone the parent is marked closed, so children added later do not appear
    // unasked.
    if (parent && parent != &t.root && !parent->first)
        parent->state &= ~(UINT)TVIS_EXPANDED;
    ClampTop(h, t);
    Redraw(h);
    return true;
}

void Apply(Item* it, const TVITEMA& src) {
    UINT m = src.mask;
    // LPSTR_TEXTCALLBACKA is a marker and not a string, so it must not be read; the item keeps the
    // text it has.
    if ((m & TVIF_TEXT) && src.pszText && src.pszText != LPSTR_TEXTCALLBACKA)
        it->text = src.pszText;
    if (m & TVIF_IMAGE)
        it->image = src.iImage;
    if (m & TVIF_SELECTEDIMAGE)
        it->selImage = src.iSelectedImage;
    if (m & TVIF_PARAM)
        it->param = src.lParam;
    // I_CHILDRENCALLBACK is stored as 1, so the item shows a button without the parent being
    // asked. A value of -2 passes through and returns to following the real children.
    if (m & TVIF_CHILDREN)
        it->children = src.cChildren == I_CHILDRENCALLBACK ? 1 : src.cChildren;
    if (m & TVIF_STATE) {
        // The selection belongs to the caret; it is changed through TVM_SELECTITEM only.
        UINT mask = src.stateMask & ~(UINT)(TVIS_SELECTED | TVIS_FOCUSED);
        // Bits outside the mask stay: making an open item bold with stateMask TVIS_BOLD leaves it
        // open.
        it->state = (it->state & ~mask) | (src.state & mask);
    }
}

// Adds one item and returns its handle, or null when the parent handle is not a live item.
HTREEITEM Insert(HWND h, Tree& t, const TVINSERTSTRUCTA* is) {
    if (!is)
        return nullptr;
    Item* parent = &t.root;
    if (is->hParent && is->hParent != TVI_ROOT) {
        if (!Valid(t, is->hParent))
            return nullptr;
        parent = is->hParent;
    }
    // Owns the item until it is linked, so it is not leaked if copying the text throws.
    auto it = std::make_unique<Item>();
    it->parent = parent;
    Apply(it.get(), is->item);
    Item* after = nullptr; // null: first
    HTREEITEM where = is->hInsertAfter;
    if (where == TVI_FIRST) {
        after = nullptr;
    } else if (where == TVI_SORT) {
        // Stops at the first sibling that sorts after the new text, ignoring case, so equal texts
        // keep their order of insertion. This presumes the siblings are sorted already.
        for (Item* c = parent->first; c; c = c->next) {
            if (strcasecmp(c->text.c_str(), it->text.c_str()) > 0)
                break;
            after = c;
        }
    } else if (where == TVI_LAST || !where || !Valid(t, where) || where->parent != parent) {
        // A stale handle, or one under another parent, falls back to the end. Valid is asked
        // before where->parent is read.
        after = LastChild(parent);
    } else {
        after = where;
    }
    Item* raw = it.release();
    if (after) {
        raw->prev = after;
        raw->next = after->next;
        if (after->next)
            after->next->prev = raw;
        after->next = raw;
    } else {
        raw->next = parent->first;
        if (parent->first)
            parent->first->prev = raw;
        parent->first = raw;
    }
    t.live.insert(raw);
    // A child of a closed parent is not shown, but when the parent follows its real children, the
    // first one may give it a button.
    if (parent == &t.root || Expanded(parent) || parent->children == -2)
        Redraw(h);
    return raw;
}

// The codes in the first switch ignore the given item; the others need a live one and give null
// otherwise.
HTREEITEM NextItem(HWND h, Tree& t, UINT code, HTREEITEM from) {
    auto vis = [&]() { return VisibleItems(t); };
    switch (code) {
    case TVGN_ROOT:
        return t.root.first;
    case TVGN_CARET:
        return t.caret;
    case TVGN_DROPHILITE:
        return t.drop;
    case TVGN_FIRSTVISIBLE: {
        auto v = vis();
        return t.top < (int)v.size() ? v[(size_t)t.top] : nullptr;
    }
    // The last item in display order of the whole tree, not the last one on the screen.
    case TVGN_LASTVISIBLE: {
        auto v = vis();
        return v.empty() ? nullptr : v.back();
    }
    default:
        break;
    }
    if (code == TVGN_CHILD && (!from || from == TVI_ROOT))
        return t.root.first;
    if (!Valid(t, from))
        return nullptr;
    switch (code) {
    case TVGN_NEXT:
        return from->next;
    case TVGN_PREVIOUS:
        return from->prev;
    case TVGN_PARENT:
        // The root is not handed out as a handle.
        return from->parent == &t.root ? nullptr : from->parent;
    case TVGN_CHILD:
        return from->first;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        // Goes by display order, whether or not the rows are scrolled into view. An item under a
        // collapsed ancestor has no neighbours here.
        auto v = vis();
        auto f = std::find(v.begin(), v.end(), from);
        if (f == v.end())
            return nullptr;
        if (code == TVGN_NEXTVISIBLE)
            return f + 1 == v.end() ? nullptr : *(f + 1);
        return f == v.begin() ? nullptr : *(f - 1);
    }
    default:
        (void)h;
        return nullptr;
    }
}

// Returns the item of the row even when the point is beside its label; callers must look at the
// flags to see which part was hit.
HTREEITEM HitTest(HWND h, Tree& t, TVHITTESTINFO* info) {
    if (!info)
        return nullptr;
    RECT rc;
    GetClientRect(h, &rc);
    POINT pt = info->pt;
    info->hItem = nullptr;
    UINT f = 0;
    if (pt.y < rc.top)
        f |= TVHT_ABOVE;
    else if (pt.y >= rc.bottom)
        f |= TVHT_BELOW;
    if (pt.x < rc.left)
        f |= TVHT_TOLEFT;
    else if (pt.x >= rc.right)
        f |= TVHT_TORIGHT;
    // Outside the client area the flags can combine, such as above and to the left, and no item is
    // reported.
    if (f) {
        info->flags = f;
        return nullptr;
    }
    int ih = ItemHeight(t);
    // The point is inside the client area here, so y is not negative. With rows of 20 and top at
    // 5, y = 47 gives row 7.
    int row = t.top + pt.y / ih;
    auto v = VisibleItems(t);
    if (row >= (int)v.size() || pt.x >= ContentWidth(h, t)) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    Item* it = v[(size_t)row];
    RowGeom g = Geometry(h, t, it, row);
    int icx = ImageSize(t.images, nullptr);
    // Tested from left to right. With indent 19, level 2 and images 16 wide, x from 19 to 37 is
    // the button, 38 to 53 the icon, 54 to 56 the gap, reported as indent, and 57 starts the
    // label. Without a button its cell counts as indent.
    if (ShowsButton(h, it) && pt.x >= g.buttonLeft && pt.x < g.buttonRight)
        f = TVHT_ONITEMBUTTON;
    else if (pt.x < g.image)
        f = TVHT_ONITEMINDENT;
    else if (icx && pt.x < g.image + icx)
        f = TVHT_ONITEMICON;
    else if (pt.x < g.label)
        f = TVHT_ONITEMINDENT;
    else if (pt.x < g.labelRight)
        f = TVHT_ONITEMLABEL;
    else
        f = TVHT_ONITEMRIGHT;
    info->flags = f;
    info->hItem = it;
    return it;
}

// ---- Drawing ------------------------------------------------------------------------------------

void Dot(HDC hdc, int x, int y, COLORREF c) {
    // Draws where x + y is even, so the dots depend on absolute positions and lines of
    // neighbouring rows join without a break in the pattern. At x = 9 the dots fall on y = 1, 3,
    // 5.
    if (((x + y) & 1) == 0)
        SetPixel(hdc, x, y, c);
}

void VLine(HDC hdc, int x, int y0, int y1, COLORREF c) {
    for (int y = y0; y < y1; y++)
        Dot(hdc, x, y, c);
}

void HLine(HDC hdc, int x0, int x1, int y, COLORREF c) {
    for (int x = x0; x < x1; x++)
        Dot(hdc, x, y, c);
}

void DrawButton(HDC hdc, int cx, int cy, bool open) {
    // The right and bottom edges are excluded, which makes the box 9 by 9 pixels around the
    // centre. LineTo likewise leaves out its end point, so each stroke is 5 pixels long.
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, cx - 2, cy, nullptr);
    LineTo(hdc, cx + 3, cy);
    if (!open) {
        MoveToEx(hdc, cx, cy - 2, nullptr);
        LineTo(hdc, cx, cy + 3);
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void Paint(HWND h, HDC hdc, Tree& t) {
    RECT rc;
    GetClientRect(h, &rc);
    // Fills the whole client area because WM_ERASEBKGND leaves the old pixels in place.
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
    DWORD style = StyleOf(h);
    auto v = VisibleItems(t);
    int ih = ItemHeight(t);
    int width = ContentWidth(h, t);
    COLORREF lineColour = GetSysColor(COLOR_BTNSHADOW);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(t.font));
    SetBkMode(hdc, TRANSPARENT);
    int icy = 0;
    ImageSize(t.images, &icy);
    bool showSel = t.focus || (style & TVS_SHOWSELALWAYS);
    for (int row = t.top; row < (int)v.size(); row++) {
        Item* it = v[(size_t)row];
        RowGeom g = Geometry(h, t, it, row);
        // Rows run downwards, so the first one below the client area ends the loop. A last row
        // that fits only in part is still drawn.
        if (g.y >= rc.bottom)
            break;
        int mid = g.y + ih / 2;
        int lvl = Level(h, it);
        if (style & TVS_HASLINES) {
            // The item's own connector, then the lines of its ancestors that go on below.
            if (lvl > 0) {
                int cx = g.buttonLeft + t.indent / 2;
                bool firstAtRoot = !it->parent->parent && !it->prev;
                // The first top-level item has nothing above it, so its line starts at the middle.
                // The line runs to the bottom only if a sibling follows: a last child at y 40 with
                // height 20 gets it from 40 to 50.
                VLine(hdc, cx, firstAtRoot ? mid : g.y, it->next ? g.y + ih : mid + 1, lineColour);
                HLine(hdc, cx, g.buttonRight, mid, lineColour);
            }
            // Each ancestor's column lies one to the left of its child's. At level 2 the item's
            // own connector is in column 1 and its parent's line in column 0, drawn only if the
            // parent has a next sibling. Without root lines a top-level ancestor comes to -1 and
            // is skipped.
            int col = lvl - 1;
            for (Item* a = it->parent; a && a->parent; a = a->parent) {
                col--;
                if (col >= 0 && a->next)
                    VLine(hdc, col * t.indent + t.indent / 2, g.y, g.y + ih, lineColour);
            }
        }
        // An item marked open whose children are only promised still shows a plus.
        if (ShowsButton(h, it))
            DrawButton(hdc, g.buttonLeft + t.indent / 2, mid, Expanded(it) && it->first);
        bool selected = (it == t.caret && showSel) || it == t.drop;
        // With TVS_SHOWSELALWAYS and no focus the caret keeps a grey background instead of the
        // highlight colours.
        bool hi = selected && (t.focus || it == t.drop);
        if (t.images) {
            // The caret uses its selected image even while the selection itself is not shown. A
            // negative index draws nothing.
            int idx = it == t.caret ? it->selImage : it->image;
            if (idx >= 0)
                ImageList_Draw(t.images, idx, hdc, g.image, g.y + (ih - icy) / 2, ILD_NORMAL);
        }
        RECT label{g.label, g.y, std::min(g.labelRight, width), g.y + ih};
        // The full row highlight starts at the label, so the button and the image stay outside it.
        if (FullRow(h))
            label = RECT{g.label, g.y, width, g.y + ih};
        if (selected) {
            FillRect(hdc, &label, GetSysColorBrush(hi ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            SetTextColor(hdc, GetSysColor(hi ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        } else {
            SetTextColor(hdc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        RECT tr{g.label + 2, g.y, label.right, g.y + ih};
        HFONT bold = nullptr;
        if (it->state & TVIS_BOLD) {
            LOGFONTA lf{};
            GetObjectA(FontOr(t.font), sizeof lf, &lf);
            lf.lfWeight = FW_BOLD;
            bold = CreateFontIndirectA(&lf);
            SelectObject(hdc, bold);
        }
        DrawTextA(hdc, it->text.c_str(), (int)it->text.size(), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        // The regular font goes back first: a font must not be deleted while selected, and the
        // next row expects the regular one.
        if (bold) {
            SelectObject(hdc, FontOr(t.font));
            DeleteObject(bold);
        }
        if (it == t.caret && t.focus)
            DrawFocusRect(hdc, &label);
    }
    SelectObject(hdc, oldFont);
}

// ---- Scrolling and input ------------------------------------------------------------------------

void ScrollTo(HWND h, Tree& t, int top) {
    int old = t.top;
    t.top = top;
    ClampTop(h, t);
    // Compared after clamping, so scrolling on at either end does not repaint.
    if (old != t.top)
        Redraw(h);
}

void VScroll(HWND h, Tree& t, int code, int pos) {
    std::optional<int> to = RowAfterScroll(code, t.top, RowsThatFit(h, t), 1 << 30, pos);
    if (to)
        ScrollTo(h, t, *to);
}

// Accepts null, so KeyDown can pass it at the first or last row and leave the selection alone.
void SelectKey(HWND h, Tree& t, Item* it) {
    if (it)
        SelectCaret(h, t, it, TVC_BYKEYBOARD);
}

void ExpandAll(HWND h, Tree& t, Item* it) {
    // Expanding comes first because the handler may insert the children during it, and the loop
    // then finds them.
    Expand(h, t, it, TVE_EXPAND, true, false);
    for (Item* c = it->first; c; c = c->next)
        if (HasChildren(c))
            ExpandAll(h, t, c);
}

void KeyDown(HWND h, Tree& t, UINT vk) {
    NMTVKEYDOWN kd{};
    kd.hdr = NMHDR{h, (UINT_PTR)GetDlgCtrlID(h), TVN_KEYDOWN};
    kd.wVKey = (WORD)vk;
    Notify(h, &kd.hdr);
    // The handler may have closed the window, and the tree state must not be touched after that.
    if (!IsWindow(h))
        return;
    auto v = VisibleItems(t);
    if (v.empty())
        return;
    Item* cur = Valid(t, t.caret) ? t.caret : nullptr;
    // The row is -1 without a caret or with one hidden in a collapsed part; Up and Down then go to
    // the first row.
    int row = cur ? RowOf(t, cur) : -1;
    int rows = RowsThatFit(h, t);
    int last = (int)v.size() - 1;
    switch (vk) {
    case VK_UP:
        SelectKey(h, t, row < 0 ? v[0] : row > 0 ? v[(size_t)row - 1] : nullptr);
        break;
    case VK_DOWN:
        SelectKey(h, t, row < 0 ? v[0] : row < last ? v[(size_t)row + 1] : nullptr);
        break;
    case VK_HOME:
        SelectKey(h, t, v[0]);
        break;
    case VK_END:
        SelectKey(h, t, v.back());
        break;
    case VK_PRIOR:
        // A page moves one row less than fits, so one row stays in sight. With 5 rows that fit,
        // row 9 goes to row 5.
        SelectKey(h, t, v[(size_t)std::max(0, row - (rows - 1))]);
        break;
    case VK_NEXT:
        // From row 9 of 12 the sum is 13, cut to the last row, 11. Without a row it counts from 0.
        SelectKey(h, t, v[(size_t)std::min(last, std::max(0, row) + (rows - 1))]);
        break;
    case VK_LEFT:
        if (!cur)
            break;
        // Left closes an open item first and goes to the parent only on the next press. A
        // top-level item stays, as its parent is the root.
        if (Expanded(cur) && cur->first)
            Expand(h, t, cur, TVE_COLLAPSE, true, false);
        else if (cur->parent && cur->parent->parent)
            SelectKey(h, t, cur->parent);
        break;
    case VK_RIGHT:
        if (!cur || !HasChildren(cur))
            break;
        // Right opens a closed item first; on an open one it goes to the first child.
        if (!Expanded(cur))
            Expand(h, t, cur, TVE_EXPAND, true, false);
        else if (cur->first)
            SelectKey(h, t, cur->first);
        break;
    case VK_ADD:
        if (cur)
            Expand(h, t, cur, TVE_EXPAND, true, false);
        break;
    case VK_SUBTRACT:
        if (cur)
            Expand(h, t, cur, TVE_COLLAPSE, true, false);
        break;
    case VK_MULTIPLY:
        if (cur)
            ExpandAll(h, t, cur);
        break;
    case VK_RETURN:
        NotifySimple(h, NM_RETURN);
        break;
    default:
        break;
    }
}

// Typing selects the next visible item whose text starts with what was typed.
void Search(HWND h, Tree& t, char c) {
    DWORD now = GetTickCount();
    size_t len = strlen(t.search);
    // A pause of more than a second, or a full buffer, starts a new word. The unsigned subtraction
    // stays right when the tick count wraps.
    if (now - t.searchTime > 1000 || len + 1 >= sizeof t.search)
        len = 0;
    t.searchTime = now;
    t.search[len] = c;
    t.search[len + 1] = 0;
    auto v = VisibleItems(t);
    if (v.empty())
        return;
    int start = t.caret ? std::max(0, RowOf(t, t.caret)) : 0;
    // Pressing the same letter twice quickly gives a text such as "aa". If nothing starts with it,
    // the second pass looks for "a" after the current row, so repeated letters step through the
    // matches.
    for (int pass = 0; pass < 2; pass++) {
        size_t n = strlen(t.search);
        // A single character looks beyond the current row; longer text tries the current row
        // first, as it may still match. With Banana and Blue in rows 1 and 2 and the caret on
        // Banana, "b" selects Blue.
        int from = n == 1 ? start + 1 : start;
        for (size_t k = 0; k < v.size(); k++) {
            // Wraps round, so rows above the start are tried after the last one.
            Item* it = v[(size_t)(from + (int)k) % v.size()];
            if (strncasecmp(it->text.c_str(), t.search, n) == 0) {
                SelectKey(h, t, it);
                return;
            }
        }
        // Nothing starts with the whole typed text: start again from this character.
        if (n == 1)
            return;
        t.search[0] = c;
        t.search[1] = 0;
    }
}

LRESULT CALLBACK TreeProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Tree* t = Track<Tree>(h, m);
    if (!t)
        return DefWindowProcA(h, m, wp, lp);
    switch (m) {
    case WM_NCCREATE:
        return DefWindowProcA(h, m, wp, lp);
    case WM_DESTROY:
        // Done while the window still exists, so the parent gets TVN_DELETEITEM for the items and
        // can release its data.
        Delete(h, *t, TVI_ROOT);
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog from taking the arrow keys and characters for its own navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        if (hdc)
            Paint(h, hdc, *t);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(h, (HDC)wp, *t);
        return 0;
    case WM_SIZE:
        // A taller window fits more rows, so top may have to come down to keep the last page full.
        ClampTop(h, *t);
        Redraw(h);
        return 0;
    case WM_SETFONT:
        t->font = (HFONT)wp;
        // The automatic row height follows the font, and with it the number of rows that fit.
        ClampTop(h, *t);
        if (lp)
            Redraw(h);
        return 0;
    case WM_GETFONT:
        return (LRESULT)t->font;
    case WM_SETFOCUS:
        t->focus = true;
        Redraw(h);
        NotifySimple(h, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        t->focus = false;
        Redraw(h);
        NotifySimple(h, NM_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(h);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Precedes the hit test, as the focus notification may lead the parent to change the tree.
        if (GetFocus() != h)
            SetFocus(h);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        TVHITTESTINFO ht{pt, 0, nullptr};
        Item* it = HitTest(h, *t, &ht);
        // A click on the button toggles the item without selecting it and sends no click
        // notification.
        if (it && (ht.flags & TVHT_ONITEMBUTTON)) {
            Expand(h, *t, it, TVE_TOGGLE, true, false);
            return 0;
        }
        bool onItem = it && ((ht.flags & TVHT_ONITEM) ||
                             (FullRow(h) && (ht.flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))));
        if (onItem) {
            SelectCaret(h, *t, it, TVC_BYMOUSE);
            // The selection handler may have closed the window or deleted the item. The window is
            // asked first, because the tree goes with it.
            if (m == WM_LBUTTONDBLCLK && IsWindow(h) && Valid(*t, it))
                Expand(h, *t, it, TVE_TOGGLE, true, false);
        }
        if (IsWindow(h))
            NotifySimple(h, m == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
        return 0;
    }
    case WM_RBUTTONDOWN:
        NotifySimple(h, NM_RCLICK);
        return 0;
    case WM_MOUSEWHEEL: {
        // A delta of 240 is two notches and moves the view up by 6 rows.
        int notches = (short)HIWORD(wp) / WHEEL_DELTA;
        ScrollTo(h, *t, t->top - 3 * notches);
        return 0;
    }
    case WM_VSCROLL: {
        int pos = (short)HIWORD(wp);
        // The message carries only 16 bits of the position, so while the thumb is dragged the full
        // one is read from the scroll bar.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (LOWORD(wp) == SB_THUMBTRACK && GetScrollInfo(h, SB_VERT, &si))
            pos = si.nTrackPos;
        VScroll(h, *t, LOWORD(wp), pos);
        return 0;
    }
    case WM_KEYDOWN:
        // Letters and digits are left out because the WM_CHAR that follows them adds to the typed
        // text.
        if (wp < '0' || wp > 'Z')
            t->search[0] = 0; // navigation ends a typed search
        KeyDown(h, *t, (UINT)wp);
        return 0;
    case WM_CHAR:
        if (wp > 0x20 && wp < 0x100)
            Search(h, *t, (char)wp);
        return 0;
    case TVM_INSERTITEMA:
        return (LRESULT)Insert(h, *t, (const TVINSERTSTRUCTA*)lp);
    case TVM_DELETEITEM:
        return Delete(h, *t, (HTREEITEM)lp);
    case TVM_EXPAND: {
        HTREEITEM it = (HTREEITEM)lp;
        if (!Valid(*t, it))
            return FALSE;
        // Passes notify as false, so the parent hears of the first expansion only, until
        // TVE_COLLAPSERESET clears the flag.
        return Expand(h, *t, it, (UINT)wp, false, false);
    }
    case TVM_GETITEMA:
    case TVM_SETITEMA: {
        auto* item = (TVITEMA*)lp;
        if (!item || !Valid(*t, item->hItem))
            return FALSE;
        Item* it = item->hItem;
        if (m == TVM_SETITEMA) {
            Apply(it, *item);
            Redraw(h);
            return TRUE;
        }
        UINT mask = item->mask;
        if (mask & TVIF_TEXT) {
            if (item->pszText && item->cchTextMax > 0) {
                // One byte is kept for the terminating null: "Folder" with cchTextMax 4 comes back
                // as "Fol".
                size_t n = std::min(it->text.size(), (size_t)item->cchTextMax - 1);
                memcpy(item->pszText, it->text.data(), n);
                item->pszText[n] = 0;
            }
        }
        if (mask & TVIF_IMAGE)
            item->iImage = it->image;
        if (mask & TVIF_SELECTEDIMAGE)
            item->iSelectedImage = it->selImage;
        if (mask & TVIF_PARAM)
            item->lParam = it->param;
        if (mask & TVIF_STATE)
            item->state = it->state & item->stateMask;
        if (mask & TVIF_CHILDREN)
            item->cChildren = HasChildren(it) ? 1 : 0;
        return TRUE;
    }
    case TVM_GETNEXTITEM:
        return (LRESULT)NextItem(h, *t, (UINT)wp, (HTREEITEM)lp);
    case TVM_SELECTITEM: {
        HTREEITEM it = (HTREEITEM)lp;
        // Null is allowed here and clears the caret or the drop highlight.
        if (it && !Valid(*t, it))
            return FALSE;
        switch (wp & 0xFF) {
        case TVGN_CARET:
            return SelectCaret(h, *t, it, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
            t->drop = it;
            Redraw(h);
            return TRUE;
        case TVGN_FIRSTVISIBLE:
            if (!it)
                return FALSE;
            // Opens the ancestors first, so that RowOf finds a row. Near the end of the tree
            // ScrollTo clamps, and the item then stands below the top.
            EnsureVisible(h, *t, it);
            ScrollTo(h, *t, RowOf(*t, it));
            return TRUE;
        default:
            return FALSE;
        }
    }
    case TVM_HITTEST:
        return (LRESULT)HitTest(h, *t, (TVHITTESTINFO*)lp);
    case TVM_SETIMAGELIST: {
        HIMAGELIST* slot = wp == TVSIL_STATE ? &t->stateImages : &t->images;
        // The former list goes back to the caller. The control does not destroy image lists.
        HIMAGELIST old = *slot;
        *slot = (HIMAGELIST)lp;
        ClampTop(h, *t);
        Redraw(h);
        return (LRESULT)old;
    }
    case TVM_GETIMAGELIST:
        return (LRESULT)(wp == TVSIL_STATE ? t->stateImages : t->images);
    case TVM_GETCOUNT:
        return (LRESULT)t->live.size();
    case TVM_GETVISIBLECOUNT:
        return RowsThatFit(h, *t);
    case TVM_ENSUREVISIBLE: {
        HTREEITEM it = (HTREEITEM)lp;
        if (!Valid(*t, it))
            return FALSE;
        EnsureVisible(h, *t, it);
        return TRUE;
    }
    case TVM_GETITEMRECT: {
        auto* r = (RECT*)lp;
        if (!r)
            return FALSE;
        HTREEITEM it;
        // The caller passes the item handle in the first bytes of the rectangle, so it must be
        // read before the result overwrites it.
        memcpy(&it, r, sizeof it);
        if (!Valid(*t, it))
            return FALSE;
        int row = RowOf(*t, it);
        if (row < 0)
            return FALSE;
        RowGeom g = Geometry(h, *t, it, row);
        if (wp)
            *r = RECT{g.label, g.y, g.labelRight, g.y + g.height};
        else
            *r = RECT{0, g.y, ContentWidth(h, *t), g.y + g.height};
        return TRUE;
    }
    case TVM_GETITEMHEIGHT:
        return ItemHeight(*t);
    case TVM_SETITEMHEIGHT: {
        int old = ItemHeight(*t);
        // Zero or a negative value, such as -1, returns to the automatic height.
        t->itemHeight = (int)(short)wp > 0 ? (int)(short)wp : 0;
        ClampTop(h, *t);
        Redraw(h);
        return old;
    }
    case TVM_GETINDENT:
        return t->indent;
    case TVM_SETINDENT:
        t->indent = std::max(5, (int)wp);
        Redraw(h);
        return 0;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterTree() {
    // Without CS_DBLCLKS the window would not get WM_LBUTTONDBLCLK, which toggles items.
    RegisterControlClass(WC_TREEVIEWA, TreeProc, CS_DBLCLKS);
}

} // namespace marvane::ctl
