// Message sequences of creation, showing, hiding, moving and destruction, and client areas that
// windows choose with WM_NCCALCSIZE.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Null means that nothing is recorded. Tests point it at their own log just before the action and
// clear it right after, so set-up and clean-up messages stay out of the comparison.
std::vector<std::string>* g_log = nullptr;

// The casts match %ld whatever type LONG is. Four 32-bit numbers of at most 11 characters and 5
// separators need 49 characters, so the buffer is large enough.
std::string Rect(const RECT& r) {
    char s[64];
    std::snprintf(s, sizeof s, "(%ld,%ld,%ld,%ld)", (long)r.left, (long)r.top, (long)r.right,
                  (long)r.bottom);
    return s;
}

// Names come out in table order, not in the order of the caller's expression, and expected lines
// must follow it: SWP_NOACTIVATE | SWP_NOSIZE gives "NOSIZE|NOACTIVATE". No flags give "0".
std::string Flags(UINT f) {
    static const struct {
        UINT bit;
        const char* name;
    } names[] = {{SWP_NOSIZE, "NOSIZE"},         {SWP_NOMOVE, "NOMOVE"},
                 {SWP_NOZORDER, "NOZORDER"},     {SWP_NOREDRAW, "NOREDRAW"},
                 {SWP_NOACTIVATE, "NOACTIVATE"}, {SWP_FRAMECHANGED, "FRAMECHANGED"},
                 {SWP_SHOWWINDOW, "SHOWWINDOW"}, {SWP_HIDEWINDOW, "HIDEWINDOW"}};
    std::string s;
    for (const auto& n : names)
        if (f & n.bit) {
            s += s.empty() ? "" : "|";
            s += n.name;
            // Named bits are removed so that what remains has no name here. The remainder is
            // appended as a decimal number, and an unexpected flag then shows up in the comparison
            // instead of vanishing.
            f &= ~n.bit;
        }
    if (f)
        s += (s.empty() ? "" : "|") + std::to_string(f);
    return s.empty() ? "0" : s;
}

// The format ends with a space to set off the flags, as in "10,20 100x50 NOACTIVATE". For a child,
// x and y are relative to the parent's client area.
std::string Pos(const WINDOWPOS& p) {
    char s[64];
    std::snprintf(s, sizeof s, "%d,%d %dx%d ", p.x, p.y, p.cx, p.cy);
    return s + Flags(p.flags);
}

