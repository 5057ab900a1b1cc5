// Window hooks: chains per kind, newest first, of the calling thread's and the process's hooks.
#include "user_internal.h"
#include "win32/hooks.h"
#include "win32/process.h"

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <mutex>
#include <vector>

namespace marvane::user {

namespace {

struct Hook {
    HHOOK h;
    int id;
    HOOKPROC proc;
    DWORD tid; // 0: every thread
};

struct Table {
    std::mutex m;
    std::vector<Hook> hooks; // newest first
    uintptr_t next = 1;
};

Table& Hooks() {
    static Table* t = new Table; // never destroyed: hooks may run during teardown
    return *t;
}

std::atomic<int> g_count{0};

bool Offered(int id) {
    switch (id) {
    case WH_KEYBOARD:
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_CBT:
    case WH_MOUSE:
    case WH_CALLWNDPROCRET:
        return true;
    }
    return false;
}

// The first hook of kind id for this thread after the hook after (null: from the start).
bool NextHook(int id, HHOOK after, Hook* out) {
    DWORD tid = GetCurrentThreadId();
    Table& t = Hooks();
    std::lock_guard<std::mutex> g(t.m);
    size_t i = 0;
    if (after) {
        while (i < t.hooks.size() && t.hooks[i].h != after)
            ++i;
        if (i == t.hooks.size())
            return false;
        ++i;
    }
    for (; i < t.hooks.size(); ++i) {
        const Hook& k = t.hooks[i];
        if (k.id == id && (k.tid == 0 || k.tid == tid)) {
            *out = k;
            return true;
        }
    }
    return false;
}

} // namespace

bool AnyHooks() {
    return g_count.load(std::memory_order_relaxed) != 0;
}

LRESULT RunHooks(int id, int code, WPARAM wp, LPARAM lp) {
    if (!AnyHooks())
        return 0;
    Hook k;
    if (!NextHook(id, nullptr, &k))
        return 0;
    return k.proc(code, wp, lp);
}

bool HookDropsMessage(MSG& m, bool removed) {
    if (!AnyHooks())
        return false;
    bool drop = false;
    if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR &&
        m.message != WM_SYSCHAR && m.message != WM_DEADCHAR && m.message != WM_SYSDEADCHAR) {
        drop = RunHooks(WH_KEYBOARD, removed ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0;
    } else if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
               (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
        bool nc = m.message < WM_MOUSEFIRST;
        MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, nc ? (UINT)m.wParam : (UINT)HTCLIENT, 0};
        drop = RunHooks(WH_MOUSE, removed ? HC_ACTION : HC_NOREMOVE, m.message, (LPARAM)&mh) != 0;
    }
    if (drop && removed)
        return true;
    RunHooks(WH_GETMESSAGE, HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, (LPARAM)&m);
    return false;
}

} // namespace marvane::user

using namespace marvane::user;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
    if (!Offered(idHook))
        return Fail(ERROR_INVALID_HOOK_FILTER, (HHOOK) nullptr);
    if (!lpfn)
        return Fail(ERROR_INVALID_FILTER_PROC, (HHOOK) nullptr);
    if (dwThreadId) { // a thread of this process
        struct stat st;
        std::string task = "/proc/self/task/" + std::to_string(dwThreadId);
        if (dwThreadId != GetCurrentThreadId() && ::stat(task.c_str(), &st) != 0)
            return Fail(ERROR_INVALID_PARAMETER, (HHOOK) nullptr);
    }
    Table& t = Hooks();
    std::lock_guard<std::mutex> g(t.m);
    HHOOK h = (HHOOK)(t.next++ << 4);
    t.hooks.insert(t.hooks.begin(), Hook{h, idHook, lpfn, dwThreadId});
    g_count++;
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    Table& t = Hooks();
    std::lock_guard<std::mutex> g(t.m);
    for (auto it = t.hooks.begin(); it != t.hooks.end(); ++it)
        if (it->h == hhk) {
            t.hooks.erase(it);
            g_count--;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    return Fail(ERROR_INVALID_HOOK_HANDLE, FALSE);
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    int id;
    {
        Table& t = Hooks();
        std::lock_guard<std::mutex> g(t.m);
        auto it = t.hooks.begin();
        while (it != t.hooks.end() && it->h != hhk)
            ++it;
        if (it == t.hooks.end())
            return 0; // an unhooked or null handle: the chain ends
        id = it->id;
    }
    Hook k;
    if (!NextHook(id, hhk, &k))
        return 0;
    return k.proc(nCode, wParam, lParam);
}

} // extern "C"
