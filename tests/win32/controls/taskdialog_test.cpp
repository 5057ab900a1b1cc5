// Task dialogs run headless: buttons, radio buttons and the verification check box pressed with
// keys, the mouse and messages; the callback's notifications; details, timer, progress bar,
// texts from the string table; the layout measured from the texts; and its picture.
#include "controls_test_util.h"
#include "modal_step.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using marvane_test::Keys;

// Dispatches what is queued, through the dialog manager while the dialog exists.
void Pump(HWND d) {
    MSG m;
    while (IsWindow(d) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(d, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

// The first child with this class and text (any text when text is null).
HWND Find(HWND d, const char* cls, const char* text = nullptr) {
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char name[64] = {}, t[256] = {};
        GetClassNameA(c, name, sizeof name);
        GetWindowTextA(c, t, sizeof t);
        if (lstrcmpiA(name, cls) == 0 && (!text || std::string(t) == text))
            return c;
    }
    return nullptr;
}

void ClickOn(HWND d, HWND ctl) {
    ASSERT_NE(ctl, nullptr);
    RECT r;
    GetWindowRect(ctl, &r);
    MarvaneInjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    Pump(d);
}

SIZE ClientSize(HWND d) {
    RECT r;
    GetClientRect(d, &r);
    return SIZE{r.right, r.bottom};
}

// The dialog's picture, read by client coordinates.
class Shot {
public:
    explicit Shot(HWND d) : m_bmp(MarvaneCaptureWindow(d)), m_dc(CreateCompatibleDC(nullptr)) {
        m_old = SelectObject(m_dc, m_bmp);
        RECT wr;
        GetWindowRect(d, &wr);
        POINT p{0, 0};
        ClientToScreen(d, &p);
        m_dx = p.x - wr.left;
        m_dy = p.y - wr.top;
    }
    ~Shot() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bmp);
    }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x + m_dx, y + m_dy); }

private:
    HBITMAP m_bmp;
    HDC m_dc;
    HGDIOBJ m_old;
    int m_dx = 0, m_dy = 0;
};

struct Seen {
    UINT code;
    WPARAM wp;
    bool operator==(const Seen& o) const { return code == o.code && wp == o.wp; }
};

class TaskDialogTest : public ::testing::Test {
protected:
    TaskDialogTest() {
        MarvaneTestClockEnable(TRUE);
        cfg.cbSize = sizeof cfg;
        cfg.pszWindowTitle = L"Task";
        cfg.pfCallback = Callback;
        cfg.lpCallbackData = (LONG_PTR)this;
    }
    ~TaskDialogTest() override { MarvaneTestClockEnable(FALSE); }

    HRESULT Run(std::function<void(HWND)> step) {
        driver.Post(std::move(step));
        return TaskDialogIndirect(&cfg, &button, &radio, &verified);
    }
    std::vector<WPARAM> Of(UINT code) const {
        std::vector<WPARAM> v;
        for (const Seen& s : seen)
            if (s.code == code)
                v.push_back(s.wp);
        return v;
    }

    static HRESULT CALLBACK Callback(HWND h, UINT code, WPARAM wp, LPARAM, LONG_PTR ref) {
        auto* self = (TaskDialogTest*)ref;
        EXPECT_TRUE(IsWindow(h));
        self->seen.push_back({code, wp});
        return self->answer ? self->answer(code, wp) : S_OK;
    }

    TASKDIALOGCONFIG cfg{};
    int button = -1, radio = -1;
    BOOL verified = -1;
    std::vector<Seen> seen;
    std::function<HRESULT(UINT, WPARAM)> answer;
    marvane_test::ModalStep driver{"Task"};
};

