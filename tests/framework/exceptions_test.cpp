#include "framework/framework.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

TEST(Exceptions, ThrownByPointerWithTheirMessages) {
    struct Case {
        std::function<void()> raise;
        const CRuntimeClass* cls;
        const char* text;
    };
    const Case cases[] = {
        {AfxThrowInvalidArgException, RUNTIME_CLASS(CInvalidArgException),
         "Encountered an improper argument."},
        {AfxThrowNotSupportedException, RUNTIME_CLASS(CNotSupportedException),
         "An unsupported operation was attempted."},
        {AfxThrowResourceException, RUNTIME_CLASS(CResourceException),
         "A required resource was unavailable."},
        {AfxThrowUserException, RUNTIME_CLASS(CUserException), "The operation was stopped."},
        {AfxThrowMemoryException, RUNTIME_CLASS(CMemoryException), "Out of memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool caught = false;
        try {
            c.raise();
        } catch (CException* e) {
            caught = true;
            EXPECT_TRUE(e->IsKindOf(c.cls));
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CSimpleException)));
            char buf[128];
            UINT help = 7;
            EXPECT_TRUE(e->GetErrorMessage(buf, sizeof buf, &help));
            EXPECT_STREQ(buf, c.text);
            EXPECT_EQ(help, 0u);
            char small[6];
            std::memset(small, 'Z', sizeof small);
            EXPECT_TRUE(e->GetErrorMessage(small, 5));
            EXPECT_EQ(std::string(small), std::string(c.text, 4));
            EXPECT_EQ(small[5], 'Z');
            e->Delete();
        }
        EXPECT_TRUE(caught);
    }
}

TEST(Exceptions, MemoryExceptionSurvivesDelete) {
    CException* first = nullptr;
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* e) {
        first = e;
        e->Delete();
    }
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* e) {
        EXPECT_EQ(e, first);
        e->Delete();
    }
}
