// FormatMessageA, wsprintfA and MulDiv.
#include "win32/format.h"
#include "win32/memory.h"
#include "win32/resources.h"
#include "win32/text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

struct SystemMessage {
    DWORD code;
    const char* text;
};

// English texts of the codes the system interface sets.
const SystemMessage kSystemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {9, "The storage control block address is invalid."},
    {10, "The environment is incorrect."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {12, "The access code is invalid."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {16, "The directory cannot be removed."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {24, "The program issued a command but the command length is incorrect."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of "
         "the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {63, "Your file waiting to be printed was deleted."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {129, "The %1 application cannot be run in Win32 mode."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {144, "The directory is not a subdirectory of the root directory."},
    {145, "The directory is not empty."},
    {157, "The segment is already discarded and cannot be locked."},
    {158, "The segment is already unlocked."},
    {160, "One or more arguments are not correct."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {230, "The pipe state is invalid."},
    {231, "All pipe instances are busy."},
    {232, "The pipe is being closed."},
    {233, "No process is on the other end of the pipe."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {298, "Too many posts were made to a semaphore."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for "
          "%2."},
    {487, "Attempt to access invalid address."},
    {535, "There is a process on other end of the pipe."},
    {536, "Waiting for a process to open the other end of the pipe."},
    {740, "The requested operation requires elevation."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application "
          "request."},
    {996, "Overlapped I/O event is not in a signaled state."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1004, "Invalid flags."},
    {1006, "The volume for a file has been externally altered so that the opened file is no "
           "longer valid."},
    {1008, "An attempt was made to reference a token that does not exist."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1022, "A notify change request is being completed and the information is not being "
           "returned in the caller's buffer. The caller now needs to enumerate the files to "
           "find the changes."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1132, "The base address or the file offset specified does not have the proper alignment."},
    {1155, "No application is associated with the specified file for this operation."},
    {1168, "Element not found."},
    {1175, "Unable to remove the file to be replaced."},
    {1176, "Unable to move the replacement file to the file to be replaced. The file to be "
           "replaced has retained its original name."},
    {1177, "Unable to move the replacement file to the file to be replaced. The file to be "
           "replaced has been renamed using the backup name."},
    {1223, "The operation was canceled by the user."},
    {1235, "The request was aborted."},
    {1337, "The security ID structure is invalid."},
    {1338, "The security descriptor structure is invalid."},
    {1400, "Invalid window handle."},
    {1401, "Invalid menu handle."},
    {1406, "Cannot create a top-level child window."},
    {1407, "Cannot find window class."},
    {1408, "Invalid window; it belongs to other thread."},
    {1404, "Invalid hook handle."},
    {1409, "Hot key is already registered."},
    {1410, "Class already exists."},
    {1411, "Class does not exist."},
    {1412, "Class still has open windows."},
    {1413, "Invalid index."},
    {1419, "Hot key is not registered."},
    {1421, "Control ID not found."},
    {1426, "Invalid hook procedure type."},
    {1427, "Invalid hook procedure."},
    {1442, "The window is not a child window."},
    {1444, "Invalid thread identifier."},
    {1460, "This operation returned because the timeout period expired."},
    {1462, "Incorrect size argument."},
    {1617, "The device has been removed."},
    {1629, "The data type of the value is not the one requested."},
    {1630, "Data of this type is not supported."},
    {1801, "The printer name is invalid."},
    {1812, "The specified image file did not contain a resource section."},
    {1813, "The specified resource type cannot be found in the image file."},
    {1814, "The specified resource name cannot be found in the image file."},
    {1815, "The specified resource language ID cannot be found in the image file."},
    {2000, "The pixel format is invalid."},
    {15106, "User stopped resource enumeration."},
    // The cryptographic services' codes (wincrypt.h).
    {0x80090001, "Bad UID."},
    {0x80090002, "Bad Hash."},
    {0x80090003, "Bad Key."},
    {0x80090004, "Bad Length."},
    {0x80090005, "Bad Data."},
    {0x80090008, "Invalid algorithm specified."},
    {0x80090009, "Invalid flags specified."},
    {0x8009000A, "Invalid type specified."},
    {0x8009000C, "Hash not valid for use in specified state."},
    {0x8009000E, "Insufficient memory available for the operation."},
    {0x8009000F, "Object already exists."},
    {0x80090010, "Access denied."},
    {0x80090011, "Object was not found."},
    {0x80090014, "Invalid provider type specified."},
    {0x80090016, "Keyset does not exist."},
    {0x80090017, "Provider type not defined."},
    {0x80090019, "The keyset is not defined."},
    {0x8009001B, "Provider type does not match registered value."},
    {0x8009001F, "The keyset parameter is invalid."},
    {0x80090020, "An internal error occurred."},
};

const char* SystemText(DWORD code) {
    for (const auto& m : kSystemMessages)
        if (m.code == code)
            return m.text;
    return nullptr;
}

// A message from a module's message table, in UTF-8; false when the table has no such id.
bool ModuleText(HMODULE module, DWORD id, std::string& out) {
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(1), RT_MESSAGETABLE);
    if (!res)
        return false;
    HGLOBAL h = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    auto* base = static_cast<const BYTE*>(LockResource(h));
    if (!base || size < 4)
        return false;
    auto rd32 = [&](DWORD off) {
        DWORD v;
        std::memcpy(&v, base + off, 4);
        return v;
    };
    DWORD blocks = rd32(0);
    if (blocks > (size - 4) / 12)
        return false;
    for (DWORD b = 0; b < blocks; ++b) {
        DWORD low = rd32(4 + 12 * b), high = rd32(8 + 12 * b), off = rd32(12 + 12 * b);
        if (id < low || id > high)
            continue;
        for (DWORD n = low; n <= id; ++n) {
            if (off + 4 > size)
                return false;
            WORD len, flags;
            std::memcpy(&len, base + off, 2);
            std::memcpy(&flags, base + off + 2, 2);
            if (len < 4 || off + len > size)
                return false;
            if (n == id) {
                const BYTE* text = base + off + 4;
                size_t bytes = len - 4u;
                out.clear();
                if (flags & 1) {
                    std::wstring w;
                    for (size_t i = 0; i + 1 < bytes; i += 2) {
                        wchar_t c = static_cast<wchar_t>(text[i] | text[i + 1] << 8);
                        if (!c)
                            break;
                        w += c;
                    }
                    int need = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0,
                                                   nullptr, nullptr);
                    out.resize(need > 0 ? need : 0);
                    if (need > 0)
                        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), out.data(), need,
                                            nullptr, nullptr);
                } else {
                    out.assign(reinterpret_cast<const char*>(text),
                               strnlen((const char*)text, bytes));
                }
                return true;
            }
            off += len;
        }
    }
    return false;
}

std::string WideToUtf8(const wchar_t* w) {
    if (!w)
        return "(null)";
    int need = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(need > 0 ? need - 1 : 0, '\0');
    if (need > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), need, nullptr, nullptr);
    return s;
}

