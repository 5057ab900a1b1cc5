// A program with its own WinMain; the framework's entry calls it.
#include <windows.h>

#include <cstdio>
#include <cstring>

int APIENTRY _tWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine,
                       int nCmdShow) {
    std::printf("WinMain [%s] %d %d %d\n", lpCmdLine, nCmdShow, hInstance == GetModuleHandle(NULL),
                hPrevInstance == NULL);
    return (int)std::strlen(lpCmdLine);
}
