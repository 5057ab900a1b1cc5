// Text: faces matched by fontconfig, glyphs rendered by FreeType, and the text calls.
#include "gdi_internal.h"
#include "gdi_text.h"
#include "win32/kernel/utf8.h"

#include <cmath>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <map>
#include <string>
#include <unordered_map>

namespace marvane::gdi {

namespace {

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

} // namespace

bool FontconfigReady() {
    static bool inited = [] {
        if (!FcInit())
            return false;
        std::atexit([] { FcFini(); }); // hands fontconfig's caches back at exit
        return true;
    }();
    return inited;
}

namespace {

struct Match {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// fontconfig lookup of a face name, weight and slant (cached: matching is slow).
bool MatchFace(const std::string& family, int lfWeight, bool italic, Match& out) {
    static std::map<std::tuple<std::string, int, bool>, Match> cache;
    auto key = std::make_tuple(family, lfWeight, italic);
    auto it = cache.find(key);
    if (it != cache.end()) {
        out = it->second;
        return true;
    }
    if (!FontconfigReady())
        return false;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(
        pat, FC_FAMILY,
        reinterpret_cast<const FcChar8*>(family.empty() ? "Liberation Sans" : family.c_str()));
    int w = lfWeight <= 0 ? 400 : lfWeight;
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::min(w, 1000)));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m)
        return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(m, FC_INDEX, 0, &out.index);
        FcPatternGetInteger(m, FC_WEIGHT, 0, &out.weight);
        FcPatternGetInteger(m, FC_SLANT, 0, &out.slant);
        cache[key] = out;
    }
    FcPatternDestroy(m);
    return ok;
}

uint32_t Blend(uint32_t d, uint32_t c, unsigned a) {
    if (a >= 255)
        return c;
    unsigned ia = 255 - a;
    uint32_t r = (((d >> 16) & 0xFF) * ia + ((c >> 16) & 0xFF) * a + 127) / 255;
    uint32_t g = (((d >> 8) & 0xFF) * ia + ((c >> 8) & 0xFF) * a + 127) / 255;
    uint32_t b = ((d & 0xFF) * ia + (c & 0xFF) * a + 127) / 255;
    return r << 16 | g << 8 | b;
}

} // namespace

FontFace::~FontFace() {
    if (face)
        FT_Done_Face(face);
}

