// The file dialogs headless, on temporary folder trees, driven by injected keys and clicks from
// inside their own modal loop.
#include "testing_support.h"
#include "popup_window.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

namespace {

using Step = std::function<void(HWND dlg)>;
std::deque<Step> g_steps;
const UINT kRun = WM_APP + 9;
HWND g_driver = nullptr;

HWND Dialog() {
    for (const char* t : {"Open", "Save As", "Pick"})
        if (HWND h = FindWindowA("#32770", t))
            return h;
    return nullptr;
}

// One step per posted message, so that each runs with the dialog's state after the last.
LRESULT CALLBACK Driver(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kRun) {
        HWND dlg = Dialog();
        if (dlg && !g_steps.empty()) {
            Step s = std::move(g_steps.front());
            g_steps.pop_front();
            s(dlg);
        }
        if (!g_steps.empty())
            PostMessageA(g_driver, kRun, 0, 0);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Typed into the dialog and handled as its loop handles keys.
void Key(HWND dlg, UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
    MSG m;
    while (IsWindow(dlg) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

void Type(HWND dlg, const char* name) {
    SetDlgItemTextA(dlg, MARVANE_OFN_NAME, name);
    SetFocus(GetDlgItem(dlg, MARVANE_OFN_NAME));
    Key(dlg, VK_RETURN);
}

int g_boxes = 0;
std::deque<int> g_answers;
int AnswerBoxes(HWND, LPCSTR, LPCSTR, UINT, void*) {
    g_boxes++;
    if (g_answers.empty())
        return IDOK;
    int a = g_answers.front();
    g_answers.pop_front();
    return a;
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        g_driver = marvane_test::PopupWindow("MvOfnDriver", Driver);
        MarvaneSetMessageBoxHandler(AnswerBoxes, nullptr);
        g_boxes = 0;
        g_answers.clear();
        tmp.Write("a.txt", "a");
        tmp.Write("b.bmp", "b");
        tmp.Write("B2.BMP", "b");
        tmp.Write("sub/c.txt", "c");
        tmp.Write(".hidden", "h");
        file[0] = 0;
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFilter = "Pictures\0*.bmp;*.dib\0Text\0*.txt\0All files\0*.*\0\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrInitialDir = dir.c_str();
        ofn.Flags = OFN_NOCHANGEDIR;
    }
    void TearDown() override {
        MarvaneSetMessageBoxHandler(nullptr, nullptr);
        DestroyWindow(g_driver);
        UnregisterClassA("MvOfnDriver", nullptr);
        g_steps.clear();
    }
    BOOL Open(std::deque<Step> steps, bool save = false) {
        g_steps = std::move(steps);
        PostMessageA(g_driver, kRun, 0, 0);
        return save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    }
    marvane_test::TempDir tmp;
    std::string dir = tmp.path();
    char file[MAX_PATH];
    OPENFILENAMEA ofn{};
};

TEST_F(FileDialogs, OpensATypedName) {
    char title[64];
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.Flags |= OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(Open({[](HWND d) {
        std::string pic = std::string(MARVANE_BINARY_DIR) + "/commdlg_open.png";
        MarvanePumpMessages();
        MarvaneSaveWindowAsPngA(d, pic.c_str());
        Type(d, "a.txt");
    }}));
    EXPECT_EQ(std::string(file), dir + "/a.txt");
    EXPECT_EQ(ofn.nFileOffset, dir.size() + 1);
    EXPECT_EQ(ofn.nFileExtension, dir.size() + 3);
    EXPECT_STREQ(title, "a.txt");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(g_boxes, 0);
}

TEST_F(FileDialogs, MissingFileIsRefusedThenCancel) {
    ofn.Flags |= OFN_FILEMUSTEXIST;
    EXPECT_FALSE(Open({[](HWND d) { Type(d, "nothere.bmp"); },
                       [](HWND d) {
                           EXPECT_TRUE(IsWindow(d)); // still up after the complaint
                           Key(d, VK_ESCAPE);
                       }}));
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogs, FoldersAndListNavigation) {
    // into sub by typing its name, up again with the button, the list by keys
    ASSERT_TRUE(Open(
        {[](HWND d) { Type(d, "sub"); },
         [](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(MARVANE_OFN_UP, BN_CLICKED), 0); },
         [](HWND d) {
             // Pictures: sub, b.bmp, B2.BMP (no case in the pattern or the order)
             HWND list = GetDlgItem(d, MARVANE_OFN_LIST);
             SetFocus(list);
             Key(d, VK_HOME);
             Key(d, VK_DOWN);
             Key(d, VK_DOWN);
             char name[64];
             GetDlgItemTextA(d, MARVANE_OFN_NAME, name, sizeof name);
             EXPECT_STREQ(name, "B2.BMP");
             Key(d, VK_UP);
             SetFocus(GetDlgItem(d, MARVANE_OFN_NAME));
             Key(d, VK_RETURN);
         }}));
    EXPECT_EQ(std::string(file), dir + "/b.bmp");
}

TEST_F(FileDialogs, TypedPatternAndFilterChoice) {
    ASSERT_TRUE(Open({[](HWND d) { Type(d, "*.txt"); },
                      [](HWND d) {
                          HWND list = GetDlgItem(d, MARVANE_OFN_LIST);
                          SetFocus(list);
                          Key(d, VK_END); // sub, a.txt
                          SetFocus(GetDlgItem(d, MARVANE_OFN_NAME));
                          Key(d, VK_RETURN);
                      }}));
    EXPECT_EQ(std::string(file), dir + "/a.txt");
    // choosing the third filter takes every file; the index comes back
    ASSERT_TRUE(Open({[](HWND d) {
        HWND combo = GetDlgItem(d, MARVANE_OFN_FILTER);
        SendMessageA(combo, CB_SETCURSEL, 2, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(MARVANE_OFN_FILTER, CBN_SELCHANGE), (LPARAM)combo);
        SetFocus(GetDlgItem(d, MARVANE_OFN_LIST));
        Key(d, VK_END); // sub, a.txt, b.bmp, B2.BMP
        SetFocus(GetDlgItem(d, MARVANE_OFN_NAME));
        Key(d, VK_RETURN);
    }}));
    EXPECT_EQ(std::string(file), dir + "/B2.BMP");
    EXPECT_EQ(ofn.nFilterIndex, 3u);
}

TEST_F(FileDialogs, SaveAsksBeforeReplacing) {
    ofn.Flags |= OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = "txt";
    g_answers = {IDNO, IDYES};
    ASSERT_TRUE(Open({[](HWND d) { Type(d, "a"); }, // a.txt exists: No keeps the dialog
                      [](HWND d) { Type(d, "a"); }},
                     true));
    EXPECT_EQ(g_boxes, 2);
    EXPECT_EQ(std::string(file), dir + "/a.txt");
    // a new name needs no question; the extension is added
    g_boxes = 0;
    ASSERT_TRUE(Open({[](HWND d) { Type(d, "report"); }}, true));
    EXPECT_EQ(g_boxes, 0);
    EXPECT_EQ(std::string(file), dir + "/report.txt");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "txt");
}

TEST_F(FileDialogs, SeveralFilesInTheExplorerLayout) {
    ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(Open({[](HWND d) { Type(d, "\"a.txt\" \"b.bmp\""); }}));
    std::string want = dir + '\0' + "a.txt" + '\0' + "b.bmp" + '\0' + '\0';
    EXPECT_EQ(std::string(file, want.size()), want);
    EXPECT_EQ(ofn.nFileOffset, dir.size() + 1);
    // Ctrl+click in the list selects several
    ASSERT_TRUE(Open({[](HWND d) {
        HWND list = GetDlgItem(d, MARVANE_OFN_LIST);
        RECT r;
        GetWindowRect(list, &r);
        for (int row : {1, 2}) { // b.bmp, B2.BMP
            MarvaneInjectMouseMove(r.left + 40, r.top + 2 + row * 18 + 9);
            MarvaneInjectKey(VK_CONTROL, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
            MarvaneInjectKey(VK_CONTROL, FALSE);
            MarvanePumpMessages();
        }
        char name[128];
        GetDlgItemTextA(d, MARVANE_OFN_NAME, name, sizeof name);
        EXPECT_STREQ(name, "\"b.bmp\" \"B2.BMP\"");
        Type(d, name);
    }}));
    want = dir + '\0' + "b.bmp" + '\0' + "B2.BMP" + '\0' + '\0';
    EXPECT_EQ(std::string(file, want.size()), want);
}

TEST_F(FileDialogs, TooSmallABuffer) {
    ofn.nMaxFile = 8;
    EXPECT_FALSE(Open({[](HWND d) { Type(d, "a.txt"); }}));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
    WORD need;
    std::memcpy(&need, file, 2);
    EXPECT_EQ(need, dir.size() + 7);
    // and a record of the wrong size
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
}

} // namespace
