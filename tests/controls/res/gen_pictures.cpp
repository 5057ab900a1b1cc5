// Draws the pictures of the owner-drawn control tests and the demo:
//   g++ -std=c++20 gen_pictures.cpp -o gen && ./gen <folder>
// face.bmp   24 x 20, 24 bits: a play arrow and a bar in navy on white (white is the key colour)
// grand.bmp  48 x 48, 24 bits: every pixel (x, y) is RGB(5x, 5y, 128)
// icone.ico  32 x 32, 32 bits, opaque: every pixel (x, y) is RGB(8x, 8y, 60) inside a dark frame
// dossier.bmp 32 x 32, 24 bits: a yellow folder on the button face (demo;
// examples/demo_buttons_res) appareil.ico 32 x 32, 32 bits with transparency: a camera (demo;
// examples/demo_buttons_res)
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

using Painter = std::function<uint32_t(int x, int y)>; // 0xRRGGBB

// Info header and bottom-up pixel rows at the given depth (24 or 32).
std::vector<uint8_t> Dib(int w, int h, int bpp, const Painter& paint, int heightField) {
    std::vector<uint8_t> v;
    size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
    Put32(v, 40);
    Put32(v, uint32_t(w));
    Put32(v, uint32_t(heightField));
    Put16(v, 1);
    Put16(v, uint16_t(bpp));
    Put32(v, 0);
    Put32(v, uint32_t(stride * h));
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, 0);
    Put32(v, 0);
    for (int row = h - 1; row >= 0; row--) {
        size_t start = v.size();
        for (int x = 0; x < w; x++) {
            uint32_t c = paint(x, row);
            v.push_back(uint8_t(c));
            v.push_back(uint8_t(c >> 8));
            v.push_back(uint8_t(c >> 16));
            if (bpp == 32)
                v.push_back(c == 0xFF000000u ? 0 : 0xFF);
        }
        while (v.size() - start < stride)
            v.push_back(0);
    }
    return v;
}

bool Write(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

bool Bmp(const std::string& path, int w, int h, const Painter& paint) {
    std::vector<uint8_t> dib = Dib(w, h, 24, paint, h);
    std::vector<uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    Put32(file, uint32_t(14 + dib.size()));
    Put32(file, 0);
    Put32(file, 14 + 40);
    file.insert(file.end(), dib.begin(), dib.end());
    return Write(path, file);
}

// Pixels painted 0xFF000000 are transparent.
bool Ico(const std::string& path, int n, const Painter& paint) {
    std::vector<uint8_t> img = Dib(n, n, 32, paint, 2 * n);
    size_t maskStride = (size_t(n) + 31) / 32 * 4;
    std::vector<uint8_t> mask(maskStride * n, 0);
    for (int row = n - 1, i = 0; row >= 0; row--, i++)
        for (int x = 0; x < n; x++)
            if (paint(x, row) == 0xFF000000u) {
                mask[size_t(i) * maskStride + x / 8] |= uint8_t(0x80 >> (x % 8));
                size_t at = 40 + (size_t(i) * n + x) * 4;
                img[at] = img[at + 1] = img[at + 2] = img[at + 3] = 0;
            }
    img.insert(img.end(), mask.begin(), mask.end());
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(uint8_t(n));
    file.push_back(uint8_t(n));
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, uint32_t(img.size()));
    Put32(file, 6 + 16);
    file.insert(file.end(), img.begin(), img.end());
    return Write(path, file);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    bool ok = Bmp(dir + "/face.bmp", 24, 20, [](int x, int y) -> uint32_t {
        // play arrow: columns 4..14, narrowing to the right; a bar at columns 16..19
        int dy = y < 10 ? 10 - y : y - 9;
        if (x >= 4 && x <= 14 && y >= 3 && y <= 16 && (x - 4) <= 2 * (7 - dy) + 1)
            return 0x000080;
        if (x >= 16 && x <= 19 && y >= 3 && y <= 16)
            return 0x000080;
        return 0xFFFFFF;
    });
    ok = ok && Bmp(dir + "/grand.bmp", 48, 48, [](int x, int y) -> uint32_t {
             return uint32_t(5 * x) << 16 | uint32_t(5 * y) << 8 | 128;
         });
    ok = ok && Ico(dir + "/icone.ico", 32, [](int x, int y) -> uint32_t {
             if (x == 0 || y == 0 || x == 31 || y == 31)
                 return 0x202020;
             return uint32_t(8 * x) << 16 | uint32_t(8 * y) << 8 | 60;
         });
    ok = ok && Bmp(dir + "/dossier.bmp", 32, 32, [](int x, int y) -> uint32_t {
             bool tab = y >= 6 && y < 10 && x >= 3 && x < 14;
             bool body = y >= 9 && y < 27 && x >= 3 && x < 29;
             bool edge = body && (y == 9 || y == 26 || x == 3 || x == 28);
             if (tab || edge)
                 return 0x9C7A10;
             if (body)
                 return y < 13 ? 0xFFE680 : 0xF0C838;
             return 0xC0C0C0;
         });
    ok = ok && Ico(dir + "/appareil.ico", 32, [](int x, int y) -> uint32_t {
             int dx = x - 16, dy = y - 17;
             int d2 = dx * dx + dy * dy;
             bool body = y >= 9 && y < 27 && x >= 2 && x < 30;
             bool top = y >= 5 && y < 9 && x >= 10 && x < 22;
             if (body && d2 <= 16)
                 return 0x3060C0; // lens glass
             if (body && d2 <= 36)
                 return 0x101010;
             if (body && y >= 11 && y < 13 && x >= 24 && x < 28)
                 return 0xE0E0E0; // flash
             if (body || top)
                 return (y == 9 || y == 26 || x == 2 || x == 29) ? 0x202020 : 0x606870;
             return 0xFF000000u;
         });
    if (!ok)
        std::fprintf(stderr, "cannot write the pictures in %s\n", dir.c_str());
    return ok ? 0 : 1;
}
