// The process-wide system image lists: one picture per icon name, the same index in the small
// (16 x 16) and the large (32 x 32) list, taken from the icon theme or, when the theme has none,
// from the library's own pictures (bitmap 129).
#include "shell_info.h"

#include "win32/kernel/module_table.h"
#include "win32/resources.h"

#include <cstring>
#include <map>
#include <mutex>

namespace marvane::shell {
namespace {

constexpr int kSmall = 16;
constexpr int kLarge = 32;

// One instance serves the whole process. The lock covers every other field, and the functions that
// take a Lists& expect it to be held. Both image lists must keep the same number of pictures in
// the same order, because byName stores one index for both.
struct Lists {
    std::mutex lock;
    HIMAGELIST small = nullptr;
    HIMAGELIST large = nullptr;
    std::map<std::string, int> byName;
    bool ownLoaded = false;
    std::vector<std::vector<uint32_t>> own; // the ten pictures of bitmap 129, 16 x 16
};

Lists& TheLists() {
    static auto* l = new Lists; // lives as long as the process: callers keep the handles
    return *l;
}

// Where a name falls back to in bitmap 129; -1 for the drawn page.
int OwnIndex(const std::string& name) {
    // Two names may share one picture, as the remote folder and the workgroup do. Names are
    // compared exactly.
    static const std::pair<const char*, int> map[] = {{"folder", 0},
                                                      {"folder-open", 1},
                                                      {"folder-remote", 2},
                                                      {"network-workgroup", 2},
                                                      {"user-desktop", 3},
                                                      {"computer", 4},
                                                      {"drive-removable-media", 5},
                                                      {"drive-harddisk", 6},
                                                      {"media-optical", 7},
                                                      {"preferences-system", 8},
                                                      {"folder-documents", 9}};
    for (auto& [n, i] : map)
        if (name == n)
            return i;
    return -1;
}

void LoadOwn(Lists& l) {
    // Set before the bitmap is loaded, so a failed load is not tried again; own then stays empty
    // and AddOwn draws the page instead.
    l.ownLoaded = true;
    HBITMAP bmp = LoadBitmapA((HINSTANCE)marvane::modules::Self(), MAKEINTRESOURCEA(129));
    if (!bmp)
        return;
    BITMAP info{};
    GetObjectA(bmp, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The strip's spare last column shows its background, which becomes transparent.
    COLORREF key = GetPixel(dc, info.bmWidth - 1, 0);
    // Only whole pictures are taken. A strip 161 pixels wide gives k from 0 to 9, and its last
    // column is left over as the background sample. A strip lower than 16 pixels gives none.
    for (int k = 0; (k + 1) * kSmall <= info.bmWidth && info.bmHeight >= kSmall; ++k) {
        std::vector<uint32_t> px(size_t(kSmall) * kSmall, 0);
        for (int y = 0; y < kSmall; ++y)
            for (int x = 0; x < kSmall; ++x) {
                COLORREF c = GetPixel(dc, k * kSmall + x, y);
                // Background pixels keep the value 0, which is fully transparent. Others become
                // opaque, with the channels reordered: a COLORREF holds red in its lowest byte,
                // while these pixels hold blue there.
                if (c != key)
                    px[size_t(y) * kSmall + x] = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) |
                                                 (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
            }
        l.own.push_back(std::move(px));
    }
    // The bitmap has to leave the device context before it is deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

// A white sheet with a folded corner: the picture of a document.
std::vector<uint32_t> Page(int size) {
    std::vector<uint32_t> px(size_t(size) * size, 0);
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, grey = 0xFF808080u;
    // The margins scale with the size. For 16 the sheet spans columns 3 to 12 and rows 1 to 14
    // with a fold of 4; for 32 it spans 6 to 25 and 2 to 29 with a fold of 8.
    int l = size * 3 / 16, r = size * 13 / 16 - 1, t = size / 16, b = size * 15 / 16 - 1;
    int fold = size / 4;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            // fx and fy count from the point where the fold begins on the top edge. Pixels with fx
            // above fy lie outside the diagonal, the diagonal itself is black, and the triangle
            // below it down to the fold's height is grey.
            int fx = x - (r - fold), fy = y - t;
            if (fx > fy)
                continue; // cut corner
            bool edge = x == l || x == r || y == t || y == b || fx == fy;
            uint32_t c = edge ? black : white;
            if (!edge && fx >= 0 && fy < fold)
                c = grey;
            px[size_t(y) * size + x] = c;
        }
    return px;
}

// Takes the nearest source pixel without blending. From 16 to 32, columns 0 and 1 both read source
// column 0, and column 31 reads 15, so each pixel becomes a block of two by two.
std::vector<uint32_t> Double(const std::vector<uint32_t>& src, int from, int to) {
    std::vector<uint32_t> out(size_t(to) * to);
    for (int y = 0; y < to; ++y)
        for (int x = 0; x < to; ++x)
            out[size_t(y) * to + x] = src[size_t(y * from / to) * from + x * from / to];
    return out;
}

// px must hold size * size pixels, as the copy below takes its length from px and not from the
// bitmap. The caller owns the icon returned; null means that one of the GDI objects could not be
// made.
HICON IconFromPixels(const std::vector<uint32_t>& px, int size) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = size;
    // A negative height makes the bitmap top-down, so its rows are in the same order as those of
    // px and one memcpy is enough.
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color || !bits) {
        if (color)
            DeleteObject(color);
        return nullptr;
    }
    std::memcpy(bits, px.data(), px.size() * sizeof(uint32_t));
    GdiFlush();
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&ii) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not the icon was
    // made.
    DeleteObject(color);
    if (mask)
        DeleteObject(mask);
    return icon;
}

