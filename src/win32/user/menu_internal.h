#pragma once
// Internals of menus: menu objects, the menu bar layout and painting, menu tracking.
#include "win32/menu.h"
#include "user_internal.h"

#include <string>
#include <vector>

namespace marvane::user::menus {

struct Item {
    UINT type = MFT_STRING; // MFT_* bits
    UINT state = 0;         // MFS_* bits
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    HBITMAP checked = nullptr, unchecked = nullptr, bitmap = nullptr;
    ULONG_PTR data = 0;

    bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
    bool Grayed() const { return (state & MFS_GRAYED) != 0; }
};

struct Menu {
    HMENU h = nullptr;
    bool popup = false;
    std::vector<Item> items;
    UINT defaultItem = (UINT)-1; // position
};

// All of these run with the tree lock held.
Menu* Find(HMENU h);
Menu* FindOrFail(HMENU h);
// The menu and position of an item, by position or by command (searching sub-menus first).
bool Locate(HMENU h, UINT item, bool byPosition, Menu** menu, int* pos);

// The mnemonic of an item text (the character after a single '&'), lower-cased; 0 without one.
char32_t Mnemonic(const std::string& text);

// ---- Menu bar (menu_bar.cpp) --------------------------------------------------------------------
// Item rectangles of a window's bar, in window coordinates; the bar's height through *height.
std::vector<RECT> BarLayout(Wnd* w, int* height);
// Bar height of a window (0 without a menu bar).
int BarHeight(const Wnd* w);
// The bar item under a screen point, or -1.
int BarItemAt(Wnd* w, POINT screen);

// A key taken before it reached the window (an accelerator) ends an Alt tap: releasing Alt does
// not enter the menu.
void CancelAltTap();

// ---- Painting shared by the bar and pop-ups (menu_draw.cpp) -------------------------------------
HFONT MenuFont();
int TextWidth(const std::string& text); // without the '&' prefixes
int ItemWidth(const Item& it);          // its label (before a tab) or its bitmap
// Pop-up layout: item rectangles in the pop-up's window coordinates, and its size.
// Owner-drawn items take the sizes that their owner gave (WM_MEASUREITEM), by position.
using Measured = std::vector<SIZE>;
Measured MeasureOwnerDrawn(HWND owner, const Menu& m);
std::vector<RECT> PopupLayout(const Menu& m, SIZE* size, const Measured* measured = nullptr);
// Owner-drawn items are drawn by the owner (WM_DRAWITEM) when there is one.
void PaintPopup(HDC hdc, const Menu& m, int selected, const Measured* measured = nullptr,
                HWND owner = nullptr);
void PaintBar(HDC hdc, const Menu& m, const std::vector<RECT>& rects, const RECT& bar, int selected,
              bool open);

// ---- Tracking (menu_track.cpp) ------------------------------------------------------------------
// The bar item shown highlighted in a window's bar while it is tracked, and whether its pop-up
// is open.
bool BarSelection(HWND h, int* item, bool* open);
// Screen rectangle of an item of an open pop-up menu.
bool OpenPopupItemRect(HMENU m, UINT pos, RECT* out);
// Runs the menu loop of a window's bar; key is the mnemonic or 0 (keyboard), or the screen
// point of a press (mouse).
void TrackBar(HWND h, bool mouse, LPARAM arg);
// TrackPopupMenuEx's loop; system marks the window menu in its notifications. *chosen gets the
// chosen command or 0.
BOOL TrackPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm, bool system,
                UINT* chosen);

// ---- The window menu (system_menu.cpp) ----------------------------------------------------------
// Shows a top-level window's window menu at a screen point (mouse) or below the caption's left
// end (keyboard); the chosen item reaches the window as WM_SYSCOMMAND.
void TrackWindowMenu(HWND h, bool mouse, POINT at);

} // namespace marvane::user::menus
