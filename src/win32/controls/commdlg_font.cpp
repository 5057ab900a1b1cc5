// The font dialog: lists of the faces, their styles and the sizes, the effects, the script and a
// sample drawn with the chosen font.
#include "internal.h"
#include "win32/commdlg.h"
#include "win32/dlgtemplate.h"
#include "win32/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace marvane::ctl {
DWORD& CommDlgError();
} // namespace marvane::ctl

namespace {

using marvane::ctl::CommDlgError;

struct StyleItem {
    std::string name;
    int weight = FW_NORMAL;
    bool italic = false;
};

struct FaceItem {
    std::string name;
    BYTE pitchAndFamily = 0;
    std::vector<StyleItem> styles;
    std::vector<std::pair<BYTE, std::string>> scripts; // character set, its script name
};

struct NamedColour {
    COLORREF rgb;
    const char* name;
};

const NamedColour kColours[] = {
    {RGB(0, 0, 0), "Black"},       {RGB(128, 0, 0), "Maroon"},    {RGB(0, 128, 0), "Green"},
    {RGB(128, 128, 0), "Olive"},   {RGB(0, 0, 128), "Navy"},      {RGB(128, 0, 128), "Purple"},
    {RGB(0, 128, 128), "Teal"},    {RGB(128, 128, 128), "Gray"},  {RGB(192, 192, 192), "Silver"},
    {RGB(255, 0, 0), "Red"},       {RGB(0, 255, 0), "Lime"},      {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 0, 255), "Blue"},      {RGB(255, 0, 255), "Fuchsia"}, {RGB(0, 255, 255), "Aqua"},
    {RGB(255, 255, 255), "White"},
};

const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct FontDialog {
    CHOOSEFONTA* cf = nullptr;
    HWND dlg = nullptr;
    std::vector<FaceItem> faces;
    int face = -1;  // index into faces
    int style = -1; // index into the face's styles
    int size10 = 0; // tenths of a point, 0 while none is given
    bool underline = false, strike = false;
    COLORREF colour = 0;
    BYTE charset = DEFAULT_CHARSET;
    HFONT sample = nullptr;
    bool filling = false; // edits being set by the dialog itself
    LOGFONTA initial{};
};

bool Wanted(const CHOOSEFONTA& cf, const ENUMLOGFONTEXA& elf, DWORD type) {
    if ((cf.Flags & CF_TTONLY) && !(type & TRUETYPE_FONTTYPE))
        return false;
    if ((cf.Flags & CF_NOVECTORFONTS) && !(type & (TRUETYPE_FONTTYPE | RASTER_FONTTYPE)))
        return false;
    if ((cf.Flags & CF_FIXEDPITCHONLY) && (elf.elfLogFont.lfPitchAndFamily & 3) != FIXED_PITCH)
        return false;
    if ((cf.Flags & CF_SCRIPTSONLY) && elf.elfLogFont.lfCharSet == SYMBOL_CHARSET)
        return false;
    if ((cf.Flags & CF_SELECTSCRIPT) && cf.lpLogFont &&
        elf.elfLogFont.lfCharSet != cf.lpLogFont->lfCharSet)
        return false;
    return true;
}

struct Collecting {
    const CHOOSEFONTA* cf;
    std::vector<FaceItem>* faces;
};

int CALLBACK AddFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lp) {
    auto* c = reinterpret_cast<Collecting*>(lp);
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    if (!Wanted(*c->cf, *elf, type))
        return 1;
    std::string name = lf->lfFaceName;
    auto& faces = *c->faces;
    if (faces.empty() || strcasecmp(faces.back().name.c_str(), name.c_str()) != 0)
        faces.push_back(FaceItem{name, lf->lfPitchAndFamily, {}, {}});
    return 1;
}

int CALLBACK AddStyle(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lp) {
    auto* c = reinterpret_cast<Collecting*>(lp);
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    if (!Wanted(*c->cf, *elf, type))
        return 1;
    FaceItem& f = c->faces->back();
    std::string style = reinterpret_cast<const char*>(elf->elfStyle);
    if (std::none_of(f.styles.begin(), f.styles.end(),
                     [&](const StyleItem& s) { return s.name == style; }))
        f.styles.push_back(StyleItem{style, int(lf->lfWeight), lf->lfItalic != 0});
    if (std::none_of(f.scripts.begin(), f.scripts.end(),
                     [&](const auto& s) { return s.first == lf->lfCharSet; }))
        f.scripts.emplace_back(lf->lfCharSet, reinterpret_cast<const char*>(elf->elfScript));
    return 1;
}

