// The PDF printer: device capabilities, documents written and read back (structure and pixels),
// copies, the default place, abandoned jobs and the errors of the job calls.
#include "win32/windows.h"

#include "dib_info.h"
#include "pdf_reader.h"
#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using marvane_test::PdfReader;
using marvane_test::ReadFile;
using marvane_test::TempDir;

DEVMODEA Mode(short paper, short orientation, short quality) {
    DEVMODEA m{};
    m.dmSize = sizeof m;
    m.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
    m.dmPaperSize = paper;
    m.dmOrientation = orientation;
    m.dmPrintQuality = quality;
    return m;
}

HDC Printer(const DEVMODEA* mode = nullptr) {
    return CreateDCA(nullptr, MARVANE_PDF_PRINTER, nullptr, mode);
}

int Start(HDC dc, const std::string& out, const char* name = "Test document") {
    DOCINFOA di{};
    di.cbSize = sizeof di;
    di.lpszDocName = name;
    di.lpszOutput = out.empty() ? nullptr : out.c_str();
    return StartDocA(dc, &di);
}

struct CapsCase {
    const char* name;
    short paper, orientation, quality;
    int horzres, vertres, horzsize, vertsize, dpi;
};

class PrinterCaps : public ::testing::TestWithParam<CapsCase> {};

