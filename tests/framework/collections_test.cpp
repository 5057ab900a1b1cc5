/*
 * Checks the framework's arrays and pointer list through their public members: growth, insertion,
 * copying, typed access and walking by position. Array tests compare the whole content after a
 * series of edits, so each expected value depends on the steps before it. Misuse is checked
 * through ThrowsInvalidArg, which turns the framework's exception into a plain true or false.
 */
#include "framework/framework.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The framework throws exceptions by pointer, so the handler must free the object with Delete.
// Exceptions of another type are not caught and fail the test.
template <class F> bool ThrowsInvalidArg(F&& f) {
    try {
        f();
    } catch (CInvalidArgException* e) {
        e->Delete();
        return true;
    }
    return false;
}

} // namespace

TEST(Arrays, GrowInsertRemoveKeepOrder) {
    CDWordArray a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.GetData(), nullptr);
    for (DWORD i = 0; i < 5; ++i)
        EXPECT_EQ(a.Add(i * 10), static_cast<INT_PTR>(i));
    // Two copies of 99 turn 0 10 20 30 40 into 0 99 99 10 20 30 40; removing index 4 then takes
    // out the 20.
    a.InsertAt(1, 99, 2);
    a.RemoveAt(4);
    DWORD expected[] = {0, 99, 99, 10, 30, 40};
    ASSERT_EQ(a.GetSize(), 6);
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        EXPECT_EQ(a[i], expected[i]) << i;
    EXPECT_EQ(a.GetData()[5], 40u);

    a.SetSize(8, 16);
    EXPECT_EQ(a.GetCount(), 8);
    // Elements gained by SetSize are zero, not leftovers.
    EXPECT_EQ(a.GetAt(7), 0u);
    a.SetSize(2);
    EXPECT_EQ(a.GetUpperBound(), 1);
    a.FreeExtra();
    a.ElementAt(1) = 7;
    EXPECT_EQ(a.GetAt(1), 7u);
    // Inserting past the end grows the array: from size 2, index 5 gives size 6, with zeros at 2
    // to 4.
    a.InsertAt(5, 3);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[5], 3u);
    EXPECT_EQ(a[4], 0u);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(Arrays, AppendCopyAndSelfAppend) {
    CUIntArray a, b;
    a.Add(1);
    a.Add(2);
    b.Add(3);
    EXPECT_EQ(a.Append(b), 2);
    // Append returns the index of the first new element, here the old size 3. Appending an array
    // to itself must copy just those three elements.
    EXPECT_EQ(a.Append(a), 3);
    UINT expected[] = {1, 2, 3, 1, 2, 3};
    ASSERT_EQ(a.GetSize(), 6);
    for (INT_PTR i = 0; i < 6; ++i)
        EXPECT_EQ(a[i], expected[i]);
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 6);
    b.SetAt(0, 50);
    EXPECT_EQ(a[0], 1u);
    // All six elements of b go in at index 1, so the old a[1], a 2, moves to index 7.
    a.InsertAt(1, &b);
    EXPECT_EQ(a.GetSize(), 12);
    EXPECT_EQ(a[1], 50u);
    EXPECT_EQ(a[7], 2u);
}

TEST(Arrays, BadIndexesThrowInvalidArgument) {
    CPtrArray a;
    int x = 0;
    a.Add(&x);
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.GetAt(1); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.GetAt(-1); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetAt(1, nullptr); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.ElementAt(5); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.RemoveAt(0, 2); }));
    // The cast selects the overload for a single element, as a bare nullptr could also mean an
    // array pointer.
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.InsertAt(-1, static_cast<void*>(nullptr)); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { a.SetSize(-1); }));
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], &x);
}

TEST(Arrays, StringsAndTypedPointers) {
    CStringArray s;
    s.Add("one");
    s.Add(CString("two"));
    s.InsertAt(0, "zero");
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_STREQ(s[0], "zero");
    EXPECT_STREQ(s.GetAt(2), "two");
    s.RemoveAt(0);
    EXPECT_STREQ(s[0], "one");

    CTypedPtrArray<CObArray, CException*> typed;
    // The array holds plain pointers; the unique_ptr objects keep ownership.
    auto first = std::make_unique<CInvalidArgException>();
    auto second = std::make_unique<CNotSupportedException>();
    typed.Add(first.get());
    typed.InsertAt(0, second.get());
    CException* got = typed[1];
    EXPECT_EQ(got, first.get());
    EXPECT_TRUE(typed.GetAt(0)->IsKindOf(RUNTIME_CLASS(CNotSupportedException)));
    EXPECT_EQ(typed.GetData()[0], second.get());
    typed.ElementAt(1) = second.get();
    EXPECT_EQ(typed[1], second.get());
    EXPECT_TRUE(typed.IsKindOf(RUNTIME_CLASS(CObArray)));
}

TEST(Lists, PositionsWalkBothWays) {
    CPtrList list;
    int v[4] = {0, 1, 2, 3};
    POSITION p1 = list.AddTail(&v[1]);
    list.AddHead(&v[0]);
    POSITION p3 = list.AddTail(&v[3]);
    list.InsertBefore(p3, &v[2]);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetAt(p1), &v[1]);

    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        EXPECT_EQ(list.GetNext(pos), &v[i++]);
    EXPECT_EQ(i, 4);
    for (POSITION pos = list.GetTailPosition(); pos;)
        EXPECT_EQ(list.GetPrev(pos), &v[--i]);

    EXPECT_EQ(list.Find(&v[2]), list.FindIndex(2));
    // The search begins after the given position, so the head is not found from itself.
    EXPECT_EQ(list.Find(&v[0], list.GetHeadPosition()), nullptr);
    // p1 is still good after the insertions around it.
    list.RemoveAt(p1);
    EXPECT_EQ(list.RemoveHead(), &v[0]);
    EXPECT_EQ(list.RemoveTail(), &v[3]);
    EXPECT_EQ(list.GetHead(), &v[2]);
    EXPECT_EQ(list.GetTail(), &v[2]);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.RemoveHead(); }));
}
