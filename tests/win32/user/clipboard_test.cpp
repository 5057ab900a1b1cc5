// The clipboard within the process: formats, conversions between the text formats, ownership,
// promised data, and the cut, copy and paste of edit boxes.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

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
