#pragma once
// Image lists: rows of same-sized pictures with optional masks, drawn by index.
#include "win32/gdi.h"

typedef struct _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_BLEND25 0x00000002
#define ILD_BLEND50 0x00000004
#define ILD_FOCUS ILD_BLEND25
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50

#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

typedef struct _IMAGEINFO {
    HBITMAP hbmImage; // the list's pictures; owned by the list, not to be deleted
    HBITMAP hbmMask;  // null for a list without masks
    int Unused1;
    int Unused2;
    RECT rcImage; // where picture i is in hbmImage and hbmMask
} IMAGEINFO, *LPIMAGEINFO;

extern "C" {
MARVANE_API HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
MARVANE_API BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
MARVANE_API int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
MARVANE_API int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
MARVANE_API int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
MARVANE_API int WINAPI ImageList_AddIcon(HIMAGELIST himl, HICON hicon);
MARVANE_API BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i);
MARVANE_API BOOL WINAPI ImageList_RemoveAll(HIMAGELIST himl);
MARVANE_API int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
MARVANE_API BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
MARVANE_API COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
MARVANE_API COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl);
MARVANE_API BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y,
                                       UINT fStyle);
MARVANE_API HICON WINAPI ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
// New picture size; removes every picture.
MARVANE_API BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
MARVANE_API BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);

// Dragging: a copy of one picture, moved over a window (positions relative to the window's
// upper-left corner, frame included) with the pixels under it put back when it moves or leaves.
MARVANE_API BOOL WINAPI ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot,
                                            int dyHotspot);
MARVANE_API BOOL WINAPI ImageList_DragEnter(HWND hwndLock, int x, int y);
MARVANE_API BOOL WINAPI ImageList_DragMove(int x, int y);
MARVANE_API BOOL WINAPI ImageList_DragLeave(HWND hwndLock);
MARVANE_API BOOL WINAPI ImageList_DragShowNolock(BOOL fShow);
MARVANE_API void WINAPI ImageList_EndDrag(void);
MARVANE_API HIMAGELIST WINAPI ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot);
}
