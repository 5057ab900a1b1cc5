// Resource lookup in the .res data that modules carry, string loading and version records.
#include "win32/resources.h"
#include "win32/errors.h"
#include "win32/locale.h"
#include "win32/modules.h"

#include "win32/kernel/module_table.h"
#include "win32/kernel/utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// What an HRSRC points at: the bytes of one resource in its module's compiled data.
struct Record {
    const unsigned char* data = nullptr;
    DWORD size = 0;
};

std::mutex g_mutex;
std::map<std::pair<const void*, DWORD>, std::unique_ptr<Record>> g_records;
std::unordered_set<const Record*> g_known;

const MARVANE_RESOURCE_TABLE* LookUpTable(HMODULE module) {
    auto fn = reinterpret_cast<MARVANE_RESOURCE_TABLE_FN>(
        marvane::modules::FindSymbol(module, MARVANE_RESOURCE_TABLE_SYMBOL));
    const MARVANE_RESOURCE_TABLE* table = fn != nullptr ? fn() : nullptr;
    return table != nullptr && table->formatVersion == MARVANE_RESOURCE_TABLE_FORMAT &&
                   table->res != nullptr
               ? table
               : nullptr;
}

const MARVANE_RESOURCE_TABLE* TableOf(HMODULE module) {
    static const HMODULE selfModule = marvane::modules::Self();
    static const MARVANE_RESOURCE_TABLE* self = LookUpTable(selfModule);
    if (module != nullptr && module == selfModule)
        return self;
    return LookUpTable(module);
}

// A resource type or name: an identifier, or an upper-cased text ("#123" is identifier 123).
struct Key {
    bool isId = true;
    WORD id = 0;
    std::string text;
};

void Upper(std::string& s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool ParseKey(LPCSTR s, Key& key) {
    if (s == nullptr)
        return false;
    if (IS_INTRESOURCE(s)) {
        key.isId = true;
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(s));
        return true;
    }
    if (s[0] == '#' && s[1] != 0) {
        char* end = nullptr;
        unsigned long v = std::strtoul(s + 1, &end, 10);
        if (*end == 0 && v <= 0xFFFF) {
            key.isId = true;
            key.id = static_cast<WORD>(v);
            return true;
        }
    }
    key.isId = false;
    key.text = s;
    Upper(key.text);
    return true;
}

WORD Word(const unsigned char* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}

