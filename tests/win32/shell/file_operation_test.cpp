#include "win32/windows.h"

#include "file_op.h"
#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::RunInChild;
using marvane_test::RunOnSmallDisk;
using marvane_test::RunUnprivileged;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;
namespace fs = std::filesystem;

namespace {

using shell_test::Op;

// Answers every message box with the next of a list of answers and keeps the captions.
struct Answers {
    std::vector<int> answers;
    std::vector<std::string> captions;
    size_t next = 0;
    explicit Answers(std::vector<int> a) : answers(std::move(a)) {
        MarvaneSetMessageBoxHandler(&Answers::Handle, this);
    }
    ~Answers() { MarvaneSetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, LPCSTR, LPCSTR caption, UINT, void* self) {
        auto* a = static_cast<Answers*>(self);
        a->captions.push_back(caption ? caption : "");
        return a->next < a->answers.size() ? a->answers[a->next++] : IDCANCEL;
    }
};

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

constexpr FILEOP_FLAGS kQuiet = FOF_NO_UI;

} // namespace

// Copies and moves: where each source lands for each form of destination.
TEST(FileOperation, CopyAndMoveDestinations) {
    struct Case {
        const char* what;
        UINT func;
        std::vector<std::string> from, to;
        FILEOP_FLAGS flags;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"file into a folder", FO_COPY, {"a.txt"}, {"dst"}, 0, {"a.txt", "dst/a.txt"}, {}},
        {"file to a new name", FO_COPY, {"a.txt"}, {"dst/b.txt"}, 0, {"dst/b.txt"}, {"dst/a.txt"}},
        {"file to a name in new folders",
         FO_COPY,
         {"a.txt"},
         {"n1/n2/c.txt"},
         0,
         {"n1/n2/c.txt"},
         {}},
        {"several files to a new folder",
         FO_COPY,
         {"a.txt", "sub/x.txt"},
         {"newdir"},
         0,
         {"newdir/a.txt", "newdir/x.txt"},
         {}},
        {"folder with its tree",
         FO_COPY,
         {"sub"},
         {"dst"},
         0,
         {"dst/sub/x.txt", "dst/sub/deep/y.txt", "sub/deep/y.txt"},
         {}},
        {"wildcard", FO_COPY, {"sub/*.txt"}, {"dst"}, 0, {"dst/x.txt"}, {"dst/deep"}},
        {"wildcard takes folders",
         FO_COPY,
         {"sub/*"},
         {"dst"},
         0,
         {"dst/x.txt", "dst/deep/y.txt"},
         {}},
        {"files only", FO_COPY, {"sub/*"}, {"dst"}, FOF_FILESONLY, {"dst/x.txt"}, {"dst/deep"}},
        {"one destination per source",
         FO_COPY,
         {"a.txt", "sub/x.txt"},
         {"m/1.txt", "dst"},
         FOF_MULTIDESTFILES,
         {"m/1.txt", "dst/x.txt"},
         {}},
        {"move a file", FO_MOVE, {"a.txt"}, {"dst"}, 0, {"dst/a.txt"}, {"a.txt"}},
        {"move a folder", FO_MOVE, {"sub"}, {"dst"}, 0, {"dst/sub/deep/y.txt"}, {"sub"}},
        {"move a folder onto one: merged",
         FO_MOVE,
         {"sub"},
         {"other"},
         0,
         {"other/sub/x.txt", "other/sub/deep/y.txt", "other/sub/deep/z.txt"},
         {"sub"}},
    };
    for (const Case& c : cases) {
        TempDir d;
        d.Write("a.txt", "A");
        d.Write("sub/x.txt", "X");
        d.Write("sub/deep/y.txt", "Y");
        d.Write("other/sub/deep/z.txt", "Z");
        fs::create_directory(d / "dst");
        std::vector<std::string> from, to;
        for (auto& f : c.from)
            from.push_back(d / f);
        for (auto& t : c.to)
            to.push_back(d / t);
        Op op(c.func, from, to, c.flags | kQuiet);
        EXPECT_EQ(op.result, 0) << c.what;
        EXPECT_FALSE(op.op.fAnyOperationsAborted) << c.what;
        for (auto& p : c.present)
            EXPECT_TRUE(Exists(d / p)) << c.what << ": " << p;
        for (auto& p : c.absent)
            EXPECT_FALSE(Exists(d / p)) << c.what << ": " << p;
    }
}

