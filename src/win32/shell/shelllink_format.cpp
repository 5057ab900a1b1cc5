// The Windows shortcut binary format: a 76-byte header, an optional item identifier list (read
// past, never written), the link information with the volume and the local base path (or, for
// a \\server\share target, the network location and the path below the share), the
// counted strings (description, relative path, working folder, arguments, icon location) and
// the extra data blocks (read past; a terminal block is written). All numbers little-endian.
//
// Strings are written as UTF-16 (IsUnicode). The local base path is written in the system code
// page (UTF-8 here) and, when it is not plain ASCII, also as UTF-16 in the optional field.
#include "win32/kernel/utf8.h"
#include "win32/shell/shelllink_object.h"

#include <cstring>

namespace marvane::shell {
namespace {

constexpr DWORD kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum : DWORD {
    HasLinkTargetIDList = 1u << 0,
    HasLinkInfo = 1u << 1,
    HasName = 1u << 2,
    HasRelativePath = 1u << 3,
    HasWorkingDir = 1u << 4,
    HasArguments = 1u << 5,
    HasIconLocation = 1u << 6,
    IsUnicode = 1u << 7,
};
enum : DWORD {
    VolumeIDAndLocalBasePath = 1u << 0,
    CommonNetworkRelativeLinkAndPathSuffix = 1u << 1
};

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}
void Set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t used = 0;
        char32_t cp = utf8::Decode(s.data() + i, s.size() - i, &used);
        i += used ? used : 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Reads within the bytes it was given; any read past the end marks it failed.
class Reader {
public:
    Reader(const unsigned char* p, size_t n) : m_p(p), m_n(n) {}
    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t left() const { return m_ok ? m_n - m_pos : 0; }
    bool Need(size_t n) {
        if (!m_ok || n > m_n - m_pos)
            m_ok = false;
        return m_ok;
    }
    uint16_t U16() {
        if (!Need(2))
            return 0;
        uint16_t v = static_cast<uint16_t>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_p[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }
    uint64_t U64() {
        uint64_t lo = U32();
        return lo | (static_cast<uint64_t>(U32()) << 32);
    }
    const unsigned char* Bytes(size_t n) {
        if (!Need(n))
            return nullptr;
        const unsigned char* p = m_p + m_pos;
        m_pos += n;
        return p;
    }
    void Skip(size_t n) { Bytes(n); }

private:
    const unsigned char* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_ok = true;
};

void AppendUtf8(char32_t cp, std::string& out) {
    utf8::Encode(cp, out);
}

std::string FromUtf16(const unsigned char* p, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        char32_t u = static_cast<char32_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            char32_t low = static_cast<char32_t>(p[2 * i + 2] | (p[2 * i + 3] << 8));
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
                ++i;
                continue;
            }
        }
        AppendUtf8(u >= 0xD800 && u < 0xE000 ? utf8::kReplacement : u, out);
    }
    return out;
}

// System code page (UTF-8) bytes: malformed sequences become U+FFFD.
std::string FromAnsi(const unsigned char* p, size_t n) {
    std::string out;
    size_t i = 0;
    while (i < n) {
        size_t used = 0;
        char32_t cp = utf8::Decode(reinterpret_cast<const char*>(p) + i, n - i, &used);
        i += used ? used : 1;
        AppendUtf8(cp, out);
    }
    return out;
}

// A zero-terminated string at offset within [base, base + size); false when unterminated.
bool AnsiAt(const unsigned char* base, size_t size, size_t offset, std::string* out) {
    if (offset >= size)
        return false;
    const void* end = std::memchr(base + offset, 0, size - offset);
    if (!end)
        return false;
    size_t n = static_cast<const unsigned char*>(end) - (base + offset);
    *out = FromAnsi(base + offset, n);
    return true;
}

bool UnicodeAt(const unsigned char* base, size_t size, size_t offset, std::string* out) {
    if (offset >= size)
        return false;
    size_t units = 0;
    while (offset + 2 * units + 1 < size) {
        if (base[offset + 2 * units] == 0 && base[offset + 2 * units + 1] == 0) {
            *out = FromUtf16(base + offset, units);
            return true;
        }
        ++units;
    }
    return false;
}

void PutString(std::string& out, const std::string& s) {
    std::u16string w = ToUtf16(s);
    size_t n = w.size() > 0xFFFF ? 0xFFFF : w.size();
    Put16(out, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i)
        Put16(out, static_cast<uint16_t>(w[i]));
}

// A UNC target \\server\share\rest splits into the share and the rest; false otherwise.
bool SplitUnc(const std::string& path, std::string* share, std::string* rest) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() < 5 || !sep(path[0]) || !sep(path[1]) || path[2] == '.' || path[2] == '?')
        return false;
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string::npos || server == 2)
        return false;
    size_t shareEnd = path.find_first_of("\\/", server + 1);
    if (shareEnd == server + 1)
        return false;
    *share = path.substr(0, shareEnd);
    *rest = shareEnd == std::string::npos ? std::string() : path.substr(shareEnd + 1);
    return true;
}

