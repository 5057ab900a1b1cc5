// The file dialogs: a modal dialog with the folder's entries, the places to go to, the file name
// and the filter; the checks of the flags, and the result in the caller's buffers.
#include "internal.h"
#include "win32/commdlg.h"
#include "win32/dlgtemplate.h"
#include "win32/imagelist.h"
#include "win32/msgbox.h"
#include "win32/shellinfo.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifndef LBN_DBLCLK
#define LBN_DBLCLK 2
#endif

namespace marvane::ctl {
// The calling thread's last common-dialog error.
DWORD& CommDlgError() {
    thread_local DWORD error = 0;
    return error;
}
} // namespace marvane::ctl

namespace {

using marvane::ctl::CommDlgError;

int WheelDelta(WPARAM wp) {
    return (short)HIWORD(wp);
}

struct Entry {
    std::string name;
    bool folder;
    int icon = -2; // in the shell's small system image list; -1 none, -2 not asked yet
};

struct FileDialog {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    std::string dir; // without a trailing '/' except for the root
    std::vector<std::pair<std::string, std::string>> filters; // description, patterns
    int filter = 0;
    std::string typed; // a pattern typed into the name box, instead of the filter's
    std::vector<Entry> entries;
    std::vector<bool> selected;
    int caret = 0, top = 0;
    HWND dlg = nullptr;
};

bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string Parent(const std::string& dir) {
    size_t s = dir.rfind('/');
    return s == 0 || s == std::string::npos ? "/" : dir.substr(0, s);
}

// The name's patterns (';' separated) matched without regard to case; "*.*" takes every name.
bool Matches(const std::string& name, const std::string& patterns) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        std::string p = patterns.substr(start, end == std::string::npos ? end : end - start);
        while (!p.empty() && p.front() == ' ')
            p.erase(0, 1);
        if (p == "*.*" || p == "*" ||
            (!p.empty() && fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0))
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

void Load(FileDialog& f) {
    f.entries.clear();
    std::string patterns = !f.typed.empty()    ? f.typed
                           : f.filters.empty() ? "*.*"
                                               : f.filters[(size_t)f.filter].second;
    if (DIR* d = opendir(f.dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == ".." || (n[0] == '.' && !(f.ofn->Flags & OFN_FORCESHOWHIDDEN)))
                continue;
            bool folder = IsDir(Join(f.dir, n));
            if (folder || Matches(n, patterns))
                f.entries.push_back(Entry{n, folder});
        }
        closedir(d);
    }
    std::sort(f.entries.begin(), f.entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder)
            return a.folder;
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    f.selected.assign(f.entries.size(), false);
    f.caret = f.top = 0;
}

// ---- The list of entries
// -------------------------------------------------------------------------

constexpr int kRow = 18;

FileDialog* DialogOf(HWND list) {
    return reinterpret_cast<FileDialog*>(GetWindowLongPtrA(GetParent(list), DWLP_USER));
}

int VisibleRows(HWND list) {
    RECT rc;
    GetClientRect(list, &rc);
    return std::max(1, (int)(rc.bottom - 4) / kRow);
}

void KeepVisible(HWND list, FileDialog& f) {
    int rows = VisibleRows(list);
    if (f.caret < f.top)
        f.top = f.caret;
    if (f.caret >= f.top + rows)
        f.top = f.caret - rows + 1;
    InvalidateRect(list, nullptr, TRUE);
}

// The names of the selected files go into the name box ("a" "b" for several).
void SelectionToName(FileDialog& f) {
    std::vector<std::string> names;
    for (size_t i = 0; i < f.entries.size(); i++)
        if (f.selected[i] && !f.entries[i].folder)
            names.push_back(f.entries[i].name);
    if (names.empty())
        return;
    std::string text;
    if (names.size() == 1) {
        text = names[0];
    } else {
        for (const std::string& n : names)
            text += (text.empty() ? "\"" : " \"") + n + "\"";
    }
    SetDlgItemTextA(f.dlg, MARVANE_OFN_NAME, text.c_str());
}

