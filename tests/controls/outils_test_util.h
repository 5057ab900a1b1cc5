#pragma once
// Helpers of the tool, static, progress bar and graph tests: a framework parent window that
// paints a pattern and records the notifications of its children, pixels, pictures, resources.
#include "framework/framework.h"
#include "framework/CWndDC.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace outils {

inline void Pump() {
    MarvanePumpMessages();
}

// Pictures of the tests go to one folder of the build tree, to be looked at.
inline std::string Picture(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(MARVANE_BINARY_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".png")).string();
}

inline void Save(HWND h, const std::string& name) {
    EXPECT_TRUE(MarvaneSaveWindowAsPngA(h, Picture(name).c_str()));
}

// Picture of a window read back pixel by pixel.
class Capture {
public:
    explicit Capture(HWND h) : m_bmp(MarvaneCaptureWindow(h)), m_dc(CreateCompatibleDC(nullptr)) {
        m_old = SelectObject(m_dc, m_bmp);
    }
    ~Capture() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bmp);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    int Count(RECT r, COLORREF c) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                n += At(x, y) == c;
        return n;
    }

private:
    HBITMAP m_bmp;
    HDC m_dc;
    HGDIOBJ m_old;
};

// Colour of a pixel of a parent's checker pattern: 8-pixel squares of two colours.
constexpr COLORREF kCase1 = RGB(0, 128, 128);
constexpr COLORREF kCase2 = RGB(240, 220, 160);
inline COLORREF Damier(int x, int y) {
    return ((x / 8 + y / 8) % 2) ? kCase1 : kCase2;
}

// A top-level framework window; its children's notifications are reflected to them and the
// messages it gets are recorded.
class Parent : public CWnd {
public:
    explicit Parent(bool damier = false, int w = 400, int h = 300) : m_bDamier(damier) {
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE));
        CreateEx(0, cls, "parent", WS_POPUP | WS_VISIBLE, 40, 40, w, h, nullptr, nullptr);
        Pump();
    }
    ~Parent() override { DestroyWindow(); }

    HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
        HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_hWnd,
                                 (HMENU)(INT_PTR)id, nullptr, nullptr);
        Pump();
        return c;
    }
    int Count(UINT msg) const {
        int n = 0;
        for (const MSG& m : records)
            n += m.message == msg;
        return n;
    }

    std::vector<MSG> records;
    std::vector<CRect> positions; // the marker's rectangle at each drag notification
    HWND outil = nullptr;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == WM_USER + 30 || message == WM_COMMAND) {
            records.push_back(MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}});
            if (message == WM_USER + 30 && outil) {
                CRect r;
                ::GetWindowRect(outil, &r);
                ScreenToClient(&r);
                positions.push_back(r);
            }
        }
        if (message == WM_PAINT && m_bDamier) {
            CPaintDC dc(this);
            CRect rc;
            GetClientRect(&rc);
            for (int y = 0; y < rc.bottom; y += 8)
                for (int x = 0; x < rc.right; x += 8)
                    dc.FillSolidRect(x, y, 8, 8, Damier(x, y));
            *pResult = 0;
            return TRUE;
        }
        if (message == WM_ERASEBKGND && m_bDamier) {
            *pResult = 1;
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }

private:
    bool m_bDamier;
};

// The test resource module as the current resource module, for the life of the object.
class Ressources {
public:
    Ressources() : m_old(AfxGetResourceHandle()), m_mod(LoadLibraryA(MARVANE_OUTILS_RES)) {
        EXPECT_NE(m_mod, nullptr);
        AfxSetResourceHandle(m_mod);
    }
    ~Ressources() {
        AfxSetResourceHandle(m_old);
        FreeLibrary(m_mod);
    }
    Ressources(const Ressources&) = delete;
    Ressources& operator=(const Ressources&) = delete;

private:
    HINSTANCE m_old;
    HMODULE m_mod;
};

} // namespace outils