bool AddPixels(HIMAGELIST list, const std::vector<uint32_t>& px, int size) {
    HICON icon = IconFromPixels(px, size);
    if (!icon)
        return false;
    // The call returns the new index, or -1 on failure. The list keeps its own copy of the
    // picture, so the icon can be destroyed at once.
    bool ok = ImageList_AddIcon(list, icon) >= 0;
    DestroyIcon(icon);
    return ok;
}

// Makes both lists or neither. A failure resets both handles to null, which is why testing small
// alone is enough and why a later call tries again.
bool MakeLists(Lists& l) {
    if (l.small)
        return true;
    l.small = ImageList_Create(kSmall, kSmall, ILC_COLOR32 | ILC_MASK, 16, 8);
    l.large = ImageList_Create(kLarge, kLarge, ILC_COLOR32 | ILC_MASK, 16, 8);
    if (!l.small || !l.large) {
        if (l.small)
            ImageList_Destroy(l.small);
        if (l.large)
            ImageList_Destroy(l.large);
        l.small = l.large = nullptr;
        return false;
    }
    return true;
}

// Adds the theme's pictures of a name, or returns false when the theme has none.
bool AddThemed(Lists& l, const std::string& name) {
    std::vector<uint32_t> small, large;
    // Both sizes have to be found and loaded before either list is touched; a theme with only one
    // of them counts as having none.
    std::string fs = LookupIcon(name, kSmall), fl = LookupIcon(name, kLarge);
    if (fs.empty() || fl.empty() || !LoadPng(fs, kSmall, small) || !LoadPng(fl, kLarge, large))
        return false;
    // The count before adding is the index the small picture will get. If the large one then
    // fails, removing that index brings the two lists back to equal length.
    int before = ImageList_GetImageCount(l.small);
    if (!AddPixels(l.small, small, kSmall))
        return false;
    if (!AddPixels(l.large, large, kLarge)) {
        ImageList_Remove(l.small, before);
        return false;
    }
    return true;
}

bool AddOwn(Lists& l, const std::string& name) {
    if (!l.ownLoaded)
        LoadOwn(l);
    int k = OwnIndex(name);
    // A name without a picture of its own, or one beyond the pictures actually loaded, gets the
    // page. The large form of a loaded picture is the small one doubled, while the page is drawn
    // anew at 32 pixels.
    std::vector<uint32_t> small = k >= 0 && k < (int)l.own.size() ? l.own[(size_t)k] : Page(kSmall);
    std::vector<uint32_t> large =
        k >= 0 && k < (int)l.own.size() ? Double(small, kSmall, kLarge) : Page(kLarge);
    int before = ImageList_GetImageCount(l.small);
    if (!AddPixels(l.small, small, kSmall))
        return false;
    if (!AddPixels(l.large, large, kLarge)) {
        ImageList_Remove(l.small, before);
        return false;
    }
    return true;
}

// Needs the lock held and the lists made. The index is the count before adding, which becomes the
// position of the new picture in both lists. A failure is not remembered, so the same name can be
// asked for again later with the fallback allowed.
int IndexLocked(Lists& l, const std::string& name, bool ownFallback) {
    auto it = l.byName.find(name);
    if (it != l.byName.end())
        return it->second;
    int index = ImageList_GetImageCount(l.small);
    if (AddThemed(l, name) || (ownFallback && AddOwn(l, name))) {
        l.byName[name] = index;
        return index;
    }
    return -1;
}

} // namespace

int SystemIconIndex(const std::vector<std::string>& names) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> g(l.lock);
    if (names.empty() || !MakeLists(l))
        return -1;
    // The first name the theme has wins; the names before it share its picture.
    for (size_t k = 0; k < names.size(); ++k) {
        int i = IndexLocked(l, names[k], false);
        if (i < 0)
            continue;
        // If only the second of two names is in the theme, at index 5, the first is stored with 5
        // as well, and the next call finds it without searching the theme.
        for (size_t j = 0; j < k; ++j)
            l.byName.emplace(names[j], i);
        return i;
    }
    // No name is in the theme, so only the first and preferred one may use the library's own
    // picture. Its index is remembered under that name.
    return IndexLocked(l, names.front(), true);
}

} // namespace marvane::shell

extern "C" {

// Returns the shared list itself, not a copy, and makes both lists on first use. A caller that
// destroyed the handle would break it for all others, since Lists goes on using it.
HIMAGELIST WINAPI MarvaneGetSystemImageList(BOOL bSmall) {
    using namespace marvane::shell;
    Lists& l = TheLists();
    std::lock_guard<std::mutex> g(l.lock);
    if (!MakeLists(l)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return bSmall ? l.small : l.large;
}
}
