/*
 * Exercises the Win32 file calls against real files in temporary folders, checking both the result
 * and the exact GetLastError code. Most tests build a folder, drive the calls through host paths
 * or mapped drive letters, then verify the effect by reading the file back or asking the host. The
 * last error is one shared value, so it is read right after the call under test, before another
 * call can change it. Handles are closed between steps because a handle still open changes what
 * later opens, deletes and replacements may do.
 */
#include "testing_support.h"

#include "win32/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::RunInChild;
using marvane_test::RunUnprivileged;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// Shortens CreateFileA to the arguments these tests vary. The last error stays as CreateFileA left
// it, so callers can check it straight after a refused open.
HANDLE Open(const std::string& p, DWORD access, DWORD share, DWORD disp) {
    return CreateFileA(p.c_str(), access, share, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Collects the names matching a pattern into a set, so the order in which the folder is listed
// does not matter. A failed search gives an empty set, whether nothing matched or the folder is
// missing; tests that need to tell these apart call FindFirstFileA themselves.
std::set<std::string> FindAll(const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled fd with the first match, so the name is stored before the
    // next one is asked for.
    do
        names.insert(fd.cFileName);
    while (FindNextFileA(h, &fd));
    // Tells a finished listing from one that broke off with an error. It has to be read before
    // FindClose, which may set the last error itself.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    FindClose(h);
    return names;
}

} // namespace

TEST(CreateFile, DispositionsAndErrors) {
    TempDir dir;
    std::string p = dir / "a.bin";
    HANDLE h = Open(p, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // The missing part here is the folder "no", not the file, and that has its own error code.
    EXPECT_EQ(Open(dir / "no/a.bin", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    h = Open(p, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    DWORD ignored;
    EXPECT_FALSE(ReadFile(h, &ignored, 1, &n, nullptr)); // write-only handle
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(h);

    EXPECT_EQ(Open(p, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);

    h = Open(p, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS sets this code even though the open succeeded; it is how a caller learns that
    // the file was not created just now.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    // Five bytes back from the end of 11 is offset 6, where "world" begins in "hello world".
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "world");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr)); // end of file: success, 0 bytes
    EXPECT_EQ(n, 0u);
    // One byte before the start is refused with a negative-seek error. The next step sets an
    // absolute position, so it does not depend on where this attempt left the pointer.
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    // SetEndOfFile cuts at the current file pointer, so moving to 5 first turns the 11 bytes into
    // 5.
    SetFilePointer(h, 5, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 5);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);

    // CREATE_ALWAYS empties the existing file, from 5 bytes to 0, and like OPEN_ALWAYS reports
    // that it was already there.
    h = Open(p, GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
    // TRUNCATE_EXISTING changes the file, so asking for it with read access alone is a bad
    // parameter, although the file exists.
    EXPECT_EQ(Open(p, GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // Opening a folder as if it were a file is refused as access denied, not as a missing file.
    EXPECT_EQ(Open(dir.path(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(CreateFile, DriveLettersUncAndBothSeparators) {
    TempDir dir;
    // The drive variable carries the letter in its name and the share variable joins server and
    // share with an underscore, so both X: and \\srv\data lead to this folder.
    ScopedEnv drive("MARVANE_DRIVE_X", dir.path());
    ScopedEnv share("MARVANE_SHARE_srv_data", dir.path());
    dir.Write("sub/f.txt", "abc");
    // Five spellings of one file: upper and lower case letter, either separator, and a drive path
    // with no separator after the colon, which here still starts at the mapped folder.
    for (const char* p : {"X:\\sub\\f.txt", "x:/sub/f.txt", "X:sub\\f.txt",
                          "\\\\srv\\data\\sub\\f.txt", "//srv/data/sub/f.txt"}) {
        HANDLE h = Open(p, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << p;
        EXPECT_EQ(GetFileSize(h, nullptr), 3u) << p;
        CloseHandle(h);
    }
    // No variable is set here for Q, so the failure is reported as a missing path rather than a
    // missing file.
    EXPECT_EQ(Open("Q:\\f.txt", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA("X:\\sub"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

// Two opens can coexist only if each one's access is allowed by the other's share mode. The check
// runs both ways, so a second open can fail for what it refuses to share as well as for what it
// asks.
TEST(CreateFile, ShareModesInProcess) {
    TempDir dir;
    std::string p = dir.Write("s.txt", "x");
    // One pair of opens and whether the second succeeds. In the last row the reader shares only
    // writing and the writer shares only reading; each grants just what the other needs, so both
    // stay open.
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool ok;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false}, // 2nd denies write
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_READ, FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
    };
    for (const Case& c : cases) {
        HANDLE a = Open(p, c.firstAccess, c.firstShare, OPEN_EXISTING);
        // Depends on the previous round having closed both handles; one left open could make this
        // first open fail and be mistaken for a fault in the current row.
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        HANDLE b = Open(p, c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.ok)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/"
            << c.secondShare;
        if (b == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        else
            CloseHandle(b);
        CloseHandle(a);
    }
    // Closing releases the exclusion; CREATE_ALWAYS on a held file leaves its content alone.
    HANDLE a = Open(p, GENERIC_READ, 0, OPEN_EXISTING);
    // The sharing check has to come before the file is emptied. If the order were reversed, the
    // open would still fail but the "x" read back below would be gone.
    EXPECT_EQ(Open(p, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadFile(p), "x");
    // Deleting also needs the consent of existing opens, and the handle held here shares nothing.
    EXPECT_FALSE(DeleteFileA(p.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(a);
    HANDLE b = Open(p, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    CloseHandle(b);
}

// Checks that share modes hold across processes. The child opens the file with no sharing and
// reports through one pipe, then waits on the other while the parent tries to open, copy and
// delete. The child never calls CloseHandle, so the last open also shows that ending the process
// gives up the exclusion.
TEST(CreateFile, ExclusiveOpenHeldByAnotherProcess) {
    TempDir dir;
    std::string p = dir.Write("held.txt", "data");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // Flushes stdio before the fork, so the child does not start with a copy of the parent's
    // pending output.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE h = Open(p, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
        // The child sends its result as a byte because a failed expectation inside it would not be
        // counted in the parent's process.
        char c = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Leaves without running destructors or exit handlers, so the child does not tear down the
        // objects it copied from the parent, such as the temporary folder.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried its open; without this wait the parent could get to the
    // file first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(Open(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    // Copying has to read the source, so the child's exclusive open stops it just as it stops a
    // plain open.
    EXPECT_FALSE(CopyFileA(p.c_str(), (dir / "copy.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileA(p.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    (void)!write(release[1], "x", 1);
    int status = 0;
    // Waits for the child to be gone, since its open lasts as long as the process and the next
    // open would otherwise race with it.
    waitpid(pid, &status, 0);
    HANDLE h = Open(p, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST(FileOps, ReadOnlyRefusalAndAttributes) {
    TempDir dir;
    std::string p = dir.Write("ro.txt", "keep");
    dir.Write(".hidden", "");
    ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY));
    // A plain file reports the archive attribute next to read-only. The file below is reported
    // hidden although no attribute was set on it; its name starts with a dot.
    EXPECT_EQ(GetFileAttributesA(p.c_str()),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA((dir / ".hidden").c_str()),
              (DWORD)(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // Refused whoever asks, as the read-only bit is.
    EXPECT_EQ(Open(p, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileA(p.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(p), "keep");
    // A folder the user may not write refuses creation inside it.
    std::string locked = dir / "locked";
    ASSERT_TRUE(CreateDirectoryA(locked.c_str(), nullptr));
    // Mode 0555 lets users enter the folder but not create in it. The parent is opened to 0777 so
    // that the unprivileged user can reach "locked" at all, and the refusal comes from "locked"
    // itself.
    chmod(locked.c_str(), 0555);
    chmod(dir.path().c_str(), 0777);
    // Runs without privileges because root ignores the permission bits and would create the file.
    // The outcome comes back as a number, 0 meaning that the open was refused with the expected
    // code.
    int r = RunUnprivileged([&] {
        HANDLE h = Open(locked + "/new.txt", GENERIC_WRITE, 0, CREATE_NEW);
        return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
    // Setting the normal attribute clears read-only, which the deletion below needs; the
    // attributes then read back as archive, not as normal.
    ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(p.c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(DeleteFileA(p.c_str()));
    EXPECT_EQ(GetFileAttributesA(p.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(FileOps, CopyKeepsTimeAndReadOnlyBit) {
    TempDir dir;
    std::string src = dir.Write("src.txt", "content"), dst = dir / "dst.txt";
    // The time is set before the file becomes read-only, because an open for writing would be
    // refused afterwards.
    HANDLE h = Open(src, GENERIC_WRITE, 0, OPEN_EXISTING);
    FILETIME when;
    // The two halves form one 64-bit count of 100 ns units. Both are compared after the copy, so
    // losing even the fraction of a second would show.
    when.dwLowDateTime = 0x12345600;
    when.dwHighDateTime = 0x01D00000;
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CopyFileA(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(ReadFile(dst), "content");
    WIN32_FILE_ATTRIBUTE_DATA d;
    ASSERT_TRUE(GetFileAttributesExA(dst.c_str(), GetFileExInfoStandard, &d));
    EXPECT_EQ(d.ftLastWriteTime.dwHighDateTime, when.dwHighDateTime);
    EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(d.nFileSizeLow, 7u);
    EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    // The last argument TRUE means fail if the target exists, and that gives a different code from
    // the read-only refusal that follows with FALSE.
    EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), FALSE)); // read-only target
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // The target is still read-only here, yet the missing source is what gets reported.
    EXPECT_FALSE(CopyFileA((dir / "none").c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(FileOps, MoveAndFolders) {
    TempDir dir;
    std::string a = dir.Write("a.txt", "A"), b = dir.Write("b.txt", "B");
    // A plain move does not overwrite, and b.txt must keep its "B"; only the replace flag below
    // lets "A" take its place.
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(b), "B");
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(b), "A");
    std::string sub = dir / "sub";
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is created, so a missing parent "x" is an error.
    EXPECT_FALSE(CreateDirectoryA((dir / "x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    // Joins a host path and a backslash; both separators have to work within one path.
    EXPECT_TRUE(MoveFileA(b.c_str(), (sub + "\\b.txt").c_str()));
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
    // The wrong kind of target is refused in both directions: a file cannot be removed as a
    // folder, nor a folder deleted as a file, and each has its own code.
    EXPECT_FALSE(RemoveDirectoryA((sub + "/b.txt").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileA(sub.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileA((sub + "/b.txt").c_str()));
    // The folder is empty by now, so the refusal to remove it can only come from the lost write
    // permission, which is reported as the read-only attribute.
    chmod(sub.c_str(), 0555);
    EXPECT_EQ(GetFileAttributesA(sub.c_str()),
              (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // Restores the write permission so that the folder can be moved and then removed.
    chmod(sub.c_str(), 0755);
    EXPECT_TRUE(MoveFileA(sub.c_str(), (dir / "moved").c_str()));
    EXPECT_TRUE(RemoveDirectoryA((dir / "moved").c_str()));
}

TEST(FindFile, WildcardsWithoutRegardToCase) {
    TempDir dir;
    ScopedEnv drive("MARVANE_DRIVE_X", dir.path());
    for (const char* n : {"Alpha.TXT", "beta.txt", "gamma.log", "README", "a.b.c"})
        dir.Write(n, "12345");
    dir.Write("Sub/inner.txt", "");
    // A pattern with the exact names it should list. "*.*" also lists README, which has no dot,
    // while "*." lists only names without an extension, among them the entries "." and "..".
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"X:\\*.txt", {"Alpha.TXT", "beta.txt"}},
        {"X:/*.TxT", {"Alpha.TXT", "beta.txt"}},
        {"X:\\?eta.*", {"beta.txt"}},
        {"X:\\*", {".", "..", "Alpha.TXT", "beta.txt", "gamma.log", "README", "a.b.c", "Sub"}},
        {"X:\\*.*", {".", "..", "Alpha.TXT", "beta.txt", "gamma.log", "README", "a.b.c", "Sub"}},
        {"X:\\readme", {"README"}},
        {"X:\\*.", {".", "..", "README", "Sub"}},
        {"X:\\sub\\*.TXT", {}}, // the folder part is as case-sensitive as the host
        {"X:\\Sub\\*.TXT", {"inner.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAll(c.pattern), c.names) << c.pattern;

    WIN32_FIND_DATAA fd;
    // FindAll gives an empty set for both of these failures, so the codes for no match and for a
    // missing folder are checked directly.
    EXPECT_EQ(FindFirstFileA("X:\\*.none", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA("X:\\nofolder\\*", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    // A name without wildcards is a search with one result: the first call fills in the details,
    // here 5 bytes for "12345", and the next call ends the listing.
    HANDLE h = FindFirstFileA("X:\\gamma.log", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 5u);
    EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(FindNextFileA(h, &fd));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    // The first FindClose ended the search, so closing the same handle again must fail.
    EXPECT_FALSE(FindClose(h));
}

// The wildcard rules of Windows' file finding: '*' before a dot, '?' and a dot before a
// wildcard also match nothing at a dot or at the end of the name. No short (8.3) names.
TEST(FindFile, DosWildcardRules) {
    TempDir dir;
    ScopedEnv drive("MARVANE_DRIVE_X", dir.path());
    for (const char* n : {"noext", "a.txt", "ab.txt", "abc.txt", "a.b.c", "toolongname.txt",
                          "short.html", "x", "Box.Tar.Gz"})
        dir.Write(n, "");
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"*x*.*", {"noext", "a.txt", "ab.txt", "abc.txt", "toolongname.txt", "x", "Box.Tar.Gz"}},
        {"a?.txt", {"a.txt", "ab.txt"}},
        {"a??.txt", {"a.txt", "ab.txt", "abc.txt"}},
        {"????????.???", {"noext", "a.txt", "ab.txt", "abc.txt", "x"}},
        {"?", {"x"}},
        {"x?", {"x"}},
        {"??", {"x"}},
        {"*.txt", {"a.txt", "ab.txt", "abc.txt", "toolongname.txt"}},
        {"*.?", {"noext", "x", "a.b.c"}},
        {"*.gz", {"Box.Tar.Gz"}},
        {"*.tar", {}}, // '*' stops at the last dot
        {"box*", {"Box.Tar.Gz"}},
        {"a*", {"a.txt", "ab.txt", "abc.txt", "a.b.c"}},
        {"*t", {"a.txt", "ab.txt", "abc.txt", "noext", "toolongname.txt"}},
        {"a.*", {"a.txt", "a.b.c"}},
        {"noext.*", {"noext"}},
        {"noext.?", {"noext"}},
        {"short.htm", {}},
        {"short.htm?", {"short.html"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> found = FindAll(std::string("X:\\") + c.pattern);
        // Some patterns also match the folder's own two entries; they are dropped so that the
        // table lists only files created above.
        found.erase(".");
        found.erase("..");
        EXPECT_EQ(found, c.names) << c.pattern;
    }
}

// The replacement takes the replaced file's place, permissions and link; an open that does not
// share deletion keeps the replaced file, as it would keep it from being deleted.
TEST(ReplaceFile, TakesThePlaceOfTheReplacedFile) {
    TempDir dir;
    const std::string old = dir.Write("data.txt", "old");
    // Gives the old file a recognisable mode, so the check after the replacement can tell whose
    // permissions were kept.
    chmod(old.c_str(), 0600);
    const std::string next = dir.Write("next.txt", "new");
    ASSERT_TRUE(ReplaceFileA(old.c_str(), next.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(ReadFile(old), "new");
    EXPECT_FALSE(std::filesystem::exists(next));
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    // The mask strips the file type and leaves the permission and special bits for the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Through a link, with a backup of the replaced content.
    const std::string link = dir / "link.txt";
    // Replacing through the link must change the file it points to and leave the link in place;
    // renaming over the link path itself would turn it into a plain file.
    std::filesystem::create_symlink(old, link);
    dir.Write("next.txt", "newer");
    const std::string backup = dir / "data.bak";
    ASSERT_TRUE(ReplaceFileA(link.c_str(), next.c_str(), backup.c_str(), 0, nullptr, nullptr));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(old), "newer");
    EXPECT_EQ(ReadFile(backup), "new");

    dir.Write("next.txt", "refused");
    // This handle shares reading and writing but not deletion, and that alone is enough to refuse
    // the replacement.
    HANDLE held = CreateFileA(old.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReplaceFileA(old.c_str(), next.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    held = CreateFileA(old.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    // The refused attempt left next.txt in place, so the same file serves again. Now the open
    // handle shares deletion and the replacement goes through while it is still open.
    EXPECT_TRUE(ReplaceFileA(old.c_str(), next.c_str(), nullptr, 0, nullptr, nullptr));
    CloseHandle(held);
    EXPECT_EQ(ReadFile(old), "refused");
    EXPECT_FALSE(
        ReplaceFileA((dir / "missing").c_str(), old.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// After a failed C library open, _get_doserrno gives the matching Win32 code through its pointer,
// while its return value only says whether the query itself worked; a null pointer makes it
// nonzero.
TEST(FileErrors, CLibraryFailuresAsWin32Codes) {
    TempDir dir;
    unsigned long code = 0;
    EXPECT_EQ(std::fopen((dir / "missing.txt").c_str(), "r"), nullptr);
    EXPECT_EQ(_get_doserrno(&code), 0);
    EXPECT_EQ(code, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    FILE* folder = std::fopen(dir.path().c_str(), "w"); // a folder cannot be written
    EXPECT_EQ(folder, nullptr);
    EXPECT_EQ(_get_doserrno(&code), 0);
    EXPECT_EQ(code, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_NE(_get_doserrno(nullptr), 0);
}

// Checks the length rules shared by four calls that return a folder. With room for the text and
// its zero they return the length without the zero; otherwise they return the size needed
// including it. For a 10-character path, a size of 10 gives 11 and a size of 11 gives 10.
TEST(Places, BufferLimits) {
    TempDir dir;
    ScopedEnv sys("MARVANE_SYSTEM_DIR", dir.path());
    ScopedEnv win("MARVANE_WINDOWS_DIR", dir.path() + "/win");
    ScopedEnv tmp("TMPDIR", dir.path());
    std::string cwd = std::filesystem::current_path().string();
    // The lambdas bring the calls to one argument order, since two of them take the size first and
    // two the buffer. The temp path is expected with a trailing slash that TMPDIR does not have.
    struct Case {
        const char* what;
        std::function<DWORD(DWORD, char*)> call;
        std::string expected;
    } cases[] = {
        {"current", [](DWORD n, char* b) { return GetCurrentDirectoryA(n, b); }, cwd},
        {"system", [](DWORD n, char* b) { return GetSystemDirectoryA(b, n); }, dir.path()},
        {"windows", [](DWORD n, char* b) { return GetWindowsDirectoryA(b, n); },
         dir.path() + "/win"},
        {"temp", [](DWORD n, char* b) { return GetTempPathA(n, b); }, dir.path() + "/"},
    };
    for (const Case& c : cases) {
        char buf[MAX_PATH + 8];
        // Filling the buffer with a marker makes stray writes visible, both when a call should
        // write nothing and just past the closing zero.
        std::memset(buf, '#', sizeof buf);
        DWORD len = static_cast<DWORD>(c.expected.size());
        // Too small by one: the size needed with its zero, nothing written.
        EXPECT_EQ(c.call(len, buf), len + 1) << c.what;
        EXPECT_EQ(buf[0], '#') << c.what;
        EXPECT_EQ(c.call(0, nullptr), len + 1) << c.what;
        EXPECT_EQ(c.call(len + 1, buf), len) << c.what;
        EXPECT_EQ(std::string(buf), c.expected) << c.what;
        EXPECT_EQ(buf[len + 1], '#') << c.what;
    }
}

TEST(Places, FullPathNameAndCurrentDirectory) {
    TempDir dir;
    ScopedEnv drive("MARVANE_DRIVE_X", dir.path());
    // The current folder belongs to the whole process, so it is remembered here and put back in
    // the last step for the tests that follow.
    std::string old = std::filesystem::current_path().string();
    ASSERT_TRUE(SetCurrentDirectoryA("X:\\"));
    // Asks the host again because the temporary path may run through links, and the current folder
    // is then reported with them resolved.
    std::string real = std::filesystem::current_path().string();
    char buf[MAX_PATH];
    char* part = nullptr;
    // "a\.." cancels out and "." is dropped, leaving "/b/c.txt", 8 characters after the current
    // folder. The part pointer is set to the last component of the result.
    DWORD n = GetFullPathNameA("a\\..\\b\\.\\c.txt", MAX_PATH, buf, &part);
    EXPECT_EQ(std::string(buf), real + "/b/c.txt");
    EXPECT_EQ(n, real.size() + 8);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "c.txt");
    // The closing separator is kept, so there is no file name and the part pointer must be reset
    // to null rather than keep its earlier value. The folder "q" need not exist.
    n = GetFullPathNameA("X:\\q\\", MAX_PATH, buf, &part);
    EXPECT_EQ(std::string(buf), dir.path() + "/q/");
    EXPECT_EQ(part, nullptr);
    char small[4] = "###";
    // "/abcdef" has 7 characters and needs 8 with its zero; 4 are too few, so the needed size is
    // returned and the buffer stays as it was.
    EXPECT_EQ(GetFullPathNameA("/abcdef", sizeof small, small, &part), 8u);
    EXPECT_STREQ(small, "###");
    std::string longName(300, 'a');
    // A name this long is an error with result 0, unlike the short buffer above, which returns the
    // size needed.
    EXPECT_EQ(GetFullPathNameA(longName.c_str(), MAX_PATH, buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
    dir.Write("f.txt", "");
    EXPECT_EQ(GetShortPathNameA("X:\\f.txt", buf, MAX_PATH), 8u);
    EXPECT_STREQ(buf, "X:\\f.txt");
    // "X:\f.txt" has 8 characters, so 9 is the size needed with its zero. The drive spelling is
    // kept rather than turned into a host path.
    EXPECT_EQ(GetLongPathNameA("X:\\f.txt", buf, 3), 9u);
    EXPECT_EQ(GetLongPathNameA("X:\\g.txt", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetCurrentDirectoryA("X:\\f.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
    ASSERT_TRUE(SetCurrentDirectoryA(old.c_str()));
}

TEST(CreateFile, CreationAttributesAndDuplicates) {
    TempDir dir;
    std::string p = dir / "ro-new.txt";
    // The read-only attribute binds later opens, not the one that creates the file, so this handle
    // keeps its write access.
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_READONLY | FILE_FLAG_WRITE_THROUGH, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr)); // the creating handle may still write
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(nullptr, h, nullptr, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    CloseHandle(h);
    // The duplicate keeps the open, and with it the exclusion.
    EXPECT_EQ(Open(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    // The duplicate shares the file position with the closed handle, so "d" lands after "abc"
    // instead of overwriting the "a".
    EXPECT_TRUE(WriteFile(dup, "d", 1, &n, nullptr));
    CloseHandle(dup);
    EXPECT_EQ(ReadFile(p), "abcd");
    EXPECT_EQ(GetFileAttributesA(p.c_str()),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Both handles are closed by now, so this refusal comes from the read-only attribute and not
    // from sharing.
    EXPECT_EQ(Open(p, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST(FileTimes, RoundTripThroughHandle) {
    TempDir dir;
    std::string p = dir.Write("t.txt", "x");
    HANDLE h = Open(p, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 2001-09-09 01:46:40 UTC = 1000000000 s after 1970.
    ULARGE_INTEGER t;
    // FILETIME counts 100 ns units from 1601, which is 11644473600 seconds before 1970. The extra
    // 1234500 units are 0.12345 s, there to show that the fraction survives the round trip.
    t.QuadPart = (1000000000ULL + 11644473600ULL) * 10000000ULL + 1234500;
    FILETIME w{t.u.LowPart, t.u.HighPart}, zero{0, 0};
    // A null pointer and a zero time both mean no change, so only the last write time is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, &zero, &w));
    FILETIME c, a, w2;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w2));
    EXPECT_EQ(w2.dwLowDateTime, w.dwLowDateTime);
    EXPECT_EQ(w2.dwHighDateTime, w.dwHighDateTime);
    EXPECT_NE(a.dwHighDateTime, 0u); // left as it was
    CloseHandle(h);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The host's whole-second field drops the fraction and must give back the plain Unix time.
    EXPECT_EQ(st.st_mtime, 1000000000);
}

TEST(FileSizes, CompressedSizeIsTheRoomTheDataTakes) {
    marvane_test::TempDir d;
    std::string full = d.Write("full.bin", std::string(10000, 'x'));
    // Starts at a nonzero value so that the 0 expected below proves the call wrote the high half.
    DWORD high = 7;
    // With 4 KiB blocks the file takes 12288 bytes on disk, yet 10000 is expected: the result does
    // not go above the file's size.
    EXPECT_EQ(GetCompressedFileSizeA(full.c_str(), &high), 10000u);
    EXPECT_EQ(high, 0u);
    // a sparse file of 64 MiB with one written byte takes far less than its size
    std::string sparse = d / "sparse.bin";
    HANDLE h = CreateFileA(sparse.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    // 64 << 20 is 67108864. Writing one byte there makes the file 67108865 bytes long, with a hole
    // before it that the host need not store.
    at.QuadPart = 64ll << 20;
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(h, "z", 1, &wrote, nullptr));
    CloseHandle(h);
    DWORD low = GetCompressedFileSizeA(sparse.c_str(), &high);
    // The low half of a valid size can equal the failure value, so a caller needs the last error
    // cleared on success to tell them apart.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(high, 0u);
    EXPECT_LT(low, 1u << 20);
    EXPECT_GT(low, 0u);
    EXPECT_EQ(GetCompressedFileSizeA((d / "none").c_str(), nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}