const Glyph& FontFace::Get(char32_t cp) {
    auto it = glyphs.find(cp);
    if (it != glyphs.end())
        return it->second;
    Glyph g;
    FT_UInt idx = FT_Get_Char_Index(face, cp);
    FT_Int32 flags = mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL;
    if (cp == '\t' || cp == '\r' || cp == '\n')
        idx = FT_Get_Char_Index(face, ' ');
    if (FT_Load_Glyph(face, idx, flags) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_GlyphSlot_Embolden(slot);
        g.advance = int((slot->advance.x + 32) >> 6);
        if (cp != ' ' && cp != '\t' && cp != '\r' && cp != '\n' &&
            FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            g.w = int(bm.width);
            g.h = int(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.cov.resize(size_t(g.w) * g.h);
            for (int y = 0; y < g.h; ++y) {
                const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
                for (int x = 0; x < g.w; ++x)
                    g.cov[size_t(y) * g.w + x] = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                                     ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255
                                                     : row[x];
            }
        }
    }
    return glyphs.emplace(cp, std::move(g)).first->second;
}

std::shared_ptr<FontFace> Realize(const LOGFONTA& lf) {
    static std::map<std::string, std::weak_ptr<FontFace>> cache;
    std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONTA, lfFaceName));
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
    key += name;
    auto it = cache.find(key);
    if (it != cache.end())
        if (auto f = it->second.lock())
            return f;
    Match m;
    if (!Library() || !MatchFace(name, lf.lfWeight, lf.lfItalic != 0, m))
        return nullptr;
    auto f = std::make_shared<FontFace>();
    if (FT_New_Face(Library(), m.file.c_str(), m.index, &f->face) != 0) {
        f->face = nullptr;
        return nullptr;
    }
    FT_Face face = f->face;
    double units = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double winAsc = os2 ? os2->usWinAscent : face->ascender;
    double winDesc = os2 ? os2->usWinDescent : -face->descender;
    if (winAsc + winDesc <= 0) {
        winAsc = units * 0.9;
        winDesc = units * 0.2;
    }
    double ppem;
    if (lf.lfHeight > 0)
        ppem = lf.lfHeight * units / (winAsc + winDesc);
    else if (lf.lfHeight < 0)
        ppem = -double(lf.lfHeight);
    else
        ppem = 12.0;
    ppem = std::min(ppem, 2048.0);
    double avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : units / 2;
    double xppem = ppem;
    if (lf.lfWidth > 0)
        xppem = std::min(2048.0, lf.lfWidth * units / avgUnits);
    f->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    FT_Set_Char_Size(face, FT_F26Dot6(std::lround(xppem * 64)), FT_F26Dot6(std::lround(ppem * 64)),
                     72, 72);
    bool wantBold = lf.lfWeight >= FW_SEMIBOLD;
    f->embolden = wantBold && m.weight < FC_WEIGHT_DEMIBOLD;
    if (lf.lfItalic && m.slant == FC_SLANT_ROMAN) {
        FT_Matrix shear{0x10000, FT_Fixed(0.21 * 0x10000), 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
    }
    double sy = ppem / units, sx = xppem / units;
    f->ascent = int(std::lround(winAsc * sy));
    f->descent = int(std::lround(winDesc * sy));
    if (lf.lfHeight > 0)
        f->descent = lf.lfHeight - f->ascent;
    f->height = f->ascent + f->descent;
    f->internalLeading = std::max(0, f->height - int(std::lround(ppem)));
    int lineGap = int(std::lround((face->ascender - face->descender + (os2 ? 0 : 0)) * sy));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (hhea)
        lineGap = int(std::lround((hhea->Ascender - hhea->Descender + hhea->Line_Gap) * sy));
    f->externalLeading = std::max(0, lineGap - f->height);
    f->aveWidth = int(std::lround(avgUnits * sx));
    f->maxWidth = int(std::lround(face->max_advance_width * sx));
    f->weight = lf.lfWeight <= 0 ? FW_NORMAL : int(lf.lfWeight);
    f->fixed = FT_IS_FIXED_WIDTH(face);
    f->underlinePos = int(std::lround(-face->underline_position * sy));
    f->underlineThick = std::max(1, int(std::lround(face->underline_thickness * sy)));
    f->strikePos = os2 ? int(std::lround(os2->yStrikeoutPosition * sy)) : f->ascent / 3;
    f->strikeThick =
        os2 ? std::max(1, int(std::lround(os2->yStrikeoutSize * sy))) : f->underlineThick;
    f->family = face->family_name ? face->family_name : name;
    f->lf = lf;
    cache[key] = f;
    return f;
}

FontFace* FaceOf(DCState& st) {
    std::shared_ptr<Font> font = st.font;
    if (!font)
        font = FindAs<Font>(GetStockObject(SYSTEM_FONT), Kind::Font);
    if (!font)
        return nullptr;
    if (!font->face)
        font->face = Realize(font->lf);
    return font->face.get();
}

std::u32string Decode(const char* s, size_t n) {
    std::u32string out;
    size_t i = 0;
    while (i < n) {
        size_t used = 0;
        char32_t cp = utf8::Decode(s + i, n - i, &used);
        if (used == 0)
            used = 1;
        if (cp == utf8::kReplacement && used == 1 && static_cast<unsigned char>(s[i]) >= 0x80)
            cp = static_cast<unsigned char>(s[i]); // a lone byte reads as Latin-1
        out.push_back(cp);
        i += used;
    }
    return out;
}

int Measure(FontFace& f, const std::u32string& text) {
    int w = 0;
    for (char32_t c : text)
        w += f.Get(c).advance;
    return w;
}

