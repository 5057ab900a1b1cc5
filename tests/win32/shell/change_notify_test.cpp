// Shell change notices: registrations, both ways of delivery, and the notices of file
// operations.
#include "win32/windows.h"
#include "popup_window.h"

#include "file_op.h"
#include "testing_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marvane_test::TempDir;

namespace {

constexpr UINT kNotice = WM_APP + 9;

struct Seen {
    LONG event;
    std::string one, two;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << std::hex << s.event << std::dec << " [" << s.one << "] [" << s.two << "]";
}

std::vector<Seen> g_seen;
bool g_newDelivery = false;

std::string PathOf(PCIDLIST_ABSOLUTE pidl) {
    if (!pidl)
        return "";
    char buf[MAX_PATH];
    return SHGetPathFromIDListA(pidl, buf) ? buf : "?";
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kNotice) {
        if (g_newDelivery) {
            PIDLIST_ABSOLUTE* pidls = nullptr;
            LONG event = 0;
            HANDLE lock = SHChangeNotification_Lock((HANDLE)w, (DWORD)l, &pidls, &event);
            if (!lock) {
                g_seen.push_back({-1, "no lock", ""});
                return 0;
            }
            g_seen.push_back({event, PathOf(pidls[0]), PathOf(pidls[1])});
            SHChangeNotification_Unlock(lock);
        } else {
            auto* pidls = reinterpret_cast<PIDLIST_ABSOLUTE*>(w);
            g_seen.push_back({(LONG)l, PathOf(pidls[0]), PathOf(pidls[1])});
        }
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

class ChangeNotify : public ::testing::Test {
protected:
    ChangeNotify() {
        g_seen.clear();
        g_newDelivery = false;
        wnd = marvane_test::PopupWindow("NoticeWatcher", Proc);
        sub = dir / "sub";
        CreateDirectoryA(sub.c_str(), nullptr);
    }
    ~ChangeNotify() override {
        DestroyWindow(wnd);
        UnregisterClassA("NoticeWatcher", nullptr);
    }
    ULONG Watch(const std::string& folder, bool recursive, LONG events = SHCNE_ALLEVENTS,
                int sources = SHCNRF_ShellLevel) {
        PIDLIST_ABSOLUTE pidl = folder.empty() ? nullptr : ILCreateFromPathA(folder.c_str());
        SHChangeNotifyEntry e{pidl, recursive};
        ULONG id = SHChangeNotifyRegister(wnd, sources, events, kNotice, 1, &e);
        ILFree(pidl);
        return id;
    }
    std::vector<Seen> Take() {
        MarvanePumpMessages();
        std::vector<Seen> s = std::move(g_seen);
        g_seen.clear();
        return s;
    }
    TempDir dir;
    std::string sub;
    HWND wnd;
};

struct NoticeCase {
    const char* name;
    bool recursive;
    LONG events;
    LONG event;
    std::string one, two; // relative to the temporary folder; "/" alone: none
    bool delivered;
};

} // namespace

TEST_F(ChangeNotify, NoticesReachTheWatchersOfTheirItems) {
    const NoticeCase cases[] = {
        {"item in the folder", false, SHCNE_ALLEVENTS, SHCNE_CREATE, "a.txt", "", true},
        {"the folder itself", false, SHCNE_ALLEVENTS, SHCNE_UPDATEDIR, "", "", true},
        {"deeper item, flat watch", false, SHCNE_ALLEVENTS, SHCNE_CREATE, "sub/b.txt", "", false},
        {"deeper item, recursive watch", true, SHCNE_ALLEVENTS, SHCNE_CREATE, "sub/b.txt", "",
         true},
        {"event not asked for", false, SHCNE_DELETE | SHCNE_RMDIR, SHCNE_CREATE, "a.txt", "",
         false},
        {"renamed into the folder", false, SHCNE_RENAMEITEM, SHCNE_RENAMEITEM, "../elsewhere.txt",
         "a.txt", true},
        {"another folder", true, SHCNE_ALLEVENTS, SHCNE_CREATE, "../other/c.txt", "", false},
        {"a name that only starts the same", true, SHCNE_ALLEVENTS, SHCNE_CREATE, "../x-longer", "",
         false},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = dir / "x";
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDirectoryA((folder + "/sub").c_str(), nullptr);
        ULONG id = Watch(folder, c.recursive, c.events);
        ASSERT_NE(id, 0u);
        auto full = [&](const std::string& rel) {
            return rel.empty()                ? folder
                   : rel.rfind("../", 0) == 0 ? dir / rel.substr(3)
                                              : folder + "/" + rel;
        };
        std::string one = full(c.one), two = c.two.empty() ? "" : full(c.two);
        SHChangeNotify(c.event, SHCNF_PATHA, one.c_str(), two.empty() ? nullptr : two.c_str());
        std::vector<Seen> want;
        if (c.delivered)
            want.push_back({c.event, one, two});
        EXPECT_EQ(Take(), want);
        EXPECT_TRUE(SHChangeNotifyDeregister(id));
    }
}

TEST_F(ChangeNotify, ItemsMayBeListsMappedPathsOrNumbers) {
    ULONG id = Watch(dir.path(), false);
    ULONG all = Watch("", false, SHCNE_ASSOCCHANGED | SHCNE_FREESPACE); // a null list: everything
    PIDLIST_ABSOLUTE pidl = ILCreateFromPathA(sub.c_str());
    SHChangeNotify(SHCNE_MKDIR, SHCNF_IDLIST, pidl, nullptr);
    ILFree(pidl);
    std::string windows = "C:" + dir.path() + "/sub";
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, windows.c_str(), nullptr);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_MKDIR, sub, ""},
                                         {SHCNE_UPDATEDIR, sub, ""},
                                         {SHCNE_ASSOCCHANGED, "", ""},
                                         {SHCNE_ASSOCCHANGED, "", ""}}));
    SHChangeNotifyDeregister(id);

    // numbers travel in the first item
    static DWORD got[2];
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kNotice) {
            auto* item =
                reinterpret_cast<SHChangeDWORDAsIDList*>(reinterpret_cast<PIDLIST_ABSOLUTE*>(w)[0]);
            got[0] = item->dwItem1;
            got[1] = item->dwItem2;
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "NumberWatcher";
    RegisterClassA(&wc);
    HWND numbers = CreateWindowExA(0, "NumberWatcher", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
    SHChangeNotifyEntry e{nullptr, TRUE};
    ULONG nid = SHChangeNotifyRegister(numbers, SHCNRF_ShellLevel, SHCNE_FREESPACE, kNotice, 1, &e);
    ASSERT_NE(nid, 0u);
    SHChangeNotifyDeregister(all);
    SHChangeNotify(SHCNE_FREESPACE, SHCNF_DWORD | SHCNF_FLUSH, (LPCVOID)(ULONG_PTR)6,
                   (LPCVOID)(ULONG_PTR)7);
    EXPECT_EQ(got[0], 6u); // sent, not posted: there before the call returns
    EXPECT_EQ(got[1], 7u);
    SHChangeNotifyDeregister(nid);
    DestroyWindow(numbers);
    UnregisterClassA("NumberWatcher", nullptr);
}

TEST_F(ChangeNotify, FlushDeliversBeforeReturning) {
    ULONG id = Watch(dir.path(), false);
    std::string item = dir / "f";
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA | SHCNF_FLUSH, item.c_str(), nullptr);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{SHCNE_CREATE, item, ""}}));
    g_seen.clear();
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, item.c_str(), nullptr);
    EXPECT_TRUE(g_seen.empty()); // posted
    EXPECT_EQ(Take().size(), 1u);
    SHChangeNotifyDeregister(id);
}

