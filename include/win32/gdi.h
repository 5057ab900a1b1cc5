#pragma once
// Drawing: device contexts, pens, brushes, fonts, bitmaps, regions, icons, text, system colours.
// A software raster engine with the classic rules (right and bottom edges excluded, end points of
// lines excluded); pixels are 32 bits (0x00RRGGBB in memory, blue first).
#include "win32/types.h"

// ---- Records --------------------------------------------------------------------------------
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT;
typedef LPLOGFONTA LPLOGFONT;

typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;
typedef LPTEXTMETRICA LPTEXTMETRIC;

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

typedef struct tagDRAWTEXTPARAMS {
    UINT cbSize;
    int iTabLength;
    int iLeftMargin;
    int iRightMargin;
    UINT uiLengthDrawn;
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;

// ---- Constants ------------------------------------------------------------------------------
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
#define CLR_INVALID 0xFFFFFFFF

// Object types (GetObjectType)
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_MASK 0x0000F000
#define PS_TYPE_MASK 0x000F0000

// Brush styles and hatches
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Mixes (SetROP2)
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Raster operations (BitBlt, StretchBlt, PatBlt)
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define NOMIRRORBITMAP 0x80000000
#define CAPTUREBLT 0x40000000

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Stretch modes
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Polygon fill modes
#define ALTERNATE 1
#define WINDING 2

// Mapping mode (only MM_TEXT)
#define MM_TEXT 1

// DIB colours and compression
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define CBM_INIT 0x04L

// Regions
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Text alignment
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOut
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// Font weights, qualities, charsets, pitch and family
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

// GetDeviceCaps
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define RASTERCAPS 38
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define VREFRESH 116
#define SHADEBLENDCAPS 120
#define DT_RASDISPLAY 1
#define RC_BITBLT 1
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// DrawText
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// DrawEdge
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

// DrawState
#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DSS_HIDEPREFIX 0x0200
#define DSS_PREFIXONLY 0x0400
#define DSS_RIGHT 0x8000

// DrawIconEx
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

// LoadImage
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_COPYRETURNORG 0x00000004
#define LR_COPYDELETEORG 0x00000008
#define LR_CREATEDIBSECTION 0x00002000
#define LR_COPYFROMRESOURCE 0x00004000
#define LR_SHARED 0x00008000

// System colours
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

typedef BOOL(CALLBACK* DRAWSTATEPROC)(HDC hdc, LPARAM lData, WPARAM wData, int cx, int cy);

// Standard icons (LoadIconA with no module).
#ifndef IDI_APPLICATION
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDI_SHIELD MAKEINTRESOURCEA(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#endif

extern "C" {

// ---- Device contexts ------------------------------------------------------------------------
MARVANE_API HDC WINAPI CreateCompatibleDC(HDC hdc);
MARVANE_API HDC WINAPI CreateDCA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort,
                                 const void* pdm);
MARVANE_API BOOL WINAPI DeleteDC(HDC hdc);
MARVANE_API int WINAPI SaveDC(HDC hdc);
MARVANE_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
MARVANE_API int WINAPI GetDeviceCaps(HDC hdc, int index);
MARVANE_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
MARVANE_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
MARVANE_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
MARVANE_API HGDIOBJ WINAPI GetStockObject(int i);
MARVANE_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
MARVANE_API DWORD WINAPI GetObjectType(HGDIOBJ h);
MARVANE_API BOOL WINAPI GdiFlush(void);

MARVANE_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
MARVANE_API COLORREF WINAPI GetTextColor(HDC hdc);
MARVANE_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
MARVANE_API COLORREF WINAPI GetBkColor(HDC hdc);
MARVANE_API int WINAPI SetBkMode(HDC hdc, int mode);
MARVANE_API int WINAPI GetBkMode(HDC hdc);
MARVANE_API int WINAPI SetROP2(HDC hdc, int rop2);
MARVANE_API int WINAPI GetROP2(HDC hdc);
MARVANE_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
MARVANE_API int WINAPI GetStretchBltMode(HDC hdc);
MARVANE_API int WINAPI SetPolyFillMode(HDC hdc, int mode);
MARVANE_API int WINAPI GetPolyFillMode(HDC hdc);
MARVANE_API BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old);
MARVANE_API BOOL WINAPI GetMiterLimit(HDC hdc, FLOAT* limit);
MARVANE_API UINT WINAPI SetTextAlign(HDC hdc, UINT align);
MARVANE_API UINT WINAPI GetTextAlign(HDC hdc);
MARVANE_API int WINAPI SetMapMode(HDC hdc, int mode);
MARVANE_API int WINAPI GetMapMode(HDC hdc);
MARVANE_API COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
MARVANE_API COLORREF WINAPI GetDCBrushColor(HDC hdc);
MARVANE_API COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
MARVANE_API COLORREF WINAPI GetDCPenColor(HDC hdc);
MARVANE_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
MARVANE_API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
MARVANE_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
MARVANE_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppt);
MARVANE_API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
MARVANE_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
MARVANE_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppt);
MARVANE_API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
MARVANE_API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);
MARVANE_API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
MARVANE_API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);