// "SeqChild" -> "child"
std::string Who(HWND h) {
    char cls[32] = "";
    GetClassNameA(h, cls, sizeof cls);
    std::string s = cls;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (s.rfind("Seq", 0) == 0)
        s = s.substr(3);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (auto& c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// An empty result means the message is not part of the recorded sequences, and RecordingProc drops
// it. Adding a case here adds lines to the logs, so the expected lists would have to change with
// it.
std::string Describe(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    char s[64];
    switch (m) {
    case WM_GETMINMAXINFO:
        return "minmaxinfo";
    case WM_NCCREATE:
        return "nccreate";
    case WM_CREATE:
        return "create";
    case WM_NCCALCSIZE: {
        // With wp zero, lp points to a single rectangle. Otherwise it points to NCCALCSIZE_PARAMS,
        // whose rectangles are on entry the new window, the old window and the old client area.
        if (!wp)
            return "nccalcsize 0 " + Rect(*(RECT*)lp);
        auto* p = (NCCALCSIZE_PARAMS*)lp;
        return "nccalcsize 1 " + Rect(p->rgrc[0]) + " " + Rect(p->rgrc[1]) + " " +
               Rect(p->rgrc[2]) + " " + (p->lppos ? Pos(*p->lppos) : "-");
    }
    case WM_SHOWWINDOW:
        std::snprintf(s, sizeof s, "showwindow %d %ld", (int)wp, (long)lp);
        return s;
    case WM_WINDOWPOSCHANGING:
        return "poschanging " + Pos(*(WINDOWPOS*)lp);
    case WM_WINDOWPOSCHANGED:
        return "poschanged " + Pos(*(WINDOWPOS*)lp);
    case WM_SIZE:
        std::snprintf(s, sizeof s, "size %d %dx%d", (int)wp, LOWORD(lp), HIWORD(lp));
        return s;
    case WM_MOVE:
        // LOWORD and HIWORD are unsigned, so the casts to short bring back negative coordinates:
        // 0xFFFB prints as -5.
        std::snprintf(s, sizeof s, "move %d,%d", (short)LOWORD(lp), (short)HIWORD(lp));
        return s;
    case WM_CHILDACTIVATE:
        return "childactivate";
    case WM_PARENTNOTIFY:
        // The low word of wp says what happened to the child; the high word can hold its
        // identifier and is left out.
        return std::string("parentnotify ") + (LOWORD(wp) == WM_CREATE    ? "create"
                                               : LOWORD(wp) == WM_DESTROY ? "destroy"
                                                                          : "other");
    case WM_DESTROY:
        return "destroy";
    case WM_NCDESTROY:
        return "ncdestroy";
    case WM_NCACTIVATE:
        return "ncactivate " + std::to_string((int)wp);
    case WM_ACTIVATE:
        return "activate " + std::to_string((int)LOWORD(wp));
    case WM_SETFOCUS:
        return "setfocus";
    case WM_KILLFOCUS:
        return "killfocus";
    default:
        return "";
    }
    (void)h;
}

// The line is written before default handling, for two reasons. DefWindowProcA changes the
// WM_NCCALCSIZE rectangle in place, and the log wants the incoming one. It also sends WM_SIZE and
// WM_MOVE from within WM_WINDOWPOSCHANGED, and these must come after their cause.
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (g_log) {
        std::string e = Describe(h, m, wp, lp);
        if (!e.empty())
            g_log->push_back(Who(h) + " " + e);
    }
    return DefWindowProcA(h, m, wp, lp);
}

using Lines = std::vector<std::string>;

// A hidden (or shown) top-level parent at (100, 100), 300 x 200, without a frame; children are
// recorded from the moment the action starts.
struct Sequences : ::testing::Test {
    mvtest::Class parentClass{"SeqParent", RecordingProc};
    mvtest::Class childClass{"SeqChild", RecordingProc};
    mvtest::Class topClass{"SeqTop", RecordingProc};
    HWND parent = nullptr;
    Lines log;

    void SetUp() override {
        parent = CreateWindowExA(0, "SeqParent", "", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    // Recording stops first, as the parent's own destruction would otherwise be added to the log.
    void TearDown() override {
        g_log = nullptr;
        DestroyWindow(parent);
        MarvanePumpMessages();
    }
    // Uses the same place, size and identifier as MakeChild, with the fixture's parent filled in.
    HWND Child(DWORD style) {
        return CreateWindowExA(0, "SeqChild", "", style, 10, 20, 100, 50, parent, (HMENU)7, nullptr,
                               nullptr);
    }
};

// The action gets a pointer to the handle so that creating cases can hand back the new window and
// destroying cases can set it to null. The test loop destroys whatever handle is left.
struct ChildCase {
    const char* name;
    DWORD style; // of the child made before the action; 0: the action makes it
    void (*action)(HWND parent, HWND* child);
    Lines hiddenParent, shownParent;
};

// A free function, because the table's lambdas have no captures and could not reach a fixture
// member. At (10, 20) with 100 x 50 the child's rectangle is (10,20,110,70), the one seen in the
// expected lines.
HWND MakeChild(HWND parent, DWORD style) {
    return CreateWindowExA(0, "SeqChild", "", style, 10, 20, 100, 50, parent, (HMENU)7, nullptr,
                           nullptr);
}

// Common start of both creation cases. The child has no border, so client size and origin equal
// those of the window. It must stay above kChildCases, whose initialisers copy it: globals in one
// source file are initialised in order of definition.
const Lines kCreate = {"child nccreate", "child nccalcsize 0 (10,20,110,70)", "child create",
                       "child size 0 100x50", "child move 10,20"};

// The first list is taken by value, so appending to it leaves kCreate unchanged.
Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In each entry the first list is for a hidden parent and the second for a shown one. They differ
// where a visible child appears or disappears: position messages with SHOWWINDOW or HIDEWINDOW are
// expected only under a shown parent. The SetWindowPos cases expect the same lines in both.
const ChildCase kChildCases[] = {
    {"create", 0, [](HWND p, HWND* c) { *c = MakeChild(p, WS_CHILD); },
     Join(kCreate, {"parent parentnotify create"}), Join(kCreate, {"parent parentnotify create"})},
    {"create visible", 0, [](HWND p, HWND* c) { *c = MakeChild(p, WS_CHILD | WS_VISIBLE); },
     Join(kCreate, {"child showwindow 1 0", "parent parentnotify create"}),
     Join(kCreate, {"child showwindow 1 0",
                    "child poschanging 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|SHOWWINDOW",
                    "child poschanged 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|SHOWWINDOW",
                    "parent parentnotify create"})},
    {"show",
     WS_CHILD,
     [](HWND, HWND* c) { ShowWindow(*c, SW_SHOW); },
     {"child showwindow 1 0"},
     {"child showwindow 1 0",
      "child poschanging 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|SHOWWINDOW",
      "child poschanged 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|SHOWWINDOW"}},
    {"hide",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) { ShowWindow(*c, SW_HIDE); },
     {"child showwindow 0 0"},
     {"child showwindow 0 0",
      "child poschanging 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|HIDEWINDOW",
      "child poschanged 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|HIDEWINDOW"}},
    {"destroy",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) {
         // The handle is set to null after this call so that the loop does not destroy the window
         // a second time.
         DestroyWindow(*c);
         *c = nullptr;
     },
     {"parent parentnotify destroy", "child showwindow 0 0", "child destroy", "child ncdestroy"},
     {"parent parentnotify destroy", "child showwindow 0 0",
      "child poschanging 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|HIDEWINDOW",
      "child poschanged 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|HIDEWINDOW", "child destroy",
      "child ncdestroy"}},
    {"destroy hidden",
     WS_CHILD,
     [](HWND, HWND* c) {
         // The child was never visible, so there is no WM_SHOWWINDOW and no hiding by position
         // messages, not even under a shown parent.
         DestroyWindow(*c);
         *c = nullptr;
     },
     {"parent parentnotify destroy", "child destroy", "child ncdestroy"},
     {"parent parentnotify destroy", "child destroy", "child ncdestroy"}},
    {"nothing to change",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) { SetWindowPos(*c, nullptr, 10, 20, 100, 50, 0); },
     {"child poschanging 10,20 100x50 0", "child childactivate"},
     {"child poschanging 10,20 100x50 0", "child childactivate"}},
    {"nothing to change, no activation",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) { SetWindowPos(*c, nullptr, 10, 20, 100, 50, SWP_NOACTIVATE); },
     {"child poschanging 10,20 100x50 NOACTIVATE"},
     {"child poschanging 10,20 100x50 NOACTIVATE"}},
    {"resize",
     WS_CHILD | WS_VISIBLE | WS_BORDER,
     [](HWND, HWND* c) {
         // The border takes one pixel on each side, so a 120 x 60 window has a 118 x 58 client
         // area, and the old client area was (11,21,109,69). The position is the old one, which is
         // why the second position message has gained NOMOVE and no move line follows.
         SetWindowPos(*c, nullptr, 10, 20, 120, 60, SWP_NOZORDER | SWP_NOACTIVATE);
     },
     {"child poschanging 10,20 120x60 NOZORDER|NOACTIVATE",
      "child nccalcsize 1 (10,20,130,80) (10,20,110,70) (11,21,109,69) 10,20 120x60 "
      "NOZORDER|NOACTIVATE",
      "child poschanged 10,20 120x60 NOMOVE|NOZORDER|NOACTIVATE", "child size 0 118x58"},
     {"child poschanging 10,20 120x60 NOZORDER|NOACTIVATE",
      "child nccalcsize 1 (10,20,130,80) (10,20,110,70) (11,21,109,69) 10,20 120x60 "
      "NOZORDER|NOACTIVATE",
      "child poschanged 10,20 120x60 NOMOVE|NOZORDER|NOACTIVATE", "child size 0 118x58"}},
    {"move",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) {
         // SWP_NOSIZE makes the zeros irrelevant, and the messages carry the current 100x50
         // instead. With the size unchanged there is no WM_NCCALCSIZE.
         SetWindowPos(*c, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
     },
     {"child poschanging 30,40 100x50 NOSIZE|NOZORDER|NOACTIVATE",
      "child poschanged 30,40 100x50 NOSIZE|NOZORDER|NOACTIVATE", "child move 30,40"},
     {"child poschanging 30,40 100x50 NOSIZE|NOZORDER|NOACTIVATE",
      "child poschanged 30,40 100x50 NOSIZE|NOZORDER|NOACTIVATE", "child move 30,40"}},
    {"move and activate",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) { SetWindowPos(*c, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
     {"child poschanging 30,40 100x50 NOSIZE|NOZORDER", "child childactivate",
      "child poschanged 30,40 100x50 NOSIZE|NOZORDER", "child move 30,40"},
     {"child poschanging 30,40 100x50 NOSIZE|NOZORDER", "child childactivate",
      "child poschanged 30,40 100x50 NOSIZE|NOZORDER", "child move 30,40"}},
    {"frame changed",
     WS_CHILD | WS_VISIBLE,
     [](HWND, HWND* c) {
         // SWP_FRAMECHANGED asks for the client area again although nothing moves, so the three
         // rectangles are equal and no size or move line follows.
         SetWindowPos(*c, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
     },
     {"child poschanging 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED",
      "child nccalcsize 1 (10,20,110,70) (10,20,110,70) (10,20,110,70) 10,20 100x50 "
      "NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED",
      "child poschanged 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED"},
     {"child poschanging 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED",
      "child nccalcsize 1 (10,20,110,70) (10,20,110,70) (10,20,110,70) 10,20 100x50 "
      "NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED",
      "child poschanged 10,20 100x50 NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED"}},
};

// The hidden pass has to come first: the parent is shown once at the start of the second pass and
// not hidden again.
TEST_F(Sequences, ChildUnderHiddenAndShownParent) {
    for (bool shown : {false, true}) {
        if (shown)
            ShowWindow(parent, SW_SHOWNOACTIVATE);
        for (const ChildCase& c : kChildCases) {
            SCOPED_TRACE(std::string(c.name) + (shown ? ", parent shown" : ", parent hidden"));
            // Style 0 marks the cases that create the child themselves. Any other child is made
            // here, before recording starts, so its creation is not in the log.
            HWND child = c.style ? MakeChild(parent, c.style) : nullptr;
            log.clear();
            g_log = &log;
            c.action(parent, &child);
            // Recording ends before the clean-up below, which would otherwise add destruction
            // lines to the log.
            g_log = nullptr;
            EXPECT_EQ(log, shown ? c.shownParent : c.hiddenParent);
            if (child)
                DestroyWindow(child);
            MarvanePumpMessages();
        }
    }
}

TEST_F(Sequences, ChildStateFollowsWithoutPositionMessages) {
    // Under a hidden parent only WM_SHOWWINDOW is sent, but the window is shown or hidden all
    // the same, and hiding the focus moves it to the parent.
    HWND child = Child(WS_CHILD);
    ShowWindow(child, SW_SHOW);
    // The style bit is the child's own state, whereas IsWindowVisible also requires visible
    // ancestors. With a hidden parent the two differ.
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(child));
    SetFocus(child);
    ASSERT_EQ(GetFocus(), child);
    ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(GetFocus(), parent);
    ShowWindow(child, SW_SHOW);
    // The child's own bit is already set, so showing the parent is enough to make it visible.
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(IsWindowVisible(child));
}

