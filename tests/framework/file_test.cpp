#include "testing_support.h"

#include "framework/CFile.h"
#include "framework/CFileFind.h"

#include <cstring>
#include <map>

using marvane_test::ReadFile;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

TEST(CFile, RoundTripSeekAndLength) {
    TempDir dir;
    std::string p = dir / "data.bin";
    CFile f;
    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    const char bytes[] = "line1\nline2\r\n\0tail";
    f.Write(bytes, sizeof bytes);
    EXPECT_EQ(f.GetLength(), sizeof bytes);
    EXPECT_EQ(f.GetPosition(), sizeof bytes);
    f.SeekToBegin();
    char back[sizeof bytes];
    EXPECT_EQ(f.Read(back, sizeof back), sizeof bytes);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
    EXPECT_EQ(f.Seek(-5, CFile::end), sizeof bytes - 5);
    EXPECT_EQ(f.Read(back, 100), 5u);
    f.SetLength(3);
    EXPECT_EQ(f.GetLength(), 3u);
    EXPECT_EQ(f.GetFilePath(), CString(p.c_str()));
    EXPECT_EQ(f.GetFileName(), CString("data.bin"));
    EXPECT_EQ(f.GetFileTitle(), CString("data"));
    f.Flush();
    f.Close();
    EXPECT_EQ(f.m_hFile, CFile::hFileNull);
    EXPECT_EQ(ReadFile(p), "lin");

    // modeNoTruncate keeps the content; a closed file throws on use.
    CFile g(p.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    EXPECT_EQ(g.GetLength(), 3u);
    g.Abort();
    try {
        g.Read(back, 1);
        FAIL() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::invalidFile);
        e->Delete();
    }
}

TEST(CFile, OpenErrorsAndSharing) {
    TempDir dir;
    ScopedEnv drive("MARVANE_DRIVE_X", dir.path());
    CFileException e;
    CFile f;
    EXPECT_FALSE(f.Open("X:\\missing.txt", CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_lOsError, (LONG)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e.m_strFileName, CString("X:\\missing.txt"));
    char msg[128];
    EXPECT_TRUE(e.GetErrorMessage(msg, sizeof msg));
    EXPECT_STREQ(msg, "X:\\missing.txt was not found.");
    char tiny[6];
    EXPECT_TRUE(e.GetErrorMessage(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "X:\\mi");
    EXPECT_FALSE(f.Open("X:\\no\\x.txt", CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::badPath);

    dir.Write("s.txt", "abc");
    CFile held("X:\\s.txt", CFile::modeRead); // compatibility mode: nobody else
    EXPECT_FALSE(f.Open("X:\\s.txt", CFile::modeRead | CFile::shareDenyNone, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    held.Close();
    CFile a("X:\\s.txt", CFile::modeRead | CFile::shareDenyWrite);
    CFile b("X:\\s.txt", CFile::modeRead | CFile::shareDenyNone);
    try {
        CFile c("X:\\s.txt", CFile::modeWrite | CFile::shareDenyNone);
        FAIL() << "no exception";
    } catch (CFileException* ex) {
        EXPECT_EQ(ex->m_cause, CFileException::sharingViolation);
        ex->Delete();
    }
}

TEST(CFile, StatusRenameRemove) {
    TempDir dir;
    std::string p = dir.Write("st.txt", "12345");
    CFileStatus s;
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), s));
    EXPECT_EQ(s.m_size, 5u);
    EXPECT_EQ(s.m_attribute, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_STREQ(s.m_szFullName, p.c_str());
    EXPECT_GT(s.m_mtime.GetTime(), 0);
    EXPECT_FALSE(CFile::GetStatus((dir / "none").c_str(), s));

    ASSERT_TRUE(CFile::GetStatus(p.c_str(), s));
    s.m_mtime = CTime(1000000000);
    s.m_atime = CTime(1000000100);
    s.m_attribute |= FILE_ATTRIBUTE_READONLY;
    CFile::SetStatus(p.c_str(), s);
    CFileStatus t;
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), t));
    EXPECT_EQ(t.m_mtime.GetTime(), 1000000000);
    EXPECT_EQ(t.m_atime.GetTime(), 1000000100);
    EXPECT_TRUE(t.m_attribute & FILE_ATTRIBUTE_READONLY);
    // Times change on a read-only file too, and the bit stays.
    t.m_mtime = CTime(1200000000);
    CFile::SetStatus(p.c_str(), t);
    ASSERT_TRUE(CFile::GetStatus(p.c_str(), s));
    EXPECT_EQ(s.m_mtime.GetTime(), 1200000000);
    EXPECT_TRUE(s.m_attribute & FILE_ATTRIBUTE_READONLY);

    try {
        CFile::Remove(p.c_str());
        FAIL() << "read-only file removed";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        e->Delete();
    }
    s.m_attribute &= ~FILE_ATTRIBUTE_READONLY;
    CFile::SetStatus(p.c_str(), s);
    std::string q = dir / "renamed.txt";
    CFile::Rename(p.c_str(), q.c_str());
    EXPECT_EQ(ReadFile(q), "12345");
    try {
        CFile::Rename(p.c_str(), q.c_str());
        FAIL() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_strFileName, CString(p.c_str()));
        e->Delete();
    }
    CFile::Remove(q.c_str());
    EXPECT_FALSE(CFile::GetStatus(q.c_str(), s));
    EXPECT_THROW(
        try { CFile::Remove(q.c_str()); } catch (CFileException* e) {
            e->Delete();
            throw 1;
        },
        int);
}

