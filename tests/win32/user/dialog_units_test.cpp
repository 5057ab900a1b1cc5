// Dialog templates in dialog units, from a module's resources and from memory; the template
// reader's handling of bad text and truncated data.
#include "testing_support.h"
#include "user_test_util.h"
#include "win32/dlgtemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct DialogModule : ::testing::Test {
    void SetUp() override {
        module = LoadLibraryA(MARVANE_TEST_DIALOG_MODULE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

INT_PTR CALLBACK PlainProc(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

SIZE ClientSize(HWND h) {
    RECT rc;
    GetClientRect(h, &rc);
    return SIZE{rc.right, rc.bottom};
}

std::string PictureDir() {
    std::string dir = std::string(MARVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

// 340 x 220 dialog units in "MS Shell Dlg" 8 at 96 DPI: base units 6 x 13, so 510 x 358 pixels
// (MulDiv rounds 357.5 up), for each face that stands for it.
TEST_F(DialogModule, WindowsFacesGiveWindowsSizes) {
    for (int id : {100, 101, 102, 103}) {
        HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(id), nullptr, PlainProc, 0);
        ASSERT_NE(dlg, nullptr) << id;
        SIZE s = ClientSize(dlg);
        EXPECT_EQ(s.cx, 510) << id;
        EXPECT_EQ(s.cy, 358) << id;
        RECT r{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dlg, &r));
        EXPECT_EQ(r.right, 6) << id;
        EXPECT_EQ(r.bottom, 13) << id;
        DestroyWindow(dlg);
    }
    // The label at 10, 20 (40 x 8 units).
    HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(100), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND label = GetWindow(dlg, GW_CHILD);
    ASSERT_NE(label, nullptr);
    RECT lr;
    GetWindowRect(label, &lr);
    POINT o = mvtest::ScreenPoint(dlg, 0, 0);
    EXPECT_EQ(lr.left - o.x, 15);
    EXPECT_EQ(lr.top - o.y, 33); // 20 * 13 / 8 = 32.5
    EXPECT_EQ(lr.right - lr.left, 60);
    EXPECT_EQ(lr.bottom - lr.top, 13);
    DestroyWindow(dlg);
}

TEST_F(DialogModule, NoFontUsesTheSystemBaseUnits) {
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    EXPECT_GT(bx, 4);
    EXPECT_GT(by, 8);
    HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(104), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    SIZE s = ClientSize(dlg);
    EXPECT_EQ(s.cx, MulDiv(340, bx, 4));
    EXPECT_EQ(s.cy, MulDiv(220, by, 8));
    DestroyWindow(dlg);
}

// DS_MODALFRAME gives the dialog frame around the client area; DS_CENTER centres the window on
// the screen without an owner, on the owner otherwise.
TEST_F(DialogModule, CenterAndModalFrame) {
    HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(105), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    RECT wr, frame{0, 0, 150, 81};
    GetWindowRect(dlg, &wr);
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
    EXPECT_EQ(wr.right - wr.left, frame.right - frame.left);
    EXPECT_EQ(wr.bottom - wr.top, frame.bottom - frame.top);
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(wr.left, work.left + (work.right - work.left - (wr.right - wr.left)) / 2);
    EXPECT_EQ(wr.top, work.top + (work.bottom - work.top - (wr.bottom - wr.top)) / 2);
    DestroyWindow(dlg);

    mvtest::Class cls("MvUnitsOwner", DefWindowProcA);
    HWND owner = CreateWindowExA(0, "MvUnitsOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 60, 400,
                                 300, nullptr, nullptr, nullptr, nullptr);
    dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(105), owner, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    GetWindowRect(dlg, &wr);
    EXPECT_EQ(wr.left, 100 + (400 - (wr.right - wr.left)) / 2);
    EXPECT_EQ(wr.top, 60 + (300 - (wr.bottom - wr.top)) / 2);
    DestroyWindow(dlg);
    DestroyWindow(owner);
}

// The same size from a template built in memory.
TEST(DialogUnits, BuilderTemplatesAreDialogUnits) {
    MarvaneDialogTemplate t(WS_POPUP | WS_CAPTION, 0, 0, 340, 220, "Built");
    t.Add(MARVANE_DLG_STATIC, "Label", 0xFFFF, SS_LEFT, 10, 20, 40, 8);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.Get(), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    SIZE s = ClientSize(dlg);
    EXPECT_EQ(s.cx, 510);
    EXPECT_EQ(s.cy, 358);
    DestroyWindow(dlg);
    // A point size of 0x7FFF stands for the message box font, "MS Shell Dlg" 8.
    MarvaneDialogTemplate m(WS_POPUP | WS_CAPTION, 0, 0, 340, 220, "Message font", 0, "Anything",
                            0x7FFF);
    dlg = CreateDialogIndirectParamA(nullptr, m.Get(), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    s = ClientSize(dlg);
    EXPECT_EQ(s.cx, 510);
    EXPECT_EQ(s.cy, 358);
    DestroyWindow(dlg);
    EXPECT_EQ(MarvaneDluX(300), 200);
    EXPECT_EQ(MarvaneDluY(226), 139);
}

TEST(DialogUnits, MulDivRounds) {
    struct Case {
        int a, b, c, result;
    } cases[] = {{220, 13, 8, 358}, {-220, 13, 8, -358}, {7, 1, 2, 4},    {-7, 1, 2, -4},
                 {5, 1, 0, -1},     {1 << 30, 8, 1, -1}, {6, -13, 8, -10}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

// A settings dialog of a resource script, worked by keyboard and mouse; its picture is saved.
TEST_F(DialogModule, ResourceDialogWorksAndLooksRight) {
    struct State {
        std::string picture;
        bool verbose = false;
        int kindCount = 0;
    } st;
    st.picture = PictureDir() + "/resource_dialog.png";
    auto proc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
        static State* s;
        if (m == WM_INITDIALOG) {
            s = reinterpret_cast<State*>(lp);
            SetDlgItemTextA(h, 1001, "Morning run");
            for (const char* k : {"Video", "Stills"})
                SendDlgItemMessageA(h, 1002, CB_ADDSTRING, 0, (LPARAM)k);
            SendDlgItemMessageA(h, 1002, CB_SETCURSEL, 0, 0);
            SendDlgItemMessageA(h, 1004, BM_SETCHECK, BST_CHECKED, 0);
            HWND tree = GetDlgItem(h, 1006);
            TVINSERTSTRUCTA ins{};
            ins.hParent = TVI_ROOT;
            ins.hInsertAfter = TVI_LAST;
            ins.item.mask = TVIF_TEXT;
            ins.item.pszText = const_cast<char*>("Cameras");
            HTREEITEM root = (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&ins);
            ins.hParent = root;
            ins.item.pszText = const_cast<char*>("Front");
            SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&ins);
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
            SetTimer(h, 1, 10, nullptr);
            return TRUE;
        }
        if (m == WM_TIMER) {
            KillTimer(h, 1);
            // Click the check box's box, then save the picture and press Enter.
            RECT r;
            GetWindowRect(GetDlgItem(h, 1003), &r);
            POINT p{r.left + 6, (r.top + r.bottom) / 2};
            MarvaneInjectMouseMove(p.x, p.y);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
            MarvanePumpMessages();
            UpdateWindow(h);
            MarvaneSaveWindowAsPngA(h, s->picture.c_str());
            MarvaneInjectKey(VK_RETURN, TRUE);
            MarvaneInjectKey(VK_RETURN, FALSE);
            return TRUE;
        }
        if (m == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
            s->verbose = SendDlgItemMessageA(h, 1003, BM_GETCHECK, 0, 0) == BST_CHECKED;
            s->kindCount = (int)SendDlgItemMessageA(h, 1002, CB_GETCOUNT, 0, 0);
            EndDialog(h, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    };
    INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCEA(110), nullptr, proc, (LPARAM)&st);
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(st.verbose);
    EXPECT_EQ(st.kindCount, 2);
    EXPECT_TRUE(std::filesystem::file_size(st.picture) > 0);

    EXPECT_EQ(DialogBoxParamA(module, MAKEINTRESOURCEA(999), nullptr, proc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(CreateDialogParamA(module, "NOSUCH", nullptr, PlainProc, 0), nullptr);
}

// An about box: its icon control loads the icon its template names from the module.
TEST_F(DialogModule, IconControlLoadsItsIcon) {
    HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(120), nullptr, PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND icon = GetDlgItem(dlg, 1010);
    ASSERT_NE(icon, nullptr);
    HICON h = (HICON)SendMessageA(icon, STM_GETICON, 0, 0);
    ASSERT_NE(h, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(h, &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32); // the 32 x 32 picture of the two
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    std::string picture = PictureDir() + "/about_dialog.png";
    ASSERT_TRUE(MarvaneSaveWindowAsPngA(dlg, picture.c_str()));
    // The icon's blue shows at the middle of the control.
    RECT r;
    GetWindowRect(icon, &r);
    RECT wr;
    GetWindowRect(dlg, &wr);
    COLORREF c = mvtest::PixelOf(dlg, r.left - wr.left + 16, r.top - wr.top + 16);
    EXPECT_GT(GetBValue(c), 128) << std::hex << c;
    EXPECT_LT(GetRValue(c), 128) << std::hex << c;
    DestroyWindow(dlg);
}

namespace {

// A DLGTEMPLATE written word by word.
struct Words {
    std::vector<WORD> w;
    Words& operator<<(WORD v) {
        w.push_back(v);
        return *this;
    }
    Words& Dword(DWORD v) { return *this << WORD(v & 0xFFFF) << WORD(v >> 16); }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(w.data()); }
    size_t Size() const { return w.size() * 2; }
};

// A template whose title is "A" followed by the given units and a terminator, with no font and
// one static item captioned "ok".
Words TitledTemplate(std::vector<WORD> title) {
    Words t;
    t.Dword(WS_POPUP).Dword(0) << 1 << 0 << 0 << 40 << 20 << 0 << 0 << 'A';
    for (WORD u : title)
        t << u;
    t << 0;
    if (t.w.size() % 2)
        t << 0;
    t.Dword(WS_CHILD | WS_VISIBLE).Dword(0)
        << 0 << 0 << 20 << 8 << 7 << 0xFFFF << 0x82 << 'o' << 'k' << 0 << 0;
    return t;
}

} // namespace

// A surrogate without its partner becomes U+FFFD; the terminator always ends the text, so what
// follows it is read in its place.
TEST(DialogTemplates, UnpairedSurrogatesAndTerminators) {
    struct Case {
        std::vector<WORD> units;
        const char* title;
    } cases[] = {
        {{0xD83D, 0xDE00}, "A\xF0\x9F\x98\x80"}, // a pair
        {{0xD83D}, "A\xEF\xBF\xBD"},             // a high surrogate, then the terminator
        {{0xD83D, 'b'},
         "A\xEF\xBF\xBD"
         "b"}, // a high surrogate, then a letter
        {{0xDE00, 'b'},
         "A\xEF\xBF\xBD"
         "b"}, // a low surrogate alone
        {{0xD83D, 0xD83D, 0xDE00}, "A\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        Words t = TitledTemplate(c.units);
        HWND dlg =
            MarvaneCreateDialogIndirectSizedA(nullptr, t.Get(), t.Size(), nullptr, PlainProc, 0);
        ASSERT_NE(dlg, nullptr) << c.title;
        char buf[64];
        GetWindowTextA(dlg, buf, sizeof buf);
        EXPECT_STREQ(buf, c.title);
        EXPECT_EQ(GetDlgItemTextA(dlg, 7, buf, sizeof buf), 2u) << c.title;
        EXPECT_STREQ(buf, "ok");
        DestroyWindow(dlg);
    }
}

// A template cut short anywhere is refused, never read past its end.
TEST(DialogTemplates, TruncatedTemplatesAreRefused) {
    Words t = TitledTemplate({'b'});
    for (size_t n = 0; n + 2 < t.Size(); n += 2) {
        std::vector<WORD> cut(t.w.begin(), t.w.begin() + n / 2);
        const auto* tpl = reinterpret_cast<const DLGTEMPLATE*>(cut.data());
        SetLastError(0);
        EXPECT_EQ(MarvaneCreateDialogIndirectSizedA(nullptr, tpl, n, nullptr, PlainProc, 0),
                  nullptr)
            << n;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << n;
        EXPECT_EQ(MarvaneDialogBoxIndirectSizedA(nullptr, tpl, n, nullptr, PlainProc, 0), -1) << n;
    }
    HWND dlg = MarvaneCreateDialogIndirectSizedA(nullptr, t.Get(), t.Size(), nullptr, PlainProc, 0);
    EXPECT_NE(dlg, nullptr);
    DestroyWindow(dlg);
}

namespace {

INT_PTR CALLBACK EndAtOnce(HWND h, UINT m, WPARAM, LPARAM) {
    if (m == WM_INITDIALOG) {
        EndDialog(h, 5);
        return TRUE;
    }
    return FALSE;
}

} // namespace

// The fuzzer's corpus: every input is created, modeless and (of the dialog class) modal, or
// refused by both, without fault.
TEST(DialogTemplates, FuzzCorpusReplays) {
    std::filesystem::path corpus =
        std::filesystem::path(MARVANE_SOURCE_DIR) / "tests/win32/user/dialog_fuzz/corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Exactly sized, so that a read past the end is seen by the address sanitizer.
        std::vector<char> data(bytes);
        auto* tpl = reinterpret_cast<const DLGTEMPLATE*>(data.data());
        HWND dlg =
            MarvaneCreateDialogIndirectSizedA(nullptr, tpl, data.size(), nullptr, PlainProc, 0);
        // A window of another class than the dialog's never sees WM_INITDIALOG, so its modal
        // loop would wait for input: only dialogs of the dialog class, and refused templates,
        // run modal.
        char cls[64] = "";
        if (dlg) {
            GetClassNameA(dlg, cls, sizeof cls);
            MarvanePumpMessages();
            DestroyWindow(dlg);
        }
        if (!dlg || std::strcmp(cls, "#32770") == 0) {
            INT_PTR r =
                MarvaneDialogBoxIndirectSizedA(nullptr, tpl, data.size(), nullptr, EndAtOnce, 0);
            EXPECT_EQ(r, dlg ? 5 : -1) << entry.path();
        }
        files++;
    }
    EXPECT_GT(files, 0);
}
