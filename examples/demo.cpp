// Marvane demo: shows the library at work on real data, headless.
#include "demo_sections.h"

#include "win32/windows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace demo {
namespace {
struct Entry {
    int rank;
    const char* title;
    std::function<void()> run;
};
// A local static is built on first use, so a Section constructed during static initialisation
// finds the list ready, whatever order the source files are initialised in.
std::vector<Entry>& Entries() {
    static std::vector<Entry> v;
    return v;
}
} // namespace

// Only the pointer to the title is kept, so the text must live until main has printed it.
Section::Section(int rank, const char* title, std::function<void()> run) {
    Entries().push_back({rank, title, std::move(run)});
}

void Heading(const std::string& title) { std::printf("\n== %s ==\n", title.c_str()); }

} // namespace demo

static void ShowModule() {
    char path[MAX_PATH];
    GetModuleFileNameA(GetModuleHandleA("kernel32"), path, MAX_PATH);
    std::printf("library module: %s\n", path);
}
MARVANE_DEMO_SECTION(0, "Module", ShowModule);

int main() {
    auto& entries = demo::Entries();
    // Stable, so sections of equal rank keep the order in which they were registered.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.rank < b.rank; });
    for (auto& e : entries) {
        demo::Heading(e.title);
        e.run();
    }
    return 0;
}