std::vector<FaceItem> LoadFaces(const CHOOSEFONTA& cf) {
    std::vector<FaceItem> names, out;
    HDC dc = GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    Collecting c{&cf, &names};
    EnumFontFamiliesExA(dc, &lf, AddFace, (LPARAM)&c, 0);
    for (FaceItem& f : names) {
        out.push_back(FaceItem{f.name, f.pitchAndFamily, {}, {}});
        Collecting s{&cf, &out};
        std::strncpy(lf.lfFaceName, f.name.c_str(), LF_FACESIZE - 1);
        EnumFontFamiliesExA(dc, &lf, AddStyle, (LPARAM)&s, 0);
        if (out.back().styles.empty())
            out.pop_back();
    }
    ReleaseDC(nullptr, dc);
    return out;
}

HWND Item(const FontDialog& d, int id) {
    return GetDlgItem(d.dlg, id);
}

void SetEdit(FontDialog& d, int id, const std::string& text) {
    d.filling = true;
    SetDlgItemTextA(d.dlg, id, text.c_str());
    d.filling = false;
}

// The logical font of the current choices (the face left empty while none is chosen).
LOGFONTA Current(const FontDialog& d) {
    LOGFONTA lf{};
    int pts10 = d.size10 > 0 ? d.size10 : 100;
    lf.lfHeight = -int(std::lround(pts10 * 96.0 / 720.0));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = d.charset;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    if (d.face >= 0) {
        const FaceItem& f = d.faces[size_t(d.face)];
        std::strncpy(lf.lfFaceName, f.name.c_str(), LF_FACESIZE - 1);
        lf.lfPitchAndFamily = f.pitchAndFamily;
        if (d.style >= 0) {
            lf.lfWeight = f.styles[size_t(d.style)].weight;
            lf.lfItalic = f.styles[size_t(d.style)].italic;
        }
    }
    lf.lfUnderline = d.underline;
    lf.lfStrikeOut = d.strike;
    if (d.cf->Flags & CF_NOSCRIPTSEL)
        lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

void UpdateSample(FontDialog& d) {
    if (d.sample)
        DeleteObject(d.sample);
    LOGFONTA lf = Current(d);
    d.sample = d.face >= 0 ? CreateFontIndirectA(&lf) : nullptr;
    InvalidateRect(Item(d, MARVANE_CF_SAMPLE), nullptr, TRUE);
}

void FillScripts(FontDialog& d) {
    HWND combo = Item(d, MARVANE_CF_SCRIPT);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    if (d.face < 0)
        return;
    const FaceItem& f = d.faces[size_t(d.face)];
    int pick = 0;
    for (size_t i = 0; i < f.scripts.size(); ++i) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)f.scripts[i].second.c_str());
        SendMessageA(combo, CB_SETITEMDATA, i, f.scripts[i].first);
        if (f.scripts[i].first == d.charset)
            pick = int(i);
    }
    SendMessageA(combo, CB_SETCURSEL, WPARAM(pick), 0);
    InvalidateRect(combo, nullptr, TRUE);
    if (!f.scripts.empty())
        d.charset = f.scripts[size_t(pick)].first;
}

// The style of the face nearest a weight and slant.
int Nearest(const FaceItem& f, int weight, bool italic) {
    int best = 0, bestCost = 1 << 30;
    for (size_t i = 0; i < f.styles.size(); ++i) {
        int cost = std::abs(f.styles[i].weight - weight) + (f.styles[i].italic != italic) * 1000;
        if (cost < bestCost) {
            bestCost = cost;
            best = int(i);
        }
    }
    return best;
}

void ChooseStyle(FontDialog& d, int i) {
    d.style = i;
    SendDlgItemMessageA(d.dlg, MARVANE_CF_STYLE, LB_SETCURSEL, WPARAM(i), 0);
    SetEdit(d, MARVANE_CF_STYLE_EDIT,
            i >= 0 ? d.faces[size_t(d.face)].styles[size_t(i)].name : std::string());
    UpdateSample(d);
}