void PutUtf16z(std::string& out, const std::string& s) {
    for (char16_t c : ToUtf16(s))
        Put16(out, static_cast<uint16_t>(c));
    Put16(out, 0);
}

// The network location block: the share's name, provider LanMan.
std::string NetworkBlock(const std::string& share) {
    const bool unicode = !IsAscii(share);
    std::string out;
    Put32(out, 0); // size, set below
    Put32(out, 2); // ValidNetType
    Put32(out, unicode ? 0x1C : 0x14);
    Put32(out, 0);          // no device
    Put32(out, 0x00020000); // WNNC_NET_LANMAN
    if (unicode) {
        Put32(out, 0);
        Put32(out, 0);
    }
    out += share;
    out += '\0';
    if (unicode) {
        Set32(out, 0x14, static_cast<uint32_t>(out.size()));
        PutUtf16z(out, share);
    }
    Set32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

std::string LinkInfo(const LinkData& link) {
    std::string share, suffix;
    const bool network = SplitUnc(link.path, &share, &suffix);
    const std::string local = network ? std::string() : link.path;
    const bool unicode = !IsAscii(local) || !IsAscii(suffix);
    const DWORD headerSize = unicode ? 0x24 : 0x1C;

    std::string body; // everything after the header, offsets counted from the block's start
    auto offset = [&] { return headerSize + static_cast<DWORD>(body.size()); };
    DWORD volumeOffset = 0, pathOffset = 0, networkOffset = 0, suffixOffset = 0;
    DWORD pathOffsetUnicode = 0, suffixOffsetUnicode = 0;
    if (!network) {
        // Volume: size, type, serial, label offset, label.
        volumeOffset = offset();
        std::string volume;
        Put32(volume, 0);
        Put32(volume, link.driveType);
        Put32(volume, link.driveSerial);
        Put32(volume, 0x10);
        volume += link.volumeLabel;
        volume += '\0';
        Set32(volume, 0, static_cast<uint32_t>(volume.size()));
        body += volume;
        pathOffset = offset();
        body += local;
        body += '\0';
    } else {
        networkOffset = offset();
        body += NetworkBlock(share);
    }
    suffixOffset = offset();
    body += suffix;
    body += '\0';
    if (unicode) {
        if (!network) {
            pathOffsetUnicode = offset();
            PutUtf16z(body, local);
        }
        suffixOffsetUnicode = offset();
        PutUtf16z(body, suffix);
    }

    std::string out;
    Put32(out, headerSize + static_cast<uint32_t>(body.size()));
    Put32(out, headerSize);
    Put32(out, network ? CommonNetworkRelativeLinkAndPathSuffix : VolumeIDAndLocalBasePath);
    Put32(out, volumeOffset);
    Put32(out, pathOffset);
    Put32(out, networkOffset);
    Put32(out, suffixOffset);
    if (unicode) {
        Put32(out, pathOffsetUnicode);
        Put32(out, suffixOffsetUnicode);
    }
    return out + body;
}

// The share name of a network location block at offset within the link information.
bool ReadNetwork(const unsigned char* p, size_t size, size_t offset, std::string* share) {
    if (offset >= size || size - offset < 0x14)
        return false;
    Reader r(p + offset, size - offset);
    DWORD blockSize = r.U32();
    r.U32(); // flags
    DWORD nameOffset = r.U32();
    r.U32(); // device
    r.U32(); // provider
    if (!r.ok() || blockSize < 0x14 || blockSize > size - offset)
        return false;
    if (nameOffset > 0x14) {
        DWORD nameOffsetUnicode = r.U32();
        if (r.ok() && nameOffsetUnicode != 0)
            return UnicodeAt(p + offset, blockSize, nameOffsetUnicode, share);
    }
    return AnsiAt(p + offset, blockSize, nameOffset, share);
}

// Reads the link information block; false when it is malformed.
bool ReadLinkInfo(const unsigned char* p, size_t size, LinkData* link) {
    Reader r(p, size);
    r.U32(); // size, checked by the caller
    DWORD headerSize = r.U32();
    DWORD flags = r.U32();
    DWORD volumeOffset = r.U32();
    DWORD pathOffset = r.U32();
    DWORD networkOffset = r.U32();
    DWORD suffixOffset = r.U32();
    DWORD pathOffsetUnicode = 0, suffixOffsetUnicode = 0;
    if (!r.ok() || headerSize < 0x1C || headerSize > size)
        return false;
    if (headerSize >= 0x24) {
        pathOffsetUnicode = r.U32();
        suffixOffsetUnicode = r.U32();
        if (!r.ok())
            return false;
    }
    std::string path, share, suffix;
    if (flags & VolumeIDAndLocalBasePath) {
        if (volumeOffset >= size || size - volumeOffset < 0x10)
            return false;
        Reader v(p + volumeOffset, size - volumeOffset);
        DWORD volumeSize = v.U32();
        link->driveType = v.U32();
        link->driveSerial = v.U32();
        DWORD labelOffset = v.U32();
        if (volumeSize < 0x10 || volumeSize > size - volumeOffset)
            return false;
        std::string label;
        if (labelOffset == 0x14) {
            DWORD unicodeLabel = v.U32();
            if (v.ok() && unicodeLabel < volumeSize)
                UnicodeAt(p + volumeOffset, volumeSize, unicodeLabel, &label);
        } else if (labelOffset < volumeSize) {
            AnsiAt(p + volumeOffset, volumeSize, labelOffset, &label);
        }
        link->volumeLabel = label;
        if (pathOffsetUnicode) {
            if (!UnicodeAt(p, size, pathOffsetUnicode, &path))
                return false;
        } else if (!AnsiAt(p, size, pathOffset, &path)) {
            return false;
        }
    }
    if ((flags & CommonNetworkRelativeLinkAndPathSuffix) &&
        !ReadNetwork(p, size, networkOffset, &share))
        return false;
    if (suffixOffsetUnicode)
        UnicodeAt(p, size, suffixOffsetUnicode, &suffix);
    else if (suffixOffset)
        AnsiAt(p, size, suffixOffset, &suffix);
    auto join = [](std::string a, const std::string& b) {
        if (!b.empty() && !a.empty() && a.back() != '\\' && a.back() != '/')
            a += '\\';
        return a + b;
    };
    link->networkPath = share.empty() ? std::string() : join(share, suffix);
    link->path = path.empty() ? link->networkPath : join(path, suffix);
    return true;
}

} // namespace

