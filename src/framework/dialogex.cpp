// CDialogEx: dialogs with a background colour or image.
#include "framework/CDialogEx.h"

#include "framework/CWinApp.h"
#include "win32/resources.h"

#include <strings.h>

IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDialogEx::CDialogEx()
    : m_hBkgrBitmap(nullptr), m_sizeBkgrBitmap(0, 0), m_BkgrLocation(BACKGR_TILE),
      m_bAutoDestroyBmp(FALSE) {}

// Delegates to the default constructor so that the image fields start out empty, then sets the
// template and parent in the base members directly.
CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParentWnd) : CDialogEx() {
    m_lpszTemplateName = MAKEINTRESOURCEA(nIDTemplate);
    m_pParentWnd = pParentWnd;
}

CDialogEx::CDialogEx(LPCSTR lpszTemplateName, CWnd* pParentWnd) : CDialogEx() {
    m_lpszTemplateName = lpszTemplateName;
    m_pParentWnd = pParentWnd;
}

CDialogEx::~CDialogEx() {
    ReleaseImage();
}

// Deletes the bitmap only if the dialog owns it, then forgets it in either case. Clearing the
// handle and size makes a second call harmless and stops OnEraseBkgnd from drawing an image.
void CDialogEx::ReleaseImage() {
    if (m_hBkgrBitmap && m_bAutoDestroyBmp)
        ::DeleteObject(m_hBkgrBitmap);
    m_hBkgrBitmap = nullptr;
    m_sizeBkgrBitmap = CSize(0, 0);
}

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL bRepaint) {
    // The old brush must go before the wrapper can hold a new one.
    m_brBkgr.DeleteObject();
    m_brBkgr.CreateSolidBrush(color);
    // Children are redrawn as well, because static texts and buttons show the dialog's background
    // through.
    if (bRepaint && m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CDialogEx::SetBackgroundImage(HBITMAP hBitmap, BackgroundLocation location, BOOL bAutoDestroy,
                                   BOOL bRepaint) {
    // Setting the same bitmap again, perhaps with another location, must not delete the handle
    // that is about to be stored.
    if (hBitmap != m_hBkgrBitmap)
        ReleaseImage();
    m_hBkgrBitmap = hBitmap;
    m_BkgrLocation = location;
    m_bAutoDestroyBmp = bAutoDestroy;
    if (hBitmap) {
        BITMAP bm{};
        // For a new bitmap whose size can't be read, the size stays 0 by 0 and OnEraseBkgnd skips
        // the image.
        if (::GetObjectA(hBitmap, sizeof bm, &bm))
            m_sizeBkgrBitmap = CSize(bm.bmWidth, bm.bmHeight);
    }
    if (bRepaint && m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// An ID of 0 removes the image. A failed load returns FALSE and keeps the current background. A
// loaded bitmap belongs to the dialog, hence TRUE for auto-destroy.
BOOL CDialogEx::SetBackgroundImage(UINT uiBmpResId, BackgroundLocation location, BOOL bRepaint) {
    HBITMAP h =
        uiBmpResId ? ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(uiBmpResId)) : nullptr;
    if (uiBmpResId && !h)
        return FALSE;
    SetBackgroundImage(h, location, TRUE, bRepaint);
    return TRUE;
}

// Paints in two layers, first the brush or the base class background, then the image on top. With
// neither brush nor image, the base class does everything.
BOOL CDialogEx::OnEraseBkgnd(CDC* pDC) {
    if (!m_brBkgr.GetSafeHandle() && !m_hBkgrBitmap)
        return CDialog::OnEraseBkgnd(pDC);
    CRect client;
    GetClientRect(&client);
    if (m_brBkgr.GetSafeHandle())
        ::FillRect(pDC->m_hDC, &client, (HBRUSH)m_brBkgr.GetSafeHandle());
    else
        CDialog::OnEraseBkgnd(pDC);
    int w = m_sizeBkgrBitmap.cx, h = m_sizeBkgrBitmap.cy;
    // Besides skipping a missing image, this keeps the tile steps above zero; a step of 0 would
    // loop forever.
    if (!m_hBkgrBitmap || w <= 0 || h <= 0)
        return TRUE;
    HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
    if (!mem)
        return TRUE;
    // Keep the old object: it is selected back before the DC is deleted, which frees the bitmap
    // for later use or deletion.
    HGDIOBJ old = ::SelectObject(mem, m_hBkgrBitmap);
    if (m_BkgrLocation == BACKGR_TILE) {
        // A 250 by 100 client area and a 100 by 60 bitmap give x = 0, 100, 200 and y = 0, 60, so
        // six copies; those crossing the edge are clipped.
        for (int y = 0; y < client.bottom; y += h)
            for (int x = 0; x < client.right; x += w)
                ::BitBlt(pDC->m_hDC, x, y, w, h, mem, 0, 0, SRCCOPY);
    } else {
        bool right = m_BkgrLocation == BACKGR_TOPRIGHT || m_BkgrLocation == BACKGR_BOTTOMRIGHT;
        bool bottom = m_BkgrLocation == BACKGR_BOTTOMLEFT || m_BkgrLocation == BACKGR_BOTTOMRIGHT;
        // A client width of 300 and a bitmap width of 80 give x = 220. A bitmap wider than the
        // client gives a negative x, so its right part stays visible.
        int x = right ? client.right - w : 0;
        int y = bottom ? client.bottom - h : 0;
        ::BitBlt(pDC->m_hDC, x, y, w, h, mem, 0, 0, SRCCOPY);
    }
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return TRUE;
}

HBRUSH CDialogEx::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    bool custom = m_brBkgr.GetSafeHandle() || m_hBkgrBitmap;
    if (custom && nCtlColor == CTLCOLOR_DLG && m_brBkgr.GetSafeHandle())
        return (HBRUSH)m_brBkgr.GetSafeHandle();
    if (custom && nCtlColor == CTLCOLOR_STATIC && pWnd) {
        // Static texts and buttons (check boxes, radio buttons, group boxes) show the
        // dialog's background through.
        char cls[64] = "";
        ::GetClassNameA(pWnd->m_hWnd, cls, sizeof cls);
        // Window class names ignore case, so the comparison does too.
        if (::strcasecmp(cls, "Static") == 0 || ::strcasecmp(cls, "Button") == 0) {
            pDC->SetBkMode(TRANSPARENT);
            if (m_brBkgr.GetSafeHandle())
                return (HBRUSH)m_brBkgr.GetSafeHandle();
            // With only an image there is no colour to fill with; a hollow brush leaves the image
            // behind the control untouched.
            return (HBRUSH)::GetStockObject(HOLLOW_BRUSH);
        }
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}
