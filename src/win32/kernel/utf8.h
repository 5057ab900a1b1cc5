#pragma once
// UTF-8 stepping, decoding and case mapping shared by the system interface.
#include <cstddef>
#include <cstdint>
#include <string>

namespace marvane::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// Length in bytes of the well-formed sequence starting at s (at most n bytes), or 0 when the
// bytes there are not a well-formed sequence. s[0] == 0 gives 1.
size_t SequenceLength(const unsigned char* s, size_t n);

// Decodes one character; malformed input yields U+FFFD and consumes one byte.
char32_t Decode(const char* s, size_t n, size_t* consumed);

// Appends the UTF-8 form of cp (U+FFFD for surrogates and values past U+10FFFF).
void Encode(char32_t cp, std::string& out);
size_t EncodedLength(char32_t cp);

// Appends the UTF-8 form of n UTF-16 code units (little-endian bytes, 2n of them); a surrogate
// without its partner becomes U+FFFD.
void AppendUtf16(const unsigned char* units, size_t n, std::string& out);

// Length of the character at s, stepping over whole sequences; a malformed byte counts as one.
inline size_t CharLength(const char* s) {
    if (*s == 0)
        return 0;
    size_t n = SequenceLength(reinterpret_cast<const unsigned char*>(s), 4);
    return n == 0 ? 1 : n;
}

char32_t ToUpper(char32_t cp);
char32_t ToLower(char32_t cp);

// Maps letters in place; a character whose mapping has another encoded length is kept.
void MapInPlace(char* s, size_t n, bool upper);

// Compares two texts character by character after folding case (ordinal on folded code points).
int CompareNoCase(const char* a, const char* b);

} // namespace marvane::utf8
