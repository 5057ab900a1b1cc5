// Invalidation, update regions, painting and device contexts of windows, pictures of windows.
#include "user_internal.h"

#include "../backend/backend.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace marvane::user {

using gdi::Rgn;

namespace {

struct DcRec {
    HWND h;
    HWND top;
    bool window;
};

std::unordered_map<HDC, DcRec>& Dcs() {
    static auto* m = new std::unordered_map<HDC, DcRec>;
    return *m;
}

uint32_t g_dummyPixel = 0;

gdi::Surface SurfaceOfTop(Wnd* top) {
    return gdi::Surface{top->pixels.data(), top->sw, top->sh, top->sw};
}

gdi::Surface DummySurface() {
    return gdi::Surface{&g_dummyPixel, 1, 1, 1};
}

// Rectangle of w (window or client area) in the coordinates of its top-level window.
RECT InTop(Wnd* w, bool client) {
    Wnd* top = Root(w);
    POINT t = ScreenOfWindow(top);
    if (client) {
        POINT c = ScreenOfClient(w);
        RECT cr = ClientRectIn(w);
        return RECT{c.x - t.x, c.y - t.y, c.x - t.x + (cr.right - cr.left),
                    c.y - t.y + (cr.bottom - cr.top)};
    }
    POINT p = ScreenOfWindow(w);
    return RECT{p.x - t.x, p.y - t.y, p.x - t.x + (w->rect.right - w->rect.left),
                p.y - t.y + (w->rect.bottom - w->rect.top)};
}

// Visible part of a window in its top-level window's coordinates.
Rgn Visible(Wnd* w, bool client, bool clipChildren) {
    if (!IsVisibleChain(w))
        return Rgn{};
    Wnd* top = Root(w);
    Rgn v = Rgn::FromRect(InTop(w, client));
    v = gdi::Combine(v, Rgn::FromRect(RECT{0, 0, top->sw, top->sh}), RGN_AND);
    for (Wnd* a = w; a->parent && !v.Empty(); a = a->parent) {
        v = gdi::Combine(v, Rgn::FromRect(InTop(a->parent, true)), RGN_AND);
        if (a->style & WS_CLIPSIBLINGS) {
            for (Wnd* s : a->parent->children) {
                if (s == a)
                    break;
                if (s->style & WS_VISIBLE)
                    v = gdi::Combine(v, Rgn::FromRect(InTop(s, false)), RGN_DIFF);
            }
        }
    }
    if (clipChildren)
        for (Wnd* c : w->children)
            if (c->style & WS_VISIBLE)
                v = gdi::Combine(v, Rgn::FromRect(InTop(c, false)), RGN_DIFF);
    return v;
}

void SetVisible(HDC hdc, const Rgn& v) {
    static const RECT none{0, 0, 0, 0};
    if (v.rects.empty())
        gdi::SetSurfaceDCVisible(hdc, &none, 0);
    else
        gdi::SetSurfaceDCVisible(hdc, v.rects.data(), (int)v.rects.size());
}

HDC MakeDC(Wnd* w, bool window, const Rgn* limitClient) {
    Wnd* top = Root(w);
    RECT r = InTop(w, !window);
    HDC hdc = gdi::CreateSurfaceDC(SurfaceOfTop(top), POINT{r.left, r.top});
    if (!hdc)
        return nullptr;
    Rgn v = Visible(w, !window, (w->style & WS_CLIPCHILDREN) != 0);
    if (limitClient) {
        Rgn lim = *limitClient;
        lim.Offset(r.left, r.top);
        v = gdi::Combine(v, lim, RGN_AND);
    }
    SetVisible(hdc, v);
    Dcs()[hdc] = DcRec{w->h, top->h, window};
    return hdc;
}

bool Intersects(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool NeedsPaint(const Wnd* w) {
    return !w->noRedraw && (!w->update.Empty() || w->ncPaint || w->internalPaint);
}

HWND FindPaintIn(Wnd* w, DWORD tid) {
    if (!(w->style & WS_VISIBLE))
        return nullptr;
    if (!w->parent && (w->style & WS_MINIMIZE))
        return nullptr;
    if (w->tid == tid && NeedsPaint(w))
        return w->h;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND h = FindPaintIn(*it, tid))
            return h;
    return nullptr;
}

} // namespace

