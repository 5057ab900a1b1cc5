#pragma once
// The configuration searches of CSdkUtil as an object: the diagnostic lines go to the object's
// own file ("<text>Config.txt"), and the special-folder forms take the sub-folder (typically the
// product's folder) from the caller. The CString forms make room for 260 characters in the
// result and call the char* forms.
#include "framework/CString.h"
#include "win32/export.h"

class MARVANE_API CSdkUtil2 {
public:
    // text: a folder ending with a separator, or a prefix of the file name; "Config.txt" is
    // appended. empty: start the file anew rather than add to it. No text: no diagnostic file.
    CSdkUtil2(char* text = nullptr, bool empty = false);
    CSdkUtil2(CString text, bool empty = false);
    CSdkUtil2(const CSdkUtil2&) = default;
    CSdkUtil2& operator=(const CSdkUtil2&) = default;
    virtual ~CSdkUtil2();

    bool Build_SDK_Filename(char* result, char* name);
    bool Build_SDK_FilenameGlobal(char* result, char* path);
    bool Build_SDK_FoldernameGlobal(char* result, char* path);
    bool Build_SDK_Filename_App_Data(char* result, char* name, char* subFolder);
    bool Build_SDK_Filename_Local_App_Data(char* result, char* name, char* subFolder);
    bool Build_SDK_Filename_ProgramFiles(char* result, char* name, char* subFolder);
    bool Build_SDK_Filename_ProgramFilesX86(char* result, char* name, char* subFolder);
    bool Build_SDK_Foldername_App_Data(char* result, char* name, char* subFolder);
    bool Build_SDK_Foldername_ProgramFiles(char* result, char* name, char* subFolder);
    bool Build_SDK_Foldername_ProgramFilesX86(char* result, char* name, char* subFolder);

    bool Build_SDK_Filename(CString& result, CString name);
    bool Build_SDK_FilenameGlobal(CString& result, CString path);
    bool Build_SDK_FoldernameGlobal(CString& result, CString path);
    bool Build_SDK_Filename_App_Data(CString& result, CString name, CString subFolder);
    bool Build_SDK_Filename_Local_App_Data(CString& result, CString name, CString subFolder);
    bool Build_SDK_Filename_ProgramFiles(CString& result, CString name, CString subFolder);
    bool Build_SDK_Filename_ProgramFilesX86(CString& result, CString name, CString subFolder);
    bool Build_SDK_Foldername_App_Data(CString& result, CString name, CString subFolder);
    bool Build_SDK_Foldername_ProgramFiles(CString& result, CString name, CString subFolder);
    bool Build_SDK_Foldername_ProgramFilesX86(CString& result, CString name, CString subFolder);

protected:
    void Constructeur(char* text, bool empty);
    bool IsWow64();
    bool Build_SDK_Filename_CSIDL(char* result, char* name, char* subFolder, int csidl);
    bool Build_SDK_Foldername_CSIDL(char* result, char* name, char* subFolder, int csidl);

    CString m_sFichierConfig;

private:
    bool Search(char* result, size_t capacity, char* name, char* subFolder, int csidl, bool file);
};
