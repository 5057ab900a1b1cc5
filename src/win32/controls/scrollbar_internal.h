#pragma once
// The scroll bar engine shared by the ScrollBar class (SB_CTL) and the window scroll bars of the
// non-client area (SB_HORZ, SB_VERT): values, layout, drawing and mouse tracking.
#include "win32/scrollbar.h"

namespace marvane::ctl::sb {

struct Info {
    int min = 0, max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    UINT arrows = ESB_ENABLE_BOTH; // disabled arrows (ESB_DISABLE_*)
    bool tracking = false;         // the thumb is being dragged (drawn at trackPos)
};

// Largest position the values allow.
int MaxPos(const Info& s);
// Applies the fields of si (fMask) and clamps the position; returns the new position.
int Apply(Info& s, const SCROLLINFO& si);
void Fill(const Info& s, SCROLLINFO* si);
// Whether the values leave anything to scroll.
bool Scrollable(const Info& s);

// Parts of a bar, in the order of SCROLLBARINFO::rgstate.
enum Part { kNone = 0, kArrow1 = 1, kPage1 = 2, kThumb = 3, kPage2 = 4, kArrow2 = 5 };

struct Layout {
    RECT bar{};
    bool vert = false;
    int arrow = 0;      // length of each arrow button along the bar
    int thumbStart = 0; // offset of the thumb from the bar's start (0 length: no thumb)
    int thumbLen = 0;
};

Layout Compute(const RECT& bar, bool vert, const Info& s, bool enabled);
Part HitPart(const Layout& l, POINT pt);
RECT PartRect(const Layout& l, Part p);

// Draws the bar; `pressed` is the part held down by the mouse (shown pushed).
void Draw(HDC hdc, const Layout& l, const Info& s, bool enabled, Part pressed);
// An arrow button as the bars draw it (dir: 0 up, 1 down, 2 left, 3 right), also used by the
// up-down control.
void DrawArrowButton(HDC hdc, const RECT& r, int dir, bool pushed, bool disabled);
// The face-coloured square between two window scroll bars, or a size box.
void DrawCorner(HDC hdc, const RECT& r, bool grip);

// A bar as its owner knows it: SB_CTL for the control h, SB_HORZ or SB_VERT for the window h.
// The rectangle is in the coordinates of the points given to the tracking calls (client
// coordinates of the control, window coordinates for the non-client bars).
struct Bar {
    Info info;
    RECT rect{};
    bool vert = false;
    bool enabled = true;
    bool visible = true;
};
bool CtlBar(HWND h, Bar* b);
bool NcBar(HWND h, int which, Bar* b);
void CtlSetTracking(HWND h, bool tracking, int trackPos);
void NcSetTracking(HWND h, int which, bool tracking, int trackPos);
void CtlRedraw(HWND h);
void NcRedraw(HWND h, int which);

// Mouse tracking: a press on a part, moves and the release while the capture is held. Arrows and
// page areas repeat on a timer. True when the press started a tracking.
bool TrackPress(HWND h, int which, POINT pt);
void TrackMove(HWND h, int which, POINT pt);
void TrackRelease(HWND h, int which, POINT pt);
void TrackCancel(HWND h);
// The bar the window h is tracking (-1 when none).
int Tracking(HWND h);
// The part pressed on the window's bar (kNone when it is not tracking that bar).
Part PressedPart(HWND h, int which);

// Sends a scroll request to the bar's owner as the mouse or keys would.
void Notify(HWND h, int which, int code, int pos);

} // namespace marvane::ctl::sb