HWND FindPaintWindow(DWORD tid, HWND filter) {
    Lock l(TreeLock());
    if (filter) {
        Wnd* f = Find(filter);
        if (!f || !IsVisibleChain(f->parent ? f->parent : f))
            return nullptr;
        return FindPaintIn(f, tid);
    }
    auto& tops = TopLevels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (HWND h = FindPaintIn(*it, tid))
            return h;
    return nullptr;
}

void InvalidateWindow(Wnd* w, const RECT* clientRect, bool erase, bool children, bool frame) {
    RECT cr = ClientRectIn(w);
    RECT full{0, 0, cr.right - cr.left, cr.bottom - cr.top};
    RECT r = full;
    if (clientRect) {
        r = RECT{std::max(full.left, clientRect->left), std::max(full.top, clientRect->top),
                 std::min(full.right, clientRect->right),
                 std::min(full.bottom, clientRect->bottom)};
    }
    if (frame) {
        RECT in = ClientInsetsOf(w);
        if (in.left || in.top || in.right || in.bottom)
            w->ncPaint = true;
    }
    if (r.left < r.right && r.top < r.bottom) {
        w->update = gdi::Combine(w->update, Rgn::FromRect(r), RGN_OR);
        if (erase)
            w->erase = true;
    }
    if (children) {
        for (Wnd* c : w->children) {
            if (!(c->style & WS_VISIBLE))
                continue;
            RECT inChild{r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left,
                         r.bottom - c->rect.top};
            if (!Intersects(c->rect, r))
                continue;
            RECT cc = ClientRectIn(c);
            RECT inClient{
                inChild.left - (cc.left - c->rect.left), inChild.top - (cc.top - c->rect.top),
                inChild.right - (cc.left - c->rect.left), inChild.bottom - (cc.top - c->rect.top)};
            InvalidateWindow(c, &inClient, erase, true, frame);
        }
    }
    if (Queue* q = w->queue.get())
        Wake(*q);
}

void InvalidateParentArea(Wnd* p, const RECT& rectInParent) {
    if (rectInParent.left >= rectInParent.right || rectInParent.top >= rectInParent.bottom)
        return;
    InvalidateWindow(p, &rectInParent, true, !(p->style & WS_CLIPCHILDREN), false);
    if (p->style & WS_CLIPCHILDREN)
        for (Wnd* c : p->children)
            if ((c->style & WS_VISIBLE) && Intersects(c->rect, rectInParent)) {
                RECT cc = ClientRectIn(c);
                RECT r{rectInParent.left - cc.left, rectInParent.top - cc.top,
                       rectInParent.right - cc.left, rectInParent.bottom - cc.top};
                InvalidateWindow(c, &r, true, true, true);
            }
}

void ResizeSurface(Wnd* top) {
    int w = std::max(1, (int)(top->rect.right - top->rect.left));
    int h = std::max(1, (int)(top->rect.bottom - top->rect.top));
    if (w == top->sw && h == top->sh && !top->pixels.empty())
        return;
    std::vector<uint32_t> px(size_t(w) * h, 0);
    for (int y = 0; y < std::min(h, top->sh); y++)
        std::memcpy(&px[size_t(y) * w], &top->pixels[size_t(y) * top->sw],
                    sizeof(uint32_t) * std::min(w, top->sw));
    top->pixels.swap(px);
    top->sw = w;
    top->sh = h;
    for (auto& [hdc, rec] : Dcs())
        if (rec.top == top->h)
            gdi::SetSurfaceDCSurface(hdc, SurfaceOfTop(top));
}

void DropDCsOf(Wnd* w) {
    static const RECT none{0, 0, 0, 0};
    for (auto& [hdc, rec] : Dcs())
        if (rec.h == w->h || rec.top == w->h) {
            gdi::SetSurfaceDCSurface(hdc, DummySurface());
            gdi::SetSurfaceDCVisible(hdc, &none, 0);
            rec.top = nullptr;
        }
}

bool SendPaintNow(HWND h, bool children) {
    std::vector<HWND> order;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return false;
        std::vector<Wnd*> stack{w};
        while (!stack.empty()) {
            Wnd* c = stack.back();
            stack.pop_back();
            if (!(c->style & WS_VISIBLE))
                continue;
            order.push_back(c->h);
            if (children)
                for (Wnd* k : c->children)
                    stack.push_back(k);
        }
    }
    for (HWND c : order) {
        bool needs;
        {
            Lock l(TreeLock());
            Wnd* w = Find(c);
            needs = w && IsVisibleChain(w) && NeedsPaint(w);
        }
        if (needs)
            SendMessageA(c, WM_PAINT, 0, 0);
        Lock l(TreeLock());
        if (Wnd* w = Find(c))
            w->internalPaint = false;
    }
    return true;
}

