#pragma once
// Realised fonts and text drawing shared by the text calls and state drawing.
#include "gdi_internal.h"

#include <memory>
#include <string>
#include <unordered_map>

typedef struct FT_FaceRec_* FT_Face;

namespace marvane::gdi {

struct Glyph {
    int advance = 0;
    int left = 0, top = 0, w = 0, h = 0; // bitmap placement from the pen position and baseline
    std::vector<uint8_t> cov;            // coverage 0..255
};

struct FontFace {
    ~FontFace();
    FT_Face face = nullptr;
    bool mono = false;
    bool embolden = false;
    int ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0;
    int aveWidth = 0, maxWidth = 0, weight = 400;
    bool fixed = false;
    int underlinePos = 0, underlineThick = 1, strikePos = 0, strikeThick = 1;
    std::string family;
    LOGFONTA lf{};
    std::unordered_map<char32_t, Glyph> glyphs;
    const Glyph& Get(char32_t cp);
};

FontFace* FaceOf(DCState& st);
// fontconfig initialised once a process (and finished at exit).
bool FontconfigReady();
// The face for a logical font (shared while in use; null when no face can be opened).
std::shared_ptr<FontFace> Realize(const LOGFONTA& lf);
void FillTextMetrics(const FontFace& f, TEXTMETRICA* tm);
std::u32string Decode(const char* s, size_t n);
int Measure(FontFace& f, const std::u32string& text);
// Glyph coverage drawn in one colour at a baseline (surface coordinates).
void DrawGlyphs(Target& t, FontFace& f, int x, int baseline, const std::u32string& text,
                const int* advances, uint32_t color, const RECT* clip);

} // namespace marvane::gdi
