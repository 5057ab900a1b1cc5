// Shell change notices within the process: registrations, notices and their delivery.
#include "win32/shellchange.h"

#include "shell_ids.h"
#include "win32/com.h"
#include "win32/errors.h"
#include "win32/kernel/paths.h"
#include "win32/process.h"
#include "win32/shellfolder.h"
#include "win32/user.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using marvane::shell::IdTexts;
using marvane::shell::MakeIdList;
using marvane::shell::PathOfIds;

// What old-style delivery keeps readable for a registration.
constexpr size_t kKeptNotices = 64;

struct Notice {
    LONG event = 0;
    PIDLIST_ABSOLUTE pidls[2] = {nullptr, nullptr};
    ~Notice() {
        CoTaskMemFree(pidls[0]);
        CoTaskMemFree(pidls[1]);
    }
};

struct Watch {
    bool all;         // a null list: everything
    std::string path; // the folder or item watched
    bool recursive;
};

struct Registration {
    HWND hwnd;
    int sources;
    LONG events;
    UINT msg;
    std::vector<Watch> watches;
    std::deque<std::unique_ptr<Notice>> kept; // old-style delivery
    std::vector<ULONG_PTR> pending;           // new-style notices not yet unlocked
};

std::mutex g_lock;
std::map<ULONG, Registration> g_regs;
ULONG g_nextId = 1;
std::map<ULONG_PTR, std::pair<ULONG, std::unique_ptr<Notice>>> g_locked; // by handle
ULONG_PTR g_nextHandle = 1;

std::string Trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string PathOfList(PCIDLIST_ABSOLUTE pidl) {
    std::vector<std::string> texts;
    if (!pidl || !IdTexts(pidl, texts) || texts.empty())
        return {};
    return Trimmed(PathOfIds(marvane::shell::DesktopPath(), texts));
}

std::string NativePath(const char* path) {
    std::string native;
    DWORD e = 0;
    if (!marvane::paths::ToNative(path, native, &e))
        native = path;
    return Trimmed(native);
}

// An item of a notice as a list in task memory, and the path it names ("" for none).
PIDLIST_ABSOLUTE Item(UINT type, LPCVOID item, LPCVOID other, bool first, std::string& path) {
    path.clear();
    switch (type) {
    case SHCNF_IDLIST:
        if (!item)
            return nullptr;
        path = PathOfList(static_cast<PCIDLIST_ABSOLUTE>(item));
        return reinterpret_cast<PIDLIST_ABSOLUTE>(ILClone(static_cast<PCUIDLIST_RELATIVE>(item)));
    case SHCNF_PATHA:
        if (!item)
            return nullptr;
        path = NativePath(static_cast<const char*>(item));
        return MakeIdList({path});
    case SHCNF_PRINTERA:
        return item ? MakeIdList({static_cast<const char*>(item)}) : nullptr;
    case SHCNF_DWORD: {
        if (!first)
            return nullptr;
        auto* d =
            static_cast<SHChangeDWORDAsIDList*>(CoTaskMemAlloc(sizeof(SHChangeDWORDAsIDList)));
        if (!d)
            return nullptr;
        d->cb = offsetof(SHChangeDWORDAsIDList, cbZero);
        d->dwItem1 = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(item));
        d->dwItem2 = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(other));
        d->cbZero = 0;
        return reinterpret_cast<PIDLIST_ABSOLUTE>(d);
    }
    default:
        return nullptr;
    }
}

bool Watches(const Watch& w, const std::string& path) {
    if (w.all)
        return true;
    if (path.empty())
        return false;
    if (path == w.path)
        return true;
    std::string prefix = w.path == "/" ? "/" : w.path + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    return w.recursive || path.find('/', prefix.size()) == std::string::npos;
}

bool Wants(const Registration& r, LONG event, const std::string& a, const std::string& b) {
    if (!(r.events & event) || !(r.sources & SHCNRF_ShellLevel))
        return false;
    for (const Watch& w : r.watches)
        if ((a.empty() && b.empty()) || Watches(w, a) || Watches(w, b))
            return true;
    return false;
}

std::unique_ptr<Notice> Copy(const Notice& n) {
    auto c = std::make_unique<Notice>();
    c->event = n.event;
    for (int i = 0; i < 2; ++i)
        if (n.pidls[i])
            c->pidls[i] = reinterpret_cast<PIDLIST_ABSOLUTE>(
                ILClone(reinterpret_cast<PCUIDLIST_RELATIVE>(n.pidls[i])));
    return c;
}

