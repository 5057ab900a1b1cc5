// Files and folders: a temporary drive, text files with CR LF line ends, finding and status.
#include "demo_sections.h"

#include "framework/CFile.h"
#include "framework/CFileFind.h"
#include "win32/shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Walks through the file classes in one straight run: create, copy, query, read back, find and
// lock. The letter M: is mapped to a fresh temporary folder through an environment variable, which
// has to be set before the first M: path and stays set until the last one is done. Files are
// closed before the tree is removed at the end.
static void DemoFiles() {
    std::string templ = (std::filesystem::temp_directory_path() / "marvane-demo-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return;
    setenv("MARVANE_DRIVE_M", templ.c_str(), 1);
    std::printf("drive M: is %s\n", templ.c_str());
    CreateDirectoryA("M:\\logs", nullptr);
    {
        // The inner block closes the file before it is copied and measured. The text has 31
        // characters; with a CR added to each of its three line ends it takes 34 bytes on disk.
        CStdioFile f("M:\\logs\\today.txt", CFile::modeCreate | CFile::modeWrite);
        f.WriteString("started\nloaded 3 files\nstopped\n");
    }
    // TRUE makes the copy fail if the target already exists.
    CopyFileA("M:\\logs\\today.txt", "M:\\logs\\copy.TXT", TRUE);
    CFileStatus st;
    if (CFile::GetStatus("M:\\logs\\today.txt", st))
        std::printf("today.txt: %llu bytes on disk (CR LF line ends), written %s\n",
                    static_cast<unsigned long long>(st.m_size),
                    static_cast<const char*>(st.m_mtime.Format("%Y-%m-%d %H:%M:%S")));
    CStdioFile in("M:\\logs\\today.txt", CFile::modeRead | CFile::shareDenyWrite);
    CString line;
    while (in.ReadString(line))
        std::printf("  read back: %s\n", static_cast<const char*>(line));
    in.Close();
    CFileFind ff;
    BOOL more = ff.FindFile("M:\\logs\\*.txt");
    while (more) {
        // FindNextFile loads the next match and returns whether another follows, so the details
        // are read after the call and the last match is still printed.
        more = ff.FindNextFile();
        std::printf("found %s (%llu bytes)\n", static_cast<const char*>(ff.GetFilePath()),
                    static_cast<unsigned long long>(ff.GetLength()));
    }
    ff.Close();
    // While held is open with shareExclusive, the second open is expected to fail, although it
    // denies nothing itself.
    CFile held("M:\\logs\\today.txt", CFile::modeRead | CFile::shareExclusive);
    CFileException e;
    CFile other;
    // Open reports failure by its return value and fills e, whereas the constructors used above
    // throw.
    if (!other.Open("M:\\logs\\today.txt", CFile::modeRead | CFile::shareDenyNone, &e)) {
        char msg[256];
        e.GetErrorMessage(msg, sizeof msg);
        std::printf("second open refused: %s\n", msg);
    }
    held.Close();
    char docs[MAX_PATH];
    if (SHGetSpecialFolderPathA(nullptr, docs, CSIDL_PERSONAL, FALSE))
        std::printf("documents folder: %s\n", docs);
    unsetenv("MARVANE_DRIVE_M");
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
}

MARVANE_DEMO_SECTION(20, "Files and folders", DemoFiles);