TEST_F(TaskDialogTest, RefusesBadConfigurations) {
    TASKDIALOG_BUTTON noText[] = {{100, nullptr}};
    struct Case {
        const char* name;
        std::function<void(TASKDIALOGCONFIG&)> spoil;
        bool nullConfig = false;
    } cases[] = {
        {"no configuration", [](TASKDIALOGCONFIG&) {}, true},
        {"size", [](TASKDIALOGCONFIG& c) { c.cbSize = 4; }},
        {"buttons missing", [](TASKDIALOGCONFIG& c) { c.cButtons = 2; }},
        {"radio buttons missing", [](TASKDIALOGCONFIG& c) { c.cRadioButtons = 1; }},
        {"button without text",
         [&](TASKDIALOGCONFIG& c) {
             c.cButtons = 1;
             c.pButtons = noText;
         }},
        {"parent not a window",
         [](TASKDIALOGCONFIG& c) { c.hwndParent = (HWND)(ULONG_PTR)0x7654; }},
        {"unknown common button", [](TASKDIALOGCONFIG& c) { c.dwCommonButtons = 0x4000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TASKDIALOGCONFIG bad = cfg;
        c.spoil(bad);
        button = radio = -1;
        EXPECT_EQ(TaskDialogIndirect(c.nullConfig ? nullptr : &bad, &button, &radio, nullptr),
                  E_INVALIDARG);
        EXPECT_EQ(button, 0);
        EXPECT_EQ(radio, 0);
    }
    EXPECT_TRUE(seen.empty()); // no dialog, no notification
}

TEST_F(TaskDialogTest, ButtonsKeysAndResults) {
    const UINT kClose = 0; // WM_CLOSE (the close box) instead of a key
    const int ok = TDCBF_OK_BUTTON, yes = TDCBF_YES_BUTTON, no = TDCBF_NO_BUTTON,
              retry = TDCBF_RETRY_BUTTON, cancel = TDCBF_CANCEL_BUTTON;
    const int cancellation = TDF_ALLOW_DIALOG_CANCELLATION;
    const std::vector<TASKDIALOG_BUTTON> custom{{100, L"Save"}, {101, L"Discard"}}, none;
    struct Case {
        const char* name;
        int common;
        const std::vector<TASKDIALOG_BUTTON>& custom;
        int defaultId, flags;
        std::vector<UINT> keys;
        int expected;
    } cases[] = {
        {"no buttons gives OK", 0, none, 0, 0, {VK_RETURN}, IDOK},
        {"default among common ones", yes | no, none, IDNO, 0, {VK_RETURN}, IDNO},
        {"unknown default is the first", yes | no, none, 55, 0, {VK_RETURN}, IDYES},
        {"custom default", cancel, custom, 101, 0, {VK_RETURN}, 101},
        {"tab moves to the next button", ok | cancel, none, 0, 0, {VK_TAB, VK_RETURN}, IDCANCEL},
        {"escape with a cancel button", ok | cancel, none, 0, 0, {VK_ESCAPE}, IDCANCEL},
        {"escape allowed by the flag", ok, none, 0, cancellation, {VK_ESCAPE}, IDCANCEL},
        {"escape ignored otherwise", ok | retry, none, IDRETRY, 0, {VK_ESCAPE, VK_RETURN}, IDRETRY},
        {"close box", ok | cancel, none, 0, 0, {kClose}, IDCANCEL},
        {"close refused otherwise", ok, none, 0, 0, {kClose, VK_RETURN}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        cfg.dwCommonButtons = c.common;
        cfg.cButtons = (UINT)c.custom.size();
        cfg.pButtons = c.custom.data();
        cfg.nDefaultButton = c.defaultId;
        cfg.dwFlags = c.flags;
        bool cancellable = (c.flags & cancellation) || (c.common & cancel);
        ASSERT_EQ(Run([&](HWND d) {
                      // The close box is there only when the dialog may be cancelled.
                      EXPECT_EQ((GetWindowLongA(d, GWL_STYLE) & WS_SYSMENU) != 0, cancellable);
                      for (UINT k : c.keys) {
                          if (k == kClose) {
                              SendMessageA(d, WM_CLOSE, 0, 0);
                              Pump(d);
                          } else {
                              Keys(d, {k});
                          }
                      }
                  }),
                  S_OK);
        EXPECT_EQ(button, c.expected);
        std::vector<Seen> want{{TDN_DIALOG_CONSTRUCTED, 0},
                               {TDN_CREATED, 0},
                               {TDN_BUTTON_CLICKED, (WPARAM)c.expected},
                               {TDN_DESTROYED, 0}};
        EXPECT_EQ(seen, want);
    }
}

TEST_F(TaskDialogTest, CallbackKeepsTheDialogOpen) {
    cfg.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_RETRY_BUTTON;
    int asked = 0;
    answer = [&](UINT code, WPARAM) {
        return code == TDN_BUTTON_CLICKED && ++asked == 1 ? S_FALSE : S_OK;
    };
    ASSERT_EQ(Run([&](HWND d) {
                  ClickOn(d, Find(d, "Button", "&Retry"));
                  EXPECT_TRUE(IsWindow(d)); // refused by the callback
                  SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
              }),
              S_OK);
    EXPECT_EQ(button, IDOK);
    EXPECT_EQ(Of(TDN_BUTTON_CLICKED), (std::vector<WPARAM>{IDRETRY, IDOK}));
}

TEST_F(TaskDialogTest, DisabledButtonCannotBePressed) {
    cfg.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
    ASSERT_EQ(Run([&](HWND d) {
                  SendMessageA(d, TDM_ENABLE_BUTTON, IDOK, FALSE);
                  EXPECT_FALSE(IsWindowEnabled(Find(d, "Button", "OK")));
                  SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
                  Keys(d, {VK_RETURN});
                  EXPECT_TRUE(IsWindow(d));
                  SendMessageA(d, TDM_ENABLE_BUTTON, IDOK, TRUE);
                  SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
              }),
              S_OK);
    EXPECT_EQ(button, IDOK);
    EXPECT_EQ(Of(TDN_BUTTON_CLICKED), (std::vector<WPARAM>{IDOK}));
}

TEST_F(TaskDialogTest, CommandLinksStandInThePanel) {
    TASKDIALOG_BUTTON links[] = {{200, L"Install now\nRecommended"}, {201, L"Install later"}};
    cfg.cButtons = 2;
    cfg.pButtons = links;
    cfg.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    cfg.dwFlags = TDF_USE_COMMAND_LINKS;
    cfg.pszContent = L"Choose when to install.";
    ASSERT_EQ(Run([&](HWND d) {
                  HWND now = Find(d, "Button", "Install now\nRecommended");
                  HWND later = Find(d, "Button", "Install later");
                  HWND cancel = Find(d, "Button", "Cancel");
                  RECT a, b, c;
                  GetWindowRect(now, &a);
                  GetWindowRect(later, &b);
                  GetWindowRect(cancel, &c);
                  EXPECT_LT(a.bottom, b.top + 1); // stacked
                  EXPECT_LT(b.bottom, c.top);     // above the band
                  EXPECT_GT(b.right - b.left, 2 * (c.right - c.left));
                  MarvanePumpMessages();
                  ctltest::SavePicture(d, "taskdialog_links");
                  ClickOn(d, later);
              }),
              S_OK);
    EXPECT_EQ(button, 201);
}

TEST_F(TaskDialogTest, RadioButtons) {
    TASKDIALOG_BUTTON radios[] = {{10, L"First"}, {11, L"Second"}, {12, L"Third"}};
    enum Act { None, Message, Mouse, Space };
    struct Case {
        const char* name;
        int flags;
        int defaultId;
        Act act;
        int expected;
        bool notified;
    } cases[] = {
        {"default one", 0, 12, None, 12, false},
        {"unknown default is the first", 0, 99, None, 10, false},
        {"none by default", TDF_NO_DEFAULT_RADIO_BUTTON, 0, None, 0, false},
        {"clicked by message", 0, 10, Message, 11, true},
        {"clicked with the mouse", TDF_NO_DEFAULT_RADIO_BUTTON, 0, Mouse, 12, true},
        {"space on the focused one", 0, 10, Space, 11, true},
    };
    cfg.cRadioButtons = 3;
    cfg.pRadioButtons = radios;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        cfg.dwFlags = c.flags;
        cfg.nDefaultRadioButton = c.defaultId;
        ASSERT_EQ(Run([&](HWND d) {
                      if (c.act == Message)
                          SendMessageA(d, TDM_CLICK_RADIO_BUTTON, 11, 0);
                      if (c.act == Mouse)
                          ClickOn(d, Find(d, "Button", "Third"));
                      if (c.act == Space) {
                          SetFocus(Find(d, "Button", "Second"));
                          Keys(d, {VK_SPACE});
                      }
                      int checked = 0;
                      for (const TASKDIALOG_BUTTON& r : radios) {
                          char text[16];
                          WideCharToMultiByte(CP_UTF8, 0, r.pszButtonText, -1, text, 16, nullptr,
                                              nullptr);
                          if (SendMessageA(Find(d, "Button", text), BM_GETCHECK, 0, 0) ==
                              BST_CHECKED)
                              checked = checked ? -1 : r.nButtonID;
                      }
                      EXPECT_EQ(checked, c.expected); // exactly one, or none
                      SendMessageA(d, TDM_ENABLE_RADIO_BUTTON, 10, FALSE);
                      EXPECT_FALSE(IsWindowEnabled(Find(d, "Button", "First")));
                      EXPECT_TRUE(IsWindowEnabled(Find(d, "Button", "Second")));
                      SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
                  }),
                  S_OK);
        EXPECT_EQ(radio, c.expected);
        EXPECT_EQ(button, IDOK);
        EXPECT_EQ(Of(TDN_RADIO_BUTTON_CLICKED),
                  c.notified ? std::vector<WPARAM>{(WPARAM)c.expected} : std::vector<WPARAM>{});
    }
}

TEST_F(TaskDialogTest, VerificationCheckBox) {
    enum Act { None, Mouse, MessageOff };
    struct Case {
        const char* name;
        const wchar_t* text;
        int flags;
        Act act;
        BOOL expected;
        std::vector<WPARAM> notified;
    } cases[] = {
        {"checked from the start",
         L"Don't ask again",
         TDF_VERIFICATION_FLAG_CHECKED,
         None,
         TRUE,
         {}},
        {"clicked with the mouse", L"Don't ask again", 0, Mouse, TRUE, {1}},
        {"cleared by message",
         L"Don't ask again",
         TDF_VERIFICATION_FLAG_CHECKED,
         MessageOff,
         FALSE,
         {0}},
        {"no check box", nullptr, 0, None, FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        cfg.pszVerificationText = c.text;
        cfg.dwFlags = c.flags;
        ASSERT_EQ(Run([&](HWND d) {
                      HWND box = Find(d, "Button", "Don't ask again");
                      EXPECT_EQ(box != nullptr, c.text != nullptr);
                      if (c.act == Mouse)
                          ClickOn(d, box);
                      if (c.act == MessageOff)
                          SendMessageA(d, TDM_CLICK_VERIFICATION, FALSE, TRUE);
                      if (box) {
                          EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0),
                                    c.expected ? BST_CHECKED : BST_UNCHECKED);
                          if (c.act == MessageOff) {
                              EXPECT_EQ(GetFocus(), box);
                          }
                      }
                      Keys(d, {VK_RETURN});
                  }),
                  S_OK);
        EXPECT_EQ(verified, c.expected);
        EXPECT_EQ(Of(TDN_VERIFICATION_CLICKED), c.notified);
    }
}

TEST_F(TaskDialogTest, DetailsExpandAndCollapse) {
    cfg.pszContent = L"Something happened.";
    cfg.pszExpandedInformation = L"Line one of the details\nLine two\nLine three";
    cfg.pszFooter = L"Footer";
    struct Case {
        const char* name;
        int flags;
        const wchar_t *collapsed, *expanded;
        const char *showText, *hideText;
        bool buttonsMove; // the band moves down when the details open in the panel
    } cases[] = {
        {"in the panel", 0, nullptr, nullptr, "See details", "Hide details", true},
        {"below the footer", TDF_EXPAND_FOOTER_AREA, L"More", L"Less", "More", "Less", false},
        {"one text for both", 0, L"Details", nullptr, "Details", "Details", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        cfg.dwFlags = c.flags;
        cfg.pszCollapsedControlText = c.collapsed;
        cfg.pszExpandedControlText = c.expanded;
        SIZE closed{}, open{};
        ASSERT_EQ(Run([&](HWND d) {
                      HWND toggle = Find(d, "Button", c.showText);
                      ASSERT_NE(toggle, nullptr);
                      RECT before, after;
                      GetWindowRect(Find(d, "Button", "OK"), &before);
                      closed = ClientSize(d);
                      ClickOn(d, toggle);
                      open = ClientSize(d);
                      char t[32];
                      GetWindowTextA(toggle, t, sizeof t);
                      EXPECT_STREQ(t, c.hideText);
                      GetWindowRect(Find(d, "Button", "OK"), &after);
                      EXPECT_EQ(after.top > before.top, c.buttonsMove);
                      ClickOn(d, toggle);
                      EXPECT_EQ(ClientSize(d).cy, closed.cy);
                      SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
                  }),
                  S_OK);
        EXPECT_GT(open.cy, closed.cy + 30); // three more lines
        EXPECT_EQ(Of(TDN_EXPANDO_BUTTON_CLICKED), (std::vector<WPARAM>{1, 0}));
        // Expanded from the start: the size of the opened dialog.
        cfg.dwFlags = c.flags | TDF_EXPANDED_BY_DEFAULT;
        SIZE start{};
        ASSERT_EQ(Run([&](HWND d) {
                      start = ClientSize(d);
                      EXPECT_NE(Find(d, "Button", c.hideText), nullptr);
                      Keys(d, {VK_RETURN});
                  }),
                  S_OK);
        EXPECT_EQ(start.cy, open.cy);
    }
}

TEST_F(TaskDialogTest, TimerOnTheTestClock) {
    cfg.dwFlags = TDF_CALLBACK_TIMER;
    int ticks = 0;
    answer = [&](UINT code, WPARAM) { return code == TDN_TIMER && ++ticks == 2 ? S_FALSE : S_OK; };
    ASSERT_EQ(Run([&](HWND d) {
                  for (int i = 0; i < 3; ++i) {
                      MarvaneTestClockAdvance(200);
                      Pump(d);
                  }
                  SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
              }),
              S_OK);
    // The second answer (S_FALSE) started the count again.
    EXPECT_EQ(Of(TDN_TIMER), (std::vector<WPARAM>{200, 400, 200}));
    seen.clear();
    cfg.dwFlags = 0;
    ASSERT_EQ(Run([&](HWND d) {
                  MarvaneTestClockAdvance(1000);
                  Pump(d);
                  Keys(d, {VK_RETURN});
              }),
              S_OK);
    EXPECT_TRUE(Of(TDN_TIMER).empty());
}

TEST_F(TaskDialogTest, ProgressBar) {
    cfg.dwFlags = TDF_SHOW_PROGRESS_BAR;
    cfg.pszMainInstruction = L"Copying";
    ASSERT_EQ(Run([&](HWND d) {
                  HWND bar = Find(d, PROGRESS_CLASSA);
                  ASSERT_NE(bar, nullptr);
                  EXPECT_EQ(SendMessageA(d, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, 50)),
                            MAKELONG(0, 100));
                  EXPECT_EQ(SendMessageA(d, TDM_SET_PROGRESS_BAR_POS, 25, 0), 0);
                  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 25);
                  EXPECT_EQ(SendMessageA(d, TDM_SET_PROGRESS_BAR_STATE, PBST_ERROR, 0),
                            PBST_NORMAL);
                  EXPECT_EQ(SendMessageA(bar, PBM_GETSTATE, 0, 0), PBST_ERROR);
                  MarvanePumpMessages();
                  RECT r;
                  GetWindowRect(bar, &r);
                  POINT p{r.left + (r.right - r.left) / 4, (r.top + r.bottom) / 2};
                  ScreenToClient(d, &p);
                  EXPECT_EQ(Shot(d).At(p.x, p.y), RGB(255, 0, 0)); // the filled half
                  EXPECT_TRUE(SendMessageA(d, TDM_SET_MARQUEE_PROGRESS_BAR, TRUE, 0));
                  EXPECT_TRUE(GetWindowLongA(bar, GWL_STYLE) & PBS_MARQUEE);
                  SendMessageA(d, TDM_CLICK_BUTTON, IDOK, 0);
              }),
              S_OK);
    cfg.dwFlags = 0;
    ASSERT_EQ(Run([&](HWND d) {
                  EXPECT_EQ(Find(d, PROGRESS_CLASSA), nullptr);
                  EXPECT_EQ(SendMessageA(d, TDM_SET_PROGRESS_BAR_POS, 25, 0), 0);
                  Keys(d, {VK_RETURN});
              }),
              S_OK);
}