DWORD Dword(const unsigned char* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// One resource of a module's .res data.
struct Entry {
    Key type, name;
    WORD language = 0;
    const unsigned char* data = nullptr;
    DWORD size = 0;
};

// Reads an ordinal (0xFFFF, value) or a terminated UTF-16 name at p (before end); advances p.
bool ReadKey(const unsigned char*& p, const unsigned char* end, Key& key) {
    if (end - p < 2)
        return false;
    if (Word(p) == 0xFFFF) {
        if (end - p < 4)
            return false;
        key.isId = true;
        key.id = Word(p + 2);
        p += 4;
        return true;
    }
    const unsigned char* start = p;
    while (end - p >= 2 && Word(p) != 0)
        p += 2;
    if (end - p < 2)
        return false;
    key.isId = false;
    key.text.clear();
    marvane::utf8::AppendUtf16(start, static_cast<size_t>(p - start) / 2, key.text);
    Upper(key.text);
    p += 2;
    return true;
}

// Calls fn for every resource of the table, in the order the compiler wrote them; stops at the
// first malformed header.
template <typename Fn> void ForEach(const MARVANE_RESOURCE_TABLE* t, Fn fn) {
    const unsigned char* p = t->res;
    const unsigned char* end = t->res + t->resSize;
    while (end - p >= 32) {
        DWORD dataSize = Dword(p), headerSize = Dword(p + 4);
        if (headerSize < 24 || headerSize > static_cast<size_t>(end - p) ||
            dataSize > static_cast<size_t>(end - p) - headerSize)
            return;
        const unsigned char* h = p + 8;
        const unsigned char* hend = p + headerSize;
        Entry e;
        if (!ReadKey(h, hend, e.type) || !ReadKey(h, hend, e.name))
            return;
        while ((h - t->res) % 4 != 0)
            ++h;
        if (hend - h < 16)
            return;
        e.language = Word(h + 6);
        e.data = p + headerSize;
        e.size = dataSize;
        // The compiler's leading empty record has type 0.
        if (!(e.type.isId && e.type.id == 0) && !fn(e))
            return;
        size_t step = headerSize + dataSize;
        step = (step + 3) & ~size_t(3);
        if (step > static_cast<size_t>(end - p))
            return;
        p += step;
    }
}

bool Same(const Key& a, const Key& b) {
    return a.isId == b.isId && (a.isId ? a.id == b.id : a.text == b.text);
}

HRSRC Remember(const unsigned char* data, DWORD size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& slot = g_records[{data, size}];
    if (!slot) {
        slot = std::make_unique<Record>();
        slot->data = data;
        slot->size = size;
        g_known.insert(slot.get());
    }
    return reinterpret_cast<HRSRC>(slot.get());
}

const Record* Known(HRSRC h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* r = reinterpret_cast<const Record*>(h);
    return g_known.count(r) != 0 ? r : nullptr;
}

// Picks a language among the candidates (in table order). A request without a language takes
// the neutral one, then the user's language, its primary language, US English, then the first.
// A request for a language takes that language, then its primary language, then a neutral one.
const Entry* PickLanguage(const std::vector<Entry>& found, WORD wanted, bool any) {
    if (found.empty())
        return nullptr;
    auto exact = [&](WORD lang) -> const Entry* {
        for (const Entry& e : found)
            if (e.language == lang)
                return &e;
        return nullptr;
    };
    auto primary = [&](WORD lang) -> const Entry* {
        if (const Entry* e = exact(MAKELANGID(PRIMARYLANGID(lang), SUBLANG_DEFAULT)))
            return e;
        for (const Entry& e : found)
            if (PRIMARYLANGID(e.language) == PRIMARYLANGID(lang))
                return &e;
        return nullptr;
    };
    if (any || wanted == 0) {
        if (const Entry* e = exact(0))
            return e;
        DWORD saved = GetLastError();
        WORD user = GetUserDefaultLangID();
        SetLastError(saved);
        if (const Entry* e = exact(user))
            return e;
        if (const Entry* e = primary(user))
            return e;
        if (const Entry* e = exact(0x0409))
            return e;
        return &found.front();
    }
    if (const Entry* e = exact(wanted))
        return e;
    if (const Entry* e = primary(wanted))
        return e;
    return exact(0);
}

// Finds a resource; sets the last error either way.
const Entry* FindEntry(const MARVANE_RESOURCE_TABLE* t, const Key& type, const Key& name, WORD lang,
                       bool any, Entry& out) {
    bool typeSeen = false;
    std::vector<Entry> found;
    ForEach(t, [&](const Entry& e) {
        if (Same(type, e.type)) {
            typeSeen = true;
            if (Same(name, e.name))
                found.push_back(e);
        }
        return true;
    });
    const Entry* pick = PickLanguage(found, lang, any);
    if (pick == nullptr) {
        SetLastError(!typeSeen       ? ERROR_RESOURCE_TYPE_NOT_FOUND
                     : found.empty() ? ERROR_RESOURCE_NAME_NOT_FOUND
                                     : ERROR_RESOURCE_LANG_NOT_FOUND);
        return nullptr;
    }
    out = *pick;
    SetLastError(ERROR_SUCCESS);
    return &out;
}

HRSRC Find(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD lang, bool any) {
    Key type, name;
    if (!ParseKey(lpType, type) || !ParseKey(lpName, name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const MARVANE_RESOURCE_TABLE* t = TableOf(hModule);
    if (t == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    Entry e;
    if (FindEntry(t, type, name, lang, any, e) == nullptr)
        return nullptr;
    return Remember(e.data, e.size);
}

// The UTF-16 text of string uID (its units and count), from the block of 16 that holds it.
bool FindString(HMODULE module, UINT uID, const unsigned char*& units, size_t& count) {
    const MARVANE_RESOURCE_TABLE* t = TableOf(module);
    if (t == nullptr || uID > 0xFFFF)
        return false;
    Key type, name;
    type.id = 6;
    name.id = static_cast<WORD>(uID / 16 + 1);
    Entry e;
    DWORD saved = GetLastError();
    bool found = FindEntry(t, type, name, 0, true, e) != nullptr;
    SetLastError(saved);
    if (!found)
        return false;
    const unsigned char* p = e.data;
    const unsigned char* end = e.data + e.size;
    for (UINT i = 0; i <= uID % 16; ++i) {
        if (end - p < 2)
            return false;
        size_t n = Word(p);
        p += 2;
        if (static_cast<size_t>(end - p) < 2 * n)
            return false;
        if (i == uID % 16) {
            units = p;
            count = n;
            return n != 0;
        }
        p += 2 * n;
    }
    return false;
}

// UTF-8 copies of stored strings, for callers that take a pointer to the text; each is kept with
// the UTF-16 units it was made from, so that a module loaded again at the same place is seen.
const char* CachedText(const unsigned char* units, size_t count) {
    static std::map<const void*, std::pair<std::string, std::string>> cache;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string source(reinterpret_cast<const char*>(units), 2 * count);
    auto& slot = cache[units];
    if (slot.first != source || slot.second.empty()) {
        slot.first = source;
        slot.second.clear();
        marvane::utf8::AppendUtf16(units, count, slot.second);
    }
    return slot.second.c_str();
}

// ---- Version records (VS_VERSIONINFO)
// ------------------------------------------------------------
//
// A node: WORD length, WORD value length (bytes, or characters when the type is 1 for text),
// WORD type, the UTF-16 key, padding to 4, the value, padding to 4, then the child nodes.
// GetFileVersionInfoA returns the record, then at the next multiple of 4 the marker "MVU8", then
// a shadow area twice the record's size where the UTF-8 form of each text value stored at
// offset v of the record is found at offset 2v.
constexpr DWORD kShadowMagic = 0x3855564D; // "MVU8"

size_t Align4(size_t v) {
    return (v + 3) & ~size_t(3);
}

struct Node {
    size_t start = 0, end = 0; // offsets in the block
    WORD valueLength = 0, type = 0;
    std::string key;
    size_t value = 0, children = 0;
};

bool ReadNode(const unsigned char* base, size_t at, size_t limit, Node& n) {
    if (at + 6 > limit)
        return false;
    size_t length = Word(base + at);
    if (length < 6 || length > limit - at)
        return false;
    n.start = at;
    n.end = at + length;
    n.valueLength = Word(base + at + 2);
    n.type = Word(base + at + 4);
    size_t p = at + 6, k = p;
    while (p + 2 <= n.end && Word(base + p) != 0)
        p += 2;
    if (p + 2 > n.end)
        return false;
    n.key.clear();
    marvane::utf8::AppendUtf16(base + k, (p - k) / 2, n.key);
    n.value = std::min(Align4(p + 2), n.end);
    size_t bytes = n.type == 1 ? size_t(n.valueLength) * 2 : n.valueLength;
    n.children = std::min(Align4(n.value + std::min(bytes, n.end - n.value)), n.end);
    return true;
}

// Number of UTF-16 units of a text value (up to its terminator or the node's end).
size_t TextUnits(const unsigned char* base, const Node& n) {
    size_t count = 0;
    size_t limit = n.type == 1 ? size_t(n.valueLength) : (n.children - n.value) / 2;
    while (count < limit && n.value + 2 * count + 2 <= n.end && Word(base + n.value + 2 * count))
        ++count;
    return count;
}

template <typename Fn>
void WalkNodes(const unsigned char* base, const Node& parent, int depth, Fn fn) {
    if (depth > 8)
        return;
    size_t at = parent.children;
    Node child;
    while (at < parent.end && ReadNode(base, at, parent.end, child)) {
        fn(child);
        WalkNodes(base, child, depth + 1, fn);
        at = Align4(child.end);
    }
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

HMODULE ModuleForFile(LPCSTR name, bool& loaded) {
    loaded = false;
    if (name == nullptr || *name == 0)
        return nullptr;
    HMODULE m = GetModuleHandleA(name);
    if (m == nullptr) {
        m = LoadLibraryA(name);
        loaded = m != nullptr;
    }
    return m;
}

// The block GetFileVersionInfoA gives for a named module; empty when it has no record.
std::vector<unsigned char> VersionOf(LPCSTR name, DWORD& error) {
    bool loaded;
    HMODULE m = ModuleForFile(name, loaded);
    if (m == nullptr) {
        error = ERROR_FILE_NOT_FOUND;
        return {};
    }
    std::vector<unsigned char> block;
    const MARVANE_RESOURCE_TABLE* t = TableOf(m);
    Entry e;
    Key type, id;
    type.id = 16;
    id.id = VS_VERSION_INFO;
    Node root;
    if (t != nullptr && FindEntry(t, type, id, 0, true, e) != nullptr &&
        ReadNode(e.data, 0, e.size, root)) {
        size_t raw = root.end;
        size_t shadow = Align4(raw) + 4;
        block.assign(shadow + 2 * raw + 4, 0);
        std::memcpy(block.data(), e.data, raw);
        std::memcpy(block.data() + Align4(raw), &kShadowMagic, 4);
        WalkNodes(block.data(), root, 0, [&](const Node& n) {
            if (n.type != 1)
                return;
            std::string text;
            marvane::utf8::AppendUtf16(block.data() + n.value, TextUnits(block.data(), n), text);
            size_t room = 4 * TextUnits(block.data(), n) + 4;
            text.resize(std::min(text.size(), room - 1));
            std::memcpy(block.data() + shadow + 2 * n.value, text.c_str(), text.size() + 1);
        });
    } else {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    if (loaded)
        FreeLibrary(m);
    return block;
}

} // namespace

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return Find(hModule, lpType, lpName, 0, true);
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
    return Find(hModule, lpType, lpName, wLanguage, false);
}

BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc,
                               LONG_PTR lParam) {
    Key type;
    if (!ParseKey(lpType, type) || lpEnumFunc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const MARVANE_RESOURCE_TABLE* t = TableOf(hModule);
    if (t == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    // Names once each (a name may come in several languages): texts first in alphabetical
    // order, then identifiers in ascending order, as a resource directory lists them.
    std::vector<Key> names;
    ForEach(t, [&](const Entry& e) {
        if (Same(e.type, type) &&
            std::none_of(names.begin(), names.end(), [&](const Key& k) { return Same(k, e.name); }))
            names.push_back(e.name);
        return true;
    });
    if (names.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    std::stable_sort(names.begin(), names.end(), [](const Key& a, const Key& b) {
        if (a.isId != b.isId)
            return !a.isId;
        return a.isId ? a.id < b.id : a.text < b.text;
    });
    for (const Key& k : names) {
        LPSTR name = k.isId ? MAKEINTRESOURCEA(k.id) : const_cast<LPSTR>(k.text.c_str());
        if (!lpEnumFunc(hModule, lpType, name, lParam)) {
            SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
            return FALSE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    const Record* r = Known(hResInfo);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return const_cast<unsigned char*>(r->data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    SetLastError(ERROR_SUCCESS);
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    const Record* r = Known(hResInfo);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return r->size;
}

BOOL WINAPI FreeResource(HGLOBAL) {
    // Resources live as long as their module; there is nothing to release.
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const unsigned char* units = nullptr;
    size_t count = 0;
    bool found = FindString(reinterpret_cast<HMODULE>(hInstance), uID, units, count);
    if (cchBufferMax == 0) {
        const char* text = found ? CachedText(units, count) : nullptr;
        *reinterpret_cast<const char**>(lpBuffer) = text;
        if (text == nullptr) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        SetLastError(ERROR_SUCCESS);
        return static_cast<int>(std::strlen(text));
    }
    if (!found) {
        lpBuffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    std::string text;
    marvane::utf8::AppendUtf16(units, count, text);
    // Copy at most cchBufferMax - 1 bytes, never splitting a character.
    size_t limit = static_cast<size_t>(cchBufferMax) - 1;
    size_t n = 0;
    while (n < text.size()) {
        size_t len = marvane::utf8::CharLength(text.c_str() + n);
        if (n + len > limit)
            break;
        n += len;
    }
    std::memcpy(lpBuffer, text.data(), n);
    lpBuffer[n] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(n);
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle != nullptr)
        *lpdwHandle = 0;
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> blob = VersionOf(lptstrFilename, error);
    if (blob.empty()) {
        SetLastError(error == ERROR_SUCCESS ? ERROR_RESOURCE_TYPE_NOT_FOUND : error);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(blob.size());
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (lpData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> blob = VersionOf(lptstrFilename, error);
    if (blob.empty()) {
        SetLastError(error == ERROR_SUCCESS ? ERROR_RESOURCE_TYPE_NOT_FOUND : error);
        return FALSE;
    }
    if (dwLen < blob.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, blob.data(), blob.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    auto* base = static_cast<const unsigned char*>(pBlock);
    Node root;
    if (base == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr ||
        !ReadNode(base, 0, Word(base), root) || root.key != "VS_VERSION_INFO") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto answer = [&](const void* p, UINT len) {
        *lplpBuffer = const_cast<void*>(p);
        if (puLen != nullptr)
            *puLen = len;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    };
    // The path's parts, between backslashes (or slashes).
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = lpSubBlock;; ++c) {
        if (*c == '\\' || *c == '/' || *c == 0) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (*c == 0)
                break;
        } else {
            part += *c;
        }
    }
    Node n = root;
    for (const std::string& want : parts) {
        bool found = false;
        size_t at = n.children;
        Node child;
        while (at < n.end && ReadNode(base, at, n.end, child)) {
            if (EqualNoCase(child.key, want)) {
                found = true;
                break;
            }
            at = Align4(child.end);
        }
        if (!found) {
            *lplpBuffer = nullptr;
            if (puLen != nullptr)
                *puLen = 0;
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        n = child;
    }
    if (parts.empty())
        return answer(base + root.value,
                      std::min<UINT>(root.valueLength, root.children - root.value));
    if (n.type == 1) {
        DWORD magic = 0;
        std::memcpy(&magic, base + Align4(root.end), 4);
        if (magic != kShadowMagic) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const char* text = reinterpret_cast<const char*>(base + Align4(root.end) + 4 + 2 * n.value);
        return answer(text, static_cast<UINT>(std::strlen(text) + 1));
    }
    return answer(base + n.value,
                  static_cast<UINT>(n.children - n.value < n.valueLength ? n.children - n.value
                                                                         : n.valueLength));
}

} // extern "C"