// ---- Pens, brushes ----------------------------------------------------------------------------
MARVANE_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
MARVANE_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
// Cosmetic pens (width 1) and geometric pens with end caps and joins; the brush must be solid
// (or BS_NULL, giving a null pen). User styles (cStyle, pstyle) are not supported.
MARVANE_API HPEN WINAPI ExtCreatePen(DWORD dwPenStyle, DWORD cWidth, const LOGBRUSH* plbrush,
                                     DWORD cStyle, const DWORD* pstyle);
MARVANE_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
MARVANE_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
MARVANE_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
MARVANE_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);

// ---- Pixels, lines, shapes, fills -------------------------------------------------------------
MARVANE_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
MARVANE_API BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
MARVANE_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
MARVANE_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
MARVANE_API BOOL WINAPI LineTo(HDC hdc, int x, int y);
MARVANE_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
MARVANE_API BOOL WINAPI PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
MARVANE_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
MARVANE_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
MARVANE_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
MARVANE_API int WINAPI FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
MARVANE_API int WINAPI FrameRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
MARVANE_API BOOL WINAPI InvertRect(HDC hdc, const RECT* lprc);
MARVANE_API BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* lprc);
MARVANE_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
MARVANE_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

// ---- Bitmaps --------------------------------------------------------------------------------
MARVANE_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                        const void* lpBits);
MARVANE_API HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm);
MARVANE_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
MARVANE_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage,
                                            void** ppvBits, HANDLE hSection, DWORD offset);
MARVANE_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                          const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage);
MARVANE_API LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
MARVANE_API LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits);
MARVANE_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                                 LPBITMAPINFO lpbmi, UINT usage);
MARVANE_API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                                 const BITMAPINFO* lpbmi, UINT ColorUse);
MARVANE_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc,
                                         int ySrc, UINT StartScan, UINT cLines, const void* lpvBits,
                                         const BITMAPINFO* lpbmi, UINT ColorUse);
MARVANE_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                     int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                     const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                     DWORD rop);
MARVANE_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                               DWORD rop);
MARVANE_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest,
                                   HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
// From a module's resources (hInst, a name or MAKEINTRESOURCE identifier) or, with
// LR_LOADFROMFILE, from a .bmp / .ico file.
MARVANE_API HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
// With no module: the system's standard icons (IDI_*), shared and never to be destroyed.
MARVANE_API HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
MARVANE_API HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy,
                                     UINT fuLoad);

// ---- Regions and clipping ---------------------------------------------------------------------
MARVANE_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
MARVANE_API HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
MARVANE_API BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
MARVANE_API int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
MARVANE_API BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
MARVANE_API int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
MARVANE_API int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
MARVANE_API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
MARVANE_API BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect);
MARVANE_API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
MARVANE_API BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
MARVANE_API BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn);
MARVANE_API BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);
MARVANE_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
MARVANE_API int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
MARVANE_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
MARVANE_API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
MARVANE_API int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
MARVANE_API int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
MARVANE_API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
MARVANE_API BOOL WINAPI PtVisible(HDC hdc, int x, int y);
MARVANE_API BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect);

