// Window subclassing through a chain that one procedure in front of the window runs.
#include "win32/commctrl.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/user.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Entry {
    SUBCLASSPROC proc;
    UINT_PTR id;
    DWORD_PTR ref;
};

struct Chain {
    WNDPROC original = nullptr;
    std::vector<Entry> entries; // newest first
};

std::mutex& Mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::map<HWND, Chain>& Chains() {
    static auto* c = new std::map<HWND, Chain>; // never destroyed: windows may go at exit
    return *c;
}

// The entry each running subclass procedure of this thread is, innermost last.
struct Running {
    HWND h;
    SUBCLASSPROC proc;
    UINT_PTR id;
    size_t index;
    bool removed; // taken out of the chain while it runs: its successor now has its place
};
thread_local std::vector<Running> t_running;

LRESULT CALLBACK ChainProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

// Calls the entry at index, or the window's own procedure past the end.
LRESULT CallFrom(HWND h, size_t index, UINT m, WPARAM wp, LPARAM lp) {
    Entry e{};
    WNDPROC original = nullptr;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(Mutex());
        auto it = Chains().find(h);
        if (it == Chains().end())
            return DefWindowProcA(h, m, wp, lp);
        original = it->second.original;
        if (index < it->second.entries.size()) {
            e = it->second.entries[index];
            found = true;
        }
    }
    if (!found)
        return original ? CallWindowProcA(original, h, m, wp, lp) : DefWindowProcA(h, m, wp, lp);
    t_running.push_back(Running{h, e.proc, e.id, index, false});
    LRESULT r = e.proc(h, m, wp, lp, e.id, e.ref);
    t_running.pop_back();
    return r;
}

// Puts the window's own procedure back once no subclass is left, when nothing was put in
// front of the chain since.
void Unchain(HWND h) {
    WNDPROC original;
    {
        std::lock_guard<std::mutex> g(Mutex());
        auto it = Chains().find(h);
        if (it == Chains().end() || !it->second.entries.empty())
            return;
        if ((WNDPROC)GetWindowLongPtrA(h, GWLP_WNDPROC) != ChainProc)
            return; // another procedure wraps ours: it keeps passing through
        original = it->second.original;
        Chains().erase(it);
    }
    SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)original);
}

LRESULT CALLBACK ChainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    LRESULT r = CallFrom(h, 0, m, wp, lp);
    if (m == WM_NCDESTROY) { // the window goes, and its subclasses with it
        WNDPROC original = nullptr;
        {
            std::lock_guard<std::mutex> g(Mutex());
            auto it = Chains().find(h);
            if (it != Chains().end()) {
                original = it->second.original;
                Chains().erase(it);
            }
        }
        if (original && IsWindow(h) && (WNDPROC)GetWindowLongPtrA(h, GWLP_WNDPROC) == ChainProc)
            SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)original);
    }
    return r;
}

bool OwnWindow(HWND h) {
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(h, &pid);
    if (!tid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (tid != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

BOOL WINAPI SetWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass,
                              DWORD_PTR dwRefData) {
    if (!pfnSubclass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OwnWindow(hWnd))
        return FALSE;
    bool install = false;
    {
        std::lock_guard<std::mutex> g(Mutex());
        auto [it, fresh] = Chains().try_emplace(hWnd);
        Chain& c = it->second;
        for (Entry& e : c.entries)
            if (e.proc == pfnSubclass && e.id == uIdSubclass) {
                e.ref = dwRefData;
                SetLastError(ERROR_SUCCESS);
                return TRUE;
            }
        c.entries.insert(c.entries.begin(), Entry{pfnSubclass, uIdSubclass, dwRefData});
        install = fresh;
    }
    if (install) {
        WNDPROC original = (WNDPROC)SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)ChainProc);
        std::lock_guard<std::mutex> g(Mutex());
        Chains()[hWnd].original = original;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass,
                              DWORD_PTR* pdwRefData) {
    std::lock_guard<std::mutex> g(Mutex());
    auto it = Chains().find(hWnd);
    if (it != Chains().end())
        for (const Entry& e : it->second.entries)
            if (e.proc == pfnSubclass && e.id == uIdSubclass) {
                if (pdwRefData)
                    *pdwRefData = e.ref;
                return TRUE;
            }
    if (pdwRefData)
        *pdwRefData = 0;
    return FALSE;
}

BOOL WINAPI RemoveWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass) {
    {
        std::lock_guard<std::mutex> g(Mutex());
        auto it = Chains().find(hWnd);
        if (it == Chains().end())
            return FALSE;
        auto& v = it->second.entries;
        auto e = std::find_if(v.begin(), v.end(), [&](const Entry& x) {
            return x.proc == pfnSubclass && x.id == uIdSubclass;
        });
        if (e == v.end())
            return FALSE;
        size_t at = size_t(e - v.begin());
        v.erase(e);
        // running calls further down the chain keep their place
        for (Running& r : t_running)
            if (r.h == hWnd && r.index > at)
                r.index--;
            else if (r.h == hWnd && r.index == at && r.proc == pfnSubclass && r.id == uIdSubclass)
                r.removed = true;
    }
    Unchain(hWnd);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

LRESULT WINAPI DefSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    size_t next = 0;
    for (auto it = t_running.rbegin(); it != t_running.rend(); ++it)
        if (it->h == hWnd) {
            // after the running entry, found again in case the chain changed meanwhile
            std::lock_guard<std::mutex> g(Mutex());
            auto c = Chains().find(hWnd);
            next = it->removed ? it->index : it->index + 1;
            if (c != Chains().end()) {
                auto& v = c->second.entries;
                for (size_t i = 0; i < v.size(); ++i)
                    if (v[i].proc == it->proc && v[i].id == it->id) {
                        next = i + 1;
                        break;
                    }
            }
            break;
        }
    return CallFrom(hWnd, next, uMsg, wParam, lParam);
}

} // extern "C"
