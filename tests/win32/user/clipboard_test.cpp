// The clipboard within the process: formats, conversions between the text formats, ownership,
// promised data, and the cut, copy and paste of edit boxes.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

HGLOBAL Block(const void* p, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), p, n);
    GlobalUnlock(h);
    return h;
}

void PutText(const char* text, HWND owner = nullptr) {
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_TEXT, Block(text, std::strlen(text) + 1)));
    ASSERT_TRUE(CloseClipboard());
}

std::string TextOn(UINT format = CF_TEXT) {
    std::string out;
    if (!OpenClipboard(nullptr))
        return "<not open>";
    if (HANDLE h = GetClipboardData(format)) {
        if (format == CF_UNICODETEXT) {
            const wchar_t* w = static_cast<const wchar_t*>(GlobalLock(h));
            char buf[256] = {};
            WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, sizeof buf, nullptr, nullptr);
            out = buf;
        } else {
            out = static_cast<const char*>(GlobalLock(h));
        }
        GlobalUnlock(h);
    } else {
        out = "<none>";
    }
    CloseClipboard();
    return out;
}

TEST(Clipboard, TextFormatsConvert) {
    PutText("caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(TextOn(CF_TEXT), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(TextOn(CF_UNICODETEXT), "caf\xc3\xa9 \xe2\x82\xac");
    // and the other way
    const wchar_t wide[] = L"\u00e9t\u00e9";
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Block(wide, sizeof wide)));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(TextOn(CF_TEXT), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(TextOn(CF_OEMTEXT), "\xc3\xa9t\xc3\xa9");
}

TEST(Clipboard, OpeningRules) {
    SetLastError(0);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    HGLOBAL mem = Block("x", 2);
    EXPECT_EQ(SetClipboardData(CF_TEXT, mem), nullptr);
    GlobalFree(mem);
    // open in another thread: closed to this one until it closes
    ASSERT_TRUE(OpenClipboard(nullptr));
    BOOL other = TRUE;
    DWORD err = 0;
    std::thread([&] {
        other = OpenClipboard(nullptr);
        err = GetLastError();
    }).join();
    EXPECT_FALSE(other);
    EXPECT_EQ(err, (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseClipboard());
    std::thread([&] {
        other = OpenClipboard(nullptr);
        CloseClipboard();
    }).join();
    EXPECT_TRUE(other);
}

TEST(Clipboard, RegisteredFormatsAndEnumeration) {
    UINT a = RegisterClipboardFormatA("Marvane Test Rows");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("marvane test ROWS"), a);
    EXPECT_NE(RegisterClipboardFormatA("Marvane Other"), a);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    char name[64];
    EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), 17);
    EXPECT_STREQ(name, "Marvane Test Rows");
    EXPECT_EQ(GetClipboardFormatNameA(a, name, 5), 4);
    EXPECT_STREQ(name, "Marv");

    DWORD seq = GetClipboardSequenceNumber();
    const int rows[] = {1, 2, 3};
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(a, Block(rows, sizeof rows)));
    ASSERT_TRUE(SetClipboardData(CF_TEXT, Block("1 2 3", 6)));
    std::vector<UINT> seen;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        seen.push_back(f);
    HANDLE got = GetClipboardData(a);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(GlobalSize(got), sizeof rows);
    EXPECT_EQ(std::memcmp(GlobalLock(got), rows, sizeof rows), 0);
    GlobalUnlock(got);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_NE(GetClipboardSequenceNumber(), seq);
    EXPECT_EQ(CountClipboardFormats(), 4); // the two, and two made from the text
    for (UINT f : {a, (UINT)CF_TEXT, (UINT)CF_UNICODETEXT, (UINT)CF_OEMTEXT})
        EXPECT_NE(std::find(seen.begin(), seen.end(), f), seen.end()) << f;
}

