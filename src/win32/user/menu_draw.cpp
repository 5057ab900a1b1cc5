// Drawing of menus in the classic look: the menu bar and pop-up menus.
#include "menu_internal.h"

#include <algorithm>
#include <map>

namespace marvane::user::menus {

namespace {

// Measures and paints pop-up menus and the menu bar with plain GDI calls. PopupLayout finds the
// widest label and shortcut through TextWidth and stacks the item rectangles; PaintPopup calls it
// again and draws in the same columns, so a change to a column constant moves both. PaintBar
// instead gets its rectangles from the caller. Text measurements share one memory device context
// and a cache, both used under the tree lock.
constexpr int kBorder = 3;    // raised edge (2) and a line of menu colour (1)
constexpr int kCheckCol = 19; // check marks and bullets, left of the text
constexpr int kArrowCol = 16; // sub-menu arrows, right of the shortcut
constexpr int kShortcutGap = 18;
constexpr int kSeparatorH = 8;

// Created on first use and kept for the life of the process, with the menu font selected.
// Selecting another font into it would falsify later measurements.
HDC MeasureDC() {
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, MenuFont());
        return d;
    }();
    return dc;
}

int ItemHeight() {
    static int h = [] {
        Lock l(TreeLock());
        TEXTMETRICA tm{};
        GetTextMetricsA(MeasureDC(), &tm);
        // Two pixels' worth of room above and below the text, but at least 17 in all: a text
        // height of 16 gives 20, one of 12 gives 17.
        return std::max<int>(tm.tmHeight + 4, 17);
    }();
    return h;
}

// Label and shortcut text (after a tab) of an item.
void Split(const std::string& text, std::string* label, std::string* shortcut) {
    // Without a tab, find gives npos and the whole text becomes the label. Only the first tab
    // splits: "Open", tab, "Ctrl+O" gives the label "Open" and the shortcut "Ctrl+O".
    size_t tab = text.find('\t');
    *label = text.substr(0, tab);
    *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

void DrawLabel(HDC hdc, const std::string& s, RECT r, UINT fmt, bool grayed, bool selected,
               COLORREF normal) {
    SetBkMode(hdc, TRANSPARENT);
    // The light copy must be drawn first so that the shadow text covers it. A grayed item on the
    // highlight colour gets flat gray text instead. Text colour and background mode stay changed
    // in hdc afterwards.
    if (grayed && !selected) {
        // embossed: a light copy one pixel down and right, then the shadow colour
        RECT e = r;
        OffsetRect(&e, 1, 1);
        SetTextColor(hdc, GetSysColor(COLOR_3DHILIGHT));
        DrawTextA(hdc, s.c_str(), (int)s.size(), &e, fmt);
        SetTextColor(hdc, GetSysColor(COLOR_3DSHADOW));
    } else if (grayed) {
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(hdc, normal);
    }
    DrawTextA(hdc, s.c_str(), (int)s.size(), &r, fmt);
}

// A check mark of 7 x 7 pixels centred in r: a tick three pixels thick.
void DrawCheck(HDC hdc, const RECT& r, COLORREF c) {
    int x = (r.left + r.right) / 2 - 3, y = (r.top + r.bottom) / 2 - 3;
    for (int i = 0; i < 7; i++) {
        // The top of the stroke falls and then rises over the seven columns: 2, 3, 4, 3, 2, 1, 0.
        // With three pixels in each column the tick fills rows 0 to 6.
        int top = i <= 2 ? 2 + i : 6 - i;
        for (int k = 0; k < 3; k++)
            SetPixelV(hdc, x + i, y + top + k, c);
    }
}

void DrawBullet(HDC hdc, const RECT& r, COLORREF c) {
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    HBRUSH b = CreateSolidBrush(c);
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(hdc, b), op = SelectObject(hdc, p);
    Ellipse(hdc, cx - 3, cy - 3, cx + 3, cy + 3);
    // The old objects go back first, because a pen or brush must not be deleted while it is
    // selected.
    SelectObject(hdc, ob);
    SelectObject(hdc, op);
    DeleteObject(b);
    DeleteObject(p);
}

// A right-pointing triangle 4 pixels wide and 7 high.
void DrawArrow(HDC hdc, const RECT& r, COLORREF c) {
    // Takes the whole item rectangle and places the arrow near the middle of the column at its
    // right end. Each column loses a pixel at top and bottom: 7, 5, 3, then 1.
    int x = r.right - kArrowCol / 2 - 2, y = (r.top + r.bottom) / 2 - 3;
    for (int i = 0; i < 4; i++)
        for (int k = i; k < 7 - i; k++)
            SetPixelV(hdc, x + i, y + k, c);
}

} // namespace