TEST_F(ChangeNotify, NewDeliveryIsReadThroughALock) {
    g_newDelivery = true;
    ULONG id = Watch(dir.path(), false, SHCNE_ALLEVENTS, SHCNRF_ShellLevel | SHCNRF_NewDelivery);
    std::string a = dir / "a", b = dir / "b";
    SHChangeNotify(SHCNE_RENAMEITEM, SHCNF_PATHA, a.c_str(), b.c_str());
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_RENAMEITEM, a, b}}));

    // a notice is read once; another process's id or an unknown handle gives nothing
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, a.c_str(), nullptr);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, wnd, kNotice, kNotice, PM_REMOVE));
    PIDLIST_ABSOLUTE* pidls;
    LONG event;
    EXPECT_EQ(SHChangeNotification_Lock((HANDLE)m.wParam, (DWORD)m.lParam + 1, &pidls, &event),
              nullptr);
    HANDLE lock = SHChangeNotification_Lock((HANDLE)m.wParam, (DWORD)m.lParam, &pidls, &event);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(event, SHCNE_DELETE);
    EXPECT_EQ(PathOf(pidls[0]), a);
    EXPECT_EQ(pidls[1], nullptr);
    EXPECT_TRUE(SHChangeNotification_Unlock(lock));
    EXPECT_FALSE(SHChangeNotification_Unlock(lock));
    EXPECT_EQ(SHChangeNotification_Lock((HANDLE)m.wParam, (DWORD)m.lParam, &pidls, &event),
              nullptr);
    // notices never unlocked go with the registration
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, a.c_str(), nullptr);
    ASSERT_TRUE(PeekMessageA(&m, wnd, kNotice, kNotice, PM_REMOVE));
    EXPECT_TRUE(SHChangeNotifyDeregister(id));
    EXPECT_EQ(SHChangeNotification_Lock((HANDLE)m.wParam, (DWORD)m.lParam, &pidls, &event),
              nullptr);
}

