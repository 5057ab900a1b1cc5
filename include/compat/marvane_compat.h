#pragma once
// What <windows.h> makes visible to ported code: the system interface with its generic names,
// the C library's string, memory and conversion functions, and the usual helper macros.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>

// The standard headers use the names min and max: they come before those macros are defined.
#include <algorithm>
#include <any>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <charconv>
#include <chrono>
#include <codecvt>
#include <complex>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <iomanip>
#include <ios>
#include <iosfwd>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <list>
#include <locale>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <ostream>
#include <queue>
#include <random>
#include <ranges>
#include <ratio>
#include <regex>
#include <scoped_allocator>
#include <set>
#include <shared_mutex>
#include <span>
#include <sstream>
#include <stack>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <valarray>
#include <variant>
#include <vector>
#include <semaphore>
#include <latch>
#include <barrier>
#include <stop_token>
#include <numbers>
#include <concepts>
#include <compare>
#include <source_location>

#include "marvane_generic.h"
#include "tchar.h"
#include "win32/windows.h"

#ifndef _countof
#define _countof(array) (sizeof(array) / sizeof((array)[0]))
#endif
#ifndef ZeroMemory
#define ZeroMemory(Destination, Length) std::memset((Destination), 0, (Length))
#define FillMemory(Destination, Length, Fill) std::memset((Destination), (Fill), (Length))
#define CopyMemory(Destination, Source, Length) std::memcpy((Destination), (Source), (Length))
#define MoveMemory(Destination, Source, Length) std::memmove((Destination), (Source), (Length))
#define SecureZeroMemory ZeroMemory
#endif
#ifndef NOMINMAX
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#endif

#ifndef UNREFERENCED_PARAMETER
#define UNREFERENCED_PARAMETER(P) (void)(P)
#endif
#ifndef _MAX_PATH
#define _MAX_PATH MAX_PATH
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
#endif

// The program's own entry, when it has one instead of an application object.
extern "C" int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// ---- Bounds-checked C library functions -----------------------------------------------------
// They return 0, or EINVAL/ERANGE with an empty destination when the arguments are not usable.
inline int strcpy_s(char* dest, size_t size, const char* src) {
    if (!dest || size == 0)
        return EINVAL;
    if (!src) {
        dest[0] = '\0';
        return EINVAL;
    }
    size_t n = std::strlen(src);
    if (n >= size) {
        dest[0] = '\0';
        return ERANGE;
    }
    std::memcpy(dest, src, n + 1);
    return 0;
}
inline int strcat_s(char* dest, size_t size, const char* src) {
    if (!dest || size == 0)
        return EINVAL;
    size_t have = strnlen(dest, size);
    if (have == size || !src) {
        dest[0] = '\0';
        return EINVAL;
    }
    size_t n = std::strlen(src);
    if (have + n >= size) {
        dest[0] = '\0';
        return ERANGE;
    }
    std::memcpy(dest + have, src, n + 1);
    return 0;
}
// count may be _TRUNCATE: as much as fits.
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
inline int strncpy_s(char* dest, size_t size, const char* src, size_t count) {
    if (!dest || size == 0)
        return EINVAL;
    if (!src) {
        dest[0] = '\0';
        return EINVAL;
    }
    size_t n = strnlen(src, count == _TRUNCATE ? size : count);
    if (n >= size) {
        if (count == _TRUNCATE) {
            std::memcpy(dest, src, size - 1);
            dest[size - 1] = '\0';
            return 80; // STRUNCATE
        }
        dest[0] = '\0';
        return ERANGE;
    }
    std::memcpy(dest, src, n);
    dest[n] = '\0';
    return 0;
}
inline int sprintf_s(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
inline int sprintf_s(char* dest, size_t size, const char* format, ...) {
    if (!dest || size == 0 || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dest, size, format, args);
    va_end(args);
    if (n < 0 || (size_t)n >= size) {
        dest[0] = '\0';
        return -1;
    }
    return n;
}
template <size_t N> int strcpy_s(char (&dest)[N], const char* src) {
    return strcpy_s(dest, N, src);
}
template <size_t N> int strcat_s(char (&dest)[N], const char* src) {
    return strcat_s(dest, N, src);
}
template <size_t N> int strncpy_s(char (&dest)[N], const char* src, size_t count) {
    return strncpy_s(dest, N, src, count);
}
template <size_t N, class... A> int sprintf_s(char (&dest)[N], const char* format, A... args) {
    return sprintf_s(dest, N, format, args...);
}
#ifndef _stricmp
#define _stricmp strcasecmp
#define _strnicmp strncasecmp
#define _strdup strdup
#define _snprintf snprintf
#define _vsnprintf vsnprintf
#endif