void Select(HWND list, FileDialog& f, int i, bool toggle) {
    if (f.entries.empty())
        return;
    i = std::clamp(i, 0, (int)f.entries.size() - 1);
    bool multi = (f.ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
    if (!(toggle && multi))
        f.selected.assign(f.entries.size(), false);
    f.selected[(size_t)i] = toggle && multi ? !f.selected[(size_t)i] : true;
    f.caret = i;
    KeepVisible(list, f);
    SelectionToName(f);
}

void DrawGlyph(HDC dc, int x, int y, bool folder) {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HBRUSH b = CreateSolidBrush(folder ? RGB(255, 255, 128) : RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, b);
    if (folder) {
        Rectangle(dc, x, y + 4, x + 15, y + 14);
        Rectangle(dc, x, y + 2, x + 7, y + 5);
    } else {
        Rectangle(dc, x + 2, y + 1, x + 13, y + 15);
        MoveToEx(dc, x + 4, y + 5, nullptr);
        LineTo(dc, x + 11, y + 5);
        MoveToEx(dc, x + 4, y + 8, nullptr);
        LineTo(dc, x + 11, y + 8);
    }
    SelectObject(dc, old);
    SelectObject(dc, pen);
    DeleteObject(b);
}

LRESULT CALLBACK ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    FileDialog* f = DialogOf(h);
    switch (m) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        if (!f)
            return 0;
        int i = f->top + (GET_Y_LPARAM(lp) - 2) / kRow;
        if (i < 0 || i >= (int)f->entries.size())
            return 0;
        Select(h, *f, i, (wp & MK_CONTROL) != 0);
        if (m == WM_LBUTTONDBLCLK)
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(MARVANE_OFN_LIST, LBN_DBLCLK),
                         (LPARAM)h);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (f) {
            int delta = WheelDelta(wp) > 0 ? -3 : 3;
            f->top =
                std::clamp(f->top + delta, 0, std::max(0, (int)f->entries.size() - VisibleRows(h)));
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    case WM_KEYDOWN:
        if (!f)
            return 0;
        switch (wp) {
        case VK_UP:
            Select(h, *f, f->caret - 1, false);
            break;
        case VK_DOWN:
            Select(h, *f, f->caret + 1, false);
            break;
        case VK_HOME:
            Select(h, *f, 0, false);
            break;
        case VK_END:
            Select(h, *f, (int)f->entries.size() - 1, false);
            break;
        case VK_PRIOR:
            Select(h, *f, f->caret - VisibleRows(h), false);
            break;
        case VK_NEXT:
            Select(h, *f, f->caret + VisibleRows(h), false);
            break;
        case VK_BACK:
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(MARVANE_OFN_UP, BN_CLICKED), 0);
            break;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
        if (f) {
            HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            int rows = VisibleRows(h);
            for (int r = 0; r < rows && f->top + r < (int)f->entries.size(); r++) {
                int i = f->top + r;
                RECT row{2, 2 + r * kRow, rc.right - 2, 2 + (r + 1) * kRow};
                Entry& e = f->entries[(size_t)i];
                if (e.icon == -2) {
                    // The shell's icon for the entry, asked once.
                    SHFILEINFOA sfi{};
                    e.icon = SHGetFileInfoA(Join(f->dir, e.name).c_str(), 0, &sfi, sizeof sfi,
                                            SHGFI_SYSICONINDEX | SHGFI_SMALLICON)
                                 ? sfi.iIcon
                                 : -1;
                }
                HIMAGELIST icons = MarvaneGetSystemImageList(TRUE);
                if (e.icon < 0 || !icons ||
                    !ImageList_Draw(icons, e.icon, dc, row.left + 2, row.top + 1, ILD_TRANSPARENT))
                    DrawGlyph(dc, row.left + 2, row.top + 1, e.folder);
                RECT text{row.left + 22, row.top, row.right, row.bottom};
                SIZE sz{};
                GetTextExtentPoint32A(dc, e.name.c_str(), (int)e.name.size(), &sz);
                RECT band{text.left - 1, row.top + 1, std::min(text.left + sz.cx + 2, text.right),
                          row.bottom - 1};
                if (f->selected[(size_t)i]) {
                    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
                    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                } else {
                    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                }
                DrawTextA(dc, e.name.c_str(), (int)e.name.size(), &text,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                if (i == f->caret && GetFocus() == h)
                    DrawFocusRect(dc, &band);
            }
            SelectObject(dc, font);
        }
        EndPaint(h, &ps);
        return 0;
    }
    }
    return DefWindowProcA(h, m, wp, lp);
}

void RegisterList() {
    marvane::ctl::RegisterControlClass("MarvaneFileList", ListProc, CS_DBLCLKS);
}

// ---- The dialog
// ----------------------------------------------------------------------------------

