// DrawFrameControl: caption buttons, menu marks, scroll arrows, check, radio and push buttons.
#include "win32/framecontrol.h"
#include "../controls/scrollbar_internal.h"
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/user.h"

#include <algorithm>

namespace {

void Pixel(HDC hdc, int x, int y, COLORREF c) {
    SetPixelV(hdc, x, y, c);
}

// The glyphs of the caption buttons, drawn from (x, y), the top left of a 16 x 14 button's
// face, in colour c.
void CaptionGlyph(HDC hdc, int x, int y, UINT kind, COLORREF c) {
    switch (kind) {
    case DFCS_CAPTIONCLOSE: // an X of two-pixel strokes, 8 x 7
        for (int i = 0; i < 7; ++i) {
            Pixel(hdc, x + 4 + i, y + 3 + i, c);
            Pixel(hdc, x + 5 + i, y + 3 + i, c);
            Pixel(hdc, x + 10 - i, y + 3 + i, c);
            Pixel(hdc, x + 11 - i, y + 3 + i, c);
        }
        break;
    case DFCS_CAPTIONMIN: // a bar at the bottom
        for (int i = 0; i < 6; ++i) {
            Pixel(hdc, x + 4 + i, y + 9, c);
            Pixel(hdc, x + 4 + i, y + 10, c);
        }
        break;
    case DFCS_CAPTIONMAX: // a window: frame with a thick top
        for (int i = 0; i < 9; ++i) {
            Pixel(hdc, x + 3 + i, y + 2, c);
            Pixel(hdc, x + 3 + i, y + 3, c);
            Pixel(hdc, x + 3 + i, y + 10, c);
        }
        for (int j = 2; j <= 10; ++j) {
            Pixel(hdc, x + 3, y + j, c);
            Pixel(hdc, x + 11, y + j, c);
        }
        break;
    case DFCS_CAPTIONRESTORE: // two windows, the front one lower left
        for (int i = 0; i < 6; ++i) {
            Pixel(hdc, x + 6 + i, y + 2, c);
            Pixel(hdc, x + 6 + i, y + 3, c);
            Pixel(hdc, x + 3 + i, y + 5, c);
            Pixel(hdc, x + 3 + i, y + 6, c);
            Pixel(hdc, x + 3 + i, y + 10, c);
        }
        for (int j = 2; j <= 7; ++j)
            Pixel(hdc, x + 11, y + j, c);
        Pixel(hdc, x + 6, y + 4, c);
        Pixel(hdc, x + 10, y + 7, c);
        for (int j = 5; j <= 10; ++j) {
            Pixel(hdc, x + 3, y + j, c);
            Pixel(hdc, x + 8, y + j, c);
        }
        break;
    case DFCS_CAPTIONHELP: { // a question mark
        static const char* rows[] = {"..###..", ".##.##.", ".....##", "....##.",
                                     "...##..", "...##..", ".......", "...##.."};
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 7; ++i)
                if (rows[j][i] == '#')
                    Pixel(hdc, x + 4 + i, y + 3 + j, c);
        break;
    }
    }
}