TEST(FileOperation, CopiedContentAndWindowsNames) {
    TempDir d;
    std::string a = d.Write("a b.txt", "content");
    fs::create_directory(d / "dst");
    std::string win = d.path() + "\\a b.txt";
    Op op(FO_COPY, {win}, {d.path() + "\\dst"}, kQuiet);
    ASSERT_EQ(op.result, 0);
    EXPECT_EQ(ReadFile(d / "dst/a b.txt"), "content");
}

TEST(FileOperation, RenameOnCollisionNamesAndMappings) {
    TempDir d;
    std::string a = d.Write("a.txt", "1");
    d.Write("dst/a.txt", "old");
    {
        Op op(FO_COPY, {a}, {d / "dst"}, kQuiet | FOF_RENAMEONCOLLISION | FOF_WANTMAPPINGHANDLE);
        ASSERT_EQ(op.result, 0);
        EXPECT_EQ(ReadFile(d / "dst/a.txt"), "old");
        EXPECT_EQ(ReadFile(d / "dst/a (2).txt"), "1");
        auto* m = static_cast<HANDLETOMAPPINGS*>(op.op.hNameMappings);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->uNumberOfMappings, 1u);
        EXPECT_EQ(std::string(m->lpSHNameMapping[0].pszOldPath), a);
        EXPECT_EQ(std::string(m->lpSHNameMapping[0].pszNewPath), d / "dst/a (2).txt");
        EXPECT_EQ(m->lpSHNameMapping[0].cchNewPath, int((d / "dst/a (2).txt").size()));
    }
    // a copy beside itself
    for (const char* expected : {"a - Copy.txt", "a - Copy (2).txt"}) {
        Op op(FO_COPY, {a}, {d.path()}, kQuiet | FOF_RENAMEONCOLLISION);
        ASSERT_EQ(op.result, 0);
        EXPECT_EQ(ReadFile(d / expected), "1") << expected;
    }
}

