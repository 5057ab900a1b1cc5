/*
 * Runs the registry calls against store files in a temporary folder and checks the status codes as
 * well as the data. The fixture points the user and machine stores at files of its own before a
 * test body starts, so tests do not share keys. Its helpers wrap the create, set, query and
 * enumerate calls and record a failure without stopping the test. Handles from Create belong to
 * the caller, who closes them. Tests with child processes depend on the inherited environment to
 * reach the same store files.
 */
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

class Registry : public ::testing::Test {
protected:
    // Must stay ahead of the two variables below: members are initialised in order of declaration,
    // and both take their paths from dir.
    TempDir dir;
    ScopedEnv user{"MARVANE_REGISTRY_USER", dir / "user.reg"};
    ScopedEnv machine{"MARVANE_REGISTRY_MACHINE", dir / "machine.reg"};

    // Also opens a key that already exists; disposition, when given, tells which of the two
    // happened. Missing parents on the path are created too.
    HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
        HKEY k = nullptr;
        EXPECT_EQ(
            RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, disposition),
            ERROR_SUCCESS);
        return k;
    }
    // The length includes the closing zero, so the stored data is a complete string. The value
    // must not be null, while a null name sets the key's default value.
    static void SetString(HKEY k, const char* name, const char* value, DWORD type = REG_SZ) {
        EXPECT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(value),
                                 (DWORD)strlen(value) + 1),
                  ERROR_SUCCESS);
    }
    // A failed query gives the status in angle brackets, such as "<1018>", so one comparison can
    // check for a value or for an error.
    static std::string GetString(HKEY k, const char* name) {
        char buf[256];
        DWORD size = sizeof buf, type = 0;
        LSTATUS s = RegQueryValueExA(k, name, nullptr, &type, (LPBYTE)buf, &size);
        return s == ERROR_SUCCESS ? std::string(buf) : "<" + std::to_string(s) + ">";
    }
    static std::vector<std::string> SubKeys(HKEY k) {
        std::vector<std::string> out;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // Reset on each pass: the call takes the buffer size in n and overwrites it with the
            // length of the name, not counting the zero.
            DWORD n = sizeof name;
            LSTATUS s = RegEnumKeyExA(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
            if (s == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(s, ERROR_SUCCESS);
            EXPECT_EQ(n, strlen(name));
            out.push_back(name);
        }
        return out;
    }
};

} // namespace

