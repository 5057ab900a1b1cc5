// The print dialog: the printer, the range of pages, the number of copies; and the default
// printer's records without a dialog (PD_RETURNDEFAULT).
#include "internal.h"
#include "win32/commdlg.h"
#include "win32/dlgtemplate.h"
#include "win32/gdi/print_internal.h"
#include "win32/memory.h"
#include "win32/print.h"
#include "win32/winhelpers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace marvane::ctl {
DWORD& CommDlgError();
} // namespace marvane::ctl

namespace {

constexpr int kMaxCopies = 9999;

struct PrintDialog {
    PRINTDLGA* pd = nullptr;
    std::vector<std::string> printers;
    int printer = 0;
    bool pages = false; // the page range can be chosen
    // the choice
    DWORD range = PD_ALLPAGES;
    WORD from = 0, to = 0;
    int copies = 1;
    bool collate = false;
    HWND dlg = nullptr;
};

void Warn(HWND dlg, int focus, const char* text) {
    MessageBoxA(dlg, text, "Print", MB_OK | MB_ICONWARNING);
    HWND edit = GetDlgItem(dlg, focus);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

// Reads the dialog into d; false (after telling the user) when a value is out of range.
bool Accept(PrintDialog& d) {
    HWND h = d.dlg;
    const PRINTDLGA& pd = *d.pd;
    d.range = IsDlgButtonChecked(h, MARVANE_PD_PAGES) == BST_CHECKED       ? PD_PAGENUMS
              : IsDlgButtonChecked(h, MARVANE_PD_SELECTION) == BST_CHECKED ? PD_SELECTION
                                                                           : PD_ALLPAGES;
    if (d.range == PD_PAGENUMS) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Enter a page number between %u and %u.",
                      unsigned(pd.nMinPage), unsigned(pd.nMaxPage));
        BOOL ok = FALSE;
        UINT from = GetDlgItemInt(h, MARVANE_PD_FROM, &ok, FALSE);
        if (!ok || from < pd.nMinPage || from > pd.nMaxPage) {
            Warn(h, MARVANE_PD_FROM, msg);
            return false;
        }
        char text[16] = {};
        GetDlgItemTextA(h, MARVANE_PD_TO, text, sizeof text);
        UINT to = from; // an empty "to" prints the one page
        if (text[0]) {
            to = GetDlgItemInt(h, MARVANE_PD_TO, &ok, FALSE);
            if (!ok || to < pd.nMinPage || to > pd.nMaxPage) {
                Warn(h, MARVANE_PD_TO, msg);
                return false;
            }
        }
        if (from > to) {
            Warn(h, MARVANE_PD_FROM, "The first page cannot come after the last page.");
            return false;
        }
        d.from = WORD(from);
        d.to = WORD(to);
    }
    BOOL ok = FALSE;
    UINT copies = GetDlgItemInt(h, MARVANE_PD_COPIES, &ok, FALSE);
    if (!ok || copies < 1 || copies > kMaxCopies) {
        Warn(h, MARVANE_PD_COPIES, "Enter a number of copies between 1 and 9999.");
        return false;
    }
    d.copies = int(copies);
    d.collate = IsDlgButtonChecked(h, MARVANE_PD_COLLATE) == BST_CHECKED;
    d.printer = int(SendDlgItemMessageA(h, MARVANE_PD_PRINTER, CB_GETCURSEL, 0, 0));
    if (d.printer < 0)
        d.printer = 0;
    return true;
}