void Drop(ULONG id, Registration& r) {
    for (ULONG_PTR h : r.pending) {
        auto it = g_locked.find(h);
        if (it != g_locked.end() && it->second.first == id)
            g_locked.erase(it);
    }
}

} // namespace

extern "C" {

MARVANE_API void WINAPI SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1,
                                       LPCVOID dwItem2) {
    UINT type = uFlags & SHCNF_TYPE;
    Notice n;
    n.event = wEventId;
    std::string a, b;
    n.pidls[0] = Item(type, dwItem1, dwItem2, true, a);
    n.pidls[1] = Item(type, dwItem2, dwItem1, false, b);
    struct Message {
        HWND hwnd;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
    };
    std::vector<Message> out;
    {
        std::lock_guard<std::mutex> l(g_lock);
        for (auto& [id, r] : g_regs) {
            if (!Wants(r, wEventId, a, b))
                continue;
            std::unique_ptr<Notice> c = Copy(n);
            if (r.sources & SHCNRF_NewDelivery) {
                ULONG_PTR h = g_nextHandle++;
                g_locked[h] = {id, std::move(c)};
                r.pending.push_back(h);
                out.push_back({r.hwnd, r.msg, static_cast<WPARAM>(h),
                               static_cast<LPARAM>(GetCurrentProcessId())});
            } else {
                out.push_back({r.hwnd, r.msg, reinterpret_cast<WPARAM>(c->pidls),
                               static_cast<LPARAM>(wEventId)});
                r.kept.push_back(std::move(c));
                if (r.kept.size() > kKeptNotices)
                    r.kept.pop_front();
            }
        }
    }
    bool flush = (uFlags & SHCNF_FLUSH) && (uFlags & SHCNF_FLUSHNOWAIT) != SHCNF_FLUSHNOWAIT;
    for (const Message& m : out) {
        if (flush)
            SendMessageA(m.hwnd, m.msg, m.wp, m.lp);
        else
            PostMessageA(m.hwnd, m.msg, m.wp, m.lp);
    }
    SetLastError(ERROR_SUCCESS);
}

MARVANE_API ULONG WINAPI SHChangeNotifyRegister(HWND hwnd, int fSources, LONG fEvents, UINT wMsg,
                                                int cEntries, const SHChangeNotifyEntry* pshcne) {
    if (!IsWindow(hwnd) || cEntries < 1 || !pshcne ||
        !(fSources & (SHCNRF_ShellLevel | SHCNRF_InterruptLevel))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Registration r{hwnd, fSources, fEvents, wMsg, {}, {}, {}};
    for (int i = 0; i < cEntries; ++i) {
        const SHChangeNotifyEntry& e = pshcne[i];
        if (!e.pidl) {
            r.watches.push_back({true, {}, e.fRecursive != FALSE});
            continue;
        }
        std::string path = PathOfList(e.pidl);
        if (path.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        r.watches.push_back({false, path, e.fRecursive != FALSE});
    }
    std::lock_guard<std::mutex> l(g_lock);
    ULONG id = g_nextId++;
    g_regs.emplace(id, std::move(r));
    SetLastError(ERROR_SUCCESS);
    return id;
}

MARVANE_API BOOL WINAPI SHChangeNotifyDeregister(ULONG ulID) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_regs.find(ulID);
    if (it == g_regs.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Drop(ulID, it->second);
    g_regs.erase(it);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API HANDLE WINAPI SHChangeNotification_Lock(HANDLE hChange, DWORD dwProcId,
                                                    PIDLIST_ABSOLUTE** pppidl, LONG* plEvent) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_locked.find(reinterpret_cast<ULONG_PTR>(hChange));
    if (dwProcId != GetCurrentProcessId() || it == g_locked.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (pppidl)
        *pppidl = it->second.second->pidls;
    if (plEvent)
        *plEvent = it->second.second->event;
    return hChange;
}

MARVANE_API BOOL WINAPI SHChangeNotification_Unlock(HANDLE hLock) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_locked.find(reinterpret_cast<ULONG_PTR>(hLock));
    if (it == g_locked.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto reg = g_regs.find(it->second.first);
    if (reg != g_regs.end())
        std::erase(reg->second.pending, it->first);
    g_locked.erase(it);
    return TRUE;
}

} // extern "C"
