// The system's standard icons (LoadIconA with no module): pictures drawn once per identifier
// and shared, like the system's own icons.
#include "gdi_internal.h"
#include "gdi_load.h"

#include "win32/errors.h"

#include <map>
#include <mutex>

namespace marvane::gdi {

namespace {

// Draws the picture of icon id into dc (colour) or, with mask set, its shape in black.
void Draw(HDC dc, ULONG_PTR id, bool mask) {
    auto color = [&](COLORREF c) { return mask ? RGB(0, 0, 0) : c; };
    HPEN edge = CreatePen(PS_SOLID, 1, color(RGB(0, 0, 0)));
    HGDIOBJ oldPen = SelectObject(dc, edge);
    auto fill = [&](COLORREF c) {
        HBRUSH b = CreateSolidBrush(color(c));
        DeleteObject(SelectObject(dc, b));
    };
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const char* sign = nullptr;
    COLORREF signColor = RGB(255, 255, 255);
    switch (id) {
    case 32513: // error: a red disc with a white cross
        fill(RGB(224, 0, 0));
        Ellipse(dc, 1, 1, 31, 31);
        if (!mask) {
            HPEN cross = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
            HGDIOBJ p = SelectObject(dc, cross);
            MoveToEx(dc, 10, 10, nullptr);
            LineTo(dc, 21, 21);
            MoveToEx(dc, 21, 10, nullptr);
            LineTo(dc, 10, 21);
            SelectObject(dc, p);
            DeleteObject(cross);
        }
        break;
    case 32514: // question: a white disc with a blue question mark
    case 32516: // information: a white disc with a blue i
        fill(RGB(255, 255, 255));
        Ellipse(dc, 1, 1, 31, 31);
        sign = id == 32514 ? "?" : "i";
        signColor = RGB(0, 0, 192);
        break;
    case 32515: { // warning: a yellow triangle with a black exclamation mark
        fill(RGB(255, 224, 0));
        POINT tri[] = {{16, 1}, {31, 29}, {1, 29}};
        Polygon(dc, tri, 3);
        sign = "!";
        signColor = RGB(0, 0, 0);
        break;
    }
    case 32518: { // shield: blue and yellow quarters in a shield outline
        fill(RGB(0, 64, 192));
        POINT shield[] = {{4, 3}, {28, 3}, {28, 16}, {16, 30}, {4, 16}};
        Polygon(dc, shield, 5);
        break;
    }
    default: { // application and logo: a small window with a blue caption
        fill(RGB(255, 255, 255));
        Rectangle(dc, 2, 4, 30, 28);
        fill(RGB(0, 0, 128));
        Rectangle(dc, 2, 4, 30, 10);
        break;
    }
    }
    if (sign && !mask) {
        HFONT font =
            CreateFontA(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, signColor);
        RECT r{0, id == 32515 ? 6 : 3, 32, 32};
        DrawTextA(dc, sign, 1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    DeleteObject(SelectObject(dc, oldBrush));
    SelectObject(dc, oldPen);
    DeleteObject(edge);
}

HICON Make(ULONG_PTR id) {
    HBITMAP colour = CreateBitmap(32, 32, 1, 32, nullptr);
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    RECT all{0, 0, 32, 32};
    HGDIOBJ old = SelectObject(dc, mask);
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    Draw(dc, id, true);
    SelectObject(dc, colour);
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    Draw(dc, id, false);
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

} // namespace

HICON StandardIcon(LPCSTR name) {
    ULONG_PTR id = (ULONG_PTR)name;
    if (!IS_INTRESOURCE(name) || id < 32512 || id > 32518) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    static std::mutex m;
    static std::map<ULONG_PTR, HICON> icons;
    std::lock_guard<std::mutex> g(m);
    HICON& icon = icons[id];
    if (!icon) {
        icon = Make(id);
        MarkIconShared(icon); // the system's icons outlive every DestroyIcon
    }
    if (icon)
        SetLastError(ERROR_SUCCESS);
    return icon;
}

} // namespace marvane::gdi