void DrawFrame(HWND h, HDC hdc) {
    DWORD style, ex;
    RECT r;
    std::string text;
    bool active;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        style = w->style;
        ex = w->exStyle;
        r = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        text = w->text;
        // A flashed caption has the look of the other state.
        active = (Input().active == Root(w)->h) != w->flashInverted;
    }
    RECT in = NcInsets(style, ex);
    int frame = in.left - ((ex & WS_EX_CLIENTEDGE) ? 2 : (ex & WS_EX_STATICEDGE) ? 1 : 0);
    RECT c = r;
    if (frame == 1) {
        FrameRect(hdc, &c, GetSysColorBrush(COLOR_WINDOWFRAME));
    } else if (frame > 1) {
        FrameRect(hdc, &c, GetSysColorBrush(COLOR_3DDKSHADOW));
        RECT inner = c;
        InflateRect(&inner, -1, -1);
        DrawEdge(hdc, &inner, BDR_RAISEDINNER, BF_RECT);
        for (int i = 2; i < frame; i++) {
            InflateRect(&inner, -1, -1);
            FrameRect(hdc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        }
    }
    InflateRect(&c, -frame, -frame);
    if ((style & WS_CAPTION) == WS_CAPTION) {
        RECT cap{c.left, c.top, c.right, c.top + 20};
        FillRect(hdc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        int buttons = PaintCaptionButtons(h, hdc);
        HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT tr{cap.left + 4, cap.top, std::min<LONG>(cap.right, buttons - 2) - 4, cap.bottom};
        DrawTextA(hdc, text.c_str(), (int)text.size(), &tr,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(hdc, oldFont);
        c.top += 20;
    }
    c.top += PaintMenuBarIn(h, hdc, c);
    if (ex & WS_EX_CLIENTEDGE)
        DrawEdge(hdc, &c, EDGE_SUNKEN, BF_RECT);
    else if (ex & WS_EX_STATICEDGE)
        DrawEdge(hdc, &c, BDR_SUNKENOUTER, BF_RECT);
    DrawNcScrollBars(h, hdc);
}

HBITMAP CaptureBitmap(int width, int height, const std::vector<uint32_t>& px) {
    HBITMAP bmp = CreateBitmap(width, height, 1, 32, px.data());
    if (!bmp)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, (HBITMAP) nullptr);
    SetLastError(ERROR_SUCCESS);
    return bmp;
}

BOOL SaveCaptureAsPng(HBITMAP bmp, LPCSTR path) {
    BOOL ok = MarvaneSaveBitmapAsPngA(bmp, path);
    DWORD err = GetLastError();
    DeleteObject(bmp);
    SetLastError(ok ? ERROR_SUCCESS : err);
    return ok;
}

} // namespace marvane::user

using namespace marvane::user;
using marvane::gdi::Rgn;

