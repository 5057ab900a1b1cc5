#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/statvfs.h>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

std::string Real(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

std::string Mkdir(const TempDir& t, const std::string& rel) {
    std::filesystem::create_directories(t / rel);
    return Real(t / rel);
}

} // namespace

TEST(Drives, LogicalDrivesFollowTheDriveTable) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    unsetenv("MARVANE_DRIVE_Q");
    DWORD mask = GetLogicalDrives();
    EXPECT_TRUE(mask & (1u << ('C' - 'A')));
    EXPECT_TRUE(mask & (1u << ('X' - 'A')));
    EXPECT_FALSE(mask & (1u << ('Q' - 'A')));

    DWORD count = 0;
    for (int i = 0; i < 26; ++i)
        count += (mask >> i) & 1;
    DWORD needed = GetLogicalDriveStringsA(0, nullptr);
    EXPECT_EQ(needed, count * 4 + 1);

    std::string small(needed - 1, 'Z');
    EXPECT_EQ(GetLogicalDriveStringsA(needed - 1, small.data()), needed);
    EXPECT_EQ(small, std::string(needed - 1, 'Z')) << "nothing written into a short buffer";

    std::string buf(needed + 4, 'Z');
    EXPECT_EQ(GetLogicalDriveStringsA(static_cast<DWORD>(buf.size()), buf.data()), needed - 1);
    EXPECT_NE(buf.find(std::string("C:\\\0", 4)), std::string::npos);
    EXPECT_NE(buf.find(std::string("X:\\\0", 4)), std::string::npos);
    EXPECT_EQ(buf[needed - 1], '\0');
    EXPECT_EQ(buf[needed], 'Z');
}

TEST(Drives, TypeOfRootsThatDoNotExist) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    ScopedEnv y("MARVANE_DRIVE_Y", t / "missing");
    unsetenv("MARVANE_DRIVE_Q");
    unsetenv("MARVANE_SHARE_nosrv_none");
    const char* roots[] = {"Q:\\",
                           "Q:",
                           "Y:\\",
                           "",
                           "data\\",
                           "X:\\sub\\",
                           "\\\\nosrv\\none\\",
                           "\\\\",
                           "/no/such/folder/"};
    for (const char* r : roots)
        EXPECT_EQ(GetDriveTypeA(r), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << r;
}

TEST(Drives, TypeOfPresentRoots) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    ScopedEnv share("MARVANE_SHARE_srv_data", t.path());
    for (const char* r : {"C:\\", "C:", "c:/", "X:\\", "X:", "/"}) {
        UINT type = GetDriveTypeA(r);
        EXPECT_GT(type, static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << r;
        EXPECT_LE(type, static_cast<UINT>(DRIVE_RAMDISK)) << r;
    }
    EXPECT_GT(GetDriveTypeA(nullptr), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveTypeA("\\\\srv\\data\\"), static_cast<UINT>(DRIVE_REMOTE));
    EXPECT_EQ(GetDriveTypeA("\\\\srv\\data"), static_cast<UINT>(DRIVE_REMOTE));
}

TEST(Drives, SharedMemoryIsARamDisk) {
    ASSERT_TRUE(std::filesystem::is_directory("/dev/shm"));
    ScopedEnv x("MARVANE_DRIVE_R", "/dev/shm");
    EXPECT_EQ(GetDriveTypeA("R:\\"), static_cast<UINT>(DRIVE_RAMDISK));
}

