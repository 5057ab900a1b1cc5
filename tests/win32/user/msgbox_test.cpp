// Message boxes of the window system, headless: placement, size, icons and the answers that keys
// give, driven by injected input from inside the box's own modal loop.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const UINT kRun = WM_APP + 7;
std::function<void(HWND box)> g_step;

// A hidden window whose posted message runs the step once the box is up.
LRESULT CALLBACK Driver(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kRun) {
        HWND box = FindWindowA("MarvaneMessageBox", nullptr);
        if (g_step)
            g_step(box);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

class MessageBoxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        MarvaneSetMessageBoxPresenter(MarvaneMessageBoxWindow);
        driver = CreateWindowExA(0, "MvBoxDriver", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(driver);
        MarvaneSetMessageBoxPresenter(nullptr);
        g_step = nullptr;
    }
    // Shows a box while step runs inside it.
    int Show(HWND owner, const char* text, UINT type, std::function<void(HWND)> step) {
        g_step = std::move(step);
        PostMessageA(driver, kRun, 0, 0);
        return MessageBoxA(owner, text, "Box", type);
    }
    mvtest::Class cls{"MvBoxDriver", Driver};
    HWND driver = nullptr;
};

// Typed one after the other, each handled as the box's own loop handles it.
void Keys(std::initializer_list<UINT> vks) {
    HWND box = FindWindowA("MarvaneMessageBox", nullptr);
    for (UINT vk : vks) {
        MarvaneInjectKey(vk, TRUE);
        MarvaneInjectKey(vk, FALSE);
        MSG m;
        while (IsWindow(box) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(box, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
    }
}

TEST_F(MessageBoxWindow, CentredOnOwnerElseWorkArea) {
    mvtest::Class ownerCls{"MvBoxOwner", DefWindowProcA};
    HWND owner = CreateWindowExA(0, "MvBoxOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                 80, 600, 400, nullptr, nullptr, nullptr, nullptr);
    RECT box{}, work{};
    bool ownerDisabled = false;
    Show(owner, "Centred", MB_OK, [&](HWND b) {
        GetWindowRect(b, &box);
        ownerDisabled = !IsWindowEnabled(owner);
        Keys({VK_RETURN});
    });
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_NEAR((box.left + box.right) / 2, 400, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, 280, 1);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    Show(nullptr, "On the screen", MB_OK, [&](HWND b) {
        GetWindowRect(b, &box);
        Keys({VK_RETURN});
    });
    EXPECT_NEAR((box.left + box.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, (work.top + work.bottom) / 2, 1);
    // an owner hanging off the screen: the box stays on the work area
    SetWindowPos(owner, nullptr, work.right - 100, work.bottom - 50, 600, 400, SWP_NOZORDER);
    Show(owner, "Kept visible", MB_OK, [&](HWND b) {
        GetWindowRect(b, &box);
        Keys({VK_RETURN});
    });
    EXPECT_LE(box.right, work.right);
    EXPECT_LE(box.bottom, work.bottom);
    DestroyWindow(owner);
}

TEST_F(MessageBoxWindow, SizedToTheText) {
    SIZE small{}, wide{}, tall{};
    auto sizeOf = [&](const char* text, SIZE* s) {
        Show(nullptr, text, MB_OK, [&](HWND b) {
            RECT r;
            GetWindowRect(b, &r);
            *s = SIZE{r.right - r.left, r.bottom - r.top};
            Keys({VK_RETURN});
        });
    };
    sizeOf("Hi", &small);
    sizeOf("A much longer line of text than the first one, that still fits on one line", &wide);
    sizeOf("One\nTwo\nThree\nFour", &tall);
    EXPECT_GT(wide.cx, small.cx + 200);
    EXPECT_EQ(wide.cy, small.cy);
    EXPECT_GT(tall.cy, small.cy + 30);
    // a very long text wraps within the work area
    std::string longText(3000, 'x');
    for (size_t i = 7; i < longText.size(); i += 8)
        longText[i] = ' ';
    SIZE huge{};
    sizeOf(longText.c_str(), &huge);
    EXPECT_LT(huge.cx, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GT(huge.cy, tall.cy);
}

// Pixels of a colour in the 40 by 40 square at the top left of the box's client area.
int CountColour(HWND box, COLORREF colour) {
    HBITMAP bmp = MarvaneCaptureWindow(box);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    POINT o{0, 0};
    ClientToScreen(box, &o);
    RECT wr;
    GetWindowRect(box, &wr);
    int n = 0;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            n += GetPixel(dc, o.x - wr.left + 8 + x, o.y - wr.top + 8 + y) == colour;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return n;
}

struct IconCase {
    UINT type;
    const char* name;
    COLORREF colour; // found in the icon's box
    int least;       // at least that many times
};

TEST_F(MessageBoxWindow, DrawsTheClassicIcons) {
    const IconCase cases[] = {{MB_ICONERROR, "error", RGB(255, 0, 0), 300},
                              {MB_ICONWARNING, "warning", RGB(255, 255, 0), 200},
                              {MB_ICONINFORMATION, "information", RGB(0, 0, 255), 60},
                              {MB_ICONQUESTION, "question", RGB(0, 0, 255), 10}};
    for (const IconCase& c : cases) {
        int found = 0;
        Show(nullptr, "The operation could not be completed.", MB_OKCANCEL | c.type, [&](HWND b) {
            MarvanePumpMessages();
            found = CountColour(b, c.colour);
            std::string path = std::string(MARVANE_BINARY_DIR) + "/msgbox_" + c.name + ".png";
            MarvaneSaveWindowAsPngA(b, path.c_str());
            Keys({VK_ESCAPE});
        });
        EXPECT_GE(found, c.least) << c.name;
    }
    // without an icon nothing coloured is drawn there
    int coloured = 0;
    Show(nullptr, "Plain", MB_OK, [&](HWND b) {
        MarvanePumpMessages();
        for (const IconCase& c : cases)
            coloured += CountColour(b, c.colour);
        Keys({VK_RETURN});
    });
    EXPECT_EQ(coloured, 0);
}

struct KeyCase {
    UINT type;
    std::initializer_list<UINT> keys;
    int answer;
};

TEST_F(MessageBoxWindow, KeysGiveTheAnswersOfWindows) {
    const KeyCase cases[] = {
        {MB_OK, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL, {VK_RETURN}, IDOK},
        {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {VK_RETURN}, IDCANCEL},
        {MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_YESNO, {VK_ESCAPE, VK_RETURN}, IDYES}, // no Cancel: Escape does nothing
        {MB_YESNO, {VK_TAB, VK_RETURN}, IDNO},     // Enter presses the focused button
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {VK_ESCAPE, VK_RETURN}, IDRETRY},
        {MB_RETRYCANCEL, {VK_ESCAPE}, IDCANCEL},
    };
    for (const KeyCase& c : cases) {
        int answer = Show(nullptr, "Question", c.type, [&](HWND) { Keys(c.keys); });
        EXPECT_EQ(answer, c.answer) << "type " << c.type;
    }
    // the close box of a box without Cancel is ignored too
    int answer = Show(nullptr, "Question", MB_YESNO, [&](HWND b) {
        SendMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0);
        Keys({VK_TAB, VK_RETURN});
    });
    EXPECT_EQ(answer, IDNO);
}

TEST_F(MessageBoxWindow, DefaultButtonHasTheFocusAndFrame) {
    HWND focused = nullptr;
    Show(nullptr, "Save the changes?", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
         [&](HWND b) {
             MarvanePumpMessages();
             focused = GetFocus();
             EXPECT_EQ(GetDlgCtrlID(focused), IDNO);
             // the default button's black frame
             RECT r;
             GetWindowRect(focused, &r);
             RECT wr;
             GetWindowRect(b, &wr);
             EXPECT_EQ(mvtest::PixelOf(b, r.left - wr.left, r.top - wr.top + 5), RGB(0, 0, 0));
             std::string path = std::string(MARVANE_BINARY_DIR) + "/msgbox_default.png";
             MarvaneSaveWindowAsPngA(b, path.c_str());
             Keys({VK_ESCAPE});
         });
    EXPECT_NE(focused, nullptr);
}

// ---- MessageBoxIndirectA

std::vector<HELPINFO> g_help;
void CALLBACK HelpCallback(LPHELPINFO hi) {
    g_help.push_back(*hi);
}

LRESULT CALLBACK HelpOwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_HELP) {
        g_help.push_back(*reinterpret_cast<HELPINFO*>(lp));
        return TRUE;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct IndirectBox : MessageBoxWindow {
    int ShowIndirect(const MSGBOXPARAMSA& p, std::function<void(HWND)> step) {
        g_step = std::move(step);
        PostMessageA(driver, kRun, 0, 0);
        return MessageBoxIndirectA(&p);
    }
    MSGBOXPARAMSA Params(const char* text, DWORD style) const {
        MSGBOXPARAMSA p{};
        p.cbSize = sizeof p;
        p.lpszText = text;
        p.lpszCaption = "Indirect";
        p.dwStyle = style;
        p.dwLanguageId = 0x040C; // ignored
        return p;
    }
    void TearDown() override {
        MessageBoxWindow::TearDown();
        g_help.clear();
    }
};

TEST_F(IndirectBox, ShowsTheModulesIcon) {
    HMODULE module = LoadLibraryA(MARVANE_TEST_DIALOG_MODULE);
    ASSERT_NE(module, nullptr);
    HICON icon = LoadIconA(module, MAKEINTRESOURCE(128));
    ASSERT_NE(icon, nullptr);
    // the icon as it should look on the box's face
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    MSGBOXPARAMSA p = Params("With the program's icon.", MB_OK | MB_USERICON);
    p.hInstance = module;
    p.lpszIcon = MAKEINTRESOURCE(128);
    int same = 0, plain = 0;
    int answer = ShowIndirect(p, [&](HWND b) {
        MarvanePumpMessages();
        POINT o{0, 0};
        ClientToScreen(b, &o);
        RECT wr;
        GetWindowRect(b, &wr);
        HBITMAP shot = MarvaneCaptureWindow(b);
        HDC sdc = CreateCompatibleDC(nullptr);
        HGDIOBJ sold = SelectObject(sdc, shot);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                COLORREF want = GetPixel(dc, x, y);
                same += GetPixel(sdc, o.x - wr.left + 14 + x, o.y - wr.top + 14 + y) == want;
                plain += want == GetSysColor(COLOR_BTNFACE);
            }
        SelectObject(sdc, sold);
        DeleteDC(sdc);
        DeleteObject(shot);
        MarvaneSaveWindowAsPngA(b, MARVANE_BINARY_DIR "/msgbox_usericon.png");
        Keys({VK_RETURN});
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(same, 32 * 32);
    EXPECT_LT(plain, 32 * 32 / 2); // the icon covers most of its square
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    FreeLibrary(module);
}

TEST_F(IndirectBox, HelpCallsTheCallbackElseTellsTheOwner) {
    mvtest::Class ownerCls("MvHelpOwner", HelpOwnerProc);
    HWND owner = CreateWindowExA(0, "MvHelpOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                 100, 400, 300, nullptr, nullptr, nullptr, nullptr);
    for (bool callback : {true, false}) {
        SCOPED_TRACE(callback ? "callback" : "owner");
        g_help.clear();
        MSGBOXPARAMSA p = Params("Need help?", MB_OKCANCEL | MB_HELP);
        p.hwndOwner = owner;
        p.dwContextHelpId = 4711;
        p.lpfnMsgBoxCallback = callback ? HelpCallback : nullptr;
        size_t seen = 0;
        bool stayed = false;
        int answer = ShowIndirect(p, [&](HWND b) {
            MarvanePumpMessages();
            HWND help = GetDlgItem(b, IDHELP);
            ASSERT_NE(help, nullptr);
            char text[16] = {};
            GetWindowTextA(help, text, sizeof text);
            EXPECT_STREQ(text, "Help");
            MarvaneSaveWindowAsPngA(b, MARVANE_BINARY_DIR "/msgbox_help.png");
            RECT r;
            GetWindowRect(help, &r);
            MarvaneInjectMouseMove(r.left + 5, r.top + 5);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                if (!IsDialogMessageA(b, &m)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
            seen = g_help.size();
            stayed = IsWindow(b) != FALSE;
            Keys({VK_ESCAPE});
        });
        EXPECT_EQ(answer, IDCANCEL); // help is no answer
        EXPECT_TRUE(stayed);
        ASSERT_EQ(seen, 1u);
        EXPECT_EQ(g_help[0].cbSize, sizeof(HELPINFO));
        EXPECT_EQ(g_help[0].iContextType, HELPINFO_WINDOW);
        EXPECT_EQ(g_help[0].dwContextId, 4711u);
    }
    DestroyWindow(owner);
}

TEST_F(IndirectBox, TheHandlerSeesItAndBadParametersAreRefused) {
    MSGBOXPARAMSA p = Params("Handled", MB_YESNO | MB_ICONQUESTION);
    p.cbSize = sizeof p + 4;
    EXPECT_EQ(MessageBoxIndirectA(&p), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MessageBoxIndirectA(nullptr), 0);
    p.cbSize = sizeof p;
    UINT seenType = 0;
    std::string seenText;
    std::pair<UINT*, std::string*> seen(&seenType, &seenText);
    MarvaneSetMessageBoxHandler(
        [](HWND, LPCSTR text, LPCSTR, UINT type, void* ctx) {
            auto* seen = static_cast<std::pair<UINT*, std::string*>*>(ctx);
            *seen->first = type;
            *seen->second = text;
            return IDNO;
        },
        &seen);
    EXPECT_EQ(MessageBoxIndirectA(&p), IDNO);
    EXPECT_EQ(seenType, (UINT)(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(seenText, "Handled");
    MarvaneSetMessageBoxHandler(nullptr, nullptr);
    // without a display box, the default answer
    MarvaneSetMessageBoxPresenter(nullptr);
    p.dwStyle = MB_YESNO | MB_DEFBUTTON2;
    EXPECT_EQ(MessageBoxIndirectA(&p), IDNO);
}

} // namespace
