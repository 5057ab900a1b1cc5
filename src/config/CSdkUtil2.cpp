/*
 * Searches for SDK files and folders with a configuration file chosen for each object. The
 * constructor builds that file's name and starts the diagnostic on it; later requests pass the
 * same name in their settings. Requests end in the member Search or, for the Global forms, in
 * CheckGlobal. The char* family writes to a caller's buffer of unknown size, while the CString
 * family works in the string's own buffer and passes its real capacity.
 */
#include "CSdkUtil2.h"

#include "config/sdk_search.h"
#include "win32/modules.h"
#include "win32/process.h"
#include "win32/shell.h"

#include <cstdint>

using marvane::config::SearchSettings;
using marvane::config::SecondPlace;
using marvane::config::Target;

namespace {

// Marks a request without a shell folder. CSIDL values are not negative, so -1 cannot be mistaken
// for one.
constexpr int kSystemFolder = -1;
constexpr int kResultRoom = 260;

// Runs a char* form on the string's buffer (room for 260 characters, current text kept), then
// fixes the string's length.
template <class Fn> bool OnString(CString& result, Fn fn) {
    char* buf = result.GetBuffer(kResultRoom);
    // GetBuffer counts characters without the terminator, so 260 requested means 261 usable bytes.
    bool found = fn(buf, static_cast<size_t>(kResultRoom) + 1);
    // Has to come after fn. Without an argument it finds the length by looking for the terminator,
    // so fn must leave the buffer null-terminated even when it finds nothing.
    result.ReleaseBuffer();
    return found;
}

// Lends the string's own characters without copying them; the pointer holds only while s is alive
// and unchanged.
char* Text(CString& s) {
    return const_cast<char*>(s.GetString());
}

} // namespace

CSdkUtil2::CSdkUtil2(char* text, bool empty) {
    Constructeur(text, empty);
}

CSdkUtil2::CSdkUtil2(CString text, bool empty) {
    Constructeur(Text(text), empty);
}

CSdkUtil2::~CSdkUtil2() = default;

// The text is a prefix, joined as it stands: "C:\App\" gives "C:\App\Config.txt", so a folder
// needs its final backslash. An empty text gives "Config.txt", but a null one leaves the name
// empty.
void CSdkUtil2::Constructeur(char* text, bool empty) {
    m_sFichierConfig = text ? text : "";
    if (text)
        m_sFichierConfig += "Config.txt";
    marvane::config::StartDiagnostic(m_sFichierConfig, empty);
}

bool CSdkUtil2::IsWow64() {
    typedef BOOL(WINAPI * IsWow64Fn)(HANDLE, PBOOL);
    // The function is looked up at run time because early Windows versions do not export it; when
    // it is absent the answer is false. kernel32 is already loaded in a Win32 process, so no
    // reference has to be taken or freed.
    HMODULE kernel = GetModuleHandleA("kernel32");
    auto fn = kernel ? reinterpret_cast<IsWow64Fn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                     : nullptr;
    if (!fn)
        return false;
    BOOL wow = FALSE;
    // A failed call counts as not running under WOW64.
    return fn(GetCurrentProcess(), &wow) && wow;
}

// Shared by both families. With kSystemFolder the SecondPlace keeps its defaults and subFolder is
// ignored; any other csidl selects that shell folder, with a null subFolder taken as empty. The
// file flag chooses between looking for a file and a folder.
bool CSdkUtil2::Search(char* result, size_t capacity, char* name, char* subFolder, int csidl,
                       bool file) {
    SearchSettings settings{m_sFichierConfig, 260};
    SecondPlace place;
    if (csidl != kSystemFolder) {
        place.system = false;
        place.csidl = csidl;
        place.subFolder = subFolder ? subFolder : "";
    }
    return marvane::config::Search(result, capacity, name, file ? Target::File : Target::Folder,
                                   place, settings);
}

bool CSdkUtil2::Build_SDK_Filename(char* result, char* name) {
    // The size of the caller's buffer is not known here, so SIZE_MAX sets no limit and the caller
    // must leave enough room.
    return Search(result, SIZE_MAX, name, nullptr, kSystemFolder, true);
}

// Takes a path rather than a name and bypasses Search, as no second place is involved.
bool CSdkUtil2::Build_SDK_FilenameGlobal(char* result, char* path) {
    return marvane::config::CheckGlobal(result, SIZE_MAX, path, Target::File,
                                        SearchSettings{m_sFichierConfig, 260});
}

bool CSdkUtil2::Build_SDK_FoldernameGlobal(char* result, char* path) {
    return marvane::config::CheckGlobal(result, SIZE_MAX, path, Target::Folder,
                                        SearchSettings{m_sFichierConfig, 260});
}

