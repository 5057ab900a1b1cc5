#pragma once
// Text helpers of the owner-drawn controls: cuts that keep whole UTF-8 characters.
#include "win32/text.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace marvane::controls {

// Length in bytes of the longest start of s that holds at most maxBytes bytes and ends on a
// character boundary.
inline size_t PrefixLength(const char* s, size_t maxBytes) {
    size_t n = 0;
    while (s[n]) {
        size_t next = (size_t)(CharNextA(s + n) - s);
        if (next <= n || next > maxBytes)
            break;
        n = next;
    }
    return n;
}

// Removes the last character (a whole UTF-8 sequence) of s; nothing when s is empty.
inline void RemoveLastChar(std::string& s) {
    if (s.empty())
        return;
    const char* start = s.c_str();
    s.resize((size_t)(CharPrevA(start, start + s.size()) - start));
}

} // namespace marvane::controls
