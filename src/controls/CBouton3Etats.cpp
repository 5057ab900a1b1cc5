// Three-state owner-drawn button: faces, click styles, auto-repeat.
#include "CBouton3Etats.h"

#include "framework/CWinApp.h"
#include "win32/time.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The class default font: lives as long as the library. It owns the font it creates; a handle
// taken from another object with Affecte_FonteDefaut stays that object's.
class CFonteClasse : public CFonte {
public:
    ~CFonteClasse() override { Release(); }
    void Borrow(HGDIOBJ h) {
        Release();
        m_hObject = h; // not entered in the handle map: the lender's object stays the one found
        m_bBorrowed = true;
    }

private:
    void Release() {
        HGDIOBJ h = m_hObject;
        m_hObject = nullptr;
        // A borrowed handle is only forgotten; its lender remains responsible for deleting it.
        if (h && !m_bBorrowed)
            ::DeleteObject(h);
        m_bBorrowed = false;
    }
    bool m_bBorrowed = false;
};

// Shared by the buttons that have no font of their own. The first constructor to find it empty
// creates it.
CFonteClasse g_fonteDefaut;

// Counted in bytes, not characters; DrawTextA cuts longer captions.
constexpr int kTexteMax = 79;

// Length of the longest prefix of s, at most n bytes, that ends on a whole UTF-8 character.
size_t CutUtf8(const char* s, size_t len, size_t n) {
    if (len <= n)
        return len;
    // s[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // falls inside a character and moves back: with a two-byte character at 78 and 79, a limit of
    // 79 becomes 78.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        n--;
    return n;
}

// Removes the last UTF-8 character of s.
void PopCharUtf8(std::string& s) {
    if (s.empty())
        return;
    size_t n = s.size() - 1;
    // Steps back over continuation bytes to the lead byte, so a two-byte character at 1 and 2 is
    // erased from 1.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        n--;
    s.erase(n);
}

// Per depth: bytes per pixel, mask, active colour, inoperative colour.
struct Derivation {
    int bytes;
    DWORD mask, actif, inoperant;
};

bool DerivationOf(int bpp, Derivation& d) {
    switch (bpp) {
    case 16:
        d = {2, 0xFFFF, 0xF800, 0x94B2};
        return true;
    case 24:
        d = {3, 0xFFFFFF, 0xFF0000, 0x949494};
        return true;
    case 32:
        d = {4, 0xFFFFFFFF, 0xFF0000, 0x949494};
        return true;
    default:
        // Palette depths, for instance, end here, and LoadFaces then leaves the three faces
        // identical.
        return false;
    }
}

DWORD ReadPixel(const BYTE* p, int bytes) {
    DWORD v = 0;
    // Lowest byte first, as the bitmap stores it: bytes 0x34, 0x12 read as 0x1234. WritePixel uses
    // the same order.
    for (int i = 0; i < bytes; i++)
        v |= DWORD(p[i]) << (8 * i);
    return v;
}

void WritePixel(BYTE* p, int bytes, DWORD v) {
    for (int i = 0; i < bytes; i++)
        p[i] = BYTE(v >> (8 * i));
}

} // namespace

