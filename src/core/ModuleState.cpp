// The library's process-wide state, in load order. Objects in this file are constructed in the
// order they are defined when the library is loaded and destroyed in reverse order when it is
// unloaded. Process-wide objects of the library classes belong here, in this order:
//   1. the class default font of the three-state buttons (CFonte)
//   2. CCycleThread::m_hAnotherDead (an unnamed auto-reset event, never closed)
//   3. the table of configuration trace files (10 texts)
//   4. the log channel registry (list of CLog pointers)
//   5. CRepertoire::m_PathIniExtensionImage (CString)
//   6. CRepertoire::m_RubriqueIniExtensionImage (CString)
//   7. the application object (below; always last)
// The module entry object follows them: it starts the framework once they all exist and stops
// it before any of them is destroyed.
#include "CMarvaneApp.h"
#include "CRepertoire.h"

#include "config/trace_files.h"
#include "log/log_registry.h"
#include "win32/modules.h"

#include <cstdio>
#include <cstdlib>

// 3. the table of configuration trace files
marvane::config::TraceFileTable marvane::config::g_traceFiles;

// 5, 6: the image-filter settings of the folder searches.
CString CRepertoire::m_PathIniExtensionImage;
CString CRepertoire::m_RubriqueIniExtensionImage;

namespace {

// 4. The log channel registry. At unload only the list itself is released: channels still in it
// are neither destroyed nor closed.
std::list<CLog*> theLogRegistry;

CMarvaneApp theApp;

// Start-up and teardown of the framework for this module.
class ModuleEntry {
public:
    ModuleEntry() {
        HINSTANCE self = GetModuleHandleA("kernel32");
        bool ok = self && AfxWinInit(self, nullptr, const_cast<LPSTR>(""), 0);
        if (ok)
            ok = theApp.InitInstance() != FALSE;
        if (!ok) {
            theApp.ExitInstance();
            AfxWinTerm();
            // A shared object's initialiser cannot make the loader's call fail; a library that
            // could not start its framework must not be used, so the process stops here.
            std::fputs("Marvane: the framework could not be initialised; loading stopped.\n",
                       stderr);
            std::abort();
        }
    }
    ~ModuleEntry() {
        theApp.ExitInstance();
        AfxWinTerm();
    }
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;
};

ModuleEntry theModuleEntry;

} // namespace

std::list<CLog*>& marvane::log::Registry() {
    return theLogRegistry;
}
