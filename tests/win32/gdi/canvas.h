#pragma once
// A small drawing canvas for pixel tests: a memory context over a top-down 32-bit DIB section,
// and a text form of its pixels (one character per pixel) to compare with expected pictures.
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace gdi_test {

// Characters of the text pictures.
inline const std::map<char, COLORREF>& Palette() {
    static const std::map<char, COLORREF> p = {
        {'.', RGB(255, 255, 255)}, {'#', RGB(0, 0, 0)},       {'R', RGB(255, 0, 0)},
        {'G', RGB(0, 255, 0)},     {'B', RGB(0, 0, 255)},     {'Y', RGB(255, 255, 0)},
        {'g', RGB(128, 128, 128)}, {'s', RGB(192, 192, 192)}, {'l', RGB(223, 223, 223)},
        {'c', RGB(0, 255, 255)},   {'m', RGB(255, 0, 255)},   {'n', RGB(0, 0, 128)}};
    return p;
}

class Canvas {
public:
    Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : m_w(w), m_h(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits),
                                 nullptr, 0);
        m_old = SelectObject(m_dc, m_bmp);
        Fill(fill);
    }
    ~Canvas() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bmp; }
    int width() const { return m_w; }
    int height() const { return m_h; }
    uint32_t* bits() const { return m_bits; }

    void Fill(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, m_w, m_h};
        FillRect(m_dc, &r, b);
        DeleteObject(b);
    }

    COLORREF At(int x, int y) const {
        uint32_t p = m_bits[size_t(y) * m_w + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    // Rows separated by '\n'; '?' marks a colour outside the palette.
    std::string Text() const {
        std::string out;
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                COLORREF c = At(x, y);
                char ch = '?';
                for (auto& [k, v] : Palette())
                    if (v == c)
                        ch = k;
                out += ch;
            }
            out += '\n';
        }
        return out;
    }

private:
    int m_w, m_h;
    HDC m_dc;
    HBITMAP m_bmp;
    HGDIOBJ m_old;
    uint32_t* m_bits = nullptr;
};

// Joins picture rows written one per string.
inline std::string Picture(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) {
        s += r;
        s += '\n';
    }
    return s;
}

// A 32-bit bitmap of text picture rows (see Palette).
inline HBITMAP BitmapOf(const std::vector<std::string>& rows) {
    int w = int(rows[0].size()), h = int(rows.size());
    HBITMAP b = CreateBitmap(w, h, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(dc, x, y, Palette().at(rows[size_t(y)][size_t(x)]));
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

} // namespace gdi_test