TEST_F(TaskDialogTest, TextsWrapAndSetTheSize) {
    const wchar_t* shortText = L"Short.";
    std::wstring longText;
    for (int i = 0; i < 40; ++i)
        longText += L"word ";
    auto size = [&](const wchar_t* content, int flags, UINT cx) {
        cfg.pszContent = content;
        cfg.dwFlags = flags;
        cfg.cxWidth = cx;
        SIZE s{};
        EXPECT_EQ(Run([&](HWND d) {
                      s = ClientSize(d);
                      Keys(d, {VK_RETURN});
                  }),
                  S_OK);
        return s;
    };
    SIZE plainShort = size(shortText, 0, 0);
    SIZE plainLong = size(longText.c_str(), 0, 0);
    EXPECT_EQ(plainShort.cx, plainLong.cx);
    EXPECT_GT(plainLong.cy, plainShort.cy + 13); // wrapped over more lines
    SIZE fitShort = size(shortText, TDF_SIZE_TO_CONTENT, 0);
    SIZE fitLong = size(longText.c_str(), TDF_SIZE_TO_CONTENT, 0);
    EXPECT_LT(fitShort.cx, plainShort.cx);
    EXPECT_GT(fitLong.cx, plainLong.cx);
    EXPECT_LT(fitLong.cy, plainLong.cy);
    // A width in dialog units: 6 pixels for 4 units in the dialog's font.
    EXPECT_EQ(size(shortText, TDF_SIZE_TO_CONTENT, 300).cx, 450);

    // A new text lays the dialog out again.
    cfg.pszContent = shortText;
    cfg.dwFlags = 0;
    cfg.cxWidth = 0;
    ASSERT_EQ(Run([&](HWND d) {
                  SIZE before = ClientSize(d);
                  EXPECT_TRUE(
                      SendMessageA(d, TDM_SET_ELEMENT_TEXT, TDE_CONTENT, (LPARAM)longText.c_str()));
                  EXPECT_EQ(ClientSize(d).cy, plainLong.cy);
                  EXPECT_TRUE(SendMessageA(d, TDM_SET_ELEMENT_TEXT, TDE_FOOTER, (LPARAM)L"Foot"));
                  EXPECT_GT(ClientSize(d).cy, plainLong.cy);
                  EXPECT_FALSE(SendMessageA(d, TDM_SET_ELEMENT_TEXT, 9, (LPARAM)L"x"));
                  EXPECT_GT(ClientSize(d).cy, before.cy);
                  Keys(d, {VK_RETURN});
              }),
              S_OK);
}

