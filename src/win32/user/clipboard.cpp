// The clipboard: the process's contents as global memory blocks by format, text formats converted
// into one another, and the display's clipboard behind them (text as UTF-8 with LF line ends,
// device-independent bitmaps as PNG pictures).
#include "user_internal.h"

#include "win32/clipboard.h"
#include "win32/gdi.h"
#include "win32/memory.h"
#include "win32/process.h"
#include "win32/text.h"

#include "../backend/backend.h"

#include <png.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using marvane::backend::ClipKind;
using marvane::user::Fail;

namespace {

struct Entry {
    HANDLE mem = nullptr;
    bool synthesized = false; // made from another format; goes with it
};

struct State {
    std::mutex m;
    DWORD openTid = 0;
    HWND openWnd = nullptr;
    HWND owner = nullptr;
    bool changed = false; // emptied during this opening
    bool local = false;   // the process's own contents (not another program's)
    std::map<UINT, Entry> data;
    std::map<UINT, std::string> names; // registered formats
    DWORD sequence = 1;
    HWND viewer = nullptr;       // the first window of the viewer chain
    std::vector<HWND> listeners; // AddClipboardFormatListener
};

State& S() {
    static State* s = new State;
    return *s;
}

bool IsText(UINT f) {
    return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT;
}

HANDLE Block(const void* p, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n ? n : 1);
    if (!h)
        return nullptr;
    if (void* q = GlobalLock(h)) {
        if (n)
            std::memcpy(q, p, n);
        GlobalUnlock(h);
    }
    return h;
}

// The bytes of a block, or empty.
std::string Bytes(HANDLE h) {
    std::string out;
    if (!h)
        return out;
    SIZE_T n = GlobalSize(h);
    if (const void* p = GlobalLock(h)) {
        out.assign(static_cast<const char*>(p), n);
        GlobalUnlock(h);
    }
    return out;
}

// Narrow text of a block, to its terminator.
std::string NarrowOf(HANDLE h) {
    std::string b = Bytes(h);
    size_t z = b.find('\0');
    return z == std::string::npos ? b : b.substr(0, z);
}

std::string WideToNarrow(HANDLE h) {
    std::string b = Bytes(h);
    std::wstring w(b.size() / sizeof(wchar_t), L'\0');
    std::memcpy(w.data(), b.data(), w.size() * sizeof(wchar_t));
    size_t z = w.find(L'\0');
    if (z != std::wstring::npos)
        w.resize(z);
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)std::max(0, n), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), out.data(), n, nullptr, nullptr);
    return out;
}

HANDLE NarrowBlock(const std::string& s) {
    return Block(s.c_str(), s.size() + 1);
}

HANDLE WideBlock(const std::string& s) {
    int n = s.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::vector<wchar_t> w((size_t)std::max(0, n) + 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), n);
    return Block(w.data(), w.size() * sizeof(wchar_t));
}

std::string ToLf(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

std::string ToCrLf(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            out += '\r';
        out += s[i];
    }
    return out;
}

// ---- Pictures: CF_DIB <-> PNG
// --------------------------------------------------------------------