BEGIN_MESSAGE_MAP(CBouton3Etats, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

CBouton3Etats::CBouton3Etats(UINT nID, CWnd* pParent, e_Style_BP eStyle, e_Justifie eJustifie)
    : m_eEtat(Etat_Repos), m_eStyle(eStyle),
      m_eJustifie(eJustifie), m_crCouleurs{RGB(0, 0, 0), RGB(255, 0, 0), RGB(0x88, 0x88, 0x88),
                                           ::GetSysColor(COLOR_BTNFACE)},
      m_pFonte(nullptr), m_nDelaiInitial(500), m_nPeriodeMin(10), m_nPeriode(500), m_dDiviseur(2.0),
      m_dwDernierTemps(0), m_bRepeat(false), m_bPresse(false), m_bChangeEtat(false),
      m_bBitmaps(false), m_pVivant(std::make_shared<bool>(true)) {
    // Done by the first button rather than at library start; a font lent earlier through
    // Affecte_FonteDefaut is kept.
    if (!g_fonteDefaut.GetSafeHandle())
        g_fonteDefaut.Cree(nullptr);
    if (pParent)
        SubclassDlgItem(nID, pParent);
    // Owner-draw style is what makes the system send the WM_DRAWITEM that the message map reflects
    // to DrawItem.
    if (m_hWnd)
        SendMessage(BM_SETSTYLE, BS_OWNERDRAW, 0);
    // The control number also serves as the resource number of the optional face bitmap.
    LoadFaces(nID);
}

// Clearing the shared flag tells a handler still on the stack, which holds its own copy of the
// pointer, that the object is gone.
CBouton3Etats::~CBouton3Etats() {
    *m_pVivant = false;
    if (m_bBitmaps)
        for (CBitmap& b : m_bmpEtats)
            b.DeleteObject();
}

// Builds the active and inoperative faces by recolouring copies of the single bitmap resource. Any
// early return after the loads leaves them uncoloured but still drawable.
void CBouton3Etats::LoadFaces(UINT nID) {
    HINSTANCE inst = AfxGetResourceHandle();
    HBITMAP repos = ::LoadBitmapA(inst, MAKEINTRESOURCEA(nID));
    if (!repos)
        return;
    // Set before the checks below, so a bitmap that cannot be recoloured still replaces the
    // caption.
    m_bBitmaps = true;
    m_bmpEtats[Etat_Repos].Attach(repos);
    // Loaded again rather than shared, because the pixels of each copy are rewritten separately
    // and each handle is deleted on its own.
    m_bmpEtats[Etat_Actif].Attach(::LoadBitmapA(inst, MAKEINTRESOURCEA(nID)));
    m_bmpEtats[Etat_Inoperant].Attach(::LoadBitmapA(inst, MAKEINTRESOURCEA(nID)));

    BITMAP bm{};
    Derivation d{};
    if (!m_bmpEtats[Etat_Repos].GetBitmap(&bm) || !DerivationOf(bm.bmBitsPixel, d) ||
        bm.bmWidth <= 0 || bm.bmHeight <= 0 || !m_bmpEtats[Etat_Actif].GetSafeHandle() ||
        !m_bmpEtats[Etat_Inoperant].GetSafeHandle())
        return;
    size_t stride = size_t(bm.bmWidthBytes);
    size_t size = stride * size_t(bm.bmHeight);
    // Rows may be padded: 5 pixels of 3 bytes use 15 bytes in a stride of 16. A stride shorter
    // than its pixels would send the loops below past the row.
    if (stride < size_t(bm.bmWidth) * size_t(d.bytes))
        return;
    std::vector<BYTE> actif(size), inoperant(size);
    if (m_bmpEtats[Etat_Repos].GetBitmapBits(DWORD(size), actif.data()) != size)
        return;
    inoperant = actif;
    // The first pixel gives the background colour. Pixels equal to it keep their value; the others
    // become the flat colour of the state.
    DWORD key = ReadPixel(actif.data(), d.bytes) & d.mask;
    for (LONG y = 0; y < bm.bmHeight; y++) {
        for (LONG x = 0; x < bm.bmWidth; x++) {
            size_t at = size_t(y) * stride + size_t(x) * size_t(d.bytes);
            if ((ReadPixel(&actif[at], d.bytes) & d.mask) == key)
                continue;
            WritePixel(&actif[at], d.bytes, d.actif);
            WritePixel(&inoperant[at], d.bytes, d.inoperant);
        }
    }
    m_bmpEtats[Etat_Actif].SetBitmapBits(DWORD(size), actif.data());
    m_bmpEtats[Etat_Inoperant].SetBitmapBits(DWORD(size), inoperant.data());
}

void CBouton3Etats::RedrawNow() {
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CBouton3Etats::Affecte_CouleurFond(COLORREF cr, bool bRedraw) {
    m_crCouleurs[kFond] = cr;
    if (bRedraw)
        RedrawNow();
}

void CBouton3Etats::Affecte_FonteDefaut(CFonte* pFonte) {
    // A font without a handle is refused, so the current default stays usable.
    if (!pFonte || !pFonte->GetSafeHandle())
        return;
    // Only the handle is kept, so the caller's font has to outlive its use as the default.
    g_fonteDefaut.Borrow(pFonte->GetSafeHandle());
}

void CBouton3Etats::EnableRepeat(int nDelaiInitial, int nPeriodeMin, double dDiviseur) {
    m_nDelaiInitial = nDelaiInitial;
    m_nPeriodeMin = nPeriodeMin;
    m_dDiviseur = dDiviseur;
    // The running period starts at the initial delay, and OnTimer then shortens it towards the
    // minimum.
    m_nPeriode = nDelaiInitial;
    m_bRepeat = true;
}

void CBouton3Etats::AffecteEtat(e_Etat_BP eEtat) {
    if (eEtat != m_eEtat) {
        // Stored before EnableWindow, which sends messages to the window at once; drawing done
        // during them sees the new state.
        m_eEtat = eEtat;
        if (m_hWnd) {
            if (eEtat == Etat_Repos || eEtat == Etat_Actif)
                EnableWindow(TRUE);
            else if (eEtat == Etat_Inoperant)
                EnableWindow(FALSE);
        }
        RedrawNow();
    }
    // A disabled window no longer receives the mouse release that would end the repeat. Clearing
    // m_bPresse also stops a click loop in progress in OnTimer when a parent's handler disables
    // the button.
    if (m_bRepeat && m_eEtat == Etat_Inoperant) {
        m_bPresse = false;
        if (m_hWnd)
            KillTimer(kTimerRepeat);
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

void CBouton3Etats::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS || !lpDIS->hDC)
        return;
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CBrush noir(RGB(0, 0, 0));
    CBrush fond(m_crCouleurs[kFond]);
    CRect client;
    GetClientRect(&client);
    CRect rc = client;
    pDC->Draw3dRect(&rc, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
    rc.DeflateRect(1, 1);
    pDC->FillRect(&rc, &fond);
    COLORREF crTexte;
    if (lpDIS->itemState & ODS_SELECTED) {
        pDC->FrameRect(&rc, &noir);
        rc.DeflateRect(1, 1);
        pDC->FillRect(&rc, &fond);
        crTexte = m_crCouleurs[Etat_Actif];
    } else {
        // Without focus the frame is drawn in the background colour, which keeps the inner area
        // the same size in both cases.
        pDC->FrameRect(&rc, (lpDIS->itemState & ODS_FOCUS) ? &noir : &fond);
        rc.DeflateRect(1, 1);
        pDC->FillRect(&rc, &fond);
        // A state outside the three known ones is drawn as rest, which keeps the colour and bitmap
        // indexes in range.
        int e = (m_eEtat >= Etat_Repos && m_eEtat <= Etat_Inoperant) ? m_eEtat : Etat_Repos;
        crTexte = m_crCouleurs[e];
    }
    if (m_bBitmaps) {
        int e = (m_eEtat >= Etat_Repos && m_eEtat <= Etat_Inoperant) ? m_eEtat : Etat_Repos;
        BITMAP bm{};
        if (m_bmpEtats[e].GetSafeHandle() && m_bmpEtats[e].GetBitmap(&bm)) {
            int w = client.Width(), h = client.Height();
            // A bitmap larger than the button is limited to the client size; a smaller one is
            // centred.
            int cx = std::min(w, int(bm.bmWidth));
            int cy = std::min(h, int(bm.bmHeight));
            int x = client.left + (w - cx) / 2;
            int y = client.top + (h - cy) / 2;
            if (cx > 0 && cy > 0)
                pDC->DrawState(CPoint(x, y), CSize(cx, cy), &m_bmpEtats[e], DST_BITMAP);
        }
    } else {
        DrawTextA(pDC, crTexte);
    }
}

void CBouton3Etats::DrawTextA(CDC* pDC, COLORREF crTexte) {
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(3, 3);
    CString s;
    GetWindowText(s);
    const char* text = s;
    size_t len = CutUtf8(text, std::strlen(text), kTexteMax);
    std::string t(text, len);

    pDC->SetBkMode(TRANSPARENT);
    COLORREF crAvant = pDC->SetTextColor(crTexte);
    // Points at the shared default, so a later change of default font also reaches this button.
    if (!m_pFonte)
        m_pFonte = &g_fonteDefaut;
    CFont* pAvant = pDC->SelectObject(m_pFonte);

    int n = 1 + int(std::count(t.begin(), t.end(), '\n'));
    int k = 0;
    size_t start = 0;
    while (k < n && start <= t.size()) {
        size_t end = t.find('\n', start);
        if (end == std::string::npos)
            end = t.size();
        if (end > start) {
            const char* line = t.c_str() + start;
            int cnt = int(end - start);
            CSize sz = pDC->GetTextExtent(line, cnt);
            int x;
            switch (m_eJustifie) {
            case Justifie_Droite:
                x = rc.right - sz.cx - 2;
                break;
            case Justifie_Gauche:
                x = rc.left + 2;
                break;
            default:
                x = (rc.left + rc.right) / 2 - sz.cx / 2;
                break;
            }
            int y = (rc.top + rc.bottom) / 2 + (k - n / 2) * sz.cy - (sz.cy / 2) * (n % 2);
            pDC->TextOut(x, y, line, cnt);
            k++;
        }
        if (end >= t.size())
            break;
        start = end + 1;
    }
    pDC->SetTextColor(crAvant);
    // The previous font goes back because the DC belongs to the caller.
    if (pAvant)
        pDC->SelectObject(pAvant);
}

// Shortens only the last line until it fits the client width, then sets the whole text as the
// window's caption.
void CBouton3Etats::AfficheChaineTronquee(const char* szTexte) {
    if (!m_hWnd)
        return;
    std::string all = szTexte ? szTexte : "";
    std::string head, tail;
    size_t lf = all.rfind('\n');
    // "abc\ndef" splits into "abc\n" and "def". With a final line feed, "abc\n" loses it and is
    // set without shortening.
    if (lf == std::string::npos) {
        tail = all;
    } else if (lf + 1 == all.size()) {
        head = all.substr(0, lf);
    } else {
        head = all.substr(0, lf + 1);
        tail = all.substr(lf + 1);
    }
    CRect rc;
    GetClientRect(&rc);
    CDC* pDC = GetDC();
    if (pDC) {
        bool cut = false;
        while (!tail.empty() &&
               pDC->GetTextExtent(tail.c_str(), int(tail.size())).cx > rc.Width() - 5) {
            // Whole characters are removed, so the dots never follow half a UTF-8 sequence.
            PopCharUtf8(tail);
            cut = true;
        }
        if (cut)
            tail += "...";
        ReleaseDC(pDC);
    }
    SetWindowText((head + tail).c_str());
}

// ---- Mouse and timer ------------------------------------------------------------------------

void CBouton3Etats::OnLButtonDown(UINT, CPoint) {
    // A second press without a release in between is not passed on to the standard button, but it
    // still restarts the repeat below.
    if (!m_bPresse) {
        m_bPresse = true;
        Default();
        RedrawNow();
    }
    if (m_bRepeat && m_hWnd) {
        m_nPeriode = m_nDelaiInitial;
        m_dwDernierTemps = ::GetTickCount();
        // SetTimer takes an unsigned delay, so a negative period would turn into a very long one.
        SetTimer(kTimerRepeat, UINT(std::max(m_nPeriode, 0)));
    }
}

void CBouton3Etats::OnLButtonUp(UINT, CPoint point) {
    // Ignores a release whose press did not come through OnLButtonDown, such as the one that ends
    // a double-click.
    if (!m_bPresse)
        return;
    e_Etat_BP avant = m_eEtat;
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        if (m_eStyle & Style_Bascule) {
            if (m_eEtat == Etat_Repos)
                m_eEtat = Etat_Actif;
            else if (m_eEtat == Etat_Actif)
                m_eEtat = Etat_Repos;
        }
        if ((m_eStyle & Style_Verrou) && m_eEtat == Etat_Repos)
            m_eEtat = Etat_Actif;
    }
    // Both flags together act as a latch: an active button that toggles back to rest and
    // latches again has not changed.
    m_bChangeEtat = m_eEtat != avant;
    if (m_bRepeat)
        KillTimer(kTimerRepeat);
    RedrawNow();
    // Cleared before Default, whose BN_CLICKED may run a parent handler that destroys the button.
    // No member is touched after that call, and the handler already sees the new state.
    m_bPresse = false;
    Default(); // the standard button notifies BN_CLICKED when released inside
}

// Swallowed so that the standard button does not act on it: the second press of a fast pair
// neither toggles the state nor clicks.
void CBouton3Etats::OnLButtonDblClk(UINT, CPoint) {}

BOOL CBouton3Etats::OnEraseBkgnd(CDC*) {
    // DrawItem fills the client area itself, and erasing first would make it flicker.
    return FALSE;
}

void CBouton3Etats::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerRepeat || !m_bRepeat) {
        Default();
        return;
    }
    if (!m_bPresse)
        return;
    CWnd* pParent = GetParent();
    if (!pParent)
        return;
    KillTimer(nIDEvent);
    // Each tick divides the period down to the minimum: with 500, 2.0 and 10 it runs 250, 125, 62,
    // 31, 15, 10. A zero divisor leaves the period undivided.
    double q = m_dDiviseur != 0.0 ? double(m_nPeriode) / m_dDiviseur : double(m_nPeriode);
    m_nPeriode = q > double(m_nPeriodeMin) ? int(q) : m_nPeriodeMin;
    SetTimer(nIDEvent, UINT(std::max(m_nPeriode, 0)));
    DWORD now = ::GetTickCount();
    // Sends as many clicks as new periods fit in the elapsed time, between 1 and 10: a first tick
    // after 500 ms with the period now 250 gives 2. The unsigned difference stays right when the
    // tick counter wraps.
    DWORD count = m_nPeriode > 0 ? (now - m_dwDernierTemps) / DWORD(m_nPeriode) : 10;
    count = std::clamp<DWORD>(count, 1, 10);
    m_dwDernierTemps = now;

    // The parent's handler may destroy this button or its dialog: every click re-checks.
    std::shared_ptr<bool> vivant = m_pVivant;
    // Kept in locals because members cannot be read once a handler has destroyed the button.
    HWND hSelf = m_hWnd;
    HWND hParent = pParent->m_hWnd;
    WPARAM wp = MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED);
    for (DWORD i = 0; i < count; i++) {
        ::SendMessageA(hParent, WM_COMMAND, wp, (LPARAM)hSelf);
        // The flag has to be tested first: when it is false, m_hWnd and m_bPresse belong to a dead
        // object.
        if (!*vivant || !m_hWnd || !::IsWindow(hSelf) || !::IsWindow(hParent) || !m_bPresse)
            return;
    }
}