TEST_P(PrinterCaps, PageAtTheResolution) {
    const CapsCase& c = GetParam();
    DEVMODEA m = Mode(c.paper, c.orientation, c.quality);
    for (bool info : {false, true}) {
        HDC dc = info ? CreateICA(nullptr, MARVANE_PDF_PRINTER, nullptr, &m) : Printer(&m);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzres);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertres);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.horzres);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.vertres);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 0);
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.horzsize);
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.vertsize);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
        int raster = GetDeviceCaps(dc, RASTERCAPS);
        EXPECT_EQ(raster & (RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DIBTODEV),
                  RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DIBTODEV);
        EXPECT_TRUE(DeleteDC(dc));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Papers, PrinterCaps,
    ::testing::Values(
        CapsCase{"A4", DMPAPER_A4, DMORIENT_PORTRAIT, 300, 2480, 3508, 210, 297, 300},
        CapsCase{"Letter", DMPAPER_LETTER, DMORIENT_PORTRAIT, 300, 2550, 3300, 216, 279, 300},
        CapsCase{"A4Landscape", DMPAPER_A4, DMORIENT_LANDSCAPE, 150, 1754, 1240, 297, 210, 150},
        CapsCase{"LetterHigh", DMPAPER_LETTER, DMORIENT_PORTRAIT, DMRES_HIGH, 5100, 6600, 216, 279,
                 600},
        CapsCase{"Draft", DMPAPER_A4, DMORIENT_PORTRAIT, DMRES_DRAFT, 1240, 1754, 210, 297, 150}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterContext, DefaultsAndUnknownPrinters) {
    HDC dc = Printer();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480); // A4
    DeleteDC(dc);
    SetLastError(0);
    EXPECT_EQ(CreateDCA(nullptr, "No such printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(CreateICA(nullptr, "No such printer", nullptr, nullptr), nullptr);
    // The display is not a printer.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
    DeleteDC(screen);
}

TEST(PrinterContext, DefaultPrinterName) {
    char name[64];
    DWORD size = 4;
    EXPECT_FALSE(GetDefaultPrinterA(name, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, DWORD(std::strlen(MARVANE_PDF_PRINTER) + 1));
    size = 0;
    EXPECT_FALSE(GetDefaultPrinterA(nullptr, &size));
    EXPECT_EQ(size, DWORD(std::strlen(MARVANE_PDF_PRINTER) + 1));
    size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, MARVANE_PDF_PRINTER);
    EXPECT_EQ(size, DWORD(std::strlen(MARVANE_PDF_PRINTER) + 1));
    EXPECT_FALSE(GetDefaultPrinterA(name, nullptr));
}

// The drawing of each page, done once on the printer and once on a bitmap to compare with.
void DrawPage(HDC dc, int page) {
    if (page == 0) {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r{100, 100, 400, 300};
        FillRect(dc, &r, red);
        DeleteObject(red);
        MoveToEx(dc, 50, 600, nullptr);
        LineTo(dc, 900, 700);
        TextOutA(dc, 120, 400, "Printed page", 12);
    } else {
        // A 2 x 2 picture stretched over 200 x 200 pixels.
        const uint32_t bits[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}; // bottom row first
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = 2;
        bi.bmiHeader.biHeight = 2;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        StretchDIBits(dc, 50, 50, 200, 200, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        SelectObject(dc, blue);
        Ellipse(dc, 500, 500, 800, 900);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(blue);
    }
}

// The same drawing on a white 32-bit bitmap of the page's size.
std::vector<uint32_t> Expected(int w, int h, int page) {
    BITMAPINFO bi = marvane_test::TopDown32(w, h);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, w, h};
    FillRect(mem, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    DrawPage(mem, page);
    std::vector<uint32_t> px(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + w * h);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    return px;
}

TEST(PdfDocument, TwoPagesReadBack) {
    TempDir tmp;
    std::string out = tmp / "two pages.pdf";
    DEVMODEA m = Mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150);
    HDC dc = Printer(&m);
    ASSERT_NE(dc, nullptr);
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    int job = Start(dc, out, "Two (pages) \\ test");
    EXPECT_GT(job, 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        DrawPage(dc, page);
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "written only at EndDoc";
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    PdfReader pdf(ReadFile(out));
    ASSERT_TRUE(pdf.ok());
    ASSERT_EQ(pdf.PageCount(), 2u);
    EXPECT_EQ(pdf.Title(), "Two \\(pages\\) \\\\ test");
    EXPECT_EQ(pdf.MediaBox(0), "[0 0 595.2 841.92]"); // 1240 x 1754 pixels at 150 per inch
    for (int page = 0; page < 2; ++page) {
        marvane_test::PdfImage img = pdf.Image(size_t(page));
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        std::vector<uint32_t> want = Expected(w, h, page);
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); ++i)
            differ += (want[i] & 0xFFFFFF) != img.pixels[i];
        EXPECT_EQ(differ, 0u) << "page " << page;
        if (page == 0) {
            EXPECT_EQ(img.pixels[size_t(150) * w + 150], 0xFF0000u); // inside the red box
            EXPECT_EQ(img.pixels[size_t(10) * w + 10], 0xFFFFFFu);
        } else {
            EXPECT_EQ(img.pixels[size_t(60) * w + 60], 0xFF0000u);   // top left: red
            EXPECT_EQ(img.pixels[size_t(200) * w + 60], 0x0000FFu);  // bottom left: blue
            EXPECT_EQ(img.pixels[size_t(200) * w + 200], 0x00FF00u); // bottom right: green
            EXPECT_EQ(img.pixels[size_t(700) * w + 650], 0x0000FFu); // the ellipse
        }
    }
    // The directory holds the document alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(PdfDocument, EachPageStartsWhiteAndReplacesAnOldFile) {
    TempDir tmp;
    std::string out = tmp.Write("doc.pdf", "old content");
    DEVMODEA m = Mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150);
    HDC dc = Printer(&m);
    ASSERT_GT(Start(dc, out), 0);
    ASSERT_GT(StartPage(dc), 0);
    RECT r{0, 0, 50, 50};
    FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0); // the open page is added
    DeleteDC(dc);
    PdfReader pdf(ReadFile(out));
    ASSERT_TRUE(pdf.ok());
    ASSERT_EQ(pdf.PageCount(), 2u);
    EXPECT_EQ(pdf.Image(0).pixels[0], 0u);
    marvane_test::PdfImage second = pdf.Image(1);
    for (uint32_t p : second.pixels)
        ASSERT_EQ(p, 0xFFFFFFu);
}

struct CopiesCase {
    const char* name;
    short copies, collate;
    std::vector<int> order; // page of each sheet
};

