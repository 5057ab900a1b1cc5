// Framework drawing classes and their per-thread handle maps.
#include "framework/Gdi.h"
#include "framework/CWinApp.h"
#include "win32/errors.h"
#include "win32/resources.h"

#include <memory>
#include <unordered_map>

namespace {

// Permanent entries belong to their owners; temporary ones are made here and never delete the
// handle they wrap.
template <class T> struct HandleMap {
    std::unordered_map<const void*, T*> permanent;
    std::unordered_map<const void*, T*> temporary;
    ~HandleMap() { DeleteTemps(); }
    void DeleteTemps();
};

template <class T> void Release(T* obj);

template <> void Release(CGdiObject* o) {
    o->m_hObject = nullptr;
    delete o;
}
template <> void Release(CDC* o) {
    o->m_hDC = nullptr;
    o->m_hAttribDC = nullptr;
    delete o;
}
template <> void Release(CImageList* o) {
    o->m_hImageList = nullptr;
    delete o;
}

template <class T> void HandleMap<T>::DeleteTemps() {
    auto temps = std::move(temporary);
    temporary.clear();
    for (auto& [h, obj] : temps)
        Release(obj);
}

HandleMap<CGdiObject>& GdiMap() {
    thread_local HandleMap<CGdiObject> m;
    return m;
}
HandleMap<CDC>& DCMap() {
    thread_local HandleMap<CDC> m;
    return m;
}
HandleMap<CImageList>& ImageListMap() {
    thread_local HandleMap<CImageList> m;
    return m;
}

template <class T, class Make> T* Lookup(HandleMap<T>& map, const void* h, Make make) {
    if (!h)
        return nullptr;
    auto p = map.permanent.find(h);
    if (p != map.permanent.end())
        return p->second;
    auto t = map.temporary.find(h);
    if (t != map.temporary.end())
        return t->second;
    T* obj = make();
    if (!obj)
        return nullptr;
    map.temporary.emplace(h, obj);
    return obj;
}

} // namespace

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNCREATE(CPen, CGdiObject)
IMPLEMENT_DYNCREATE(CBrush, CGdiObject)
IMPLEMENT_DYNCREATE(CFont, CGdiObject)
IMPLEMENT_DYNCREATE(CBitmap, CGdiObject)
IMPLEMENT_DYNCREATE(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNCREATE(CImageList, CObject)

// ---- CGdiObject ---------------------------------------------------------------------------------
CGdiObject::~CGdiObject() {
    DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
    return Lookup(GdiMap(), h, [h]() -> CGdiObject* {
        CGdiObject* o = nullptr;
        switch (::GetObjectType(h)) {
        case OBJ_PEN:
            o = new CPen;
            break;
        case OBJ_BRUSH:
            o = new CBrush;
            break;
        case OBJ_FONT:
            o = new CFont;
            break;
        case OBJ_BITMAP:
            o = new CBitmap;
            break;
        case OBJ_REGION:
            o = new CRgn;
            break;
        default:
            return nullptr;
        }
        o->m_hObject = h;
        return o;
    });
}

void CGdiObject::DeleteTempMap() {
    GdiMap().DeleteTemps();
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
    if (!h || m_hObject)
        return FALSE;
    m_hObject = h;
    GdiMap().permanent[h] = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (h) {
        auto& perm = GdiMap().permanent;
        auto it = perm.find(h);
        if (it != perm.end() && it->second == this)
            perm.erase(it);
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return ::GetObjectA(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const {
    return UINT(::GetObjectType(m_hObject));
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    return Attach(::GetStockObject(nIndex));
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    CreatePen(nPenStyle, nWidth, crColor);
}
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}
BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) {
    return Attach(::CreatePenIndirect(lpLogPen));
}

CBrush::CBrush(COLORREF crColor) {
    CreateSolidBrush(crColor);
}
CBrush::CBrush(int nIndex, COLORREF crColor) {
    CreateHatchBrush(nIndex, crColor);
}
CBrush::CBrush(CBitmap* pBitmap) {
    CreatePatternBrush(pBitmap);
}
BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return Attach(::CreateSolidBrush(crColor));
}
BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
    return Attach(::CreateHatchBrush(nIndex, crColor));
}
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    return pBitmap && Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) {
    return Attach(::CreateBrushIndirect(lpLogBrush));
}
BOOL CBrush::CreateSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex > COLOR_MENUBAR)
        return FALSE;
    return Attach(::CreateSolidBrush(::GetSysColor(nIndex)));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) {
    return Attach(::CreateFontIndirectA(lpLogFont));
}
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                       LPCSTR lpszFacename) {
    return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                                nQuality, nPitchAndFamily, lpszFacename));
}
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC) {
    int dpi = pDC && pDC->m_hDC ? ::GetDeviceCaps(pDC->m_hDC, LOGPIXELSY) : 96;
    LOGFONTA lf{};
    lf.lfHeight = -((nPointSize * dpi + 360) / 720);
    lf.lfWeight = FW_NORMAL;
    if (lpszFaceName) {
        for (int i = 0; i < LF_FACESIZE - 1 && lpszFaceName[i]; ++i)
            lf.lfFaceName[i] = lpszFaceName[i];
    }
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount,
                           const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}
BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap) {
    return Attach(::CreateBitmapIndirect(lpBitmap));
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    return pDC && Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}
BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    return LoadBitmap(MAKEINTRESOURCEA(nIDResource));
}
BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
    if (m_hObject)
        return FALSE;
    HBITMAP h = ::LoadBitmapA(AfxGetResourceHandle(), lpszResourceName);
    return h && Attach(h);
}
DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const {
    return DWORD(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), LONG(dwCount), lpBits));
}
DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits) {
    return DWORD(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits));
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
    return Attach(::CreateRectRgn(x1, y1, x2, y2));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) {
    return Attach(::CreateRectRgnIndirect(lpRect));
}
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) {
    ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2);
}
void CRgn::SetRectRgn(LPCRECT r) {
    ::SetRectRgn(static_cast<HRGN>(m_hObject), r->left, r->top, r->right, r->bottom);
}
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
}
int CRgn::CopyRgn(const CRgn* src) {
    return CombineRgn(src, nullptr, RGN_COPY);
}
BOOL CRgn::EqualRgn(const CRgn* other) const {
    return other && ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(other->m_hObject));
}
int CRgn::OffsetRgn(int x, int y) {
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y);
}
int CRgn::GetRgnBox(LPRECT r) const {
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), r);
}
BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}
BOOL CRgn::RectInRegion(LPCRECT r) const {
    return ::RectInRegion(static_cast<HRGN>(m_hObject), r);
}

// ---- CDC ----------------------------------------------------------------------------------------
CDC::~CDC() {
    if (m_hDC)
        DeleteDC();
}

CDC* CDC::FromHandle(HDC hDC) {
    return Lookup(DCMap(), hDC, [hDC]() -> CDC* {
        DWORD type = ::GetObjectType(hDC);
        if (type != OBJ_DC && type != OBJ_MEMDC)
            return nullptr;
        CDC* dc = new CDC;
        dc->m_hDC = dc->m_hAttribDC = hDC;
        return dc;
    });
}

void CDC::DeleteTempMap() {
    DCMap().DeleteTemps();
}

BOOL CDC::Attach(HDC hDC) {
    if (!hDC || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    DCMap().permanent[hDC] = this;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h) {
        auto& perm = DCMap().permanent;
        auto it = perm.find(h);
        if (it != perm.end() && it->second == this)
            perm.erase(it);
    }
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}
BOOL CDC::RestoreDC(int n) {
    return ::RestoreDC(m_hDC, n);
}
int CDC::GetDeviceCaps(int i) const {
    return ::GetDeviceCaps(m_hDC, i);
}
int CDC::StartDoc(LPDOCINFOA di) {
    return ::StartDocA(m_hDC, di);
}
int CDC::StartDoc(LPCSTR name) {
    DOCINFOA di{};
    di.cbSize = sizeof di;
    di.lpszDocName = name;
    return ::StartDocA(m_hDC, &di);
}
int CDC::StartPage() {
    return ::StartPage(m_hDC);
}
int CDC::EndPage() {
    return ::EndPage(m_hDC);
}
int CDC::EndDoc() {
    return ::EndDoc(m_hDC);
}
int CDC::AbortDoc() {
    return ::AbortDoc(m_hDC);
}
int CDC::SetAbortProc(BOOL(CALLBACK* fn)(HDC, int)) {
    return ::SetAbortProc(m_hDC, fn);
}