TEST_F(TaskDialogTest, Position) {
    ctltest::Parent owner(600, 400);
    SetWindowPos(owner.hwnd, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    struct Case {
        const char* name;
        int flags;
        bool onOwner;
    } cases[] = {{"centred on the owner", TDF_POSITION_RELATIVE_TO_WINDOW, true},
                 {"centred on the work area", 0, false}};
    cfg.hwndParent = owner.hwnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfg.dwFlags = c.flags;
        RECT dr{};
        ASSERT_EQ(Run([&](HWND d) {
                      GetWindowRect(d, &dr);
                      EXPECT_FALSE(IsWindowEnabled(owner.hwnd)); // modal to its owner
                      Keys(d, {VK_RETURN});
                  }),
                  S_OK);
        RECT around = work;
        if (c.onOwner)
            GetWindowRect(owner.hwnd, &around);
        EXPECT_NEAR((dr.left + dr.right) / 2, (around.left + around.right) / 2, 1);
        EXPECT_NEAR((dr.top + dr.bottom) / 2, (around.top + around.bottom) / 2, 1);
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
    }
}

TEST_F(TaskDialogTest, TextsAndIconsFromTheModule) {
    HMODULE module = LoadLibraryA(MARVANE_TASKDIALOG_MODULE);
    ASSERT_NE(module, nullptr);
    marvane_test::ModalStep byTable{"Title from the table"};
    int result = 0;
    byTable.Post([&](HWND d) {
        EXPECT_EQ(Find(d, "Button", "&Yes") != nullptr, true);
        Keys(d, {VK_TAB, VK_RETURN});
    });
    EXPECT_EQ(TaskDialog(nullptr, module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(102),
                         MAKEINTRESOURCEW(103), TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, TD_WARNING_ICON,
                         &result),
              S_OK);
    EXPECT_EQ(result, IDNO);

    // A custom button's text from the table; no title gives the program's name.
    TASKDIALOG_BUTTON custom[] = {{300, MAKEINTRESOURCEW(104)}};
    cfg.hInstance = module;
    cfg.pszWindowTitle = nullptr;
    cfg.cButtons = 1;
    cfg.pButtons = custom;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    marvane_test::ModalStep byName{strrchr(path, '/') + 1};
    byName.Post([&](HWND d) { ClickOn(d, Find(d, "Button", "Button from the table")); });
    EXPECT_EQ(TaskDialogIndirect(&cfg, &button, nullptr, nullptr), S_OK);
    EXPECT_EQ(button, 300);
    FreeLibrary(module);
}