// ---- Rectangle helpers ------------------------------------------------------------------------
MARVANE_API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
MARVANE_API BOOL WINAPI SetRectEmpty(LPRECT lprc);
MARVANE_API BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
MARVANE_API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
MARVANE_API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
MARVANE_API BOOL WINAPI IsRectEmpty(const RECT* lprc);
MARVANE_API BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
MARVANE_API BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);
MARVANE_API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
MARVANE_API BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
MARVANE_API BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);

// ---- Text ---------------------------------------------------------------------------------------
MARVANE_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
MARVANE_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                     int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                     DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                     DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
MARVANE_API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
MARVANE_API BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect,
                                    LPCSTR lpString, UINT c, const INT* lpDx);
MARVANE_API int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
MARVANE_API int WINAPI DrawTextExA(HDC hdc, LPSTR lpchText, int cchText, LPRECT lprc, UINT format,
                                   LPDRAWTEXTPARAMS lpdtp);
MARVANE_API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
MARVANE_API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
MARVANE_API BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm);
MARVANE_API int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR lpName);
MARVANE_API BOOL WINAPI GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);

// ---- Icons and state drawing --------------------------------------------------------------------
MARVANE_API HICON WINAPI CreateIconIndirect(PICONINFO piconinfo);
MARVANE_API HICON WINAPI CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon,
                                                  DWORD dwVer, int cxDesired, int cyDesired,
                                                  UINT Flags);
// The identifier of the image of a group directory (RT_GROUP_ICON, RT_GROUP_CURSOR data) nearest
// to the size asked for (0 for 32).
MARVANE_API int WINAPI LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired,
                                                   int cyDesired, UINT Flags);
MARVANE_API HICON WINAPI CopyIcon(HICON hIcon);
// A copy of a bitmap, icon or cursor, stretched to cx x cy (0: the image's own size). Bitmaps:
// a DIB section with LR_CREATEDIBSECTION or for a DIB section, one bit a pixel with
// LR_MONOCHROME, else a bitmap of the screen's format. LR_COPYRETURNORG gives the image itself
// when nothing would change; LR_COPYDELETEORG deletes it once copied.
MARVANE_API HANDLE WINAPI CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags);
MARVANE_API BOOL WINAPI DestroyIcon(HICON hIcon);
// Cursors are icons with a hot spot: the same as DestroyIcon (the system's shared ones stay).
MARVANE_API BOOL WINAPI DestroyCursor(HICON hCursor);
MARVANE_API BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);
MARVANE_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
MARVANE_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth,
                                   int cyWidth, UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw,
                                   UINT diFlags);
MARVANE_API BOOL WINAPI DrawStateA(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC qfnCallBack, LPARAM lData,
                                   WPARAM wData, int x, int y, int cx, int cy, UINT uFlags);

// ---- System colours
// -------------------------------------------------------------------------------
MARVANE_API DWORD WINAPI GetSysColor(int nIndex);
MARVANE_API HBRUSH WINAPI GetSysColorBrush(int nIndex);

// ---- Files and memory pictures (this system's own)
// ------------------------------------------------ A bitmap (32 bits per pixel, a DIB section) from
// .bmp data: a whole file (starting with "BM") or a packed DIB as resources store it (header,
// colour table, pixels). Null with ERROR_INVALID_DATA when the data is truncated or its header is
// inconsistent.
MARVANE_API HBITMAP WINAPI MarvaneCreateBitmapFromBmpData(const void* data, SIZE_T size);
// An icon from .ico data (a whole icon file: the entry nearest to cx x cy, 0 for the first's
// size) or from a single icon image (header, XOR pixels, AND mask).
MARVANE_API HICON WINAPI MarvaneCreateIconFromIcoData(const void* data, SIZE_T size, int cx,
                                                      int cy);
// Writes a bitmap, or the bitmap selected into a memory context, as a PNG or .bmp file.
MARVANE_API BOOL WINAPI MarvaneSaveBitmapAsPngA(HBITMAP hbm, LPCSTR path);
MARVANE_API BOOL WINAPI MarvaneSaveBitmapAsBmpA(HBITMAP hbm, LPCSTR path);
MARVANE_API BOOL WINAPI MarvaneSaveDCAsPngA(HDC hdc, LPCSTR path);
MARVANE_API BOOL WINAPI MarvaneSaveDCAsBmpA(HDC hdc, LPCSTR path);
}
