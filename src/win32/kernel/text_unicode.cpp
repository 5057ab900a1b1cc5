// IsTextUnicode: the tests that tell UTF-16 text (in either byte order) from 8-bit text.
#include "win32/errors.h"
#include "win32/text.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr bool IsControl(uint16_t w) {
    return w == 0x000D || w == 0x000A || w == 0x0020 || w == 0x3000 || w == 0x0009;
}

constexpr uint16_t Swap(uint16_t w) {
    return static_cast<uint16_t>((w >> 8) | (w << 8));
}

// Only the low byte (bytes of the reversed order swapped first) holds an ASCII character.
constexpr bool IsAscii16(uint16_t w) {
    return w >= 0x0001 && w <= 0x007F;
}

int Analyse(const uint8_t* p, int size) {
    int found = 0;
    if (size & 1)
        found |= IS_TEXT_UNICODE_ODD_LENGTH;
    for (int i = 0; i < size; ++i)
        if (p[i] == 0) {
            found |= IS_TEXT_UNICODE_NULL_BYTES;
            break;
        }
    int n = size / 2;
    if (n == 0)
        return found;
    auto word = [p](int i) { return static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8); };
    int first = 0;
    if (word(0) == 0xFEFF) {
        found |= IS_TEXT_UNICODE_SIGNATURE;
        first = 1;
    } else if (word(0) == 0xFFFE) {
        found |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;
        first = 1;
    }
    // A single 0 at the end is the text's terminator, not a character of it.
    int end = n > first && word(n - 1) == 0 ? n - 1 : n;
    bool ascii = end > first, reverseAscii = end > first;
    long lowMoves = 0, highMoves = 0;
    bool lowSeen[256] = {}, highSeen[256] = {};
    int lowKinds = 0, highKinds = 0;
    for (int i = first; i < end; ++i) {
        uint16_t w = word(i);
        ascii = ascii && IsAscii16(w);
        reverseAscii = reverseAscii && IsAscii16(Swap(w));
        lowKinds += !lowSeen[w & 0xFF];
        highKinds += !highSeen[w >> 8];
        lowSeen[w & 0xFF] = highSeen[w >> 8] = true;
        if (IsControl(w))
            found |= IS_TEXT_UNICODE_CONTROLS;
        if (IsControl(Swap(w)))
            found |= IS_TEXT_UNICODE_REVERSE_CONTROLS;
        if (w == 0x0000 || w == 0xFFFF || w == 0xFFFE || w == 0x0A0D)
            found |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
        if (i > first) {
            uint16_t prev = word(i - 1);
            lowMoves += std::abs((w & 0xFF) - (prev & 0xFF));
            highMoves += std::abs((w >> 8) - (prev >> 8));
        }
    }
    if (ascii)
        found |= IS_TEXT_UNICODE_ASCII16;
    if (reverseAscii)
        found |= IS_TEXT_UNICODE_REVERSE_ASCII16;
    // Characters of one script share their high byte: in UTF-16 text the high bytes take fewer
    // values and move far less from one character to the next than the low bytes do; in 8-bit
    // text both bytes of a pair are characters alike.
    if (highMoves * 3 < lowMoves && highKinds < lowKinds)
        found |= IS_TEXT_UNICODE_STATISTICS;
    if (lowMoves * 3 < highMoves && lowKinds < highKinds)
        found |= IS_TEXT_UNICODE_REVERSE_STATISTICS;
    return found;
}

} // namespace

extern "C" {

MARVANE_API BOOL WINAPI IsTextUnicode(const VOID* lpv, int iSize, LPINT lpiResult) {
    const int all = IS_TEXT_UNICODE_UNICODE_MASK | IS_TEXT_UNICODE_REVERSE_MASK |
                    IS_TEXT_UNICODE_NOT_UNICODE_MASK | IS_TEXT_UNICODE_NOT_ASCII_MASK;
    int asked = lpiResult ? *lpiResult & all : all;
    if (!lpv || iSize <= 0) {
        if (lpiResult)
            *lpiResult = 0;
        return FALSE;
    }
    int found = Analyse(static_cast<const uint8_t*>(lpv), iSize) & asked;
    if (lpiResult)
        *lpiResult = found;
    if (found & IS_TEXT_UNICODE_NOT_UNICODE_MASK)
        return FALSE;
    if (found & IS_TEXT_UNICODE_SIGNATURE)
        return TRUE;
    if (found & IS_TEXT_UNICODE_REVERSE_SIGNATURE)
        return FALSE;
    if (found & IS_TEXT_UNICODE_UNICODE_MASK)
        return TRUE;
    return (asked & IS_TEXT_UNICODE_UNICODE_MASK) == 0 && (found & IS_TEXT_UNICODE_REVERSE_MASK);
}
}
