// Uses the installed library: its application object, a string and an array.
#include "CMarvaneApp.h"
#include "framework/framework.h"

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
    std::printf("%s\n", static_cast<const char*>(line));
    return std::strcmp(app->m_pszProfileName, "Marvane_Dravon.INI") == 0 ? 0 : 2;
}