// Requests that cannot be carried out: the code, and nothing changed.
TEST(FileOperation, RefusedRequests) {
    struct Case {
        const char* what;
        UINT func;
        std::vector<std::string> from, to;
        FILEOP_FLAGS flags;
        int expected;
    };
    const std::vector<Case> cases = {
        {"missing source", FO_COPY, {"a.txt", "nothing.txt"}, {"dst"}, 0, ERROR_FILE_NOT_FOUND},
        {"missing folder on the way", FO_DELETE, {"none/x.txt"}, {}, 0, ERROR_PATH_NOT_FOUND},
        {"folder into itself", FO_COPY, {"sub"}, {"sub/deep"}, 0, DE_DESTSUBTREE},
        {"move folder into itself", FO_MOVE, {"sub"}, {"sub/deep"}, 0, DE_DESTSUBTREE},
        {"copy onto itself", FO_COPY, {"a.txt"}, {"a.txt"}, 0, DE_SAMEFILE},
        {"several to one file", FO_COPY, {"a.txt", "sub/x.txt"}, {"dst/f.txt"}, 0, DE_MANYSRC1DEST},
        {"folder onto a file", FO_COPY, {"sub"}, {"dst/f.txt"}, 0, DE_FLDDESTISFILE},
        {"two destinations", FO_COPY, {"a.txt"}, {"dst", "sub"}, 0, DE_MANYDEST},
        {"destinations not matching",
         FO_COPY,
         {"a.txt", "sub/x.txt"},
         {"dst"},
         FOF_MULTIDESTFILES,
         DE_MANYDEST},
        {"rename to another folder", FO_RENAME, {"a.txt"}, {"dst/a.txt"}, 0, DE_DIFFDIR},
        {"rename onto an existing name", FO_RENAME, {"a.txt"}, {"b.txt"}, 0, ERROR_ALREADY_EXISTS},
        {"rename of two", FO_RENAME, {"a.txt", "b.txt"}, {"c.txt"}, 0, DE_MANYSRC1DEST},
        {"unknown function", 9, {"a.txt"}, {"dst"}, 0, ERROR_INVALID_PARAMETER},
        {"empty source list", FO_DELETE, {}, {}, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        TempDir d;
        d.Write("a.txt", "A");
        d.Write("b.txt", "B");
        d.Write("sub/deep/y.txt", "Y");
        d.Write("sub/x.txt", "X");
        d.Write("dst/f.txt", "F");
        std::vector<std::string> from, to;
        for (auto& f : c.from)
            from.push_back(d / f);
        for (auto& t : c.to)
            to.push_back(t.find('/') == std::string::npos && c.func == FO_RENAME ? t : d / t);
        Op op(c.func, from, to, c.flags | kQuiet);
        EXPECT_EQ(op.result, c.expected) << c.what;
        EXPECT_EQ(ReadFile(d / "a.txt"), "A") << c.what;
        EXPECT_EQ(ReadFile(d / "dst/f.txt"), "F") << c.what;
        EXPECT_FALSE(Exists(d / "dst/a.txt")) << c.what;
        EXPECT_FALSE(Exists(d / "sub/deep/sub")) << c.what;
        EXPECT_TRUE(Exists(d / "sub/deep/y.txt")) << c.what;
    }
    SHFILEOPSTRUCTA none{};
    none.wFunc = FO_DELETE;
    EXPECT_EQ(SHFileOperationA(&none), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SHFileOperationA(nullptr), int(ERROR_INVALID_PARAMETER));
    Op root(FO_DELETE, {"/"}, {}, kQuiet);
    EXPECT_EQ(root.result, DE_ROOTDIR);
}

TEST(FileOperation, RenameInPlace) {
    TempDir d;
    std::string a = d.Write("a.txt", "A");
    Op byName(FO_RENAME, {a}, {"b.txt"}, kQuiet);
    ASSERT_EQ(byName.result, 0);
    EXPECT_EQ(ReadFile(d / "b.txt"), "A");
    Op byPath(FO_RENAME, {d / "b.txt"}, {d / "c.txt"}, kQuiet);
    ASSERT_EQ(byPath.result, 0);
    EXPECT_TRUE(Exists(d / "c.txt"));
    EXPECT_FALSE(Exists(d / "b.txt"));
}

// The questions: each answer and what it leaves.
TEST(FileOperation, QuestionsDecide) {
    TempDir d;
    std::string a = d.Write("a.txt", "new");
    std::string b = d.Write("b.txt", "newb");
    d.Write("dst/a.txt", "old");
    d.Write("dst/b.txt", "oldb");
    {
        Answers ans({IDNO, IDYES}); // keep a, replace b
        Op op(FO_COPY, {a, b}, {d / "dst"}, FOF_NOERRORUI);
        EXPECT_EQ(op.result, 0);
        EXPECT_TRUE(op.op.fAnyOperationsAborted);
        EXPECT_EQ(ReadFile(d / "dst/a.txt"), "old");
        EXPECT_EQ(ReadFile(d / "dst/b.txt"), "newb");
        EXPECT_EQ(ans.captions,
                  (std::vector<std::string>{"Confirm File Replace", "Confirm File Replace"}));
    }
    {
        Answers ans({IDCANCEL});
        Op op(FO_MOVE, {a}, {d / "dst"}, FOF_NOERRORUI);
        EXPECT_EQ(op.result, int(ERROR_CANCELLED));
        EXPECT_TRUE(op.op.fAnyOperationsAborted);
        EXPECT_EQ(ReadFile(a), "new");
        EXPECT_EQ(ReadFile(d / "dst/a.txt"), "old");
    }
    {
        Answers ans({IDNO});
        Op op(FO_DELETE, {a, b}, {}, FOF_NOERRORUI);
        EXPECT_EQ(op.result, int(ERROR_CANCELLED));
        EXPECT_TRUE(Exists(a));
        EXPECT_TRUE(Exists(b));
        EXPECT_EQ(ans.captions, std::vector<std::string>{"Delete Multiple Items"});
    }
    {
        Answers ans({IDNO});
        Op op(FO_COPY, {a, b}, {d / "made"}, FOF_NOERRORUI);
        EXPECT_EQ(op.result, int(ERROR_CANCELLED));
        EXPECT_FALSE(Exists(d / "made"));
        EXPECT_EQ(ans.captions, std::vector<std::string>{"Confirm Folder Create"});
    }
    {
        Answers ans({});
        Op op(FO_COPY, {d / "nothing"}, {d / "dst"}, FOF_NOCONFIRMATION);
        EXPECT_EQ(op.result, int(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(ans.captions, std::vector<std::string>{"Error"});
    }
}

TEST(FileOperation, DeleteRemovesTreesAndLinksOnly) {
    TempDir d;
    d.Write("tree/a.txt", "A");
    std::string ro = d.Write("tree/deep/ro.txt", "R");
    ::chmod(ro.c_str(), 0444);
    std::string keep = d.Write("kept/inside.txt", "K");
    fs::create_directory_symlink(d / "kept", d / "tree/link");
    fs::create_directory_symlink(d / "kept", d / "toplink");
    Op op(FO_DELETE, {d / "tree", d / "toplink"}, {}, kQuiet);
    ASSERT_EQ(op.result, 0);
    EXPECT_FALSE(Exists(d / "tree"));
    EXPECT_FALSE(Exists(d / "toplink"));
    EXPECT_EQ(ReadFile(keep), "K"); // the links went, not what they pointed to
    d.Write("w/1.log", "");
    d.Write("w/2.log", "");
    d.Write("w/3.txt", "");
    Op pattern(FO_DELETE, {d / "w/*.log"}, {}, kQuiet);
    ASSERT_EQ(pattern.result, 0);
    EXPECT_FALSE(Exists(d / "w/1.log"));
    EXPECT_TRUE(Exists(d / "w/3.txt"));
    Op none(FO_DELETE, {d / "w/*.bak"}, {}, kQuiet);
    EXPECT_EQ(none.result, 0);
}

TEST(FileOperation, CopyFollowsFolderLinksOnce) {
    TempDir d;
    d.Write("src/f.txt", "F");
    fs::create_directory_symlink(d / "src", d / "src/loop");
    Op op(FO_COPY, {d / "src"}, {d / "copy"}, kQuiet);
    ASSERT_EQ(op.result, 0);
    EXPECT_EQ(ReadFile(d / "copy/f.txt"), "F");
    EXPECT_FALSE(Exists(d / "copy/loop/loop"));
}

TEST(FileOperation, DeleteToTrashKeepsARecord) {
    TempDir d;
    ScopedEnv data("XDG_DATA_HOME", d / "data");
    std::string a = d.Write("work/a b%.txt", "1");
    Op first(FO_DELETE, {a}, {}, kQuiet | FOF_ALLOWUNDO);
    ASSERT_EQ(first.result, 0);
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(ReadFile(d / "data/Trash/files/a b%.txt"), "1");
    std::string info = ReadFile(d / "data/Trash/info/a b%.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + d.path() + "/work/a%20b%25.txt\nDeletionDate=", 0),
              0u)
        << info;
    EXPECT_EQ(info.size(), info.find("DeletionDate=") + 13 + 19 + 1); // YYYY-MM-DDThh:mm:ss\n
    d.Write("work/a b%.txt", "2");
    d.Write("work/folder/x", "x");
    Op second(FO_DELETE, {a, d / "work/folder"}, {}, kQuiet | FOF_ALLOWUNDO);
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(ReadFile(d / "data/Trash/files/a b%.txt.2"), "2");
    EXPECT_TRUE(Exists(d / "data/Trash/info/a b%.txt.2.trashinfo"));
    EXPECT_EQ(ReadFile(d / "data/Trash/files/folder/x"), "x");
}

// Another file system: its own trash at its top, and folders moved there by copying.
TEST(FileOperation, OtherFileSystem) {
    TempDir d;
    fs::create_directory(d / "mnt");
    std::string home = d / "data";
    int r = RunOnSmallDisk(d / "mnt", 1 << 20, [&] {
        ScopedEnv data("XDG_DATA_HOME", home);
        std::ofstream(d / "mnt/x.txt") << "X";
        Op del(FO_DELETE, {d / "mnt/x.txt"}, {}, kQuiet | FOF_ALLOWUNDO);
        if (del.result != 0)
            return 10;
        std::string trash = d / ("mnt/.Trash-" + std::to_string(::getuid()));
        if (ReadFile(trash + "/files/x.txt") != "X")
            return 11;
        if (ReadFile(trash + "/info/x.txt.trashinfo").find("\nPath=x.txt\n") == std::string::npos)
            return 12;
        std::string f = d.Write("tree/sub/f.txt", "F");
        Op mv(FO_MOVE, {d / "tree"}, {d / "mnt"}, kQuiet);
        if (mv.result != 0)
            return 13;
        if (ReadFile(d / "mnt/tree/sub/f.txt") != "F" || Exists(d / "tree"))
            return 14;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(FileOperation, RefusedDeleteLeavesTheRest) {
    TempDir d;
    d.Write("open/a.txt", "A");
    d.Write("locked/b.txt", "B");
    ::chmod(d.path().c_str(), 0777);
    ::chmod((d / "open").c_str(), 0777);
    ::chmod((d / "locked").c_str(), 0555);
    int r = RunUnprivileged([&] {
        Op op(FO_DELETE, {d / "open/a.txt", d / "locked/b.txt"}, {}, kQuiet);
        return op.result == int(ERROR_ACCESS_DENIED) ? 0 : 1;
    });
    ::chmod((d / "locked").c_str(), 0755);
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(Exists(d / "open/a.txt"));
    EXPECT_EQ(ReadFile(d / "locked/b.txt"), "B");
}
