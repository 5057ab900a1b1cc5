#pragma once
// Helpers of the control tests: a recording parent window, pixels, injected input.
#include "win32/windows.h"

#include <string>
#include <vector>

namespace ctltest {

struct Record {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    DRAWITEMSTRUCT dis{};
    MEASUREITEMSTRUCT mis{};
    NMTREEVIEWA nmtv{};
    UINT code = 0;
    NMUPDOWN nmud{};
};

// A top-level window that records the notifications its controls send.
class Parent {
public:
    Parent(int w = 400, int h = 300) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = "MvCtlParent";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "MvCtlParent", "", WS_POPUP | WS_VISIBLE, 50, 50, w, h, nullptr,
                               nullptr, nullptr, this);
        MarvanePumpMessages();
        records.clear();
    }
    ~Parent() {
        DestroyWindow(hwnd);
        MarvanePumpMessages();
        UnregisterClassA("MvCtlParent", nullptr);
    }
    HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
               int id) const {
        HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd,
                                 (HMENU)(INT_PTR)id, nullptr, nullptr);
        MarvanePumpMessages();
        return c;
    }
    std::vector<Record> Of(UINT msg) const {
        std::vector<Record> v;
        for (auto& r : records)
            if (r.msg == msg)
                v.push_back(r);
        return v;
    }
    // WM_COMMAND notifications with this code.
    int Commands(WORD code, int id = -1) const {
        int n = 0;
        for (auto& r : records)
            if (r.msg == WM_COMMAND && HIWORD(r.wp) == code && (id < 0 || LOWORD(r.wp) == id))
                n++;
        return n;
    }
    // Codes of the WM_HSCROLL or WM_VSCROLL messages received.
    std::vector<int> ScrollCodes(UINT msg = WM_VSCROLL) const {
        std::vector<int> v;
        for (auto& r : records)
            if (r.msg == msg)
                v.push_back(LOWORD(r.wp));
        return v;
    }
    std::vector<UINT> NotifyCodes() const {
        std::vector<UINT> v;
        for (auto& r : records)
            if (r.msg == WM_NOTIFY)
                v.push_back(r.code);
        return v;
    }
    HWND hwnd = nullptr;
    std::vector<Record> records;
    HBRUSH staticBrush = nullptr; // answer to WM_CTLCOLORSTATIC when set
    COLORREF staticText = CLR_INVALID;
    int measureHeight = 0;       // answer to WM_MEASUREITEM when set
    LRESULT expandingAnswer = 0; // answer to TVN_ITEMEXPANDING
    LRESULT deltaAnswer = 0;     // answer to UDN_DELTAPOS

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_NCCREATE)
            SetWindowLongPtrA(h, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lp)->lpCreateParams);
        auto* self = (Parent*)GetWindowLongPtrA(h, GWLP_USERDATA);
        if (!self)
            return DefWindowProcA(h, m, wp, lp);
        switch (m) {
        case WM_DELETEITEM:
            self->records.push_back({m, wp, (LPARAM)((DELETEITEMSTRUCT*)lp)->itemData});
            return TRUE;
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
            self->records.push_back({m, wp, lp});
            return 0;
        case WM_DRAWITEM: {
            Record r{m, wp, lp};
            r.dis = *(DRAWITEMSTRUCT*)lp;
            self->records.push_back(r);
            return TRUE;
        }
        case WM_MEASUREITEM: {
            Record r{m, wp, lp};
            auto* mis = (MEASUREITEMSTRUCT*)lp;
            r.mis = *mis;
            if (self->measureHeight)
                mis->itemHeight = (UINT)self->measureHeight;
            self->records.push_back(r);
            return TRUE;
        }
        case WM_NOTIFY: {
            Record r{m, wp, lp};
            r.code = ((NMHDR*)lp)->code;
            if (r.code == TVN_SELCHANGED || r.code == TVN_ITEMEXPANDING ||
                r.code == TVN_ITEMEXPANDED || r.code == TVN_SELCHANGING || r.code == TVN_DELETEITEM)
                r.nmtv = *(NMTREEVIEWA*)lp;
            if (r.code == UDN_DELTAPOS)
                r.nmud = *(NMUPDOWN*)lp;
            self->records.push_back(r);
            if (r.code == TVN_ITEMEXPANDING)
                return self->expandingAnswer;
            if (r.code == UDN_DELTAPOS)
                return self->deltaAnswer;
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            self->records.push_back({m, wp, lp});
            if (self->staticText != CLR_INVALID)
                SetTextColor((HDC)wp, self->staticText);
            if (self->staticBrush) {
                SetBkMode((HDC)wp, TRANSPARENT);
                return (LRESULT)self->staticBrush;
            }
            break;
        default:
            break;
        }
        return DefWindowProcA(h, m, wp, lp);
    }
};

inline COLORREF Pixel(HWND h, int x, int y) {
    HBITMAP bmp = MarvaneCaptureWindow(h);
    if (!bmp)
        return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return c;
}

// Number of pixels in the rectangle of the window's picture whose colour differs from c.
inline int CountOther(HWND h, RECT r, COLORREF c) {
    HBITMAP bmp = MarvaneCaptureWindow(h);
    if (!bmp)
        return -1;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            if (GetPixel(dc, x, y) != c)
                n++;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return n;
}

// Saves the window's picture as <build>/pictures/<name>.png for a look by eye.
inline void SavePicture(HWND h, const char* name) {
    std::string dir = std::string(MARVANE_BINARY_DIR) + "/pictures";
    CreateDirectoryA(dir.c_str(), nullptr);
    MarvaneSaveWindowAsPngA(h, (dir + "/" + name + ".png").c_str());
}

inline void MoveTo(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvanePumpMessages();
}

inline void Press(HWND h, int x, int y) {
    MoveTo(h, x, y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvanePumpMessages();
}

inline void Release() {
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
}

inline void Click(HWND h, int x, int y) {
    Press(h, x, y);
    Release();
}

inline void Key(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvanePumpMessages();
    MarvaneInjectKey(vk, FALSE);
    MarvanePumpMessages();
}

inline void Type(const char* s) {
    for (; *s; s++) {
        char c = *s;
        UINT vk = (c >= 'a' && c <= 'z') ? (UINT)(c - 'a' + 'A') : (UINT)(unsigned char)c;
        Key(vk);
    }
}

const COLORREF kFace = RGB(192, 192, 192);
const COLORREF kShadow = RGB(128, 128, 128);
const COLORREF kLight = RGB(223, 223, 223);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kNavy = RGB(0, 0, 128);

} // namespace ctltest