TEST_F(ChangeNotify, RegistrationRules) {
    SHChangeNotifyEntry e{nullptr, FALSE};
    EXPECT_EQ(SHChangeNotifyRegister(nullptr, SHCNRF_ShellLevel, SHCNE_ALLEVENTS, kNotice, 1, &e),
              0u);
    EXPECT_EQ(SHChangeNotifyRegister(wnd, SHCNRF_ShellLevel, SHCNE_ALLEVENTS, kNotice, 0, &e), 0u);
    EXPECT_EQ(SHChangeNotifyRegister(wnd, SHCNRF_NewDelivery, SHCNE_ALLEVENTS, kNotice, 1, &e), 0u);
    // interrupt level alone is accepted, and gets none of these notices
    ULONG quiet = Watch(dir.path(), true, SHCNE_ALLEVENTS, SHCNRF_InterruptLevel);
    ASSERT_NE(quiet, 0u);
    ULONG id = Watch(dir.path(), true);
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, quiet);
    std::string item = dir / "x";
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, item.c_str(), nullptr);
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_TRUE(SHChangeNotifyDeregister(id));
    EXPECT_FALSE(SHChangeNotifyDeregister(id));
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, item.c_str(), nullptr);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(SHChangeNotifyDeregister(quiet));
}

namespace {

int FileOp(UINT func, const std::vector<std::string>& from, const std::vector<std::string>& to) {
    return shell_test::Op(func, from, to,
                          FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_NOERRORUI)
        .result;
}

} // namespace

TEST_F(ChangeNotify, FileOperationsNotifyWhatTheyChange) {
    ULONG id = Watch(dir.path(), true);
    std::string a = dir.Write("a.txt", "a"), folder = dir / "tree";
    dir.Write("tree/in.txt", "in");
    ASSERT_EQ(FileOp(FO_COPY, {a}, {sub}), 0);
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_CREATE, sub + "/a.txt", ""}}));
    ASSERT_EQ(FileOp(FO_COPY, {a}, {sub}), 0); // over the copy
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_UPDATEITEM, sub + "/a.txt", ""}}));
    ASSERT_EQ(FileOp(FO_COPY, {folder}, {sub}), 0);
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_MKDIR, sub + "/tree", ""},
                                         {SHCNE_CREATE, sub + "/tree/in.txt", ""}}));
    ASSERT_EQ(FileOp(FO_RENAME, {a}, {dir / "b.txt"}), 0);
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_RENAMEITEM, a, dir / "b.txt"}}));
    ASSERT_EQ(FileOp(FO_MOVE, {folder}, {dir / "moved"}), 0);
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_RENAMEFOLDER, folder, dir / "moved"}}));
    ASSERT_EQ(FileOp(FO_DELETE, {dir / "moved"}, {}), 0);
    EXPECT_EQ(Take(), (std::vector<Seen>{{SHCNE_DELETE, dir / "moved/in.txt", ""},
                                         {SHCNE_RMDIR, dir / "moved", ""}}));
    // a failed operation tells nothing
    EXPECT_NE(FileOp(FO_DELETE, {dir / "missing"}, {}), 0);
    EXPECT_TRUE(Take().empty());
    SHChangeNotifyDeregister(id);
}
