// The font dialog headless: a face, style and size picked with clicks and keys, a typed choice,
// the flags that shape the lists, the hook, refusals, cancel and bad records.
#include "win32/windows.h"

#include "modal_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using marvane_test::Click;
using marvane_test::Keys;

// Clicks the row of a list box that shows the text (scrolled into view when it is not).
void ClickRow(HWND dlg, int list, const char* text) {
    HWND lb = GetDlgItem(dlg, list);
    LRESULT i = SendMessageA(lb, LB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM)text);
    ASSERT_GE(i, 0) << text;
    RECT r{}, client{};
    GetClientRect(lb, &client);
    SendMessageA(lb, LB_GETITEMRECT, WPARAM(i), (LPARAM)&r);
    if (r.top < 0 || r.bottom > client.bottom) {
        SendMessageA(lb, LB_SETTOPINDEX, WPARAM(i), 0);
        SendMessageA(lb, LB_GETITEMRECT, WPARAM(i), (LPARAM)&r);
    }
    POINT p{r.left + 5, (r.top + r.bottom) / 2};
    ClientToScreen(lb, &p);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
}

std::string Text(HWND dlg, int id) {
    char t[64] = {};
    GetDlgItemTextA(dlg, id, t, sizeof t);
    return t;
}

std::vector<std::string> Rows(HWND dlg, int id) {
    std::vector<std::string> out;
    HWND lb = GetDlgItem(dlg, id);
    LRESULT n = SendMessageA(lb, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char t[64] = {};
        SendMessageA(lb, LB_GETTEXT, WPARAM(i), (LPARAM)t);
        out.push_back(t);
    }
    return out;
}

// The sample's pixels of a colour, and the rows they span.
struct Ink {
    int count = 0, top = 1 << 30, bottom = -1;
};
Ink SampleInk(HWND dlg, COLORREF colour) {
    MarvanePumpMessages();
    HWND s = GetDlgItem(dlg, MARVANE_CF_SAMPLE);
    RECT r;
    GetClientRect(s, &r);
    InflateRect(&r, -2, -2); // inside the sunken edge
    HDC dc = GetDC(s);
    Ink k;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (GetPixel(dc, x, y) == colour) {
                ++k.count;
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y + 1);
            }
    ReleaseDC(s, dc);
    return k;
}

std::vector<std::string> g_boxes;
int RecordBox(HWND, LPCSTR text, LPCSTR, UINT, void*) {
    g_boxes.push_back(text);
    return IDOK;
}

class FontDialog : public ::testing::Test {
protected:
    void SetUp() override {
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = &lf;
        g_boxes.clear();
        MarvaneSetMessageBoxHandler(RecordBox, nullptr);
    }
    void TearDown() override { MarvaneSetMessageBoxHandler(nullptr, nullptr); }
    BOOL Run(std::function<void(HWND)> step) {
        driver.Post(std::move(step));
        return ChooseFontA(&cf);
    }
    marvane_test::ModalStep driver{"Font"};
    LOGFONTA lf{};
    CHOOSEFONTA cf{};
};

TEST_F(FontDialog, PickedWithClicksAndKeys) {
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS;
    ASSERT_TRUE(Run([](HWND d) {
        ClickRow(d, MARVANE_CF_FACE, "Liberation Serif");
        EXPECT_EQ(Text(d, MARVANE_CF_FACE_EDIT), "Liberation Serif");
        EXPECT_EQ(Rows(d, MARVANE_CF_STYLE),
                  (std::vector<std::string>{"Regular", "Italic", "Bold", "Bold Italic"}));
        ClickRow(d, MARVANE_CF_STYLE, "Bold Italic");
        ClickRow(d, MARVANE_CF_SIZE, "8");
        Ink small = SampleInk(d, RGB(0, 0, 0));
        ClickRow(d, MARVANE_CF_SIZE, "14");
        Ink large = SampleInk(d, RGB(0, 0, 0));
        EXPECT_GT(small.count, 0);
        EXPECT_GT(large.bottom - large.top, small.bottom - small.top); // drawn at the size
        EXPECT_EQ(Text(d, MARVANE_CF_SIZE_EDIT), "14");
        Click(d, MARVANE_CF_UNDERLINE, 5);
        SetFocus(GetDlgItem(d, MARVANE_CF_COLOR));
        Keys(d, {VK_DOWN, VK_DOWN});                                    // black, maroon, green
        EXPECT_GT(SampleInk(d, RGB(0, 128, 0)).count, large.count / 2); // in the colour
        LOGFONTA now{};
        SendMessageA(d, WM_CHOOSEFONT_GETLOGFONT, 0, (LPARAM)&now);
        EXPECT_STREQ(now.lfFaceName, "Liberation Serif");
        EXPECT_EQ(now.lfWeight, FW_BOLD);
        MarvanePumpMessages();
        MarvaneSaveWindowAsPngA(d, (std::string(MARVANE_BINARY_DIR) + "/commdlg_font.png").c_str());
        Keys(d, {VK_RETURN});
    }));
    EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfHeight, -19); // 14 points at 96 dots an inch
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(cf.iPointSize, 140);
    EXPECT_EQ(cf.rgbColors, RGB(0, 128, 0));
    EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE | ITALIC_FONTTYPE);
}

