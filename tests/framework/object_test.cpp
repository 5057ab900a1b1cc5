#include "framework/CException.h"
#include "framework/CObject.h"

#include <gtest/gtest.h>

namespace {
class CAnimal : public CObject {
    DECLARE_DYNCREATE(CAnimal)
};
IMPLEMENT_DYNCREATE(CAnimal, CObject)

class CDog : public CAnimal {
    DECLARE_DYNAMIC(CDog)
};
IMPLEMENT_DYNAMIC(CDog, CAnimal)
} // namespace

TEST(CObject, RuntimeClasses) {
    CDog dog;
    EXPECT_TRUE(dog.IsKindOf(RUNTIME_CLASS(CAnimal)));
    EXPECT_TRUE(dog.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(dog.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_STREQ(dog.GetRuntimeClass()->m_lpszClassName, "CDog");
    EXPECT_EQ(RUNTIME_CLASS(CDog)->CreateObject(), nullptr);
    CObject* made = CRuntimeClass::CreateObject("CAnimal");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CAnimal)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CDog)));
    delete made;
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
}

TEST(CException, ReportErrorWithoutMessage) {
    struct Seen {
        std::string text;
    } seen;
    MarvaneSetMessageBoxHandler(
        [](HWND, LPCSTR text, LPCSTR, UINT, void* ctx) {
            static_cast<Seen*>(ctx)->text = text;
            return IDOK;
        },
        &seen);
    CException* e = new CException;
    EXPECT_EQ(e->ReportError(), IDOK);
    e->Delete();
    MarvaneSetMessageBoxHandler(nullptr, nullptr);
    EXPECT_FALSE(seen.text.empty());
}

TEST(MessageBox, DefaultAnswers) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, IDOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarvaneMessageBoxDefaultAnswer(c.type), c.answer) << c.type;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "headless text", "Caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("headless text"), std::string::npos);
}
