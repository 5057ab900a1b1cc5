// System metrics that ported code asks for: sizes of the screen, frames, captions, icons and
// scroll bars, consistent with each other.
#include "win32/windows.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemMetrics, UsualIndicesHaveSizes) {
    const int positive[] = {
        SM_CXSCREEN,
        SM_CYSCREEN,
        SM_CXVSCROLL,
        SM_CYHSCROLL,
        SM_CXHSCROLL,
        SM_CYVSCROLL,
        SM_CXHTHUMB,
        SM_CYVTHUMB,
        SM_CYCAPTION,
        SM_CXBORDER,
        SM_CXDLGFRAME,
        SM_CXFRAME,
        SM_CXEDGE,
        SM_CXICON,
        SM_CYICON,
        SM_CXSMICON,
        SM_CYSMICON,
        SM_CXCURSOR,
        SM_CYMENU,
        SM_CXSIZE,
        SM_CYSIZE,
        SM_CYSMCAPTION,
        SM_CXSMSIZE,
        SM_CXMENUCHECK,
        SM_CXMIN,
        SM_CYMIN,
        SM_CXMINTRACK,
        SM_CXMAXTRACK,
        SM_CXMAXIMIZED,
        SM_CYMAXIMIZED,
        SM_CXMINIMIZED,
        SM_CXICONSPACING,
        SM_CXDOUBLECLK,
        SM_CXDRAG,
        SM_CMOUSEBUTTONS,
        SM_MOUSEPRESENT,
        SM_MOUSEWHEELPRESENT,
        SM_CMONITORS,
        SM_CXFOCUSBORDER,
        SM_CXVIRTUALSCREEN,
        SM_CYVIRTUALSCREEN,
    };
    for (int index : positive)
        EXPECT_GT(GetSystemMetrics(index), 0) << index;
    for (int index : {SM_DEBUG, SM_REMOTESESSION, SM_SWAPBUTTON, SM_XVIRTUALSCREEN, 9999})
        EXPECT_EQ(GetSystemMetrics(index), 0) << index;
    EXPECT_LT(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXICON));
    EXPECT_GT(GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CXMIN));
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
}

} // namespace
