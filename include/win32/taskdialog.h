#pragma once
// Task dialogs: a window title, a main instruction, content, expandable details, a footer, icons,
// common and custom buttons, radio buttons, a verification check box and a progress bar, laid out
// from the size of their texts, with a callback that sees what happens and messages that change
// the dialog while it runs. Texts are wide; each may instead be the id of a string in the string
// table of the dialog's module (MAKEINTRESOURCEW).
#include "win32/errors.h"
#include "win32/user.h"

typedef int TASKDIALOG_FLAGS;
typedef int TASKDIALOG_COMMON_BUTTON_FLAGS;

#define TDF_ENABLE_HYPERLINKS 0x0001
#define TDF_USE_HICON_MAIN 0x0002
#define TDF_USE_HICON_FOOTER 0x0004
#define TDF_ALLOW_DIALOG_CANCELLATION 0x0008
#define TDF_USE_COMMAND_LINKS 0x0010
#define TDF_USE_COMMAND_LINKS_NO_ICON 0x0020
#define TDF_EXPAND_FOOTER_AREA 0x0040
#define TDF_EXPANDED_BY_DEFAULT 0x0080
#define TDF_VERIFICATION_FLAG_CHECKED 0x0100
#define TDF_SHOW_PROGRESS_BAR 0x0200
#define TDF_SHOW_MARQUEE_PROGRESS_BAR 0x0400
#define TDF_CALLBACK_TIMER 0x0800
#define TDF_POSITION_RELATIVE_TO_WINDOW 0x1000
#define TDF_RTL_LAYOUT 0x2000
#define TDF_NO_DEFAULT_RADIO_BUTTON 0x4000
#define TDF_CAN_BE_MINIMIZED 0x8000
#define TDF_NO_SET_FOREGROUND 0x00010000
#define TDF_SIZE_TO_CONTENT 0x01000000

#define TDCBF_OK_BUTTON 0x0001
#define TDCBF_YES_BUTTON 0x0002
#define TDCBF_NO_BUTTON 0x0004
#define TDCBF_CANCEL_BUTTON 0x0008
#define TDCBF_RETRY_BUTTON 0x0010
#define TDCBF_CLOSE_BUTTON 0x0020

#define TD_WARNING_ICON MAKEINTRESOURCEW(-1)
#define TD_ERROR_ICON MAKEINTRESOURCEW(-2)
#define TD_INFORMATION_ICON MAKEINTRESOURCEW(-3)
#define TD_SHIELD_ICON MAKEINTRESOURCEW(-4)

// Notifications to the callback.
#define TDN_CREATED 0
#define TDN_NAVIGATED 1
#define TDN_BUTTON_CLICKED 2
#define TDN_HYPERLINK_CLICKED 3
#define TDN_TIMER 4
#define TDN_DESTROYED 5
#define TDN_RADIO_BUTTON_CLICKED 6
#define TDN_DIALOG_CONSTRUCTED 7
#define TDN_VERIFICATION_CLICKED 8
#define TDN_HELP 9
#define TDN_EXPANDO_BUTTON_CLICKED 10

// Messages to a running dialog.
#define TDM_NAVIGATE_PAGE (WM_USER + 101)
#define TDM_CLICK_BUTTON (WM_USER + 102)
#define TDM_SET_MARQUEE_PROGRESS_BAR (WM_USER + 103)
#define TDM_SET_PROGRESS_BAR_STATE (WM_USER + 104)
#define TDM_SET_PROGRESS_BAR_RANGE (WM_USER + 105)
#define TDM_SET_PROGRESS_BAR_POS (WM_USER + 106)
#define TDM_SET_PROGRESS_BAR_MARQUEE (WM_USER + 107)
#define TDM_SET_ELEMENT_TEXT (WM_USER + 108)
#define TDM_CLICK_RADIO_BUTTON (WM_USER + 110)
#define TDM_ENABLE_BUTTON (WM_USER + 111)
#define TDM_ENABLE_RADIO_BUTTON (WM_USER + 112)
#define TDM_CLICK_VERIFICATION (WM_USER + 113)
#define TDM_UPDATE_ELEMENT_TEXT (WM_USER + 114)
#define TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE (WM_USER + 115)
#define TDM_UPDATE_ICON (WM_USER + 116)

// Elements of TDM_SET_ELEMENT_TEXT and TDM_UPDATE_ELEMENT_TEXT, icons of TDM_UPDATE_ICON.
#define TDE_CONTENT 0
#define TDE_EXPANDED_INFORMATION 1
#define TDE_FOOTER 2
#define TDE_MAIN_INSTRUCTION 3
#define TDIE_ICON_MAIN 0
#define TDIE_ICON_FOOTER 1

typedef HRESULT(CALLBACK* PFTASKDIALOGCALLBACK)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                LONG_PTR lpRefData);

typedef struct _TASKDIALOG_BUTTON {
    int nButtonID;
    PCWSTR pszButtonText;
} TASKDIALOG_BUTTON;

typedef struct _TASKDIALOGCONFIG {
    UINT cbSize;
    HWND hwndParent;
    HINSTANCE hInstance;
    TASKDIALOG_FLAGS dwFlags;
    TASKDIALOG_COMMON_BUTTON_FLAGS dwCommonButtons;
    PCWSTR pszWindowTitle;
    union {
        HICON hMainIcon;
        PCWSTR pszMainIcon;
    };
    PCWSTR pszMainInstruction;
    PCWSTR pszContent;
    UINT cButtons;
    const TASKDIALOG_BUTTON* pButtons;
    int nDefaultButton;
    UINT cRadioButtons;
    const TASKDIALOG_BUTTON* pRadioButtons;
    int nDefaultRadioButton;
    PCWSTR pszVerificationText;
    PCWSTR pszExpandedInformation;
    PCWSTR pszExpandedControlText;
    PCWSTR pszCollapsedControlText;
    union {
        HICON hFooterIcon;
        PCWSTR pszFooterIcon;
    };
    PCWSTR pszFooter;
    PFTASKDIALOGCALLBACK pfCallback;
    LONG_PTR lpCallbackData;
    UINT cxWidth; // dialog units; 0 picks a width
} TASKDIALOGCONFIG;

extern "C" {
MARVANE_API HRESULT WINAPI TaskDialogIndirect(const TASKDIALOGCONFIG* pTaskConfig, int* pnButton,
                                              int* pnRadioButton, BOOL* pfVerificationFlagChecked);
MARVANE_API HRESULT WINAPI TaskDialog(HWND hwndOwner, HINSTANCE hInstance, PCWSTR pszWindowTitle,
                                      PCWSTR pszMainInstruction, PCWSTR pszContent,
                                      TASKDIALOG_COMMON_BUTTON_FLAGS dwCommonButtons,
                                      PCWSTR pszIcon, int* pnButton);
}