int g_destroyed = 0, g_rendered = 0;
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DESTROYCLIPBOARD)
        g_destroyed++;
    if (m == WM_RENDERFORMAT && wp == CF_TEXT) {
        g_rendered++;
        SetClipboardData(CF_TEXT, Block("late", 5)); // without opening, as owners do
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

TEST(Clipboard, OwnerPromisesAndLoses) {
    mvtest::Class cls("MvClipOwner", OwnerProc);
    HWND owner = CreateWindowExA(0, "MvClipOwner", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    g_destroyed = g_rendered = 0;
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, nullptr); // promised
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(TextOn(CF_TEXT), "late");
    EXPECT_EQ(g_rendered, 1);
    EXPECT_EQ(TextOn(CF_TEXT), "late");
    EXPECT_EQ(g_rendered, 1); // rendered once
    // another owner empties it: the first one hears of it
    PutText("next");
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    DestroyWindow(owner);
}

TEST(Clipboard, PicturesStayAsGiven) {
    struct {
        BITMAPINFOHEADER h;
        uint32_t px[4];
    } dib{};
    dib.h.biSize = sizeof(BITMAPINFOHEADER);
    dib.h.biWidth = 2;
    dib.h.biHeight = 2;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 32;
    dib.px[0] = 0xFF0000;
    dib.px[3] = 0x00FF00;
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_DIB, Block(&dib, sizeof dib)));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_DIB);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GlobalSize(h), sizeof dib);
    EXPECT_EQ(std::memcmp(GlobalLock(h), &dib, sizeof dib), 0);
    GlobalUnlock(h);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    CloseClipboard();
}

struct EditCase {
    DWORD style;
    char password;
    const char* start;
    int selFrom, selTo;
    std::initializer_list<UINT> keys; // with Ctrl held
    const char* text;                 // the edit's text after
    const char* clip;                 // the clipboard's text after
};

TEST(Clipboard, EditCutCopyPaste) {
    const EditCase cases[] = {
        {0, 0, "hello world", 0, 5, {'C'}, "hello world", "hello"},
        {0, 0, "hello world", 6, 11, {'X'}, "hello ", "world"},
        {0, 0, "hello world", 0, 5, {'C', VK_END, 'V'}, "hello worldhello", "hello"},
        {ES_READONLY, 0, "fixed", 0, 5, {'X'}, "fixed", "fixed"},
        {0, '*', "secret", 0, 6, {'C'}, "secret", "before"},
        {0, 0, "abc", 3, 3, {'V'}, "abcbefore", "before"},
        {ES_READONLY, 0, "abc", 0, 3, {'V'}, "abc", "before"},
    };
    mvtest::Class parent("MvClipParent", DefWindowProcA);
    HWND top = CreateWindowExA(0, "MvClipParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                               100, nullptr, nullptr, nullptr, nullptr);
    for (const EditCase& c : cases) {
        PutText("before");
        HWND e = CreateWindowExA(0, "EDIT", c.start, WS_CHILD | WS_VISIBLE | c.style, 5, 5, 200, 22,
                                 top, (HMENU)1, nullptr, nullptr);
        if (c.password)
            SendMessageA(e, EM_SETPASSWORDCHAR, c.password, 0);
        SetFocus(e);
        SendMessageA(e, EM_SETSEL, c.selFrom, c.selTo);
        MarvaneInjectKey(VK_CONTROL, TRUE);
        for (UINT k : c.keys) {
            if (k == VK_END) {
                MarvaneInjectKey(VK_CONTROL, FALSE);
                mvtest::Key(VK_END);
                MarvaneInjectKey(VK_CONTROL, TRUE);
                continue;
            }
            mvtest::Key(k);
        }
        MarvaneInjectKey(VK_CONTROL, FALSE);
        MarvanePumpMessages();
        char buf[64];
        GetWindowTextA(e, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.start << " " << c.style;
        EXPECT_EQ(TextOn(), c.clip) << c.start << " " << c.style;
        DestroyWindow(e);
    }
    // a paste stops at the first line break; Shift+Insert pastes too
    PutText("one\r\ntwo");
    HWND e = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 200, 22, top, (HMENU)1,
                             nullptr, nullptr);
    SetFocus(e);
    MarvaneInjectKey(VK_SHIFT, TRUE);
    mvtest::Key(VK_INSERT);
    MarvaneInjectKey(VK_SHIFT, FALSE);
    MarvanePumpMessages();
    char buf[64];
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "one");
    DestroyWindow(top);
}

} // namespace

