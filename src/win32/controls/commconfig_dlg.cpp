// The port-settings dialog: baud rate, data bits, parity, stop bits and flow control of a
// COMMCONFIG, edited in a modal dialog built from a template in code.
#include "win32/commconfig.h"
#include "win32/controls.h"
#include "win32/dlgtemplate.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

constexpr DWORD kRates[] = {CBR_110,   CBR_300,   CBR_600,    CBR_1200,   CBR_2400,
                            CBR_4800,  CBR_9600,  CBR_14400,  CBR_19200,  CBR_38400,
                            CBR_56000, CBR_57600, CBR_115200, CBR_128000, CBR_256000};

struct Choice {
    const char* text;
    int value;
};

constexpr Choice kParities[] = {{"None", NOPARITY},
                                {"Odd", ODDPARITY},
                                {"Even", EVENPARITY},
                                {"Mark", MARKPARITY},
                                {"Space", SPACEPARITY}};

constexpr Choice kStopBits[] = {{"1", ONESTOPBIT}, {"1.5", ONE5STOPBITS}, {"2", TWOSTOPBITS}};

enum Flow { FlowNone = 0, FlowXonXoff = 1, FlowHardware = 2 };

constexpr Choice kFlows[] = {
    {"None", FlowNone}, {"Xon / Xoff", FlowXonXoff}, {"Hardware", FlowHardware}};

// The flow control that a record's flags amount to.
int FlowOf(const DCB& d) {
    if (d.fOutX || d.fInX)
        return FlowXonXoff;
    if (d.fOutxCtsFlow || d.fOutxDsrFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE ||
        d.fDtrControl == DTR_CONTROL_HANDSHAKE)
        return FlowHardware;
    return FlowNone;
}

void ApplyFlow(DCB& d, int flow) {
    d.fOutX = d.fInX = flow == FlowXonXoff;
    d.fOutxCtsFlow = d.fOutxDsrFlow = flow == FlowHardware;
    d.fDtrControl = flow == FlowHardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    d.fRtsControl = flow == FlowHardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    // The port refuses software flow control with equal start and stop characters.
    if (flow == FlowXonXoff && d.XonChar == d.XoffChar) {
        d.XonChar = 0x11;
        d.XoffChar = 0x13;
    }
}

// Stop-bit settings that go with a data-bit count: 1.5 only with 5 data bits, 2 never with 5.
bool StopBitsAllowed(int byteSize, int stopBits) {
    if (byteSize == 5)
        return stopBits != TWOSTOPBITS;
    if (byteSize >= 6 && byteSize <= 8)
        return stopBits != ONE5STOPBITS;
    return true;
}

struct DialogState {
    LPCOMMCONFIG cc;
    int initialFlow;
};

int AddItem(HWND combo, const char* text, LPARAM value) {
    int i = (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)text);
    if (i >= 0)
        SendMessageA(combo, CB_SETITEMDATA, (WPARAM)i, value);
    return i;
}

void SelectValue(HWND combo, LPARAM value) {
    int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++)
        if ((LPARAM)SendMessageA(combo, CB_GETITEMDATA, (WPARAM)i, 0) == value) {
            SendMessageA(combo, CB_SETCURSEL, (WPARAM)i, 0);
            return;
        }
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)-1, 0);
}

// The value of the selected item; false when nothing is selected.
bool SelectedValue(HWND dlg, int id, LPARAM* value) {
    HWND combo = GetDlgItem(dlg, id);
    int i = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (i < 0)
        return false;
    *value = (LPARAM)SendMessageA(combo, CB_GETITEMDATA, (WPARAM)i, 0);
    return true;
}

void FillChoices(HWND combo, const Choice* choices, size_t count, int current) {
    for (size_t i = 0; i < count; i++)
        AddItem(combo, choices[i].text, choices[i].value);
    SelectValue(combo, current);
}

// Lists the stop bits that go with the data bits, keeping the selection when it still fits.
void FillStopBits(HWND dlg, int byteSize, int current) {
    HWND combo = GetDlgItem(dlg, MARVANE_IDC_COMM_STOPBITS);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const Choice& c : kStopBits)
        if (StopBitsAllowed(byteSize, c.value))
            AddItem(combo, c.text, c.value);
    SelectValue(combo, current);
}

void InitControls(HWND dlg, const DialogState& st) {
    const DCB& d = st.cc->dcb;
    HWND baud = GetDlgItem(dlg, MARVANE_IDC_COMM_BAUD);
    bool listed = false;
    for (DWORD rate : kRates) {
        if (!listed && d.BaudRate && d.BaudRate < rate) {
            // A rate of its own is offered in its place among the standard ones.
            AddItem(baud, std::to_string(d.BaudRate).c_str(), (LPARAM)d.BaudRate);
            listed = true;
        }
        AddItem(baud, std::to_string(rate).c_str(), (LPARAM)rate);
        listed = listed || rate == d.BaudRate;
    }
    if (!listed && d.BaudRate)
        AddItem(baud, std::to_string(d.BaudRate).c_str(), (LPARAM)d.BaudRate);
    SelectValue(baud, (LPARAM)d.BaudRate);

    HWND data = GetDlgItem(dlg, MARVANE_IDC_COMM_DATABITS);
    for (int bits = 5; bits <= 8; bits++)
        AddItem(data, std::to_string(bits).c_str(), bits);
    SelectValue(data, d.ByteSize);

    FillChoices(GetDlgItem(dlg, MARVANE_IDC_COMM_PARITY), kParities, std::size(kParities),
                d.Parity);
    FillStopBits(dlg, d.ByteSize, d.StopBits);
    FillChoices(GetDlgItem(dlg, MARVANE_IDC_COMM_FLOW), kFlows, std::size(kFlows), st.initialFlow);
}