void DrawGlyphs(Target& t, FontFace& f, int x, int baseline, const std::u32string& text,
                const int* advances, uint32_t color, const RECT* clip) {
    RECT lim = t.box;
    if (clip)
        lim = RECT{std::max(lim.left, clip->left), std::max(lim.top, clip->top),
                   std::min(lim.right, clip->right), std::min(lim.bottom, clip->bottom)};
    int pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = f.Get(text[i]);
        int gx = pen + g.left, gy = baseline - g.top;
        RECT gr{gx, gy, gx + g.w, gy + g.h};
        gr = RECT{std::max(gr.left, lim.left), std::max(gr.top, lim.top),
                  std::min(gr.right, lim.right), std::min(gr.bottom, lim.bottom)};
        if (gr.left < gr.right && gr.top < gr.bottom) {
            ForEachClipped(t, gr, [&](const RECT& p) {
                for (int y = p.top; y < p.bottom; ++y) {
                    uint32_t* row = t.s.Row(y);
                    const uint8_t* cov = &g.cov[size_t(y - gy) * g.w];
                    for (int xx = p.left; xx < p.right; ++xx) {
                        unsigned a = cov[xx - gx];
                        if (!a)
                            continue;
                        if (t.mono)
                            row[xx] = a >= 128 ? color : row[xx];
                        else
                            row[xx] = Blend(row[xx], color, a);
                    }
                }
            });
        }
        pen += advances ? advances[i] : g.advance;
    }
}

void FillClipped(Target& t, RECT r, uint32_t color, const RECT* clip) {
    if (clip)
        r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top),
                 std::min(r.right, clip->right), std::min(r.bottom, clip->bottom)};
    FillBox(t, r, color, R2_COPYPEN);
}

// One line of text at a cell position (surface coordinates, top-left of the cell).
void DrawLine(Target& t, const DCState& st, FontFace& f, int x, int top, const std::u32string& text,
              const int* advances, int width, uint32_t color, bool opaque, const RECT* clip,
              const std::vector<size_t>* underlined) {
    if (opaque)
        FillClipped(t, RECT{x, top, x + width, top + f.height}, t.Color(st.bkColor), clip);
    int baseline = top + f.ascent;
    DrawGlyphs(t, f, x, baseline, text, advances, color, clip);
    if (f.lf.lfUnderline)
        FillClipped(t,
                    RECT{x, baseline + f.underlinePos, x + width,
                         baseline + f.underlinePos + f.underlineThick},
                    color, clip);
    if (f.lf.lfStrikeOut)
        FillClipped(
            t, RECT{x, baseline - f.strikePos, x + width, baseline - f.strikePos + f.strikeThick},
            color, clip);
    if (underlined) {
        for (size_t i : *underlined) {
            if (i >= text.size())
                continue;
            int gx = x;
            for (size_t k = 0; k < i; ++k)
                gx += advances ? advances[k] : f.Get(text[k]).advance;
            int w = advances ? advances[i] : f.Get(text[i]).advance;
            FillClipped(t,
                        RECT{gx, baseline + f.underlinePos, gx + w,
                             baseline + f.underlinePos + f.underlineThick},
                        color, clip);
        }
    }
}

void FillTextMetrics(const FontFace& f, TEXTMETRICA* tm) {
    *tm = TEXTMETRICA{};
    tm->tmHeight = f.height;
    tm->tmAscent = f.ascent;
    tm->tmDescent = f.descent;
    tm->tmInternalLeading = f.internalLeading;
    tm->tmExternalLeading = f.externalLeading;
    tm->tmAveCharWidth = f.aveWidth;
    tm->tmMaxCharWidth = f.maxWidth;
    tm->tmWeight = f.weight;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f.lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = f.lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = f.lf.lfStrikeOut ? 1 : 0;
    tm->tmPitchAndFamily = BYTE(TMPF_TRUETYPE | TMPF_VECTOR | (f.fixed ? 0 : TMPF_FIXED_PITCH) |
                                (f.fixed ? FF_MODERN : FF_SWISS));
    tm->tmCharSet = f.lf.lfCharSet;
}

void ReleaseFontCache() {}

} // namespace marvane::gdi

using namespace marvane::gdi;

