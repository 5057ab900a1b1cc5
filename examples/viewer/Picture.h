#pragma once
// A picture decoded into a device-independent bitmap: BMP through the system's bitmap reader,
// JPEG, PNG, TIFF and GIF through their Debian libraries. Rows stay in the order the decoder
// gives them: top-down pictures have a negative height.
#include <afxwin.h>

#include <string>
#include <vector>

class CPicture {
public:
    // Decodes the file; false with a reason when it cannot.
    bool Load(const char* pszPath);
    bool IsValid() const { return !m_header.empty(); }
    const std::string& Error() const { return m_error; }

    BITMAPINFO* Info() {
        return IsValid() ? reinterpret_cast<BITMAPINFO*>(m_header.data()) : nullptr;
    }
    void* Bits() { return IsValid() ? m_bits.data() : nullptr; }
    int Width() const;
    int Height() const; // rows, whatever their order
    int BitCount() const;
    bool TopDown() const;
    // Brightness (0 ... 255) of the pixel at (x, y), y counted from the top.
    double Brightness(int x, int y) const;

private:
    bool Fail(const std::string& reason);
    void Make(int width, int height, int bitCount, bool topDown, int colours);
    int Stride() const;
    bool LoadBmp(const char* path);
    bool LoadJpeg(const std::vector<unsigned char>& data);
    bool LoadPng(const std::vector<unsigned char>& data);
    bool LoadTiff(const std::vector<unsigned char>& data);
    bool LoadGif(const std::vector<unsigned char>& data);

    std::vector<unsigned char> m_header; // BITMAPINFOHEADER and palette
    std::vector<unsigned char> m_bits;
    std::string m_error;
};