// Writes the choices into the record. A list without a selection (a value the dialog does not
// offer, left alone) keeps its field; the flow-control flags change only when another flow
// control was chosen.
void StoreChoices(HWND dlg, const DialogState& st) {
    DCB d = st.cc->dcb;
    LPARAM v;
    if (SelectedValue(dlg, MARVANE_IDC_COMM_BAUD, &v))
        d.BaudRate = (DWORD)v;
    if (SelectedValue(dlg, MARVANE_IDC_COMM_DATABITS, &v))
        d.ByteSize = (BYTE)v;
    if (SelectedValue(dlg, MARVANE_IDC_COMM_PARITY, &v))
        d.Parity = (BYTE)v;
    if (SelectedValue(dlg, MARVANE_IDC_COMM_STOPBITS, &v))
        d.StopBits = (BYTE)v;
    if (SelectedValue(dlg, MARVANE_IDC_COMM_FLOW, &v) && (int)v != st.initialFlow)
        ApplyFlow(d, (int)v);
    st.cc->dcb = d;
}

INT_PTR CALLBACK CommDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* st = (DialogState*)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        InitControls(dlg, *(DialogState*)lp);
        return TRUE;
    case WM_COMMAND:
        if (!st)
            return FALSE;
        switch (LOWORD(wp)) {
        case IDOK:
            StoreChoices(dlg, *st);
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case MARVANE_IDC_COMM_DATABITS:
            if (HIWORD(wp) == CBN_SELCHANGE) {
                LPARAM bits = 0, stop = ONESTOPBIT;
                if (SelectedValue(dlg, MARVANE_IDC_COMM_DATABITS, &bits)) {
                    if (!SelectedValue(dlg, MARVANE_IDC_COMM_STOPBITS, &stop) ||
                        !StopBitsAllowed((int)bits, (int)stop))
                        stop = ONESTOPBIT;
                    FillStopBits(dlg, (int)bits, (int)stop);
                }
            }
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Client area 200 x 139 dialog units (300 x 226 pixels in "MS Shell Dlg" 8): five labelled
// lists, then OK and Cancel at the bottom right.
MarvaneDialogTemplate BuildTemplate(const char* title) {
    MarvaneDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                            200, 139, title);
    struct Row {
        const char* label;
        WORD id;
        int dropHeight;
    };
    const Row rows[] = {{"Bits per second:", MARVANE_IDC_COMM_BAUD, 197},
                        {"Data bits:", MARVANE_IDC_COMM_DATABITS, 74},
                        {"Parity:", MARVANE_IDC_COMM_PARITY, 74},
                        {"Stop bits:", MARVANE_IDC_COMM_STOPBITS, 62},
                        {"Flow control:", MARVANE_IDC_COMM_FLOW, 62}};
    int y = 11;
    bool first = true;
    for (const Row& r : rows) {
        t.Add(MARVANE_DLG_STATIC, r.label, 0xFFFF, SS_LEFT, 13, y + 2, 80, 11);
        t.Add(MARVANE_DLG_COMBOBOX, "", r.id,
              CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | (first ? WS_GROUP : 0), 100, y, 87,
              r.dropHeight);
        first = false;
        y += 21;
    }
    t.Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 75, 115, 53,
          16);
    t.Add(MARVANE_DLG_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 133, 115, 53, 16);
    return t;
}

} // namespace

extern "C" BOOL WINAPI CommConfigDialogA(LPCSTR lpszName, HWND hWnd, LPCOMMCONFIG lpCC) {
    if (!lpszName || !*lpszName || !lpCC)
        return Fail(ERROR_INVALID_PARAMETER);
    if (lpCC->dwSize < offsetof(COMMCONFIG, dcb) + sizeof(DCB))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (hWnd && !IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE);

    std::string title = std::string(lpszName) + " Settings";
    MarvaneDialogTemplate tpl = BuildTemplate(title.c_str());
    DialogState st{lpCC, FlowOf(lpCC->dcb)};
    SetLastError(ERROR_SUCCESS);
    INT_PTR r = DialogBoxIndirectParamA(nullptr, tpl.Get(), hWnd, CommDlgProc, (LPARAM)&st);
    if (r == IDOK) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (r == -1) {
        DWORD e = GetLastError();
        if (e != ERROR_SUCCESS)
            return Fail(e);
    }
    // Cancel, Escape, closing the dialog, or the application quitting during it.
    return Fail(ERROR_CANCELLED);
}
