// ReadDirectoryChangesW on real folders: the records, their names and offsets, filters,
// subtrees, changes kept between calls, overflow, overlapped calls and cancellation.
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using marvane_test::TempDir;

namespace {

struct Change {
    DWORD action;
    std::wstring name;
    bool operator==(const Change& o) const { return action == o.action && name == o.name; }
};

std::ostream& operator<<(std::ostream& os, const Change& c) {
    os << c.action << ":";
    for (wchar_t ch : c.name)
        os << static_cast<char>(ch);
    return os;
}

// Walks the records of a filled buffer, checking that every offset stays inside it.
std::vector<Change> Parse(const void* buffer, DWORD bytes) {
    std::vector<Change> out;
    const char* p = static_cast<const char*>(buffer);
    DWORD at = 0;
    while (bytes > 0) {
        EXPECT_LE(at + offsetof(FILE_NOTIFY_INFORMATION, FileName), bytes);
        FILE_NOTIFY_INFORMATION info;
        std::memcpy(&info, p + at, sizeof info);
        EXPECT_EQ(at % 4, 0u);
        EXPECT_LE(at + offsetof(FILE_NOTIFY_INFORMATION, FileName) + info.FileNameLength, bytes);
        std::wstring name(info.FileNameLength / sizeof(WCHAR), L'\0');
        std::memcpy(name.data(), p + at + offsetof(FILE_NOTIFY_INFORMATION, FileName),
                    info.FileNameLength);
        out.push_back({info.Action, name});
        if (info.NextEntryOffset == 0)
            break;
        at += info.NextEntryOffset;
    }
    return out;
}

class DirChanges : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            CreateFileA(m_dir.path().c_str(), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(m_folder, INVALID_HANDLE_VALUE);
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_ov.hEvent = m_event;
    }
    void TearDown() override {
        if (m_folder != INVALID_HANDLE_VALUE)
            CloseHandle(m_folder);
        CloseHandle(m_event);
    }

    // Starts an overlapped call; it pends until a change comes.
    void Start(DWORD filter, BOOL subtree = TRUE, DWORD size = sizeof m_buffer) {
        DWORD n = 0;
        ASSERT_FALSE(
            ReadDirectoryChangesW(m_folder, m_buffer, size, subtree, filter, &n, &m_ov, nullptr));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    // The records of the pending call once it completes.
    std::vector<Change> Finish() {
        EXPECT_EQ(WaitForSingleObject(m_event, 10000), WAIT_OBJECT_0);
        DWORD n = 0;
        EXPECT_TRUE(GetOverlappedResult(m_folder, &m_ov, &n, TRUE)) << GetLastError();
        return Parse(m_buffer, n);
    }
    // Collects records (with synchronous calls) until `last` arrived. Several writes may show
    // as one record or as several in a row: repeats are folded.
    std::vector<Change> Collect(std::vector<Change> have, const Change& last, DWORD filter,
                                BOOL subtree = TRUE) {
        auto fold = [](std::vector<Change> v) {
            v.erase(std::unique(v.begin(), v.end()), v.end());
            return v;
        };
        have = fold(have);
        while (std::find(have.begin(), have.end(), last) == have.end()) {
            DWORD n = 0;
            if (!ReadDirectoryChangesW(m_folder, m_buffer, sizeof m_buffer, subtree, filter, &n,
                                       nullptr, nullptr))
                break;
            auto more = Parse(m_buffer, n);
            have.insert(have.end(), more.begin(), more.end());
            have = fold(have);
        }
        return have;
    }

    TempDir m_dir;
    HANDLE m_folder = INVALID_HANDLE_VALUE;
    HANDLE m_event = nullptr;
    OVERLAPPED m_ov{};
    alignas(DWORD) char m_buffer[4096];
};

} // namespace

