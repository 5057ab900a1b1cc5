#pragma once
// A builder for dialog templates written in code. The result is an ordinary in-memory dialog
// template (DLGTEMPLATE followed by its items) for CreateDialogIndirectParamA and
// DialogBoxIndirectParamA. Positions and sizes are dialog units, as in resource scripts: a
// horizontal unit is a quarter of the font's base width and a vertical unit an eighth of its base
// height ("MS Shell Dlg" 8, the default font, has 6 x 13 pixels at 96 DPI, so 4 x 8 units are
// 6 x 13 pixels); the dialog's size is the size of its client area. Texts are UTF-8 and stored as
// UTF-16, as the template format wants.
#include "win32/user.h"

#include <cstring>
#include <string>
#include <vector>

// Ordinals of the predefined control classes in a template.
#define MARVANE_DLG_BUTTON ((LPCSTR)(ULONG_PTR)0x0080)
#define MARVANE_DLG_EDIT ((LPCSTR)(ULONG_PTR)0x0081)
#define MARVANE_DLG_STATIC ((LPCSTR)(ULONG_PTR)0x0082)
#define MARVANE_DLG_LISTBOX ((LPCSTR)(ULONG_PTR)0x0083)
#define MARVANE_DLG_SCROLLBAR ((LPCSTR)(ULONG_PTR)0x0084)
#define MARVANE_DLG_COMBOBOX ((LPCSTR)(ULONG_PTR)0x0085)

// The font of templates built here unless another is named.
#define MARVANE_DLG_DEFAULT_FACE "MS Shell Dlg"

// Dialog units for a length in pixels of a dialog in the default font at 96 DPI (6 x 13 base
// units), for converting layouts drawn in pixels.
constexpr int MarvaneDluX(int px) {
    return (px * 4 + (px >= 0 ? 3 : -3)) / 6;
}
constexpr int MarvaneDluY(int px) {
    return (px * 8 + (px >= 0 ? 6 : -6)) / 13;
}

class MarvaneDialogTemplate {
public:
    // The dialog and its controls use the face (DS_SETFONT is added); a null face leaves the
    // template without a font (DS_SETFONT removed): it then uses the system font and its units.
    MarvaneDialogTemplate(DWORD style, int x, int y, int cx, int cy, const char* title,
                          DWORD exStyle = 0, const char* fontFace = MARVANE_DLG_DEFAULT_FACE,
                          WORD pointSize = 8) {
        if (fontFace)
            style |= DS_SETFONT;
        else
            style &= ~(DWORD)DS_SETFONT;
        PutDword(style);
        PutDword(exStyle);
        countAt_ = data_.size();
        data_.push_back(0);
        PutWord((WORD)x);
        PutWord((WORD)y);
        PutWord((WORD)cx);
        PutWord((WORD)cy);
        data_.push_back(0); // no menu
        data_.push_back(0); // the dialog class
        PutText(title);
        if (fontFace) {
            data_.push_back(pointSize);
            PutText(fontFace);
        }
    }

    // Adds a control; cls is a class name or one of the MARVANE_DLG_* ordinals. WS_CHILD and
    // WS_VISIBLE are added.
    MarvaneDialogTemplate& Add(LPCSTR cls, const char* text, WORD id, DWORD style, int x, int y,
                               int cx, int cy, DWORD exStyle = 0) {
        while (data_.size() % 2)
            data_.push_back(0); // items start on 4 bytes
        PutDword(style | WS_CHILD | WS_VISIBLE);
        PutDword(exStyle);
        PutWord((WORD)x);
        PutWord((WORD)y);
        PutWord((WORD)cx);
        PutWord((WORD)cy);
        data_.push_back(id);
        if (IS_INTRESOURCE(cls)) {
            data_.push_back(0xFFFF);
            data_.push_back((WORD)(ULONG_PTR)cls);
        } else {
            PutText(cls);
        }
        PutText(text);
        data_.push_back(0); // no creation data
        data_[countAt_]++;
        return *this;
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(data_.data()); }
    size_t Size() const { return data_.size() * sizeof(WORD); }

private:
    void PutWord(WORD w) { data_.push_back(w); }
    void PutDword(DWORD d) {
        data_.push_back((WORD)(d & 0xFFFF));
        data_.push_back((WORD)(d >> 16));
    }
    void PutText(const char* s) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : "");
        while (*p) {
            unsigned c = *p++;
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (more)
                c &= (0x3F >> more);
            for (; more > 0 && (*p & 0xC0) == 0x80; more--)
                c = (c << 6) | (*p++ & 0x3F);
            if (c >= 0x10000) {
                c -= 0x10000;
                data_.push_back((WORD)(0xD800 + (c >> 10)));
                data_.push_back((WORD)(0xDC00 + (c & 0x3FF)));
            } else {
                data_.push_back((WORD)c);
            }
        }
        data_.push_back(0);
    }

    std::vector<WORD> data_;
    size_t countAt_ = 0;
};