void Refill(FileDialog& f) {
    Load(f);
    HWND look = GetDlgItem(f.dlg, MARVANE_OFN_LOOKIN);
    SendMessageA(look, CB_RESETCONTENT, 0, 0);
    // The folder and its parents, then the home folder and the root.
    std::vector<std::string> places;
    for (std::string d = f.dir;; d = Parent(d)) {
        places.push_back(d);
        if (d == "/")
            break;
    }
    if (const char* home = std::getenv("HOME"))
        if (*home && IsDir(home) && std::find(places.begin(), places.end(), home) == places.end())
            places.push_back(home);
    for (const std::string& p : places)
        SendMessageA(look, CB_ADDSTRING, 0, (LPARAM)p.c_str());
    SendMessageA(look, CB_SETCURSEL, 0, 0);
    InvalidateRect(GetDlgItem(f.dlg, MARVANE_OFN_LIST), nullptr, TRUE);
}

void Navigate(FileDialog& f, const std::string& dir) {
    f.dir = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    Refill(f);
}

void Complain(FileDialog& f, const std::string& text, UINT type = MB_OK | MB_ICONWARNING) {
    const char* title = f.ofn->lpstrTitle ? f.ofn->lpstrTitle : (f.save ? "Save As" : "Open");
    MessageBoxA(f.dlg, text.c_str(), title, type);
}

// The names typed: one, or several in quotes.
std::vector<std::string> Names(const std::string& text) {
    std::vector<std::string> out;
    if (text.find('"') == std::string::npos) {
        size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
        if (a != std::string::npos)
            out.push_back(text.substr(a, b - a + 1));
        return out;
    }
    for (size_t i = 0; i < text.size();) {
        size_t q = text.find('"', i);
        if (q == std::string::npos)
            break;
        size_t e = text.find('"', q + 1);
        if (e == std::string::npos)
            e = text.size();
        if (e > q + 1)
            out.push_back(text.substr(q + 1, e - q - 1));
        i = e + 1;
    }
    return out;
}