// As with the child cases, the action stores the window it creates through the pointer, and the
// test destroys it afterwards.
struct TopCase {
    const char* name;
    void (*action)(HWND* top);
    Lines expected;
};

// The sizing frame with caption takes 4 pixels left, right and below and 24 above, so 200 x 150 at
// (50, 60) leaves 192 x 122 at (54, 84). The dialog frame takes 3 on each side, giving 194 x 144
// at (53, 63). For the visible window, activation and focus fall between the two position
// messages.
const TopCase kTopCases[] = {
    {"resizable",
     [](HWND* t) {
         *t = CreateWindowExA(0, "SeqTop", "", WS_OVERLAPPEDWINDOW, 50, 60, 200, 150, nullptr,
                              nullptr, nullptr, nullptr);
     },
     {"top minmaxinfo", "top nccreate", "top nccalcsize 0 (50,60,250,210)", "top create",
      "top size 0 192x122", "top move 54,84"}},
    {"fixed pop-up",
     [](HWND* t) {
         *t = CreateWindowExA(0, "SeqTop", "", WS_POPUP | WS_DLGFRAME, 50, 60, 200, 150, nullptr,
                              nullptr, nullptr, nullptr);
     },
     {"top nccreate", "top nccalcsize 0 (50,60,250,210)", "top create", "top size 0 194x144",
      "top move 53,63"}},
    {"resizable, visible",
     [](HWND* t) {
         *t = CreateWindowExA(0, "SeqTop", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200, 150,
                              nullptr, nullptr, nullptr, nullptr);
     },
     {"top minmaxinfo", "top nccreate", "top nccalcsize 0 (50,60,250,210)", "top create",
      "top size 0 192x122", "top move 54,84", "top showwindow 1 0",
      "top poschanging 50,60 200x150 NOSIZE|NOMOVE|SHOWWINDOW", "top ncactivate 1",
      "top activate 1", "top setfocus", "top poschanged 50,60 200x150 NOSIZE|NOMOVE|SHOWWINDOW"}},
    {"resize",
     [](HWND* t) {
         // The same frame gives 220 - 8 = 212 and 160 - 28 = 132 for the new client area. These
         // rectangles are in screen coordinates, as the window has no parent.
         SetWindowPos(*t, nullptr, 0, 0, 220, 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
     },
     {"top poschanging 50,60 220x160 NOMOVE|NOZORDER|NOACTIVATE",
      "top nccalcsize 1 (50,60,270,220) (50,60,250,210) (54,84,246,206) 50,60 220x160 "
      "NOMOVE|NOZORDER|NOACTIVATE",
      "top poschanged 50,60 220x160 NOMOVE|NOZORDER|NOACTIVATE", "top size 0 212x132"}},
};

TEST_F(Sequences, TopLevelWindows) {
    for (const TopCase& c : kTopCases) {
        SCOPED_TRACE(c.name);
        HWND top = nullptr;
        // The case is picked by its name: it alone needs a window before the action. If the table
        // entry were renamed, its action would get a null handle.
        if (std::string(c.name) == "resize")
            top = CreateWindowExA(0, "SeqTop", "", WS_OVERLAPPEDWINDOW, 50, 60, 200, 150, nullptr,
                                  nullptr, nullptr, nullptr);
        log.clear();
        g_log = &log;
        c.action(&top);
        g_log = nullptr;
        EXPECT_EQ(log, c.expected);
        DestroyWindow(top);
        MarvanePumpMessages();
    }
}

// ---- Client areas chosen by the window --------------------------------------------------------

// Client area 3 pixels in from the left, 5 from the top, 7 from the right and 2 from the bottom
// of the window, whatever its style.
LRESULT CALLBACK InsetProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCCALCSIZE) {
        // Both forms of the message lead to one rectangle, which holds the window on entry and the
        // client area on return. The total inset is 10 across and 7 down, so 60 x 40 becomes 50 x
        // 33.
        RECT* r = wp ? &((NCCALCSIZE_PARAMS*)lp)->rgrc[0] : (RECT*)lp;
        r->left += 3;
        r->top += 5;
        r->right -= 7;
        r->bottom -= 2;
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &rc, red);
        DeleteObject(red);
        EndPaint(h, &ps);
        return 0;
    }
    // Claims the background as erased without drawing, so red pixels come from WM_PAINT alone.
    if (m == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(h, m, wp, lp);
}