namespace {

BOOL Redraw(HWND hWnd, const Rgn* clientArea, UINT flags) {
    std::vector<HWND> tops;
    {
        Lock l(TreeLock());
        if (!hWnd) {
            for (Wnd* t : TopLevels())
                tops.push_back(t->h);
        }
    }
    if (!hWnd) {
        for (HWND t : tops)
            Redraw(t, nullptr, flags | RDW_FRAME | RDW_ALLCHILDREN);
        return TRUE;
    }
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        bool children = (flags & RDW_ALLCHILDREN) ||
                        (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
        if (flags & RDW_INVALIDATE) {
            bool erase = (flags & RDW_ERASE) != 0;
            if (clientArea) {
                for (const RECT& r : clientArea->rects)
                    InvalidateWindow(w, &r, erase, children, false);
            } else {
                InvalidateWindow(w, nullptr, erase, children, false);
            }
            if (flags & RDW_FRAME) {
                RECT in = ClientInsetsOf(w);
                if (in.left || in.top || in.right || in.bottom)
                    w->ncPaint = true;
            }
            if (flags & RDW_INTERNALPAINT)
                w->internalPaint = true;
        }
        if (flags & RDW_VALIDATE) {
            std::vector<Wnd*> list{w};
            while (!list.empty()) {
                Wnd* c = list.back();
                list.pop_back();
                if (clientArea && c == w)
                    c->update = marvane::gdi::Combine(c->update, *clientArea, RGN_DIFF);
                else
                    c->update = Rgn{};
                if (c->update.Empty())
                    c->erase = false;
                if (flags & RDW_NOERASE)
                    c->erase = false;
                if (flags & RDW_NOFRAME)
                    c->ncPaint = false;
                if (flags & RDW_NOINTERNALPAINT)
                    c->internalPaint = false;
                if (children && c == w)
                    for (Wnd* k : c->children)
                        list.push_back(k);
            }
        }
        if (flags & RDW_NOERASE)
            w->erase = false;
    }
    if (flags & RDW_UPDATENOW) {
        bool children = !(flags & RDW_NOCHILDREN);
        SendPaintNow(hWnd, children);
    } else if (flags & RDW_ERASENOW) {
        bool erase = false;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            erase = w && w->erase && IsVisibleChain(w);
        }
        if (erase) {
            HDC hdc = GetDCEx(hWnd, nullptr, DCX_CACHE);
            if (SendMessageA(hWnd, WM_ERASEBKGND, (WPARAM)hdc, 0)) {
                Lock l(TreeLock());
                if (Wnd* w = Find(hWnd))
                    w->erase = false;
            }
            ReleaseDC(hWnd, hdc);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

Rgn RegionOf(HRGN h) {
    Rgn* g = marvane::gdi::RegionData(h);
    return g ? *g : Rgn{};
}

} // namespace

extern "C" {

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    UINT f = RDW_INVALIDATE | (bErase ? RDW_ERASE : 0);
    if (!lpRect)
        return Redraw(hWnd, nullptr, f);
    Rgn g = Rgn::FromRect(*lpRect);
    return Redraw(hWnd, &g, f);
}

BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    UINT f = RDW_INVALIDATE | (bErase ? RDW_ERASE : 0);
    if (!hRgn)
        return Redraw(hWnd, nullptr, f);
    Rgn g;
    {
        marvane::gdi::Guard gg(marvane::gdi::Lock());
        g = RegionOf(hRgn);
    }
    return Redraw(hWnd, &g, f);
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    if (!lpRect)
        return Redraw(hWnd, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
    Rgn g = Rgn::FromRect(*lpRect);
    return Redraw(hWnd, &g, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn) {
    if (!hRgn)
        return Redraw(hWnd, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
    Rgn g;
    {
        marvane::gdi::Guard gg(marvane::gdi::Lock());
        g = RegionOf(hRgn);
    }
    return Redraw(hWnd, &g, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags) {
    if (hrgnUpdate) {
        Rgn g;
        {
            marvane::gdi::Guard gg(marvane::gdi::Lock());
            g = RegionOf(hrgnUpdate);
        }
        return Redraw(hWnd, &g, flags);
    }
    if (lprcUpdate) {
        Rgn g = Rgn::FromRect(*lprcUpdate);
        return Redraw(hWnd, &g, flags);
    }
    return Redraw(hWnd, nullptr, flags);
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    bool erase;
    BOOL any;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        RECT box = w->update.Empty() ? RECT{0, 0, 0, 0} : w->update.Box();
        if (lpRect)
            *lpRect = box;
        any = !w->update.Empty();
        erase = bErase && w->erase && any;
    }
    if (erase)
        Redraw(hWnd, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    SetLastError(ERROR_SUCCESS);
    return any;
}

int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    Rgn g;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return ERROR;
        g = w->update;
    }
    if (bErase)
        Redraw(hWnd, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    {
        marvane::gdi::Guard gg(marvane::gdi::Lock());
        Rgn* d = marvane::gdi::RegionData(hRgn);
        if (!d)
            return Fail(ERROR_INVALID_HANDLE, ERROR);
        *d = g;
    }
    SetLastError(ERROR_SUCCESS);
    return g.Complexity();
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    SendPaintNow(hWnd, true);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (!lpPaint)
        return Fail(ERROR_INVALID_PARAMETER, (HDC) nullptr);
    bool nc;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return nullptr;
        nc = w->ncPaint;
        w->ncPaint = false;
    }
    if (nc)
        SendMessageA(hWnd, WM_NCPAINT, 1, 0);
    CaretPaintBegins(hWnd);
    HDC hdc;
    bool erase;
    Rgn update;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return nullptr;
        update = w->update;
        erase = w->erase;
        w->update = Rgn{};
        w->erase = false;
        w->internalPaint = false;
        hdc = MakeDC(w, false, &update);
    }
    std::memset(lpPaint, 0, sizeof *lpPaint);
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = update.Empty() ? RECT{0, 0, 0, 0} : update.Box();
    lpPaint->fErase = TRUE;
    if (erase && hdc)
        lpPaint->fErase = SendMessageA(hWnd, WM_ERASEBKGND, (WPARAM)hdc, 0) ? FALSE : TRUE;
    SetLastError(ERROR_SUCCESS);
    return hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    ReleaseDC(hWnd, lpPaint->hdc);
    CaretPaintEnds(hWnd);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HDC WINAPI GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags) {
    Lock l(TreeLock());
    if (!hWnd) {
        HDC h = marvane::gdi::CreateSurfaceDC(marvane::gdi::ScreenSurface(), POINT{0, 0});
        Dcs()[h] = DcRec{nullptr, nullptr, true};
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    Rgn lim;
    bool useLim = false;
    if (hrgnClip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        marvane::gdi::Guard gg(marvane::gdi::Lock());
        Rgn g = RegionOf(hrgnClip);
        if (flags & DCX_INTERSECTRGN) {
            lim = g;
        } else {
            RECT full = InTop(w, !(flags & DCX_WINDOW));
            lim = marvane::gdi::Combine(
                Rgn::FromRect(RECT{0, 0, full.right - full.left, full.bottom - full.top}), g,
                RGN_DIFF);
        }
        useLim = true;
    }
    HDC h = MakeDC(w, (flags & DCX_WINDOW) != 0, useLim ? &lim : nullptr);
    if (!h)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, (HDC) nullptr);
    SetLastError(ERROR_SUCCESS);
    return h;
}

HDC WINAPI GetDC(HWND hWnd) {
    return GetDCEx(hWnd, nullptr, DCX_CACHE);
}

HDC WINAPI GetWindowDC(HWND hWnd) {
    return GetDCEx(hWnd, nullptr, DCX_WINDOW | DCX_CACHE);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    (void)hWnd;
    HWND top = nullptr;
    {
        Lock l(TreeLock());
        auto it = Dcs().find(hDC);
        if (it == Dcs().end())
            return Fail(ERROR_INVALID_HANDLE, 0);
        top = it->second.top;
        Dcs().erase(it);
        Wnd* t = Find(top);
        if (t && t->created)
            marvane::backend::Current().Present(top, t->pixels.data(), t->sw, t->sh,
                                                RECT{0, 0, t->sw, t->sh});
    }
    DeleteDC(hDC);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

HWND WINAPI WindowFromDC(HDC hDC) {
    Lock l(TreeLock());
    auto it = Dcs().find(hDC);
    SetLastError(ERROR_SUCCESS);
    return it == Dcs().end() ? nullptr : it->second.h;
}

BOOL WINAPI LockWindowUpdate(HWND hWndLock) {
    (void)hWndLock;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HBITMAP WINAPI MarvaneCaptureWindow(HWND hWnd) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, (HBITMAP) nullptr);
    SendPaintNow(GetAncestor(hWnd, GA_ROOT), true);
    std::vector<uint32_t> px;
    int w, h;
    {
        Lock l(TreeLock());
        Wnd* wnd = FindOrFail(hWnd);
        if (!wnd)
            return nullptr;
        Wnd* top = Root(wnd);
        RECT r = InTop(wnd, false);
        w = r.right - r.left;
        h = r.bottom - r.top;
        if (w <= 0 || h <= 0)
            return Fail(ERROR_INVALID_PARAMETER, (HBITMAP) nullptr);
        px.assign(size_t(w) * h, 0);
        for (int y = 0; y < h; y++) {
            int sy = r.top + y;
            if (sy < 0 || sy >= top->sh)
                continue;
            for (int x = 0; x < w; x++) {
                int sx = r.left + x;
                if (sx >= 0 && sx < top->sw)
                    px[size_t(y) * w + x] = top->pixels[size_t(sy) * top->sw + sx];
            }
        }
    }
    return CaptureBitmap(w, h, px);
}

BOOL WINAPI MarvaneSaveWindowAsPngA(HWND hWnd, LPCSTR path) {
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    HBITMAP bmp = MarvaneCaptureWindow(hWnd);
    return bmp ? SaveCaptureAsPng(bmp, path) : FALSE;
}

LPCSTR WINAPI MarvaneDisplayBackendName(void) {
    SetLastError(ERROR_SUCCESS);
    return marvane::backend::Current().Name();
}

} // extern "C"
