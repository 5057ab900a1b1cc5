/*
 * Plots a set of curves in a window, with axes, graduations and a title. Curves are held by
 * pointer and read again at each paint, where OnPaint has Dessine draw into an off-screen bitmap
 * and then copies it to the window. Dessine takes the range, scale, points and ticks from the
 * graphe_layout functions and does only the drawing. All curves share one vertical range, either
 * computed from them or fixed by ForcePlage.
 */
#include "CWndGraphe1D.h"

#include "controls/controls_text.h"
#include "controls/graphe_layout.h"
#include "framework/CWinApp.h"
#include "framework/CWndDC.h"
#include "win32/modules.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The class exists as soon as the library is loaded, for dialog templates of any module.
[[maybe_unused]] const int g_registered =
    CWndGraphe1D::RegisterWndClass(GetModuleHandleA("kernel32"));

} // namespace

BEGIN_MESSAGE_MAP(CWndGraphe1D, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CWndGraphe1D::CWndGraphe1D(int nPas, const char* szTitre, COLORREF crTitre, COLORREF crTrace,
                           COLORREF crFond, COLORREF crAxes)
    : m_nMargeDroite(10), m_nMargeGauche(50), m_nMargeBas(10), m_nMargeHaut(30),
      m_nPas(marvane::controls::PasValide(nPas)), m_crTrace(crTrace), m_crFond(crFond),
      m_crAxes(crAxes), m_dMinForce(0.0), m_dMaxForce(0.0), m_dDeltaGradY(0.0),
      m_bPlageForcee(false), m_nTickX(3), m_bAxeX(true), m_nTickY(3), m_bAxeY(true),
      m_sTitre(szTitre ? szTitre : ""), m_crTitre(crTitre), m_nOffsetLabel(10) {
    // The result is ignored: registering the same name again for the same module merely returns 0.
    RegisterWndClass(AfxGetInstanceHandle() ? AfxGetInstanceHandle()
                                            : GetModuleHandleA("kernel32"));
    m_FonteTitre.Cree(14, 700, nullptr);
    m_FonteLabels.Cree(12, 400, nullptr);
}

CWndGraphe1D::~CWndGraphe1D() {
    // A bitmap cannot be deleted while selected into a DC, so the original one goes back first,
    // then the bitmap and the DC are released.
    if (m_MemDC.GetSafeHdc() && m_hOldBitmap)
        ::SelectObject(m_MemDC.GetSafeHdc(), m_hOldBitmap);
    m_MemBitmap.DeleteObject();
    m_MemDC.DeleteDC();
}

int CWndGraphe1D::RegisterWndClass(HINSTANCE hInstance) {
    WNDCLASSA wc{};
    wc.lpszClassName = "CWndGraphe1D";
    wc.style = CS_GLOBALCLASS;
    // Windows of this class get default processing only, until a CWndGraphe1D object is subclassed
    // onto them.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
    return RegisterClassA(&wc) ? 1 : 0;
}

// The destructor does not delete the curves, so each must stay valid as long as the window can
// paint. A null pointer is accepted and skipped in Dessine. Adding does not trigger a repaint.
void CWndGraphe1D::Add(CCourbe1D* pCourbe) {
    m_Courbes.Add(pCourbe);
}

void CWndGraphe1D::ForcePlage(double dMin, double dMax, double dPas) {
    m_dMinForce = dMin;
    m_dMaxForce = dMax;
    m_bPlageForcee = true;
    Affecte_DeltaGradYGlobal(dPas);
}

void CWndGraphe1D::Affecte_DeltaGradYGlobal(double dPas) {
    // A negative or NaN step becomes 0, which GraduationsY takes as a request for the two ends of
    // the range only.
    m_dDeltaGradY = marvane::controls::DeltaValide(dPas);
}

void CWndGraphe1D::DrawTextA(CDC* pDC, const char* szTexte, COLORREF crTexte, CRect* pRect,
                             CFont* pFont, e_Justifie eJustifie) {
    if (!pDC || !szTexte || !pRect)
        return;
    // At most 99 bytes are drawn, cut at a character boundary.
    std::string text(szTexte, marvane::controls::PrefixLength(szTexte, 99));
    const CRect& rc = *pRect;
    int oldMode = pDC->SetBkMode(TRANSPARENT);
    COLORREF oldColour = pDC->SetTextColor(crTexte);
    CFont* oldFont = pFont && pFont->GetSafeHandle() ? pDC->SelectObject(pFont) : nullptr;

    // n counts the rows, empty ones included, and is used for vertical centring. lines holds only
    // the non-empty rows, so the drawing loop is bounded by both: "A\n\nB" gives n = 3 but two
    // lines.
    int n = 1;
    for (char c : text)
        if (c == '\n')
            n++;
    std::vector<std::string> lines;
    for (size_t b = 0; b <= text.size();) {
        size_t e = text.find('\n', b);
        if (e == std::string::npos)
            e = text.size();
        if (e > b)
            lines.push_back(text.substr(b, e - b));
        b = e + 1;
    }
    for (int k = 0; k < n && k < (int)lines.size(); k++) {
        const std::string& line = lines[k];
        CSize ext = pDC->GetTextExtent(line.c_str(), (int)line.size());
        int x;
        switch (eJustifie) {
        case Justifie_Droite:
            x = rc.right - ext.cx - 2;
            break;
        case Justifie_Gauche:
            x = rc.left + 2;
            break;
        default:
            x = (rc.left + rc.right) / 2 - ext.cx / 2;
            break;
        }
        // Centres the block of n rows on the rectangle's middle. With the middle at 50 and rows 10
        // high, one row starts at 45, two rows at 40 and 50, three at 35, 45 and 55. The last term
        // shifts by half a row when n is odd.
        int y = (rc.top + rc.bottom) / 2 + (k - n / 2) * ext.cy - (ext.cy / 2) * (n % 2);
        pDC->TextOut(x, y, line.c_str(), (int)line.size());
    }

    if (oldFont)
        pDC->SelectObject(oldFont);
    pDC->SetTextColor(oldColour);
    pDC->SetBkMode(oldMode);
}

void CWndGraphe1D::OnPaint() {
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    // The off-screen DC and bitmap are made at the first paint and reused until destruction. The
    // bitmap replaced by SelectObject is remembered because the destructor needs it.
    if (!m_MemDC.GetSafeHdc() && m_MemDC.CreateCompatibleDC(&paint)) {
        if (m_MemBitmap.CreateCompatibleBitmap(&paint, rc.Width(), rc.Height()))
            m_hOldBitmap = ::SelectObject(m_MemDC.GetSafeHdc(), m_MemBitmap.GetSafeHandle());
    }
    if (!m_MemBitmap.GetSafeHandle()) { // no off-screen bitmap: straight onto the window
        Dessine(&paint, rc);
        return;
    }
    Dessine(&m_MemDC, rc);
    paint.BitBlt(0, 0, rc.Width(), rc.Height(), &m_MemDC, 0, 0, SRCCOPY);
}

void CWndGraphe1D::Dessine(CDC* dc, const CRect& rc) {
    using namespace marvane::controls;
    CBrush fond(m_crFond), axes(m_crAxes), trace(m_crTrace);
    // The margins leave room for labels on the left and the title on top: with the default ones, a
    // 300 by 200 client area gives a plot from (50, 30) to (290, 190).
    CRect plot(rc.left + m_nMargeGauche, rc.top + m_nMargeHaut, rc.right - m_nMargeDroite,
               rc.bottom - m_nMargeBas);
    if (plot.IsRectEmpty()) {
        dc->FillRect(&rc, &fond);
    } else { // the plot area is filled below: the background goes around it only
        CRect bands[] = {{rc.left, rc.top, rc.right, plot.top},
                         {rc.left, plot.bottom, rc.right, rc.bottom},
                         {rc.left, plot.top, plot.left, plot.bottom},
                         {plot.right, plot.top, rc.right, plot.bottom}};
        for (const CRect& b : bands)
            dc->FillRect(&b, &fond);
    }
    dc->FrameRect(&rc, &axes);
    // m_crTrace is the background of the plot area; each curve brings its own colour.
    dc->FillRect(&plot, &trace);
    int nCourbes = (int)m_Courbes.GetSize();
    // Without curves there is no range to graduate, so axes and title are left out too.
    if (nCourbes == 0)
        return;

    Plage plage =
        CalculePlage(m_Courbes.GetData(), nCourbes, m_bPlageForcee, m_dMinForce, m_dMaxForce);
    double scale = Echelle(plot, plage);

    // One buffer serves all curves; PointsCourbe clears it before filling it.
    std::vector<POINT> pts;
    for (int i = 0; i < nCourbes; i++) {
        CCourbe1D* c = m_Courbes[i];
        if (!c)
            continue;
        CPen pen(PS_SOLID, 1, (COLORREF)c->Donne_Couleur());
        CPen* old = dc->SelectObject(&pen);
        int n = PointsCourbe(*c, plot, plage.low, scale, m_nPas, pts);
        // A line needs two points, so a curve with a single sample draws no segment.
        if (n >= 2)
            dc->Polyline(pts.data(), n);
        if (n >= 1)
            dc->MoveTo(pts[n - 1]);
        // Deselected before the pen goes out of scope, because a selected pen cannot be deleted.
        dc->SelectObject(old);
    }

    CPen penAxes(PS_SOLID, 1, m_crAxes);
    CPen* oldPen = dc->SelectObject(&penAxes);
    if (m_bAxeX) {
        dc->MoveTo(plot.left, plot.bottom);
        dc->LineTo(plot.right, plot.bottom);
        // Each tick is the pixels (x, bottom) ... (x, bottom + length - 1) of a one-pixel line;
        // neighbouring ticks are filled together.
        std::vector<int> xs = GraduationsX(plot, m_nPas);
        // xs runs from right to left, so xs[i] is the right end of a run and xs[j] its left end.
        // Positions 289, 288, 287 become one rectangle from 287 to 290, right edge excluded; with
        // a step of 5 each tick stays one pixel wide.
        for (size_t i = 0; i < xs.size();) {
            size_t j = i;
            while (j + 1 < xs.size() && xs[j + 1] == xs[j] - 1)
                j++;
            CRect t(xs[j], plot.bottom, xs[i] + 1, plot.bottom + m_nTickX);
            dc->FillRect(&t, &axes);
            i = j + 1;
        }
    }
    if (m_bAxeY) {
        dc->MoveTo(plot.left, plot.bottom);
        dc->LineTo(plot.left, plot.top);
        char label[512];
        for (const Graduation& g : GraduationsY(plot, plage, scale, m_dDeltaGradY)) {
            dc->MoveTo(plot.left, g.y);
            dc->LineTo(plot.left - m_nTickY, g.y);
            // The buffer must hold the largest double in plain decimal, 309 digits before the
            // point; DrawTextA then shortens the text to its own limit.
            std::snprintf(label, sizeof label, "%.1f", g.v);
            // The label sits just above its graduation: for row 190 and the default offset of 10,
            // it is centred on row 185 and ends two pixels left of the axis.
            CRect r(rc.left, g.y - m_nOffsetLabel, plot.left, g.y);
            DrawTextA(dc, label, m_crAxes, &r, &m_FonteLabels, Justifie_Droite);
        }
    }
    dc->SelectObject(oldPen);
    if (!m_sTitre.IsEmpty()) {
        CRect r(plot.left, rc.top, plot.right, plot.top);
        DrawTextA(dc, m_sTitre, m_crTitre, &r, &m_FonteTitre, Justifie_Centre);
    }
}