namespace {

BOOL Bad(DWORD e) {
    SetLastError(e);
    return FALSE;
}

// Text output with alignment, background and optional per-character advances.
BOOL Output(DC& dc, int x, int y, UINT options, const RECT* rect, const char* s, size_t n,
            const INT* dx) {
    DCState& st = dc.st;
    if (n == 0) { // no text: only the opaque rectangle, no font needed
        if (rect && (options & ETO_OPAQUE)) {
            Drawing d(dc);
            Target& t = d.t;
            RECT sr{Coord(rect->left) + t.ox, Coord(rect->top) + t.oy, Coord(rect->right) + t.ox,
                    Coord(rect->bottom) + t.oy};
            FillBox(t, sr, t.Color(st.bkColor), R2_COPYPEN);
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    FontFace* f = FaceOf(st);
    if (!f)
        return Bad(ERROR_INVALID_HANDLE);
    std::u32string text = Decode(s, n);
    std::vector<int> adv;
    if (dx) {
        // one advance per byte: a character takes the sum over its bytes
        size_t i = 0;
        for (size_t k = 0; k < text.size(); ++k) {
            size_t used = 0;
            marvane::utf8::Decode(s + i, n - i, &used);
            if (used == 0)
                used = 1;
            int sum = 0;
            for (size_t b = 0; b < used && i + b < n; ++b)
                sum += dx[i + b];
            adv.push_back(sum);
            i += used;
        }
    }
    int width = 0;
    if (dx)
        for (int a : adv)
            width += a;
    else
        width = Measure(*f, text);
    POINT pos = (st.textAlign & TA_UPDATECP) ? st.pos : POINT{x, y};
    int lx = Coord(pos.x), ly = Coord(pos.y);
    switch (st.textAlign & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT:
        lx -= width;
        break;
    case TA_CENTER:
        lx -= width / 2;
        break;
    }
    if ((st.textAlign & TA_BASELINE) == TA_BASELINE)
        ly -= f->ascent;
    else if (st.textAlign & TA_BOTTOM)
        ly -= f->height;
    Drawing d(dc);
    Target& t = d.t;
    RECT sr{};
    const RECT* clip = nullptr;
    if (rect) {
        sr = RECT{Coord(rect->left) + t.ox, Coord(rect->top) + t.oy, Coord(rect->right) + t.ox,
                  Coord(rect->bottom) + t.oy};
        if (options & ETO_OPAQUE)
            FillBox(t, sr, t.Color(st.bkColor), R2_COPYPEN);
        if (options & ETO_CLIPPED)
            clip = &sr;
    }
    DrawLine(t, st, *f, lx + t.ox, ly + t.oy, text, dx ? adv.data() : nullptr, width,
             t.Color(st.textColor), st.bkMode == OPAQUE, clip, nullptr);
    if (st.textAlign & TA_UPDATECP) {
        int align = st.textAlign & (TA_LEFT | TA_RIGHT | TA_CENTER);
        if (align == TA_LEFT)
            st.pos.x = Coord(int64_t(st.pos.x) + width);
        else if (align == TA_RIGHT)
            st.pos.x = Coord(int64_t(st.pos.x) - width);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

struct DrawLineItem {
    std::u32string text;
    std::vector<size_t> underline;
};

// Removes prefix marks: "&x" underlines x, "&&" is one "&".
void StripPrefix(DrawLineItem& line, UINT fmt) {
    if (fmt & DT_NOPREFIX)
        return;
    std::u32string out;
    std::vector<size_t> under;
    for (size_t i = 0; i < line.text.size(); ++i) {
        char32_t c = line.text[i];
        if (c == U'&' && i + 1 < line.text.size()) {
            ++i;
            if (line.text[i] != U'&' && !(fmt & DT_HIDEPREFIX))
                under.push_back(out.size());
            out.push_back(line.text[i]);
            continue;
        }
        if (c == U'&')
            continue;
        out.push_back(c);
    }
    line.text = std::move(out);
    line.underline = std::move(under);
}

int DrawTextCore(DC& dc, const char* s, int n, RECT* rc, UINT fmt, int tabChars, int lmargin,
                 int rmargin) {
    DCState& st = dc.st;
    FontFace* f = FaceOf(st);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    size_t len = n < 0 ? std::strlen(s) : size_t(n);
    std::u32string all = Decode(s, len);
    RECT r{Coord(rc->left), Coord(rc->top), Coord(rc->right), Coord(rc->bottom)};
    lmargin = Coord(lmargin);
    rmargin = Coord(rmargin);
    r.left += lmargin;
    r.right -= rmargin;
    int avail = r.right - r.left;
    int tabWidth = std::max(1, (tabChars > 0 ? tabChars : 8) * std::max(1, f->aveWidth));
    // logical lines
    std::vector<std::u32string> paras;
    if (fmt & DT_SINGLELINE) {
        std::u32string one;
        for (char32_t c : all)
            if (c != U'\r' && c != U'\n')
                one.push_back(c);
        paras.push_back(one);
    } else {
        std::u32string cur;
        for (size_t i = 0; i < all.size(); ++i) {
            char32_t c = all[i];
            if (c == U'\r' || c == U'\n') {
                paras.push_back(cur);
                cur.clear();
                if (c == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n')
                    ++i;
                continue;
            }
            cur.push_back(c);
        }
        paras.push_back(cur);
    }
    auto widthOf = [&](const std::u32string& t) {
        int w = 0;
        for (char32_t c : t) {
            if (c == U'\t' && (fmt & DT_EXPANDTABS))
                w = (w / tabWidth + 1) * tabWidth;
            else
                w += f->Get(c).advance;
        }
        return w;
    };
    std::vector<DrawLineItem> lines;
    for (auto& p : paras) {
        DrawLineItem item{p, {}};
        StripPrefix(item, fmt);
        if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE) || widthOf(item.text) <= avail) {
            lines.push_back(std::move(item));
            continue;
        }
        // break at spaces; a word wider than the rectangle stays whole on its line
        const std::u32string& t = item.text;
        size_t start = 0;
        while (start < t.size()) {
            size_t end = start, lastBreak = std::u32string::npos;
            while (end < t.size()) {
                if (t[end] == U' ')
                    lastBreak = end;
                if (widthOf(t.substr(start, end - start + 1)) > avail && end > start)
                    break;
                ++end;
            }
            size_t cut = end;
            if (end < t.size() && lastBreak != std::u32string::npos && lastBreak >= start)
                cut = lastBreak;
            if (end < t.size() && cut == start) { // no space: the word runs on to the next space
                cut = t.find(U' ', start);
                if (cut == std::u32string::npos)
                    cut = t.size();
            }
            DrawLineItem li{t.substr(start, cut - start), {}};
            for (size_t u : item.underline)
                if (u >= start && u < cut)
                    li.underline.push_back(u - start);
            while (!li.text.empty() && li.text.back() == U' ')
                li.text.pop_back();
            lines.push_back(std::move(li));
            start = cut;
            while (start < t.size() && t[start] == U' ')
                ++start;
        }
    }
    if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (auto& li : lines) {
            if (widthOf(li.text) <= avail)
                continue;
            std::u32string dots = U"...";
            while (!li.text.empty() && widthOf(li.text + dots) > avail)
                li.text.pop_back();
            li.text += dots;
        }
    }
    int lineH = f->height + ((fmt & DT_EXTERNALLEADING) ? f->externalLeading : 0);
    int total = lineH * int(lines.size());
    int maxW = 0;
    for (auto& li : lines)
        maxW = std::max(maxW, widthOf(li.text));
    if (fmt & DT_CALCRECT) {
        rc->right = rc->left + lmargin + maxW + rmargin;
        if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && maxW < avail && lines.size() > 1)
            rc->right = rc->left + lmargin + maxW + rmargin;
        rc->bottom = rc->top + total;
        SetLastError(ERROR_SUCCESS);
        return total;
    }
    int y = r.top;
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER)
            y = r.top + (r.bottom - r.top - total) / 2;
        else if (fmt & DT_BOTTOM)
            y = r.bottom - total;
    }
    Drawing d(dc);
    Target& t = d.t;
    RECT clipRect{r.left + t.ox - lmargin, r.top + t.oy, r.right + t.ox + rmargin, r.bottom + t.oy};
    const RECT* clip = (fmt & DT_NOCLIP) ? nullptr : &clipRect;
    uint32_t color = t.Color(st.textColor);
    for (auto& li : lines) {
        // tabs expand into advances
        std::vector<int> adv;
        int w = 0;
        for (char32_t c : li.text) {
            int a;
            if (c == U'\t' && (fmt & DT_EXPANDTABS))
                a = (w / tabWidth + 1) * tabWidth - w;
            else
                a = f->Get(c).advance;
            adv.push_back(a);
            w += a;
        }
        int x = r.left;
        if (fmt & DT_CENTER)
            x = r.left + (avail - w) / 2;
        else if (fmt & DT_RIGHT)
            x = r.right - w;
        if (!(fmt & DT_PREFIXONLY))
            DrawLine(t, st, *f, x + t.ox, y + t.oy, li.text, adv.data(), w, color,
                     st.bkMode == OPAQUE, clip, &li.underline);
        else if (!li.underline.empty()) {
            std::u32string blank(li.text.size(), U' ');
            DrawLine(t, st, *f, x + t.ox, y + t.oy, blank, adv.data(), w, color, false, clip,
                     &li.underline);
        }
        y += lineH;
    }
    SetLastError(ERROR_SUCCESS);
    int result = total;
    if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM)))
        result = y - r.top;
    return result;
}

} // namespace

