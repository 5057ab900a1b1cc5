// SHGetFileInfoA on real folders and files, the icon theme lookup and the system image lists.
#include "testing_support.h"

#include "win32/windows.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// Drive C: (fixed) and E: (removable) on temporary folders, typed by a test mount table.
struct Drives {
    TempDir t;
    std::string c, e;
    std::vector<std::unique_ptr<ScopedEnv>> env;
    Drives() {
        namespace fs = std::filesystem;
        c = t / "c";
        e = t / "e";
        fs::create_directories(c + "/Photos/2024");
        fs::create_directories(c + "/Empty");
        fs::create_directories(e);
        t.Write("c/Photos/cat.png", "not really a picture");
        t.Write("c/notes.qqq", "x");
        t.Write("c/plainname", "x");
        t.Write("c/.hidden", "x");
        std::string sys = t / "sys";
        for (auto [name, dev, removable] :
             {std::tuple{"sda", "8:0", false}, std::tuple{"sdb", "8:16", true}}) {
            fs::create_directories(sys + "/devices/" + name);
            std::ofstream(sys + "/devices/" + name + "/removable") << (removable ? "1\n" : "0\n");
            fs::create_directory_symlink(sys + "/devices/" + name, sys + "/" + dev);
        }
        std::string table = t / "mountinfo";
        std::ofstream(table) << "20 1 254:0 / / rw - ext4 /dev/marvane-test-root rw\n"
                             << "30 20 8:0 / " << c << " rw - ext4 /dev/marvane-test-sda rw\n"
                             << "31 20 8:16 / " << e << " rw - vfat /dev/marvane-test-sdb rw\n";
        for (char l = 'A'; l <= 'Z'; ++l)
            unsetenv((std::string("MARVANE_DRIVE_") + l).c_str());
        Set("MARVANE_DRIVE_C", c);
        Set("MARVANE_DRIVE_E", e);
        Set("MARVANE_MOUNTINFO", table);
        Set("MARVANE_SYS_BLOCK", sys);
        Set("MARVANE_DESKTOP", c + "/Desktop");
        std::filesystem::create_directories(c + "/Desktop");
    }
    void Set(const char* n, const std::string& v) {
        env.push_back(std::make_unique<ScopedEnv>(n, v));
    }
};

SHFILEINFOA Info(const std::string& path, UINT flags, DWORD_PTR* result = nullptr,
                 DWORD attributes = 0) {
    SHFILEINFOA info{};
    DWORD_PTR r = SHGetFileInfoA(path.c_str(), attributes, &info, sizeof info, flags);
    if (result)
        *result = r;
    return info;
}

int IconIndex(const std::string& path, UINT extra = 0) {
    DWORD_PTR r = 0;
    SHFILEINFOA info = Info(path, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra, &r);
    return r ? info.iIcon : -1;
}

// Pixels of a system image that differ from white when drawn on white.
int InkOf(HIMAGELIST list, int index, int size, COLORREF* sample = nullptr) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
    int ink = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255))
                ink++;
    if (sample)
        *sample = GetPixel(dc, size / 2, size * 3 / 4);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ink;
}

} // namespace

TEST(FileInfo, NamesOfDrivesFoldersAndFiles) {
    Drives d;
    struct Case {
        std::string path;
        const char* display;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"C:\\", "Local Disk (C:)", "Local Disk"},
        {"e:", "Removable Disk (E:)", "Removable Disk"},
        {"E:/", "Removable Disk (E:)", "Removable Disk"},
        {"C:\\Photos", "Photos", "File Folder"},
        {"C:\\Photos\\", "Photos", "File Folder"},
        {"C:/Photos/cat.png", "cat.png", "PNG image"},
        {"C:\\notes.qqq", "notes.qqq", "QQQ File"},
        {"C:\\plainname", "plainname", "File"},
        {d.c + "/Photos/2024", "2024", "File Folder"},
        {d.e, "Removable Disk (E:)", "Removable Disk"},
    };
    for (const Case& c : cases) {
        DWORD_PTR r = 0;
        SHFILEINFOA info = Info(c.path, SHGFI_DISPLAYNAME | SHGFI_TYPENAME, &r);
        EXPECT_NE(r, 0u) << c.path;
        EXPECT_STREQ(info.szDisplayName, c.display) << c.path;
        EXPECT_STREQ(info.szTypeName, c.type) << c.path;
    }
}