// Writes the result; false (with the error set) when the buffer is too small.
bool Deliver(FileDialog& f, const std::vector<std::string>& paths) {
    OPENFILENAMEA& o = *f.ofn;
    std::string out;
    WORD offset = 0, ext = 0;
    std::string title;
    if (paths.size() == 1) {
        out = paths[0];
        size_t slash = out.rfind('/');
        offset = (WORD)(slash + 1);
        title = out.substr(offset);
        size_t dot = title.rfind('.');
        if (dot == std::string::npos)
            ext = (WORD)out.size(); // no extension: the terminator
        else if (dot + 1 == title.size())
            ext = 0;
        else
            ext = (WORD)(offset + dot + 1);
        out.push_back('\0');
    } else {
        // Folder, then each name, each ended by a null, and one more null.
        std::string dir = paths[0].substr(0, paths[0].rfind('/'));
        if (dir.empty())
            dir = "/";
        out = dir;
        out.push_back('\0');
        offset = (WORD)out.size();
        for (const std::string& p : paths) {
            out += p.substr(p.rfind('/') + 1);
            out.push_back('\0');
        }
        out.push_back('\0');
        title = paths[0].substr(paths[0].rfind('/') + 1);
    }
    if (out.size() > o.nMaxFile) {
        // The size needed, in the first two bytes, as documented.
        if (o.nMaxFile >= 2) {
            WORD need = (WORD)std::min<size_t>(out.size(), 0xFFFF);
            std::memcpy(o.lpstrFile, &need, 2);
        }
        CommDlgError() = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(o.lpstrFile, out.data(), out.size());
    o.nFileOffset = offset;
    o.nFileExtension = ext;
    if (o.lpstrFileTitle && o.nMaxFileTitle > 0) {
        size_t n = std::min<size_t>(title.size(), o.nMaxFileTitle - 1);
        std::memcpy(o.lpstrFileTitle, title.data(), n);
        o.lpstrFileTitle[n] = 0;
    }
    o.nFilterIndex = f.filters.empty() ? 0 : (DWORD)f.filter + 1;
    if (!(o.Flags & OFN_NOCHANGEDIR) && chdir(f.dir.c_str()) != 0)
        CommDlgError() = 0; // the current folder stays when the chosen one cannot be entered
    return true;
}

// OK: a folder is entered, a pattern filters, a name is checked and returned.
void Accept(FileDialog& f) {
    OPENFILENAMEA& o = *f.ofn;
    char buf[4096] = {};
    GetDlgItemTextA(f.dlg, MARVANE_OFN_NAME, buf, sizeof buf);
    std::string text = buf;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::vector<std::string> names = Names(text);
    if (names.empty()) {
        // Enter on a selected folder opens it.
        if (f.caret < (int)f.entries.size() && f.selected[(size_t)f.caret] &&
            f.entries[(size_t)f.caret].folder)
            Navigate(f, Join(f.dir, f.entries[(size_t)f.caret].name));
        return;
    }
    if (names.size() > 1 && !(o.Flags & OFN_ALLOWMULTISELECT))
        names.resize(1);
    if (names.size() == 1) {
        const std::string& n = names[0];
        if (n.find_first_of("*?") != std::string::npos) {
            std::string full = n[0] == '/' ? n : Join(f.dir, n);
            size_t slash = full.rfind('/');
            std::string d = slash == 0 ? "/" : full.substr(0, slash);
            if (IsDir(d)) {
                f.typed = full.substr(slash + 1);
                Navigate(f, d);
            }
            return;
        }
        std::string full = n[0] == '/' ? n : Join(f.dir, n);
        if (IsDir(full)) {
            SetDlgItemTextA(f.dlg, MARVANE_OFN_NAME, "");
            f.typed.clear();
            Navigate(f, full);
            return;
        }
    }
    std::vector<std::string> paths;
    for (std::string n : names) {
        std::string full = n[0] == '/' ? n : Join(f.dir, n);
        std::string leaf = full.substr(full.rfind('/') + 1);
        if (leaf.empty()) {
            Complain(f, full + "\nThe file name is not valid.");
            return;
        }
        if (o.lpstrDefExt && *o.lpstrDefExt && leaf.find('.') == std::string::npos &&
            (f.save || !Exists(full)))
            full += std::string(".") + o.lpstrDefExt;
        std::string parent = full.substr(0, std::max<size_t>(full.rfind('/'), 1));
        bool exists = Exists(full);
        if ((o.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsDir(parent)) {
            Complain(f, full + "\nThe path does not exist.\nCheck the path and try again.");
            return;
        }
        if (!f.save && (o.Flags & OFN_FILEMUSTEXIST) && !exists) {
            Complain(f, leaf + "\nFile not found.\nCheck the file name and try again.");
            return;
        }
        if (!f.save && (o.Flags & OFN_CREATEPROMPT) && !exists &&
            MessageBoxA(f.dlg, (leaf + "\nThis file does not exist.\nCreate the file?").c_str(),
                        o.lpstrTitle ? o.lpstrTitle : "Open", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (f.save && (o.Flags & OFN_OVERWRITEPROMPT) && exists &&
            MessageBoxA(f.dlg, (leaf + " already exists.\nDo you want to replace it?").c_str(),
                        o.lpstrTitle ? o.lpstrTitle : "Save As",
                        MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        paths.push_back(full);
    }
    f.dir = paths[0].substr(0, std::max<size_t>(paths[0].rfind('/'), 1));
    EndDialog(f.dlg, Deliver(f, paths) ? IDOK : IDABORT);
}

INT_PTR CALLBACK DialogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* f = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(h, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        f = reinterpret_cast<FileDialog*>(lp);
        SetWindowLongPtrA(h, DWLP_USER, (LONG_PTR)f);
        f->dlg = h;
        HWND filter = GetDlgItem(h, MARVANE_OFN_FILTER);
        for (auto& [desc, pat] : f->filters)
            SendMessageA(filter, CB_ADDSTRING, 0, (LPARAM)desc.c_str());
        SendMessageA(filter, CB_SETCURSEL, (WPARAM)f->filter, 0);
        Refill(*f);
        const char* initial = f->ofn->lpstrFile;
        if (initial && *initial) {
            std::string n = initial;
            size_t slash = n.rfind('/');
            SetDlgItemTextA(h, MARVANE_OFN_NAME,
                            slash == std::string::npos ? n.c_str() : n.c_str() + slash + 1);
        }
        SetFocus(GetDlgItem(h, MARVANE_OFN_NAME));
        return FALSE;
    }
    case WM_COMMAND:
        if (!f)
            return FALSE;
        switch (LOWORD(wp)) {
        case IDOK:
            Accept(*f);
            return TRUE;
        case IDCANCEL:
            EndDialog(h, IDCANCEL);
            return TRUE;
        case MARVANE_OFN_UP:
            Navigate(*f, Parent(f->dir));
            return TRUE;
        case MARVANE_OFN_LIST:
            if (HIWORD(wp) == LBN_DBLCLK && f->caret < (int)f->entries.size()) {
                const Entry& e = f->entries[(size_t)f->caret];
                if (e.folder)
                    Navigate(*f, Join(f->dir, e.name));
                else
                    Accept(*f);
            }
            return TRUE;
        case MARVANE_OFN_FILTER:
            if (HIWORD(wp) == CBN_SELCHANGE) {
                LRESULT i = SendMessageA((HWND)lp, CB_GETCURSEL, 0, 0);
                if (i >= 0 && i < (LRESULT)f->filters.size()) {
                    f->filter = (int)i;
                    f->typed.clear();
                    Refill(*f);
                }
            }
            return TRUE;
        case MARVANE_OFN_LOOKIN:
            if (HIWORD(wp) == CBN_SELCHANGE) {
                char place[4096] = {};
                LRESULT i = SendMessageA((HWND)lp, CB_GETCURSEL, 0, 0);
                if (i > 0 && SendMessageA((HWND)lp, CB_GETLBTEXT, (WPARAM)i, (LPARAM)place) > 0)
                    Navigate(*f, place);
            }
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL Run(LPOPENFILENAMEA o, bool save) {
    CommDlgError() = 0;
    if (!o || o->lStructSize != sizeof(OPENFILENAMEA)) {
        CommDlgError() = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!o->lpstrFile || o->nMaxFile == 0) {
        CommDlgError() = CDERR_INITIALIZATION;
        return FALSE;
    }
    FileDialog f;
    f.ofn = o;
    f.save = save;
    for (const char* p = o->lpstrFilter; p && *p;) {
        std::string desc = p;
        p += desc.size() + 1;
        std::string pat = p;
        p += pat.size() + (*p ? 1 : 0);
        f.filters.push_back({desc, pat.empty() ? "*.*" : pat});
        if (pat.empty())
            break;
    }
    f.filter =
        o->nFilterIndex >= 1 && o->nFilterIndex <= f.filters.size() ? (int)o->nFilterIndex - 1 : 0;
    std::string initial =
        o->lpstrFile[0] ? std::string(o->lpstrFile, strnlen(o->lpstrFile, o->nMaxFile)) : "";
    std::replace(initial.begin(), initial.end(), '\\', '/');
    char cwd[4096] = "/";
    if (!getcwd(cwd, sizeof cwd))
        std::strcpy(cwd, "/");
    if (o->lpstrInitialDir && IsDir(o->lpstrInitialDir))
        f.dir = o->lpstrInitialDir;
    else if (initial.find('/') != std::string::npos &&
             IsDir(initial.substr(0, std::max<size_t>(initial.rfind('/'), 1))))
        f.dir = initial.substr(0, std::max<size_t>(initial.rfind('/'), 1));
    else
        f.dir = cwd;
    if (f.dir.size() > 1 && f.dir.back() == '/')
        f.dir.pop_back();

    RegisterList();
    const char* title = o->lpstrTitle ? o->lpstrTitle : (save ? "Save As" : "Open");
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                  DS_CENTER,
                              0, 0, 430, 310, title, 0, "Arial", 8);
    tpl.Add(WC_STATICA, save ? "Save in:" : "Look in:", 0xFFFF, 0, 8, 12, 60, 16)
        .Add(WC_COMBOBOXA, "", MARVANE_OFN_LOOKIN, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 70,
             8, 276, 200)
        .Add(WC_BUTTONA, "Up", MARVANE_OFN_UP, BS_PUSHBUTTON | WS_TABSTOP, 354, 8, 66, 22)
        .Add("MarvaneFileList", "", MARVANE_OFN_LIST, WS_TABSTOP | WS_BORDER, 8, 38, 412, 190)
        .Add(WC_STATICA, "File name:", 0xFFFF, 0, 8, 240, 90, 16)
        .Add(WC_EDITA, "", MARVANE_OFN_NAME, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 100, 236, 230,
             22)
        .Add(WC_BUTTONA, save ? "&Save" : "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 340, 236,
             80, 24)
        .Add(WC_STATICA, save ? "Save as type:" : "Files of type:", 0xFFFF, 0, 8, 272, 90, 16)
        .Add(WC_COMBOBOXA, "", MARVANE_OFN_FILTER, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 100,
             268, 230, 200)
        .Add(WC_BUTTONA, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 340, 268, 80, 24);
    INT_PTR r =
        DialogBoxIndirectParamA(o->hInstance, tpl.Get(), o->hwndOwner, DialogProc, (LPARAM)&f);
    if (r == IDOK)
        return TRUE;
    if (r == -1 || r == 0)
        CommDlgError() = CDERR_DIALOGFAILURE;
    return FALSE;
}

} // namespace

extern "C" {

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn) {
    return Run(lpofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA lpofn) {
    return Run(lpofn, true);
}

DWORD WINAPI CommDlgExtendedError(void) {
    return CommDlgError();
}

} // extern "C"