extern "C" {

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->lf = *lf;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    void* h = Insert(f);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HFONT>(h);
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                         DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                         DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                         DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = BYTE(bItalic != 0);
    lf.lfUnderline = BYTE(bUnderline != 0);
    lf.lfStrikeOut = BYTE(bStrikeOut != 0);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    if (pszFaceName)
        std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR s, int c) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (c < 0 || (!s && c > 0))
        return Bad(ERROR_INVALID_PARAMETER);
    return Output(*dc, x, y, 0, nullptr, s ? s : "", size_t(c), nullptr);
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT c,
                        const INT* dx) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if ((!s && c > 0) || c > (1u << 24))
        return Bad(ERROR_INVALID_PARAMETER);
    return Output(*dc, x, y, options, rect, s ? s : "", c, dx);
}

int WINAPI DrawTextExA(HDC hdc, LPSTR text, int n, LPRECT rc, UINT fmt, LPDRAWTEXTPARAMS p) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return 0;
    if (!text || !rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int tab = 8, lm = 0, rm = 0;
    if (p) {
        if (fmt & DT_TABSTOP)
            tab = p->iTabLength;
        lm = p->iLeftMargin;
        rm = p->iRightMargin;
    } else if (fmt & DT_TABSTOP) {
        tab = int((fmt >> 8) & 0xFF);
        fmt &= ~0xFF00u & ~UINT(DT_TABSTOP);
        fmt |= DT_EXPANDTABS;
    }
    int r = DrawTextCore(*dc, text, n, rc, fmt, tab, lm, rm);
    if (p)
        p->uiLengthDrawn = UINT(n < 0 ? std::strlen(text) : size_t(n));
    return r;
}

