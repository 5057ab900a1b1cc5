// Dialog data exchange: every supported type both ways, check boxes, radio groups and combo
// boxes, and validation failures (the framework's message, focus and selection on the control,
// the dialog kept open).
#include "framework/CDialog.h"
#include "framework/Controls.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_boxes;
int Answer(HWND, LPCSTR text, LPCSTR, UINT type, void*) {
    g_boxes.push_back(text);
    EXPECT_TRUE(type & MB_ICONEXCLAMATION);
    return IDOK;
}

enum {
    kName = 100,
    kInt,
    kUint,
    kLong,
    kDword,
    kFloat,
    kDouble,
    kShort,
    kByte,
    kCheck = 110,
    kRadio1,
    kRadio2,
    kRadio3,
    kList = 120,
    kCombo,
};

class CExchangeDlg : public CDialog {
public:
    CString name = "abc";
    int i = -5;
    UINT u = 4000000000u;
    long l = -9000000000L;
    DWORD dw = 0xFFFFFFFFu;
    float f = 0.1f;
    double d = 1.0 / 3;
    short s = -300;
    BYTE b = 200;
    int check = 2;
    int radio = 1;
    int listIndex = 1;
    CString comboText = "Beta";
    CComboBox list;
    bool validate = false;
    INT_PTR Result() const { return m_nModalResult; }
    void Ok() { OnOK(); }

protected:
    BOOL OnInitDialog() override {
        for (const char* t : {"Alpha", "Beta", "Gamma"}) {
            ::SendDlgItemMessageA(m_hWnd, kList, CB_ADDSTRING, 0, (LPARAM)t);
            ::SendDlgItemMessageA(m_hWnd, kCombo, CB_ADDSTRING, 0, (LPARAM)t);
        }
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kName, name);
        if (validate)
            DDV_MaxChars(pDX, name, 5);
        DDX_Text(pDX, kInt, i);
        if (validate)
            DDV_MinMaxInt(pDX, i, -10, 10);
        DDX_Text(pDX, kUint, u);
        DDX_Text(pDX, kLong, l);
        DDX_Text(pDX, kDword, dw);
        DDX_Text(pDX, kFloat, f);
        DDX_Text(pDX, kDouble, d);
        if (validate)
            DDV_MinMaxDouble(pDX, d, 0.5, 2.5);
        DDX_Text(pDX, kShort, s);
        DDX_Text(pDX, kByte, b);
        DDX_Check(pDX, kCheck, check);
        DDX_Radio(pDX, kRadio1, radio);
        DDX_Control(pDX, kList, list);
        DDX_CBIndex(pDX, kList, listIndex);
        DDX_CBString(pDX, kCombo, comboText);
    }
};

struct DataExchange : ::testing::Test {
    DataExchange()
        : tpl(WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 360, 300, "Exchange", 0, "Arial", 8) {
        int y = 5;
        for (int id = kName; id <= kByte; id++, y += 22)
            tpl.Add(MARVANE_DLG_EDIT, "", (WORD)id, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, y,
                    150, 20);
        tpl.Add(MARVANE_DLG_BUTTON, "Check", kCheck, BS_AUTO3STATE | WS_TABSTOP, 180, 5, 100, 20);
        tpl.Add(MARVANE_DLG_BUTTON, "One", kRadio1, BS_AUTORADIOBUTTON | WS_GROUP, 180, 30, 100,
                20);
        tpl.Add(MARVANE_DLG_BUTTON, "Two", kRadio2, BS_AUTORADIOBUTTON, 180, 52, 100, 20);
        tpl.Add(MARVANE_DLG_BUTTON, "Three", kRadio3, BS_AUTORADIOBUTTON, 180, 74, 100, 20);
        tpl.Add(MARVANE_DLG_COMBOBOX, "", kList, CBS_DROPDOWNLIST | WS_GROUP | WS_TABSTOP, 180, 100,
                120, 100);
        tpl.Add(MARVANE_DLG_COMBOBOX, "", kCombo, CBS_DROPDOWN | WS_TABSTOP, 180, 130, 120, 100);
        tpl.Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 180, 250, 60, 22);
        g_boxes.clear();
        MarvaneSetMessageBoxHandler(Answer, nullptr);
    }
    ~DataExchange() override {
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
        MarvaneSetMessageBoxHandler(nullptr, nullptr);
    }
    std::string Text(int id) {
        char buf[128] = "";
        ::GetDlgItemTextA(dlg.m_hWnd, id, buf, sizeof buf);
        return buf;
    }
    void Set(int id, const char* text) { ::SetDlgItemTextA(dlg.m_hWnd, id, text); }
    MarvaneDialogTemplate tpl;
    CExchangeDlg dlg;
};

TEST_F(DataExchange, MembersReachTheControls) {
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    const std::pair<int, const char*> texts[] = {
        {kName, "abc"},
        {kInt, "-5"},
        {kUint, "4000000000"},
        {kLong, "-9000000000"},
        {kDword, "4294967295"},
        {kFloat, "0.1"},
        {kDouble, "0.333333333333333"},
        {kShort, "-300"},
        {kByte, "200"},
        {kCombo, "Beta"},
    };
    for (auto& [id, text] : texts)
        EXPECT_EQ(Text(id), text) << id;
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, kCheck, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, kRadio2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, kRadio1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, kList, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(dlg.list.m_hWnd, ::GetDlgItem(dlg.m_hWnd, kList));
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.list.m_hWnd), &dlg.list);
}