CPen* CDC::SelectObject(CPen* p) {
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* b) {
    return CBrush::FromHandle(
        static_cast<HBRUSH>(::SelectObject(m_hDC, b ? b->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* f) {
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, f ? f->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* b) {
    return CBitmap::FromHandle(
        static_cast<HBITMAP>(::SelectObject(m_hDC, b ? b->m_hObject : nullptr)));
}
int CDC::SelectObject(CRgn* r) {
    return ::SelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr);
}
CGdiObject* CDC::SelectObject(CGdiObject* o) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, o ? o->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int i) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(i)));
}
CPen* CDC::GetCurrentPen() const {
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

COLORREF CDC::SetTextColor(COLORREF c) {
    return ::SetTextColor(m_hDC, c);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hDC);
}
COLORREF CDC::SetBkColor(COLORREF c) {
    return ::SetBkColor(m_hDC, c);
}
COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hDC);
}
int CDC::SetBkMode(int m) {
    return ::SetBkMode(m_hDC, m);
}
int CDC::GetBkMode() const {
    return ::GetBkMode(m_hDC);
}
int CDC::SetROP2(int m) {
    return ::SetROP2(m_hDC, m);
}
int CDC::GetROP2() const {
    return ::GetROP2(m_hDC);
}
int CDC::SetStretchBltMode(int m) {
    return ::SetStretchBltMode(m_hDC, m);
}
int CDC::GetStretchBltMode() const {
    return ::GetStretchBltMode(m_hDC);
}
UINT CDC::SetTextAlign(UINT f) {
    return ::SetTextAlign(m_hDC, f);
}
UINT CDC::GetTextAlign() const {
    return ::GetTextAlign(m_hDC);
}
int CDC::SetPolyFillMode(int m) {
    return ::SetPolyFillMode(m_hDC, m);
}
BOOL CDC::SetMiterLimit(float fMiterLimit) {
    return ::SetMiterLimit(m_hDC, fMiterLimit, nullptr);
}
float CDC::GetMiterLimit() const {
    FLOAT v = 0;
    return ::GetMiterLimit(m_hDC, &v) ? v : 0.0f;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    POINT p{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &p);
    return p;
}
CPoint CDC::GetViewportOrg() const {
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
}
CPoint CDC::OffsetViewportOrg(int w, int h) {
    POINT p{0, 0};
    ::OffsetViewportOrgEx(m_hDC, w, h, &p);
    return p;
}
CPoint CDC::SetBrushOrg(int x, int y) {
    POINT p{0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &p);
    return p;
}
CPoint CDC::GetCurrentPosition() const {
    POINT p{0, 0};
    ::GetCurrentPositionEx(m_hDC, &p);
    return p;
}
void CDC::DPtoLP(LPPOINT p, int n) const {
    ::DPtoLP(m_hDC, p, n);
}
void CDC::LPtoDP(LPPOINT p, int n) const {
    ::LPtoDP(m_hDC, p, n);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT p{0, 0};
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
}
BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}
BOOL CDC::Polyline(const POINT* p, int n) {
    return ::Polyline(m_hDC, p, n);
}
BOOL CDC::Polygon(const POINT* p, int n) {
    return ::Polygon(m_hDC, p, n);
}
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Rectangle(LPCRECT r) {
    return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom);
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return ::Ellipse(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Ellipse(LPCRECT r) {
    return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    return ::SetPixel(m_hDC, x, y, c);
}
COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

void CDC::FillRect(LPCRECT r, CBrush* b) {
    ::FillRect(m_hDC, r, b ? static_cast<HBRUSH>(b->m_hObject) : nullptr);
}
void CDC::FrameRect(LPCRECT r, CBrush* b) {
    ::FrameRect(m_hDC, r, b ? static_cast<HBRUSH>(b->m_hObject) : nullptr);
}
void CDC::InvertRect(LPCRECT r) {
    ::InvertRect(m_hDC, r);
}
void CDC::DrawFocusRect(LPCRECT r) {
    ::DrawFocusRect(m_hDC, r);
}
BOOL CDC::DrawEdge(LPRECT r, UINT e, UINT f) {
    return ::DrawEdge(m_hDC, r, e, f);
}
void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
    // drawn with the background colour, which the call leaves changed (as the classic call does)
    ::SetBkColor(m_hDC, c);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, c);
}
void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, tl, br);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
    FillSolidRect(x, y, cx - 1, 1, tl);
    FillSolidRect(x, y, 1, cy - 1, tl);
    FillSolidRect(x + cx - 1, y, 1, cy, br);
    FillSolidRect(x, y + cy - 1, cx, 1, br);
}
BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    return ::PatBlt(m_hDC, x, y, w, h, rop);
}
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                     DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
}