// A raised button face, or a pushed one (a shadow frame); returns the face's top left.
POINT Face(HDC hdc, const RECT& r, UINT state) {
    RECT e = r;
    if (state & DFCS_PUSHED) {
        FrameRect(hdc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
        InflateRect(&e, -1, -1);
        FillRect(hdc, &e, GetSysColorBrush(COLOR_BTNFACE));
    } else if (state & (DFCS_FLAT | DFCS_MONO)) {
        FrameRect(hdc, &e,
                  GetSysColorBrush((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
        InflateRect(&e, -1, -1);
        FillRect(hdc, &e, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    int w = r.right - r.left, h = r.bottom - r.top;
    POINT at{r.left + (w - 16) / 2, r.top + (h - 14) / 2};
    if (state & DFCS_PUSHED) {
        at.x += 1;
        at.y += 1;
    }
    return at;
}

template <class Draw> void Glyph(UINT state, Draw draw) {
    if (state & DFCS_INACTIVE) { // embossed: a light copy below right, the shadow over it
        draw(1, GetSysColor(COLOR_BTNHIGHLIGHT));
        draw(0, GetSysColor(COLOR_BTNSHADOW));
    } else {
        draw(0, GetSysColor(COLOR_BTNTEXT));
    }
}

// The check mark of check boxes and menus: 7 x 7, strokes three pixels high, down over the
// first three columns and up over the other four.
void CheckMark(HDC hdc, int x, int y, COLORREF c) {
    for (int i = 0; i < 7; ++i) {
        int top = i <= 2 ? 2 + i : 4 - (i - 2);
        for (int k = 0; k < 3; ++k)
            Pixel(hdc, x + i, y + top + k, c);
    }
}

BOOL DrawCheckBox(HDC hdc, const RECT& r, UINT state) {
    int size = std::min(r.right - r.left, r.bottom - r.top);
    RECT box{r.left + (r.right - r.left - size) / 2, r.top + (r.bottom - r.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    if (state & (DFCS_FLAT | DFCS_MONO)) {
        FrameRect(hdc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&box, -1, -1);
    } else {
        DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    }
    bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
    FillRect(hdc, &box, GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        int cx = box.left + (box.right - box.left - 7) / 2;
        int cy = box.top + (box.bottom - box.top - 7) / 2;
        CheckMark(hdc, cx, cy,
                  GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    }
    return TRUE;
}

BOOL DrawRadio(HDC hdc, const RECT& r, UINT state) {
    int size = std::min(r.right - r.left, r.bottom - r.top);
    int x = r.left + (r.right - r.left - size) / 2, y = r.top + (r.bottom - r.top - size) / 2;
    auto ellipse = [&](int inset, COLORREF fill, COLORREF line) {
        HBRUSH b = CreateSolidBrush(fill);
        HPEN p = CreatePen(PS_SOLID, 1, line);
        HGDIOBJ ob = SelectObject(hdc, b), op = SelectObject(hdc, p);
        Ellipse(hdc, x + inset, y + inset, x + size - inset, y + size - inset);
        SelectObject(hdc, ob);
        SelectObject(hdc, op);
        DeleteObject(b);
        DeleteObject(p);
    };
    if (state & DFCS_BUTTONRADIOMASK) { // the shape alone, black on white
        ellipse(0, RGB(0, 0, 0), RGB(0, 0, 0));
        return TRUE;
    }
    bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
    COLORREF inside = GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW);
    if (state & (DFCS_FLAT | DFCS_MONO)) {
        ellipse(0, inside, GetSysColor(COLOR_WINDOWFRAME));
    } else {
        ellipse(0, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        ellipse(1, inside, GetSysColor(COLOR_3DDKSHADOW));
    }
    if ((state & DFCS_CHECKED) && size >= 6) {
        int d = std::max(2, size / 3);
        int o = (size - d) / 2;
        HBRUSH b = CreateSolidBrush(
            GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        HGDIOBJ ob = SelectObject(hdc, b), op = SelectObject(hdc, GetStockObject(NULL_PEN));
        Ellipse(hdc, x + o, y + o, x + o + d + 1, y + o + d + 1);
        SelectObject(hdc, ob);
        SelectObject(hdc, op);
        DeleteObject(b);
    }
    return TRUE;
}

BOOL DrawMenuMark(HDC hdc, const RECT& r, UINT state) {
    UINT kind = state & 0xFF;
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    COLORREF c = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    switch (kind) {
    case DFCS_MENUCHECK:
        CheckMark(hdc, cx - 3, cy - 4, c);
        return TRUE;
    case DFCS_MENUBULLET:
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i)
                if (i * i + j * j <= 5)
                    Pixel(hdc, cx + i, cy + j, c);
        return TRUE;
    case DFCS_MENUARROW:
    case DFCS_MENUARROWRIGHT: { // a triangle pointing right (left for the mirrored form)
        bool left = kind == DFCS_MENUARROWRIGHT;
        for (int i = 0; i < 4; ++i)
            for (int j = -3 + i; j <= 3 - i; ++j)
                Pixel(hdc, left ? cx + 1 - i : cx - 1 + i, cy + j, c);
        return TRUE;
    }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // namespace

extern "C" {

BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
    if (!hdc || !lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT r = *lprc;
    UINT kind = uState & 0xFF;
    switch (uType) {
    case DFC_CAPTION: {
        if (kind > DFCS_CAPTIONHELP)
            break;
        POINT at = Face(hdc, r, uState);
        Glyph(uState, [&](int d, COLORREF c) { CaptionGlyph(hdc, at.x + d, at.y + d, kind, c); });
        return TRUE;
    }
    case DFC_SCROLL: {
        if (kind == DFCS_SCROLLCOMBOBOX || kind <= DFCS_SCROLLRIGHT) {
            int dir = kind == DFCS_SCROLLCOMBOBOX ? 1 : int(kind);
            marvane::ctl::sb::DrawArrowButton(hdc, r, dir, (uState & DFCS_PUSHED) != 0,
                                              (uState & DFCS_INACTIVE) != 0);
            return TRUE;
        }
        if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
            marvane::ctl::sb::DrawCorner(hdc, r, true);
            return TRUE;
        }
        break;
    }
    case DFC_MENU:
    case DFC_POPUPMENU:
        return DrawMenuMark(hdc, r, uState);
    case DFC_BUTTON:
        if (kind & DFCS_BUTTONPUSH) {
            RECT e = r;
            UINT edge = (uState & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
            UINT flags = BF_RECT | BF_MIDDLE | ((uState & DFCS_FLAT) ? BF_FLAT : 0) |
                         ((uState & DFCS_MONO) ? BF_MONO : 0);
            if (uState & DFCS_ADJUSTRECT) {
                DrawEdge(hdc, &e, edge, flags | BF_ADJUST);
                *lprc = e;
            } else {
                DrawEdge(hdc, &e, edge, flags);
            }
            return TRUE;
        }
        if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK))
            return DrawRadio(hdc, r, uState);
        return DrawCheckBox(hdc, r, uState); // DFCS_BUTTONCHECK, DFCS_BUTTON3STATE
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

} // extern "C"
