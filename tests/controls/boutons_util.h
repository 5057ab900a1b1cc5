#pragma once
// Helpers of the owner-drawn button tests: a framework parent that records what its buttons
// send, injected mouse input, pixels of a window's picture and the tests' resource module.
#include "CBouton3Etats.h"
#include "framework/framework.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace boutons {

inline void Pump() {
    MarvanePumpMessages();
}

struct Recu {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    e_Etat_BP etat; // state of the watched button when the message came
    bool change;    // its Donne_ChangeEtat then
};

// A top-level framework window; children are plain system controls laid out in pixels.
class CParent : public CWnd {
public:
    explicit CParent(int w = 420, int h = 300) {
        LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_BTNFACE));
        CreateEx(0, cls, "parent", WS_POPUP | WS_VISIBLE, 40, 40, w, h, nullptr, nullptr);
        Pump();
    }
    ~CParent() override {
        if (m_hWnd)
            DestroyWindow();
        Pump();
    }
    HWND Enfant(int id, const char* text, int x, int y, int w, int h, DWORD style = BS_PUSHBUTTON) {
        HWND c = ::CreateWindowExA(0, WC_BUTTONA, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                   m_hWnd, (HMENU)(INT_PTR)id, nullptr, nullptr);
        return c; // not painted yet: a button attached now draws its first face itself
    }
    int Clics(int id = -1) const {
        int n = 0;
        for (auto& r : recus)
            if (r.msg == WM_COMMAND && HIWORD(r.wp) == BN_CLICKED && (id < 0 || LOWORD(r.wp) == id))
                n++;
        return n;
    }
    int Messages(UINT msg) const {
        int n = 0;
        for (auto& r : recus)
            n += r.msg == msg;
        return n;
    }

    std::vector<Recu> recus;
    CBouton3Etats* observe = nullptr;
    std::function<void(UINT, WPARAM, LPARAM)> surMessage;

protected:
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (m == WM_COMMAND || m == WM_USER + 10) {
            Recu r{m, wp, lp, Etat_Repos, false};
            if (observe) {
                r.etat = observe->DonneEtat();
                r.change = observe->Donne_ChangeEtat();
            }
            recus.push_back(r);
            if (surMessage)
                surMessage(m, wp, lp);
            return 0;
        }
        return CWnd::WindowProc(m, wp, lp);
    }
};

inline POINT Ecran(HWND h, int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(h, &p);
    return p;
}
inline void Vers(HWND h, int x, int y) {
    POINT p = Ecran(h, x, y);
    MarvaneInjectMouseMove(p.x, p.y);
    Pump();
}
inline void Appui(HWND h, int x, int y, int button = MARVANE_BUTTON_LEFT) {
    Vers(h, x, y);
    MarvaneInjectMouseButton(button, TRUE);
    Pump();
}
inline void Lache(int button = MARVANE_BUTTON_LEFT) {
    MarvaneInjectMouseButton(button, FALSE);
    Pump();
}
inline void Clic(HWND h, int x, int y) {
    Appui(h, x, y);
    Lache();
}

// The window's picture as 0x00BBGGRR values, row by row.
struct Image {
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[size_t(y) * w + x]; }
};

inline Image Capture(HWND hwnd) {
    Image img;
    MarvaneSaveWindowAsPngA(hwnd, "/dev/null"); // paints what is pending
    HBITMAP bmp = MarvaneCaptureWindow(hwnd);
    if (!bmp)
        return img;
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    img.w = bm.bmWidth;
    img.h = bm.bmHeight;
    img.px.resize(size_t(img.w) * img.h);
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            img.px[size_t(y) * img.w + x] = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return img;
}

// Pictures go to MARVANE_TEST_PNG_DIR when set (to look at them), else nowhere.
inline void Sauve(HWND hwnd, const std::string& name) {
    const char* dir = std::getenv("MARVANE_TEST_PNG_DIR");
    std::string path = dir ? std::string(dir) + "/" + name + ".png" : "/dev/null";
    EXPECT_TRUE(MarvaneSaveWindowAsPngA(hwnd, path.c_str()));
}

#ifdef MARVANE_CONTROLS_RES
// Makes the tests' resource module the current one for the life of the object.
class Ressources {
public:
    Ressources() : m_mod(LoadLibraryA(MARVANE_CONTROLS_RES)), m_avant(AfxGetResourceHandle()) {
        EXPECT_NE(m_mod, nullptr);
        if (m_mod)
            AfxSetResourceHandle(m_mod);
    }
    ~Ressources() {
        AfxSetResourceHandle(m_avant);
        if (m_mod)
            FreeLibrary(m_mod);
    }

private:
    HMODULE m_mod;
    HINSTANCE m_avant;
};
#endif

// A device-independent bitmap in memory: header (with room for a palette) and pixels.
struct Dib {
    std::vector<BYTE> header, bits;
    Dib(int w, int h, int bpp, int colours = 0) {
        header.resize(sizeof(BITMAPINFOHEADER) + 4 * size_t(colours));
        auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
        bi->biSize = sizeof(BITMAPINFOHEADER);
        bi->biWidth = w;
        bi->biHeight = h;
        bi->biPlanes = 1;
        bi->biBitCount = WORD(bpp);
        bi->biClrUsed = DWORD(colours);
        bits.resize(size_t(Row()) * size_t(h < 0 ? -h : h));
    }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
    int Row() const {
        auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
        return (bi->biWidth * bi->biBitCount + 31) / 32 * 4;
    }
    // 24 bits: pixel (x, y) counted from the top of the picture.
    void Set(int x, int y, COLORREF c) {
        auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
        int h = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
        int row = bi->biHeight < 0 ? y : h - 1 - y;
        BYTE* p = &bits[size_t(row) * Row() + size_t(x) * 3];
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
    }
    void Fill(COLORREF c) {
        auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
        int h = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < bi->biWidth; x++)
                Set(x, y, c);
    }
    // Four quadrants: red, green above; blue, white below.
    void Quadrants() {
        auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
        int w = bi->biWidth, h = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                Set(x, y,
                    y < h / 2 ? (x < w / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0))
                              : (x < w / 2 ? RGB(0, 0, 255) : RGB(255, 255, 255)));
    }
};

} // namespace boutons
