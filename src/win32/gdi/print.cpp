// Printer contexts and print jobs. The one printer of this system writes each document as a PDF
// file: every page is drawn by the drawing engine into a bitmap at the printer's resolution and
// stored in the file as an RGB image compressed with zlib.
#include "gdi_internal.h"
#include "print_internal.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/paths.h"
#include "win32/print.h"
#include "win32/shell.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace marvane::gdi {

namespace {

struct Paper {
    short id;
    int width, height; // tenths of a millimetre, portrait
};
constexpr Paper kPapers[] = {{DMPAPER_LETTER, 2159, 2794},
                             {DMPAPER_LEGAL, 2159, 3556},
                             {DMPAPER_A3, 2970, 4200},
                             {DMPAPER_A4, 2100, 2970},
                             {DMPAPER_A5, 1480, 2100}};

constexpr int kDefaultDpi = 300;

int Resolution(short quality) {
    switch (quality) {
    case DMRES_DRAFT:
    case DMRES_LOW:
        return 150;
    case DMRES_MEDIUM:
        return 300;
    case DMRES_HIGH:
        return 600;
    }
    if (quality <= 0)
        return kDefaultDpi;
    return quality < 225 ? 150 : quality < 450 ? 300 : 600;
}

// Writes the file of a print job and keeps track of its object offsets.
class PdfWriter {
public:
    ~PdfWriter() { Close(); }
    bool Open(int fd) {
        f_ = fdopen(fd, "wb");
        if (!f_) {
            ::close(fd);
            return false;
        }
        offsets_.assign(1, 0);
        Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        return Ok();
    }
    void Close() {
        if (f_)
            std::fclose(f_);
        f_ = nullptr;
    }
    // Flushes and closes; false (with errno) when anything failed to reach the file.
    bool Finish() {
        bool ok = Ok() && std::fflush(f_) == 0 && fsync(fileno(f_)) == 0;
        int e = errno;
        bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        errno = e;
        return ok && closed;
    }
    int Reserve() {
        offsets_.push_back(0);
        return int(offsets_.size()) - 1;
    }
    void Begin(int obj) {
        offsets_[size_t(obj)] = pos_;
        Put(std::to_string(obj) + " 0 obj\n");
    }
    void Put(const std::string& s) { Write(s.data(), s.size()); }
    void Write(const void* p, size_t n) {
        if (failed_)
            return;
        if (std::fwrite(p, 1, n, f_) != n) {
            failed_ = true;
            error_ = errno;
        }
        pos_ += n;
    }
    bool Ok() const { return !failed_; }
    int Error() const { return error_; }
    uint64_t Pos() const { return pos_; }
    size_t Objects() const { return offsets_.size(); }
    uint64_t Offset(size_t i) const { return offsets_[i]; }

private:
    std::FILE* f_ = nullptr;
    uint64_t pos_ = 0;
    std::vector<uint64_t> offsets_; // by object number; 0 is the free list head
    bool failed_ = false;
    int error_ = 0;
};

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string PdfText(const std::string& s) {
    std::string out = "(";
    for (unsigned char c : s) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        if (c < 32) {
            char b[8];
            std::snprintf(b, sizeof b, "\\%03o", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out + ")";
}

std::atomic<int> g_jobs{0};
std::atomic<unsigned> g_temps{0};

} // namespace

struct Printer {
    std::string name;
    bool info = false;
    DEVMODEA mode{};
    int dpi = kDefaultDpi;
    int width = 0, height = 0;     // pixels
    int widthMm = 0, heightMm = 0; // tenths of a millimetre
    std::vector<uint32_t> page;
    // the job
    bool inDoc = false, inPage = false;
    int job = 0;
    ABORTPROC abort = nullptr;
    std::string output, temp, title;
    std::unique_ptr<PdfWriter> pdf;
    std::vector<std::pair<int, int>> pages; // content and image objects of each page
    ~Printer() { Discard(); }
    void Discard() {
        pdf.reset();
        if (!temp.empty())
            ::unlink(temp.c_str());
        temp.clear();
        pages.clear();
        inDoc = inPage = false;
    }
};

namespace {

bool IsOurPrinter(const char* name) {
    return name && strcasecmp(name, MARVANE_PDF_PRINTER) == 0;
}

void DefaultMode(DEVMODEA& m) {
    m = DEVMODEA{};
    std::snprintf(reinterpret_cast<char*>(m.dmDeviceName), sizeof m.dmDeviceName, "%s",
                  MARVANE_PDF_PRINTER);
    m.dmSpecVersion = DM_SPECVERSION;
    m.dmDriverVersion = 0x0100;
    m.dmSize = sizeof(DEVMODEA);
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION |
                 DM_COLLATE | DM_COLOR;
    m.dmOrientation = DMORIENT_PORTRAIT;
    m.dmPaperSize = DMPAPER_A4;
    m.dmCopies = 1;
    m.dmPrintQuality = kDefaultDpi;
    m.dmYResolution = kDefaultDpi;
    m.dmColor = DMCOLOR_COLOR;
    m.dmCollate = DMCOLLATE_TRUE;
    m.dmDuplex = DMDUP_SIMPLEX;
}

// Takes the fields a caller's mode sets over the defaults and works out the page.
void ApplyMode(Printer& p, const DEVMODEA* in) {
    DefaultMode(p.mode);
    if (in && in->dmSize >= offsetof(DEVMODEA, dmFormName)) {
        DWORD f = in->dmFields;
        if ((f & DM_ORIENTATION) &&
            (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
            p.mode.dmOrientation = in->dmOrientation;
        if (f & DM_PAPERSIZE)
            for (const Paper& k : kPapers)
                if (k.id == in->dmPaperSize)
                    p.mode.dmPaperSize = in->dmPaperSize;
        if ((f & DM_PAPERLENGTH) && (f & DM_PAPERWIDTH) && in->dmPaperLength >= 100 &&
            in->dmPaperWidth >= 100) {
            p.mode.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
            p.mode.dmPaperLength = std::min<short>(in->dmPaperLength, 10000);
            p.mode.dmPaperWidth = std::min<short>(in->dmPaperWidth, 10000);
        }
        if ((f & DM_COPIES) && in->dmCopies >= 1)
            p.mode.dmCopies = std::min<short>(in->dmCopies, 9999);
        if (f & DM_PRINTQUALITY)
            p.mode.dmPrintQuality = short(Resolution(in->dmPrintQuality));
        p.mode.dmYResolution = p.mode.dmPrintQuality;
        if ((f & DM_COLLATE) &&
            (in->dmCollate == DMCOLLATE_FALSE || in->dmCollate == DMCOLLATE_TRUE))
            p.mode.dmCollate = in->dmCollate;
        if ((f & DM_COLOR) && (in->dmColor == DMCOLOR_MONOCHROME || in->dmColor == DMCOLOR_COLOR))
            p.mode.dmColor = in->dmColor;
    }
    int w = 2100, h = 2970;
    if (p.mode.dmFields & DM_PAPERLENGTH) {
        w = p.mode.dmPaperWidth;
        h = p.mode.dmPaperLength;
    } else {
        for (const Paper& k : kPapers)
            if (k.id == p.mode.dmPaperSize) {
                w = k.width;
                h = k.height;
            }
    }
    if (p.mode.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(w, h);
    p.dpi = p.mode.dmPrintQuality;
    p.widthMm = w;
    p.heightMm = h;
    p.width = int((int64_t(w) * p.dpi + 127) / 254);
    p.height = int((int64_t(h) * p.dpi + 127) / 254);
}

// The context of a printer job, or null with the last error set.
std::shared_ptr<DC> PrinterDC(HDC hdc) {
    auto dc = DCOf(hdc);
    if (dc && !dc->printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return dc;
}

int Refuse(DWORD err, int v = SP_ERROR) {
    SetLastError(err);
    return v;
}

// The file a document without lpszOutput goes to: its name in the documents folder, with a
// number added when that name is taken.
std::string DefaultOutput(const std::string& title) {
    char dir[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, dir) != S_OK)
        return std::string();
    std::string base;
    for (char c : title)
        base += (c == '/' || c == '\\' || (unsigned char)c < 32 || c == ':') ? '_' : c;
    while (!base.empty() && (base.back() == ' ' || base.back() == '.'))
        base.pop_back();
    if (base.empty() || base == "." || base == "..")
        base = "Document";
    if (base.size() > 200)
        base.resize(200);
    std::string d = dir;
    std::string path = d + "/" + base + ".pdf";
    for (int n = 2; ::access(path.c_str(), F_OK) == 0 && n < 10000; ++n)
        path = d + "/" + base + " (" + std::to_string(n) + ").pdf";
    return path;
}

// Adds the current page to the file: its image, the image's length and the page's content.
bool WritePage(Printer& p) {
    PdfWriter& w = *p.pdf;
    int image = w.Reserve(), length = w.Reserve(), content = w.Reserve();
    w.Begin(image);
    w.Put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
          std::to_string(p.height) +
          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
          std::to_string(length) + " 0 R >>\nstream\n");
    uint64_t start = w.Pos();
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    std::vector<unsigned char> row(size_t(p.width) * 3), out(1 << 16);
    for (int y = 0; y < p.height; ++y) {
        const uint32_t* src = p.page.data() + size_t(y) * p.width;
        for (int x = 0; x < p.width; ++x) {
            row[size_t(x) * 3] = (src[x] >> 16) & 0xFF;
            row[size_t(x) * 3 + 1] = (src[x] >> 8) & 0xFF;
            row[size_t(x) * 3 + 2] = src[x] & 0xFF;
        }
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        int flush = y + 1 == p.height ? Z_FINISH : Z_NO_FLUSH;
        int r;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            r = deflate(&z, flush);
            w.Write(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    }
    deflateEnd(&z);
    uint64_t size = w.Pos() - start;
    w.Put("\nendstream\nendobj\n");
    w.Begin(length);
    w.Put(std::to_string(size) + "\nendobj\n");
    std::string draw = "q\n" + Num(p.width * 72.0 / p.dpi) + " 0 0 " +
                       Num(p.height * 72.0 / p.dpi) + " 0 0 cm\n/Im0 Do\nQ\n";
    w.Begin(content);
    w.Put("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
          "endstream\nendobj\n");
    p.pages.emplace_back(content, image);
    return w.Ok();
}

// The page tree (each copy of each page), the catalogue, the cross-reference table and trailer.
void WriteEnd(Printer& p) {
    PdfWriter& w = *p.pdf;
    int copies = std::max<int>(1, p.mode.dmCopies);
    std::vector<size_t> order;
    for (int c = 0; c < copies && p.mode.dmCollate == DMCOLLATE_TRUE; ++c)
        for (size_t i = 0; i < p.pages.size(); ++i)
            order.push_back(i);
    for (size_t i = 0; i < p.pages.size() && p.mode.dmCollate != DMCOLLATE_TRUE; ++i)
        for (int c = 0; c < copies; ++c)
            order.push_back(i);
    int catalog = w.Reserve(), tree = w.Reserve();
    std::string box =
        "[0 0 " + Num(p.width * 72.0 / p.dpi) + " " + Num(p.height * 72.0 / p.dpi) + "]";
    std::string kids;
    for (size_t i : order) {
        int obj = w.Reserve();
        w.Begin(obj);
        w.Put("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox " + box +
              " /Resources << /XObject << /Im0 " + std::to_string(p.pages[i].second) +
              " 0 R >> >> /Contents " + std::to_string(p.pages[i].first) + " 0 R >>\nendobj\n");
        kids += (kids.empty() ? "" : " ") + std::to_string(obj) + " 0 R";
    }
    w.Begin(tree);
    w.Put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(order.size()) +
          " >>\nendobj\n");
    w.Begin(catalog);
    w.Put("<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>\nendobj\n");
    int info = w.Reserve();
    w.Begin(info);
    w.Put("<< /Title " + PdfText(p.title) + " /Producer (Marvane) >>\nendobj\n");
    uint64_t xref = w.Pos();
    w.Put("xref\n0 " + std::to_string(w.Objects()) + "\n0000000000 65535 f \n");
    for (size_t i = 1; i < w.Objects(); ++i) {
        char line[24];
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", (unsigned long long)w.Offset(i));
        w.Put(line);
    }
    w.Put("trailer\n<< /Size " + std::to_string(w.Objects()) + " /Root " + std::to_string(catalog) +
          " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n");
}

int DiskFailure(int err, const std::string& path = std::string()) {
    SetLastError(marvane::files::ErrnoToWin32(err, path));
    return err == ENOSPC || err == EDQUOT ? SP_OUTOFDISK : SP_ERROR;
}

// Ends the open page and writes it to the document: 1, or the failure (the job discarded).
int ClosePage(HDC hdc, Printer& p) {
    p.inPage = false;
    SetSurfaceDCSurface(hdc, Surface{});
    if (!WritePage(p)) {
        int e = p.pdf->Error();
        p.Discard();
        return DiskFailure(e ? e : ENOMEM);
    }
    return 1;
}

} // namespace

std::vector<std::string> PrinterNames() {
    return {MARVANE_PDF_PRINTER};
}

bool PrinterMode(const char* name, const DEVMODEA* in, DEVMODEA* out) {
    if (!IsOurPrinter(name))
        return false;
    Printer p;
    ApplyMode(p, in);
    *out = p.mode;
    return true;
}

int PrinterCaps(const Printer& p, int index, bool* known) {
    *known = true;
    switch (index) {
    case TECHNOLOGY:
        return DT_RASPRINTER;
    case HORZRES:
    case PHYSICALWIDTH:
        return p.width;
    case VERTRES:
    case PHYSICALHEIGHT:
        return p.height;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    case HORZSIZE:
        return (p.widthMm + 5) / 10;
    case VERTSIZE:
        return (p.heightMm + 5) / 10;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return p.dpi;
    case BITSPIXEL:
        return 24;
    case ASPECTX:
    case ASPECTY:
        return p.dpi;
    case ASPECTXY:
        return int(p.dpi * 1.41421356 + 0.5);
    case RASTERCAPS:
        return RC_BITBLT | RC_BANDING | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB;
    case VREFRESH:
    case DESKTOPHORZRES:
    case DESKTOPVERTRES:
        return index == VREFRESH ? 0 : index == DESKTOPHORZRES ? p.width : p.height;
    }
    *known = false;
    return 0;
}

HDC CreatePrinterContext(LPCSTR device, const void* devmode, bool info) {
    if (!IsOurPrinter(device)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto p = std::make_shared<Printer>();
    p->name = MARVANE_PDF_PRINTER;
    p->info = info;
    ApplyMode(*p, static_cast<const DEVMODEA*>(devmode));
    HDC h = CreateSurfaceDC(Surface{}, POINT{0, 0});
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Guard g(Lock());
    DCOf(h)->printer = std::move(p);
    SetLastError(ERROR_SUCCESS);
    return h;
}

} // namespace marvane::gdi

using namespace marvane::gdi;

extern "C" {

HDC WINAPI CreateICA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* pdm) {
    if (!device || strcasecmp(device, "DISPLAY") == 0 ||
        (driver && strcasecmp(driver, "DISPLAY") == 0))
        return CreateDCA(driver ? driver : "DISPLAY", device, port, pdm);
    return CreatePrinterContext(device, pdm, true);
}

int WINAPI StartDocA(HDC hdc, const DOCINFOA* di) {
    Guard g(Lock());
    auto dc = PrinterDC(hdc);
    if (!dc)
        return SP_ERROR;
    Printer& p = *dc->printer;
    if (!di || di->cbSize < int(offsetof(DOCINFOA, lpszDatatype)))
        return Refuse(ERROR_INVALID_PARAMETER);
    if (p.info)
        return Refuse(ERROR_INVALID_HANDLE);
    if (p.inDoc)
        return Refuse(ERROR_INVALID_PARAMETER);
    p.title = di->lpszDocName ? di->lpszDocName : "";
    std::string out;
    if (di->lpszOutput && *di->lpszOutput) {
        DWORD err = 0;
        if (!marvane::paths::ToNative(di->lpszOutput, out, &err))
            return Refuse(err);
    } else {
        out = DefaultOutput(p.title);
        if (out.empty())
            return Refuse(ERROR_PATH_NOT_FOUND);
    }
    // The document is written beside its place under a name of its own and takes its place at
    // EndDoc, so that an abandoned job leaves nothing behind.
    size_t slash = out.rfind('/');
    std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    if (base.empty())
        return Refuse(ERROR_INVALID_NAME);
    std::string temp = dir + (slash == std::string::npos ? "/" : "") + "." + base + "." +
                       std::to_string(getpid()) + "-" + std::to_string(++g_temps) + ".part";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return DiskFailure(errno, temp);
    p.temp = temp;
    p.output = out;
    p.pdf = std::make_unique<PdfWriter>();
    if (!p.pdf->Open(fd)) {
        int e = errno;
        p.Discard();
        return DiskFailure(e);
    }
    p.inDoc = true;
    p.job = ++g_jobs;
    SetLastError(ERROR_SUCCESS);
    return p.job;
}

int WINAPI StartPage(HDC hdc) {
    Guard g(Lock());
    auto dc = PrinterDC(hdc);
    if (!dc)
        return SP_ERROR;
    Printer& p = *dc->printer;
    if (!p.inDoc || p.inPage)
        return Refuse(ERROR_INVALID_PARAMETER);
    try {
        p.page.assign(size_t(p.width) * p.height, 0xFFFFFFu);
    } catch (const std::bad_alloc&) {
        return Refuse(ERROR_NOT_ENOUGH_MEMORY, SP_OUTOFMEMORY);
    }
    SetSurfaceDCSurface(hdc, Surface{p.page.data(), p.width, p.height, p.width});
    p.inPage = true;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    std::unique_lock<std::recursive_mutex> g(Lock());
    auto dc = PrinterDC(hdc);
    if (!dc)
        return SP_ERROR;
    std::shared_ptr<Printer> p = dc->printer;
    if (!p->inPage)
        return Refuse(ERROR_INVALID_PARAMETER);
    if (int r = ClosePage(hdc, *p); r != 1)
        return r;
    ABORTPROC abort = p->abort;
    g.unlock();
    if (abort && !abort(hdc, 0)) {
        g.lock();
        p->Discard();
        return Refuse(ERROR_PRINT_CANCELLED, SP_APPABORT);
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}

int WINAPI EndDoc(HDC hdc) {
    Guard g(Lock());
    auto dc = PrinterDC(hdc);
    if (!dc)
        return SP_ERROR;
    Printer& p = *dc->printer;
    if (!p.inDoc)
        return Refuse(ERROR_INVALID_PARAMETER);
    if (p.inPage) { // a page left open is added
        if (int r = ClosePage(hdc, p); r != 1)
            return r;
    }
    WriteEnd(p);
    int e = p.pdf->Error();
    bool ok = p.pdf->Ok() && p.pdf->Finish();
    if (!ok) {
        e = e ? e : errno;
        p.Discard();
        return DiskFailure(e);
    }
    p.pdf.reset();
    if (::rename(p.temp.c_str(), p.output.c_str()) != 0) {
        e = errno;
        p.Discard();
        return DiskFailure(e);
    }
    p.temp.clear();
    p.Discard();
    p.page.clear();
    p.page.shrink_to_fit();
    SetLastError(ERROR_SUCCESS);
    return 1;
}

int WINAPI AbortDoc(HDC hdc) {
    Guard g(Lock());
    auto dc = PrinterDC(hdc);
    if (!dc)
        return SP_ERROR;
    Printer& p = *dc->printer;
    if (!p.inDoc)
        return Refuse(ERROR_INVALID_PARAMETER);
    if (p.inPage)
        SetSurfaceDCSurface(hdc, Surface{});
    p.Discard();
    SetLastError(ERROR_SUCCESS);
    return 1;
}

int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
    Guard g(Lock());
    auto dc = PrinterDC(hdc);
    if (!dc)
        return SP_ERROR;
    dc->printer->abort = proc;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL WINAPI GetDefaultPrinterA(LPSTR buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD need = DWORD(std::strlen(MARVANE_PDF_PRINTER) + 1);
    if (!buffer || *size < need) {
        *size = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, MARVANE_PDF_PRINTER, need);
    *size = need;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