TEST(FileInfo, DriveLabelsFromTheFileSystem) {
    TempDir t;
    auto image = [&](const char* name, size_t size,
                     std::vector<std::pair<size_t, std::string>> at) {
        std::string bytes(size, '\0');
        for (auto& [offset, text] : at)
            bytes.replace(offset, text.size(), text);
        return t.Write(name, bytes);
    };
    std::string ext = image("ext.img", 2048, {{1080, "\x53\xEF"}, {1144, "backup"}});
    std::string fat16 =
        image("fat16.img", 512, {{43, "HOLIDAYS   "}, {54, "FAT16   "}, {510, "\x55\xAA"}});
    std::string fat32 =
        image("fat32.img", 512, {{71, "CAMERA     "}, {82, "FAT32   "}, {510, "\x55\xAA"}});
    std::string noname =
        image("noname.img", 512, {{43, "NO NAME    "}, {54, "FAT12   "}, {510, "\x55\xAA"}});
    std::string xfs = image("xfs.img", 512, {{0, "XFSB"}, {108, "archive"}});
    std::string torn = image("torn.img", 600, {{1, "x"}});
    struct Case {
        char letter;
        const char* fstype;
        std::string source;
        const char* display;
    };
    const std::vector<Case> cases = {
        {'F', "ext4", ext, "backup (F:)"},     {'G', "vfat", fat16, "HOLIDAYS (G:)"},
        {'H', "vfat", fat32, "CAMERA (H:)"},   {'I', "vfat", noname, "Local Disk (I:)"},
        {'J', "xfs", xfs, "archive (J:)"},     {'K', "ext4", torn, "Local Disk (K:)"},
        {'L', "vfat", ext, "Local Disk (L:)"}, {'M', "ext4", t / "missing.img", "Local Disk (M:)"},
    };
    std::string table = t / "mountinfo";
    std::vector<std::unique_ptr<ScopedEnv>> env;
    {
        std::ofstream out(table);
        out << "20 1 0:1 / / rw - ext4 /dev/marvane-test-root rw\n";
        int id = 30;
        for (const Case& c : cases) {
            std::string folder = t / std::string(1, c.letter);
            std::filesystem::create_directories(folder);
            int minor = id - 29;
            out << id++ << " 20 0:" << minor << " / " << folder << " rw - " << c.fstype << " "
                << c.source << " rw\n";
            env.push_back(
                std::make_unique<ScopedEnv>(std::string("MARVANE_DRIVE_") + c.letter, folder));
        }
    }
    ScopedEnv mi("MARVANE_MOUNTINFO", table);
    for (const Case& c : cases) {
        std::string root = std::string(1, c.letter) + ":\\";
        EXPECT_STREQ(Info(root, SHGFI_DISPLAYNAME).szDisplayName, c.display) << c.source;
    }
}