// A packed DIB as straight RGBA rows, top-down. False for kinds it does not read.
bool DibToRgba(const std::string& dib, int* width, int* height, std::vector<uint8_t>* rgba) {
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER bh;
    std::memcpy(&bh, dib.data(), sizeof bh);
    if (bh.biSize < sizeof(BITMAPINFOHEADER) || bh.biWidth <= 0 || bh.biHeight == 0 ||
        bh.biWidth > 32768 || bh.biHeight > 32768 || bh.biHeight < -32768)
        return false;
    int bpp = bh.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    if (bh.biCompression != BI_RGB && !(bh.biCompression == BI_BITFIELDS && bpp == 32))
        return false;
    int w = bh.biWidth, h = bh.biHeight < 0 ? -bh.biHeight : bh.biHeight;
    bool topDown = bh.biHeight < 0;
    size_t off = bh.biSize;
    uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    if (bh.biCompression == BI_BITFIELDS) {
        if (bh.biSize == sizeof(BITMAPINFOHEADER)) {
            if (dib.size() < off + 12)
                return false;
            std::memcpy(masks, dib.data() + off, 12);
            off += 12;
        } else {
            std::memcpy(masks, dib.data() + 40, 12); // the masks of the longer headers
        }
    }
    size_t colors = bpp <= 8 ? (bh.biClrUsed ? bh.biClrUsed : (1u << bpp)) : 0;
    if (colors > 256)
        return false;
    const uint8_t* pal = reinterpret_cast<const uint8_t*>(dib.data()) + off;
    off += colors * 4;
    size_t stride = (((size_t)w * bpp + 31) / 32) * 4;
    if (dib.size() < off + stride * h)
        return false;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib.data()) + off;
    rgba->assign((size_t)w * h * 4, 0);
    auto shiftOf = [](uint32_t m) {
        int s = 0;
        while (m && !(m & 1)) {
            m >>= 1;
            s++;
        }
        return s;
    };
    bool anyAlpha = false;
    for (int y = 0; y < h; y++) {
        const uint8_t* row = bits + stride * (topDown ? y : h - 1 - y);
        uint8_t* out = rgba->data() + (size_t)y * w * 4;
        for (int x = 0; x < w; x++) {
            uint8_t r, g, b, a = 255;
            if (bpp <= 8) {
                int ppb = 8 / bpp;
                int idx = (row[x / ppb] >> ((ppb - 1 - x % ppb) * bpp)) & ((1 << bpp) - 1);
                if ((size_t)idx >= colors)
                    idx = 0;
                b = pal[idx * 4];
                g = pal[idx * 4 + 1];
                r = pal[idx * 4 + 2];
            } else if (bpp == 24) {
                b = row[x * 3];
                g = row[x * 3 + 1];
                r = row[x * 3 + 2];
            } else {
                uint32_t v;
                std::memcpy(&v, row + x * 4, 4);
                r = (uint8_t)((v & masks[0]) >> shiftOf(masks[0]));
                g = (uint8_t)((v & masks[1]) >> shiftOf(masks[1]));
                b = (uint8_t)((v & masks[2]) >> shiftOf(masks[2]));
                a = (uint8_t)(v >> 24);
                anyAlpha |= a != 0;
            }
            out[x * 4] = r;
            out[x * 4 + 1] = g;
            out[x * 4 + 2] = b;
            out[x * 4 + 3] = a;
        }
    }
    if (bpp == 32 && !anyAlpha) // the fourth byte unused: an opaque picture
        for (size_t i = 3; i < rgba->size(); i += 4)
            (*rgba)[i] = 255;
    *width = w;
    *height = h;
    return true;
}

bool DibToPng(const std::string& dib, std::string* png) {
    int w, h;
    std::vector<uint8_t> rgba;
    if (!DibToRgba(dib, &w, &h, &rgba))
        return false;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = (png_uint_32)w;
    img.height = (png_uint_32)h;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return false;
    png->assign(size, '\0');
    if (!png_image_write_to_memory(&img, png->data(), &size, 0, rgba.data(), 0, nullptr))
        return false;
    png->resize(size);
    return true;
}

// A PNG picture as a packed 32-bit bottom-up DIB (the fourth byte the alpha).
bool PngToDib(const std::string& png, std::string* dib) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size()))
        return false;
    img.format = PNG_FORMAT_BGRA;
    if (img.width == 0 || img.height == 0 || img.width > 32768 || img.height > 32768) {
        png_image_free(&img);
        return false;
    }
    size_t stride = (size_t)img.width * 4;
    std::vector<uint8_t> px(stride * img.height);
    // A negative row stride gives the bottom-up order.
    if (!png_image_finish_read(&img, nullptr, px.data() + stride * (img.height - 1),
                               -(png_int_32)stride, nullptr))
        return false;
    BITMAPINFOHEADER bh{};
    bh.biSize = sizeof bh;
    bh.biWidth = (LONG)img.width;
    bh.biHeight = (LONG)img.height;
    bh.biPlanes = 1;
    bh.biBitCount = 32;
    bh.biCompression = BI_RGB;
    bh.biSizeImage = (DWORD)px.size();
    dib->assign(reinterpret_cast<const char*>(&bh), sizeof bh);
    dib->append(reinterpret_cast<const char*>(px.data()), px.size());
    return true;
}

