#include "CUtil.h"

#include "win32/text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

CUtil::~CUtil() = default;

void CUtil::ChaineTCharVersChar(const char* src, char* dst) {
    std::memcpy(dst, src, std::strlen(src) + 1);
}

void CUtil::ChaineCharVersTChar(const char* src, char* dst) {
    ChaineTCharVersChar(src, dst);
}

void CUtil::ChaineTCharVersWChar(const char* src, wchar_t* dst) {
    MultiByteToWideChar(CP_ACP, 0, src, -1, dst, static_cast<int>(std::strlen(src) + 1));
}

void CUtil::ChaineWCharVersTChar(const wchar_t* src, char* dst) {
    size_t capacity = std::wcslen(src) + 1;
    if (WideCharToMultiByte(CP_ACP, 0, src, -1, dst, static_cast<int>(capacity), nullptr, nullptr) >
        0)
        return;
    // The UTF-8 form is longer than the buffer: keep whole characters that fit.
    size_t used = 0;
    for (const wchar_t* p = src; *p != 0; ++p) {
        char buf[8];
        int len = WideCharToMultiByte(CP_ACP, 0, p, 1, buf, sizeof buf, nullptr, nullptr);
        if (len <= 0 || used + static_cast<size_t>(len) + 1 > capacity)
            break;
        std::memcpy(dst + used, buf, static_cast<size_t>(len));
        used += static_cast<size_t>(len);
    }
    dst[used] = 0;
}

int CUtil::FindAfterPos(const char* text, const char* searched, int position) {
    if (text == nullptr || position < 0)
        return -1;
    size_t length = std::strlen(text);
    if (static_cast<size_t>(position) >= length)
        return -1;
    if (searched == nullptr)
        return -1;
    const char* tail = text + position;
    size_t searchedLen = std::strlen(searched);
    for (const char* p = tail; *p != 0; p = CharNextA(p)) {
        if (std::strncmp(p, searched, searchedLen) == 0)
            return position + static_cast<int>(p - tail);
    }
    return searchedLen == 0 ? position : -1;
}

void CUtil::ReplaceInString(char* text, char oldChar, char newChar) {
    if (text == nullptr || oldChar == 0)
        return;
    for (char* p = text; *p != 0;) {
        char* next = CharNextA(p);
        if (next - p == 1 && *p == oldChar)
            *p = newChar;
        p = next;
    }
}

bool ToHexa(const char* text, unsigned long& value) {
    uint32_t v = 0;
    value = 0;
    for (const char* p = text; *p != 0; ++p) {
        v *= 16;
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') {
            v += static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            v += static_cast<uint32_t>(c - 'A' + 10);
        } else {
            value = v;
            return false;
        }
    }
    value = v;
    return true;
}

unsigned long Calcul_CheckSum(const char* path, unsigned long start) {
    // Byte i of the name (after the last separator) is folded in at bits 8 * (i % 4), i counted
    // from the start of the path: whole groups of four bytes fold in as one little-endian word.
    uint32_t result = static_cast<uint32_t>(start);
    const size_t n = std::strlen(path);
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    size_t i = 0;
    for (int sep : {'/', '\\'})
        if (const void* at = memrchr(path, sep, n))
            i = std::max(i, static_cast<size_t>(static_cast<const char*>(at) - path) + 1);
    auto byte = [&](size_t k) { return static_cast<uint32_t>(p[k]) << (8 * (k % 4)); };
    for (; i < n && i % 4; ++i)
        result ^= byte(i);
    for (; i + 4 <= n; i += 4)
        result ^= byte(i) | byte(i + 1) | byte(i + 2) | byte(i + 3);
    for (; i < n; ++i)
        result ^= byte(i);
    return result;
}
