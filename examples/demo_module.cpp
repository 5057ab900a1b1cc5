// The library's application object and the framework's collections and exceptions.
#include "demo_sections.h"

#include "CMarvaneApp.h"
#include "framework/framework.h"

#include <cstdio>

// Prints the names held by the application object, then works a string array through insertion,
// removal and an index error. The array changes are made in place, so the positions used later
// depend on the earlier calls.
static void ShowApplication() {
    CWinApp* app = AfxGetApp();
    std::printf("application object: %s\n", app->GetRuntimeClass()->m_lpszClassName);
    std::printf("application name:   %s\n", AfxGetAppName());
    std::printf("profile file name:  %s\n", app->m_pszProfileName);
    char path[MAX_PATH];
    GetModuleFileNameA(AfxGetResourceHandle(), path, MAX_PATH);
    std::printf("resource module:    %s\n", path);

    CStringArray words;
    for (const char* w : {"image", "folder", "serial", "settings"})
        words.Add(w);
    words.InsertAt(1, "bitmap");
    // After the insertion the order is image, bitmap, folder, serial, settings, so index 3 removes
    // serial and four words remain.
    words.RemoveAt(3);
    std::printf("array of %d:", static_cast<int>(words.GetSize()));
    for (INT_PTR i = 0; i < words.GetSize(); ++i)
        std::printf(" %s", static_cast<const char*>(words[i]));
    std::printf("\n");
    try {
        // Valid indexes run from 0 to 3, so asking for 4 throws.
        words.GetAt(words.GetSize());
    } catch (CInvalidArgException* e) {
        char message[128];
        e->GetErrorMessage(message, sizeof message);
        std::printf("index %d: %s\n", static_cast<int>(words.GetSize()), message);
        // Framework exceptions are thrown as pointers, and the handler that ends one must release
        // it with Delete.
        e->Delete();
    }
}
MARVANE_DEMO_SECTION(1, "Application object", ShowApplication);