TEST_F(FontDialog, StartsFromTheLogicalFontAndTakesTypedValues) {
    lf.lfHeight = -16; // 12 points
    lf.lfWeight = FW_BOLD;
    lf.lfStrikeOut = 1;
    std::strcpy(lf.lfFaceName, "Liberation Mono");
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf.rgbColors = RGB(1, 2, 3); // not one of the named colours
    ASSERT_TRUE(Run([](HWND d) {
        EXPECT_EQ(Text(d, MARVANE_CF_FACE_EDIT), "Liberation Mono");
        EXPECT_EQ(Text(d, MARVANE_CF_STYLE_EDIT), "Bold");
        EXPECT_EQ(Text(d, MARVANE_CF_SIZE_EDIT), "12");
        EXPECT_EQ(SendDlgItemMessageA(d, MARVANE_CF_STRIKEOUT, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(Text(d, MARVANE_CF_COLOR), "Custom");
        SetDlgItemTextA(d, MARVANE_CF_FACE_EDIT, "liberation sans"); // any case
        SetDlgItemTextA(d, MARVANE_CF_SIZE_EDIT, "10.5");
        SetFocus(GetDlgItem(d, MARVANE_CF_SIZE_EDIT));
        Keys(d, {VK_RETURN});
    }));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");
    EXPECT_EQ(lf.lfWeight, FW_BOLD); // the style nearest the one shown
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_EQ(cf.iPointSize, 105);
    EXPECT_EQ(cf.rgbColors, RGB(1, 2, 3));
}

TEST_F(FontDialog, RefusedEntriesKeepTheDialog) {
    cf.Flags = CF_LIMITSIZE;
    cf.nSizeMin = 8;
    cf.nSizeMax = 12;
    ASSERT_TRUE(Run([](HWND d) {
        struct Case {
            const char *face, *size, *message;
        } cases[] = {
            {"No Such Face", "10", "There is no font with that name"},
            {"Liberation Sans", "ten", "Size must be a number."},
            {"Liberation Sans", "14", "Size must be between 8 and 12 points."},
        };
        for (const Case& c : cases) {
            g_boxes.clear();
            SetDlgItemTextA(d, MARVANE_CF_FACE_EDIT, c.face);
            SetDlgItemTextA(d, MARVANE_CF_SIZE_EDIT, c.size);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            ASSERT_TRUE(IsWindow(d));
            ASSERT_EQ(g_boxes.size(), 1u) << c.size;
            EXPECT_EQ(g_boxes[0].rfind(c.message, 0), 0u) << g_boxes[0];
        }
        SetDlgItemTextA(d, MARVANE_CF_SIZE_EDIT, "9");
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }));
    EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");
    EXPECT_EQ(cf.iPointSize, 90);
    EXPECT_EQ(lf.lfHeight, -12);
}

std::set<std::string> Enumerated(std::function<bool(const LOGFONTA&, DWORD)> keep) {
    struct Ctx {
        std::function<bool(const LOGFONTA&, DWORD)> keep;
        std::set<std::string> names;
    } ctx{std::move(keep), {}};
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(
        dc, &lf,
        [](const LOGFONTA* f, const TEXTMETRICA*, DWORD type, LPARAM lp) -> int {
            auto* c = reinterpret_cast<Ctx*>(lp);
            if (c->keep(*f, type))
                c->names.insert(f->lfFaceName);
            return 1;
        },
        (LPARAM)&ctx, 0);
    DeleteDC(dc);
    return ctx.names;
}

TEST_F(FontDialog, FlagsShapeTheLists) {
    struct Case {
        const char* what;
        DWORD flags;
        std::function<bool(const LOGFONTA&, DWORD)> face; // faces the list should hold
        std::vector<std::string> sizes;                   // empty: all of them
    } cases[] = {
        {"fixed pitch",
         CF_FIXEDPITCHONLY,
         [](const LOGFONTA& f, DWORD) { return (f.lfPitchAndFamily & 3) == FIXED_PITCH; },
         {}},
        {"outline faces",
         CF_TTONLY,
         [](const LOGFONTA&, DWORD type) { return (type & TRUETYPE_FONTTYPE) != 0; },
         {}},
        {"no symbols",
         CF_SCRIPTSONLY,
         [](const LOGFONTA& f, DWORD) { return f.lfCharSet != SYMBOL_CHARSET; },
         {}},
        {"limited sizes",
         CF_LIMITSIZE,
         [](const LOGFONTA&, DWORD) { return true; },
         {"10", "11", "12", "14", "16", "18", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cf.Flags = c.flags;
        cf.nSizeMin = 10;
        cf.nSizeMax = 20;
        std::set<std::string> expected = Enumerated(c.face);
        std::set<std::string> shown;
        std::vector<std::string> sizes;
        EXPECT_FALSE(Run([&](HWND d) {
            for (const std::string& s : Rows(d, MARVANE_CF_FACE))
                shown.insert(s);
            sizes = Rows(d, MARVANE_CF_SIZE);
            Keys(d, {VK_ESCAPE});
        }));
        EXPECT_EQ(shown, expected);
        if (c.flags == CF_FIXEDPITCHONLY) {
            EXPECT_TRUE(shown.count("Liberation Mono"));
            EXPECT_FALSE(shown.count("Liberation Sans"));
        }
        if (!c.sizes.empty()) {
            EXPECT_EQ(sizes, c.sizes);
        } else {
            EXPECT_EQ(sizes.size(), 16u);
        }
    }
}

TEST_F(FontDialog, EffectsAndScriptControls) {
    lf.lfCharSet = RUSSIAN_CHARSET;
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    lf.lfHeight = -16;
    cf.Flags = CF_INITTOLOGFONTSTRUCT;
    ASSERT_TRUE(Run([](HWND d) {
        EXPECT_EQ(GetDlgItem(d, MARVANE_CF_UNDERLINE), nullptr); // no effects asked
        EXPECT_EQ(GetDlgItem(d, MARVANE_CF_COLOR), nullptr);
        EXPECT_EQ(Text(d, MARVANE_CF_SCRIPT), "Cyrillic");
        Keys(d, {VK_RETURN});
    }));
    EXPECT_EQ(lf.lfCharSet, RUSSIAN_CHARSET);
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL;
    ASSERT_TRUE(Run([](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, MARVANE_CF_SCRIPT)));
        Keys(d, {VK_RETURN});
    }));
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
}

struct HookLog {
    LPARAM init = 0;
    int oks = 0;
};
HookLog g_hook;
UINT_PTR CALLBACK Hook(HWND, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_INITDIALOG)
        g_hook.init = lp;
    if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
        g_hook.oks++;
        return TRUE; // handled: the dialog stays
    }
    return 0;
}