namespace {

// Viewers that follow the chain's rules: each keeps the next window (GWLP_USERDATA) and passes
// messages on to it. The log gets "<name>:draw", "<name>:change" and "<name>:update".
std::vector<std::string>* g_chainLog = nullptr;

std::string NameOf(HWND h) {
    char buf[32] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

LRESULT CALLBACK ViewerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    HWND next = (HWND)GetWindowLongPtrA(h, GWLP_USERDATA);
    switch (m) {
    case WM_DRAWCLIPBOARD:
        if (g_chainLog)
            g_chainLog->push_back(NameOf(h) + ":draw");
        if (next)
            SendMessageA(next, m, wp, lp);
        return 0;
    case WM_CHANGECBCHAIN:
        if (g_chainLog)
            g_chainLog->push_back(NameOf(h) + ":change");
        if ((HWND)wp == next)
            SetWindowLongPtrA(h, GWLP_USERDATA, lp);
        else if (next)
            SendMessageA(next, m, wp, lp);
        return 0;
    case WM_CLIPBOARDUPDATE:
        if (g_chainLog)
            g_chainLog->push_back(NameOf(h) + ":update");
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct Viewers : ::testing::Test {
    Viewers() : cls("MvViewer", ViewerProc) {
        g_chainLog = &log;
        for (const char* name : {"A", "B", "C"})
            w.push_back(CreateWindowExA(0, "MvViewer", name, WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr));
    }
    ~Viewers() override {
        g_chainLog = nullptr;
        for (HWND h : w)
            DestroyWindow(h);
        MarvanePumpMessages();
    }
    // Joins the chain as its rules say: the window keeps the one that was first.
    void Join(HWND h) {
        HWND next = SetClipboardViewer(h);
        SetWindowLongPtrA(h, GWLP_USERDATA, (LONG_PTR)next);
    }
    std::string Log() {
        MarvanePumpMessages();
        std::string s;
        for (const std::string& e : log)
            s += (s.empty() ? "" : " ") + e;
        log.clear();
        return s;
    }
    mvtest::Class cls;
    std::vector<HWND> w;
    std::vector<std::string> log;
};

TEST_F(Viewers, ChangesGoDownTheChainAndWindowsLeaveIt) {
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    EXPECT_EQ(SetClipboardViewer(w[0]), nullptr); // hears at once, then the next ones pass it on
    SetWindowLongPtrA(w[0], GWLP_USERDATA, 0);
    EXPECT_EQ(Log(), "A:draw");
    Join(w[1]);
    Join(w[2]);
    EXPECT_EQ(GetClipboardViewer(), w[2]);
    EXPECT_EQ((HWND)GetWindowLongPtrA(w[2], GWLP_USERDATA), w[1]);
    Log();
    PutText("one");
    EXPECT_EQ(Log(), "C:draw B:draw A:draw");
    // opening and closing without a change says nothing
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Log(), "");
    // the middle one leaves: the first hears of it and its next is now A
    EXPECT_FALSE(ChangeClipboardChain(w[1], w[0]));
    EXPECT_EQ(Log(), "C:change");
    EXPECT_EQ((HWND)GetWindowLongPtrA(w[2], GWLP_USERDATA), w[0]);
    PutText("two");
    EXPECT_EQ(Log(), "C:draw A:draw");
    // the first one leaves: its next is first, nobody is told
    EXPECT_TRUE(ChangeClipboardChain(w[2], w[0]));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(GetClipboardViewer(), w[0]);
    PutText("three");
    EXPECT_EQ(Log(), "A:draw");
    // the last one
    EXPECT_TRUE(ChangeClipboardChain(w[0], nullptr));
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    PutText("four");
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(SetClipboardViewer((HWND)(UINT_PTR)0x7654321), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Viewers, FirstViewerThatGoesLeavesNoDanglingHandle) {
    Join(w[0]);
    Join(w[1]);
    DestroyWindow(w[1]);
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    Log();
    PutText("after");
    EXPECT_EQ(Log(), "");
}

TEST_F(Viewers, ListenersGetAPostedUpdate) {
    DWORD seq = GetClipboardSequenceNumber();
    ASSERT_TRUE(AddClipboardFormatListener(w[0]));
    ASSERT_TRUE(AddClipboardFormatListener(w[1]));
    EXPECT_TRUE(AddClipboardFormatListener(w[1])); // once is enough
    PutText("listened");
    EXPECT_EQ(GetClipboardSequenceNumber(), seq + 1);
    EXPECT_EQ(Log(), "A:update B:update");
    ASSERT_TRUE(RemoveClipboardFormatListener(w[0]));
    EXPECT_FALSE(RemoveClipboardFormatListener(w[0]));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    PutText("again");
    EXPECT_EQ(Log(), "B:update");
    // a listener that goes is forgotten; its handle gets nothing later
    DestroyWindow(w[1]);
    PutText("gone");
    EXPECT_EQ(Log(), "");
    // updates posted by another thread's change reach the listener's thread
    ASSERT_TRUE(AddClipboardFormatListener(w[2]));
    std::thread([] { PutText("from a thread"); }).join();
    EXPECT_EQ(Log(), "C:update");
    EXPECT_FALSE(AddClipboardFormatListener((HWND)(UINT_PTR)0x7654321));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace
