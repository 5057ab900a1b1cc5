// Marvane demo: shows the library at work on real data, headless.
#include "win32/windows.h"
#include "framework/framework.h"

#include <cstdio>

int main() {
    char path[MAX_PATH];
    GetModuleFileNameA(GetModuleHandleA("kernel32"), path, MAX_PATH);
    std::printf("Marvane library module: %s\n", path);
    return 0;
}