class PdfCopies : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(PdfCopies, PagesRepeated) {
    const CopiesCase& c = GetParam();
    TempDir tmp;
    DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
    m.dmFields |= DM_COPIES | DM_COLLATE;
    m.dmCopies = c.copies;
    m.dmCollate = c.collate;
    HDC dc = Printer(&m);
    ASSERT_GT(Start(dc, tmp / "c.pdf"), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    PdfReader pdf(ReadFile(tmp / "c.pdf"));
    ASSERT_TRUE(pdf.ok());
    ASSERT_EQ(pdf.PageCount(), c.order.size());
    std::vector<int> first = {pdf.ImageOf(0), 0};
    for (size_t i = 0; i < pdf.PageCount(); ++i)
        if (pdf.ImageOf(i) != first[0])
            first[1] = pdf.ImageOf(i);
    ASSERT_NE(first[1], 0);
    for (size_t i = 0; i < c.order.size(); ++i)
        EXPECT_EQ(pdf.ImageOf(i), first[size_t(c.order[i])]) << "sheet " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, PdfCopies,
    ::testing::Values(CopiesCase{"Collated", 2, DMCOLLATE_TRUE, {0, 1, 0, 1}},
                      CopiesCase{"Uncollated", 3, DMCOLLATE_FALSE, {0, 0, 0, 1, 1, 1}},
                      CopiesCase{"One", 1, DMCOLLATE_FALSE, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfDocument, DefaultPlaceIsTheDocumentsFolder) {
    TempDir tmp;
    marvane_test::ScopedEnv docs("MARVANE_PERSONAL", tmp.path());
    DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
    for (int i = 0; i < 2; ++i) {
        HDC dc = Printer(&m);
        ASSERT_GT(Start(dc, "", "Report: 1/2"), 0);
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
    }
    EXPECT_TRUE(PdfReader(ReadFile(tmp / "Report_ 1_2.pdf")).ok());
    EXPECT_TRUE(PdfReader(ReadFile(tmp / "Report_ 1_2 (2).pdf")).ok());
}

std::size_t Entries(const std::string& dir) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir),
                                     std::filesystem::directory_iterator()));
}