TEST(FileInfo, MissingPathsFailUnlessAttributesAreGiven) {
    Drives d;
    for (const char* path : {"C:\\nothing.txt", "C:\\no\\such\\folder", "Q:\\", ""}) {
        SHFILEINFOA info;
        memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(SHGetFileInfoA(path, 0, &info, sizeof info,
                                 SHGFI_DISPLAYNAME | SHGFI_TYPENAME | SHGFI_SYSICONINDEX),
                  0u)
            << path;
        EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS) << path;
        EXPECT_EQ((unsigned char)info.szDisplayName[0], 0xAB) << path << ": nothing written";
        EXPECT_EQ(info.iIcon, (int)0xABABABAB) << path;
    }
    SHFILEINFOA small{};
    EXPECT_EQ(SHGetFileInfoA("C:\\", 0, &small, sizeof small - 1, SHGFI_DISPLAYNAME), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHGetFileInfoA(nullptr, 0, &small, sizeof small, SHGFI_DISPLAYNAME), 0u);

    // With the attributes given, the file system is not asked.
    DWORD_PTR r = 0;
    SHFILEINFOA file =
        Info("C:\\ghost.png", SHGFI_USEFILEATTRIBUTES | SHGFI_DISPLAYNAME | SHGFI_TYPENAME, &r,
             FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(r, 0u);
    EXPECT_STREQ(file.szDisplayName, "ghost.png");
    EXPECT_STREQ(file.szTypeName, "PNG image");
    SHFILEINFOA folder =
        Info("C:\\ghost", SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME, &r, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_STREQ(folder.szTypeName, "File Folder");
    EXPECT_EQ(IconIndex("C:\\Photos"),
              (int)Info("x", SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON,
                        nullptr, FILE_ATTRIBUTE_DIRECTORY)
                  .iIcon);
}

TEST(FileInfo, Attributes) {
    Drives d;
    auto attrs = [](const std::string& p) { return Info(p, SHGFI_ATTRIBUTES).dwAttributes; };
    DWORD photos = attrs("C:\\Photos");
    EXPECT_TRUE(photos & SFGAO_FOLDER);
    EXPECT_TRUE(photos & SFGAO_FILESYSTEM);
    EXPECT_TRUE(photos & SFGAO_HASSUBFOLDER);
    EXPECT_FALSE(photos & SFGAO_STREAM);
    EXPECT_FALSE(attrs("C:\\Empty") & SFGAO_HASSUBFOLDER);
    DWORD cat = attrs("C:\\Photos\\cat.png");
    EXPECT_FALSE(cat & SFGAO_FOLDER);
    EXPECT_TRUE(cat & SFGAO_STREAM);
    EXPECT_TRUE(cat & SFGAO_CANRENAME);
    EXPECT_TRUE(attrs("C:\\.hidden") & SFGAO_HIDDEN);
    EXPECT_FALSE(cat & SFGAO_HIDDEN);
    EXPECT_TRUE(attrs("E:\\") & SFGAO_REMOVABLE);
    EXPECT_FALSE(attrs("C:\\") & SFGAO_REMOVABLE);
    // Only the asked attributes come back.
    SHFILEINFOA info{};
    info.dwAttributes = SFGAO_FOLDER | SFGAO_STREAM;
    ASSERT_NE(SHGetFileInfoA("C:\\Photos", 0, &info, sizeof info,
                             SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED),
              0u);
    EXPECT_EQ(info.dwAttributes, (DWORD)SFGAO_FOLDER);
}

TEST(FileInfo, IconsComeFromTheSystemImageList) {
    Drives d;
    DWORD_PTR smallList = 0, largeList = 0, r0 = 0;
    Info("C:\\Photos", SHGFI_SYSICONINDEX | SHGFI_SMALLICON, &smallList);
    Info("C:\\Photos", SHGFI_SYSICONINDEX | SHGFI_LARGEICON, &largeList);
    ASSERT_NE(smallList, 0u);
    ASSERT_NE(largeList, 0u);
    EXPECT_NE(smallList, largeList);
    EXPECT_EQ((HIMAGELIST)smallList, MarvaneGetSystemImageList(TRUE));
    int cx = 0, cy = 0;
    ImageList_GetIconSize((HIMAGELIST)smallList, &cx, &cy);
    EXPECT_EQ(cx, 16);
    ImageList_GetIconSize((HIMAGELIST)largeList, &cx, &cy);
    EXPECT_EQ(cx, 32);

    int folder = IconIndex("C:\\Photos");
    EXPECT_GE(folder, 0);
    EXPECT_EQ(IconIndex("C:\\Empty"), folder) << "one picture per kind";
    EXPECT_EQ(IconIndex("C:/Photos/2024"), folder);
    std::vector<int> distinct = {folder,
                                 IconIndex("C:\\Photos", SHGFI_OPENICON),
                                 IconIndex("C:\\Photos\\cat.png"),
                                 IconIndex("C:\\plainname"),
                                 IconIndex("C:\\"),
                                 IconIndex("E:\\"),
                                 IconIndex("C:\\Desktop")};
    for (size_t i = 0; i < distinct.size(); ++i)
        for (size_t j = i + 1; j < distinct.size(); ++j)
            EXPECT_NE(distinct[i], distinct[j]) << i << " " << j;
    EXPECT_EQ(IconIndex("C:\\notes.qqq"), IconIndex("C:\\plainname")) << "the generic file";
    for (int index : distinct) {
        EXPECT_GT(InkOf((HIMAGELIST)smallList, index, 16), 20) << index;
        EXPECT_GT(InkOf((HIMAGELIST)largeList, index, 32), 80) << index;
    }

    // The theme's file of a picture; no Windows executables here.
    SHFILEINFOA where = Info("C:\\Photos", SHGFI_ICONLOCATION | SHGFI_SMALLICON, &r0);
    std::string file = where.szDisplayName;
    EXPECT_NE(r0, 0u);
    EXPECT_EQ(file.substr(file.find_last_of('/') + 1), "folder.png");
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(SHGetFileInfoA("C:\\plainname", 0, nullptr, 0, SHGFI_EXETYPE), 0u);

    // SHGFI_ICON hands out a new icon of the asked size.
    DWORD_PTR r = 0;
    SHFILEINFOA info = Info("C:\\Photos\\cat.png", SHGFI_ICON | SHGFI_LARGEICON, &r);
    ASSERT_NE(info.hIcon, nullptr);
    EXPECT_EQ(info.iIcon, IconIndex("C:\\Photos\\cat.png"));
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(info.hIcon, &ii));
    BITMAP bm{};
    GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    EXPECT_TRUE(DestroyIcon(info.hIcon));
}

