// Device contexts of windows.
#include "framework/CWndDC.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    std::memset(&m_ps, 0, sizeof m_ps);
    if (HDC h = ::BeginPaint(m_hWnd, &m_ps))
        Attach(h);
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    if (HDC h = ::GetDC(m_hWnd))
        Attach(h);
}

CClientDC::~CClientDC() {
    if (m_hDC) {
        HDC h = Detach();
        ::ReleaseDC(m_hWnd, h);
    }
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    if (HDC h = ::GetWindowDC(m_hWnd))
        Attach(h);
}

CWindowDC::~CWindowDC() {
    if (m_hDC) {
        HDC h = Detach();
        ::ReleaseDC(m_hWnd, h);
    }
}
