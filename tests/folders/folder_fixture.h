#pragma once
// Places and drives of the folder browser tests: drive C: (fixed) and E: (removable) on
// temporary folders described by a test mount table, the desktop, documents and system folders
// inside them, and a framework dialog that records the picks.
#include "CComboBoxFolder.h"
#include "framework/CDialog.h"
#include "framework/framework.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace folders_test {

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

// Runs the messages of the thread as the framework's pump does: pre-translation first.
inline void Pump() {
    for (int round = 0; round < 4; ++round) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!CWnd::WalkPreTranslateTree(nullptr, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        MarvanePumpMessages();
    }
}

struct Places {
    TempDir t;
    std::string c, e, desktop, docs, system;
    std::vector<std::unique_ptr<ScopedEnv>> env;

    Places() {
        namespace fs = std::filesystem;
        c = t / "c";
        e = t / "e";
        desktop = c + "/Users/ann/Desktop";
        docs = c + "/Users/ann/Documents";
        system = c + "/Windows/System32";
        for (const std::string& d : {e, desktop, docs, system})
            fs::create_directories(d);
        std::string sys = t / "sys";
        auto disk = [&](const std::string& name, const std::string& dev, bool removable) {
            fs::create_directories(sys + "/devices/" + name);
            std::ofstream(sys + "/devices/" + name + "/removable") << (removable ? "1\n" : "0\n");
            fs::create_directory_symlink(sys + "/devices/" + name, sys + "/" + dev);
        };
        disk("sda", "8:0", false);
        disk("sdb", "8:16", true);
        std::string table = t / "mountinfo";
        {
            std::ofstream out(table);
            out << "20 1 254:0 / / rw - ext4 /dev/marvane-test-root rw\n";
            out << "30 20 8:0 / " << c << " rw - ext4 /dev/marvane-test-sda rw\n";
            out << "31 20 8:16 / " << e << " rw - vfat /dev/marvane-test-sdb rw\n";
        }
        for (char l = 'A'; l <= 'Z'; ++l)
            unsetenv((std::string("MARVANE_DRIVE_") + l).c_str());
        Set("MARVANE_DRIVE_C", c);
        Set("MARVANE_DRIVE_E", e);
        Set("MARVANE_MOUNTINFO", table);
        Set("MARVANE_SYS_BLOCK", sys);
        Set("MARVANE_DESKTOP", desktop);
        Set("MARVANE_PERSONAL", docs);
        Set("MARVANE_SYSTEM_DIR", system);
    }
    void Set(const char* name, const std::string& value) {
        env.push_back(std::make_unique<ScopedEnv>(name, value));
    }
};

struct Pick {
    std::string name, path;
    bool null = false;
};

// A modeless framework dialog with a folder combo box at (10, 10), 200 pixels wide.
class CPickDialog : public CDialog {
public:
    CPickDialog()
        : tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 40, 40, 320, 200,
              "Choose a folder") {}
    bool Open(int width = 0, int height = 0) {
        if (!CreateIndirect(tpl.Get()))
            return false;
        SetWindowPos(nullptr, 40, 40, 320, 220, SWP_NOZORDER);
        if (!combo.Create(WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                              CBS_OWNERDRAWFIXED,
                          CRect(10, 10, 210, 200), this, 100))
            return false;
        combo.SetFont(CFont::FromHandle((HFONT)SendMessage(WM_GETFONT)));
        combo.Init(width, height);
        ok = ::CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 230, 10, 75,
                               23, m_hWnd, (HMENU)IDOK, nullptr, nullptr);
        ::SendMessageA(ok, WM_SETFONT, SendMessage(WM_GETFONT), FALSE);
        ShowWindow(SW_SHOW);
        // A child painted before its parent is painted over by the parent (no clipping of
        // children): draw everything once more.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        combo.SetFocus();
        Pump();
        picks.clear();
        return true;
    }
    CComboBoxFolder combo;
    HWND ok = nullptr;
    std::vector<Pick> picks;

protected:
    LRESULT OnPicked(WPARAM wp, LPARAM) {
        auto* node = reinterpret_cast<CFolder*>(wp);
        Pick p;
        p.null = node == nullptr;
        if (node) {
            p.name = (const char*)node->m_sName;
            p.path = (const char*)node->m_sPath;
        }
        picks.push_back(p);
        return 0;
    }
    MarvaneDialogTemplate tpl;
    DECLARE_MESSAGE_MAP()
};

// The item of a tree with this text among the children of parent (the root for null).
inline HTREEITEM Child(CTreeCtrl& tree, HTREEITEM parent, const char* text) {
    for (HTREEITEM it = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); it;
         it = tree.GetNextSiblingItem(it))
        if (tree.GetItemText(it) == text)
            return it;
    return nullptr;
}

inline CFolder* Node(CTreeCtrl& tree, HTREEITEM it) {
    return it ? reinterpret_cast<CFolder*>(tree.GetItemData(it)) : nullptr;
}

inline void InjectClick(int x, int y) {
    MarvaneInjectMouseMove(x, y);
    Pump();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    Pump();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump();
}

// A click in the client area of a window.
inline void ClickIn(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    InjectClick(p.x, p.y);
}

inline void PressKey(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    Pump();
    MarvaneInjectKey(vk, FALSE);
    Pump();
}

// The centre of an item's label, in the tree's client coordinates.
inline POINT LabelCentre(CTreeCtrl& tree, HTREEITEM it) {
    RECT rc{};
    tree.GetItemRect(it, &rc, TRUE);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

} // namespace folders_test
