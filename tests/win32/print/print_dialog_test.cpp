// The print dialog headless, driven by injected clicks and keys from inside its modal loop; the
// default printer's records without a dialog; the records' layouts and the errors.
#include "win32/windows.h"

#include "modal_step.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using marvane_test::Click;
using marvane_test::Keys;

void Accept(HWND dlg) {
    SetFocus(GetDlgItem(dlg, IDOK));
    Keys(dlg, {VK_RETURN});
}

std::vector<std::string> g_boxes;
int RecordBox(HWND, LPCSTR text, LPCSTR, UINT, void*) {
    g_boxes.push_back(text);
    return IDOK;
}

class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override {
        pd.lStructSize = sizeof pd;
        g_boxes.clear();
        MarvaneSetMessageBoxHandler(RecordBox, nullptr);
    }
    void TearDown() override {
        MarvaneSetMessageBoxHandler(nullptr, nullptr);
        if (pd.hDC)
            DeleteDC(pd.hDC);
        if (pd.hDevMode)
            GlobalFree(pd.hDevMode);
        if (pd.hDevNames)
            GlobalFree(pd.hDevNames);
    }
    // Runs the dialog with a step; a dialog the step left open is cancelled, so that the
    // test fails instead of waiting.
    BOOL Run(std::function<void(HWND)> step) {
        driver.Post([step](HWND d) {
            step(d);
            if (IsWindowVisible(d)) { // EndDialog hides it
                ADD_FAILURE() << "the dialog stayed open";
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }
        });
        return PrintDlgA(&pd);
    }
    DEVMODEA Mode() const {
        DEVMODEA m{};
        if (auto* p = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode))) {
            EXPECT_GE(GlobalSize(pd.hDevMode), sizeof m);
            m = *p;
            GlobalUnlock(pd.hDevMode);
        }
        return m;
    }
    // The driver, device and port names and the default flag of hDevNames.
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        auto* base = static_cast<const char*>(GlobalLock(pd.hDevNames));
        if (!base)
            return v;
        DEVNAMES dn;
        std::memcpy(&dn, base, sizeof dn);
        v = {base + dn.wDriverOffset, base + dn.wDeviceOffset, base + dn.wOutputOffset,
             std::to_string(dn.wDefault)};
        GlobalUnlock(pd.hDevNames);
        return v;
    }
    marvane_test::ModalStep driver{"Print"};
    PRINTDLGA pd{};
};

// The records' layouts are the documented 64-bit ones, which ported programs read as bytes.
TEST(PrintRecords, DocumentedLayouts) {
    struct Field {
        const char* name;
        size_t at, want;
    };
    const Field fields[] = {
        {"DEVMODEA size", sizeof(DEVMODEA), 156},
        {"dmSize", offsetof(DEVMODEA, dmSize), 36},
        {"dmFields", offsetof(DEVMODEA, dmFields), 40},
        {"dmOrientation", offsetof(DEVMODEA, dmOrientation), 44},
        {"dmCopies", offsetof(DEVMODEA, dmCopies), 54},
        {"dmPrintQuality", offsetof(DEVMODEA, dmPrintQuality), 58},
        {"dmColor", offsetof(DEVMODEA, dmColor), 60},
        {"dmCollate", offsetof(DEVMODEA, dmCollate), 68},
        {"dmFormName", offsetof(DEVMODEA, dmFormName), 70},
        {"dmLogPixels", offsetof(DEVMODEA, dmLogPixels), 102},
        {"dmPanningHeight", offsetof(DEVMODEA, dmPanningHeight), 152},
        {"DEVNAMES size", sizeof(DEVNAMES), 8},
        {"DOCINFOA size", sizeof(DOCINFOA), 40},
        {"lpszOutput", offsetof(DOCINFOA, lpszOutput), 16},
        {"PRINTDLGA size", sizeof(PRINTDLGA), 120},
        {"hDC", offsetof(PRINTDLGA, hDC), 32},
        {"Flags", offsetof(PRINTDLGA, Flags), 40},
        {"nFromPage", offsetof(PRINTDLGA, nFromPage), 44},
        {"nCopies", offsetof(PRINTDLGA, nCopies), 52},
        {"hInstance", offsetof(PRINTDLGA, hInstance), 56},
        {"hSetupTemplate", offsetof(PRINTDLGA, hSetupTemplate), 112},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.at, f.want) << f.name;
}