std::string EncodeShortcut(const LinkData& link) {
    DWORD flags = IsUnicode;
    if (!link.path.empty())
        flags |= HasLinkInfo;
    if (!link.description.empty())
        flags |= HasName;
    if (!link.relativePath.empty())
        flags |= HasRelativePath;
    if (!link.workingDirectory.empty())
        flags |= HasWorkingDir;
    if (!link.arguments.empty())
        flags |= HasArguments;
    if (!link.iconLocation.empty())
        flags |= HasIconLocation;

    std::string out;
    Put32(out, kHeaderSize);
    out.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
    Put32(out, flags);
    Put32(out, link.attributes);
    Put64(out, link.creationTime);
    Put64(out, link.accessTime);
    Put64(out, link.writeTime);
    Put32(out, link.fileSize);
    Put32(out, static_cast<uint32_t>(link.iconIndex));
    Put32(out, static_cast<uint32_t>(link.showCommand));
    Put16(out, link.hotkey);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    if (flags & HasLinkInfo)
        out += LinkInfo(link);
    if (flags & HasName)
        PutString(out, link.description);
    if (flags & HasRelativePath)
        PutString(out, link.relativePath);
    if (flags & HasWorkingDir)
        PutString(out, link.workingDirectory);
    if (flags & HasArguments)
        PutString(out, link.arguments);
    if (flags & HasIconLocation)
        PutString(out, link.iconLocation);
    Put32(out, 0); // terminal block
    return out;
}

bool DecodeShortcut(const unsigned char* data, size_t size, LinkData* result) {
    Reader r(data, size);
    if (r.U32() != kHeaderSize)
        return false;
    const unsigned char* clsid = r.Bytes(16);
    if (!clsid || std::memcmp(clsid, kLinkClsid, 16) != 0)
        return false;
    LinkData link;
    DWORD flags = r.U32();
    link.attributes = r.U32();
    link.creationTime = r.U64();
    link.accessTime = r.U64();
    link.writeTime = r.U64();
    link.fileSize = r.U32();
    link.iconIndex = static_cast<int>(r.U32());
    link.showCommand = static_cast<int>(r.U32());
    link.hotkey = r.U16();
    r.Skip(10);
    if (!r.ok())
        return false;
    // Readers treat any show command but these two as the normal one.
    if (link.showCommand != SW_SHOWMAXIMIZED && link.showCommand != SW_SHOWMINNOACTIVE)
        link.showCommand = SW_SHOWNORMAL;

    if (flags & HasLinkTargetIDList) {
        r.Skip(r.U16());
        if (!r.ok())
            return false;
    }
    if (flags & HasLinkInfo) {
        DWORD infoSize = r.U32();
        if (!r.ok() || infoSize < 0x1C || infoSize - 4 > r.left())
            return false;
        const unsigned char* info = data + r.pos() - 4;
        if (!ReadLinkInfo(info, infoSize, &link))
            return false;
        r.Skip(infoSize - 4);
    }
    std::string* strings[] = {&link.description, &link.relativePath, &link.workingDirectory,
                              &link.arguments, &link.iconLocation};
    const DWORD bits[] = {HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation};
    for (int i = 0; i < 5; ++i) {
        if (!(flags & bits[i]))
            continue;
        size_t count = r.U16();
        size_t bytes = (flags & IsUnicode) ? 2 * count : count;
        const unsigned char* p = r.Bytes(bytes);
        if (!p)
            return false;
        *strings[i] = (flags & IsUnicode) ? FromUtf16(p, count) : FromAnsi(p, count);
    }
    // Extra data blocks are not kept; a missing terminal block is tolerated.
    *result = std::move(link);
    return true;
}

} // namespace marvane::shell