// The classification of each kind of mount, read from a mount table in the kernel's format and
// a block-device tree laid out as the kernel's.
TEST(Drives, TypeFollowsTheMountTable) {
    TempDir t;
    struct Case {
        const char* folder;
        const char* dev;
        const char* fstype;
        const char* source;
        UINT expected;
    };
    const Case cases[] = {
        {"nfs", "0:50", "nfs4", "srv:/export", DRIVE_REMOTE},
        {"smb", "0:51", "cifs", "//srv/share", DRIVE_REMOTE},
        {"ssh", "0:52", "fuse.sshfs", "me@srv:", DRIVE_REMOTE},
        {"cd", "11:0", "iso9660", "/dev/sr0", DRIVE_CDROM},
        {"dvd", "8:48", "udf", "/dev/sdd", DRIVE_CDROM},
        {"opt", "11:1", "ext4", "/dev/sr1", DRIVE_CDROM},
        {"ram", "0:53", "ramfs", "ramfs", DRIVE_RAMDISK},
        {"tmp", "0:54", "tmpfs", "tmpfs", DRIVE_RAMDISK},
        {"usb", "8:17", "vfat", "/dev/sdb1", DRIVE_REMOVABLE},
        {"stick", "8:32", "exfat", "/dev/sdc", DRIVE_REMOVABLE},
        {"disk", "8:1", "ext4", "/dev/sda1", DRIVE_FIXED},
        {"overlay", "0:55", "overlay", "overlay", DRIVE_FIXED},
        {"usb/inner", "8:1", "ext4", "/dev/sda1", DRIVE_FIXED},
        {"with space", "0:56", "tmpfs", "tmpfs", DRIVE_RAMDISK},
    };
    std::string sys = Mkdir(t, "sys");
    auto disk = [&](const std::string& name, const std::string& dev, bool removable,
                    const std::string& part = "", const std::string& partDev = "") {
        std::filesystem::create_directories(sys + "/devices/" + name);
        std::ofstream(sys + "/devices/" + name + "/removable") << (removable ? "1\n" : "0\n");
        std::filesystem::create_directory_symlink(sys + "/devices/" + name, sys + "/" + dev);
        if (!part.empty()) {
            std::string pd = sys + "/devices/" + name + "/" + part;
            std::filesystem::create_directories(pd);
            std::ofstream(pd + "/partition") << "1\n";
            std::filesystem::create_directory_symlink(pd, sys + "/" + partDev);
        }
    };
    disk("sda", "8:0", false, "sda1", "8:1");
    disk("sdb", "8:16", true, "sdb1", "8:17");
    disk("sdc", "8:32", true);
    disk("sdd", "8:48", false);
    disk("sr0", "11:0", true);
    disk("sr1", "11:1", true);

    std::string table = t / "mountinfo";
    {
        std::ofstream out(table);
        out << "20 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
        int id = 100;
        // A folder mounted twice: the later mount covers the earlier one.
        Mkdir(t, "twice");
        out << id++ << " 20 0:60 / " << Real(t / "twice") << " rw - nfs srv:/x rw\n";
        out << id++ << " 20 0:61 / " << Real(t / "twice") << " rw - tmpfs tmpfs rw\n";
        for (const Case& c : cases) {
            std::string point = Mkdir(t, c.folder);
            std::string escaped;
            for (char ch : point)
                escaped += ch == ' ' ? std::string("\\040") : std::string(1, ch);
            out << id++ << " 20 " << c.dev << " / " << escaped << " rw,relatime - " << c.fstype
                << " " << c.source << " rw\n";
        }
    }
    ScopedEnv mi("MARVANE_MOUNTINFO", table);
    ScopedEnv sb("MARVANE_SYS_BLOCK", sys);
    for (const Case& c : cases) {
        ScopedEnv drive("MARVANE_DRIVE_M", t / c.folder);
        EXPECT_EQ(GetDriveTypeA("M:\\"), c.expected) << c.folder << " " << c.fstype;
    }
    ScopedEnv drive("MARVANE_DRIVE_M", t / "twice");
    EXPECT_EQ(GetDriveTypeA("M:\\"), static_cast<UINT>(DRIVE_RAMDISK));
    // A folder below a mount point has the type of that mount.
    Mkdir(t, "nfs/deeper/still");
    ScopedEnv deep("MARVANE_DRIVE_N", t / "nfs/deeper/still");
    EXPECT_EQ(GetDriveTypeA("N:\\"), static_cast<UINT>(DRIVE_REMOTE));
}