TEST_F(PrintDialog, ReturnDefaultGivesRecordsAndContext) {
    for (DWORD kind : {DWORD(PD_RETURNDC), DWORD(PD_RETURNIC)}) {
        pd.Flags = PD_RETURNDEFAULT | kind;
        ASSERT_TRUE(PrintDlgA(&pd)) << CommDlgExtendedError();
        EXPECT_EQ(Names(), (std::vector<std::string>{"winspool", MARVANE_PDF_PRINTER,
                                                     "PDF:", std::to_string(DN_DEFAULTPRN)}));
        DEVMODEA m = Mode();
        EXPECT_STREQ(reinterpret_cast<const char*>(m.dmDeviceName), MARVANE_PDF_PRINTER);
        EXPECT_EQ(m.dmSize, sizeof(DEVMODEA));
        EXPECT_EQ(m.dmPaperSize, DMPAPER_A4);
        EXPECT_EQ(m.dmCopies, 1);
        EXPECT_EQ(m.dmPrintQuality, 300);
        ASSERT_NE(pd.hDC, nullptr);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSY), 300);
        DOCINFOA di{int(sizeof(DOCINFOA)), "x", "/nonexistent-folder/x.pdf", nullptr, 0};
        EXPECT_EQ(StartDocA(pd.hDC, &di), SP_ERROR); // nowhere to write, or an information context
        TearDown();
        pd = PRINTDLGA{};
        pd.lStructSize = sizeof pd;
    }
}

TEST_F(PrintDialog, BadRecordsRefused) {
    struct Case {
        const char* name;
        std::function<void(PRINTDLGA&)> set;
        DWORD error;
    };
    const Case cases[] = {
        {"size", [](PRINTDLGA& p) { p.lStructSize = 8; }, CDERR_STRUCTSIZE},
        {"default with records",
         [](PRINTDLGA& p) {
             p.Flags = PD_RETURNDEFAULT;
             p.hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
         },
         PDERR_RETDEFFAILURE},
        {"range outside",
         [](PRINTDLGA& p) {
             p.Flags = PD_PAGENUMS;
             p.nMinPage = 1;
             p.nMaxPage = 5;
             p.nFromPage = 2;
             p.nToPage = 9;
         },
         PDERR_INITFAILURE},
        {"min above max",
         [](PRINTDLGA& p) {
             p.nMinPage = 5;
             p.nMaxPage = 1;
         },
         PDERR_INITFAILURE},
        {"unknown printer",
         [](PRINTDLGA& p) {
             const char names[] = "\x08\0\x11\0\x1B\0\0\0winspool\0Elsewhere\0LPT1:";
             p.hDevNames = GlobalAlloc(GMEM_MOVEABLE, sizeof names);
             std::memcpy(GlobalLock(p.hDevNames), names, sizeof names);
             GlobalUnlock(p.hDevNames);
         },
         PDERR_PRINTERNOTFOUND},
    };
    for (const Case& c : cases) {
        PRINTDLGA p{};
        p.lStructSize = sizeof p;
        c.set(p);
        HGLOBAL mode = p.hDevMode, names = p.hDevNames;
        EXPECT_FALSE(PrintDlgA(&p)) << c.name;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.name;
        EXPECT_EQ(p.hDevMode, mode) << c.name;
        EXPECT_EQ(p.hDC, nullptr) << c.name;
        if (mode)
            GlobalFree(mode);
        if (names)
            GlobalFree(names);
    }
}

