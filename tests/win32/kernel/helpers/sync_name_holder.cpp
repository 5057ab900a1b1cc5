// Test helper: holds a named mutex until its standard input closes (or it is killed).
// Prints "created" or "exists" on the first line of its output.
#include "win32/windows.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    HANDLE h = CreateMutexA(nullptr, FALSE, argv[1]);
    if (!h) {
        std::printf("failed %u\n", GetLastError());
        return 1;
    }
    std::printf("%s\n", GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    CloseHandle(h);
    return 0;
}
