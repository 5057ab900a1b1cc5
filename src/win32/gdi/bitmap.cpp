// Bitmaps, device-independent pixel formats, and the block transfers (PatBlt, BitBlt, StretchBlt,
// SetDIBitsToDevice, StretchDIBits).
#include "gdi_internal.h"

#include <cstdlib>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marvane::gdi {

namespace {

// The area limit binds tighter than the side limit below: a bitmap 65536 pixels wide may be at
// most 1024 high. Widening to 64 bits lets callers compare a full product w * h with it without
// overflow.
constexpr int64_t kMaxPixels = int64_t(1) << 26; // 64 M pixels (256 MB at 32 bits)
constexpr int kMaxSide = 1 << 16;

// Counts the zero bits below the lowest set bit, so a mask of 0x07E0 gives 5. The test of m itself
// ends the loop for a zero mask, which gives 0.
int MaskShift(DWORD m) {
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// Gives the largest value a channel can hold once shifted down, provided the mask's bits are
// contiguous: 0x07E0 becomes 0x3F, so green runs from 0 to 63.
uint32_t MaskMax(DWORD m) {
    return m >> MaskShift(m);
}

inline uint32_t Channel(uint32_t v, DWORD m) {
    // A zero mask has a maximum of 0, so this early return also keeps the division below from
    // dividing by zero.
    if (!m)
        return 0;
    uint32_t max = MaskMax(m);
    // Scales to 0..255 and rounds down. With a five-bit mask, 31 gives 255 exactly, and 16 gives
    // 16 * 255 / 31 = 131.
    return ((v & m) >> MaskShift(m)) * 255 / max;
}

inline uint32_t PackChannel(uint32_t c8, DWORD m) {
    if (!m)
        return 0;
    uint32_t max = MaskMax(m);
    // Adding 127 before the division rounds to the nearest step instead of truncating. For c8 =
    // 128 and mask 0x7C00 this is (128 * 31 + 127) / 255 = 16, then shifted left by 10. The
    // rounding also lets a five-bit value survive the trip through Channel and back: 16 becomes
    // 131, which packs to 16 again.
    return ((c8 * max + 127) / 255) << MaskShift(m);
}

// Entries are 0xRRGGBB, the layout that the pixel code here uses too. A depth other than 1 or 4
// gets the 256-entry table, so callers must pass 8 when they mean an eight-bit palette.
std::vector<uint32_t> StandardPalette(int bpp) {
    std::vector<uint32_t> p;
    if (bpp == 1) {
        p = {0x000000, 0xFFFFFF};
    } else if (bpp == 4) {
        p = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
             0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    } else {
        // The 6 x 6 x 6 cube takes indexes 0 to 215 in steps of 51 per channel, with blue changing
        // fastest. Pure red is therefore 5 * 36 = 180.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
        // Forty greys fill indexes 216 to 255 and bring the table to 256 entries. Black and white
        // then occur twice, at 0 and 216 and at 215 and 255; Nearest stops at the first exact
        // match and so returns 0 and 215.
        for (int i = 0; i < 40; ++i) {
            uint32_t v = uint32_t(i * 255 / 39);
            p.push_back(v << 16 | v << 8 | v);
        }
    }
    return p;
}

// Linear search by squared RGB distance, ignoring the top byte of both colours. On a tie the lower
// index stays, because a later entry must be strictly closer to win. An empty palette gives index
// 0, which is then not a valid entry.
int Nearest(const std::vector<uint32_t>& pal, uint32_t c) {
    int best = 0;
    // A negative distance marks that no entry has been measured yet, so the first one is accepted
    // whatever its distance.
    long bestD = -1;
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    for (size_t i = 0; i < pal.size(); ++i) {
        int dr = r - int((pal[i] >> 16) & 0xFF), dg = g - int((pal[i] >> 8) & 0xFF),
            db = b - int(pal[i] & 0xFF);
        long d = long(dr) * dr + long(dg) * dg + long(db) * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = int(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

size_t DibStride(int w, int bpp) {
    // Rows are rounded up to whole 32-bit units. Three pixels at 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 units, so 12 bytes of which 9 carry pixels.
    return (size_t(w) * size_t(bpp) + 31) / 32 * 4;
}

// The channel masks of uncompressed 16-bit (5-5-5) and 32-bit pixels.
void DefaultMasks(DibFormat& f) {
    if (f.bpp == 16) {
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
    } else if (f.bpp == 32) {
        f.masks[0] = 0xFF0000;
        f.masks[1] = 0xFF00;
        f.masks[2] = 0xFF;
    }
}

} // namespace

// Row copy for distinct buffers. The string-move copy of the C library slows down badly when
// source and destination sit at nearly the same offset within a page, as big bitmaps do.
void CopyPixels(uint32_t* d, const uint32_t* s, size_t n) {
#if defined(__SSE2__)
    // The loads and stores are the unaligned kind, so neither pointer needs 16-byte alignment.
    // Sixteen pixels (64 bytes) move per round and the plain loop below takes the remainder: for n
    // = 37, two rounds copy 32 pixels and the tail copies 5.
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), e);
    }
    for (; i < n; ++i)
        d[i] = s[i];
#else
    std::memcpy(d, s, n * 4);
#endif
}

// ---- Formats ------------------------------------------------------------------------------------
bool ParseInfo(const BITMAPINFO* bmi, UINT usage, DibFormat& f, size_t available) {
    // Twelve bytes is the size of the smallest header accepted, the core header. The fields are
    // taken out with memcpy, so bmi needs no particular alignment for this function.
    if (!bmi || available < 12)
        return false;
    const auto* raw = reinterpret_cast<const uint8_t*>(bmi);
    DWORD size;
    std::memcpy(&size, raw, 4);
    // The result is reset before parsing, so nothing from an earlier use of f survives. When false
    // is returned f may be partly filled and must not be used.
    f = DibFormat{};
    int64_t w, h;
    int planes;
    size_t entrySize = 4;
    DWORD clrUsed = 0;
    // The core header has unsigned 16-bit sizes, so such an image cannot be top-down, and its
    // colour table has three bytes per entry instead of four. It has no compression field, so
    // f.compression keeps the value from the reset.
    if (size == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER ch;
        std::memcpy(&ch, raw, sizeof ch);
        w = ch.bcWidth;
        h = ch.bcHeight;
        planes = ch.bcPlanes;
        f.bpp = ch.bcBitCount;
        entrySize = 3;
    } else {
        // Longer headers than BITMAPINFOHEADER are accepted because they begin with the same 40
        // bytes. Their full size still counts when the colour table is located.
        if (size < sizeof(BITMAPINFOHEADER) || size > 4096 || available < size)
            return false;
        BITMAPINFOHEADER ih;
        std::memcpy(&ih, raw, sizeof ih);
        w = ih.biWidth;
        h = ih.biHeight;
        planes = ih.biPlanes;
        f.bpp = ih.biBitCount;
        f.compression = ih.biCompression;
        clrUsed = ih.biClrUsed;
    }
    (void)planes;
    // Width and height are held in 64 bits, so the negation and the product w * h below cannot
    // overflow. After these checks f.height is positive and the sign of the original height lives
    // on as f.topDown.
    if (w <= 0 || h == 0 || h == INT32_MIN || w > kMaxSide)
        return false;
    f.topDown = h < 0;
    if (h < 0)
        h = -h;
    if (h > kMaxSide || w * h > kMaxPixels)
        return false;
    f.width = int(w);
    f.height = int(h);
    switch (f.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    // pos is a running offset from the start of the header. It moves past separate channel masks
    // and then the colour table, and ends up as headerSize, the place where the pixels of a packed
    // image begin.
    size_t pos = size;
    switch (f.compression) {
    case BI_RGB:
        DefaultMasks(f);
        break;
    case BI_BITFIELDS:
        if (f.bpp != 16 && f.bpp != 32)
            return false;
        // With a header of 52 bytes or more the three masks sit at offset 40 and are already
        // covered by size, so pos stays. With a shorter one they follow the header as 12 extra
        // bytes, and pos must step over them or the colour table would be read from the masks.
        if (size >= 52) { // masks inside a larger header
            std::memcpy(f.masks, raw + 40, 12);
        } else {
            if (available < pos + 12)
                return false;
            std::memcpy(f.masks, raw + pos, 12);
            pos += 12;
        }
        // Each of red, green and blue must have a mask here; an image with a missing channel is
        // refused.
        for (DWORD m : f.masks)
            if (m == 0)
                return false;
        break;
    // Run-length data is accepted with its matching depth and in bottom-up order. DecodeRle
    // depends on this, as it counts rows from the bottom.
    case BI_RLE8:
        if (f.bpp != 8 || f.topDown)
            return false;
        break;
    case BI_RLE4:
        if (f.bpp != 4 || f.topDown)
            return false;
        break;
    default:
        return false;
    }
    size_t entries = 0;
    if (f.bpp <= 8) {
        size_t full = size_t(1) << f.bpp;
        // A count of 0 means a full table, 2 to the power of bpp. Larger counts are cut to that
        // size, so at 4 bits a count of 0 or 40 both give 16 entries.
        entries = clrUsed ? clrUsed : full;
        if (entries > full)
            entries = full;
    } else {
        entries = clrUsed > 256 ? 0 : clrUsed; // optional table, skipped
    }
    size_t entryBytes = usage == DIB_PAL_COLORS ? 2 : entrySize;
    // Taking the smaller of available and pos keeps this unsigned subtraction from wrapping to a
    // huge number when pos already lies beyond the available bytes.
    if (entries * entryBytes > available - std::min(available, pos))
        return false;
    if (f.bpp <= 8) {
        std::vector<uint32_t> sys;
        if (usage == DIB_PAL_COLORS)
            sys = StandardPalette(8);
        // The palette gets its full size even if the file supplies fewer entries, and the rest
        // stay black. ReadDibRow indexes it without a check, so an 8-bit image with three colours
        // still needs 256 entries here.
        f.palette.assign(size_t(1) << f.bpp, 0);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = raw + pos + i * entryBytes;
            if (usage == DIB_PAL_COLORS) {
                // With DIB_PAL_COLORS the table holds little-endian 16-bit indexes instead of
                // colours. They are looked up in the standard 256-colour palette, and the modulo
                // wraps larger values: 257 selects entry 1.
                WORD idx = WORD(e[0] | e[1] << 8);
                f.palette[i] = sys[idx % sys.size()];
            } else {
                // Table entries are stored blue, green, red. Reading just these three bytes serves
                // both entry sizes; the fourth byte of a four-byte entry is ignored.
                f.palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
        }
    }
    pos += entries * entryBytes;
    f.headerSize = pos;
    f.stride = DibStride(f.width, f.bpp);
    return true;
}

// y counts from the top of the image whatever the storage order, and x0 and n are not clipped, so
// the caller must keep the run inside the width. f.height takes part in the bottom-up conversion:
// callers that hold a band of scan lines pass a copy of the format whose height is the band's line
// count, otherwise rows would be looked up outside the band.
void ReadDibRow(const DibFormat& f, const uint8_t* bits, int y, int x0, int n, uint32_t* out) {
    int row = f.topDown ? y : f.height - 1 - y;
    const uint8_t* p = bits + size_t(row) * f.stride;
    switch (f.bpp) {
    case 1:
        for (int i = 0; i < n; ++i) {
            int x = x0 + i;
            // The leftmost pixel is the highest bit of its byte. Pixel 10 lies in byte 1, shifted
            // right by 7 - 2 = 5.
            out[i] = f.palette[(p[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
    case 4:
        for (int i = 0; i < n; ++i) {
            int x = x0 + i;
            // Even pixels use the high half of the byte and odd ones the low half, so pixel 5 is
            // the low half of byte 2.
            out[i] = f.palette[(p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        }
        break;
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = f.palette[p[x0 + i]];
        break;
    case 16:
        for (int i = 0; i < n; ++i) {
            const uint8_t* q = p + size_t(x0 + i) * 2;
            uint32_t v = uint32_t(q[0] | q[1] << 8);
            if (f.masks[0] == 0x7C00 && f.masks[1] == 0x03E0 && f.masks[2] == 0x1F) {
                uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // 5-5-5 pixels widen by repeating their top bits instead of going through Channel,
                // and the results can differ by one: 16 gives 128 | 4 = 132 here and 131 there.
                // Both ways map 0 to 0 and 31 to 255.
                out[i] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
            } else {
                out[i] = Channel(v, f.masks[0]) << 16 | Channel(v, f.masks[1]) << 8 |
                         Channel(v, f.masks[2]);
            }
        }
        break;
    case 24:
        for (int i = 0; i < n; ++i) {
            const uint8_t* q = p + size_t(x0 + i) * 3;
            out[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        }
        break;
    case 32:
        // Uncompressed 32-bit pixels are copied whole, including their top byte. The other formats
        // rebuild the pixel from three channels and leave that byte zero.
        if (f.compression == BI_RGB) {
            std::memcpy(out, p + size_t(x0) * 4, size_t(n) * 4);
        } else {
            for (int i = 0; i < n; ++i) {
                uint32_t v;
                std::memcpy(&v, p + size_t(x0 + i) * 4, 4);
                out[i] = Channel(v, f.masks[0]) << 16 | Channel(v, f.masks[1]) << 8 |
                         Channel(v, f.masks[2]);
            }
        }
        break;
    }
}

// The counterpart of ReadDibRow with the same row numbering, but it writes the full width, so in
// must hold f.width pixels. Colours that the format cannot hold are replaced by the nearest entry
// or step it has.
void WriteDibRow(const DibFormat& f, uint8_t* bits, int y, const uint32_t* in) {
    int row = f.topDown ? y : f.height - 1 - y;
    uint8_t* p = bits + size_t(row) * f.stride;
    int n = f.width;
    switch (f.bpp) {
    case 1:
    case 4:
    case 8: {
        // Nearest scans the whole palette, so each distinct colour of the row is searched once and
        // remembered. The cache lasts for one row.
        std::unordered_map<uint32_t, int> cache;
        auto index = [&](uint32_t c) {
            // The top byte is dropped before the lookup; otherwise equal colours with different
            // top bytes would each need an entry and a search of their own.
            c &= 0xFFFFFF;
            auto it = cache.find(c);
            if (it != cache.end())
                return it->second;
            int i = Nearest(f.palette, c);
            cache.emplace(c, i);
            return i;
        };
        // The row must start at zero because the 1-bit and 4-bit cases below combine pixels into
        // shared bytes with OR. This also clears the padding at the end of the row.
        std::memset(p, 0, f.stride);
        for (int x = 0; x < n; ++x) {
            int i = index(in[x]);
            if (f.bpp == 8)
                p[x] = uint8_t(i);
            else if (f.bpp == 4)
                p[x >> 1] |= uint8_t(i << ((x & 1) ? 0 : 4));
            else
                p[x >> 3] |= uint8_t((i & 1) << (7 - (x & 7)));
        }
        break;
    }
    case 16:
        for (int x = 0; x < n; ++x) {
            uint32_t c = in[x];
            uint32_t v = PackChannel((c >> 16) & 0xFF, f.masks[0]) |
                         PackChannel((c >> 8) & 0xFF, f.masks[1]) |
                         PackChannel(c & 0xFF, f.masks[2]);
            p[x * 2] = uint8_t(v);
            p[x * 2 + 1] = uint8_t(v >> 8);
        }
        break;
    case 24:
        for (int x = 0; x < n; ++x) {
            p[x * 3] = uint8_t(in[x]);
            p[x * 3 + 1] = uint8_t(in[x] >> 8);
            p[x * 3 + 2] = uint8_t(in[x] >> 16);
        }
        break;
    case 32:
        if (f.compression == BI_RGB) {
            std::memcpy(p, in, size_t(n) * 4);
        } else {
            for (int x = 0; x < n; ++x) {
                uint32_t c = in[x];
                // Bits that belong to no mask are written as zero, so a top byte held in the input
                // is lost here, while the uncompressed case above keeps it.
                uint32_t v = PackChannel((c >> 16) & 0xFF, f.masks[0]) |
                             PackChannel((c >> 8) & 0xFF, f.masks[1]) |
                             PackChannel(c & 0xFF, f.masks[2]);
                std::memcpy(p + x * 4, &v, 4);
            }
        }
        break;
    }
}

// Produces one index byte per pixel in top-down order without row padding, width * height bytes in
// all. Pixels the data skips keep index 0. False means that the data broke off inside a code or a
// run.
bool DecodeRle(const DibFormat& f, const uint8_t* d, size_t size, std::vector<uint8_t>& idx) {
    idx.assign(size_t(f.width) * f.height, 0);
    bool four = f.compression == BI_RLE4;
    int x = 0, y = 0; // y counts rows from the bottom
    size_t i = 0;
    auto put = [&](int v) {
        // Pixels outside the image are dropped but x still advances, so an overlong run cannot
        // write beyond its row, and the position stays in step with the data until the next end of
        // line.
        if (x < f.width && y < f.height)
            idx[size_t(f.height - 1 - y) * f.width + x] = uint8_t(v);
        ++x;
    };
    while (i + 1 < size + 1 && i < size) {
        if (i + 1 >= size)
            return false;
        uint8_t n = d[i], v = d[i + 1];
        i += 2;
        // An encoded run repeats one byte n times, or for RLE4 alternates its two halves beginning
        // with the high one: 05 A3 gives the indexes 10, 3, 10, 3, 10.
        if (n > 0) {
            for (int k = 0; k < n; ++k)
                put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { // end of line
            x = 0;
            ++y;
        } else if (v == 1) { // end of bitmap
            return true;
        } else if (v == 2) { // delta
            if (i + 1 >= size)
                return false;
            x += d[i];
            y += d[i + 1];
            i += 2;
        } else { // absolute run
            // Literal pixels are padded to a 16-bit boundary. Five RLE4 pixels take (5 + 1) / 2 =
            // 3 bytes and occupy 4.
            size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            size_t padded = (bytes + 1) & ~size_t(1);
            if (i + bytes > size)
                return false;
            for (int k = 0; k < v; ++k)
                put(four ? ((k & 1) ? (d[i + k / 2] & 15) : (d[i + k / 2] >> 4)) : d[i + k]);
            // The minimum tolerates a missing padding byte at the very end of the data and keeps i
            // from running past size.
            i += std::min(padded, size - i);
        }
        if (y > f.height)
            return true;
    }
    return true; // data ran out without an end marker: what was decoded stays
}

// ---- Bitmap objects
// -------------------------------------------------------------------------------
Bitmap::~Bitmap() {
    // Releases the calloc block of NewDibSection. An application's pointer from CreateDIBSection
    // refers to the same block and becomes invalid here.
    std::free(dibBits);
}

namespace {
// Rebuilds the description of dibBits from the fields NewDibSection stored. The sign of
// bih.biHeight carries the row order while b.height is positive, and the stride must come from the
// same DibStride formula that sized the buffer.
DibFormat FormatOf(const Bitmap& b) {
    DibFormat f;
    f.width = b.width;
    f.height = b.height;
    f.topDown = b.bih.biHeight < 0;
    f.bpp = b.bih.biBitCount;
    f.compression = b.bih.biCompression;
    std::memcpy(f.masks, b.masks, sizeof f.masks);
    for (auto& q : b.colors)
        f.palette.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
    f.stride = DibStride(b.width, f.bpp);
    return f;
}
} // namespace

// Converts the DIB's own bytes into the 32-bit working surface; Push goes the other way.
// Operations that read or partly change a bitmap pull first, since the application can write to
// dibBits directly at any time.
void Bitmap::Pull() {
    if (!Shadowed())
        return;
    DibFormat f = FormatOf(*this);
    for (int y = 0; y < height; ++y)
        ReadDibRow(f, dibBits, y, 0, width, surf.Row(y));
}

// Writes the whole image back, not just the changed part. Without a Pull beforehand it would
// overwrite newer bytes in dibBits with stale pixels.
void Bitmap::Push() {
    if (!Shadowed())
        return;
    DibFormat f = FormatOf(*this);
    for (int y = 0; y < height; ++y)
        WriteDibRow(f, dibBits, y, surf.Row(y));
}

// Creates a black bitmap, or returns null when a side is not positive or a limit is exceeded.
// Monochrome bitmaps also use 32 bits per pixel in memory; bpp records the nominal depth that the
// bit-copy functions pack to.
std::shared_ptr<Bitmap> NewBitmap(int w, int h, bool mono) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels)
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->mono = mono;
    b->bpp = mono ? 1 : 32;
    b->store.assign(size_t(w) * h, 0);
    // The surface points into store, so store must not be resized afterwards. The last value is
    // the row step in pixels, not bytes.
    b->surf = Surface{b->store.data(), w, h, w};
    return b;
}

std::shared_ptr<Bitmap> NewDibSection(const BITMAPINFO* bmi, UINT usage, bool* ok) {
    DibFormat f;
    *ok = false;
    if (!ParseInfo(bmi, usage, f) || f.compression == BI_RLE4 || f.compression == BI_RLE8)
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->width = f.width;
    b->height = f.height;
    b->bpp = f.bpp;
    b->dib = true;
    b->bih = bmi->bmiHeader;
    if (b->bih.biSize != sizeof(BITMAPINFOHEADER)) {
        b->bih.biSize = sizeof(BITMAPINFOHEADER);
    }
    // The stored header is normalised: its height is negative exactly for top-down images, which
    // is what FormatOf reads later.
    b->bih.biWidth = f.width;
    b->bih.biHeight = f.topDown ? -f.height : f.height;
    b->bih.biPlanes = 1;
    b->bih.biSizeImage = DWORD(f.stride * f.height);
    std::memcpy(b->masks, f.masks, sizeof b->masks);
    for (uint32_t c : f.palette)
        b->colors.push_back(RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
    // ParseInfo has limited the image to 2^26 pixels of at most four bytes, so this size stays
    // within 256 MB. The block is zeroed, which means index 0 for palette images and black for the
    // others.
    b->dibSize = f.stride * size_t(f.height);
    b->dibBits = static_cast<uint8_t*>(std::calloc(1, b->dibSize));
    if (!b->dibBits)
        return nullptr;
    // For this format the surface lies directly on the DIB's memory, so drawing and the
    // application's own writes meet without any conversion.
    if (f.bpp == 32 && f.compression == BI_RGB) {
        auto* base = reinterpret_cast<uint32_t*>(b->dibBits);
        if (f.topDown)
            b->surf = Surface{base, f.width, f.height, f.width};
        else
            b->surf = Surface{base + size_t(f.height - 1) * f.width, f.width, f.height,
                              -ptrdiff_t(f.width)};
    } else {
        // Other formats draw on a separate 32-bit copy in store. The Pull below gives it its first
        // contents: for a palette image that is the colour of entry 0, which need not be black.
        b->store.assign(size_t(f.width) * f.height, 0);
        b->surf = Surface{b->store.data(), f.width, f.height, f.width};
        b->bih.biBitCount = WORD(f.bpp);
        b->Pull();
    }
    *ok = true;
    return b;
}

// ---- Raster helpers shared by fills and blits
// ------------------------------------------------------
namespace {
// The 8 x 8 hatch cells, one byte a row, 0x80 the leftmost column. Every line passes through
// the cell's crossing point, column 4 of row 3.
const uint8_t kHatch[6][8] = {
    {0, 0, 0, 0xFF, 0, 0, 0, 0},                      // HS_HORIZONTAL: row 3
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL: column 4
    {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x80}, // HS_FDIAGONAL: x = y + 1 (mod 8)
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL: x + y = 7 (mod 8)
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, // HS_CROSS
    {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41, 0x80}, // HS_DIAGCROSS
};
} // namespace

// Returns the brush colour for a surface point in *out, or false when the brush leaves that point
// untouched; *out is then not set. Styles without a case here, BS_NULL among them, also give
// false.
bool BrushPixel(const Brush& b, const DCState& st, const Target& t, int x, int y, uint32_t* out) {
    switch (b.style) {
    case BS_SOLID:
        *out = t.Color(BrushColor(b, st));
        return true;
    case BS_HATCHED: {
        // The remainder in C++ takes the sign of its left side, so 8 is added and the remainder
        // taken again to stay in 0..7. A distance of -3 gives -3, then 5, and the pattern
        // continues unbroken to the left of and above the brush origin.
        int px = ((x - t.dx - st.brushOrg.x) % 8 + 8) % 8;
        int py = ((y - t.dy - st.brushOrg.y) % 8 + 8) % 8;
        if (kHatch[b.hatch][py] & (0x80 >> px)) {
            *out = t.Color(b.color);
            return true;
        }
        // Between the hatch lines the background mode decides: opaque paints the background
        // colour, otherwise the point is left alone.
        if (st.bkMode == OPAQUE) {
            *out = t.Color(st.bkColor);
            return true;
        }
        return false;
    }
    case BS_PATTERN: {
        int px = ((x - t.dx - st.brushOrg.x) % b.pw + b.pw) % b.pw;
        int py = ((y - t.dy - st.brushOrg.y) % b.ph + b.ph) % b.ph;
        uint32_t v = b.pattern[size_t(py) * b.pw + px] & 0xFFFFFF;
        // In a monochrome pattern, set pixels take the background colour and clear ones the text
        // colour of the context at the time of drawing, so one brush can look different from call
        // to call.
        if (b.patternMono)
            v = t.Color(v ? st.bkColor : st.textColor);
        else if (t.mono)
            v = Quantize(v);
        *out = v;
        return true;
    }
    }
    return false;
}

// The rectangle is in surface coordinates. ForEachClipped hands over the pieces that may be drawn,
// and each row of a piece is mixed in one run.
void FillBox(Target& t, RECT r, uint32_t color, int rop2) {
    ForEachClipped(t, r, [&](const RECT& p) {
        for (int y = p.top; y < p.bottom; ++y)
            MixRow(t.s.Row(y) + p.left, p.right - p.left, color, rop2);
    });
}

void FillBoxBrush(Target& t, RECT r, const Brush& b, const DCState& st, int rop2) {
    if (b.style == BS_NULL)
        return;
    // A solid brush has one colour for the whole box, so the per-pixel path below is left to
    // hatches and patterns.
    if (b.style == BS_SOLID) {
        FillBox(t, r, t.Color(BrushColor(b, st)), rop2);
        return;
    }
    ForEachClipped(t, r, [&](const RECT& p) {
        for (int y = p.top; y < p.bottom; ++y) {
            uint32_t* row = t.s.Row(y);
            for (int x = p.left; x < p.right; ++x) {
                uint32_t c;
                if (BrushPixel(b, st, t, x, y, &c))
                    row[x] = Mix2(rop2, c, row[x]);
            }
        }
    });
}

void FillRgnBrush(Target& t, const Rgn& rgn, const Brush& b, const DCState& st, int rop2) {
    // Region rectangles are moved by the target's offsets and filled one after another. Were two
    // of them to overlap, an operation that depends on the old pixel, such as an inversion, would
    // be applied twice there.
    for (const RECT& r : rgn.rects)
        FillBoxBrush(t, RECT{r.left + t.ox, r.top + t.oy, r.right + t.ox, r.bottom + t.oy}, b, st,
                     rop2);
}

} // namespace marvane::gdi

using namespace marvane::gdi;

namespace {

// T is the type pointed to, so Fail<HBITMAP__> yields a null HBITMAP and a failure can be reported
// and returned in one statement.
template <class T> T* Fail(DWORD err) {
    SetLastError(err);
    return nullptr;
}

HBITMAP AddBitmap(std::shared_ptr<Bitmap> b) {
    if (!b)
        return Fail<HBITMAP__>(ERROR_NOT_ENOUGH_MEMORY);
    void* h = Insert(std::move(b));
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HBITMAP>(h);
}

size_t DdbStride(const Bitmap& b) {
    // Device-bitmap rows are rounded up to 16 bits, not to the 32 bits of DibStride. Nine pixels
    // at 1 bit take 2 bytes here and 4 there, so the two layouts must not be mixed.
    return (size_t(b.width) * b.bpp + 15) / 16 * 2;
}

// Device-bitmap rows (GetBitmapBits layout) <-> 32-bit pixels.
void DdbToPixels(const Bitmap& b, const uint8_t* src, int y, uint32_t* out) {
    // y selects a row within src. Callers that hold a single row pass 0 whatever bitmap row it
    // belongs to.
    const uint8_t* p = src + DdbStride(b) * size_t(y);
    for (int x = 0; x < b.width; ++x) {
        switch (b.bpp) {
        case 1:
            out[x] = (p[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
            break;
        case 16: {
            uint32_t v = uint32_t(p[x * 2] | p[x * 2 + 1] << 8);
            // Device bitmaps with 16 bits use 5-6-5, with six bits of green, unlike the 5-5-5
            // default of DIBs.
            uint32_t r = v >> 11, g = (v >> 5) & 63, bl = v & 31;
            out[x] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (bl << 3 | bl >> 2);
            break;
        }
        case 24:
            out[x] = uint32_t(p[x * 3 + 2]) << 16 | uint32_t(p[x * 3 + 1]) << 8 | p[x * 3];
            break;
        default:
            std::memcpy(&out[x], p + x * 4, 4);
        }
    }
}

void PixelsToDdb(const Bitmap& b, const uint32_t* in, int y, uint8_t* dst) {
    uint8_t* p = dst + DdbStride(b) * size_t(y);
    // Clearing first is needed because 1-bit pixels are combined with OR, and it gives the padding
    // bytes a defined value.
    std::memset(p, 0, DdbStride(b));
    for (int x = 0; x < b.width; ++x) {
        uint32_t c = in[x];
        switch (b.bpp) {
        case 1:
            // Any colour other than black becomes a set bit; there is no brightness threshold
            // here.
            if (c & 0xFFFFFF)
                p[x >> 3] |= uint8_t(0x80 >> (x & 7));
            break;
        case 16: {
            // Keeps the top 5, 6 and 5 bits of the channels. Since DdbToPixels widens by repeating
            // top bits, a 16-bit value that is unpacked and packed again comes back unchanged.
            uint32_t v = ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31);
            p[x * 2] = uint8_t(v);
            p[x * 2 + 1] = uint8_t(v >> 8);
            break;
        }
        case 24:
            p[x * 3] = uint8_t(c);
            p[x * 3 + 1] = uint8_t(c >> 8);
            p[x * 3 + 2] = uint8_t(c >> 16);
            break;
        default:
            std::memcpy(p + x * 4, &c, 4);
        }
    }
}

bool UsesSource(DWORD rop) {
    // Bits 16 to 23 of a raster operation are its truth table, indexed by (P << 2) | (S << 1) | D.
    // Bits 2, 3, 6 and 7 belong to S = 1; shifted down by two they line up with the S = 0 bits in
    // mask 0x33, and a difference means the source matters. 0xCC gives 0x33 against 0, so it does;
    // 0xF0 gives 0x30 twice, so it does not.
    uint8_t r = uint8_t(rop >> 16);
    return ((r >> 2) & 0x33) != (r & 0x33);
}
bool UsesPattern(DWORD rop) {
    // The same test for the pattern, whose two halves are the upper and lower four bits: 0xF0
    // compares 15 with 0 and needs a brush, 0x55 compares 5 with 5 and does not.
    uint8_t r = uint8_t(rop >> 16);
    return ((r >> 4) & 0x0F) != (r & 0x0F);
}

// The rop2 equal to a ternary operation that ignores its source.
int Rop2Of(uint8_t r3) {
    // Collects the four truth-table bits with S = 0. For 0xF0 bits 4 and 5 are set, so t = 4 + 8 =
    // 12 and the result is 13, R2_COPYPEN. The final + 1 is there because rop2 codes run from 1 to
    // 16.
    int t = 0;
    // rop2 truth index (P << 1) | D; rop3 index (P << 2) | (S << 1) | D with S = 0
    if (r3 & (1 << 0))
        t |= 1;
    if (r3 & (1 << 1))
        t |= 2;
    if (r3 & (1 << 4))
        t |= 4;
    if (r3 & (1 << 5))
        t |= 8;
    return t + 1;
}

// Pattern colour for a ternary operation at a surface point (solid black without a brush).
inline uint32_t PatternAt(const DCState& st, const Target& t, int x, int y) {
    uint32_t c = 0;
    // Points a hatch brush leaves transparent also count as black here, because a ternary
    // operation needs some pattern value. FillBoxBrush skips such points instead.
    if (st.brush && st.brush->style != BS_NULL && BrushPixel(*st.brush, st, t, x, y, &c))
        return c;
    return 0;
}

// Source pixels seen by the destination: monochrome <-> colour conversions use the contexts'
// colours as the classic rules say.
struct SourceMap {
    bool srcMono = false, dstMono = false;
    uint32_t fg = 0, bg = 0xFFFFFF, srcBk = 0xFFFFFF;
    uint32_t operator()(uint32_t s) const {
        // From monochrome to colour, white pixels take bg and black ones fg. In the other
        // direction only pixels equal to the source context's background become white. Between
        // surfaces of the same kind the value passes unchanged, top byte included.
        if (srcMono && !dstMono)
            return (s & 0xFFFFFF) ? bg : fg;
        if (dstMono && !srcMono)
            return (s & 0xFFFFFF) == srcBk ? 0xFFFFFFu : 0u;
        return s;
    }
    bool Identity() const { return srcMono == dstMono; }
};

// Runs a ternary operation over the destination rectangle; src gives the (already mapped) source
// pixel for a destination point.
template <class SrcFn> void Rop3Rect(Target& t, const DCState& st, RECT r, DWORD rop, SrcFn src) {
    uint8_t r3 = uint8_t(rop >> 16);
    // The source and the brush are consulted just for operations that depend on them. src is
    // called without any bounds test here, so the caller must first cut r to the part that has
    // source pixels.
    bool needS = UsesSource(rop);
    bool needP = UsesPattern(rop);
    ForEachClipped(t, r, [&](const RECT& p) {
        for (int y = p.top; y < p.bottom; ++y) {
            uint32_t* row = t.s.Row(y);
            for (int x = p.left; x < p.right; ++x) {
                uint32_t s = needS ? src(x, y) : 0;
                uint32_t pat = needP ? PatternAt(st, t, x, y) : 0;
                uint32_t v = Mix3(r3, pat, s, row[x]);
                if (!needS)
                    v &= 0xFFFFFF;
                // A monochrome target must hold just its two colours, and a mixed result need not
                // be one of them, so it is quantized before it is stored.
                row[x] = t.mono ? Quantize(v) : v;
            }
        }
    });
}

struct SourceView {
    Surface s;
    int ox = 0, oy = 0;
    bool mono = false;
    Bitmap* sync = nullptr;
};

// Keeps each argument within the coordinate range.
template <class... Ints> void ClampCoords(Ints&... v) {
    ((v = Coord(v)), ...);
}

// A negative size mirrors: the run ends at the given coordinate.
void Unmirror(int& pos, int& size, bool& flip) {
    if (size < 0) {
        // With pos = 10 and size = -4 this gives pos 7 and size 4, that is pixels 7 to 10, so the
        // given coordinate is still part of the run.
        pos += size + 1;
        size = -size;
        flip = !flip;
    }
}

// Makes both rectangles of a stretch positive; a mirror on both sides cancels out.
void UnmirrorStretch(int& xDest, int& yDest, int& wDest, int& hDest, int& xSrc, int& ySrc,
                     int& wSrc, int& hSrc, bool& flipX, bool& flipY) {
    // Unmirror toggles the flags instead of setting them, so they must start as false. Two
    // mirrored sides toggle twice and end as an unflipped copy.
    flipX = flipY = false;
    Unmirror(xDest, wDest, flipX);
    Unmirror(yDest, hDest, flipY);
    Unmirror(xSrc, wSrc, flipX);
    Unmirror(ySrc, hSrc, flipY);
}

// One axis of a stretch from src to dst pixels, over the destination pixels first .. first +
// count - 1 (counted from the start of the destination run). Pixel centres lie half-way between
// the grid lines and the source run maps exactly onto the destination run: destination pixel k
// samples the source pixel under its centre, floor((k + 1/2) src / dst), a centre on a grid line
// taking the pixel to the right of (below) it. A shrunk destination pixel also owns the source
// pixels whose centres fall inside it, j with floor((j + 1/2) dst / src) = k, for the modes
// that combine them; that run always holds the sampled pixel. A mirrored axis takes k from the
// far end. Indexes are relative to the start of the source run.
struct StretchAxis {
    std::vector<int> pick, lo, hi;
};

int64_t CeilDiv(int64_t n, int64_t d) {
    // Division truncates toward zero, which for a negative n is already rounding up; a positive n
    // needs d - 1 added first. d must be positive. 7 / 4 gives 2 and -2 / 4 gives 0.
    return n >= 0 ? (n + d - 1) / d : -(-n / d);
}

StretchAxis MapAxis(int src, int dst, bool flip, int first, int count) {
    StretchAxis a;
    size_t n = size_t(std::max(count, 0));
    a.pick.resize(n);
    a.lo.resize(n);
    a.hi.resize(n);
    // The products below are computed in 64 bits, as twice a coordinate times a size can exceed 32
    // bits.
    int64_t s = src, d = dst;
    for (size_t i = 0; i < n; ++i) {
        // Counting from first keeps the sampling independent of clipping: a visible part picks the
        // same source pixels as it would in the full stretch.
        int64_t k = first + int64_t(i);
        if (flip)
            k = d - 1 - k;
        // Doubling both sides avoids the fraction of one half. Enlarging 2 pixels to 4 gives (2k +
        // 1) * 2 / 8 = 0, 0, 1, 1 for k = 0 to 3.
        int64_t p = (2 * k + 1) * s / (2 * d);
        a.pick[i] = int(p);
        if (s > d) {
            // lo is included and hi is not. Shrinking 4 pixels to 2, k = 0 gets lo = ceil(-2 / 4)
            // = 0 and hi = ceil(6 / 4) = 2, and k = 1 gets 2 and 4, so each source pixel is owned
            // once. The limits keep the box inside the source run.
            a.lo[i] = int(std::max<int64_t>(0, CeilDiv(2 * k * s - d, 2 * d)));
            a.hi[i] = int(std::min<int64_t>(s, CeilDiv(2 * (k + 1) * s - d, 2 * d)));
        } else {
            a.lo[i] = int(p);
            a.hi[i] = int(p) + 1;
        }
    }
    return a;
}

// Combines the source pixels px(x, y) of a box by a stretch mode: AND, OR or the rounded mean.
// False when none of them lies inside the source.
template <class PixelFn>
bool CombineBox(int mode, int x0, int x1, int y0, int y1, PixelFn px, uint32_t* out) {
    // AND must start with every bit set, or the result would be black whatever the pixels are; OR
    // and the sums start from zero.
    uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
    uint64_t sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint32_t v;
            // Pixels outside the source are left out of the count too, so at an edge the mean is
            // taken over the pixels that exist and is not darkened by the missing ones.
            if (!px(x, y, &v))
                continue;
            ++n;
            if (mode == BLACKONWHITE) {
                acc &= v;
            } else if (mode == WHITEONBLACK) {
                acc |= v;
            } else {
                sr += (v >> 16) & 0xFF;
                sg += (v >> 8) & 0xFF;
                sb += v & 0xFF;
            }
        }
    if (!n)
        return false;
    // Adding n / 2 rounds the mean: two pixels with red 255 and 0 give (255 + 1) / 2 = 128.
    if (mode == HALFTONE)
        acc = uint32_t((sr + n / 2) / n) << 16 | uint32_t((sg + n / 2) / n) << 8 |
              uint32_t((sb + n / 2) / n);
    *out = acc;
    return true;
}

// Expands RLE-compressed bits into a top-down 8-bit index image held by idx; data then points
// at it. False when the compressed data is malformed.
bool ExpandRle(DibFormat& f, const BITMAPINFO* bmi, const uint8_t*& data,
               std::vector<uint8_t>& idx) {
    // The length of the compressed data comes from biSizeImage, as the bits pointer itself carries
    // no size.
    if (!DecodeRle(f, data, bmi->bmiHeader.biSizeImage, idx))
        return false;
    // From here on f must describe the index image, not the original: 8 bits, top-down, and a
    // stride equal to the width without the usual rounding. data points into idx, so idx has to
    // outlive the reads and must not be resized.
    f.bpp = 8;
    f.compression = BI_RGB;
    f.topDown = true;
    f.stride = size_t(f.width);
    // An RLE4 image arrives with 16 palette entries; widening to 256 gives every possible index
    // byte an entry.
    f.palette.resize(256, 0);
    data = idx.data();
    return true;
}

} // namespace

extern "C" {

HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    if (w < 0 || h < 0 || planes != 1 || bpp > 32)
        return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
    Guard g(Lock());
    // An empty size is not an error: the caller gets the shared default bitmap's handle and no new
    // object is made.
    if (w == 0 || h == 0) {
        SetLastError(ERROR_SUCCESS);
        return static_cast<HBITMAP>(DefaultBitmapHandle());
    }
    auto b = NewBitmap(w, h, bpp == 1);
    if (!b)
        return Fail<HBITMAP__>(ERROR_NOT_ENOUGH_MEMORY);
    // The depth must be set before the bits are read, because DdbToPixels takes both the row
    // length and the pixel layout from it.
    b->bpp = bpp == 1 ? 1 : bpp == 16 ? 16 : bpp == 24 ? 24 : 32;
    if (bits)
        for (int y = 0; y < h; ++y)
            DdbToPixels(*b, static_cast<const uint8_t*>(bits), y, b->surf.Row(y));
    return AddBitmap(b);
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm) {
    if (!pbm)
        return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
    return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return nullptr;
    if (cx < 0 || cy < 0)
        return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
    if (cx == 0 || cy == 0) {
        SetLastError(ERROR_SUCCESS);
        return static_cast<HBITMAP>(DefaultBitmapHandle());
    }
    // The result is monochrome just when a memory context currently has a monochrome bitmap
    // selected, so the outcome depends on what was selected before this call.
    bool mono = dc->memory && dc->st.bitmap && dc->st.bitmap->mono;
    return AddBitmap(NewBitmap(cx, cy, mono));
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD) {
    Guard g(Lock());
    // Cleared before any check, so the caller sees a null pointer on each failure path.
    if (ppvBits)
        *ppvBits = nullptr;
    if (hdc && !DCOf(hdc))
        return nullptr;
    if (hSection)
        return Fail<HBITMAP__>(ERROR_NOT_SUPPORTED);
    bool ok;
    auto b = NewDibSection(pbmi, usage, &ok);
    if (!b)
        return Fail<HBITMAP__>(ok ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    // The pointer is handed out once the bitmap has a handle. If that fails, b is the last owner
    // and the memory is released on return, so the pointer must not be passed on.
    void* bits = b->dibBits;
    HBITMAP h = AddBitmap(b);
    if (h && ppvBits)
        *ppvBits = bits;
    return h;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                              const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage) {
    // The functions called below take the same lock while it is held here, so the lock has to
    // allow repeated entry by one thread.
    Guard g(Lock());
    if (!pbmih)
        return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
    // A negative height states the row order of the bits, not of the result, so the bitmap is
    // created with its absolute value.
    LONG w = pbmih->biWidth, h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    HBITMAP bmp = hdc ? CreateCompatibleBitmap(hdc, w, h) : CreateBitmap(w, h, 1, 32, nullptr);
    if (!bmp)
        return nullptr;
    if ((flInit & CBM_INIT) && pjBits && pbmi) {
        // A bitmap that could not be filled is deleted before the error is returned, otherwise its
        // handle would be lost to the caller.
        if (SetDIBits(hdc, bmp, 0, UINT(h), pjBits, pbmi, iUsage) == 0) {
            DeleteObject(bmp);
            return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return bmp;
}

LONG WINAPI GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID bits) {
    Guard g(Lock());
    auto b = FindAs<Bitmap>(hbm, Kind::Bitmap);
    if (!b || cb < 0) {
        SetLastError(b ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    // A DIB section returns its stored bytes as they are, in its own row order and padding. Other
    // bitmaps are packed row by row below. In both cases a null buffer asks for the size in bytes.
    if (b->dib) {
        LONG n = LONG(std::min<size_t>(size_t(cb), b->dibSize));
        if (!bits)
            return LONG(b->dibSize);
        std::memcpy(bits, b->dibBits, size_t(n));
        return n;
    }
    size_t stride = DdbStride(*b);
    size_t total = stride * size_t(b->height);
    if (!bits)
        return LONG(total);
    size_t want = std::min(total, size_t(cb));
    std::vector<uint8_t> tmp(stride);
    size_t done = 0;
    for (int y = 0; y < b->height && done < want; ++y) {
        PixelsToDdb(*b, b->surf.Row(y), 0, tmp.data());
        // The last row may be cut: with a stride of 4 and 6 bytes wanted, the rows contribute 4
        // and 2.
        size_t n = std::min(stride, want - done);
        std::memcpy(static_cast<uint8_t*>(bits) + done, tmp.data(), n);
        done += n;
    }
    return LONG(done);
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* bits) {
    Guard g(Lock());
    auto b = FindAs<Bitmap>(hbm, Kind::Bitmap);
    if (!b || !bits || b->stock) {
        SetLastError(b ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    if (b->dib) {
        size_t n = std::min<size_t>(cb, b->dibSize);
        std::memcpy(b->dibBits, bits, n);
        // The bytes went straight into dibBits, so the drawing surface has to be brought up to
        // date from them.
        b->Pull();
        return LONG(n);
    }
    size_t stride = DdbStride(*b);
    std::vector<uint8_t> tmp(stride);
    size_t done = 0;
    for (int y = 0; y < b->height && done + stride <= cb; ++y) {
        DdbToPixels(*b, static_cast<const uint8_t*>(bits) + done, 0, b->surf.Row(y));
        done += stride;
    }
    if (done < cb && done < stride * size_t(b->height)) { // a last partial row
        size_t rest = cb - done;
        std::memcpy(tmp.data(), static_cast<const uint8_t*>(bits) + done, rest);
        int y = int(done / stride);
        // The row is packed from its current pixels and then its beginning is overwritten with the
        // new bytes, so pixels beyond them keep their colours. With a stride of 4 and cb = 6, row
        // 1 changes in its first 2 bytes.
        PixelsToDdb(*b, b->surf.Row(y), 0, tmp.data());
        std::memcpy(tmp.data(), static_cast<const uint8_t*>(bits) + done, rest);
        DdbToPixels(*b, tmp.data(), 0, b->surf.Row(y));
        done = cb;
    }
    return LONG(done);
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID bits, LPBITMAPINFO bmi,
                     UINT usage) {
    (void)usage;
    Guard g(Lock());
    if (!DCOf(hdc))
        return 0;
    auto b = FindAs<Bitmap>(hbm, Kind::Bitmap);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& ih = bmi->bmiHeader;
    // Without a buffer and with a depth of 0 the call is a query: the header is filled from the
    // bitmap and no colour table is written.
    if (!bits && ih.biBitCount == 0) {
        ih.biWidth = b->width;
        ih.biHeight = b->dib ? b->bih.biHeight : b->height;
        ih.biPlanes = 1;
        ih.biBitCount = WORD(b->bpp);
        ih.biCompression = b->dib ? b->bih.biCompression : BI_RGB;
        ih.biSizeImage = DWORD(DibStride(b->width, b->bpp) * size_t(b->height));
        ih.biXPelsPerMeter = ih.biYPelsPerMeter = 0;
        ih.biClrUsed = ih.biClrImportant = 0;
        SetLastError(ERROR_SUCCESS);
        return b->height;
    }
    // requested format; the colour table is ours to fill for indexed depths
    DibFormat f;
    // The layout comes from the caller's header, but just the sign of its height is used. The line
    // count is the bitmap's own, and the width has to match exactly because rows are not cropped
    // or extended.
    f.width = ih.biWidth;
    f.bpp = ih.biBitCount;
    f.topDown = ih.biHeight < 0;
    f.height = b->height;
    f.compression = ih.biCompression;
    if (ih.biWidth != b->width ||
        (f.bpp != 1 && f.bpp != 4 && f.bpp != 8 && f.bpp != 16 && f.bpp != 24 && f.bpp != 32) ||
        (f.compression != BI_RGB && f.compression != BI_BITFIELDS) ||
        (f.compression == BI_BITFIELDS && f.bpp != 16 && f.bpp != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DefaultMasks(f);
    auto* table = reinterpret_cast<uint8_t*>(bmi) + ih.biSize;
    if (f.compression == BI_BITFIELDS)
        std::memcpy(f.masks, table, 12);
    if (f.bpp <= 8) {
        // A DIB section read at its own depth hands out its own colours, otherwise the standard
        // palette is used. WriteDibRow then matches pixels against exactly the table the caller
        // receives.
        if (b->dib && b->bpp == f.bpp && !b->colors.empty()) {
            for (auto& q : b->colors)
                f.palette.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 |
                                    q.rgbBlue);
        } else {
            f.palette = StandardPalette(f.bpp);
        }
        // The table is written at full size, four bytes per entry, so the caller must have room
        // for 1024 bytes at 8 bits even when fewer colours are in use.
        f.palette.resize(size_t(1) << f.bpp, 0);
        for (size_t i = 0; i < f.palette.size(); ++i) {
            RGBQUAD q{BYTE(f.palette[i]), BYTE(f.palette[i] >> 8), BYTE(f.palette[i] >> 16), 0};
            std::memcpy(table + i * 4, &q, 4);
        }
    }
    f.stride = DibStride(f.width, f.bpp);
    ih.biSizeImage = DWORD(f.stride * size_t(b->height));
    if (!bits) {
        SetLastError(ERROR_SUCCESS);
        return b->height;
    }
    if (b->Shadowed())
        b->Pull();
    UINT end = std::min<UINT>(UINT(b->height), start + cLines);
    if (start >= end) {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    // bits receive scan lines start .. end-1, counted from the bottom for bottom-up requests
    DibFormat band = f;
    // The band's height makes the lowest requested line land at the start of the buffer. For a
    // 10-row bitmap, bottom-up, start 2 and 3 lines: s = 2 reads surface row 7 and has bandY 2,
    // which WriteDibRow stores as row 3 - 1 - 2 = 0.
    band.height = int(end - start);
    for (UINT s = start; s < end; ++s) {
        int srcY = f.topDown ? int(s) : b->height - 1 - int(s);
        int bandY = f.topDown ? int(s - start) : band.height - 1 - int(s - start);
        WriteDibRow(band, static_cast<uint8_t*>(bits), bandY, b->surf.Row(srcY));
    }
    SetLastError(ERROR_SUCCESS);
    return int(end - start);
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* bits,
                     const BITMAPINFO* bmi, UINT usage) {
    Guard g(Lock());
    if (hdc && !DCOf(hdc))
        return 0;
    auto b = FindAs<Bitmap>(hbm, Kind::Bitmap);
    DibFormat f;
    if (!b || b->stock) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!bits || !ParseInfo(bmi, usage, f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<uint8_t> idx;
    const uint8_t* data = static_cast<const uint8_t*>(bits);
    if (f.compression == BI_RLE4 || f.compression == BI_RLE8) {
        if (!ExpandRle(f, bmi, data, idx)) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        // Compressed rows cannot be addressed separately, so the whole image is decoded and the
        // requested range of lines is replaced by all of them.
        start = 0;
        cLines = UINT(f.height);
    }
    // Just part of the bitmap may be replaced below, and the final Push rewrites the whole image.
    // Pulling first keeps what the application wrote directly to the other rows.
    if (b->Shadowed())
        b->Pull();
    UINT end = std::min<UINT>(UINT(f.height), start + cLines);
    int w = std::min(f.width, b->width);
    DibFormat band = f;
    band.height = int(end > start ? end - start : 0);
    std::vector<uint32_t> row(static_cast<size_t>(f.width));
    int done = 0;
    for (UINT s = start; s < end; ++s) {
        int bandY = f.topDown ? int(s - start) : band.height - 1 - int(s - start);
        int dstY = f.topDown ? int(s) : b->height - 1 - int(s);
        ReadDibRow(band, data, bandY, 0, f.width, row.data());
        ++done;
        if (dstY < 0 || dstY >= b->height)
            continue;
        uint32_t* d = b->surf.Row(dstY);
        for (int x = 0; x < w; ++x)
            d[x] = b->mono ? Quantize(row[size_t(x)]) : row[size_t(x)];
    }
    if (b->Shadowed())
        b->Push();
    SetLastError(ERROR_SUCCESS);
    return done;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    // There is no source context in this call, so operations whose result depends on one are
    // refused.
    if (UsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ClampCoords(x, y, w, h);
    // Here a negative size ends just before the given coordinate: x = 10 and w = -4 cover 6 to 9,
    // whereas Unmirror would cover 7 to 10.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    Drawing d(*dc);
    Target& t = d.t;
    RECT r{x + t.ox, y + t.oy, x + t.ox + w, y + t.oy + h};
    uint8_t r3 = uint8_t(rop >> 16);
    int rop2 = Rop2Of(r3);
    // An operation without a pattern ignores the colour passed, so 0 is as good as any and the
    // brush is not looked at.
    if (!UsesPattern(rop)) {
        FillBox(t, r, 0, rop2);
    } else if (dc->st.brush && dc->st.brush->style != BS_NULL) {
        FillBoxBrush(t, r, *dc->st.brush, dc->st, rop2);
    } else {
        FillBox(t, r, 0, rop2); // a null brush acts as black
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
    Guard g(Lock());
    auto dst = DCOf(hdcDest);
    if (!dst)
        return FALSE;
    rop &= ~(NOMIRRORBITMAP | CAPTUREBLT);
    ClampCoords(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
    // Operations without a source go to PatBlt before hdcSrc is looked up, so the source context
    // may be null for them. The sizes are passed on with their signs, and PatBlt applies its own
    // rule to negative ones.
    if (!UsesSource(rop)) {
        SetLastError(ERROR_SUCCESS);
        return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    }
    auto src = DCOf(hdcSrc);
    if (!src)
        return FALSE;
    bool flipX, flipY;
    UnmirrorStretch(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, flipX, flipY);
    SetLastError(ERROR_SUCCESS);
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0)
        return TRUE;

    Drawing sd(*src);
    SourceView sv{sd.t.s, sd.t.ox, sd.t.oy, sd.t.mono, nullptr};
    Drawing dd(*dst);
    Target& t = dd.t;
    SourceMap map;
    map.srcMono = sv.mono;
    map.dstMono = t.mono;
    // Expanding a monochrome source uses the destination's text and background colours; reducing a
    // colour source compares with the source context's background.
    map.fg = ToPixel(dst->st.textColor);
    map.bg = ToPixel(dst->st.bkColor);
    map.srcBk = ToPixel(src->st.bkColor);
    // the source as surface rectangle
    int sx0 = xSrc + sv.ox, sy0 = ySrc + sv.oy;
    RECT dr{xDest + t.ox, yDest + t.oy, xDest + t.ox + wDest, yDest + t.oy + hDest};
    // Source and destination count as the same surface when their pixel pointers match. The
    // snapshot copies the whole surface, top row first, and so has a row step equal to its width
    // even if the original runs backwards.
    bool same = sv.s.bits == t.s.bits;
    std::vector<uint32_t> copy;
    Surface ss = sv.s;
    if (same) { // overlapping copies read a snapshot
        copy.resize(size_t(ss.width) * ss.height);
        for (int y = 0; y < ss.height; ++y)
            std::memcpy(&copy[size_t(y) * ss.width], ss.Row(y), size_t(ss.width) * 4);
        ss = Surface{copy.data(), ss.width, ss.height, ss.width};
    }
    bool plain = wSrc == wDest && hSrc == hDest && !flipX && !flipY;
    uint8_t r3 = uint8_t(rop >> 16);
    if (plain) {
        // the part of the destination whose source lies inside the source surface
        RECT lim{dr.left + std::max(0, -sx0), dr.top + std::max(0, -sy0),
                 dr.left + std::min(wDest, ss.width - sx0),
                 dr.top + std::min(hDest, ss.height - sy0)};
        // Destination pixels without a source pixel are cut off and keep their contents. With sx0
        // = -3, a width of 10 and a source 5 wide, columns 3 to 7 remain and read source columns 0
        // to 4.
        RECT r{std::max(dr.left, lim.left), std::max(dr.top, lim.top),
               std::min(dr.right, lim.right), std::min(dr.bottom, lim.bottom)};
        if (r.left >= r.right || r.top >= r.bottom)
            return TRUE;
        int dx = sx0 - dr.left, dy = sy0 - dr.top;
        // A plain copy between surfaces of the same kind needs no per-pixel work. CopyPixels
        // requires separate buffers, which the snapshot above provides when both contexts share a
        // surface.
        if (r3 == 0xCC && map.Identity()) {
            ForEachClipped(t, r, [&](const RECT& p) {
                for (int y = p.top; y < p.bottom; ++y)
                    CopyPixels(t.s.Row(y) + p.left, ss.Row(y + dy) + p.left + dx,
                               size_t(p.right - p.left));
            });
            return TRUE;
        }
        Rop3Rect(t, dst->st, r, rop, [&](int x, int y) { return map(ss.Row(y + dy)[x + dx]); });
        return TRUE;
    }
    // stretching: tables of the source pixels of each visible destination column and row
    RECT vis{std::max(dr.left, t.box.left), std::max(dr.top, t.box.top),
             std::min(dr.right, t.box.right), std::min(dr.bottom, t.box.bottom)};
    if (vis.left >= vis.right || vis.top >= vis.bottom)
        return TRUE;
    StretchAxis ax = MapAxis(wSrc, wDest, flipX, vis.left - dr.left, vis.right - vis.left);
    StretchAxis ay = MapAxis(hSrc, hDest, flipY, vis.top - dr.top, vis.bottom - vis.top);
    int mode = dst->st.stretchMode;
    // COLORONCOLOR, and any mode where no axis shrinks, takes the one pixel under the centre
    bool combine = mode != COLORONCOLOR && (wSrc > wDest || hSrc > hDest);
    // Works on coordinates relative to the source rectangle and returns the colour already
    // converted for the destination, so combining modes mix converted pixels. False marks a point
    // outside the source surface.
    auto pixel = [&](int x, int y, uint32_t* v) {
        x += sx0;
        y += sy0;
        if (x < 0 || y < 0 || x >= ss.width || y >= ss.height)
            return false;
        *v = map(ss.Row(y)[x]);
        return true;
    };
    bool needP = UsesPattern(rop);
    ForEachClipped(t, vis, [&](const RECT& p) {
        for (int y = p.top; y < p.bottom; ++y) {
            uint32_t* row = t.s.Row(y);
            size_t iy = size_t(y - vis.top);
            for (int x = p.left; x < p.right; ++x) {
                size_t ix = size_t(x - vis.left);
                uint32_t s;
                bool ok = combine ? CombineBox(mode, ax.lo[ix], ax.hi[ix], ay.lo[iy], ay.hi[iy],
                                               pixel, &s)
                                  : pixel(ax.pick[ix], ay.pick[iy], &s);
                // Where no source pixel exists the destination stays as it is, in line with the
                // cut made for unstretched copies.
                if (!ok)
                    continue;
                uint32_t pat = needP ? PatternAt(dst->st, t, x, y) : 0;
                uint32_t v = r3 == 0xCC ? s : Mix3(r3, pat, s, row[x]);
                row[x] = t.mono ? Quantize(v) : v;
            }
        }
    });
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // Equal sizes on both sides make this a copy without stretching, even if negative: the two
    // mirrors cancel. With cx = -4, x = 10 and x1 = 20, pixels 17 to 20 go to 7 to 10.
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

// Returns the source height, made positive, also when clipping hides the whole result; 0 for an
// empty rectangle and GDI_ERROR for a bad context or bad image data.
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                         int wSrc, int hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage,
                         DWORD rop) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return int(GDI_ERROR);
    DibFormat f;
    if (!bits || !ParseInfo(bmi, usage, f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return int(GDI_ERROR);
    }
    std::vector<uint8_t> idx;
    const uint8_t* data = static_cast<const uint8_t*>(bits);
    if (f.compression == BI_RLE4 || f.compression == BI_RLE8) {
        if (!ExpandRle(f, bmi, data, idx)) {
            SetLastError(ERROR_INVALID_DATA);
            return int(GDI_ERROR);
        }
    }
    rop &= ~(NOMIRRORBITMAP | CAPTUREBLT);
    ClampCoords(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
    bool flipX, flipY;
    UnmirrorStretch(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, flipX, flipY);
    SetLastError(ERROR_SUCCESS);
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0)
        return 0;
    // source rows as top-down indexes: a bottom-up image counts ySrc from its bottom
    int topRow = f.topDown ? ySrc : f.height - ySrc - hSrc;
    Drawing d(*dc);
    Target& t = d.t;
    RECT dr{xDest + t.ox, yDest + t.oy, xDest + t.ox + wDest, yDest + t.oy + hDest};
    RECT vis{std::max(dr.left, t.box.left), std::max(dr.top, t.box.top),
             std::min(dr.right, t.box.right), std::min(dr.bottom, t.box.bottom)};
    if (vis.left >= vis.right || vis.top >= vis.bottom)
        return hSrc;
    uint8_t r3 = uint8_t(rop >> 16);
    bool needP = UsesPattern(rop);
    int mode = dc->st.stretchMode;
    bool combine = mode != COLORONCOLOR && (wSrc > wDest || hSrc > hDest);
    // the sampling tables over the visible part, in source image coordinates
    StretchAxis ax = MapAxis(wSrc, wDest, flipX, vis.left - dr.left, vis.right - vis.left);
    StretchAxis ay = MapAxis(hSrc, hDest, flipY, vis.top - dr.top, vis.bottom - vis.top);
    // MapAxis gives positions relative to the source run. Adding the offsets here turns them into
    // image coordinates, so the range tests below can compare directly with f.width and f.height.
    for (std::vector<int>* v : {&ax.pick, &ax.lo, &ax.hi})
        for (int& i : *v)
            i += xSrc;
    // For a bottom-up image 10 rows high with ySrc = 2 and hSrc = 3, topRow is 5, so rows 5 to 7
    // from the top are read.
    for (std::vector<int>* v : {&ay.pick, &ay.lo, &ay.hi})
        for (int& i : *v)
            i += topRow;
    std::vector<uint32_t> rowBuf(static_cast<size_t>(f.width));
    // rowBuf holds the decoded row named by cached. Both live outside the clipping callback, so
    // neighbouring rows and later pieces that need the same source row do not decode it again.
    int cached = -1;
    // A monochrome target is excluded because its pixels still have to be quantized.
    bool plainCopy = !combine && r3 == 0xCC && !t.mono;
    // combining modes decode each row of a box once, from its left end to boxRight
    std::vector<uint32_t> seg(static_cast<size_t>(f.width));
    int segY = -1, segX0 = 0, segX1 = 0, boxRight = 0;
    auto pixel = [&](int x, int y, uint32_t* v) {
        if (x < 0 || y < 0 || x >= f.width || y >= f.height)
            return false;
        // seg holds columns segX0 up to but not including segX1 of row segY. CombineBox walks each
        // row from left to right, so for a box over columns 4 to 7 the first request decodes all
        // four and the next three are served from seg.
        if (y != segY || x < segX0 || x >= segX1) {
            segY = y;
            segX0 = x;
            // At least one pixel is decoded, whatever boxRight says, and the end never passes the
            // image width, which ReadDibRow does not check itself.
            segX1 = std::max(x + 1, std::min(f.width, boxRight));
            ReadDibRow(f, data, y, x, segX1 - x, seg.data());
        }
        *v = seg[size_t(x - segX0)];
        return true;
    };
    ForEachClipped(t, vis, [&](const RECT& p) {
        // The remembered row is valid for the columns of one clip piece, so it starts afresh with
        // each piece.
        int lastSy = -1;
        const uint32_t* lastRow = nullptr;
        const int* cols = ax.pick.data() + (p.left - vis.left);
        for (int y = p.top; y < p.bottom; ++y) {
            size_t iy = size_t(y - vis.top);
            int sy = ay.pick[iy];
            uint32_t* row = t.s.Row(y);
            if (combine) {
                for (int x = p.left; x < p.right; ++x) {
                    size_t ix = size_t(x - vis.left);
                    uint32_t s;
                    // Must be set before CombineBox runs, as pixel uses it to decide how far to
                    // decode.
                    boxRight = ax.hi[ix];
                    if (!CombineBox(mode, ax.lo[ix], ax.hi[ix], ay.lo[iy], ay.hi[iy], pixel, &s))
                        continue;
                    uint32_t v = r3 == 0xCC
                                     ? s
                                     : Mix3(r3, needP ? PatternAt(dc->st, t, x, y) : 0, s, row[x]);
                    row[x] = t.mono ? Quantize(v) : v;
                }
                continue;
            }
            if (sy < 0 || sy >= f.height)
                continue;
            if (plainCopy && sy == lastSy) { // an enlarged row repeats the one above
                CopyPixels(row + p.left, lastRow + p.left, size_t(p.right - p.left));
                continue;
            }
            if (cached != sy) {
                ReadDibRow(f, data, sy, 0, f.width, rowBuf.data());
                cached = sy;
            }
            if (plainCopy) {
                for (int x = p.left; x < p.right; ++x) {
                    int sx = cols[x - p.left];
                    if (sx >= 0 && sx < f.width)
                        row[x] = rowBuf[size_t(sx)];
                }
                lastSy = sy;
                lastRow = row;
                continue;
            }
            for (int x = p.left; x < p.right; ++x) {
                int sx = cols[x - p.left];
                if (sx < 0 || sx >= f.width)
                    continue;
                uint32_t s = rowBuf[size_t(sx)];
                uint32_t v =
                    r3 == 0xCC ? s : Mix3(r3, needP ? PatternAt(dc->st, t, x, y) : 0, s, row[x]);
                row[x] = t.mono ? Quantize(v) : v;
            }
        }
    });
    return hSrc;
}

// Copies without scaling. bits holds just the lines from startScan on, so rows whose line was not
// supplied are skipped, which lets an image be sent in several bands. The return value is the
// number of lines in the band, whether or not they were visible.
int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                             UINT startScan, UINT cLines, const void* bits, const BITMAPINFO* bmi,
                             UINT usage) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return 0;
    DibFormat f;
    // Width and height are unsigned here; limiting them before the casts to int below keeps the
    // rectangle arithmetic in range. Compressed images are refused, as their lines cannot be
    // located one by one.
    if (!bits || !ParseInfo(bmi, usage, f) || f.compression == BI_RLE4 ||
        f.compression == BI_RLE8 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Drawing d(*dc);
    Target& t = d.t;
    DibFormat band = f;
    UINT lines = std::min<UINT>(cLines, UINT(f.height));
    band.height = int(lines);
    ClampCoords(xDest, yDest, xSrc, ySrc);
    RECT dr{xDest + t.ox, yDest + t.oy, xDest + t.ox + int(w), yDest + t.oy + int(h)};
    std::vector<uint32_t> row(static_cast<size_t>(f.width));
    ForEachClipped(t, dr, [&](const RECT& p) {
        for (int y = p.top; y < p.bottom; ++y) {
            int r = y - dr.top;
            // scan line number, from the bottom for bottom-up images
            int scan = f.topDown ? ySrc + r : ySrc + int(h) - 1 - r;
            int k = scan - int(startScan);
            if (k < 0 || k >= int(lines))
                continue;
            int bandY = f.topDown ? k : int(lines) - 1 - k;
            ReadDibRow(band, static_cast<const uint8_t*>(bits), bandY, 0, f.width, row.data());
            uint32_t* out = t.s.Row(y);
            for (int x = p.left; x < p.right; ++x) {
                int sx = xSrc + (x - dr.left);
                if (sx < 0 || sx >= f.width)
                    continue;
                out[x] = t.mono ? Quantize(row[size_t(sx)]) : row[size_t(sx)];
            }
        }
    });
    SetLastError(ERROR_SUCCESS);
    return int(lines);
}

} // extern "C"
