/*
 * Finds SDK files and folders by passing each request to marvane::config::Search with one fixed
 * set of settings. Plain requests use a default SecondPlace; the CSIDL ones describe a shell
 * folder and subfolder instead, and the remaining forms just choose those two values.
 */
#include "CSdkUtil.h"

#include "config/sdk_search.h"
#include "win32/shell.h"

#include <cstdint>

using marvane::config::SearchSettings;
using marvane::config::SecondPlace;
using marvane::config::Target;

namespace {

const SearchSettings kSettings{".\\config.txt", 256};
const char kMaker[] = "Tolvek";

// Builds the second place for the CSIDL forms. A null sub becomes an empty text, so callers may
// pass null.
SecondPlace Special(int csidl, const char* sub) {
    SecondPlace p;
    p.system = false;
    p.csidl = csidl;
    p.subFolder = sub ? sub : "";
    return p;
}

} // namespace

CSdkUtil::~CSdkUtil() = default;

bool CSdkUtil::NewConfig() {
    marvane::config::StartDiagnostic(kSettings.diagnosticFile, true);
    // Uses the same file name that every search receives in kSettings. The outcome is not
    // reflected in the result.
    return true;
}

bool CSdkUtil::Build_SDK_Filename(char* result, char* name) {
    // A char* result carries no size, so SIZE_MAX is passed as its capacity: the caller has to
    // provide a buffer long enough for any path found.
    return marvane::config::Search(result, SIZE_MAX, name, Target::File, SecondPlace{}, kSettings);
}

bool CSdkUtil::Build_SDK_Foldername(char* result, char* name) {
    return marvane::config::Search(result, SIZE_MAX, name, Target::Folder, SecondPlace{},
                                   kSettings);
}

bool CSdkUtil::Build_SDK_Filename_CSIDL(char* result, char* name, char* subFolder, int csidl) {
    return marvane::config::Search(result, SIZE_MAX, name, Target::File, Special(csidl, subFolder),
                                   kSettings);
}

bool CSdkUtil::Build_SDK_Foldername_CSIDL(char* result, char* name, char* subFolder, int csidl) {
    return marvane::config::Search(result, SIZE_MAX, name, Target::Folder,
                                   Special(csidl, subFolder), kSettings);
}

bool CSdkUtil::Build_SDK_Filename_App_Data(char* result, char* name) {
    // The cast only satisfies the char* parameter; the text goes on to Special, which takes it as
    // const.
    return Build_SDK_Filename_CSIDL(result, name, const_cast<char*>(kMaker), CSIDL_COMMON_APPDATA);
}

bool CSdkUtil::Build_SDK_Filename_Local_App_Data(char* result, char* name) {
    return Build_SDK_Filename_CSIDL(result, name, const_cast<char*>(kMaker), CSIDL_LOCAL_APPDATA);
}

bool CSdkUtil::Build_SDK_Filename_ProgramFiles(char* result, char* name) {
    // No subfolder is named here, whereas the application-data forms look under kMaker.
    return Build_SDK_Filename_CSIDL(result, name, const_cast<char*>(""), CSIDL_PROGRAM_FILES);
}

bool CSdkUtil::Build_SDK_Filename_ProgramFilesX86(char* result, char* name) {
    return Build_SDK_Filename_CSIDL(result, name, const_cast<char*>(""), CSIDL_PROGRAM_FILESX86);
}

bool CSdkUtil::Build_SDK_Foldername_App_Data(char* result, char* name) {
    return Build_SDK_Foldername_CSIDL(result, name, const_cast<char*>(kMaker),
                                      CSIDL_COMMON_APPDATA);
}

bool CSdkUtil::Build_SDK_Foldername_ProgramFiles(char* result, char* name) {
    return Build_SDK_Foldername_CSIDL(result, name, const_cast<char*>(""), CSIDL_PROGRAM_FILES);
}

bool CSdkUtil::Build_SDK_Foldername_ProgramFilesX86(char* result, char* name) {
    return Build_SDK_Foldername_CSIDL(result, name, const_cast<char*>(""), CSIDL_PROGRAM_FILESX86);
}