TEST(Drives, FreeAndTotalSpaceComeFromTheVolume) {
    TempDir t;
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    ULARGE_INTEGER avail{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("X:", &avail, &total, &free));
    struct statvfs vfs;
    ASSERT_EQ(statvfs(t.path().c_str(), &vfs), 0);
    EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    EXPECT_LE(avail.QuadPart, free.QuadPart);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    // Any folder of the volume answers, with either separator; null outputs are allowed.
    std::filesystem::create_directories(t / "a/b");
    ULARGE_INTEGER total2{};
    EXPECT_TRUE(GetDiskFreeSpaceExA("X:\\a/b", nullptr, &total2, nullptr));
    EXPECT_EQ(total2.QuadPart, total.QuadPart);
    EXPECT_TRUE(GetDiskFreeSpaceExA(nullptr, nullptr, &total2, nullptr));

    struct Bad {
        const char* path;
        DWORD error;
    };
    unsetenv("MARVANE_DRIVE_Q");
    t.Write("file", "x");
    const Bad bad[] = {{"X:\\missing", ERROR_PATH_NOT_FOUND},
                       {"Q:\\", ERROR_PATH_NOT_FOUND},
                       {"X:\\file", ERROR_DIRECTORY}};
    for (const Bad& b : bad) {
        ULARGE_INTEGER keep;
        keep.QuadPart = 12345;
        EXPECT_FALSE(GetDiskFreeSpaceExA(b.path, &keep, &keep, &keep)) << b.path;
        EXPECT_EQ(GetLastError(), b.error) << b.path;
        EXPECT_EQ(keep.QuadPart, 12345u);
    }
    std::string longPath = "X:\\" + std::string(300, 'a');
    EXPECT_FALSE(GetDiskFreeSpaceExA(longPath.c_str(), nullptr, &total2, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(Drives, VolumeInformation) {
    TempDir t;
    std::filesystem::create_directories(t / "sub");
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    ScopedEnv y("MARVANE_DRIVE_Y", t / "sub");
    ScopedEnv r("MARVANE_DRIVE_R", "/dev/shm");
    DWORD serial = 0, maxLen = 0, flags = 0;
    char name[MAX_PATH + 1], fs[MAX_PATH + 1];
    ASSERT_TRUE(
        GetVolumeInformationA("X:\\", name, sizeof name, &serial, &maxLen, &flags, fs, sizeof fs));
    EXPECT_NE(serial, 0u);
    EXPECT_GE(maxLen, 255u);
    EXPECT_TRUE(flags & FILE_CASE_PRESERVED_NAMES);
    EXPECT_GT(std::strlen(fs), 0u);

    // Two roots on one file system share its identifier, another file system has its own.
    DWORD serialY = 0, serialR = 0;
    ASSERT_TRUE(GetVolumeInformationA("Y:/", nullptr, 0, &serialY, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(serialY, serial);
    char fsR[16];
    ASSERT_TRUE(
        GetVolumeInformationA("R:\\", name, sizeof name, &serialR, nullptr, nullptr, fsR, 16));
    EXPECT_NE(serialR, 0u);
    EXPECT_STREQ(fsR, "tmpfs");
    EXPECT_STREQ(name, "") << "a memory file system has no label";
    struct statvfs vfs;
    ASSERT_EQ(statvfs("/dev/shm", &vfs), 0);
    unsigned long long id = vfs.f_fsid;
    if (id != 0) {
        EXPECT_EQ(serialR, static_cast<DWORD>(id) ^ static_cast<DWORD>(id >> 32));
    }
    EXPECT_TRUE(GetVolumeInformationA(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    EXPECT_NE(serial, 0u);

    // The file-system name must fit its buffer; nothing is written past it.
    char tiny[4];
    std::memset(tiny, 'Z', sizeof tiny);
    EXPECT_FALSE(GetVolumeInformationA("R:\\", nullptr, 0, nullptr, nullptr, nullptr, tiny, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    EXPECT_EQ(tiny[3], 'Z');

    unsetenv("MARVANE_DRIVE_Q");
    struct Bad {
        const char* root;
        DWORD error;
    };
    const Bad bad[] = {{"Q:\\", ERROR_PATH_NOT_FOUND},
                       {"X:", ERROR_INVALID_NAME},
                       {"X:\\sub\\", ERROR_DIR_NOT_ROOT},
                       {"sub\\", ERROR_DIR_NOT_ROOT},
                       {"", ERROR_PATH_NOT_FOUND}};
    for (const Bad& b : bad) {
        DWORD keep = 77;
        EXPECT_FALSE(GetVolumeInformationA(b.root, nullptr, 0, &keep, nullptr, nullptr, nullptr, 0))
            << b.root;
        EXPECT_EQ(GetLastError(), b.error) << b.root;
        EXPECT_EQ(keep, 77u);
    }
    ScopedEnv gone("MARVANE_DRIVE_Y", t / "gone");
    EXPECT_FALSE(GetVolumeInformationA("Y:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Drives, FileIdentityFollowsLinks) {
    TempDir t;
    std::filesystem::create_directories(t / "a/b");
    std::filesystem::create_directory_symlink(t / "a", t / "a/b/up");
    t.Write("f", "x");
    ScopedEnv x("MARVANE_DRIVE_X", t.path());
    ULARGE_INTEGER v1, i1, v2, i2, v3, i3;
    BOOL link = TRUE;
    ASSERT_TRUE(MarvaneGetFileIdentityA("X:\\a", &v1, &i1, &link));
    EXPECT_FALSE(link);
    ASSERT_TRUE(MarvaneGetFileIdentityA("X:\\a\\b\\up\\", &v2, &i2, &link));
    EXPECT_TRUE(link);
    EXPECT_EQ(v1.QuadPart, v2.QuadPart);
    EXPECT_EQ(i1.QuadPart, i2.QuadPart);
    ASSERT_TRUE(MarvaneGetFileIdentityA((t / "a/b").c_str(), &v3, &i3, nullptr));
    EXPECT_NE(i3.QuadPart, i1.QuadPart);
    EXPECT_FALSE(MarvaneGetFileIdentityA("X:\\missing", &v3, &i3, &link));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
