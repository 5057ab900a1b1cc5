#pragma once
// Where an application's configuration file or folder lives: the current folder first, then the
// system folder or a special folder (with the maker's sub-folder "Tolvek" for the application
// data folders). Each search leaves the path it settled on in the caller's buffer and appends a
// line to .\config.txt, unless the buffer starts with "NO ECHO" and its terminating zero.
#include "win32/export.h"

class MARVANE_API CSdkUtil {
public:
    CSdkUtil() = default;
    CSdkUtil(const CSdkUtil&) = default;
    CSdkUtil& operator=(const CSdkUtil&) = default;
    virtual ~CSdkUtil();

    // Creates or empties the diagnostic file; always true.
    static bool NewConfig();

    // result receives the path tried last (folder of up to 255 characters, separators,
    // sub-folder, name); true when the file can be read (the folder exists) there.
    static bool Build_SDK_Filename(char* result, char* name);
    static bool Build_SDK_Foldername(char* result, char* name);
    static bool Build_SDK_Filename_App_Data(char* result, char* name);
    static bool Build_SDK_Filename_Local_App_Data(char* result, char* name);
    static bool Build_SDK_Filename_ProgramFiles(char* result, char* name);
    static bool Build_SDK_Filename_ProgramFilesX86(char* result, char* name);
    static bool Build_SDK_Foldername_App_Data(char* result, char* name);
    static bool Build_SDK_Foldername_ProgramFiles(char* result, char* name);
    static bool Build_SDK_Foldername_ProgramFilesX86(char* result, char* name);

protected:
    static bool Build_SDK_Filename_CSIDL(char* result, char* name, char* subFolder, int csidl);
    static bool Build_SDK_Foldername_CSIDL(char* result, char* name, char* subFolder, int csidl);
};