// One conversion of the Windows printf dialect: "l" and no prefix are 32 bits, "I64" and "ll"
// 64 bits, "I" pointer-sized; S is a wide string. next() gives the next argument as a 64-bit
// value (its low bits when the argument is narrower). False for an unknown conversion.
bool FormatOne(const char*& p, const std::function<uint64_t()>& next, std::string& out) {
    std::string flags;
    while (*p && std::strchr("-+ #0", *p))
        flags += *p++;
    int width = -1, precision = -1;
    if (*p == '*') {
        width = static_cast<int>(next());
        ++p;
    } else if (*p >= '0' && *p <= '9') {
        width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
        ++p;
        precision = 0;
        if (*p == '*') {
            precision = static_cast<int>(next());
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                precision = precision * 10 + (*p++ - '0');
        }
    }
    int bits = 32;
    bool wide = false, narrow = false;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        bits = 64;
        p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
        p += 3;
    } else if (p[0] == 'I') {
        bits = 64;
        ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
        bits = 64;
        p += 2;
    } else if (p[0] == 'l' || p[0] == 'w') {
        wide = true;
        ++p;
    } else if (p[0] == 'h') {
        narrow = true;
        ++p;
    }
    char type = *p;
    if (!type)
        return false;
    ++p;
    std::string spec = "%" + flags;
    if (width >= 0)
        spec += std::to_string(width);
    if (precision >= 0)
        spec += "." + std::to_string(precision);
    char buf[128];
    switch (type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        uint64_t v = next();
        spec += "ll";
        spec += type;
        bool sign = type == 'd' || type == 'i';
        long long sv = bits == 64 ? static_cast<long long>(v) : static_cast<int32_t>(v);
        unsigned long long uv = bits == 64 ? v : static_cast<uint32_t>(v);
        if (narrow) {
            sv = static_cast<int16_t>(v);
            uv = static_cast<uint16_t>(v);
        }
        std::snprintf(buf, sizeof buf, spec.c_str(),
                      sign ? static_cast<unsigned long long>(sv) : uv);
        out += buf;
        return true;
    }
    case 'p': {
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(next()));
        out += buf;
        return true;
    }
    case 'c':
    case 'C': {
        uint32_t c = static_cast<uint32_t>(next());
        std::string s;
        if ((type == 'C') != narrow || wide) {
            wchar_t w[2] = {static_cast<wchar_t>(c), 0};
            s = WideToUtf8(w);
        } else {
            s.assign(1, static_cast<char>(c));
        }
        spec += "s";
        std::snprintf(buf, sizeof buf, spec.c_str(), s.c_str());
        out += buf;
        return true;
    }
    case 's':
    case 'S': {
        auto ptr = static_cast<uintptr_t>(next());
        std::string s;
        if ((type == 'S' && !narrow) || (type == 's' && wide))
            s = WideToUtf8(reinterpret_cast<const wchar_t*>(ptr));
        else
            s = ptr ? reinterpret_cast<const char*>(ptr) : "(null)";
        if (precision >= 0 && static_cast<size_t>(precision) < s.size())
            s.resize(precision);
        if (width > static_cast<int>(s.size())) {
            std::string pad(width - s.size(), ' ');
            s = flags.find('-') != std::string::npos ? s + pad : pad + s;
        }
        out += s;
        return true;
    }
    default:
        return false;
    }
}