TEST(FileInfo, ThreadsShareTheImageLists) {
    Drives d;
    const std::vector<std::string> paths = {
        "C:\\Photos", "C:\\Photos\\cat.png", "C:\\plainname", "C:\\", "E:\\", "C:\\notes.qqq"};
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < seen.size(); ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 3; ++round)
                for (const std::string& p : paths)
                    seen[k].push_back(IconIndex(p));
        });
    for (auto& th : threads)
        th.join();
    for (size_t k = 1; k < seen.size(); ++k)
        EXPECT_EQ(seen[k], seen[0]) << "every thread gets the same indices";
    for (int i : seen[0])
        EXPECT_GE(i, 0);
    EXPECT_EQ(ImageList_GetImageCount(MarvaneGetSystemImageList(TRUE)),
              ImageList_GetImageCount(MarvaneGetSystemImageList(FALSE)))
        << "one index in both lists";
}

namespace {

void WritePng(const std::string& path, int size, COLORREF colour) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, size, size};
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &all, b);
    DeleteObject(b);
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_TRUE(MarvaneSaveBitmapAsPngA(bmp, path.c_str()));
    DeleteObject(bmp);
}

std::string Lookup(const char* name, int size) {
    char buf[MAX_PATH] = {};
    DWORD n = MarvaneLookupIconA(name, size, buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf) : std::string();
}

} // namespace

TEST(IconTheme, SizesAndInheritance) {
    TempDir t;
    std::string share = t / "share", icons = share + "/icons";
    std::filesystem::create_directories(t / "home");
    ScopedEnv home("HOME", t / "home");
    ScopedEnv dataHome("XDG_DATA_HOME", t / "nothing");
    ScopedEnv dirs("XDG_DATA_DIRS", share);
    ScopedEnv theme("MARVANE_ICON_THEME", "Test");
    t.Write("share/icons/Test/index.theme",
            "[Icon Theme]\nName=Test\nInherits=Base\nDirectories=16x16/places,48x48/places,"
            "16x16@2/places\n\n[16x16/places]\nSize=16\nType=Fixed\n\n[48x48/places]\nSize=48\n"
            "Type=Threshold\n\n[16x16@2/places]\nSize=16\nScale=2\nType=Fixed\n");
    t.Write("share/icons/Base/index.theme",
            "[Icon Theme]\nName=Base\nDirectories=32x32/devices\n\n[32x32/devices]\nSize=32\n"
            "Type=Fixed\n");
    t.Write("share/icons/hicolor/index.theme",
            "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\n"
            "Type=Fixed\n");
    WritePng(icons + "/Test/16x16/places/folder.png", 16, RGB(255, 255, 0));
    WritePng(icons + "/Test/48x48/places/folder.png", 48, RGB(255, 255, 0));
    WritePng(icons + "/Test/16x16@2/places/scaled.png", 32, RGB(0, 0, 255));
    WritePng(icons + "/Base/32x32/devices/drive-harddisk.png", 32, RGB(128, 128, 128));
    WritePng(icons + "/hicolor/16x16/apps/only-hicolor.png", 16, RGB(0, 255, 0));
    WritePng(share + "/pixmaps/pix.png", 16, RGB(255, 0, 0));
    t.Write("share/icons/Test/16x16/places/vector.svg", "<svg/>");
    struct Case {
        const char* name;
        int size;
        std::string file;
    } cases[] = {
        {"folder", 16, icons + "/Test/16x16/places/folder.png"},
        {"folder", 47, icons + "/Test/48x48/places/folder.png"},
        {"folder", 40, icons + "/Test/48x48/places/folder.png"},
        {"folder", 20, icons + "/Test/16x16/places/folder.png"},
        {"drive-harddisk", 16, icons + "/Base/32x32/devices/drive-harddisk.png"},
        {"only-hicolor", 32, icons + "/hicolor/16x16/apps/only-hicolor.png"},
        {"pix", 16, share + "/pixmaps/pix.png"},
        {"scaled", 16, ""},
        {"vector", 16, ""},
        {"missing", 16, ""},
        {"../Base/32x32/devices/drive-harddisk", 32, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.name, c.size), c.file) << c.name << " " << c.size;
    char tiny[4] = "abc";
    DWORD need = MarvaneLookupIconA("folder", 16, tiny, sizeof tiny);
    EXPECT_EQ(need, (DWORD)(icons + "/Test/16x16/places/folder.png").size() + 1);
    EXPECT_STREQ(tiny, "abc");
}

