// The program entry of applications built with the framework: main() hands the program to
// WinMain, which the application may define; the framework's WinMain runs the application
// object (AfxWinMain).
#include "framework/CWinApp.h"
#include "win32/modules.h"

#include <string>

extern "C" int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
    __attribute__((weak));

namespace {

// One argument as the Windows command line writes it: quoted when it holds blanks or is
// empty, with quotes and the backslashes before them escaped.
void AppendArgument(std::string& line, const std::string& arg) {
    if (!line.empty())
        line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            slashes++;
            continue;
        }
        line.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, '\\');
    line += '"';
}

} // namespace

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; i++)
        AppendArgument(line, argv[i]);
    HINSTANCE self = GetModuleHandleA(nullptr);
    const int show = 10; // SW_SHOWDEFAULT
    if (WinMain)
        return WinMain(self, nullptr, line.data(), show);
    return AfxWinMain(self, nullptr, line.data(), show);
}