int WINAPI DrawTextA(HDC hdc, LPCSTR text, int n, LPRECT rc, UINT fmt) {
    return DrawTextExA(hdc, const_cast<LPSTR>(text), n, rc, fmt, nullptr);
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR s, int c, LPSIZE size) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!size || c < 0 || (!s && c > 0))
        return Bad(ERROR_INVALID_PARAMETER);
    FontFace* f = FaceOf(dc->st);
    if (!f)
        return Bad(ERROR_INVALID_HANDLE);
    size->cx = Measure(*f, Decode(s ? s : "", size_t(c)));
    size->cy = f->height;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR s, int c, LPSIZE size) {
    return GetTextExtentPoint32A(hdc, s, c, size);
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!tm)
        return Bad(ERROR_INVALID_PARAMETER);
    FontFace* f = FaceOf(dc->st);
    if (!f)
        return Bad(ERROR_INVALID_HANDLE);
    FillTextMetrics(*f, tm);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR name) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return 0;
    FontFace* f = FaceOf(dc->st);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    if (!name)
        return int(f->family.size() + 1);
    if (c <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = std::min(size_t(c - 1), f->family.size());
    std::memcpy(name, f->family.data(), n);
    name[n] = 0;
    return int(n);
}

BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT buf) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (!buf || last < first || last - first > 0x10000)
        return Bad(ERROR_INVALID_PARAMETER);
    FontFace* f = FaceOf(dc->st);
    if (!f)
        return Bad(ERROR_INVALID_HANDLE);
    for (UINT c = first; c <= last; ++c)
        buf[c - first] = f->Get(char32_t(c)).advance;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