bool CSdkUtil2::Build_SDK_Filename_CSIDL(char* result, char* name, char* subFolder, int csidl) {
    return Search(result, SIZE_MAX, name, subFolder, csidl, true);
}

bool CSdkUtil2::Build_SDK_Foldername_CSIDL(char* result, char* name, char* subFolder, int csidl) {
    return Search(result, SIZE_MAX, name, subFolder, csidl, false);
}

bool CSdkUtil2::Build_SDK_Filename_App_Data(char* result, char* name, char* subFolder) {
    return Build_SDK_Filename_CSIDL(result, name, subFolder, CSIDL_COMMON_APPDATA);
}

bool CSdkUtil2::Build_SDK_Filename_Local_App_Data(char* result, char* name, char* subFolder) {
    return Build_SDK_Filename_CSIDL(result, name, subFolder, CSIDL_LOCAL_APPDATA);
}

bool CSdkUtil2::Build_SDK_Filename_ProgramFiles(char* result, char* name, char* subFolder) {
    return Build_SDK_Filename_CSIDL(result, name, subFolder, CSIDL_PROGRAM_FILES);
}

bool CSdkUtil2::Build_SDK_Filename_ProgramFilesX86(char* result, char* name, char* subFolder) {
    // The x86 folder is requested only when this process runs under WOW64; otherwise the ordinary
    // Program Files folder is used.
    return Build_SDK_Filename_CSIDL(result, name, subFolder,
                                    IsWow64() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES);
}

bool CSdkUtil2::Build_SDK_Foldername_App_Data(char* result, char* name, char* subFolder) {
    return Build_SDK_Foldername_CSIDL(result, name, subFolder, CSIDL_COMMON_APPDATA);
}

bool CSdkUtil2::Build_SDK_Foldername_ProgramFiles(char* result, char* name, char* subFolder) {
    return Build_SDK_Foldername_CSIDL(result, name, subFolder, CSIDL_PROGRAM_FILES);
}

bool CSdkUtil2::Build_SDK_Foldername_ProgramFilesX86(char* result, char* name, char* subFolder) {
    return Build_SDK_Foldername_CSIDL(result, name, subFolder,
                                      IsWow64() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES);
}

// CString family.

bool CSdkUtil2::Build_SDK_Filename(CString& result, CString name) {
    // Capturing by reference works because OnString runs the lambda before it returns, while name
    // is still alive.
    return OnString(result, [&](char* buf, size_t cap) {
        return Search(buf, cap, Text(name), nullptr, kSystemFolder, true);
    });
}

bool CSdkUtil2::Build_SDK_FilenameGlobal(CString& result, CString path) {
    return OnString(result, [&](char* buf, size_t cap) {
        return marvane::config::CheckGlobal(buf, cap, Text(path), Target::File,
                                            SearchSettings{m_sFichierConfig, 260});
    });
}

bool CSdkUtil2::Build_SDK_FoldernameGlobal(CString& result, CString path) {
    return OnString(result, [&](char* buf, size_t cap) {
        return marvane::config::CheckGlobal(buf, cap, Text(path), Target::Folder,
                                            SearchSettings{m_sFichierConfig, 260});
    });
}

// Generates the CString forms that take a subfolder. The csidl expression is evaluated once, into
// where, before the search starts, so IsWow64 runs once per request in the x86 forms.
#define MARVANE_SDK2_STRING_FORM(method, csidl, file)                                              \
    bool CSdkUtil2::method(CString& result, CString name, CString subFolder) {                     \
        int where = (csidl);                                                                       \
        return OnString(result, [&](char* buf, size_t cap) {                                       \
            return Search(buf, cap, Text(name), Text(subFolder), where, file);                     \
        });                                                                                        \
    }
// These call Search directly rather than the char* forms, which would replace the real capacity
// with SIZE_MAX. The last argument is true for files and false for folders.
MARVANE_SDK2_STRING_FORM(Build_SDK_Filename_App_Data, CSIDL_COMMON_APPDATA, true)
MARVANE_SDK2_STRING_FORM(Build_SDK_Filename_Local_App_Data, CSIDL_LOCAL_APPDATA, true)
MARVANE_SDK2_STRING_FORM(Build_SDK_Filename_ProgramFiles, CSIDL_PROGRAM_FILES, true)
MARVANE_SDK2_STRING_FORM(Build_SDK_Filename_ProgramFilesX86,
                         IsWow64() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES, true)
MARVANE_SDK2_STRING_FORM(Build_SDK_Foldername_App_Data, CSIDL_COMMON_APPDATA, false)
MARVANE_SDK2_STRING_FORM(Build_SDK_Foldername_ProgramFiles, CSIDL_PROGRAM_FILES, false)
MARVANE_SDK2_STRING_FORM(Build_SDK_Foldername_ProgramFilesX86,
                         IsWow64() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES, false)
#undef MARVANE_SDK2_STRING_FORM
