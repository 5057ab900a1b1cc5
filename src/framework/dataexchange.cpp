// Dialog data exchange (DDX_) and validation (DDV_).
#include "framework/DataExchange.h"

#include "framework/AfxMessageBox.h"
#include "framework/Exceptions.h"
#include "win32/controls.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// List box messages (the list box control answers them where it exists).
constexpr UINT kLbSetCurSel = 0x0186;
constexpr UINT kLbGetCurSel = 0x0188;
constexpr UINT kLbGetText = 0x0189;
constexpr UINT kLbGetTextLen = 0x018A;
constexpr UINT kLbSelectString = 0x018C;
constexpr UINT kLbFindStringExact = 0x01A2;
constexpr LRESULT kLbErr = -1;

// The buffer gets one extra byte because the reported length leaves out the terminator that
// GetWindowTextA writes. The string is then cut to the count actually copied, so an empty window
// or a failed call gives an empty string.
std::string WindowText(HWND h) {
    int n = ::GetWindowTextLengthA(h);
    std::string text((size_t)(n > 0 ? n : 0) + 1, '\0');
    int got = ::GetWindowTextA(h, text.data(), (int)text.size());
    text.resize(got > 0 ? (size_t)got : 0);
    return text;
}

// Shows the validation message and fails the exchange.
[[noreturn]] void Refuse(CDataExchange* pDX, const char* message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// Strips only spaces and tabs. Text made up of blanks comes back empty, which both parsers below
// refuse.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Whole text as a number of type T (surrounding blanks allowed); false otherwise.
template <class T> bool ParseInteger(const std::string& text, T& out) {
    std::string t = Trimmed(text);
    const char* b = t.c_str();
    const char* e = b + t.size();
    // std::from_chars takes no leading plus sign, so it is skipped here to let "+5" parse as 5.
    if (b != e && *b == '+')
        b++;
    // For unsigned targets any minus sign is refused, even in "-0", so a negative entry can never
    // wrap to a large value.
    if (std::is_unsigned_v<T> && b != e && *b == '-')
        return false;
    auto [p, ec] = std::from_chars(b, e, out);
    // Parsing must use up the whole text: "12abc" stops at the "a", leaves p short of e and is
    // refused. A number too big for T, such as "70000" for a short, comes back with an error code
    // and is refused too.
    return ec == std::errc() && p == e && b != e;
}

// Works like ParseInteger but also takes fractions and exponents such as "1e3". std::from_chars
// ignores the locale, so the decimal separator is a dot, and "1,5" stops at the comma and is
// refused.
template <class T> bool ParseReal(const std::string& text, T& out) {
    std::string t = Trimmed(text);
    const char* b = t.c_str();
    const char* e = b + t.size();
    if (b != e && *b == '+')
        b++;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && b != e;
}

// Shared by the integer DDX_Text overloads. On saving it parses into a local first, and since
// Refuse does not return, the caller's variable keeps its old value when the text is bad.
template <class T> void TextInteger(CDataExchange* pDX, int nIDC, T& value, const char* message) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        T v{};
        if (!ParseInteger(WindowText(h), v))
            Refuse(pDX, message);
        value = v;
    } else {
        ::SetWindowTextA(h, std::to_string(value).c_str());
    }
}

template <class T> void TextReal(CDataExchange* pDX, int nIDC, T& value, int digits) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        T v{};
        if (!ParseReal(WindowText(h), v))
            Refuse(pDX, "Please enter a number.");
        value = v;
    } else {
        // The caller passes the number of decimal digits its type holds reliably, so a float of
        // 0.1 shows as "0.1" and not as the longer expansion it has once widened to double.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", digits, (double)value);
        ::SetWindowTextA(h, buf);
    }
}

// Checks only when saving, and both bounds are allowed values. Refuse puts the focus on the
// control prepared last, so a range check has to come right after the DDX call for the same
// control.
template <class T> void RangeInteger(CDataExchange* pDX, T value, T minVal, T maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    std::string m = "Please enter an integer between " + std::to_string(minVal) + " and " +
                    std::to_string(maxVal) + ".";
    Refuse(pDX, m.c_str());
}

template <class T> void RangeReal(CDataExchange* pDX, T value, T minVal, T maxVal, int digits) {
    // A NaN fails both comparisons and is therefore refused when saving.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    char lo[64], hi[64];
    std::snprintf(lo, sizeof lo, "%.*g", digits, (double)minVal);
    std::snprintf(hi, sizeof hi, "%.*g", digits, (double)maxVal);
    std::string m = std::string("Please enter a number between ") + lo + " and " + hi + ".";
    Refuse(pDX, m.c_str());
}

