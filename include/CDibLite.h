#pragma once
// Device-independent bitmap held as a BITMAPINFO header (with its palette) and a pixel buffer,
// both the caller's unless the object made a deep copy. Used by the image zone and the image
// button; not part of the library's documented interface.
#include "win32/gdi.h"

// Fits an image of w x h pixels into r, keeping its proportions, centred.
MARVANE_API void AjusteHomothetique(int w, int h, RECT& r);

class MARVANE_API CDibLite {
public:
    CDibLite(BITMAPINFO* pHeader = nullptr, void* pBits = nullptr);
    // A deep copy: the new object owns its header block and pixel block.
    CDibLite(const CDibLite& source);
    CDibLite& operator=(const CDibLite&) = delete;
    virtual ~CDibLite();

    // Replaces both pointers without copying; the ownership flag is unchanged.
    void Affecte(BITMAPINFO* pHeader, void* pBits);
    bool EstValide() const { return m_pHeader && m_pBits; }
    BITMAPINFO* Donne_pHeader() const { return m_pHeader; }
    void* Donne_pBits() const { return m_pBits; }

    int Donne_Largeur() const;
    // biHeight as stored: negative for a top-down image.
    int Donne_Hauteur() const;
    int Donne_NbBitsPixel() const;
    // Palette entries (and bit-field masks) that follow the header.
    int Donne_NbCouleurs() const;
    // Fits r to the image's proportions; without an image r becomes (0, 0, 0, 0).
    void Ajuste(RECT& r) const;
    // Stretches the whole image into r; false without an image or when the system fails.
    bool Dessine(HDC hdc, const RECT& r) const;
    // 24-bit images only: rewrites the pixels in place as lightened grey.
    void EclaircitEnGris();

    // Bytes of one row, padded to 4 bytes.
    int Donne_TailleLigne() const;

protected:
    BITMAPINFO* m_pHeader;
    void* m_pBits;
    bool m_bOwned;

private:
    size_t TailleHeader() const;
    size_t TaillePixels() const;
    void Libere();
};