TEST_F(TaskDialogTest, Picture) {
    cfg.pszMainIcon = TD_ERROR_ICON;
    cfg.pszMainInstruction = L"The file could not be saved";
    cfg.pszContent = L"The disk is full. Free some room on it and try again, or save the file "
                     L"somewhere else.";
    cfg.pszFooterIcon = TD_INFORMATION_ICON;
    cfg.pszFooter = L"Files are kept for 30 days.";
    cfg.pszVerificationText = L"Always save a copy";
    cfg.pszExpandedInformation = L"Path: /tmp/report.txt";
    TASKDIALOG_BUTTON radios[] = {{1, L"Keep the old file"}, {2, L"Replace it"}};
    cfg.cRadioButtons = 2;
    cfg.pRadioButtons = radios;
    cfg.dwCommonButtons = TDCBF_RETRY_BUTTON | TDCBF_CANCEL_BUTTON;
    cfg.dwFlags = TDF_SHOW_PROGRESS_BAR | TDF_EXPANDED_BY_DEFAULT;
    ASSERT_EQ(Run([&](HWND d) {
                  SendMessageA(d, TDM_SET_PROGRESS_BAR_POS, 60, 0);
                  MarvanePumpMessages();
                  ctltest::SavePicture(d, "taskdialog");
                  SIZE sz = ClientSize(d);
                  Shot shot(d);
                  // The panel is white, the band grey; the error icon red at its centre.
                  EXPECT_EQ(shot.At(sz.cx - 3, 3), ctltest::kWhite);
                  EXPECT_EQ(shot.At(3, sz.cy - 3), ctltest::kFace);
                  COLORREF icon = shot.At(10 + 16, 10 + 6);
                  EXPECT_GT(GetRValue(icon), 200);
                  EXPECT_LT(GetGValue(icon), 50);
                  // The main instruction's blue ink in the first text line.
                  int blue = 0;
                  for (int y = 10; y < 30; ++y)
                      for (int x = 52; x < 250; ++x) {
                          COLORREF c = shot.At(x, y);
                          blue += GetBValue(c) > GetRValue(c) + 60;
                      }
                  EXPECT_GT(blue, 50);
                  SendMessageA(d, TDM_CLICK_BUTTON, IDCANCEL, 0);
              }),
              S_OK);
    EXPECT_EQ(button, IDCANCEL);
    EXPECT_EQ(radio, 1);
}

TEST_F(TaskDialogTest, IconUpdated) {
    cfg.pszMainInstruction = L"Instruction";
    ASSERT_EQ(Run([&](HWND d) {
                  MarvanePumpMessages();
                  EXPECT_EQ(Shot(d).At(10 + 8, 10 + 26), ctltest::kWhite);
                  SendMessageA(d, TDM_UPDATE_ICON, TDIE_ICON_MAIN, (LPARAM)TD_WARNING_ICON);
                  MarvanePumpMessages();
                  COLORREF c = Shot(d).At(10 + 8, 10 + 26); // inside the yellow triangle
                  EXPECT_GT(GetRValue(c), 200);
                  EXPECT_GT(GetGValue(c), 180);
                  EXPECT_LT(GetBValue(c), 80);
                  Keys(d, {VK_RETURN});
              }),
              S_OK);
}

} // namespace