TEST_F(DirChanges, NamesOfAddedRenamedModifiedAndRemovedFiles) {
    m_dir.Write("before.txt", "x"); // made before the first call: not a change
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE;
    Start(filter);
    EXPECT_EQ(WaitForSingleObject(m_event, 0), (DWORD)WAIT_TIMEOUT);
    DWORD n = 7;
    EXPECT_FALSE(GetOverlappedResult(m_folder, &m_ov, &n, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    m_dir.Write("new file.txt", "");
    auto got = Finish();
    // Changes made while no call waits are kept for the next one.
    std::filesystem::rename(m_dir / "new file.txt", m_dir / "renamed.txt");
    m_dir.Write("renamed.txt", "longer content");
    std::filesystem::remove(m_dir / "before.txt");
    got = Collect(got, {FILE_ACTION_REMOVED, L"before.txt"}, filter);
    std::vector<Change> want = {{FILE_ACTION_ADDED, L"new file.txt"},
                                {FILE_ACTION_RENAMED_OLD_NAME, L"new file.txt"},
                                {FILE_ACTION_RENAMED_NEW_NAME, L"renamed.txt"},
                                {FILE_ACTION_MODIFIED, L"renamed.txt"},
                                {FILE_ACTION_REMOVED, L"before.txt"}};
    EXPECT_EQ(got, want);
}

TEST_F(DirChanges, SubtreeNamesAreRelativeToTheFolder) {
    std::filesystem::create_directories(m_dir / "sub/deeper");
    Start(FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    m_dir.Write("sub/deeper/a.txt", "1");
    auto got = Finish();
    std::filesystem::create_directories(m_dir / "made");
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
    got = Collect(got, {FILE_ACTION_ADDED, L"made"}, filter);
    m_dir.Write("made/b.txt", "2");
    got = Collect(got, {FILE_ACTION_ADDED, L"made\\b.txt"}, filter);
    std::vector<Change> want = {{FILE_ACTION_ADDED, L"sub\\deeper\\a.txt"},
                                {FILE_ACTION_ADDED, L"made"},
                                {FILE_ACTION_ADDED, L"made\\b.txt"}};
    EXPECT_EQ(got, want);
}

TEST_F(DirChanges, FiltersChooseWhatIsReported) {
    struct Case {
        const char* what;
        DWORD filter;
        BOOL subtree;
        void (*change)(const TempDir&);
        Change expected;
    };
    const Case cases[] = {
        {"folder names only",
         FILE_NOTIFY_CHANGE_DIR_NAME,
         TRUE,
         [](const TempDir& d) {
             d.Write("ignored.txt", "");
             std::filesystem::create_directory(d / "folder");
         },
         {FILE_ACTION_ADDED, L"folder"}},
        {"file names only",
         FILE_NOTIFY_CHANGE_FILE_NAME,
         TRUE,
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "folder");
             d.Write("file.txt", "");
         },
         {FILE_ACTION_ADDED, L"file.txt"}},
        {"attributes",
         FILE_NOTIFY_CHANGE_ATTRIBUTES,
         TRUE,
         [](const TempDir& d) { chmod((d / "present.txt").c_str(), 0400); },
         {FILE_ACTION_MODIFIED, L"present.txt"}},
        {"last write",
         FILE_NOTIFY_CHANGE_LAST_WRITE,
         TRUE,
         [](const TempDir& d) { d.Write("present.txt", "more"); },
         {FILE_ACTION_MODIFIED, L"present.txt"}},
        {"top folder only",
         FILE_NOTIFY_CHANGE_FILE_NAME,
         FALSE,
         [](const TempDir& d) {
             d.Write("sub/below.txt", "");
             d.Write("top.txt", "");
         },
         {FILE_ACTION_ADDED, L"top.txt"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("present.txt", "x");
        std::filesystem::create_directory(dir / "sub");
        HANDLE h = CreateFileA(dir.path().c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        OVERLAPPED ov{};
        DWORD n = 0;
        ASSERT_FALSE(ReadDirectoryChangesW(h, m_buffer, sizeof m_buffer, c.subtree, c.filter, &n,
                                           &ov, nullptr))
            << c.what;
        c.change(dir);
        ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE)) << c.what;
        auto got = Parse(m_buffer, n);
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(got[0], c.expected) << c.what;
        for (const auto& g : got)
            EXPECT_EQ(g.name, c.expected.name) << c.what;
        CloseHandle(h);
    }
}

TEST_F(DirChanges, TooManyChangesForTheBufferGiveNone) {
    // The first call's buffer size bounds what is kept.
    Start(FILE_NOTIFY_CHANGE_FILE_NAME, TRUE, 64);
    m_dir.Write("a", "");
    auto first = Finish();
    EXPECT_EQ(first, (std::vector<Change>{{FILE_ACTION_ADDED, L"a"}}));
    m_dir.Write("a-name-too-long-to-keep.txt", "");
    // The change did not fit: none is given, the call still succeeds.
    DWORD n = 99;
    SetLastError(0);
    EXPECT_TRUE(ReadDirectoryChangesW(m_folder, m_buffer, 64, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                      &n, nullptr, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOTIFY_ENUM_DIR));
    // A buffer too small for what is kept drops it the same way, overlapped too.
    m_dir.Write("b.txt", "");
    EXPECT_TRUE(ReadDirectoryChangesW(m_folder, m_buffer, 8, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, &n,
                                      &m_ov, nullptr) ||
                GetLastError() == ERROR_IO_PENDING);
    EXPECT_TRUE(GetOverlappedResult(m_folder, &m_ov, &n, TRUE));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOTIFY_ENUM_DIR));
    // What comes after is given again.
    m_dir.Write("c.txt", "");
    auto later = Collect({}, {FILE_ACTION_ADDED, L"c.txt"}, FILE_NOTIFY_CHANGE_FILE_NAME);
    EXPECT_EQ(later, (std::vector<Change>{{FILE_ACTION_ADDED, L"c.txt"}}));
}