// ---- State helpers (lock held)
// -------------------------------------------------------------------

void FreeAll(State& s) {
    for (auto& [f, e] : s.data)
        if (e.mem)
            GlobalFree(e.mem);
    s.data.clear();
}

void DropSynthesized(State& s) {
    for (auto it = s.data.begin(); it != s.data.end();) {
        if (it->second.synthesized) {
            if (it->second.mem)
                GlobalFree(it->second.mem);
            it = s.data.erase(it);
        } else {
            ++it;
        }
    }
}

bool OpenedHere(State& s) {
    return s.openTid != 0 && s.openTid == GetCurrentThreadId();
}

// Formats that can be given, own and made from others.
bool Available(State& s, UINT f) {
    if (s.data.count(f))
        return true;
    if (IsText(f))
        for (UINT t : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            if (s.data.count(t))
                return true;
    return false;
}

// Another program's contents in format f, fetched from the display (lock not held).
HANDLE Foreign(UINT f) {
    std::string got;
    if (IsText(f)) {
        if (!marvane::backend::Current().ClipboardFetch(ClipKind::Text, &got))
            return nullptr;
        got = ToCrLf(got);
        return f == CF_UNICODETEXT ? WideBlock(got) : NarrowBlock(got);
    }
    if (f == CF_DIB) {
        std::string dib;
        if (!marvane::backend::Current().ClipboardFetch(ClipKind::Image, &got) ||
            !PngToDib(got, &dib))
            return nullptr;
        return Block(dib.data(), dib.size());
    }
    return nullptr;
}

// The contents changed: the first viewer hears of it (and passes it on down the chain), the
// listeners get a posted notice. Called without the lock; the viewer is sent the message without
// waiting for it when it belongs to another thread.
void Changed() {
    State& s = S();
    HWND viewer;
    std::vector<HWND> listeners;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.viewer && !IsWindow(s.viewer))
            s.viewer = nullptr;
        viewer = s.viewer;
        listeners = s.listeners;
    }
    if (viewer)
        SendNotifyMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
    for (HWND h : listeners)
        PostMessageA(h, WM_CLIPBOARDUPDATE, 0, 0);
}

} // namespace

namespace marvane::user {

void ClipboardViewerGoes(HWND h) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    s.listeners.erase(std::remove(s.listeners.begin(), s.listeners.end(), h), s.listeners.end());
    if (s.viewer == h) // gone without leaving the chain: the windows after it cannot be reached
        s.viewer = nullptr;
}

bool ClipboardExport(ClipKind kind, std::string* out) {
    State& s = S();
    std::unique_lock<std::mutex> g(s.m);
    if (!s.local)
        return false;
    if (kind == ClipKind::Text) {
        auto u = s.data.find(CF_UNICODETEXT);
        if (u != s.data.end() && u->second.mem && !u->second.synthesized) {
            *out = ToLf(WideToNarrow(u->second.mem));
            return true;
        }
        for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}) {
            auto it = s.data.find(f);
            if (it != s.data.end() && it->second.mem) {
                *out = ToLf(f == CF_UNICODETEXT ? WideToNarrow(it->second.mem)
                                                : NarrowOf(it->second.mem));
                return true;
            }
        }
        return false;
    }
    auto it = s.data.find(CF_DIB);
    if (it == s.data.end() || !it->second.mem)
        return false;
    std::string dib = Bytes(it->second.mem);
    g.unlock();
    return DibToPng(dib, out);
}

void ClipboardLost() {
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.openTid && s.changed)
            return; // being filled right now: the process claims it again when it closes
        FreeAll(s);
        s.local = false;
        s.owner = nullptr;
        s.sequence++;
    }
    Changed();
}

} // namespace marvane::user

