#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using marvane_test::TempDir;

TEST(ChangeNotification, SignalsFilteredChangesUntilRearmed) {
    TempDir dir;
    dir.Write("sub/old.png", "a");
    HANDLE names =
        FindFirstChangeNotificationA(dir.path().c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(names, INVALID_HANDLE_VALUE);
    HANDLE top =
        FindFirstChangeNotificationA(dir.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    ASSERT_NE(top, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(names, 0), (DWORD)WAIT_TIMEOUT);
    dir.Write("sub/new.png", "b"); // below the top folder
    EXPECT_EQ(WaitForSingleObject(names, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(names, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_EQ(WaitForSingleObject(top, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(FindNextChangeNotification(names));
    EXPECT_EQ(WaitForSingleObject(names, 0), (DWORD)WAIT_TIMEOUT);
    // A folder made after the call is watched too.
    std::filesystem::create_directories(dir / "later");
    EXPECT_EQ(WaitForSingleObject(top, 10000), WAIT_OBJECT_0) << "a folder name change";
    EXPECT_EQ(WaitForSingleObject(names, 0), (DWORD)WAIT_TIMEOUT) << "not a file name change";
    dir.Write("later/x.jpg", "c");
    EXPECT_EQ(WaitForSingleObjectEx(names, 10000, TRUE), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(names));
    EXPECT_TRUE(FindCloseChangeNotification(top));
    EXPECT_FALSE(FindNextChangeNotification(names));
}

TEST(ChangeNotification, WritesAndRefusals) {
    TempDir dir;
    std::string file = dir.Write("data.bin", "1");
    HANDLE writes =
        FindFirstChangeNotificationA(dir.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
    ASSERT_NE(writes, INVALID_HANDLE_VALUE);
    std::filesystem::rename(file, dir / "renamed.bin"); // not a write
    HANDLE rename =
        FindFirstChangeNotificationA(dir.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    dir.Write("renamed.bin", "changed");
    EXPECT_EQ(WaitForSingleObject(writes, 10000), WAIT_OBJECT_0);
    FindCloseChangeNotification(writes);
    FindCloseChangeNotification(rename);
    struct Case {
        std::string path;
        DWORD filter;
        DWORD error;
    } cases[] = {{dir / "missing", FILE_NOTIFY_CHANGE_SIZE, ERROR_PATH_NOT_FOUND},
                 {dir / "renamed.bin", FILE_NOTIFY_CHANGE_SIZE, ERROR_DIRECTORY},
                 {dir.path(), 0, ERROR_INVALID_PARAMETER}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindFirstChangeNotificationA(c.path.c_str(), FALSE, c.filter),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}