// Reflows text for a maximum line width (0xFF: no new breaks); hard breaks are kept.
std::string Reflow(const std::string& text, unsigned width) {
    std::string out;
    size_t lineStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "\r\n") == 0) { // a hard break from %n
            out += "\r\n";
            lineStart = out.size();
            i += 2;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text.compare(j, 2, "\r\n") != 0)
            ++j;
        std::string word = text.substr(i, j - i);
        if (width != 0xFF && out.size() > lineStart &&
            out.size() - lineStart + word.size() > width) {
            while (out.size() > lineStart && out.back() == ' ')
                out.pop_back();
            out += "\r\n";
            lineStart = out.size();
        }
        out += word;
        i = j;
        if (i < text.size() && text[i] == ' ') {
            out += ' ';
            ++i;
        }
    }
    return out;
}

} // namespace

extern "C" {

MARVANE_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD,
                                        LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string message;
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        message = static_cast<const char*>(lpSource);
    } else {
        bool found = false;
        if (dwFlags & FORMAT_MESSAGE_FROM_HMODULE)
            found =
                ModuleText(static_cast<HMODULE>(const_cast<void*>(lpSource)), dwMessageId, message);
        if (!found && (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) {
            if (const char* t = SystemText(dwMessageId)) {
                message = t;
                message += "\r\n";
                found = true;
            }
        }
        if (!found) {
            SetLastError((dwFlags & (FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM))
                             ? ERROR_MR_MID_NOT_FOUND
                             : ERROR_INVALID_PARAMETER);
            return 0;
        }
    }

    // Arguments are read once, in order, as pointer-sized values, so inserts may repeat or come
    // in any order.
    std::vector<uint64_t> args;
    auto arg = [&](unsigned index) -> uint64_t {
        if (!Arguments)
            return 0;
        if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
            return reinterpret_cast<const DWORD_PTR*>(Arguments)[index - 1];
        while (args.size() < index)
            args.push_back(va_arg(*Arguments, uint64_t));
        return args[index - 1];
    };
    bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    unsigned width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    std::string out;
    const char* p = message.c_str();
    while (*p) {
        if (width && (*p == '\r' || *p == '\n')) { // ordinary breaks give way to the width
            if (*p == '\r' && p[1] == '\n')
                ++p;
            ++p;
            if (*p)
                out += ' ';
            continue;
        }
        if (*p != '%') {
            out += *p++;
            continue;
        }
        char c = p[1];
        if (c >= '1' && c <= '9') {
            if (ignoreInserts) {
                const char* q = p + 1;
                while (*q >= '0' && *q <= '9' && q - p <= 2)
                    ++q;
                if (*q == '!') {
                    const char* e = std::strchr(q + 1, '!');
                    q = e ? e + 1 : q;
                }
                out.append(p, q);
                p = q;
                continue;
            }
            unsigned n = static_cast<unsigned>(c - '0');
            p += 2;
            if (*p >= '0' && *p <= '9')
                n = n * 10 + static_cast<unsigned>(*p++ - '0');
            if (!Arguments) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            std::string spec = "s";
            if (*p == '!') {
                const char* e = std::strchr(p + 1, '!');
                if (!e) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                spec.assign(p + 1, e);
                p = e + 1;
            }
            unsigned next = n;
            const char* sp = spec.c_str();
            std::function<uint64_t()> fetch = [&] { return arg(next++); };
            if (!FormatOne(sp, fetch, out) || *sp) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            continue;
        }
        p += 2;
        switch (c) {
        case '0':
            p = message.c_str() + message.size();
            break;
        case 'n':
            out += "\r\n";
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\0':
            --p;
            break;
        default:
            out += c;
            break; // %%, %space, %., %! and any other character stand for it
        }
    }
    if (width)
        out = Reflow(out, width);

    DWORD length = static_cast<DWORD>(out.size());
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        DWORD cap = length + 1 > nSize ? length + 1 : nSize;
        auto* mem = static_cast<char*>(LocalAlloc(LMEM_FIXED, cap));
        if (!mem) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(mem, out.c_str(), length + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = mem;
        return length;
    }
    if (length + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, out.c_str(), length + 1);
    return length;
}

MARVANE_API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    if (!lpOut || !lpFmt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    va_list ap;
    va_copy(ap, arglist);
    std::function<uint64_t()> next = [&] { return va_arg(ap, uint64_t); };
    std::string out;
    for (const char* p = lpFmt; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += *p++;
            continue;
        }
        const char* start = p;
        if (!FormatOne(p, next, out)) { // an unknown conversion is copied as it stands
            p = start;
            if (*p)
                out += *p++;
        }
    }
    va_end(ap);
    constexpr size_t kMax = 1024;
    if (out.size() > kMax - 1)
        out.resize(kMax - 1);
    std::memcpy(lpOut, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

MARVANE_API int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list ap;
    va_start(ap, lpFmt);
    int n = wvsprintfA(lpOut, lpFmt, ap);
    va_end(ap);
    return n;
}

MARVANE_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0)
        return -1;
    long long num = static_cast<long long>(nNumber) * nNumerator;
    long long den = nDenominator;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    long long q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}

} // extern "C"
