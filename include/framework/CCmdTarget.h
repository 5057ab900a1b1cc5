#pragma once
// Targets of commands and messages: message maps, command handlers and command user-interface
// updates. Windows, threads and the application object are command targets.
#include "framework/CObject.h"
#include "win32/user.h"

#include <cstddef>
#include <tuple>

// Marks message handlers in class declarations.
#ifndef afx_msg
#define afx_msg
#endif

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;

// One message-map entry: the message (and for commands and notifications the code and control
// identifiers) and the thunk that cracks the parameters and calls the handler.
typedef BOOL (*AFX_MSGTHUNK)(CCmdTarget* pTarget, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT* pResult);
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_MSGTHUNK pfn;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};
// The handler information of OnCmdMsg: not used by this framework.
typedef void AFX_CMDHANDLERINFO;

// Command codes of OnCmdMsg besides the control notifications.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
// Command identifiers from 0x8000 on are routed beyond the window that received them.
#define IS_COMMAND_ID(nID) ((nID)&0x8000)

// ---- Thunks -------------------------------------------------------------------------------------
template <class M> struct AfxMemberClass;
template <class T, class R, class... A> struct AfxMemberClass<R (T::*)(A...)> {
    using type = T;
    template <std::size_t N> using arg = std::tuple_element_t<N, std::tuple<A...>>;
};
template <auto F> inline auto* AfxThis(CCmdTarget* t) {
    return static_cast<typename AfxMemberClass<decltype(F)>::type*>(t);
}
template <auto F, std::size_t N>
using AfxArg = typename AfxMemberClass<decltype(F)>::template arg<N>;

template <auto F> BOOL AfxThunk_v(CCmdTarget* t, UINT, WPARAM, LPARAM, LRESULT*) {
    (AfxThis<F>(t)->*F)();
    return TRUE;
}
template <auto F> BOOL AfxThunk_CommandRange(CCmdTarget* t, UINT, WPARAM wp, LPARAM, LRESULT*) {
    (AfxThis<F>(t)->*F)((UINT)LOWORD(wp));
    return TRUE;
}
// Command handlers that return TRUE when they took the command.
template <auto F> BOOL AfxThunk_CommandEx(CCmdTarget* t, UINT, WPARAM wp, LPARAM, LRESULT*) {
    return (AfxThis<F>(t)->*F)((UINT)LOWORD(wp));
}
// Update handlers receive the CCmdUI passed as OnCmdMsg's extra argument.
template <auto F> BOOL AfxThunk_UpdateUI(CCmdTarget* t, UINT, WPARAM, LPARAM lp, LRESULT*) {
    (AfxThis<F>(t)->*F)(reinterpret_cast<CCmdUI*>(lp));
    return TRUE;
}

// ---- Message-map macros -------------------------------------------------------------------------
// Handlers are named either as generated code does (&CMyDlg::OnX) or by their bare member name
// (OnX); the bare name forms a member pointer under GCC's -fms-extensions, which the package's
// compile flags carry (other compilers take the &CMyDlg::OnX form only).
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        [[maybe_unused]] typedef theClass ThisClass;                                               \
        typedef baseClass TheBaseClass;                                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, nullptr }                                                                        \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};  \
    return &messageMap;                                                                            \
    }

// Entries of the framework's own handler names (ON_WM_PAINT: OnPaint) and of a handler that the
// map names (ON_MESSAGE).
#define AFX_ENTRY(msg, thunk, fn) {(UINT)(msg), 0, 0, 0, &thunk<&ThisClass::fn>},
#define AFX_ENTRY_FN(msg, thunk, memberFxn) {(UINT)(msg), 0, 0, 0, &thunk<memberFxn>},

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (UINT)(id), (UINT)(id), &AfxThunk_v<memberFxn>},
#define ON_COMMAND_EX(id, memberFxn)                                                               \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(id), &AfxThunk_CommandEx<memberFxn>},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                    \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(idLast), &AfxThunk_CommandRange<memberFxn>},
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                        \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), &AfxThunk_UpdateUI<memberFxn>},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                          \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast), &AfxThunk_UpdateUI<memberFxn>},

// ---- CCmdTarget ---------------------------------------------------------------------------------
class MARVANE_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override;

    // Looks for a handler of command nID with code nCode (CN_COMMAND, CN_UPDATE_COMMAND_UI with
    // a CCmdUI* in pExtra, or a control notification) in the message map and calls it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The first entry for message (and, for commands and notifications, code and identifier)
    // in the map of this object's class or its bases.
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage,
                                                    UINT nCode, UINT nID, bool bCommand);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    friend class CCmdUI;
};

// The user-interface element of a command (a control of a dialog here) whose state an
// ON_UPDATE_COMMAND_UI handler sets.
class MARVANE_API CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);
    // Offers the element to pTarget's update handlers; when none handles it and
    // bDisableIfNoHndler is set, the element is disabled unless a command handler exists.
    // TRUE when an update handler ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID;
    UINT m_nIndex;
    CMenu* m_pMenu;    // the menu of a menu item (set by the menu code), else null
    CMenu* m_pSubMenu; // the sub-menu of a pop-up item, else null
    CWnd* m_pOther;    // the control of the command, else null
    BOOL m_bEnableChanged;
    BOOL m_bContinueRouting;

    CCmdUI(const CCmdUI&) = delete;
    CCmdUI& operator=(const CCmdUI&) = delete;
};