TEST_F(DirChanges, CancelAndCloseEndAPendingCall) {
    Start(FILE_NOTIFY_CHANGE_FILE_NAME);
    EXPECT_FALSE(CancelIoEx(m_folder, reinterpret_cast<LPOVERLAPPED>(m_buffer)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    ASSERT_TRUE(CancelIo(m_folder));
    DWORD n = 5;
    EXPECT_FALSE(GetOverlappedResult(m_folder, &m_ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(WaitForSingleObject(m_event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(HasOverlappedIoCompleted(&m_ov));
    // The watch goes on: a change made now is kept for the next call.
    m_dir.Write("after-cancel.txt", "");
    auto got = Collect({}, {FILE_ACTION_ADDED, L"after-cancel.txt"}, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Change{FILE_ACTION_ADDED, L"after-cancel.txt"}));

    Start(FILE_NOTIFY_CHANGE_FILE_NAME);
    EXPECT_TRUE(CloseHandle(m_folder));
    m_folder = INVALID_HANDLE_VALUE;
    EXPECT_EQ(WaitForSingleObject(m_event, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(GetOverlappedResult(nullptr, &m_ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(DirChanges, Refusals) {
    std::string file = m_dir.Write("plain.txt", "x");
    HANDLE plain = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    DWORD n;
    struct Case {
        HANDLE h;
        DWORD filter;
        LPOVERLAPPED_COMPLETION_ROUTINE routine;
        DWORD error;
    };
    auto routine = [](DWORD, DWORD, LPOVERLAPPED) {};
    const Case cases[] = {
        {plain, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, ERROR_INVALID_PARAMETER},
        {m_folder, 0, nullptr, ERROR_INVALID_PARAMETER},
        {m_folder, 0x200, nullptr, ERROR_INVALID_PARAMETER},
        {m_folder, FILE_NOTIFY_CHANGE_FILE_NAME, routine, ERROR_NOT_SUPPORTED},
        {reinterpret_cast<HANDLE>(0x7777), FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadDirectoryChangesW(c.h, m_buffer, sizeof m_buffer, TRUE, c.filter, &n,
                                           &m_ov, c.routine));
        EXPECT_EQ(GetLastError(), c.error) << c.filter;
    }
    CloseHandle(plain);
}