TEST(IconTheme, InstalledThemeGivesTheStandardIcons) {
    // The icon theme that the project's setup installs.
    for (const char* name :
         {"folder", "folder-open", "drive-harddisk", "drive-removable-media", "media-optical",
          "user-desktop", "folder-documents", "text-x-generic"}) {
        EXPECT_NE(Lookup(name, 16), "") << name;
        EXPECT_NE(Lookup(name, 32), "") << name;
    }
}

TEST(IconTheme, LibraryPicturesWithoutATheme) {
    // The system image lists are built once per process: the check runs in a new one.
    if (!std::getenv("MARVANE_TEST_NO_THEME")) {
        TempDir t;
        std::filesystem::create_directories(t / "home");
        pid_t pid = fork();
        if (pid == 0) {
            setenv("MARVANE_TEST_NO_THEME", "1", 1);
            setenv("HOME", (t / "home").c_str(), 1);
            setenv("XDG_DATA_HOME", (t / "none").c_str(), 1);
            setenv("XDG_DATA_DIRS", (t / "none2").c_str(), 1);
            unsetenv("MARVANE_ICON_THEME");
            execl("/proc/self/exe", "test", "--gtest_filter=IconTheme.LibraryPicturesWithoutATheme",
                  (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return;
    }
    Drives d;
    HIMAGELIST list = MarvaneGetSystemImageList(TRUE);
    int folder = IconIndex("C:\\Photos");
    int file = IconIndex("C:\\plainname");
    ASSERT_GE(folder, 0);
    ASSERT_GE(file, 0);
    EXPECT_NE(folder, file);
    COLORREF folderColour = 0;
    EXPECT_GT(InkOf(list, folder, 16, &folderColour), 40);
    EXPECT_EQ(folderColour, RGB(255, 255, 0)) << "the library's yellow folder";
    EXPECT_GT(InkOf(list, file, 16), 20) << "the drawn page";
    EXPECT_GT(InkOf(MarvaneGetSystemImageList(FALSE), folder, 32), 160);
}

TEST(ShellPath, HostPathsOnTheirDrive) {
    TempDir t;
    for (char l = 'A'; l <= 'Z'; ++l)
        unsetenv((std::string("MARVANE_DRIVE_") + l).c_str());
    ScopedEnv d("MARVANE_DRIVE_D", t / "d");
    ScopedEnv e("MARVANE_DRIVE_E", t / "d/inner/");
    struct Case {
        std::string host, shell;
    } cases[] = {
        {"/", "C:\\"},
        {"/etc/ssl", "C:\\etc\\ssl"},
        {t / "d", "D:\\"},
        {t / "d/x/y", "D:\\x\\y"},
        {t / "d/inner/z", "E:\\z"},
        {t / "dd", "C:" + t / "dd"}, // beside D:'s folder, not in it
    };
    for (char& ch : cases[5].shell)
        if (ch == '/')
            ch = '\\';
    for (const Case& c : cases) {
        char buf[MAX_PATH] = {};
        EXPECT_EQ(MarvaneShellPathFromHostA(c.host.c_str(), buf, sizeof buf), c.shell.size())
            << c.host;
        EXPECT_EQ(std::string(buf), c.shell) << c.host;
    }
    char small[3] = {};
    EXPECT_EQ(MarvaneShellPathFromHostA("/etc", small, sizeof small), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MarvaneShellPathFromHostA("C:\\etc", small, sizeof small), 0u);
    ScopedEnv c("MARVANE_DRIVE_C", t / "c");
    char buf[MAX_PATH];
    EXPECT_EQ(MarvaneShellPathFromHostA("/etc", buf, sizeof buf), 0u) << "on no drive";
}