INT_PTR CALLBACK DialogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* d = reinterpret_cast<PrintDialog*>(GetWindowLongPtrA(h, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<PrintDialog*>(lp);
        SetWindowLongPtrA(h, DWLP_USER, (LONG_PTR)d);
        d->dlg = h;
        for (const std::string& name : d->printers)
            SendDlgItemMessageA(h, MARVANE_PD_PRINTER, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        SendDlgItemMessageA(h, MARVANE_PD_PRINTER, CB_SETCURSEL, WPARAM(d->printer), 0);
        const PRINTDLGA& pd = *d->pd;
        EnableWindow(GetDlgItem(h, MARVANE_PD_SELECTION), !(pd.Flags & PD_NOSELECTION));
        for (int id : {MARVANE_PD_PAGES, MARVANE_PD_FROM, MARVANE_PD_TO})
            EnableWindow(GetDlgItem(h, id), d->pages);
        if (d->pages) {
            SetDlgItemInt(h, MARVANE_PD_FROM, pd.nFromPage, FALSE);
            SetDlgItemInt(h, MARVANE_PD_TO, pd.nToPage, FALSE);
        }
        int radio = MARVANE_PD_ALL;
        if ((pd.Flags & PD_PAGENUMS) && d->pages)
            radio = MARVANE_PD_PAGES;
        else if ((pd.Flags & PD_SELECTION) && !(pd.Flags & PD_NOSELECTION))
            radio = MARVANE_PD_SELECTION;
        CheckRadioButton(h, MARVANE_PD_ALL, MARVANE_PD_PAGES, radio);
        SetDlgItemInt(h, MARVANE_PD_COPIES, UINT(d->copies), FALSE);
        CheckDlgButton(h, MARVANE_PD_COLLATE, d->collate ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        if (!d)
            return FALSE;
        switch (LOWORD(wp)) {
        case IDOK:
            if (Accept(*d))
                EndDialog(h, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(h, IDCANCEL);
            return TRUE;
        case MARVANE_PD_FROM:
        case MARVANE_PD_TO:
            // Typing a page number chooses the page range.
            if (HIWORD(wp) == EN_CHANGE && GetFocus() == (HWND)lp)
                CheckRadioButton(h, MARVANE_PD_ALL, MARVANE_PD_PAGES, MARVANE_PD_PAGES);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Puts n bytes into a moveable block: the caller's, grown if needed, else a new one.
HGLOBAL Store(HGLOBAL h, const void* data, size_t n) {
    HGLOBAL block = h ? GlobalReAlloc(h, n, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, n);
    if (!block)
        return nullptr;
    void* p = GlobalLock(block);
    if (!p)
        return nullptr;
    std::memcpy(p, data, n);
    GlobalUnlock(block);
    return block;
}

std::vector<char> DevNames(const std::string& device, bool isDefault) {
    const std::string driver = "winspool", port = "PDF:";
    std::vector<char> v(sizeof(DEVNAMES));
    auto add = [&v](const std::string& s) {
        WORD at = WORD(v.size());
        v.insert(v.end(), s.begin(), s.end());
        v.push_back('\0');
        return at;
    };
    DEVNAMES dn{};
    dn.wDriverOffset = add(driver);
    dn.wDeviceOffset = add(device);
    dn.wOutputOffset = add(port);
    dn.wDefault = isDefault ? DN_DEFAULTPRN : 0;
    std::memcpy(v.data(), &dn, sizeof dn);
    return v;
}

// The printer named by the caller's records: the device of hDevNames, else of hDevMode; an
// empty name when neither names one.
bool GivenPrinter(const PRINTDLGA& pd, std::string& name, DEVMODEA& mode, bool& hasMode) {
    hasMode = false;
    if (pd.hDevMode) {
        auto* dm = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode));
        if (!dm)
            return false;
        if (GlobalSize(pd.hDevMode) >= sizeof(DEVMODEA)) {
            mode = *dm;
            hasMode = true;
        }
        GlobalUnlock(pd.hDevMode);
        if (!hasMode)
            return false;
        name.assign(reinterpret_cast<const char*>(mode.dmDeviceName),
                    strnlen(reinterpret_cast<const char*>(mode.dmDeviceName), CCHDEVICENAME));
    }
    if (pd.hDevNames) {
        auto* base = static_cast<const char*>(GlobalLock(pd.hDevNames));
        if (!base)
            return false;
        size_t size = GlobalSize(pd.hDevNames);
        bool ok = size >= sizeof(DEVNAMES);
        if (ok) {
            DEVNAMES dn;
            std::memcpy(&dn, base, sizeof dn);
            ok = dn.wDeviceOffset < size &&
                 std::memchr(base + dn.wDeviceOffset, 0, size - dn.wDeviceOffset) != nullptr;
            if (ok)
                name = base + dn.wDeviceOffset;
        }
        GlobalUnlock(pd.hDevNames);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

extern "C" BOOL WINAPI PrintDlgA(LPPRINTDLGA pd) {
    using marvane::ctl::CommDlgError;
    CommDlgError() = 0;
    if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) {
        CommDlgError() = CDERR_STRUCTSIZE;
        return FALSE;
    }
    PrintDialog d;
    d.pd = pd;
    d.printers = marvane::gdi::PrinterNames();
    if (d.printers.empty()) {
        CommDlgError() = PDERR_NODEVICES;
        return FALSE;
    }
    std::string name = d.printers[0];
    DEVMODEA given{};
    bool hasMode = false;
    if (pd->Flags & PD_RETURNDEFAULT) {
        if (pd->hDevMode || pd->hDevNames) {
            CommDlgError() = PDERR_RETDEFFAILURE;
            return FALSE;
        }
    } else {
        std::string asked;
        if (!GivenPrinter(*pd, asked, given, hasMode)) {
            CommDlgError() = CDERR_INITIALIZATION;
            return FALSE;
        }
        if (!asked.empty()) {
            d.printer = -1;
            for (size_t i = 0; i < d.printers.size(); ++i)
                if (strcasecmp(d.printers[i].c_str(), asked.c_str()) == 0)
                    d.printer = int(i);
            if (d.printer < 0) {
                CommDlgError() = PDERR_PRINTERNOTFOUND;
                return FALSE;
            }
            name = d.printers[size_t(d.printer)];
        }
        if (pd->nMinPage > pd->nMaxPage ||
            ((pd->Flags & PD_PAGENUMS) &&
             (pd->nFromPage < pd->nMinPage || pd->nFromPage > pd->nMaxPage ||
              pd->nToPage < pd->nMinPage || pd->nToPage > pd->nMaxPage))) {
            CommDlgError() = PDERR_INITFAILURE;
            return FALSE;
        }
    }
    DEVMODEA mode{};
    if (!marvane::gdi::PrinterMode(name.c_str(), hasMode ? &given : nullptr, &mode)) {
        CommDlgError() = PDERR_PRINTERNOTFOUND;
        return FALSE;
    }
    bool devCopies = pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE;
    d.copies = hasMode ? mode.dmCopies : pd->nCopies ? pd->nCopies : 1;
    d.collate = (pd->Flags & PD_COLLATE) || (hasMode && devCopies && mode.dmCollate);
    d.range = pd->Flags & (PD_PAGENUMS | PD_SELECTION);
    d.from = pd->nFromPage;
    d.to = pd->nToPage;

    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        d.pages = !(pd->Flags & PD_NOPAGENUMS) && pd->nMinPage < pd->nMaxPage;
        MarvaneDialogTemplate tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                      DS_CENTER,
                                  0, 0, 280, 160, "Print", 0, "Arial", 8);
        tpl.Add(WC_BUTTONA, "Printer", 0xFFFF, BS_GROUPBOX, 7, 4, 266, 36)
            .Add(WC_STATICA, "&Name:", 0xFFFF, 0, 14, 20, 34, 10)
            .Add(WC_COMBOBOXA, "", MARVANE_PD_PRINTER,
                 CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 50, 18, 215, 80)
            .Add(WC_BUTTONA, "Print range", 0xFFFF, BS_GROUPBOX, 7, 46, 144, 84)
            .Add(WC_BUTTONA, "&All", MARVANE_PD_ALL, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14,
                 60, 120, 12)
            .Add(WC_BUTTONA, "S&election", MARVANE_PD_SELECTION, BS_AUTORADIOBUTTON, 14, 76, 120,
                 12)
            .Add(WC_BUTTONA, "&Pages", MARVANE_PD_PAGES, BS_AUTORADIOBUTTON, 14, 92, 120, 12)
            .Add(WC_STATICA, "&from:", 0xFFFF, WS_GROUP, 24, 112, 20, 10)
            .Add(WC_EDITA, "", MARVANE_PD_FROM, WS_BORDER | WS_TABSTOP | ES_NUMBER, 46, 110, 30, 13)
            .Add(WC_STATICA, "&to:", 0xFFFF, 0, 84, 112, 14, 10)
            .Add(WC_EDITA, "", MARVANE_PD_TO, WS_BORDER | WS_TABSTOP | ES_NUMBER, 100, 110, 30, 13)
            .Add(WC_BUTTONA, "Copies", 0xFFFF, BS_GROUPBOX, 157, 46, 116, 84)
            .Add(WC_STATICA, "Number of &copies:", 0xFFFF, 0, 164, 62, 64, 10)
            .Add(WC_EDITA, "", MARVANE_PD_COPIES, WS_BORDER | WS_TABSTOP | ES_NUMBER | WS_GROUP,
                 230, 60, 34, 13)
            .Add(WC_BUTTONA, "C&ollate", MARVANE_PD_COLLATE, BS_AUTOCHECKBOX | WS_TABSTOP, 164, 84,
                 100, 12)
            .Add(WC_BUTTONA, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 163, 138, 50, 15)
            .Add(WC_BUTTONA, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 223, 138, 50, 15);
        INT_PTR r =
            DialogBoxIndirectParamA(nullptr, tpl.Get(), pd->hwndOwner, DialogProc, (LPARAM)&d);
        if (r != IDOK) {
            if (r == -1 || r == 0)
                CommDlgError() = PDERR_INITFAILURE;
            return FALSE;
        }
        name = d.printers[size_t(d.printer)];
        if (!marvane::gdi::PrinterMode(name.c_str(), hasMode ? &given : nullptr, &mode)) {
            CommDlgError() = PDERR_PRINTERNOTFOUND;
            return FALSE;
        }
        pd->Flags = (pd->Flags & ~DWORD(PD_PAGENUMS | PD_SELECTION | PD_COLLATE)) | d.range;
        if (d.range == PD_PAGENUMS) {
            pd->nFromPage = d.from;
            pd->nToPage = d.to;
        }
        // With PD_USEDEVMODECOPIESANDCOLLATE the printer makes the copies; else the program
        // prints nCopies times and the printer once.
        mode.dmFields |= DM_COPIES | DM_COLLATE;
        if (devCopies) {
            mode.dmCopies = short(d.copies);
            mode.dmCollate = d.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
            pd->nCopies = 1;
        } else {
            mode.dmCopies = 1;
            pd->nCopies = WORD(d.copies);
            if (d.collate)
                pd->Flags |= PD_COLLATE;
        }
    }

    std::vector<char> names = DevNames(name, name == d.printers[0]);
    HGLOBAL hMode = Store(pd->hDevMode, &mode, sizeof mode);
    HGLOBAL hNames = hMode ? Store(pd->hDevNames, names.data(), names.size()) : nullptr;
    if (!hMode || !hNames) {
        if (hMode && !pd->hDevMode)
            GlobalFree(hMode);
        CommDlgError() = CDERR_MEMALLOCFAILURE;
        return FALSE;
    }
    pd->hDevMode = hMode;
    pd->hDevNames = hNames;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDCA(nullptr, name.c_str(), nullptr, &mode)
                                            : CreateICA(nullptr, name.c_str(), nullptr, &mode);
        if (!pd->hDC) {
            CommDlgError() = PDERR_CREATEICFAILURE;
            return FALSE;
        }
    }
    return TRUE;
}