extern "C" {

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
    if (hWndNewOwner && !IsWindow(hWndNewOwner))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    if (s.openTid && s.openTid != GetCurrentThreadId())
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!s.openTid) {
        s.changed = false;
        if (!s.local)
            FreeAll(s); // another program's contents are read afresh
    }
    s.openTid = GetCurrentThreadId();
    s.openWnd = hWndNewOwner;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
    State& s = S();
    bool claim;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (!OpenedHere(s))
            return Fail(ERROR_CLIPBOARD_NOT_OPEN, FALSE);
        claim = s.changed;
        s.openTid = 0;
        s.openWnd = nullptr;
        s.changed = false;
        if (claim)
            s.sequence++;
    }
    if (claim) {
        marvane::backend::Current().ClipboardClaimed();
        Changed();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
    State& s = S();
    HWND oldOwner;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (!OpenedHere(s))
            return Fail(ERROR_CLIPBOARD_NOT_OPEN, FALSE);
        oldOwner = s.owner;
        FreeAll(s);
        s.owner = s.openWnd;
        s.changed = true;
        s.local = true;
    }
    if (oldOwner && IsWindow(oldOwner))
        SendMessageA(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    // An owner asked for a promised format may give it without opening.
    bool rendering = !OpenedHere(s) && s.owner && s.data.count(uFormat) && !s.data[uFormat].mem &&
                     GetWindowThreadProcessId(s.owner, nullptr) == GetCurrentThreadId();
    if (!OpenedHere(s) && !rendering)
        return Fail(ERROR_CLIPBOARD_NOT_OPEN, (HANDLE) nullptr);
    if (uFormat == 0)
        return Fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
    if (!s.changed && !rendering) {
        // Set without emptying: the process's contents grow by one format.
        if (!s.local) {
            FreeAll(s);
            s.local = true;
        }
        s.changed = true;
    }
    if (IsText(uFormat) || uFormat == CF_DIB)
        DropSynthesized(s);
    Entry& e = s.data[uFormat];
    if (e.mem && e.mem != hMem)
        GlobalFree(e.mem);
    e.mem = hMem;
    e.synthesized = false;
    SetLastError(ERROR_SUCCESS);
    return hMem ? hMem : (HANDLE) nullptr;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
    State& s = S();
    std::unique_lock<std::mutex> g(s.m);
    if (!OpenedHere(s))
        return Fail(ERROR_CLIPBOARD_NOT_OPEN, (HANDLE) nullptr);
    if (!s.local) {
        // Another program's clipboard, read through the display once per format and opening.
        auto it = s.data.find(uFormat);
        if (it != s.data.end())
            return it->second.mem;
        g.unlock();
        HANDLE h = Foreign(uFormat);
        g.lock();
        SetLastError(ERROR_SUCCESS);
        if (!h)
            return nullptr;
        if (s.local) { // the process filled it meanwhile
            GlobalFree(h);
            return nullptr;
        }
        s.data[uFormat] = Entry{h, true};
        return h;
    }
    auto it = s.data.find(uFormat);
    if (it != s.data.end() && !it->second.mem && s.owner) {
        // Promised: the owner renders it now.
        HWND owner = s.owner;
        g.unlock();
        SendMessageA(owner, WM_RENDERFORMAT, uFormat, 0);
        g.lock();
        it = s.data.find(uFormat);
    }
    if (it != s.data.end()) {
        SetLastError(ERROR_SUCCESS);
        return it->second.mem;
    }
    if (IsText(uFormat)) {
        for (UINT f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
            auto src = s.data.find(f);
            if (src == s.data.end() || !src->second.mem || f == uFormat)
                continue;
            std::string text =
                f == CF_UNICODETEXT ? WideToNarrow(src->second.mem) : NarrowOf(src->second.mem);
            HANDLE h = uFormat == CF_UNICODETEXT ? WideBlock(text) : NarrowBlock(text);
            if (!h)
                return Fail(ERROR_NOT_ENOUGH_MEMORY, (HANDLE) nullptr);
            s.data[uFormat] = Entry{h, true};
            SetLastError(ERROR_SUCCESS);
            return h;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    State& s = S();
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.local || s.data.count(format)) {
            SetLastError(ERROR_SUCCESS);
            return Available(s, format) ? TRUE : FALSE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    if (!IsText(format) && format != CF_DIB)
        return FALSE;
    std::string got;
    return marvane::backend::Current().ClipboardFetch(
               IsText(format) ? ClipKind::Text : ClipKind::Image, &got)
               ? TRUE
               : FALSE;
}

UINT WINAPI EnumClipboardFormats(UINT format) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    if (!OpenedHere(s))
        return Fail(ERROR_CLIPBOARD_NOT_OPEN, 0u);
    std::vector<UINT> list;
    for (auto& [f, e] : s.data)
        if (!e.synthesized || !s.local)
            list.push_back(f);
    if (s.local)
        for (UINT t : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            if (!s.data.count(t) && Available(s, t))
                list.push_back(t);
    SetLastError(ERROR_SUCCESS);
    if (format == 0)
        return list.empty() ? 0 : list[0];
    for (size_t i = 0; i + 1 < list.size(); i++)
        if (list[i] == format)
            return list[i + 1];
    return 0;
}

int WINAPI CountClipboardFormats(void) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    int n = 0;
    for (auto& [f, e] : s.data)
        n += !e.synthesized;
    if (s.local)
        for (UINT t : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            if (!s.data.count(t) && Available(s, t))
                n++;
    SetLastError(ERROR_SUCCESS);
    return n;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat) {
    if (!lpszFormat || !*lpszFormat)
        return Fail(ERROR_INVALID_PARAMETER, 0u);
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    for (auto& [id, name] : s.names)
        if (strcasecmp(name.c_str(), lpszFormat) == 0) {
            SetLastError(ERROR_SUCCESS);
            return id;
        }
    UINT id = 0xC000 + (UINT)s.names.size();
    if (id > 0xFFFF)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, 0u);
    s.names[id] = lpszFormat;
    SetLastError(ERROR_SUCCESS);
    return id;
}

int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount) {
    if (!lpszFormatName || cchMaxCount <= 0)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    auto it = s.names.find(format);
    if (it == s.names.end())
        return Fail(ERROR_INVALID_PARAMETER, 0);
    size_t n = std::min(it->second.size(), (size_t)cchMaxCount - 1);
    std::memcpy(lpszFormatName, it->second.data(), n);
    lpszFormatName[n] = 0;
    SetLastError(ERROR_SUCCESS);
    return (int)n;
}