void ChooseFace(FontDialog& d, int i, bool setEdit) {
    int weight = FW_NORMAL;
    bool italic = false;
    if (d.face >= 0 && d.style >= 0) {
        weight = d.faces[size_t(d.face)].styles[size_t(d.style)].weight;
        italic = d.faces[size_t(d.face)].styles[size_t(d.style)].italic;
    }
    d.face = i;
    SendDlgItemMessageA(d.dlg, MARVANE_CF_FACE, LB_SETCURSEL, WPARAM(i), 0);
    if (setEdit)
        SetEdit(d, MARVANE_CF_FACE_EDIT, i >= 0 ? d.faces[size_t(i)].name : std::string());
    HWND styles = Item(d, MARVANE_CF_STYLE);
    SendMessageA(styles, LB_RESETCONTENT, 0, 0);
    if (i < 0) {
        d.style = -1;
        SetEdit(d, MARVANE_CF_STYLE_EDIT, "");
        UpdateSample(d);
        return;
    }
    for (const StyleItem& s : d.faces[size_t(i)].styles)
        SendMessageA(styles, LB_ADDSTRING, 0, (LPARAM)s.name.c_str());
    FillScripts(d);
    ChooseStyle(d, Nearest(d.faces[size_t(i)], weight, italic));
}

void ShowSize(FontDialog& d) {
    char text[16] = "";
    if (d.size10 > 0) {
        if (d.size10 % 10)
            std::snprintf(text, sizeof text, "%d.%d", d.size10 / 10, d.size10 % 10);
        else
            std::snprintf(text, sizeof text, "%d", d.size10 / 10);
    }
    SetEdit(d, MARVANE_CF_SIZE_EDIT, text);
    LRESULT at =
        SendDlgItemMessageA(d.dlg, MARVANE_CF_SIZE, LB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM)text);
    SendDlgItemMessageA(d.dlg, MARVANE_CF_SIZE, LB_SETCURSEL, WPARAM(at), 0);
}

// The typed size in tenths of a point (0 when it is not a positive number).
int TypedSize(HWND dlg) {
    char text[32] = {};
    GetDlgItemTextA(dlg, MARVANE_CF_SIZE_EDIT, text, sizeof text);
    char* end = nullptr;
    double v = std::strtod(text, &end);
    while (end && *end == ' ')
        ++end;
    if (!end || end == text || *end || !(v > 0) || v > 1638)
        return 0;
    return int(std::lround(v * 10));
}

void Refuse(FontDialog& d, const char* text, int focus) {
    MessageBoxA(d.dlg, text, "Font", MB_OK | MB_ICONEXCLAMATION);
    HWND e = Item(d, focus);
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, -1);
}

bool Accept(FontDialog& d) {
    char text[LF_FACESIZE + 1] = {};
    GetDlgItemTextA(d.dlg, MARVANE_CF_FACE_EDIT, text, sizeof text);
    int face = -1;
    for (size_t i = 0; i < d.faces.size(); ++i)
        if (strcasecmp(d.faces[i].name.c_str(), text) == 0)
            face = int(i);
    if (face < 0) {
        Refuse(d, "There is no font with that name.\nChoose a font from the list of fonts.",
               MARVANE_CF_FACE_EDIT);
        return false;
    }
    if (face != d.face)
        ChooseFace(d, face, false);
    int size = TypedSize(d.dlg);
    if (size <= 0) {
        Refuse(d, "Size must be a number.", MARVANE_CF_SIZE_EDIT);
        return false;
    }
    const CHOOSEFONTA& cf = *d.cf;
    if ((cf.Flags & CF_LIMITSIZE) && (size < cf.nSizeMin * 10 || size > cf.nSizeMax * 10)) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Size must be between %d and %d points.", cf.nSizeMin,
                      cf.nSizeMax);
        Refuse(d, msg, MARVANE_CF_SIZE_EDIT);
        return false;
    }
    d.size10 = size;
    return true;
}

