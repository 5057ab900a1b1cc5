#pragma once
// The configuration searches shared by CSdkUtil and CSdkUtil2: candidates in the current folder
// and one further place, the "NO ECHO" marker and the diagnostic lines.
#include <cstddef>
#include <string>

namespace marvane::config {

enum class Target { File, Folder };

struct SearchSettings {
    const char* diagnosticFile; // null or empty: no diagnostic line
    size_t workingBuffer;       // size of the buffer the folders are read into
};

// Where the second candidate lives: the system folder, or a special folder (its shell number)
// with a sub-folder.
struct SecondPlace {
    bool system = true;
    int csidl = 0;
    const char* subFolder = "";
};

// A search: the result buffer (capacity in bytes; SIZE_MAX when the caller vouches for it)
// receives the last candidate tried.
bool Search(char* result, size_t capacity, const char* name, Target target,
            const SecondPlace& place, const SearchSettings& settings);

// The check of a full path without search.
bool CheckGlobal(char* result, size_t capacity, const char* path, Target target,
                 const SearchSettings& settings);

// Empties (or creates) the diagnostic file; appending keeps its lines.
void StartDiagnostic(const char* file, bool empty);

// The last-write time in local time, "Thursday, December 18, 2014 at 10:05:09"; empty when it
// cannot be read.
std::string TimeText(const char* path);

} // namespace marvane::config