HFONT MenuFont() {
    // A stock object, so callers need not delete it.
    return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

int TextWidth(const std::string& text) {
    // the measuring context and the cache are shared by every thread
    Lock l(TreeLock());
    static std::map<std::string, int> cache;
    auto it = cache.find(text);
    if (it != cache.end())
        return it->second;
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only sizes r and draws nothing. Without DT_NOPREFIX a mnemonic's '&' adds no
    // width.
    DrawTextA(MeasureDC(), text.c_str(), (int)text.size(), &r, DT_SINGLELINE | DT_CALCRECT);
    int w = r.right - r.left;
    // The cache stops growing at 4096 texts; later ones are measured on every call. Entries are
    // never dropped, which holds only while the menu font stays the same.
    if (cache.size() < 4096)
        cache[text] = w;
    return w;
}

// Gives one rectangle per item, separators included, so indexes match positions. An empty menu
// yields no rectangles and a size of 60 by 6.
std::vector<RECT> PopupLayout(const Menu& m, SIZE* size) {
    int label = 0, shortcut = 0;
    for (const Item& it : m.items) {
        if (it.Separator())
            continue;
        std::string l, s;
        Split(it.text, &l, &s);
        label = std::max(label, TextWidth(l));
        if (!s.empty())
            shortcut = std::max(shortcut, TextWidth(s));
    }
    // The widest label and widest shortcut may come from different items, since the columns are
    // shared. Label 50 and shortcut 40 give 3 + 19 + 50 + 18 + 40 + 16 + 3 = 149; without
    // shortcuts the gap goes too, leaving 91.
    int width = kBorder + kCheckCol + label + (shortcut ? kShortcutGap + shortcut : 0) + kArrowCol +
                kBorder;
    width = std::max(width, 60);
    std::vector<RECT> rects;
    int y = kBorder;
    for (const Item& it : m.items) {
        int h = it.Separator() ? kSeparatorH : ItemHeight();
        rects.push_back(RECT{kBorder, y, width - kBorder, y + h});
        y += h;
    }
    if (size)
        *size = SIZE{width, y + kBorder};
    return rects;
}

// Paints the whole pop-up with its top left corner at 0,0 of hdc. A selected of -1 highlights
// nothing.
void PaintPopup(HDC hdc, const Menu& m, int selected) {
    SIZE size;
    std::vector<RECT> rects = PopupLayout(m, &size);
    RECT all{0, 0, size.cx, size.cy};
    FillRect(hdc, &all, GetSysColorBrush(COLOR_MENU));
    DrawEdge(hdc, &all, EDGE_RAISED, BF_RECT);
    HGDIOBJ oldFont = SelectObject(hdc, MenuFont());
    // Shortcuts end where the arrow column begins. At a width of 149 that is 130, so a 40 pixel
    // shortcut starts at 90, 18 past a label that ends at 72.
    int shortcutRight = size.cx - kBorder - kArrowCol;
    for (size_t i = 0; i < m.items.size(); i++) {
        const Item& it = m.items[i];
        RECT r = rects[i];
        if (it.Separator()) {
            // A two pixel line in the middle of the row: a separator from 20 to 28 has its line
            // from 23 to 25.
            RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, 0};
            line.bottom = line.top + 2;
            DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        bool sel = (int)i == selected;
        if (sel)
            FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF fg = GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        // Check marks and arrows follow the text: shadow colour when grayed, gray text colour when
        // grayed and selected.
        COLORREF mark = it.Grayed() ? GetSysColor(sel ? COLOR_GRAYTEXT : COLOR_3DSHADOW) : fg;
        RECT check{r.left, r.top, r.left + kCheckCol, r.bottom};
        if (it.state & MFS_CHECKED) {
            // The same embossing as in DrawLabel: the light copy, one pixel down and right, goes
            // under the mark itself.
            if (it.Grayed() && !sel) {
                RECT e = check;
                OffsetRect(&e, 1, 1);
                (it.type & MFT_RADIOCHECK) ? DrawBullet(hdc, e, GetSysColor(COLOR_3DHILIGHT))
                                           : DrawCheck(hdc, e, GetSysColor(COLOR_3DHILIGHT));
            }
            (it.type & MFT_RADIOCHECK) ? DrawBullet(hdc, check, mark) : DrawCheck(hdc, check, mark);
        }
        std::string label, shortcut;
        Split(it.text, &label, &shortcut);
        UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
        if (it.state & MFS_DEFAULT)
            SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
        RECT tr{r.left + kCheckCol, r.top, shortcutRight, r.bottom};
        DrawLabel(hdc, label, tr, fmt, it.Grayed(), sel, fg);
        if (!shortcut.empty()) {
            RECT sr{r.left + kCheckCol, r.top, shortcutRight, r.bottom};
            DrawLabel(hdc, shortcut, sr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX,
                      it.Grayed(), sel, fg);
        }
        if (it.sub)
            DrawArrow(hdc, r, mark);
    }
    SelectObject(hdc, oldFont);
}

// Both m and rects bound the loop, so a list shorter than the menu is not overrun. Separators take
// up room in the bar but show nothing.
void PaintBar(HDC hdc, const Menu& m, const std::vector<RECT>& rects, const RECT& bar, int selected,
              bool open) {
    FillRect(hdc, &bar, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ oldFont = SelectObject(hdc, MenuFont());
    for (size_t i = 0; i < m.items.size() && i < rects.size(); i++) {
        const Item& it = m.items[i];
        RECT r = rects[i];
        if (it.Separator())
            continue;
        bool sel = (int)i == selected;
        RECT tr = r;
        if (sel) {
            // An item with its pop-up open looks pressed: a sunken edge, and the text moved one
            // pixel down and right. One that is only selected gets a raised edge.
            DrawEdge(hdc, &r, open ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
            if (open)
                OffsetRect(&tr, 1, 1);
        }
        std::string label, shortcut;
        Split(it.text, &label, &shortcut);
        // Text after a tab is not shown in the bar. The selected argument is false even for the
        // selected item, because the bar has no highlight fill, so grayed labels stay embossed.
        DrawLabel(hdc, label, tr, DT_SINGLELINE | DT_VCENTER | DT_CENTER, it.Grayed(), false,
                  GetSysColor(COLOR_MENUTEXT));
    }
    SelectObject(hdc, oldFont);
}

} // namespace marvane::user::menus