// The starting choices from the caller's logical font.
void Initialise(FontDialog& d) {
    const CHOOSEFONTA& cf = *d.cf;
    d.colour = cf.rgbColors & 0xFFFFFF;
    if (!(cf.Flags & CF_INITTOLOGFONTSTRUCT))
        return;
    const LOGFONTA& lf = d.initial;
    d.underline = lf.lfUnderline != 0;
    d.strike = lf.lfStrikeOut != 0;
    d.charset = lf.lfCharSet;
    for (size_t i = 0; i < d.faces.size(); ++i)
        if (strcasecmp(d.faces[i].name.c_str(), lf.lfFaceName) == 0)
            d.face = int(i);
    if (lf.lfHeight < 0) {
        d.size10 = int(std::lround(-lf.lfHeight * 720.0 / 96.0));
    } else if (lf.lfHeight > 0) {
        // A cell height: the em is the cell less the internal leading.
        HDC dc = GetDC(nullptr);
        HFONT f = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        DeleteObject(f);
        ReleaseDC(nullptr, dc);
        d.size10 = int(std::lround((tm.tmHeight - tm.tmInternalLeading) * 720.0 / 96.0));
    }
    if (d.size10 > 0)
        d.size10 = (d.size10 + 5) / 10 * 10; // whole points, as the list offers them
}

LRESULT CALLBACK SampleProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        auto* d = reinterpret_cast<FontDialog*>(GetWindowLongPtrA(GetParent(h), DWLP_USER));
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
        if (d && d->sample) {
            InflateRect(&rc, -2, -2);
            HGDIOBJ old = SelectObject(dc, d->sample);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc,
                         (d->cf->Flags & CF_EFFECTS) ? d->colour : GetSysColor(COLOR_WINDOWTEXT));
            DrawTextA(dc, "AaBbYyZz", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, old);
        }
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void FillColours(FontDialog& d) {
    HWND combo = Item(d, MARVANE_CF_COLOR);
    if (!combo)
        return;
    int pick = -1;
    for (size_t i = 0; i < std::size(kColours); ++i) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)kColours[i].name);
        SendMessageA(combo, CB_SETITEMDATA, i, kColours[i].rgb);
        if (kColours[i].rgb == d.colour)
            pick = int(i);
    }
    if (pick < 0) {
        pick = int(SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "Custom"));
        SendMessageA(combo, CB_SETITEMDATA, WPARAM(pick), d.colour);
    }
    SendMessageA(combo, CB_SETCURSEL, WPARAM(pick), 0);
}