// The buttons of the group that starts at first: first itself and its following siblings up
// to the next control with WS_GROUP.
template <class F> void ForEachInGroup(HWND first, F f) {
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // The first control is exempt from the test because it normally carries WS_GROUP itself,
        // and the walk would otherwise end before visiting anything.
        if (h != first && (::GetWindowLongPtrA(h, GWL_STYLE) & WS_GROUP))
            break;
        f(h);
    }
}

// Asks the control for its dialog code instead of comparing class names, so any control that
// reports itself as a radio button counts.
bool IsRadio(HWND h) {
    return (::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

// The caller supplies the length and text messages, which lets combo boxes and list boxes share
// this code. A negative index, which is what the controls report for no selection, gives an empty
// string.
CString ListText(HWND h, UINT lenMsg, UINT textMsg, LRESULT index) {
    CString s;
    if (index < 0)
        return s;
    LRESULT n = ::SendMessageA(h, lenMsg, (WPARAM)index, 0);
    if (n < 0)
        return s;
    // The length message does not count the terminator that the text message writes, hence the
    // extra byte.
    std::string buf((size_t)n + 1, '\0');
    ::SendMessageA(h, textMsg, (WPARAM)index, (LPARAM)buf.data());
    return CString(buf.c_str());
}

} // namespace

// ---- CDataExchange --------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_idLastControl(0),
      m_bEditLastControl(FALSE) {}

// Throws if there is no dialog or it has no such control, so callers can use the handle without
// checking it. The id is remembered for Fail and for DDV_MaxChars.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    if (!h)
        AfxThrowNotSupportedException();
    m_idLastControl = (UINT)nIDC;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    // Must come after PrepareCtrl, which clears this flag.
    m_bEditLastControl = TRUE;
    return h;
}

// When saving, moves the focus to the last prepared control, and for an edit control selects all
// its text so that typing replaces it. It throws in every case, which is what ends the exchange.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_idLastControl && m_pDlgWnd) {
        HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, (int)m_idLastControl);
        if (h) {
            ::SetFocus(h);
            if (m_bEditLastControl)
                ::SendMessageA(h, EM_SETSEL, 0, -1);
        }
    }
    AfxThrowUserException();
}

// ---- DDX ------------------------------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = WindowText(h).c_str();
    else
        ::SetWindowTextA(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, LPSTR value, int nMaxLen) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    // Tested after the control is prepared, so a missing control still throws and the last control
    // is still recorded when there is no usable buffer.
    if (!value || nMaxLen <= 0)
        return;
    // nMaxLen counts the terminator: a buffer of 10 receives at most 9 characters, and the typing
    // limit is set to the same 9.
    if (pDX->m_bSaveAndValidate) {
        ::GetWindowTextA(h, value, nMaxLen);
    } else {
        ::SendMessageA(h, EM_LIMITTEXT, (WPARAM)(nMaxLen - 1), 0);
        ::SetWindowTextA(h, value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
    int v = value;
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Parsing into an int keeps the real value for the range test: "300" is refused here,
        // where a plain cast to BYTE would have made it 44.
        if (!ParseInteger(WindowText(h), v) || v < 0 || v > 255)
            Refuse(pDX, "Please enter an integer between 0 and 255.");
        value = (BYTE)v;
    } else {
        ::SetWindowTextA(h, std::to_string(v).c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
    TextInteger(pDX, nIDC, value, "Please enter an integer.");
}
void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    TextInteger(pDX, nIDC, value, "Please enter an integer.");
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    TextInteger(pDX, nIDC, value, "Please enter a positive integer.");
}
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    TextInteger(pDX, nIDC, value, "Please enter an integer.");
}
void DDX_Text(CDataExchange* pDX, int nIDC, unsigned long& value) {
    TextInteger(pDX, nIDC, value, "Please enter a positive integer.");
}
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    TextReal(pDX, nIDC, value, FLT_DIG);
}
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    TextReal(pDX, nIDC, value, DBL_DIG);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = (int)::SendMessageA(h, BM_GETCHECK, 0, 0);
    } else {
        // An out-of-range state becomes unchecked. As value is a reference, the caller's variable
        // is reset to 0 as well.
        if (value < 0 || value > 2)
            value = 0;
        ::SendMessageA(h, BM_SETCHECK, (WPARAM)value, 0);
    }
}

// The value is a zero-based position among the radio buttons of the group, with -1 for none
// checked. nIDC must name the first button, since the walk goes forward from there.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND first = pDX->PrepareCtrl(nIDC);
    // The -1 also marks "nothing found yet" in the loop, so the first checked button wins.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    ForEachInGroup(first, [&](HWND h) {
        if (!IsRadio(h))
            return;
        if (pDX->m_bSaveAndValidate) {
            if (value < 0 && ::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        // Reached only for radio buttons. With button, label, button in the group, the second
        // button has index 1, not 2.
        index++;
    });
}

