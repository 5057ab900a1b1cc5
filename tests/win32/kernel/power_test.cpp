// SetThreadExecutionState: per-thread states and the answers for flags it refuses.
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each case runs on a thread of its own, which starts without a state.
EXECUTION_STATE OnNewThread(EXECUTION_STATE first, EXECUTION_STATE second) {
    EXECUTION_STATE got = 0xDEADBEEF;
    std::thread([&] {
        SetThreadExecutionState(first);
        got = SetThreadExecutionState(second);
        SetThreadExecutionState(ES_CONTINUOUS);
    }).join();
    return got;
}

} // namespace

TEST(ThreadExecutionState, ReturnsThePreviousState) {
    struct Case {
        EXECUTION_STATE first, second, previous;
    } cases[] = {
        {ES_CONTINUOUS, ES_CONTINUOUS, ES_CONTINUOUS},
        {ES_CONTINUOUS | ES_DISPLAY_REQUIRED, ES_CONTINUOUS, ES_CONTINUOUS | ES_DISPLAY_REQUIRED},
        {ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED, ES_DISPLAY_REQUIRED,
         ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED},
        // Without ES_CONTINUOUS the state is not kept.
        {ES_DISPLAY_REQUIRED, ES_CONTINUOUS, ES_CONTINUOUS},
        {ES_SYSTEM_REQUIRED, ES_SYSTEM_REQUIRED, ES_CONTINUOUS},
        // Refused flags change nothing.
        {ES_CONTINUOUS | ES_USER_PRESENT, ES_CONTINUOUS, ES_CONTINUOUS},
        {ES_CONTINUOUS | ES_DISPLAY_REQUIRED | 0x100, ES_CONTINUOUS, ES_CONTINUOUS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnNewThread(c.first, c.second), c.previous) << std::hex << c.first;
}

TEST(ThreadExecutionState, RefusedFlagsAnswerZero) {
    for (EXECUTION_STATE flags : {ES_USER_PRESENT, ES_CONTINUOUS | ES_USER_PRESENT,
                                  ES_DISPLAY_REQUIRED | ES_USER_PRESENT, (DWORD)0x10}) {
        SetLastError(0);
        EXPECT_EQ(SetThreadExecutionState(flags), 0u) << std::hex << flags;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(ThreadExecutionState, StatesBelongToThreads) {
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
    EXECUTION_STATE other = 0;
    std::thread([&] { other = SetThreadExecutionState(ES_CONTINUOUS); }).join();
    EXPECT_EQ(other, ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}