void DrawColourItem(const DRAWITEMSTRUCT& di) {
    if (di.itemID == UINT(-1))
        return;
    bool sel = (di.itemState & ODS_SELECTED) != 0;
    RECT r = di.rcItem;
    FillRect(di.hDC, &r, GetSysColorBrush(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT sw{r.left + 2, r.top + 2, r.left + 2 + (r.bottom - r.top - 4) * 2, r.bottom - 2};
    HBRUSH b = CreateSolidBrush(COLORREF(di.itemData));
    FillRect(di.hDC, &sw, b);
    DeleteObject(b);
    FrameRect(di.hDC, &sw, (HBRUSH)GetStockObject(BLACK_BRUSH));
    char text[32] = {};
    SendMessageA(di.hwndItem, CB_GETLBTEXT, di.itemID, (LPARAM)text);
    RECT tr{sw.right + 4, r.top, r.right, r.bottom};
    SetBkMode(di.hDC, TRANSPARENT);
    SetTextColor(di.hDC, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextA(di.hDC, text, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

INT_PTR Handle(HWND h, UINT m, WPARAM wp, LPARAM lp, FontDialog* d) {
    switch (m) {
    case WM_INITDIALOG: {
        HWND faces = Item(*d, MARVANE_CF_FACE);
        for (const FaceItem& f : d->faces)
            SendMessageA(faces, LB_ADDSTRING, 0, (LPARAM)f.name.c_str());
        HWND sizes = Item(*d, MARVANE_CF_SIZE);
        for (int s : kSizes)
            if (!(d->cf->Flags & CF_LIMITSIZE) || (s >= d->cf->nSizeMin && s <= d->cf->nSizeMax))
                SendMessageA(sizes, LB_ADDSTRING, 0, (LPARAM)std::to_string(s).c_str());
        Initialise(*d);
        FillColours(*d);
        if (d->cf->Flags & CF_NOSCRIPTSEL)
            EnableWindow(Item(*d, MARVANE_CF_SCRIPT), FALSE);
        SendDlgItemMessageA(h, MARVANE_CF_UNDERLINE, BM_SETCHECK,
                            d->underline ? BST_CHECKED : BST_UNCHECKED, 0);
        SendDlgItemMessageA(h, MARVANE_CF_STRIKEOUT, BM_SETCHECK,
                            d->strike ? BST_CHECKED : BST_UNCHECKED, 0);
        int face = d->face;
        d->face = -1;
        if (face >= 0) {
            const LOGFONTA& lf = d->initial;
            ChooseFace(*d, face, true);
            int style = Nearest(d->faces[size_t(face)], lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight,
                                lf.lfItalic != 0);
            if ((d->cf->Flags & CF_USESTYLE) && d->cf->lpszStyle)
                for (size_t i = 0; i < d->faces[size_t(face)].styles.size(); ++i)
                    if (strcasecmp(d->faces[size_t(face)].styles[i].name.c_str(),
                                   d->cf->lpszStyle) == 0)
                        style = int(i);
            ChooseStyle(*d, style);
        }
        ShowSize(*d);
        UpdateSample(*d);
        SetFocus(Item(*d, MARVANE_CF_FACE_EDIT));
        SendMessageA(Item(*d, MARVANE_CF_FACE_EDIT), EM_SETSEL, 0, -1);
        return FALSE;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (di->CtlID != MARVANE_CF_COLOR)
            return FALSE;
        DrawColourItem(*di);
        return TRUE;
    }
    case WM_CHOOSEFONT_GETLOGFONT:
        if (lp)
            *reinterpret_cast<LOGFONTA*>(lp) = Current(*d);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        switch (id) {
        case IDOK:
            if (Accept(*d))
                EndDialog(h, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(h, IDCANCEL);
            return TRUE;
        case MARVANE_CF_FACE:
            if (code == LBN_SELCHANGE)
                ChooseFace(*d, int(SendMessageA((HWND)lp, LB_GETCURSEL, 0, 0)), true);
            else if (code == LBN_DBLCLK)
                SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return TRUE;
        case MARVANE_CF_STYLE:
            if (code == LBN_SELCHANGE)
                ChooseStyle(*d, int(SendMessageA((HWND)lp, LB_GETCURSEL, 0, 0)));
            else if (code == LBN_DBLCLK)
                SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return TRUE;
        case MARVANE_CF_SIZE:
            if (code == LBN_SELCHANGE) {
                char text[16] = {};
                LRESULT i = SendMessageA((HWND)lp, LB_GETCURSEL, 0, 0);
                SendMessageA((HWND)lp, LB_GETTEXT, WPARAM(i), (LPARAM)text);
                d->size10 = std::atoi(text) * 10;
                SetEdit(*d, MARVANE_CF_SIZE_EDIT, text);
                UpdateSample(*d);
            } else if (code == LBN_DBLCLK) {
                SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            return TRUE;
        case MARVANE_CF_FACE_EDIT:
            if (code == EN_CHANGE && !d->filling) {
                // The list follows the typed name; the choice is taken on OK.
                char text[LF_FACESIZE + 1] = {};
                GetDlgItemTextA(h, id, text, sizeof text);
                LRESULT at = SendDlgItemMessageA(h, MARVANE_CF_FACE, LB_FINDSTRING, WPARAM(-1),
                                                 (LPARAM)text);
                if (at >= 0 && *text)
                    ChooseFace(*d, int(at), false);
            }
            return TRUE;
        case MARVANE_CF_STYLE_EDIT:
            if (code == EN_CHANGE && !d->filling && d->face >= 0) {
                char text[LF_FACESIZE + 1] = {};
                GetDlgItemTextA(h, id, text, sizeof text);
                const auto& styles = d->faces[size_t(d->face)].styles;
                for (size_t i = 0; i < styles.size(); ++i)
                    if (strcasecmp(styles[i].name.c_str(), text) == 0) {
                        d->style = int(i);
                        SendDlgItemMessageA(h, MARVANE_CF_STYLE, LB_SETCURSEL, i, 0);
                        UpdateSample(*d);
                    }
            }
            return TRUE;
        case MARVANE_CF_SIZE_EDIT:
            if (code == EN_CHANGE && !d->filling) {
                if (int s = TypedSize(h); s > 0) {
                    d->size10 = s;
                    char text[16] = {};
                    GetDlgItemTextA(h, id, text, sizeof text);
                    LRESULT at = SendDlgItemMessageA(h, MARVANE_CF_SIZE, LB_FINDSTRINGEXACT,
                                                     WPARAM(-1), (LPARAM)text);
                    SendDlgItemMessageA(h, MARVANE_CF_SIZE, LB_SETCURSEL, WPARAM(at), 0);
                    UpdateSample(*d);
                }
            }
            return TRUE;
        case MARVANE_CF_UNDERLINE:
        case MARVANE_CF_STRIKEOUT:
            if (code == BN_CLICKED) {
                d->underline =
                    SendDlgItemMessageA(h, MARVANE_CF_UNDERLINE, BM_GETCHECK, 0, 0) == BST_CHECKED;
                d->strike =
                    SendDlgItemMessageA(h, MARVANE_CF_STRIKEOUT, BM_GETCHECK, 0, 0) == BST_CHECKED;
                UpdateSample(*d);
            }
            return TRUE;
        case MARVANE_CF_COLOR:
            if (code == CBN_SELCHANGE) {
                LRESULT i = SendMessageA((HWND)lp, CB_GETCURSEL, 0, 0);
                d->colour = COLORREF(SendMessageA((HWND)lp, CB_GETITEMDATA, WPARAM(i), 0));
                InvalidateRect(Item(*d, MARVANE_CF_SAMPLE), nullptr, TRUE);
            }
            return TRUE;
        case MARVANE_CF_SCRIPT:
            if (code == CBN_SELCHANGE) {
                LRESULT i = SendMessageA((HWND)lp, CB_GETCURSEL, 0, 0);
                d->charset = BYTE(SendMessageA((HWND)lp, CB_GETITEMDATA, WPARAM(i), 0));
                UpdateSample(*d);
            }
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

INT_PTR CALLBACK DialogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* d = reinterpret_cast<FontDialog*>(GetWindowLongPtrA(h, DWLP_USER));
    if (m == WM_INITDIALOG) {
        d = reinterpret_cast<FontDialog*>(lp);
        SetWindowLongPtrA(h, DWLP_USER, (LONG_PTR)d);
        d->dlg = h;
        INT_PTR r = Handle(h, m, wp, lp, d);
        if (d->cf->Flags & CF_ENABLEHOOK)
            r = INT_PTR(d->cf->lpfnHook(h, m, wp, (LPARAM)d->cf));
        return r;
    }
    if (!d)
        return FALSE;
    // The hook sees each message first; a non-zero return means it handled it.
    if ((d->cf->Flags & CF_ENABLEHOOK) && d->cf->lpfnHook(h, m, wp, lp))
        return TRUE;
    return Handle(h, m, wp, lp, d);
}

void RegisterSample() {
    marvane::ctl::RegisterControlClass("MarvaneFontSample", SampleProc, 0);
}

} // namespace

extern "C" BOOL WINAPI ChooseFontA(LPCHOOSEFONTA lpcf) {
    CommDlgError() = 0;
    if (!lpcf || lpcf->lStructSize != sizeof(CHOOSEFONTA)) {
        CommDlgError() = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!lpcf->lpLogFont) {
        CommDlgError() = CDERR_INITIALIZATION;
        return FALSE;
    }
    if ((lpcf->Flags & CF_ENABLEHOOK) && !lpcf->lpfnHook) {
        CommDlgError() = CDERR_NOHOOK;
        return FALSE;
    }
    if ((lpcf->Flags & CF_LIMITSIZE) && lpcf->nSizeMax < lpcf->nSizeMin) {
        CommDlgError() = CFERR_MAXLESSTHANMIN;
        return FALSE;
    }
    FontDialog d;
    d.cf = lpcf;
    d.initial = *lpcf->lpLogFont;
    d.initial.lfFaceName[LF_FACESIZE - 1] = 0;
    d.faces = LoadFaces(*lpcf);
    if (d.faces.empty()) {
        CommDlgError() = CFERR_NOFONTS;
        return FALSE;
    }
    RegisterSample();
    bool effects = (lpcf->Flags & CF_EFFECTS) != 0;
    MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                              293, 190, "Font");
    const DWORD list = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOINTEGRALHEIGHT;
    const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    tpl.Add(MARVANE_DLG_STATIC, "&Font:", 0xFFFF, 0, 7, 7, 98, 9)
        .Add(MARVANE_DLG_EDIT, "", MARVANE_CF_FACE_EDIT, edit, 7, 17, 98, 12)
        .Add(MARVANE_DLG_LISTBOX, "", MARVANE_CF_FACE, list, 7, 30, 98, 76)
        .Add(MARVANE_DLG_STATIC, "Font st&yle:", 0xFFFF, 0, 112, 7, 74, 9)
        .Add(MARVANE_DLG_EDIT, "", MARVANE_CF_STYLE_EDIT, edit, 112, 17, 74, 12)
        .Add(MARVANE_DLG_LISTBOX, "", MARVANE_CF_STYLE, list, 112, 30, 74, 76)
        .Add(MARVANE_DLG_STATIC, "&Size:", 0xFFFF, 0, 193, 7, 36, 9)
        .Add(MARVANE_DLG_EDIT, "", MARVANE_CF_SIZE_EDIT, edit, 193, 17, 36, 12)
        .Add(MARVANE_DLG_LISTBOX, "", MARVANE_CF_SIZE, list, 193, 30, 36, 76)
        .Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 236, 17, 50, 14)
        .Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 236, 34, 50, 14);
    if (effects)
        tpl.Add(MARVANE_DLG_BUTTON, "Effects", 0xFFFF, BS_GROUPBOX, 7, 112, 98, 72)
            .Add(MARVANE_DLG_BUTTON, "Stri&keout", MARVANE_CF_STRIKEOUT,
                 BS_AUTOCHECKBOX | WS_TABSTOP, 13, 124, 80, 10)
            .Add(MARVANE_DLG_BUTTON, "&Underline", MARVANE_CF_UNDERLINE,
                 BS_AUTOCHECKBOX | WS_TABSTOP, 13, 137, 80, 10)
            .Add(MARVANE_DLG_STATIC, "&Color:", 0xFFFF, 0, 13, 151, 80, 9)
            .Add(MARVANE_DLG_COMBOBOX, "", MARVANE_CF_COLOR,
                 CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
                 13, 161, 82, 110);
    tpl.Add(MARVANE_DLG_BUTTON, "Sample", 0xFFFF, BS_GROUPBOX, 112, 112, 174, 46)
        .Add("MarvaneFontSample", "", MARVANE_CF_SAMPLE, 0, 118, 123, 162, 30)
        .Add(MARVANE_DLG_STATIC, "Sc&ript:", 0xFFFF, 0, 112, 162, 174, 9)
        .Add(MARVANE_DLG_COMBOBOX, "", MARVANE_CF_SCRIPT,
             CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 112, 172, 174, 80);
    INT_PTR r =
        DialogBoxIndirectParamA(nullptr, tpl.Get(), lpcf->hwndOwner, DialogProc, (LPARAM)&d);
    if (d.sample)
        DeleteObject(d.sample);
    if (r != IDOK) {
        if (r == -1 || r == 0)
            CommDlgError() = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    LOGFONTA lf = Current(d);
    *lpcf->lpLogFont = lf;
    lpcf->iPointSize = d.size10;
    if (effects)
        lpcf->rgbColors = d.colour;
    const StyleItem& st = d.faces[size_t(d.face)].styles[size_t(d.style)];
    WORD type = SCREEN_FONTTYPE;
    if (st.weight >= FW_BOLD)
        type |= BOLD_FONTTYPE;
    if (st.italic)
        type |= ITALIC_FONTTYPE;
    if (st.weight < FW_BOLD && !st.italic)
        type |= REGULAR_FONTTYPE;
    lpcf->nFontType = type;
    if ((lpcf->Flags & CF_USESTYLE) && lpcf->lpszStyle) {
        std::strncpy(lpcf->lpszStyle, st.name.c_str(), LF_FACESIZE - 1);
        lpcf->lpszStyle[LF_FACESIZE - 1] = 0;
    }
    return TRUE;
}