TEST(CFileException, OsErrorMapping) {
    std::map<LONG, int> cases = {
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
        {9999, CFileException::genericException},
    };
    for (auto [os, cause] : cases)
        EXPECT_EQ(CFileException::OsErrorToException(os), cause) << os;
    EXPECT_NO_THROW(CFileException::ThrowOsError(0));
    CFileException e;
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
}

TEST(CStdioFile, TextModeLineEnds) {
    TempDir dir;
    std::string p = dir / "t.txt";
    {
        CStdioFile f(p.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.WriteString("first\nsecond\n");
        f.WriteString("third");
    }
    EXPECT_EQ(ReadFile(p), "first\r\nsecond\r\nthird");
    CStdioFile f(p.c_str(), CFile::modeRead);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("first"));
    EXPECT_EQ(f.GetPosition(), 7u);
    char buf[5];
    EXPECT_STREQ(f.ReadString(buf, sizeof buf), "seco");
    EXPECT_STREQ(f.ReadString(buf, sizeof buf), "nd\n");
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("third"));
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_EQ(f.ReadString(buf, sizeof buf), nullptr);
    f.SeekToBegin();
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString("first"));
    f.Close();

    // Binary mode keeps bytes; a lone carriage return stays in text mode.
    dir.Write("b.txt", "a\r\nb\rc\n");
    CStdioFile bin((dir / "b.txt").c_str(),
                   CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    ASSERT_TRUE(bin.ReadString(line));
    EXPECT_EQ(line, CString("a\r"));
    CStdioFile text((dir / "b.txt").c_str(),
                    CFile::modeRead | CFile::shareDenyWrite | CFile::typeText);
    ASSERT_TRUE(text.ReadString(line));
    EXPECT_EQ(line, CString("a"));
    ASSERT_TRUE(text.ReadString(line));
    EXPECT_EQ(line, CString("b\rc"));
}

TEST(CFileFind, Queries) {
    TempDir dir;
    ScopedEnv drive("MARVANE_DRIVE_X", dir.path());
    dir.Write("Report.TXT", "abcdef");
    dir.Write(".hidden.txt", "");
    dir.Write("folder/x.txt", "");
    std::string ro = dir.Write("ro.txt", "r");
    ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY));

    CFileFind ff;
    std::map<std::string, std::string> paths;
    BOOL more = ff.FindFile("X:\\*.*");
    ASSERT_TRUE(more);
    EXPECT_EQ(ff.GetRoot(), CString("X:\\"));
    int dots = 0;
    while (more) {
        more = ff.FindNextFile();
        std::string name = (const char*)ff.GetFileName();
        paths[name] = (const char*)ff.GetFilePath();
        if (ff.IsDots()) {
            ++dots;
            EXPECT_TRUE(ff.IsDirectory());
            continue;
        }
        if (name == "Report.TXT") {
            EXPECT_EQ(ff.GetLength(), 6u);
            EXPECT_EQ(ff.GetFileTitle(), CString("Report"));
            EXPECT_TRUE(ff.IsArchived());
            EXPECT_FALSE(ff.IsReadOnly() || ff.IsHidden() || ff.IsDirectory() || ff.IsSystem());
            EXPECT_EQ(ff.GetFileURL(), CString("file://X:\\Report.TXT"));
            CTime t;
            FILETIME ft;
            EXPECT_TRUE(ff.GetLastWriteTime(t));
            EXPECT_TRUE(ff.GetLastWriteTime(&ft));
            EXPECT_GT(t.GetTime(), 0);
            EXPECT_TRUE(ff.GetCreationTime(t));
            EXPECT_TRUE(ff.GetLastAccessTime(t));
        }
        if (name == ".hidden.txt") {
            EXPECT_TRUE(ff.IsHidden());
        }
        if (name == "ro.txt") {
            EXPECT_TRUE(ff.IsReadOnly());
        }
        if (name == "folder") {
            EXPECT_TRUE(ff.IsDirectory() && !ff.IsDots());
        }
    }
    EXPECT_EQ(dots, 2);
    EXPECT_EQ(paths.size(), 6u);
    EXPECT_EQ(paths["Report.TXT"], "X:\\Report.TXT");

    ASSERT_TRUE(ff.FindFile((dir.path() + "/folder/*.TXT").c_str()));
    EXPECT_FALSE(ff.FindNextFile());
    EXPECT_EQ(ff.GetFilePath(), CString((dir.path() + "/folder/x.txt").c_str()));
    EXPECT_EQ(ff.GetRoot(), CString((dir.path() + "/folder").c_str()));
    EXPECT_FALSE(ff.FindFile("X:\\*.none"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ff.FindNextFile());
    EXPECT_EQ(ff.GetFileName(), CString());
}