BOOL CDC::FillRgn(CRgn* r, CBrush* b) {
    return r && b &&
           ::FillRgn(m_hDC, static_cast<HRGN>(r->m_hObject), static_cast<HBRUSH>(b->m_hObject));
}
BOOL CDC::FrameRgn(CRgn* r, CBrush* b, int w, int h) {
    return r && b &&
           ::FrameRgn(m_hDC, static_cast<HRGN>(r->m_hObject), static_cast<HBRUSH>(b->m_hObject), w,
                      h);
}
BOOL CDC::InvertRgn(CRgn* r) {
    return r && ::InvertRgn(m_hDC, static_cast<HRGN>(r->m_hObject));
}
BOOL CDC::PaintRgn(CRgn* r) {
    return r && ::PaintRgn(m_hDC, static_cast<HRGN>(r->m_hObject));
}
int CDC::SelectClipRgn(CRgn* r) {
    return ::SelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr);
}
int CDC::SelectClipRgn(CRgn* r, int mode) {
    return ::ExtSelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr, mode);
}
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::IntersectClipRect(LPCRECT r) {
    return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom);
}
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::ExcludeClipRect(LPCRECT r) {
    return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom);
}
int CDC::GetClipBox(LPRECT r) const {
    return ::GetClipBox(m_hDC, r);
}
BOOL CDC::PtVisible(int x, int y) const {
    return ::PtVisible(m_hDC, x, y);
}
BOOL CDC::RectVisible(LPCRECT r) const {
    return ::RectVisible(m_hDC, r);
}

BOOL CDC::TextOut(int x, int y, LPCSTR s, int n) {
    return ::TextOutA(m_hDC, x, y, s, n);
}
BOOL CDC::TextOut(int x, int y, const CString& s) {
    return ::TextOutA(m_hDC, x, y, s.GetString(), s.GetLength());
}
BOOL CDC::ExtTextOut(int x, int y, UINT o, LPCRECT r, LPCSTR s, UINT n, LPINT dx) {
    return ::ExtTextOutA(m_hDC, x, y, o, r, s, n, dx);
}
BOOL CDC::ExtTextOut(int x, int y, UINT o, LPCRECT r, const CString& s, LPINT dx) {
    return ::ExtTextOutA(m_hDC, x, y, o, r, s.GetString(), UINT(s.GetLength()), dx);
}
int CDC::DrawText(LPCSTR s, int n, LPRECT r, UINT f) {
    return ::DrawTextA(m_hDC, s, n, r, f);
}
int CDC::DrawText(const CString& s, LPRECT r, UINT f) {
    return ::DrawTextA(m_hDC, s.GetString(), s.GetLength(), r, f);
}
CSize CDC::GetTextExtent(LPCSTR s, int n) const {
    SIZE sz{0, 0};
    ::GetTextExtentPoint32A(m_hDC, s, n, &sz);
    return sz;
}
CSize CDC::GetTextExtent(const CString& s) const {
    return GetTextExtent(s.GetString(), s.GetLength());
}
BOOL CDC::GetTextMetrics(LPTEXTMETRICA tm) const {
    return ::GetTextMetricsA(m_hDC, tm);
}
int CDC::GetTextFace(int n, LPSTR name) const {
    return ::GetTextFaceA(m_hDC, n, name);
}

