// The framework's print dialog headless and a document printed through CDC on the printer
// context it returns, read back from the PDF file.
#include "framework/CPrintDialog.h"
#include "framework/Gdi.h"
#include "modal_step.h"
#include "pdf_reader.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using marvane_test::Click;
using marvane_test::Keys;
using marvane_test::PdfReader;
using marvane_test::ReadFile;
using marvane_test::TempDir;

// Frees the records a dialog leaves to its caller.
void Release(CPrintDialog& dlg) {
    if (dlg.m_pd.hDevMode)
        GlobalFree(dlg.m_pd.hDevMode);
    if (dlg.m_pd.hDevNames)
        GlobalFree(dlg.m_pd.hDevNames);
    dlg.m_pd.hDevMode = dlg.m_pd.hDevNames = nullptr;
}

TEST(CPrintDialogTest, DefaultsWithoutADialog) {
    CPrintDialog dlg(FALSE);
    ASSERT_TRUE(dlg.GetDefaults());
    EXPECT_EQ(dlg.GetDeviceName(), CString(MARVANE_PDF_PRINTER));
    EXPECT_EQ(dlg.GetDriverName(), CString("winspool"));
    EXPECT_EQ(dlg.GetPortName(), CString("PDF:"));
    LPDEVMODEA mode = dlg.GetDevMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->dmPaperSize, DMPAPER_A4);
    GlobalUnlock(dlg.m_pd.hDevMode);
    HDC first = dlg.GetPrinterDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDeviceCaps(first, TECHNOLOGY), DT_RASPRINTER);
    HDC second = dlg.CreatePrinterDC();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(dlg.GetPrinterDC(), second);
    EXPECT_EQ(GetDeviceCaps(second, HORZRES), 2480);
    // A second call replaces the records.
    ASSERT_TRUE(dlg.GetDefaults());
    DeleteDC(dlg.GetPrinterDC());
    DeleteDC(first);
    DeleteDC(second);
    Release(dlg);

    CPrintDialog setup(TRUE);
    ASSERT_TRUE(setup.GetDefaults());
    EXPECT_EQ(setup.GetPrinterDC(), nullptr); // setup only: no context
    Release(setup);
}

TEST(CPrintDialogTest, ChosenRangePrintedThroughCDC) {
    TempDir tmp;
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION);
    dlg.m_pd.nMinPage = 1;
    dlg.m_pd.nMaxPage = 5;
    marvane_test::ModalStep driver("Print");
    driver.Post([](HWND d) {
        Click(d, MARVANE_PD_PAGES);
        SetDlgItemTextA(d, MARVANE_PD_FROM, "2");
        SetDlgItemTextA(d, MARVANE_PD_TO, "3");
        SetDlgItemTextA(d, MARVANE_PD_COPIES, "2");
        Click(d, MARVANE_PD_COLLATE);
        SetFocus(GetDlgItem(d, IDOK));
        Keys(d, {VK_RETURN});
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.PrintRange());
    EXPECT_FALSE(dlg.PrintAll());
    EXPECT_FALSE(dlg.PrintSelection());
    EXPECT_EQ(dlg.GetFromPage(), 2);
    EXPECT_EQ(dlg.GetToPage(), 3);
    EXPECT_EQ(dlg.GetCopies(), 2); // the printer's copies
    EXPECT_EQ(dlg.m_pd.nCopies, 1);
    EXPECT_TRUE(dlg.PrintCollate());

    CDC dc;
    ASSERT_TRUE(dc.Attach(dlg.GetPrinterDC()));
    EXPECT_EQ(CDC::FromHandle(dlg.GetPrinterDC()), &dc);
    int w = dc.GetDeviceCaps(HORZRES);
    std::string out = tmp / "range.pdf";
    DOCINFOA di{};
    di.cbSize = sizeof di;
    di.lpszDocName = "Range";
    di.lpszOutput = out.c_str();
    ASSERT_GT(dc.StartDoc(&di), 0);
    for (int page = dlg.GetFromPage(); page <= dlg.GetToPage(); ++page) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.FillSolidRect(page * 100, 100, 50, 50, RGB(0, 128, 0));
        dc.TextOut(100, 300, "Page", 4);
        ASSERT_GT(dc.EndPage(), 0);
    }
    ASSERT_GT(dc.EndDoc(), 0);
    EXPECT_TRUE(dc.DeleteDC());
    Release(dlg);

    PdfReader pdf(ReadFile(out));
    ASSERT_TRUE(pdf.ok());
    ASSERT_EQ(pdf.PageCount(), 4u); // two pages, two collated copies
    EXPECT_EQ(pdf.ImageOf(0), pdf.ImageOf(2));
    EXPECT_EQ(pdf.ImageOf(1), pdf.ImageOf(3));
    for (int i = 0; i < 2; ++i) {
        marvane_test::PdfImage img = pdf.Image(size_t(i));
        ASSERT_EQ(img.width, w);
        int x = (i + 2) * 100;
        EXPECT_EQ(img.pixels[size_t(120) * w + x + 10], 0x008000u) << "page " << i;
        EXPECT_EQ(img.pixels[size_t(120) * w + x - 90], 0xFFFFFFu) << "page " << i;
    }
}

TEST(CPrintDialogTest, CancelAndDocumentsByName) {
    CPrintDialog dlg(FALSE);
    marvane_test::ModalStep driver("Print");
    driver.Post([](HWND d) { Keys(d, {VK_ESCAPE}); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
    EXPECT_TRUE(dlg.PrintAll());

    // CDC::StartDoc with a name writes to the documents folder; AbortDoc leaves nothing.
    TempDir tmp;
    marvane_test::ScopedEnv docs("MARVANE_PERSONAL", tmp.path());
    ASSERT_TRUE(dlg.GetDefaults());
    CDC dc;
    ASSERT_TRUE(dc.Attach(dlg.GetPrinterDC()));
    ASSERT_GT(dc.StartDoc("Letter"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    EXPECT_GT(dc.AbortDoc(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    EXPECT_EQ(dc.EndPage(), SP_ERROR);
    ASSERT_GT(dc.StartDoc("Letter"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.EndDoc(), 0);
    PdfReader pdf(ReadFile(tmp / "Letter.pdf"));
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(pdf.PageCount(), 1u);
    EXPECT_EQ(pdf.Title(), "Letter");
    Release(dlg);
}

} // namespace
