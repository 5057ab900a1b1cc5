#pragma once
// Reads back the PDF files the printer writes: the cross-reference table (every offset must
// land on its object), the page tree and each page's image, inflated with zlib.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

namespace marvane_test {

struct PdfImage {
    int obj = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
};

class PdfReader {
public:
    // Parses the file; failures are reported as test failures and leave ok() false.
    explicit PdfReader(std::string data) : d_(std::move(data)) { ok_ = Parse(); }
    bool ok() const { return ok_; }
    size_t PageCount() const { return pages_.size(); }
    // The object number of page i's image.
    int ImageOf(size_t i) const { return images_.at(i); }
    std::string Title() const { return title_; }
    std::string MediaBox(size_t i) const { return Value(Object(pages_.at(i)), "/MediaBox"); }

    // The image of page i, decompressed.
    PdfImage Image(size_t i) const {
        PdfImage img;
        img.obj = images_.at(i);
        std::string dict = Object(img.obj);
        img.width = std::atoi(Value(dict, "/Width").c_str());
        img.height = std::atoi(Value(dict, "/Height").c_str());
        EXPECT_NE(dict.find("/Filter /FlateDecode"), std::string::npos);
        EXPECT_NE(dict.find("/ColorSpace /DeviceRGB"), std::string::npos);
        size_t length = size_t(std::atoll(Resolve(Value(dict, "/Length")).c_str()));
        size_t start = d_.find("stream\n", offsets_.at(img.obj));
        if (start == std::string::npos) {
            ADD_FAILURE() << "no stream in image " << img.obj;
            return img;
        }
        start += 7;
        EXPECT_EQ(d_.compare(start + length, 10, "\nendstream"), 0) << "stream length";
        std::vector<unsigned char> raw(size_t(img.width) * img.height * 3);
        uLongf n = uLongf(raw.size());
        int r = uncompress(raw.data(), &n, reinterpret_cast<const Bytef*>(d_.data() + start),
                           uLong(length));
        EXPECT_EQ(r, Z_OK);
        EXPECT_EQ(n, raw.size());
        img.pixels.resize(size_t(img.width) * img.height);
        for (size_t p = 0; p < img.pixels.size(); ++p)
            img.pixels[p] =
                (uint32_t(raw[p * 3]) << 16) | (uint32_t(raw[p * 3 + 1]) << 8) | raw[p * 3 + 2];
        return img;
    }

private:
    // The text of object n between "obj" and "endobj" (streams included).
    std::string Object(int n) const {
        auto it = offsets_.find(n);
        if (it == offsets_.end())
            return std::string();
        size_t end = d_.find("endobj", it->second);
        return d_.substr(it->second, end - it->second);
    }
    // The value after key in a dictionary text: a reference "n 0 R", a number, a name or an array.
    static std::string Value(const std::string& dict, const std::string& key) {
        size_t at = dict.find(key + " ");
        if (at == std::string::npos)
            at = dict.find(key + "[");
        if (at == std::string::npos)
            return std::string();
        at += key.size();
        while (dict[at] == ' ')
            ++at;
        if (dict[at] == '[')
            return dict.substr(at, dict.find(']', at) + 1 - at);
        size_t end = dict.find_first_of("/>\n", at + 1);
        std::string v = dict.substr(at, end - at);
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        return v;
    }
    static int Ref(const std::string& v) { return std::atoi(v.c_str()); }
    std::string Resolve(const std::string& v) const {
        if (v.size() > 2 && v.compare(v.size() - 2, 2, " R") == 0) {
            std::string o = Object(Ref(v));
            size_t at = o.find("obj\n");
            return at == std::string::npos ? std::string() : o.substr(at + 4);
        }
        return v;
    }

    void Check(bool cond, const char* what) {
        if (!cond) {
            ADD_FAILURE() << "PDF: " << what;
            good_ = false;
        }
    }

    bool Parse() {
        if (d_.compare(0, 8, "%PDF-1.4") != 0) {
            ADD_FAILURE() << "no PDF header";
            return false;
        }
        size_t sx = d_.rfind("startxref\n");
        if (sx == std::string::npos || d_.compare(d_.size() - 6, 6, "%%EOF\n") != 0) {
            ADD_FAILURE() << "no startxref or end marker";
            return false;
        }
        size_t xref = size_t(std::atoll(d_.c_str() + sx + 10));
        if (d_.compare(xref, 5, "xref\n") != 0) {
            ADD_FAILURE() << "startxref does not point at the table";
            return false;
        }
        size_t at = xref + 5;
        int first = 0, count = 0;
        if (std::sscanf(d_.c_str() + at, "%d %d", &first, &count) != 2 || first != 0) {
            ADD_FAILURE() << "bad xref subsection";
            return false;
        }
        at = d_.find('\n', at) + 1;
        for (int i = 0; i < count; ++i, at += 20) {
            std::string e = d_.substr(at, 20);
            if (e.size() != 20 || e[18] != ' ' || e[19] != '\n') {
                ADD_FAILURE() << "xref entry " << i << " is not 20 bytes";
                return false;
            }
            if (i == 0) {
                Check(e == "0000000000 65535 f \n", "free list head");
                continue;
            }
            Check(e[17] == 'n', "entry in use");
            size_t off = size_t(std::atoll(e.c_str()));
            std::string head = std::to_string(i) + " 0 obj\n";
            if (d_.compare(off, head.size(), head) != 0) {
                ADD_FAILURE() << "xref offset of object " << i << " is wrong";
                return false;
            }
            offsets_[i] = off;
        }
        std::string trailer = d_.substr(d_.find("trailer", at));
        Check(std::atoi(Value(trailer, "/Size").c_str()) == count, "trailer size");
        std::string catalog = Object(Ref(Value(trailer, "/Root")));
        Check(catalog.find("/Type /Catalog") != std::string::npos, "catalogue");
        std::string info = Object(Ref(Value(trailer, "/Info")));
        size_t t = info.find("/Title (");
        if (t != std::string::npos)
            title_ = info.substr(t + 8, info.find(") /Producer") - t - 8);
        int treeObj = Ref(Value(catalog, "/Pages"));
        std::string tree = Object(treeObj);
        Check(tree.find("/Type /Pages") != std::string::npos, "page tree");
        std::string kids = Value(tree, "/Kids");
        for (size_t k = 1; k < kids.size();) {
            size_t r = kids.find(" 0 R", k);
            if (r == std::string::npos)
                break;
            pages_.push_back(std::atoi(kids.c_str() + k));
            k = r + 4;
        }
        Check(std::atoi(Value(tree, "/Count").c_str()) == int(pages_.size()), "page count");
        for (int p : pages_) {
            std::string page = Object(p);
            Check(page.find("/Type /Page ") != std::string::npos, "page type");
            Check(Ref(Value(page, "/Parent")) == treeObj, "page parent");
            size_t im = page.find("/Im0 ");
            images_.push_back(im == std::string::npos ? 0 : std::atoi(page.c_str() + im + 5));
            std::string content = Object(Ref(Value(page, "/Contents")));
            Check(content.find("/Im0 Do") != std::string::npos, "page content");
        }
        return good_;
    }

    std::string d_;
    bool ok_ = false;
    bool good_ = true;
    std::map<int, size_t> offsets_;
    std::vector<int> pages_, images_;
    std::string title_;
};

} // namespace marvane_test
