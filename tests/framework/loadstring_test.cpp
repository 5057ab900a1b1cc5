#include "framework/AfxMessageBox.h"
#include "framework/CString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Seen {
    std::string text;
    UINT type = 0;
    int calls = 0;
};

int Record(HWND, LPCSTR text, LPCSTR, UINT type, void* ctx) {
    auto* seen = static_cast<Seen*>(ctx);
    seen->text = text;
    seen->type = type;
    ++seen->calls;
    return IDCANCEL;
}

} // namespace

TEST(LoadString, AbsentIdentifierKeepsTheText) {
    CString s("kept");
    EXPECT_FALSE(s.LoadString(60001)); // the library carries no string tables of its own
    EXPECT_STREQ(s, "kept");
}

TEST(LoadString, MessageBoxByIdentifier) {
    Seen seen;
    MarvaneSetMessageBoxHandler(Record, &seen);
    EXPECT_EQ(AfxMessageBox(60001u, MB_OKCANCEL), IDCANCEL);
    MarvaneSetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.type & 0xF, static_cast<UINT>(MB_OKCANCEL));
}