// With nothing selected the control reports -1, and writing -1 back clears the selection, so that
// state survives a round trip.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = (int)::SendMessageA(h, CB_GETCURSEL, 0, 0);
    else
        ::SendMessageA(h, CB_SETCURSEL, (WPARAM)index, 0);
}

namespace {

void ComboString(CDataExchange* pDX, int nIDC, CString& value, bool exact) {
    HWND h = pDX->PrepareCtrl(nIDC);
    // The combo type is a number held in the two low style bits, not a set of flags.
    // CBS_DROPDOWNLIST is 3 and shares bits with the other two types, so the masked value has to
    // be compared as a whole.
    bool list = (::GetWindowLongPtrA(h, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST;
    if (pDX->m_bSaveAndValidate) {
        if (list)
            value =
                ListText(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, ::SendMessageA(h, CB_GETCURSEL, 0, 0));
        else
            value = WindowText(h).c_str();
        return;
    }
    // The search starts at the top of the list. The non-exact form matches a prefix, so "Gre"
    // finds "Green".
    LRESULT at = exact ? ::SendMessageA(h, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)(LPCSTR)value)
                       : ::SendMessageA(h, CB_FINDSTRING, (WPARAM)-1, (LPARAM)(LPCSTR)value);
    // Without a match, a combo with an edit part shows the text itself, while a drop-down list can
    // only show its own items and has its selection cleared.
    if (at != CB_ERR)
        ::SendMessageA(h, CB_SETCURSEL, (WPARAM)at, 0);
    else if (!list)
        ::SetWindowTextA(h, value);
    else
        ::SendMessageA(h, CB_SETCURSEL, (WPARAM)-1, 0);
}

void ListString(CDataExchange* pDX, int nIDC, CString& value, bool exact) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = ListText(h, kLbGetTextLen, kLbGetText, ::SendMessageA(h, kLbGetCurSel, 0, 0));
        return;
    }
    // The exact search only returns an index, so selecting is a second step. The prefix form finds
    // and selects in one message, but leaves the old selection when nothing matches, which is why
    // that case clears it explicitly.
    if (exact) {
        LRESULT at = ::SendMessageA(h, kLbFindStringExact, (WPARAM)-1, (LPARAM)(LPCSTR)value);
        ::SendMessageA(h, kLbSetCurSel, (WPARAM)(at == kLbErr ? -1 : at), 0);
    } else if (::SendMessageA(h, kLbSelectString, (WPARAM)-1, (LPARAM)(LPCSTR)value) == kLbErr) {
        ::SendMessageA(h, kLbSetCurSel, (WPARAM)-1, 0);
    }
}

} // namespace

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    ComboString(pDX, nIDC, value, false);
}
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    ComboString(pDX, nIDC, value, true);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = (int)::SendMessageA(h, kLbGetCurSel, 0, 0);
    else
        ::SendMessageA(h, kLbSetCurSel, (WPARAM)index, 0);
}
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    ListString(pDX, nIDC, value, false);
}
void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    ListString(pDX, nIDC, value, true);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // An attached control is left alone, so repeated exchanges in either direction subclass it
    // just once. This early return also skips PrepareCtrl, leaving the last recorded control
    // unchanged.
    if (rControl.m_hWnd)
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h))
        AfxThrowNotSupportedException();
}

// ---- DDV ------------------------------------------------------------------------------------

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    // Saving accepts text of exactly nChars characters. In the other direction the limit goes to
    // the control prepared last, and only if that was an edit control, so this call must directly
    // follow its DDX_Text.
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars) {
            std::string m = "Please enter no more than " + std::to_string(nChars) + " characters.";
            Refuse(pDX, m.c_str());
        }
    } else if (pDX->m_idLastControl && pDX->m_bEditLastControl && pDX->m_pDlgWnd) {
        // The edit control takes no more than that.
        ::SendDlgItemMessageA(pDX->m_pDlgWnd->m_hWnd, (int)pDX->m_idLastControl, EM_LIMITTEXT,
                              (WPARAM)nChars, 0);
    }
}

void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
    // Widening to int loses nothing, as it holds every BYTE value.
    RangeInteger<int>(pDX, value, minVal, maxVal);
}
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) {
    RangeInteger<int>(pDX, value, minVal, maxVal);
}
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    RangeInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    // The comparison stays unsigned, so values above the int range, such as 3000000000, are
    // ordered correctly.
    RangeInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
    RangeInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
    RangeInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxLongLong(CDataExchange* pDX, LONGLONG value, LONGLONG minVal, LONGLONG maxVal) {
    RangeInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal, float maxVal) {
    // The digit count affects only how the bounds appear in the message. The comparison uses the
    // full float values.
    RangeReal(pDX, value, minVal, maxVal, FLT_DIG);
}
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal) {
    RangeReal(pDX, value, minVal, maxVal, DBL_DIG);
}