TEST(PdfDocument, AbandonedJobsWriteNothing) {
    TempDir tmp;
    std::string out = tmp / "gone.pdf";
    DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
    HDC dc = Printer(&m);
    ASSERT_GT(Start(dc, out), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(Entries(tmp.path()), 0u);
    EXPECT_EQ(EndDoc(dc), SP_ERROR); // nothing left to end
    // A context deleted in the middle of a job.
    ASSERT_GT(Start(dc, out), 0);
    ASSERT_GT(StartPage(dc), 0);
    DeleteDC(dc);
    EXPECT_EQ(Entries(tmp.path()), 0u);
}

int g_abortCalls = 0;
HDC g_abortDc = nullptr;
BOOL CALLBACK StopAtSecond(HDC dc, int) {
    g_abortDc = dc;
    return ++g_abortCalls < 2;
}

TEST(PdfDocument, AbortProcStopsTheJob) {
    TempDir tmp;
    DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
    HDC dc = Printer(&m);
    g_abortCalls = 0;
    EXPECT_GT(SetAbortProc(dc, StopAtSecond), 0);
    ASSERT_GT(Start(dc, tmp / "a.pdf"), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    EXPECT_EQ(g_abortCalls, 2);
    EXPECT_EQ(g_abortDc, dc);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(Entries(tmp.path()), 0u);
    // The next job runs again once the procedure is removed.
    EXPECT_GT(SetAbortProc(dc, nullptr), 0);
    ASSERT_GT(Start(dc, tmp / "b.pdf"), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(PdfReader(ReadFile(tmp / "b.pdf")).ok());
    DeleteDC(dc);
}

struct MisuseCase {
    const char* name;
    int (*call)(HDC, const std::string&);
    int result;
    DWORD error;
};

class JobMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(JobMisuse, Refused) {
    TempDir tmp;
    DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
    HDC dc = Printer(&m);
    ASSERT_NE(dc, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetParam().call(dc, tmp / "x.pdf"), GetParam().result);
    EXPECT_EQ(GetLastError(), GetParam().error);
    AbortDoc(dc);
    DeleteDC(dc);
    EXPECT_EQ(Entries(tmp.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, JobMisuse,
    ::testing::Values(
        MisuseCase{"StartPageWithoutDoc", [](HDC dc, const std::string&) { return StartPage(dc); },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"EndPageWithoutPage",
                   [](HDC dc, const std::string& out) {
                       Start(dc, out);
                       return EndPage(dc);
                   },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"StartPageTwice",
                   [](HDC dc, const std::string& out) {
                       Start(dc, out);
                       StartPage(dc);
                       return StartPage(dc);
                   },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"EndDocWithoutDoc", [](HDC dc, const std::string&) { return EndDoc(dc); },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"AbortDocWithoutDoc", [](HDC dc, const std::string&) { return AbortDoc(dc); },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"StartDocTwice",
                   [](HDC dc, const std::string& out) {
                       Start(dc, out);
                       return Start(dc, out);
                   },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"NoDocInfo", [](HDC dc, const std::string&) { return StartDocA(dc, nullptr); },
                   SP_ERROR, ERROR_INVALID_PARAMETER},
        MisuseCase{"MissingFolder",
                   [](HDC dc, const std::string& out) { return Start(dc, out + "/no/x.pdf"); },
                   SP_ERROR, ERROR_PATH_NOT_FOUND},
        MisuseCase{"InformationContext",
                   [](HDC, const std::string& out) {
                       HDC ic = CreateICA(nullptr, MARVANE_PDF_PRINTER, nullptr, nullptr);
                       int r = Start(ic, out);
                       DWORD e = GetLastError();
                       DeleteDC(ic);
                       SetLastError(e);
                       return r;
                   },
                   SP_ERROR, ERROR_INVALID_HANDLE},
        MisuseCase{"NotAPrinter",
                   [](HDC, const std::string& out) {
                       HDC mem = CreateCompatibleDC(nullptr);
                       int r = Start(mem, out);
                       int page = StartPage(mem);
                       DWORD e = GetLastError();
                       DeleteDC(mem);
                       SetLastError(e);
                       return r == page ? r : 0;
                   },
                   SP_ERROR, ERROR_INVALID_HANDLE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfDocument, FullDiskAbandonsTheJob) {
    TempDir tmp;
    std::string dir = tmp / "small";
    std::filesystem::create_directory(dir);
    int r = marvane_test::RunOnSmallDisk(dir, 64 * 1024, [&] {
        DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
        HDC dc = Printer(&m);
        if (Start(dc, dir + "/big.pdf") <= 0 || StartPage(dc) <= 0)
            return 2;
        // Noise, which compresses to far more than the disk holds.
        int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        std::vector<uint32_t> noise(size_t(w) * h);
        uint32_t x = 12345;
        for (uint32_t& p : noise) {
            x = x * 1103515245u + 12345u;
            p = x >> 8;
        }
        BITMAPINFO bi = marvane_test::TopDown32(w, h);
        StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, noise.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
        int page = EndPage(dc);
        DWORD e = GetLastError();
        int end = EndDoc(dc);
        DeleteDC(dc);
        if (page != SP_OUTOFDISK)
            return 3;
        if (e != ERROR_DISK_FULL)
            return 4;
        if (end != SP_ERROR)
            return 5;
        return Entries(dir) == 0 ? 0 : 6;
    });
    EXPECT_EQ(r, 0);
}

TEST(PdfDocument, UnwritableFolderRefused) {
    TempDir tmp;
    std::string dir = tmp / "locked";
    std::filesystem::create_directory(dir);
    chmod(dir.c_str(), 0555);
    chmod(tmp.path().c_str(), 0777);
    int r = marvane_test::RunUnprivileged([&] {
        DEVMODEA m = Mode(DMPAPER_A5, DMORIENT_PORTRAIT, 150);
        HDC dc = Printer(&m);
        if (!dc)
            return 2;
        SetLastError(0);
        int job = Start(dc, dir + "/x.pdf");
        DWORD e = GetLastError();
        DeleteDC(dc);
        if (job != SP_ERROR)
            return 3;
        return e == ERROR_ACCESS_DENIED ? 0 : 4;
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Entries(dir), 0u);
}

} // namespace
