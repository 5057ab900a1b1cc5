// Device-independent bitmap wrapper: size queries, proportional fit, stretch, copy, grey look.
#include "CDibLite.h"

#include "framework/AfxMessageBox.h"

#include <cstdlib>
#include <cstring>
#include <cstdint>

void AjusteHomothetique(int w, int h, RECT& r) {
    int W = r.right - r.left, H = r.bottom - r.top;
    if (w <= 0 || h <= 0) { // no proportion to keep: an empty rectangle at the centre
        int x = r.left + W / 2, y = r.top + H / 2;
        r = RECT{x, y, x, y};
        return;
    }
    double ratio = double(w) / double(h);
    double full = double(W) / ratio;
    int hh = full < double(INT32_MAX) ? int(full) : INT32_MAX;
    int ww = W;
    if (hh > H) {
        hh = H;
        ww = int(ratio * double(H));
    }
    int left = r.left + (W - ww) / 2;
    int top = r.top + (H - hh) / 2;
    r = RECT{left, top, left + ww, top + hh};
}

CDibLite::CDibLite(BITMAPINFO* pHeader, void* pBits)
    : m_pHeader(pHeader), m_pBits(pBits), m_bOwned(false) {}

CDibLite::CDibLite(const CDibLite& source) : m_pHeader(nullptr), m_pBits(nullptr), m_bOwned(false) {
    if (!source.EstValide())
        return;
    size_t hs = source.TailleHeader(), ps = source.TaillePixels();
    void* h = std::malloc(hs ? hs : 1);
    void* p = std::malloc(ps ? ps : 1);
    if (!h || !p) {
        std::free(h);
        std::free(p);
        return;
    }
    std::memcpy(h, source.m_pHeader, hs);
    std::memcpy(p, source.m_pBits, ps);
    m_pHeader = static_cast<BITMAPINFO*>(h);
    m_pBits = p;
    m_bOwned = true;
}

CDibLite::~CDibLite() {
    Libere();
}

void CDibLite::Libere() {
    if (m_bOwned) {
        std::free(m_pHeader);
        std::free(m_pBits);
    }
    m_pHeader = nullptr;
    m_pBits = nullptr;
}

void CDibLite::Affecte(BITMAPINFO* pHeader, void* pBits) {
    m_pHeader = pHeader;
    m_pBits = pBits;
}

int CDibLite::Donne_Largeur() const {
    return EstValide() ? int(m_pHeader->bmiHeader.biWidth) : 0;
}
int CDibLite::Donne_Hauteur() const {
    return EstValide() ? int(m_pHeader->bmiHeader.biHeight) : 0;
}
int CDibLite::Donne_NbBitsPixel() const {
    return EstValide() ? int(m_pHeader->bmiHeader.biBitCount) : 0;
}

int CDibLite::Donne_NbCouleurs() const {
    if (!EstValide())
        return 0;
    const BITMAPINFOHEADER& bi = m_pHeader->bmiHeader;
    if (bi.biClrUsed != 0)
        return int(bi.biClrUsed);
    switch (bi.biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 24:
        return 0;
    default:
        break;
    }
    AfxMessageBox("CDibLite only supports 1, 8 and 24 bits per pixel", MB_OK);
    // No palette; masks follow a plain information header when the pixels are bit fields.
    if (bi.biCompression == BI_BITFIELDS && bi.biSize == sizeof(BITMAPINFOHEADER))
        return 3;
    return 0;
}

int CDibLite::Donne_TailleLigne() const {
    if (!EstValide())
        return 0;
    long long bits = (long long)m_pHeader->bmiHeader.biWidth * m_pHeader->bmiHeader.biBitCount;
    return int((bits + 31) / 32 * 4);
}

size_t CDibLite::TailleHeader() const {
    return size_t(m_pHeader->bmiHeader.biSize) + 4 * size_t(Donne_NbCouleurs());
}

size_t CDibLite::TaillePixels() const {
    const BITMAPINFOHEADER& bi = m_pHeader->bmiHeader;
    if (bi.biSizeImage)
        return bi.biSizeImage;
    long long h = bi.biHeight < 0 ? -(long long)bi.biHeight : bi.biHeight;
    long long row = Donne_TailleLigne();
    return row > 0 ? size_t(h * row) : 0;
}

void CDibLite::Ajuste(RECT& r) const {
    if (!EstValide()) {
        r = RECT{0, 0, 0, 0};
        return;
    }
    int h = Donne_Hauteur();
    AjusteHomothetique(Donne_Largeur(), h < 0 ? -h : h, r);
}

bool CDibLite::Dessine(HDC hdc, const RECT& r) const {
    if (!EstValide())
        return false;
    int h = Donne_Hauteur();
    ::SetStretchBltMode(hdc, COLORONCOLOR);
    int n = ::StretchDIBits(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0,
                            Donne_Largeur(), h < 0 ? -h : h, m_pBits, m_pHeader, DIB_RGB_COLORS,
                            SRCCOPY);
    return n != int(GDI_ERROR);
}

void CDibLite::EclaircitEnGris() {
    if (!EstValide() || Donne_NbBitsPixel() != 24)
        return;
    int w = Donne_Largeur(), h = Donne_Hauteur();
    if (h < 0)
        h = -h;
    size_t row = size_t(Donne_TailleLigne());
    BYTE* bits = static_cast<BYTE*>(m_pBits);
    for (int y = 0; y < h; y++) {
        BYTE* p = bits + row * size_t(y);
        for (int x = 0; x < w; x++, p += 3) {
            // (59 green + 30 red + 11 blue) / 100, truncated, then lightened by 90
            unsigned g = (59u * p[1] + 30u * p[2] + 11u * p[0]) / 100u;
            BYTE v = BYTE(g + 90 > 255 ? 255 : g + 90);
            p[0] = p[1] = p[2] = v;
        }
    }
}
