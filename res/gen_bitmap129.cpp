// Draws bitmap 129: ten 16 x 16 pictures side by side (161 x 16, 24 bits; the last column is
// background). Background is magenta (255, 0, 255), the image list's mask colour.
// Usage: gen_bitmap129 <out.bmp>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 161;
constexpr int kHeight = 16;

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBack{255, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{192, 192, 192};
constexpr Rgb kDark{128, 128, 128};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kOchre{192, 160, 0};
constexpr Rgb kBlue{0, 0, 160};
constexpr Rgb kSky{0, 128, 255};
constexpr Rgb kGreen{0, 160, 0};
constexpr Rgb kRed{192, 0, 0};

std::vector<Rgb> g_pixels(kWidth* kHeight, kBack);
int g_origin = 0; // x of the current picture

void Put(int x, int y, Rgb c) {
    x += g_origin;
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
        g_pixels[y * kWidth + x] = c;
}

void Fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            Put(x, y, c);
}

void Frame(int x0, int y0, int x1, int y1, Rgb c) {
    for (int x = x0; x <= x1; ++x) {
        Put(x, y0, c);
        Put(x, y1, c);
    }
    for (int y = y0; y <= y1; ++y) {
        Put(x0, y, c);
        Put(x1, y, c);
    }
}

void Box(int x0, int y0, int x1, int y1, Rgb fill, Rgb edge) {
    Fill(x0, y0, x1, y1, fill);
    Frame(x0, y0, x1, y1, edge);
}

void ClosedFolder() {
    Box(1, 3, 6, 5, kYellow, kOchre); // tab
    Box(1, 4, 14, 13, kYellow, kOchre);
    Fill(2, 5, 13, 5, kWhite);
}

void OpenFolder() {
    Box(1, 3, 6, 5, kYellow, kOchre);
    Box(1, 4, 12, 13, kOchre, kBlack);
    // the front flap, tilted open towards the viewer
    for (int y = 7; y <= 13; ++y) {
        int shift = (y - 7) / 2;
        for (int x = 4 - shift; x <= 15 - shift; ++x)
            Put(x, y, x == 4 - shift || x == 15 - shift || y == 13 ? kOchre : kYellow);
    }
    for (int x = 4; x <= 15; ++x)
        Put(x, 7, kBlack);
}

void SmallComputer(int x, int y) {
    Box(x, y, x + 5, y + 4, kSky, kBlack);
    Fill(x + 2, y + 5, x + 3, y + 5, kDark);
    Fill(x, y + 6, x + 5, y + 6, kGrey);
}

void Network() {
    SmallComputer(0, 1);
    SmallComputer(9, 1);
    for (int x = 2; x <= 13; ++x)
        Put(x, 12, kBlack);
    Fill(2, 8, 2, 12, kBlack);
    Fill(12, 8, 12, 12, kBlack);
    Box(5, 11, 10, 14, kGreen, kBlack); // the network itself
}

void Desktop() {
    Box(0, 1, 15, 12, kSky, kBlack);
    Fill(1, 10, 14, 11, kGreen);
    Box(2, 3, 4, 5, kYellow, kOchre); // icons on the desktop
    Box(2, 7, 4, 9, kWhite, kDark);
    Fill(6, 13, 9, 13, kDark);
    Fill(4, 14, 11, 14, kGrey);
}

void Computer() {
    Box(2, 0, 13, 9, kGrey, kBlack);
    Fill(4, 2, 11, 7, kBlue);
    Fill(6, 10, 9, 10, kDark);
    Box(0, 11, 15, 15, kGrey, kBlack); // keyboard
    for (int x = 2; x <= 13; x += 2)
        Put(x, 13, kDark);
}

void Floppy() {
    Box(1, 6, 14, 12, kGrey, kBlack);
    Fill(3, 8, 12, 9, kBlack); // slot
    Fill(11, 11, 13, 11, kGreen);
}

void HardDisk() {
    Box(1, 6, 14, 12, kGrey, kBlack);
    Fill(2, 10, 13, 11, kDark);
    Fill(12, 8, 13, 8, kGreen); // activity light
}

void CompactDisc() {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            if (d <= 15 * 15)
                Put(x, y, d > 13 * 13 ? kDark : (d < 3 * 3 ? kBack : (x < y ? kSky : kWhite)));
        }
}

void ToolsFolder() {
    ClosedFolder();
    for (int i = 0; i < 7; ++i)
        Put(5 + i, 12 - i, kDark); // a screwdriver
    Fill(11, 5, 12, 6, kRed);
    Fill(8, 9, 10, 11, kBlue); // and a wrench head
    Put(9, 10, kYellow);
}

void DocumentFolder() {
    OpenFolder();
    Box(5, 0, 11, 8, kWhite, kBlack); // a sheet sticking out
    for (int y = 2; y <= 6; y += 2)
        Fill(7, y, 10, y, kDark);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.bmp\n", argv[0]);
        return 2;
    }
    void (*pictures[])() = {ClosedFolder, OpenFolder, Network,     Desktop,     Computer,
                            Floppy,       HardDisk,   CompactDisc, ToolsFolder, DocumentFolder};
    for (int i = 0; i < 10; ++i) {
        g_origin = i * 16;
        pictures[i]();
    }
    const uint32_t stride = (kWidth * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * kHeight;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(14 + 40 + imageSize);
    u32(0);
    u32(14 + 40);
    u32(40); // BITMAPINFOHEADER
    u32(kWidth);
    u32(kHeight); // bottom-up
    u16(1);
    u16(24);
    u32(0); // BI_RGB
    u32(imageSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& p = g_pixels[y * kWidth + x];
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = kWidth * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::perror(argv[1]);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