TEST_F(FontDialog, TheHookSeesMessagesFirst) {
    g_hook = HookLog{};
    cf.Flags = CF_ENABLEHOOK;
    cf.lpfnHook = Hook;
    EXPECT_FALSE(Run([](HWND d) {
        SetDlgItemTextA(d, MARVANE_CF_FACE_EDIT, "Liberation Sans");
        SetDlgItemTextA(d, MARVANE_CF_SIZE_EDIT, "12");
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindow(d));
        Keys(d, {VK_ESCAPE});
    }));
    EXPECT_EQ(g_hook.init, (LPARAM)&cf);
    EXPECT_EQ(g_hook.oks, 1);
}

TEST_F(FontDialog, CancelAndBadRecords) {
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    lf.lfHeight = -16;
    cf.Flags = CF_INITTOLOGFONTSTRUCT;
    EXPECT_FALSE(Run([](HWND d) {
        ClickRow(d, MARVANE_CF_FACE, "Liberation Mono");
        Keys(d, {VK_ESCAPE});
    }));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");

    struct Case {
        const char* what;
        std::function<void(CHOOSEFONTA&)> spoil;
        DWORD error;
    } cases[] = {
        {"size", [](CHOOSEFONTA& c) { c.lStructSize = 8; }, CDERR_STRUCTSIZE},
        {"no font", [](CHOOSEFONTA& c) { c.lpLogFont = nullptr; }, CDERR_INITIALIZATION},
        {"no hook", [](CHOOSEFONTA& c) { c.Flags |= CF_ENABLEHOOK; }, CDERR_NOHOOK},
        {"sizes",
         [](CHOOSEFONTA& c) {
             c.Flags |= CF_LIMITSIZE;
             c.nSizeMin = 20;
             c.nSizeMax = 10;
         },
         CFERR_MAXLESSTHANMIN},
        {"no faces",
         [](CHOOSEFONTA& c) {
             c.Flags |= CF_SELECTSCRIPT | CF_FIXEDPITCHONLY;
             c.lpLogFont->lfCharSet = SYMBOL_CHARSET;
         },
         CFERR_NOFONTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHOOSEFONTA bad = cf;
        LOGFONTA badLf = lf;
        bad.lpLogFont = &badLf;
        c.spoil(bad);
        EXPECT_FALSE(ChooseFontA(&bad));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    EXPECT_FALSE(ChooseFontA(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
}

} // namespace
