// The colour dialog: grids of the basic and the custom colours, and the red, green and blue
// values of a colour to add to the custom ones.
#include "internal.h"
#include "win32/commdlg.h"
#include "win32/dlgtemplate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The classic 48 basic colours, row by row (0xRRGGBB).
const DWORD kBasic[48] = {0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0,
                          0xFF80FF, 0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0,
                          0x8080C0, 0xFF00FF, 0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080,
                          0x8080FF, 0x800040, 0xFF0080, 0x800000, 0xFF8000, 0x008000, 0x008040,
                          0x0000FF, 0x0000A0, 0x800080, 0x8000FF, 0x400000, 0x804000, 0x004000,
                          0x004040, 0x000080, 0x000040, 0x400040, 0x400080, 0x000000, 0x808000,
                          0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF};

// Table entries hold red in the high byte while a COLORREF holds it in the low byte, so the
// channels are taken apart and repacked: 0xFF8040 becomes RGB(255, 128, 64), which is 0x004080FF.
COLORREF BasicColour(int i) {
    DWORD v = kBasic[i];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Hit testing, arrow keys and painting in GridProc all rely on these two, so cell i sits at column
// i % 8, row i / 8.
constexpr int kCols = 8, kCell = 22;

// State of one open dialog. It lives on the stack of ChooseColorA, and both window procedures
// reach it through the dialog's DWLP_USER slot. The custom colours here are a working copy, so the
// caller's array stays untouched until OK.
struct ColourDialog {
    CHOOSECOLORA* cc = nullptr;
    COLORREF custom[16] = {};
    COLORREF current = 0;
    int grid = 0; // 0 basic, 1 custom: the grid that holds the choice
    // Index within the grid named above, or -1 while no cell matches the current colour.
    int cell = -1;
    int nextCustom = 0;
    HWND dlg = nullptr;
};

// Gives null until WM_INITDIALOG has stored the pointer. The grids are created and can get
// messages before that, which is why GridProc tests the result.
ColourDialog* DialogOf(HWND grid) {
    return reinterpret_cast<ColourDialog*>(GetWindowLongPtrA(GetParent(grid), DWLP_USER));
}

bool IsCustom(HWND grid) {
    return GetDlgCtrlID(grid) == MARVANE_CC_CUSTOM;
}
int Count(HWND grid) {
    return IsCustom(grid) ? 16 : 48;
}

COLORREF ColourAt(const ColourDialog& d, HWND grid, int i) {
    return IsCustom(grid) ? d.custom[i] : BasicColour(i);
}

// Eight bytes are ample, as a channel has at most three digits. Under CC_PREVENTFULLOPEN the three
// boxes don't exist and these calls find nothing to set.
void ShowValues(ColourDialog& d) {
    char v[8];
    std::snprintf(v, sizeof v, "%u", (unsigned)GetRValue(d.current));
    SetDlgItemTextA(d.dlg, MARVANE_CC_RED, v);
    std::snprintf(v, sizeof v, "%u", (unsigned)GetGValue(d.current));
    SetDlgItemTextA(d.dlg, MARVANE_CC_GREEN, v);
    std::snprintf(v, sizeof v, "%u", (unsigned)GetBValue(d.current));
    SetDlgItemTextA(d.dlg, MARVANE_CC_BLUE, v);
}

// Makes a cell the choice and brings the current colour and the value boxes into line with it.
// Both grids are repainted because the selection frame may leave one and appear in the other.
void Pick(HWND grid, ColourDialog& d, int i) {
    i = std::clamp(i, 0, Count(grid) - 1);
    d.grid = IsCustom(grid) ? 1 : 0;
    d.cell = i;
    d.current = ColourAt(d, grid, i);
    ShowValues(d);
    InvalidateRect(GetDlgItem(d.dlg, MARVANE_CC_BASIC), nullptr, TRUE);
    InvalidateRect(GetDlgItem(d.dlg, MARVANE_CC_CUSTOM), nullptr, TRUE);
}

LRESULT CALLBACK GridProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    ColourDialog* d = DialogOf(h);
    switch (m) {
    case WM_GETDLGCODE:
        // Without this the dialog manager would use the arrow keys to move the focus between
        // controls, and WM_KEYDOWN would not see them.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The focus must be on the grid before a double click sends IDOK: that handler reads the
        // value boxes instead of the picked colour if one of them has the focus.
        SetFocus(h);
        int col = GET_X_LPARAM(lp) / kCell, row = GET_Y_LPARAM(lp) / kCell;
        int i = row * kCols + col;
        // The column test keeps a click to the right of the last column from wrapping: column 8 of
        // row 0 would give index 8, the first cell of row 1. A click at (50, 30) gives column 2,
        // row 1, cell 10.
        if (d && col < kCols && i < Count(h)) {
            Pick(h, *d, i);
            if (m == WM_LBUTTONDBLCLK)
                SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        if (!d)
            return 0;
        // When the choice is in the other grid or there is none, movement starts from cell 0, so
        // Right picks cell 1. Left from cell 8 goes to cell 7, the end of the row above; a step
        // outside the grid is ignored.
        bool mine = d->grid == (IsCustom(h) ? 1 : 0) && d->cell >= 0;
        int i = mine ? d->cell : 0;
        switch (wp) {
        case VK_LEFT:
            i--;
            break;
        case VK_RIGHT:
            i++;
            break;
        case VK_UP:
            i -= kCols;
            break;
        case VK_DOWN:
            i += kCols;
            break;
        default:
            return 0;
        }
        if (i >= 0 && i < Count(h))
            Pick(h, *d, i);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        // The whole background is refilled so that an earlier selection frame disappears.
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        if (d) {
            bool mine = d->grid == (IsCustom(h) ? 1 : 0);
            for (int i = 0; i < Count(h); i++) {
                RECT cell{(i % kCols) * kCell, (i / kCols) * kCell, (i % kCols + 1) * kCell,
                          (i / kCols + 1) * kCell};
                // Of the 22-pixel cell, 3 on each side are left for the frames and 2 more for the
                // sunken edge, leaving a 12-pixel square of colour.
                RECT swatch = cell;
                InflateRect(&swatch, -3, -3);
                if (mine && i == d->cell) {
                    RECT frame = cell;
                    InflateRect(&frame, -1, -1);
                    FrameRect(dc, &frame, (HBRUSH)GetStockObject(BLACK_BRUSH));
                    if (GetFocus() == h)
                        DrawFocusRect(dc, &cell);
                }
                DrawEdge(dc, &swatch, EDGE_SUNKEN, BF_RECT);
                InflateRect(&swatch, -2, -2);
                HBRUSH b = CreateSolidBrush(ColourAt(*d, h, i));
                FillRect(dc, &swatch, b);
                // One brush is made per cell and paint, so each must be freed here or GDI handles
                // would leak.
                DeleteObject(b);
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    }
    return DefWindowProcA(h, m, wp, lp);
}

// CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK to the grid.
void RegisterGrid() {
    marvane::ctl::RegisterControlClass("MarvaneColourGrid", GridProc, CS_DBLCLKS);
}

// The colour of the red, green and blue boxes (each clamped to 0..255).
COLORREF Typed(HWND dlg) {
    int v[3];
    int ids[3] = {MARVANE_CC_RED, MARVANE_CC_GREEN, MARVANE_CC_BLUE};
    for (int k = 0; k < 3; k++) {
        // Zeroed so that a box giving no text reads as 0. A typed 300 becomes 255.
        char t[16] = {};
        GetDlgItemTextA(dlg, ids[k], t, sizeof t);
        v[k] = std::clamp(std::atoi(t), 0, 255);
    }
    return RGB(v[0], v[1], v[2]);
}

INT_PTR CALLBACK DialogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* d = reinterpret_cast<ColourDialog*>(GetWindowLongPtrA(h, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<ColourDialog*>(lp);
        SetWindowLongPtrA(h, DWLP_USER, (LONG_PTR)d);
        d->dlg = h;
        ShowValues(*d);
        HWND basic = GetDlgItem(h, MARVANE_CC_BASIC);
        // The first match wins, and basic colours come before custom ones. 0x400040 is in the
        // table twice, so it selects cell 38, not 46; black selects cell 40.
        for (int i = 0; i < 48 && d->cell < 0; i++)
            if (BasicColour(i) == d->current)
                d->cell = i;
        if (d->cell < 0)
            for (int i = 0; i < 16 && d->cell < 0; i++)
                if (d->custom[i] == d->current) {
                    d->grid = 1;
                    d->cell = i;
                }
        SetFocus(d->grid ? GetDlgItem(h, MARVANE_CC_CUSTOM) : basic);
        // FALSE tells the dialog manager that the focus is already set; TRUE would make it move
        // the focus to its own default control.
        return FALSE;
    }
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wp)) {
        case IDOK:
            // Typing alone doesn't change the current colour, so Enter pressed inside a box has to
            // read the boxes first. With the focus on a grid, the picked colour stands.
            if (GetFocus() == GetDlgItem(h, MARVANE_CC_RED) ||
                GetFocus() == GetDlgItem(h, MARVANE_CC_GREEN) ||
                GetFocus() == GetDlgItem(h, MARVANE_CC_BLUE))
                d->current = Typed(h);
            EndDialog(h, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(h, IDCANCEL);
            return TRUE;
        case MARVANE_CC_ADD: {
            // The typed colour goes into the chosen custom cell, else the next one.
            d->current = Typed(h);
            int i = d->grid == 1 && d->cell >= 0 ? d->cell : d->nextCustom;
            d->custom[i] = d->current;
            // Wraps after the last cell: adding into cell 15 makes 0 the next one. The new cell
            // also becomes the choice.
            d->nextCustom = (i + 1) % 16;
            d->grid = 1;
            d->cell = i;
            InvalidateRect(GetDlgItem(h, MARVANE_CC_CUSTOM), nullptr, TRUE);
            InvalidateRect(GetDlgItem(h, MARVANE_CC_BASIC), nullptr, TRUE);
            return TRUE;
        }
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

namespace marvane::ctl {
// The returned reference is assigned directly to record the error code.
DWORD& CommDlgError();
} // namespace marvane::ctl

extern "C" BOOL WINAPI ChooseColorA(LPCHOOSECOLORA lpcc) {
    marvane::ctl::CommDlgError() = 0;
    if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORA)) {
        marvane::ctl::CommDlgError() = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!lpcc->lpCustColors) {
        marvane::ctl::CommDlgError() = CDERR_INITIALIZATION;
        return FALSE;
    }
    // The grid class must exist before the dialog is created, since the template names it.
    RegisterGrid();
    ColourDialog d;
    d.cc = lpcc;
    std::copy(lpcc->lpCustColors, lpcc->lpCustColors + 16, d.custom);
    // The mask drops the top byte, so the comparison with RGB values in WM_INITDIALOG can match.
    d.current = (lpcc->Flags & CC_RGBINIT) ? lpcc->rgbResult & 0xFFFFFF : RGB(0, 0, 0);
    bool values = !(lpcc->Flags & CC_PREVENTFULLOPEN);
    int h = values ? 318 : 252;
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                  DS_CENTER,
                              0, 0, 222, h, "Color", 0, "Arial", 8);
    tpl.Add(WC_STATICA, "&Basic colors:", 0xFFFF, 0, 10, 8, 176, 16)
        .Add("MarvaneColourGrid", "", MARVANE_CC_BASIC, WS_TABSTOP, 10, 26, 8 * kCell, 6 * kCell)
        .Add(WC_STATICA, "&Custom colors:", 0xFFFF, 0, 10, 164, 176, 16)
        .Add("MarvaneColourGrid", "", MARVANE_CC_CUSTOM, WS_TABSTOP, 10, 182, 8 * kCell, 2 * kCell);
    // Running top edge for what follows the grids. The buttons land at 228 without the value boxes
    // and at 288 with them.
    int y = 232;
    if (values) {
        tpl.Add(WC_STATICA, "Red:", 0xFFFF, 0, 10, y + 4, 40, 16)
            .Add(WC_EDITA, "", MARVANE_CC_RED, WS_TABSTOP | WS_BORDER | ES_NUMBER, 48, y, 30, 22)
            .Add(WC_STATICA, "Green:", 0xFFFF, 0, 82, y + 4, 40, 16)
            .Add(WC_EDITA, "", MARVANE_CC_GREEN, WS_TABSTOP | WS_BORDER | ES_NUMBER, 120, y, 30, 22)
            .Add(WC_STATICA, "Blue:", 0xFFFF, 0, 10, y + 32, 40, 16)
            .Add(WC_EDITA, "", MARVANE_CC_BLUE, WS_TABSTOP | WS_BORDER | ES_NUMBER, 48, y + 28, 30,
                 22)
            .Add(WC_BUTTONA, "&Add to Custom Colors", MARVANE_CC_ADD, BS_PUSHBUTTON | WS_TABSTOP,
                 82, y + 28, 130, 24);
        y += 60;
    }
    tpl.Add(WC_BUTTONA, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, y - 8 + 4, 84, 24)
        .Add(WC_BUTTONA, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 102, y - 8 + 4, 84, 24);
    // The call returns only once the dialog has closed, so passing the address of a local is
    // sound.
    INT_PTR r =
        DialogBoxIndirectParamA(nullptr, tpl.Get(), lpcc->hwndOwner, DialogProc, (LPARAM)&d);
    // Cancel leaves the error code at 0, which lets the caller tell it from a dialog that failed
    // to open.
    if (r != IDOK) {
        if (r == -1 || r == 0)
            marvane::ctl::CommDlgError() = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // Reached only after OK, so custom colours added before a Cancel are dropped.
    lpcc->rgbResult = d.current;
    std::copy(d.custom, d.custom + 16, lpcc->lpCustColors);
    return TRUE;
}