// The whole window is client area: the rectangle comes back unchanged.
LRESULT CALLBACK FramelessProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // DefWindowProcA is skipped for this message, since it would cut the frame off the rectangle.
    if (m == WM_NCCALCSIZE)
        return 0;
    return DefWindowProcA(h, m, wp, lp);
}

// The default frame and one more pixel on each side.
LRESULT CALLBACK ExtraEdgeProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCCALCSIZE) {
        // Default handling must come first: it shrinks the rectangle in place by the frame, and
        // the extra pixel is then taken from that result.
        DefWindowProcA(h, m, wp, lp);
        RECT* r = wp ? &((NCCALCSIZE_PARAMS*)lp)->rgrc[0] : (RECT*)lp;
        InflateRect(r, -1, -1);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Sizes limited to 150 x 100 with the system's other values left alone.
MINMAXINFO g_minmax{};
LRESULT CALLBACK SmallProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETMINMAXINFO) {
        auto* mm = (MINMAXINFO*)lp;
        // Copied before the limit is written, so the test can compare the incoming values with the
        // system metrics.
        g_minmax = *mm;
        mm->ptMaxTrackSize = POINT{150, 100};
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

// The requested width of 200 is cut to 150, while the height of 80 is below the limit of 100 and
// stays. The window thus ends at 160 and 90, and its frame leaves 150 - 8 = 142 by 80 - 28 = 52
// for the client area.
TEST(CreationSize, LimitedByTheLargestTrackingSize) {
    mvtest::Class small("SeqSmall", SmallProc);
    HWND h = CreateWindowExA(0, "SeqSmall", "", WS_OVERLAPPEDWINDOW, 10, 10, 200, 80, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(g_minmax.ptMaxTrackSize.x, GetSystemMetrics(SM_CXMAXTRACK));
    EXPECT_EQ(g_minmax.ptMinTrackSize.y, GetSystemMetrics(SM_CYMINTRACK));
    EXPECT_EQ(g_minmax.ptMaxSize.x, GetSystemMetrics(SM_CXMAXIMIZED));
    RECT rc;
    GetWindowRect(h, &rc);
    EXPECT_EQ(Rect(rc), Rect(RECT{10, 10, 160, 90})); // the height was within the limit
    GetClientRect(h, &rc);
    EXPECT_EQ(Rect(rc), Rect(RECT{0, 0, 142, 52}));
    DestroyWindow(h);
}

// The parent has no frame and stands at (100, 100), so a child's screen position is its own plus
// 100. It is white so that pixels a child does not paint can be told from red ones.
struct ClientAreas : ::testing::Test {
    mvtest::Class white{"SeqWhite", DefWindowProcA, 0, 0, (HBRUSH)GetStockObject(WHITE_BRUSH)};
    mvtest::Class inset{"SeqInset", InsetProc};
    mvtest::Class frameless{"SeqFrameless", FramelessProc};
    mvtest::Class extra{"SeqExtraEdge", ExtraEdgeProc};
    mvtest::Class plain{"SeqPlain", DefWindowProcA};
    HWND parent = nullptr;

    void SetUp() override {
        parent = CreateWindowExA(0, "SeqWhite", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent);
        MarvanePumpMessages();
    }
};

// Sends the message to the given window directly, so the answer is that window's own even where
// another one covers the point. The coordinates are screen coordinates.
LRESULT HitAt(HWND h, int x, int y) {
    return SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(x, y));
}

TEST_F(ClientAreas, InsetClientAreaMovesEverythingInside) {
    HWND w = CreateWindowExA(0, "SeqInset", "", WS_CHILD | WS_VISIBLE, 10, 20, 60, 40, parent,
                             (HMENU)1, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HWND inner = CreateWindowExA(0, "SeqPlain", "", WS_CHILD | WS_VISIBLE, 20, 10, 5, 5, w,
                                 (HMENU)2, nullptr, nullptr);
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(Rect(rc), Rect(RECT{0, 0, 50, 33}));
    GetWindowRect(w, &rc);
    EXPECT_EQ(Rect(rc), Rect(RECT{110, 120, 170, 160}));
    POINT o{0, 0};
    ClientToScreen(w, &o);
    // The window corner (110, 120) plus the inset of 3 and 5.
    EXPECT_EQ(o.x, 113);
    EXPECT_EQ(o.y, 125);
    // children sit in the client area
    GetWindowRect(inner, &rc);
    // Counted from the client origin, not the window corner: 113 + 20 = 133 and 125 + 10 = 135.
    EXPECT_EQ(Rect(rc), Rect(RECT{133, 135, 138, 140}));
    EXPECT_EQ(WindowFromPoint(POINT{133, 135}), inner);
    // the strip outside the client area is no client area, and belongs to no frame part
    EXPECT_EQ(HitAt(w, 112, 124), HTNOWHERE);
    EXPECT_EQ(HitAt(w, 113, 125), HTCLIENT);
    // The client area is 50 x 33 from (113, 125), so (162, 157) is its last pixel and 163 is
    // already outside.
    EXPECT_EQ(HitAt(w, 162, 157), HTCLIENT);
    EXPECT_EQ(HitAt(w, 163, 157), HTNOWHERE);
    // The strip still belongs to the window: HTNOWHERE does not pass the point on to the parent.
    EXPECT_EQ(WindowFromPoint(POINT{111, 121}), w);

    // a new size asks again
    SetWindowPos(w, nullptr, 0, 0, 80, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(w, &rc);
    EXPECT_EQ(Rect(rc), Rect(RECT{0, 0, 70, 43}));
    GetWindowRect(inner, &rc);
    // The left and top insets are fixed, so resizing leaves the client origin and the inner window
    // where they were.
    EXPECT_EQ(Rect(rc), Rect(RECT{133, 135, 138, 140}));

    // painting starts at the client origin: red inside, the parent's white around it
    MarvanePumpMessages();
    // Points count from the window corner. The window is now 80 x 50 with a 70 x 43 client area,
    // so red runs from 3 to 72 across and 5 to 47 down, and the probes sit on both sides of these
    // edges.
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{3, 5, true},    {2, 5, false},   {3, 4, false}, {72, 47, true},
                  {73, 47, false}, {72, 48, false}, {40, 20, true}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(mvtest::PixelOf(w, p.x, p.y), p.red ? RGB(255, 0, 0) : RGB(255, 255, 255));
    }
}

TEST_F(ClientAreas, AnswersOfTheWindowOrTheDefault) {
    // Each window is 120 x 90 at (200, 200). The default frame leaves 120 - 8 = 112 by 90 - 28 =
    // 62. A one-pixel border plus the extra pixel takes 2 from each side, leaving 116 x 86 at
    // (202, 202).
    struct Case {
        const char* cls;
        DWORD style;
        RECT client;   // GetClientRect
        POINT origin;  // ClientToScreen of (0, 0)
        LRESULT hit11; // WM_NCHITTEST one pixel in from the window's corner
    } cases[] = {
        // the default: the frame of the styles
        {"SeqPlain", WS_POPUP | WS_THICKFRAME | WS_CAPTION, {0, 0, 112, 62}, {204, 224}, HTTOPLEFT},
        // the whole window, caption and sizing border included
        {"SeqFrameless",
         WS_POPUP | WS_THICKFRAME | WS_CAPTION,
         {0, 0, 120, 90},
         {200, 200},
         HTCLIENT},
        // the default and one pixel more
        {"SeqExtraEdge", WS_POPUP | WS_BORDER, {0, 0, 116, 86}, {202, 202}, HTBORDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        HWND w = CreateWindowExA(0, c.cls, "", c.style, 200, 200, 120, 90, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        // The first pass checks the window as created and then moves it 30 to the right with a
        // frame change; the second expects the same client size and hit code, with x values
        // shifted by 30.
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass ? "after a move and a frame change" : "at creation");
            RECT rc;
            GetClientRect(w, &rc);
            EXPECT_EQ(Rect(rc), Rect(c.client));
            POINT o{0, 0};
            ClientToScreen(w, &o);
            EXPECT_EQ(o.x, c.origin.x + 30 * pass);
            EXPECT_EQ(o.y, c.origin.y);
            EXPECT_EQ(HitAt(w, 201 + 30 * pass, 201), c.hit11);
            SetWindowPos(w, nullptr, 230, 200, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
        DestroyWindow(w);
    }
}

TEST_F(ClientAreas, ScrollBarsOfAnInsetWindowWaitForItsAnswer) {
    // A window that chooses its client area keeps it when its styles change; the scroll bar's
    // frame change asks it again, and its answer ignores the bar.
    HWND w = CreateWindowExA(0, "SeqInset", "", WS_CHILD | WS_VISIBLE, 10, 20, 60, 40, parent,
                             (HMENU)1, nullptr, nullptr);
    // A window with default handling for comparison, given the same bar, so the test shows that
    // the bar does take space when the window leaves the choice to the system.
    HWND d = CreateWindowExA(0, "SeqPlain", "", WS_CHILD | WS_VISIBLE, 10, 80, 60, 40, parent,
                             (HMENU)2, nullptr, nullptr);
    ShowScrollBar(w, SB_VERT, TRUE);
    ShowScrollBar(d, SB_VERT, TRUE);
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(Rect(rc), Rect(RECT{0, 0, 50, 33}));
    GetClientRect(d, &rc);
    // The vertical bar narrows the client area by its width and leaves the height of 40 alone.
    EXPECT_EQ(Rect(rc), Rect(RECT{0, 0, 60 - GetSystemMetrics(SM_CXVSCROLL), 40}));
}

} // namespace