BOOL CDC::DrawIcon(int x, int y, HICON h) {
    return ::DrawIcon(m_hDC, x, y, h);
}
BOOL CDC::DrawState(CPoint pt, CSize size, HBITMAP h, UINT f, HBRUSH b) {
    return ::DrawStateA(m_hDC, b, nullptr, LPARAM(h), 0, pt.x, pt.y, size.cx, size.cy,
                        f | DST_BITMAP);
}
BOOL CDC::DrawState(CPoint pt, CSize size, CBitmap* bmp, UINT f, CBrush* b) {
    return bmp && DrawState(pt, size, static_cast<HBITMAP>(bmp->m_hObject), f,
                            b ? static_cast<HBRUSH>(b->m_hObject) : nullptr);
}
BOOL CDC::DrawState(CPoint pt, CSize size, HICON h, UINT f, HBRUSH b) {
    return ::DrawStateA(m_hDC, b, nullptr, LPARAM(h), 0, pt.x, pt.y, size.cx, size.cy,
                        f | DST_ICON);
}
BOOL CDC::DrawState(CPoint pt, CSize size, LPCSTR s, UINT f, BOOL prefix, int n, HBRUSH b) {
    return ::DrawStateA(m_hDC, b, nullptr, LPARAM(s), WPARAM(n), pt.x, pt.y, size.cx, size.cy,
                        f | (prefix ? DST_PREFIXTEXT : DST_TEXT));
}

// ---- CImageList ---------------------------------------------------------------------------------
CImageList::~CImageList() {
    DeleteImageList();
}

CImageList* CImageList::FromHandle(HIMAGELIST h) {
    return Lookup(ImageListMap(), h, [h]() -> CImageList* {
        if (::ImageList_GetImageCount(h) == 0 && ::GetLastError() == ERROR_INVALID_HANDLE)
            return nullptr;
        auto* l = new CImageList;
        l->m_hImageList = h;
        return l;
    });
}

void CImageList::DeleteTempMap() {
    ImageListMap().DeleteTemps();
}

BOOL CImageList::Attach(HIMAGELIST h) {
    if (!h || m_hImageList)
        return FALSE;
    m_hImageList = h;
    ImageListMap().permanent[h] = this;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    if (h) {
        auto& perm = ImageListMap().permanent;
        auto it = perm.find(h);
        if (it != perm.end() && it->second == this)
            perm.erase(it);
    }
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(::ImageList_Create(cx, cy, flags, initial, grow));
}
BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return FALSE;
    return ::ImageList_Destroy(Detach());
}
int CImageList::GetImageCount() const {
    return ::ImageList_GetImageCount(m_hImageList);
}
int CImageList::Add(CBitmap* img, CBitmap* mask) {
    return ::ImageList_Add(m_hImageList, img ? static_cast<HBITMAP>(img->m_hObject) : nullptr,
                           mask ? static_cast<HBITMAP>(mask->m_hObject) : nullptr);
}
int CImageList::Add(CBitmap* img, COLORREF key) {
    return ::ImageList_AddMasked(m_hImageList, img ? static_cast<HBITMAP>(img->m_hObject) : nullptr,
                                 key);
}
int CImageList::Add(HICON h) {
    return ::ImageList_AddIcon(m_hImageList, h);
}
int CImageList::Replace(int i, HICON h) {
    return ::ImageList_ReplaceIcon(m_hImageList, i, h);
}
BOOL CImageList::Remove(int i) {
    return ::ImageList_Remove(m_hImageList, i);
}
BOOL CImageList::Draw(CDC* dc, int i, POINT pt, UINT style) {
    return dc && ::ImageList_Draw(m_hImageList, i, dc->m_hDC, pt.x, pt.y, style);
}
COLORREF CImageList::SetBkColor(COLORREF c) {
    return ::ImageList_SetBkColor(m_hImageList, c);
}
COLORREF CImageList::GetBkColor() const {
    return ::ImageList_GetBkColor(m_hImageList);
}
HICON CImageList::ExtractIcon(int i) {
    return ::ImageList_GetIcon(m_hImageList, i, ILD_NORMAL);
}
BOOL CImageList::GetIconSize(int* cx, int* cy) const {
    return ::ImageList_GetIconSize(m_hImageList, cx, cy);
}