TEST_F(Registry, ValuesOfEveryTypeReadBack) {
    DWORD disposition = 0;
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Tolvek\\Viewer", &disposition);
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    SetString(k, "Folder", "/home/ann/pictures");
    SetString(k, "Path", "%HOME%/x", REG_EXPAND_SZ);
    // Nine bytes: two texts of three letters with their zeros, then the literal's own zero, which
    // ends the list.
    const char multi[] = "one\0two\0";
    EXPECT_EQ(RegSetValueExA(k, "List", 0, REG_MULTI_SZ, (const BYTE*)multi, sizeof multi),
              ERROR_SUCCESS);
    DWORD dw = 0x12345678;
    EXPECT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, (const BYTE*)&dw, 4), ERROR_SUCCESS);
    ULONGLONG qw = 0x1122334455667788ull;
    EXPECT_EQ(RegSetValueExA(k, "Big", 0, REG_QWORD, (const BYTE*)&qw, 8), ERROR_SUCCESS);
    // Zero, newline, percent and 0xFF bytes must come back unchanged, so the data cannot be
    // handled as plain text.
    const BYTE bin[] = {0, 1, 2, 0xFF, '\n', '%'};
    EXPECT_EQ(RegSetValueExA(k, "Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
    SetString(k, nullptr, "default");
    RegCloseKey(k);

    // Reopened in another case, since key names match without regard to it. KEY_READ matters for
    // the refused write near the end.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TOLVEK\\viewer", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(k, "folder"), "/home/ann/pictures");
    EXPECT_EQ(GetString(k, ""), "default");
    DWORD type = 0, size = 0;
    // Without a buffer the call succeeds and reports only the type and the size needed.
    EXPECT_EQ(RegQueryValueExA(k, "Bin", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(size, sizeof bin);
    BYTE small[2];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(k, "Bin", nullptr, &type, small, &size), ERROR_MORE_DATA);
    // Even when the buffer is too small, size receives the full length of six, which a caller can
    // use to try again.
    EXPECT_EQ(size, sizeof bin);
    BYTE got[16];
    size = sizeof got;
    EXPECT_EQ(RegQueryValueExA(k, "Bin", nullptr, &type, got, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(got, bin, sizeof bin), 0);
    // size still holds 6 from the read above and has to state the room in dw again.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(k, "Count", nullptr, &type, (LPBYTE)&dw, &size), ERROR_SUCCESS);
    EXPECT_EQ(dw, 0x12345678u);
    EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, &type, got, &size), ERROR_FILE_NOT_FOUND);

    // Values in the order they were made, with the case they were made with.
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
        DWORD n = sizeof name;
        if (RegEnumValueA(k, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Folder", "Path", "List", "Count", "Big", "Bin", ""}));
    // subKeys starts at 9 so that the 0 expected below must have been written by the call.
    DWORD subKeys = 9, values = 0, maxName = 0, maxData = 0;
    EXPECT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 7u);
    // The longest name, "Folder", is counted without its zero. The longest data is the folder
    // path, 18 characters, counted with its zero.
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 19u);
    // A read-only handle may not write.
    EXPECT_EQ(RegSetValueExA(k, "x", 0, REG_DWORD, (const BYTE*)&dw, 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // The handle is no longer valid after the first close, and a second one reports that instead
    // of succeeding.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, GetValueFiltersAndExpands) {
    ScopedEnv home("MARVANE_REG_TEST", "expanded");
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\T");
    SetString(k, "E", "<%MARVANE_REG_TEST%>", REG_EXPAND_SZ);
    DWORD dw = 7;
    RegSetValueExA(k, "D", 0, REG_DWORD, (const BYTE*)&dw, 4);
    const BYTE three[] = {1, 2, 3};
    RegSetValueExA(k, "B", 0, REG_BINARY, three, 3);
    RegSetValueExA(k, "N", 0, REG_SZ, (const BYTE*)"abc", 3); // stored without its 0
    RegCloseKey(k);

    char buf[64];
    DWORD size = sizeof buf, type = 0;
    // A filter for plain strings accepts an expandable one, because the text is expanded first;
    // the type reported is then REG_SZ.
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\T", "E", RRF_RT_REG_SZ, &type, buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "<expanded>");
    EXPECT_EQ(type, (DWORD)REG_SZ);
    size = sizeof buf;
    // With RRF_NOEXPAND the stored text comes back with its percent signs, and the filter has to
    // name the expandable type.
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\T", "E",
                           RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "<%MARVANE_REG_TEST%>");
    size = sizeof buf;
    EXPECT_EQ(
        RegGetValueA(HKEY_CURRENT_USER, "Software\\T", "N", RRF_RT_REG_SZ, nullptr, buf, &size),
        ERROR_SUCCESS);
    // Three bytes were stored; the call adds the missing zero and counts it.
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "abc");
    DWORD out = 0;
    size = 4;
    EXPECT_EQ(
        RegGetValueA(HKEY_CURRENT_USER, "Software\\T", "D", RRF_RT_DWORD, nullptr, &out, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(out, 7u);
    size = 4;
    // A value other than 0, so that the clearing done by RRF_ZEROONFAILURE can be seen.
    out = 5;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\T", "D", RRF_RT_REG_SZ | RRF_ZEROONFAILURE,
                           nullptr, &out, &size),
              ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(out, 0u);
    size = 4;
    // RRF_RT_DWORD admits binary data as well as a DWORD, so the type passes. The three bytes then
    // fail on length, which gives a different error from the wrong type above.
    EXPECT_EQ(
        RegGetValueA(HKEY_CURRENT_USER, "Software\\T", "B", RRF_RT_DWORD, nullptr, &out, &size),
        ERROR_DATATYPE_MISMATCH);
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\None", "B", RRF_RT_ANY, nullptr, nullptr,
                           nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, KeysEnumerateDeleteAndGoStale) {
    HKEY app = Create(HKEY_CURRENT_USER, "Software\\App");
    // Created out of order and in mixed case, so the sorted list below cannot come from the order
    // of creation.
    for (const char* n : {"zeta", "Alpha", "beta", "Gamma"})
        RegCloseKey(Create(app, n));
    DWORD disposition = 0;
    // Finds the existing key, which keeps the spelling "Alpha" it was created with.
    RegCloseKey(Create(app, "ALPHA", &disposition));
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(SubKeys(app), (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta"}));
    char tiny[3];
    DWORD n = sizeof tiny;
    // "Alpha" needs six bytes with its zero, and only three are offered.
    EXPECT_EQ(RegEnumKeyExA(app, 0, tiny, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    HKEY beta = nullptr;
    ASSERT_EQ(RegOpenKeyExA(app, "beta", 0, KEY_ALL_ACCESS, &beta), ERROR_SUCCESS);
    RegCloseKey(Create(beta, "inner"));
    EXPECT_EQ(RegDeleteKeyA(app, "beta"), ERROR_ACCESS_DENIED); // it has a subkey
    EXPECT_EQ(RegDeleteKeyA(app, "nothing"), ERROR_FILE_NOT_FOUND);
    // Removes beta together with inner, which the plain delete above refused to do.
    EXPECT_EQ(RegDeleteTreeA(app, "BETA"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(app), (std::vector<std::string>{"Alpha", "Gamma", "zeta"}));
    SetString(app, "v", "1");
    // The beta handle was opened before the deletion and is still open, but its key is gone:
    // writing through it fails and must not bring the key back.
    EXPECT_EQ(RegSetValueExA(beta, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_KEY_DELETED);
    // 1018 is ERROR_KEY_DELETED, so reading through the old handle fails in the same way.
    EXPECT_EQ(GetString(beta, "v"), "<1018>");
    RegCloseKey(beta);
    EXPECT_EQ(RegDeleteKeyA(app, "zeta"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(app, "V"), ERROR_SUCCESS);
    // The delete above already removed the value under the name "V", as value names ignore case
    // too.
    EXPECT_EQ(RegDeleteValueA(app, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\App\\zeta", 0, KEY_READ, &beta),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(app);
    // A number that no call handed out must be refused as a handle.
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &beta),
              ERROR_INVALID_HANDLE);
}

TEST_F(Registry, NamesWithAnyCharactersSurviveTheStore) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Odd]name [%x]");
    // The value name contains a backslash, which separates keys only in a path and is an ordinary
    // character here. The data has line breaks of both kinds.
    SetString(k, "a=b\"[c]%\n\\d", "value\nwith\rbreaks");
    RegCloseKey(k);
    // A second process reads the store from the file.
    int rc = marvane_test::RunInChild([] {
        HKEY r;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\ODD]NAME [%X]", 0, KEY_READ, &r))
            return 1;
        char buf[64];
        DWORD size = sizeof buf;
        // ERROR_SUCCESS is 0, so any other status counts as failure. The codes 1, 2 and 3 tell a
        // failed open, a failed query and wrong data apart.
        if (RegQueryValueExA(r, "A=B\"[C]%\n\\D", nullptr, nullptr, (LPBYTE)buf, &size))
            return 2;
        return std::string(buf) == "value\nwith\rbreaks" ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
    // Classes root is the machine's Software\Classes.
    HKEY cls = Create(HKEY_CLASSES_ROOT, ".bmp");
    SetString(cls, nullptr, "Picture");
    RegCloseKey(cls);
    char buf[32];
    LONG size = sizeof buf;
    // Reads the default value of the named subkey. Writing through one root and reading through
    // the other shows that both lead to the same key.
    EXPECT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.bmp", buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "Picture");
}

// Four processes add values to one key at the same time. If one saved from an outdated copy of the
// store, another's values would vanish and the count would fall short.
TEST_F(Registry, ProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcs = 4, kValues = 40;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            HKEY k;
            // The children race here: one creates the key and the others open it, and both must
            // succeed.
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &k, nullptr))
                _exit(1);
            for (int i = 0; i < kValues; ++i) {
                // The number encodes its origin: process 3 and index 39 give 3039, which is
                // checked at the end.
                DWORD v = p * 1000 + i;
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, (const BYTE*)&v, 4))
                    _exit(2);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    // 4 * 40 = 160 values, whose names differ by process and index.
    EXPECT_EQ(values, (DWORD)(kProcs * kValues));
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(k, "p3_39", nullptr, nullptr, (LPBYTE)&v, &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 3039u);
    RegCloseKey(k);
}

TEST_F(Registry, RefusalsAndBrokenStores) {
    // The machine store in a folder the user may not write.
    std::string locked = dir / "locked";
    mkdir(locked.c_str(), 0755);
    // Replaces the machine path set by the fixture, so the store's location has to be looked up
    // after this point and not remembered from before.
    ScopedEnv store("MARVANE_REGISTRY_MACHINE", locked + "/machine.reg");
    int rc = marvane_test::RunUnprivileged([] {
        HKEY k;
        LSTATUS s = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
        // Creating the key needs a new file in a folder that only its owner may write, so the
        // refusal must surface as access denied.
        return s == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    HKEY k;
    // Volatile keys are refused outright rather than quietly stored as lasting ones.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "v", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_NOT_SUPPORTED);
    // No key can be created directly under HKEY_USERS, whatever access is asked for.
    EXPECT_EQ(RegCreateKeyExA(HKEY_USERS, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    marvane_test::TempDir other;
    std::string broken = other.Write("broken.reg", "not a store\n");
    ScopedEnv bad("MARVANE_REGISTRY_USER", broken);
    // An unreadable store is reported as damaged. Treating it as empty would let the create call
    // below replace its content.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(marvane_test::ReadFile(broken), "not a store\n"); // never overwritten
}
