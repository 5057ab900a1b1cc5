// Loads the library named by argv[1] and unloads it, printing the number of threads and open
// descriptors before loading, while loaded and after unloading, then whether the library's
// application object was found initialised, and its application name.
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

long CountEntries(const char* dir) {
    DIR* d = opendir(dir);
    if (!d)
        return -1;
    long n = 0;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++n;
    closedir(d);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    long tasks0 = CountEntries("/proc/self/task"), fds0 = CountEntries("/proc/self/fd");
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    long tasks1 = CountEntries("/proc/self/task"), fds1 = CountEntries("/proc/self/fd");
    using GetApp = void* (*)();
    auto getApp = reinterpret_cast<GetApp>(dlsym(lib, "_Z9AfxGetAppv"));
    int appFound = getApp && getApp() ? 1 : 0;
    using GetName = const char* (*)();
    auto getName = reinterpret_cast<GetName>(dlsym(lib, "_Z13AfxGetAppNamev"));
    const char* name = getName ? getName() : nullptr;
    const std::string appName = name && *name ? name : "-";
    if (dlclose(lib) != 0)
        return 4;
    long tasks2 = CountEntries("/proc/self/task"), fds2 = CountEntries("/proc/self/fd");
    std::printf("%ld %ld %ld %ld %ld %ld %d %s\n", tasks0, tasks1, tasks2, fds0, fds1, fds2,
                appFound, appName.c_str());
    return 0;
}