TEST_F(DataExchange, ControlsReachTheMembers) {
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    Set(kName, "typed name");
    Set(kInt, " +12 ");
    Set(kUint, "4294967295");
    Set(kLong, "-9223372036854775808");
    Set(kDword, "123");
    Set(kFloat, "2.5");
    Set(kDouble, "-1e-3");
    Set(kShort, "32767");
    Set(kByte, "0");
    ::SendDlgItemMessageA(dlg.m_hWnd, kCheck, BM_SETCHECK, BST_CHECKED, 0);
    ::SendDlgItemMessageA(dlg.m_hWnd, kRadio2, BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendDlgItemMessageA(dlg.m_hWnd, kRadio3, BM_SETCHECK, BST_CHECKED, 0);
    ::SendDlgItemMessageA(dlg.m_hWnd, kList, CB_SETCURSEL, 2, 0);
    Set(kCombo, "Gamma");
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_STREQ(dlg.name, "typed name");
    EXPECT_EQ(dlg.i, 12);
    EXPECT_EQ(dlg.u, 4294967295u);
    EXPECT_EQ(dlg.l, INT64_MIN);
    EXPECT_EQ(dlg.dw, 123u);
    EXPECT_EQ(dlg.f, 2.5f);
    EXPECT_DOUBLE_EQ(dlg.d, -1e-3);
    EXPECT_EQ(dlg.s, 32767);
    EXPECT_EQ(dlg.b, 0);
    EXPECT_EQ(dlg.check, 1);
    EXPECT_EQ(dlg.radio, 2);
    EXPECT_EQ(dlg.listIndex, 2);
    EXPECT_STREQ(dlg.comboText, "Gamma");
    EXPECT_TRUE(g_boxes.empty());
    // Nothing checked in the group reads as -1.
    ::SendDlgItemMessageA(dlg.m_hWnd, kRadio3, BM_SETCHECK, BST_UNCHECKED, 0);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.radio, -1);
}

TEST_F(DataExchange, TextsThatDoNotParseAreRefused) {
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {kInt, "12x", "Please enter an integer."},
        {kInt, "", "Please enter an integer."},
        {kInt, "99999999999", "Please enter an integer."},
        {kUint, "-1", "Please enter a positive integer."},
        {kDword, "4294967296", "Please enter a positive integer."},
        {kLong, "1.5", "Please enter an integer."},
        {kFloat, "abc", "Please enter a number."},
        {kDouble, "1,5", "Please enter a number."},
        {kShort, "40000", "Please enter an integer."},
        {kByte, "256", "Please enter an integer between 0 and 255."},
    };
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    for (const Case& c : cases) {
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        g_boxes.clear();
        Set(c.id, c.text);
        int before = dlg.i;
        EXPECT_FALSE(dlg.UpdateData(TRUE)) << c.text;
        ASSERT_EQ(g_boxes.size(), 1u) << c.text;
        EXPECT_EQ(g_boxes[0], c.message);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.id)) << c.text;
        DWORD sel = (DWORD)::SendDlgItemMessageA(dlg.m_hWnd, c.id, EM_GETSEL, 0, 0);
        EXPECT_EQ(LOWORD(sel), 0);
        EXPECT_EQ(HIWORD(sel), std::string(c.text).size());
        EXPECT_EQ(dlg.i, before);
    }
}

TEST_F(DataExchange, ValidationKeepsTheDialogOpen) {
    dlg.validate = true;
    dlg.name = "ok";
    dlg.i = 3;
    dlg.d = 1.0;
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    // Loading sets the edit control's limit.
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, kName, EM_GETLIMITTEXT, 0, 0), 5);
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {kInt, "11", "Please enter an integer between -10 and 10."},
        {kDouble, "2.75", "Please enter a number between 0.5 and 2.5."},
    };
    for (const Case& c : cases) {
        // The exchange has stored the refused value before validating it.
        dlg.i = 3;
        dlg.d = 1.0;
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        g_boxes.clear();
        Set(c.id, c.text);
        dlg.Ok();
        EXPECT_EQ(g_boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(dlg.Result(), -1) << "the dialog ended";
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.id));
    }
    dlg.i = 3;
    dlg.d = 1.0;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    g_boxes.clear();
    dlg.Ok();
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(dlg.Result(), IDOK);
}

TEST_F(DataExchange, MaxCharsRefusesLongerTexts) {
    dlg.validate = true;
    dlg.name = "ok";
    dlg.i = 0;
    dlg.d = 1.0;
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    ::SendDlgItemMessageA(dlg.m_hWnd, kName, EM_LIMITTEXT, 0, 0);
    Set(kName, "sixsix");
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Please enter no more than 5 characters."});
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, kName));
}

TEST_F(DataExchange, MissingControlReportsAndFails) {
    MarvaneDialogTemplate small(WS_POPUP | WS_CAPTION, 0, 0, 100, 50, "small");
    small.Add(MARVANE_DLG_EDIT, "", kName, WS_BORDER, 5, 5, 80, 20);
    ASSERT_TRUE(dlg.CreateIndirect(small.Get())) << "a failed load ends the dialog, not creation";
    g_boxes.clear();
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"An unsupported operation was attempted."});
}

} // namespace
