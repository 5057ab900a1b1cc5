// Uses the installed library: its application object, a string and an array; built through
// the CMake package, it also reads its own resources.
#include "CMarvaneApp.h"
#include "framework/framework.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstring>

int main() {
    CWinApp* app = AfxGetApp();
    if (!app || !app->IsKindOf(RUNTIME_CLASS(CMarvaneApp)))
        return 1;
    CStringArray names;
    names.Add(app->m_pszProfileName);
    CString line;
    line.Format("profile %s", static_cast<const char*>(names[0]));
#ifdef MARVANE_CONSUMER_RESOURCES
    char text[64];
    if (LoadStringA(nullptr, 1, text, sizeof text) == 0)
        return 3;
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128));
    if (!icon || !FindResourceA(nullptr, MAKEINTRESOURCEA(100), RT_DIALOG))
        return 4;
    DestroyIcon(icon);
    line += ", ";
    line += text;
#endif
    std::printf("%s\n", static_cast<const char*>(line));
    return std::strcmp(app->m_pszProfileName, "Marvane_Dravon.INI") == 0 ? 0 : 2;
}