TEST_F(PrintDialog, PageRangeCopiesAndCollate) {
    pd.Flags = PD_RETURNDC | PD_NOSELECTION;
    pd.nMinPage = 1;
    pd.nMaxPage = 10;
    pd.nFromPage = 1;
    pd.nToPage = 10;
    pd.nCopies = 2;
    ASSERT_TRUE(Run([](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, MARVANE_PD_SELECTION)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, MARVANE_PD_PAGES)));
        EXPECT_EQ(IsDlgButtonChecked(d, MARVANE_PD_ALL), UINT(BST_CHECKED));
        EXPECT_EQ(GetDlgItemInt(d, MARVANE_PD_COPIES, nullptr, FALSE), 2u);
        char name[64] = {};
        GetDlgItemTextA(d, MARVANE_PD_PRINTER, name, sizeof name);
        EXPECT_STREQ(name, MARVANE_PDF_PRINTER);
        MarvanePumpMessages();
        MarvaneSaveWindowAsPngA(d, (std::string(MARVANE_BINARY_DIR) + "/print_dialog.png").c_str());
        Click(d, MARVANE_PD_PAGES);
        EXPECT_EQ(IsDlgButtonChecked(d, MARVANE_PD_PAGES), UINT(BST_CHECKED));
        SetDlgItemTextA(d, MARVANE_PD_FROM, "3");
        SetDlgItemTextA(d, MARVANE_PD_TO, "7");
        SetDlgItemTextA(d, MARVANE_PD_COPIES, "4");
        Click(d, MARVANE_PD_COLLATE);
        Accept(d);
    })) << CommDlgExtendedError();
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), DWORD(PD_PAGENUMS));
    EXPECT_EQ(pd.nFromPage, 3);
    EXPECT_EQ(pd.nToPage, 7);
    // The program prints the copies: nCopies holds them, the device mode one.
    EXPECT_EQ(pd.nCopies, 4);
    EXPECT_TRUE(pd.Flags & PD_COLLATE);
    EXPECT_EQ(Mode().dmCopies, 1);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrintDialog, DeviceModeCopiesAndGivenRecordsReused) {
    // The first run makes the records; the second starts from them and keeps their handles.
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgA(&pd));
    {
        auto* m = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
        m->dmCopies = 5;
        m->dmPaperSize = DMPAPER_LETTER;
        GlobalUnlock(pd.hDevMode);
    }
    HGLOBAL mode = pd.hDevMode, names = pd.hDevNames;
    pd.Flags = PD_USEDEVMODECOPIESANDCOLLATE | PD_NOPAGENUMS | PD_RETURNIC;
    ASSERT_TRUE(Run([](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, MARVANE_PD_PAGES)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, MARVANE_PD_FROM)));
        EXPECT_EQ(GetDlgItemInt(d, MARVANE_PD_COPIES, nullptr, FALSE), 5u);
        EXPECT_EQ(IsDlgButtonChecked(d, MARVANE_PD_COLLATE), UINT(BST_CHECKED)); // the mode's
        Click(d, MARVANE_PD_SELECTION);
        SetDlgItemTextA(d, MARVANE_PD_COPIES, "3");
        Click(d, MARVANE_PD_COLLATE);
        Accept(d);
    }));
    EXPECT_EQ(pd.hDevMode, mode);
    EXPECT_EQ(pd.hDevNames, names);
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), DWORD(PD_SELECTION));
    EXPECT_EQ(pd.nCopies, 1);
    DEVMODEA m = Mode();
    EXPECT_EQ(m.dmCopies, 3);
    EXPECT_EQ(m.dmCollate, DMCOLLATE_FALSE);
    EXPECT_EQ(m.dmPaperSize, DMPAPER_LETTER);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2550); // Letter at 300 per inch
}

TEST_F(PrintDialog, OutOfRangeValuesKeepTheDialog) {
    pd.Flags = PD_PAGENUMS;
    pd.nMinPage = 1;
    pd.nMaxPage = 4;
    pd.nFromPage = 1;
    pd.nToPage = 2;
    ASSERT_TRUE(Run([](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, MARVANE_PD_PAGES), UINT(BST_CHECKED));
        struct Entry {
            const char *from, *to, *copies;
        };
        for (Entry e : {Entry{"9", "2", "1"}, Entry{"1", "5", "1"}, Entry{"3", "2", "1"},
                        Entry{"1", "2", "0"}}) {
            SetDlgItemTextA(d, MARVANE_PD_FROM, e.from);
            SetDlgItemTextA(d, MARVANE_PD_TO, e.to);
            SetDlgItemTextA(d, MARVANE_PD_COPIES, e.copies);
            size_t before = g_boxes.size();
            Accept(d);
            EXPECT_TRUE(IsWindowVisible(d)) << e.from << "-" << e.to << " x" << e.copies;
            EXPECT_EQ(g_boxes.size(), before + 1);
        }
        // An empty "to" prints the one page; typing a number chose the range before.
        Click(d, MARVANE_PD_ALL);
        SetFocus(GetDlgItem(d, MARVANE_PD_FROM));
        SendDlgItemMessageA(d, MARVANE_PD_FROM, EM_SETSEL, 0, -1);
        Keys(d, {'4'});
        EXPECT_EQ(IsDlgButtonChecked(d, MARVANE_PD_PAGES), UINT(BST_CHECKED));
        SetDlgItemTextA(d, MARVANE_PD_TO, "");
        SetDlgItemTextA(d, MARVANE_PD_COPIES, "1");
        char from[8] = {};
        GetDlgItemTextA(d, MARVANE_PD_FROM, from, sizeof from);
        EXPECT_STREQ(from, "4");
        Accept(d);
    }));
    ASSERT_EQ(g_boxes.size(), 4u) << g_boxes.back();
    EXPECT_EQ(g_boxes[0], "Enter a page number between 1 and 4.");
    EXPECT_EQ(pd.nFromPage, 4);
    EXPECT_EQ(pd.nToPage, 4);
    EXPECT_EQ(pd.hDC, nullptr); // not asked for
}

TEST_F(PrintDialog, CancelLeavesTheRecord) {
    pd.Flags = PD_RETURNDC;
    pd.nCopies = 3;
    EXPECT_FALSE(Run([](HWND d) { Keys(d, {VK_ESCAPE}); }));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(pd.hDevMode, nullptr);
    EXPECT_EQ(pd.hDevNames, nullptr);
    EXPECT_EQ(pd.hDC, nullptr);
    EXPECT_EQ(pd.nCopies, 3);
}

} // namespace