HWND WINAPI GetClipboardOwner(void) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    SetLastError(ERROR_SUCCESS);
    return s.local ? s.owner : nullptr;
}

HWND WINAPI GetOpenClipboardWindow(void) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    SetLastError(ERROR_SUCCESS);
    return s.openTid ? s.openWnd : nullptr;
}

DWORD WINAPI GetClipboardSequenceNumber(void) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    return s.sequence;
}

HWND WINAPI SetClipboardViewer(HWND hWndNewViewer) {
    if (!IsWindow(hWndNewViewer))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
    State& s = S();
    HWND next;
    {
        std::lock_guard<std::mutex> g(s.m);
        next = s.viewer;
        s.viewer = hWndNewViewer;
    }
    SendMessageA(hWndNewViewer, WM_DRAWCLIPBOARD, 0, 0);
    SetLastError(ERROR_SUCCESS);
    return next;
}

HWND WINAPI GetClipboardViewer(void) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    SetLastError(ERROR_SUCCESS);
    return s.viewer;
}

BOOL WINAPI ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext) {
    if (!IsWindow(hWndRemove))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    State& s = S();
    HWND first;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.viewer == hWndRemove) {
            s.viewer = hWndNewNext;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        first = s.viewer;
    }
    SetLastError(ERROR_SUCCESS);
    if (!first || !IsWindow(first))
        return FALSE;
    return SendMessageA(first, WM_CHANGECBCHAIN, (WPARAM)hWndRemove, (LPARAM)hWndNewNext) != 0;
}

BOOL WINAPI AddClipboardFormatListener(HWND hwnd) {
    if (!IsWindow(hwnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    if (std::find(s.listeners.begin(), s.listeners.end(), hwnd) == s.listeners.end())
        s.listeners.push_back(hwnd);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI RemoveClipboardFormatListener(HWND hwnd) {
    if (!IsWindow(hwnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    auto it = std::find(s.listeners.begin(), s.listeners.end(), hwnd);
    if (it == s.listeners.end())
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    s.listeners.erase(it);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
