// SHFileOperationA: copies, moves, renames and deletes lists of files and folders.
#include "win32/shellfileop.h"
#include "shell_trash.h"
#include "../kernel/file_common.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/format.h"
#include "win32/kernel/paths.h"
#include "win32/msgbox.h"
#include "win32/shellchange.h"
#include "win32/shlwapi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace marvane;

namespace {

std::vector<std::string> List(LPCSTR p) {
    std::vector<std::string> v;
    if (!p)
        return v;
    while (*p) {
        size_t n = std::strlen(p);
        v.emplace_back(p, n);
        p += n + 1;
    }
    return v;
}

// Tells the registered windows of a change the operation made.
void Notice(LONG event, const std::string& a, const std::string& b = {}) {
    SHChangeNotify(event, SHCNF_PATHA, a.c_str(), b.empty() ? nullptr : b.c_str());
}

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

size_t LastSep(const std::string& p) {
    size_t s = p.find_last_of("\\/");
    return s;
}

std::string NameOf(const std::string& p) {
    return PathFindFileNameA(p.c_str());
}

std::string ParentOf(const std::string& p) {
    size_t s = LastSep(p);
    if (s == std::string::npos)
        return std::string();
    if (s == 0 || (s == 2 && p[1] == ':'))
        return p.substr(0, s + 1); // a root keeps its separator
    return p.substr(0, s);
}

// Joins with the separator the folder's own name uses.
std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    if (IsSep(dir.back()))
        return dir + name;
    char sep =
        dir.find('\\') == std::string::npos && dir.find('/') != std::string::npos ? '/' : '\\';
    return dir + sep + name;
}

std::string Full(const std::string& p) {
    char buf[MAX_PATH];
    DWORD n = GetFullPathNameA(p.c_str(), MAX_PATH, buf, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return p;
    std::string s(buf, n);
    while (s.size() > 1 && IsSep(s.back()) && !(s.size() == 3 && s[1] == ':'))
        s.pop_back();
    return s;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Entry kinds, links not followed: a link is handled as a file (deleting it removes the link).
enum class Kind { None, File, Folder };

Kind KindOf(const std::string& path, DWORD* error = nullptr) {
    std::string native;
    DWORD e = 0;
    if (!paths::ToNative(path.c_str(), native, &e)) {
        if (error)
            *error = e;
        return Kind::None;
    }
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0) {
        if (error)
            *error = files::ErrnoToWin32(errno, native);
        return Kind::None;
    }
    // a link to a folder is copied as the folder (see LinkToFolder); deletes and moves take the
    // link itself
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

bool LinkToFolder(const std::string& path) {
    std::string native;
    DWORD e = 0;
    struct stat lst, st;
    return paths::ToNative(path.c_str(), native, &e) && ::lstat(native.c_str(), &lst) == 0 &&
           S_ISLNK(lst.st_mode) && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in folder (not "." and ".."), with their kinds.
bool Children(const std::string& folder, std::vector<std::pair<std::string, Kind>>& out,
              DWORD& error, const char* pattern = "*") {
    out.clear();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Join(folder, pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES)
            return true;
        error = e;
        return false;
    }
    do {
        std::string n = fd.cFileName;
        if (n == "." || n == "..")
            continue;
        std::string p = Join(folder, n);
        out.emplace_back(p, KindOf(p));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
}

// The shell replaces and deletes read-only files once the user has agreed.
void ClearReadOnly(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

bool IsRoot(const std::string& full) {
    return full == "/" || full == "\\" || (full.size() <= 3 && full.size() >= 2 && full[1] == ':');
}

// True when inner is outer or lies inside it (names compared as written, without case for
// drive paths).
bool Within(const std::string& inner, const std::string& outer) {
    std::string a, b;
    DWORD e = 0;
    if (!paths::ToNative(inner.c_str(), a, &e) || !paths::ToNative(outer.c_str(), b, &e))
        return false;
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 &&
                      (b.back() == '/' || a[b.size()] == '/'));
}

bool SameEntry(const std::string& x, const std::string& y) {
    std::string a, b;
    DWORD e = 0;
    struct stat sa, sb;
    if (!paths::ToNative(x.c_str(), a, &e) || !paths::ToNative(y.c_str(), b, &e))
        return false;
    if (a == b)
        return true;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string ErrorText(DWORD e) {
    char buf[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e, 0, buf,
                   sizeof buf, nullptr);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

class Operation {
public:
    explicit Operation(SHFILEOPSTRUCTA& op) : m_op(op), m_flags(op.fFlags) {}

    int Run();

private:
    // Answers of the question boxes; without questions every answer is yes.
    int Ask(const std::string& text, const char* caption, UINT buttons) {
        if (m_flags & FOF_NOCONFIRMATION)
            return IDYES;
        return MessageBoxA(m_op.hwnd, text.c_str(), caption, buttons | MB_ICONWARNING);
    }

    int Fail(DWORD e, const std::string& item) {
        if (!(m_flags & FOF_NOERRORUI) && e != ERROR_CANCELLED) {
            std::string text = "Cannot complete the operation on '" + item + "'.";
            std::string why = ErrorText(e);
            if (!why.empty())
                text += "\n" + why;
            MessageBoxA(m_op.hwnd, text.c_str(), "Error", MB_OK | MB_ICONERROR);
        }
        return int(e);
    }

    // Asks whether the existing file to is replaced: IDYES, IDNO (skipped) or the cancel result.
    int ConfirmReplace(const std::string& to) {
        int a = Ask("This folder already contains a file named '" + NameOf(to) +
                        "'.\nDo you want to replace it?",
                    "Confirm File Replace", MB_YESNOCANCEL);
        if (a == IDYES || a == IDCANCEL)
            return a;
        m_op.fAnyOperationsAborted = TRUE;
        return IDNO;
    }

    // A request that cannot be carried out as asked (a DE_ code).
    int Refuse(int de, const std::string& item) {
        if (!(m_flags & FOF_NOERRORUI)) {
            const char* why = de == DE_SAMEFILE ? "The source and destination are the same."
                              : de == DE_DESTSUBTREE
                                  ? "The destination is inside the source folder."
                              : de == DE_ROOTDIR ? "A drive's root folder cannot be deleted."
                              : de == DE_DIFFDIR ? "A rename cannot move an item to another folder."
                              : de == DE_FLDDESTISFILE ? "The destination of a folder is a file."
                              : de == DE_FILEDESTISFLD ? "The destination of a file is a folder."
                              : de == DE_MANYSRC1DEST ? "Several sources have one destination file."
                              : de == DE_MANYDEST     ? "The destinations do not match the sources."
                                                      : "The names are not valid.";
            std::string text = "Cannot complete the operation on '" + item + "'.\n" + why;
            MessageBoxA(m_op.hwnd, text.c_str(), "Error", MB_OK | MB_ICONERROR);
        }
        return de;
    }

    int Cancelled() {
        m_op.fAnyOperationsAborted = TRUE;
        return int(ERROR_CANCELLED);
    }

    bool Sources(std::vector<std::string>& out, int& result);
    int CopyOrMove(bool move);
    int Delete();
    int Rename();

    // One item to its target; 0 or the error.
    int Transfer(const std::string& from, std::string to, bool move);
    int CopyFolder(const std::string& from, const std::string& to, std::set<std::string>& open);
    int CopyOne(const std::string& from, const std::string& to);
    int MergeMove(const std::string& from, const std::string& to);
    int Remove(const std::string& path);
    bool MakeFolders(const std::string& folder, bool ask, int& result);
    std::string FreeName(const std::string& folder, const std::string& name, bool sameFolder);
    void Mapped(const std::string& from, const std::string& to) {
        m_mappings.emplace_back(from, to);
    }
    void StoreMappings();

    SHFILEOPSTRUCTA& m_op;
    FILEOP_FLAGS m_flags;
    std::vector<std::pair<std::string, std::string>> m_mappings;
};

// Expands the source list: full names, wildcards in the last component, every name checked.
bool Operation::Sources(std::vector<std::string>& out, int& result) {
    std::vector<std::string> in = List(m_op.pFrom);
    if (in.empty()) {
        result = int(ERROR_INVALID_PARAMETER);
        return false;
    }
    for (const std::string& raw : in) {
        std::string full = Full(raw);
        std::string name = NameOf(full);
        if (HasWildcard(name)) {
            std::vector<std::pair<std::string, Kind>> found;
            DWORD e = 0;
            if (!Children(ParentOf(full), found, e, name.c_str())) {
                result = Fail(e, raw);
                return false;
            }
            for (auto& [p, k] : found) {
                if (k == Kind::Folder && (m_flags & (FOF_FILESONLY | FOF_NORECURSION)))
                    continue;
                out.push_back(p);
            }
            continue;
        }
        DWORD e = ERROR_FILE_NOT_FOUND;
        if (KindOf(full, &e) == Kind::None) {
            result = Fail(e, raw);
            return false;
        }
        out.push_back(full);
    }
    return true;
}

// "name - Copy.ext", "name - Copy (2).ext" beside the original; "name (2).ext" elsewhere.
std::string Operation::FreeName(const std::string& folder, const std::string& name,
                                bool sameFolder) {
    size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = sameFolder ? 1 : 2; n < 100000; ++n) {
        std::string cand;
        if (sameFolder)
            cand = stem + " - Copy" + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ext;
        else
            cand = stem + " (" + std::to_string(n) + ")" + ext;
        std::string p = Join(folder, cand);
        if (KindOf(p) == Kind::None)
            return p;
    }
    return std::string();
}

bool Operation::MakeFolders(const std::string& folder, bool ask, int& result) {
    Kind k = KindOf(folder);
    if (k == Kind::Folder)
        return true;
    if (k == Kind::File) {
        result = Refuse(DE_FLDDESTISFILE, folder);
        return false;
    }
    if (ask && !(m_flags & FOF_NOCONFIRMMKDIR) &&
        Ask("The folder '" + folder + "' does not exist. Do you want to create it?",
            "Confirm Folder Create", MB_YESNO) != IDYES) {
        result = Cancelled();
        return false;
    }
    std::string parent = ParentOf(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent, false, result))
        return false;
    if (CreateDirectoryA(folder.c_str(), nullptr)) {
        Notice(SHCNE_MKDIR, folder);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        result = Fail(GetLastError(), folder);
        return false;
    }
    return true;
}

int Operation::CopyOne(const std::string& from, const std::string& to) {
    Kind k = KindOf(to);
    if (k == Kind::Folder)
        return Refuse(DE_FILEDESTISFLD, to);
    if (k == Kind::File) {
        int a = ConfirmReplace(to);
        if (a == IDCANCEL)
            return Cancelled();
        if (a == IDNO)
            return 0;
        ClearReadOnly(to);
    }
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
        return Fail(GetLastError(), from);
    Notice(k == Kind::File ? SHCNE_UPDATEITEM : SHCNE_CREATE, to);
    return 0;
}

int Operation::CopyFolder(const std::string& from, const std::string& to,
                          std::set<std::string>& open) {
    std::string native;
    DWORD e = 0;
    struct stat st;
    if (paths::ToNative(from.c_str(), native, &e) && ::stat(native.c_str(), &st) == 0) {
        std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        if (!open.insert(key).second)
            return 0; // a link back to a folder being copied: copied once
    }
    Kind k = KindOf(to);
    if (k == Kind::File)
        return Refuse(DE_FLDDESTISFILE, to);
    if (k == Kind::None) {
        if (!CreateDirectoryA(to.c_str(), nullptr))
            return Fail(GetLastError(), to);
        Notice(SHCNE_MKDIR, to);
    }
    std::vector<std::pair<std::string, Kind>> items;
    if (!Children(from, items, e))
        return Fail(e, from);
    for (auto& [p, kind] : items) {
        std::string target = Join(to, NameOf(p));
        int r;
        if (kind == Kind::Folder || LinkToFolder(p)) {
            if (m_flags & FOF_NORECURSION)
                continue;
            r = CopyFolder(p, target, open);
        } else {
            r = CopyOne(p, target);
        }
        if (r)
            return r;
    }
    return 0;
}

// Moves the contents of from into the existing folder to, then removes from.
int Operation::MergeMove(const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, Kind>> items;
    DWORD e = 0;
    if (!Children(from, items, e))
        return Fail(e, from);
    for (auto& [p, kind] : items)
        if (int r = Transfer(p, Join(to, NameOf(p)), true))
            return r;
    std::vector<std::pair<std::string, Kind>> left;
    if (Children(from, left, e) && left.empty()) {
        if (!RemoveDirectoryA(from.c_str()))
            return Fail(GetLastError(), from);
        Notice(SHCNE_RMDIR, from);
    }
    return 0;
}

int Operation::Transfer(const std::string& from, std::string to, bool move) {
    Kind src = KindOf(from);
    bool folder = src == Kind::Folder || (!move && LinkToFolder(from));
    if (SameEntry(from, to)) {
        if (move || !(m_flags & FOF_RENAMEONCOLLISION))
            return Refuse(DE_SAMEFILE, from);
        to = FreeName(ParentOf(to), NameOf(to), true);
        Mapped(from, to);
    } else if (folder && Within(to, from)) {
        return Refuse(DE_DESTSUBTREE, to);
    }
    Kind dst = KindOf(to);
    if (dst != Kind::None && (m_flags & FOF_RENAMEONCOLLISION)) {
        std::string renamed = FreeName(ParentOf(to), NameOf(to), false);
        Mapped(from, renamed);
        to = renamed;
        dst = Kind::None;
    }
    if (folder && dst == Kind::File)
        return Refuse(DE_FLDDESTISFILE, to);
    if (!folder && dst == Kind::Folder)
        return Refuse(DE_FILEDESTISFLD, to);
    if (!move) {
        if (folder) {
            std::set<std::string> open;
            return CopyFolder(from, to, open);
        }
        return CopyOne(from, to);
    }
    if (folder && dst == Kind::Folder)
        return MergeMove(from, to);
    if (dst == Kind::File) {
        int a = ConfirmReplace(to);
        if (a == IDCANCEL)
            return Cancelled();
        if (a == IDNO)
            return 0;
    }
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        Notice(folder ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, from, to);
        return 0;
    }
    DWORD e = GetLastError();
    if (e != ERROR_NOT_SAME_DEVICE || !folder)
        return Fail(e, from);
    // a folder to another file system: copied whole, then the original removed
    std::set<std::string> open;
    if (int r = CopyFolder(from, to, open))
        return r;
    return Remove(from);
}

int Operation::CopyOrMove(bool move) {
    std::vector<std::string> from;
    int result = 0;
    if (!Sources(from, result))
        return result;
    std::vector<std::string> to = List(m_op.pTo);
    for (auto& t : to)
        t = Full(t);
    if (from.empty())
        return 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (m_flags & FOF_MULTIDESTFILES) {
        if (to.size() != from.size())
            return Refuse(DE_MANYDEST, m_op.pTo ? m_op.pTo : "");
        for (size_t i = 0; i < from.size(); ++i) {
            std::string t = to[i];
            if (KindOf(t) == Kind::Folder && KindOf(from[i]) != Kind::Folder)
                t = Join(t, NameOf(from[i])); // a file given a folder goes into it
            pairs.emplace_back(from[i], t);
        }
    } else {
        if (to.size() > 1)
            return Refuse(DE_MANYDEST, to[0]);
        std::string dest = to.empty() ? Full(".") : to[0];
        Kind k = KindOf(dest);
        if (k == Kind::Folder) {
            for (auto& f : from)
                pairs.emplace_back(f, Join(dest, NameOf(f)));
        } else if (from.size() == 1) {
            pairs.emplace_back(from[0], dest); // a new name, or a file replaced
        } else if (k == Kind::File) {
            return Refuse(DE_MANYSRC1DEST, dest);
        } else {
            if (!MakeFolders(dest, true, result))
                return result;
            for (auto& f : from)
                pairs.emplace_back(f, Join(dest, NameOf(f)));
        }
    }
    for (auto& [f, t] : pairs) {
        std::string parent = ParentOf(t);
        if (!parent.empty() && KindOf(parent) == Kind::None && !MakeFolders(parent, true, result))
            return result;
        if (int r = Transfer(f, t, move))
            return r;
    }
    return 0;
}

int Operation::Remove(const std::string& path) {
    Kind k = KindOf(path);
    if (k == Kind::Folder) {
        std::vector<std::pair<std::string, Kind>> items;
        DWORD e = 0;
        if (!Children(path, items, e))
            return Fail(e, path);
        for (auto& [p, kind] : items)
            if (int r = Remove(p))
                return r;
        if (!RemoveDirectoryA(path.c_str()))
            return Fail(GetLastError(), path);
        Notice(SHCNE_RMDIR, path);
        return 0;
    }
    if (LinkToFolder(path) || k == Kind::File) {
        std::string native;
        DWORD e = 0;
        struct stat st;
        if (paths::ToNative(path.c_str(), native, &e) && ::lstat(native.c_str(), &st) == 0 &&
            !S_ISLNK(st.st_mode))
            ClearReadOnly(path);
        if (!DeleteFileA(path.c_str()))
            return Fail(GetLastError(), path);
        Notice(SHCNE_DELETE, path);
    }
    return 0;
}

int Operation::Delete() {
    std::vector<std::string> from;
    int result = 0;
    if (!Sources(from, result))
        return result;
    for (auto& f : from)
        if (IsRoot(f))
            return Refuse(DE_ROOTDIR, f);
    if (from.empty())
        return 0;
    bool trash = (m_flags & FOF_ALLOWUNDO) != 0;
    std::string text;
    if (from.size() == 1)
        text = std::string("Are you sure you want to ") +
               (trash ? "move '" + NameOf(from[0]) + "' to the Trash?"
                      : "permanently delete '" + NameOf(from[0]) + "'?");
    else
        text = std::string("Are you sure you want to ") +
               (trash ? "move these " + std::to_string(from.size()) + " items to the Trash?"
                      : "permanently delete these " + std::to_string(from.size()) + " items?");
    if (Ask(text, from.size() == 1 ? "Delete File" : "Delete Multiple Items", MB_YESNO) != IDYES)
        return Cancelled();
    for (auto& f : from) {
        if (trash) {
            std::string native;
            DWORD e = 0;
            if (!paths::ToNative(f.c_str(), native, &e))
                return Fail(e, f);
            bool folder = KindOf(f) == Kind::Folder;
            if (DWORD r = shell::MoveToTrash(native))
                return Fail(r, f);
            Notice(folder ? SHCNE_RMDIR : SHCNE_DELETE, f);
            continue;
        }
        if (int r = Remove(f))
            return r;
    }
    return 0;
}

int Operation::Rename() {
    std::vector<std::string> from = List(m_op.pFrom), to = List(m_op.pTo);
    if (from.empty() || to.empty())
        return int(ERROR_INVALID_PARAMETER);
    if (from.size() != 1 || to.size() != 1)
        return Refuse(DE_MANYSRC1DEST, from[0]);
    std::string src = Full(from[0]);
    if (HasWildcard(NameOf(src)))
        return Refuse(DE_INVALIDFILES, from[0]);
    DWORD e = ERROR_FILE_NOT_FOUND;
    if (KindOf(src, &e) == Kind::None)
        return Fail(e, from[0]);
    std::string dst =
        LastSep(to[0]) == std::string::npos ? Join(ParentOf(src), to[0]) : Full(to[0]);
    std::string a, b;
    DWORD pe = 0;
    if (!paths::ToNative(ParentOf(src).c_str(), a, &pe) ||
        !paths::ToNative(ParentOf(dst).c_str(), b, &pe) || a != b)
        return Refuse(DE_DIFFDIR, dst);
    if (SameEntry(src, dst) && NameOf(src) == NameOf(dst))
        return 0;
    if (KindOf(dst) != Kind::None && !SameEntry(src, dst))
        return Fail(ERROR_ALREADY_EXISTS, dst);
    bool folder = KindOf(src) == Kind::Folder;
    if (!MoveFileA(src.c_str(), dst.c_str()))
        return Fail(GetLastError(), src);
    Notice(folder ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, src, dst);
    return 0;
}

void Operation::StoreMappings() {
    if (!(m_flags & FOF_WANTMAPPINGHANDLE))
        return;
    size_t n = m_mappings.size();
    size_t bytes = sizeof(HANDLETOMAPPINGS) + n * sizeof(SHNAMEMAPPINGA);
    for (auto& [f, t] : m_mappings)
        bytes += f.size() + t.size() + 2;
    auto* head = static_cast<HANDLETOMAPPINGS*>(std::calloc(1, bytes));
    if (!head)
        return;
    head->uNumberOfMappings = UINT(n);
    head->lpSHNameMapping = reinterpret_cast<SHNAMEMAPPINGA*>(head + 1);
    char* text = reinterpret_cast<char*>(head->lpSHNameMapping + n);
    for (size_t i = 0; i < n; ++i) {
        auto& [f, t] = m_mappings[i];
        SHNAMEMAPPINGA& m = head->lpSHNameMapping[i];
        m.pszOldPath = std::strcpy(text, f.c_str());
        m.cchOldPath = int(f.size());
        text += f.size() + 1;
        m.pszNewPath = std::strcpy(text, t.c_str());
        m.cchNewPath = int(t.size());
        text += t.size() + 1;
    }
    m_op.hNameMappings = head;
}

int Operation::Run() {
    m_op.fAnyOperationsAborted = FALSE;
    m_op.hNameMappings = nullptr;
    int r;
    switch (m_op.wFunc) {
    case FO_COPY:
        r = CopyOrMove(false);
        break;
    case FO_MOVE:
        r = CopyOrMove(true);
        break;
    case FO_DELETE:
        r = Delete();
        break;
    case FO_RENAME:
        r = Rename();
        break;
    default:
        return int(ERROR_INVALID_PARAMETER);
    }
    StoreMappings();
    return r;
}

} // namespace

extern "C" {

int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp) {
    if (!lpFileOp || !lpFileOp->pFrom) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return int(ERROR_INVALID_PARAMETER);
    }
    Operation op(*lpFileOp);
    int r = op.Run();
    SetLastError(DWORD(r));
    return r;
}

void WINAPI SHFreeNameMappings(HANDLE hNameMappings) {
    std::free(hNameMappings);
}

} // extern "C"
