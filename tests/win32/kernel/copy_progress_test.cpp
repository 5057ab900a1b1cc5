// CopyFileExA: the progress routine's calls and answers, the cancel flag, the existing target.
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::TempDir;

namespace {

constexpr LONGLONG kSize = 3 * 65536 + 8192;

struct Call {
    LONGLONG total, done;
    DWORD reason, stream;
};

// Answers with `answer` at call number `at` (0 is the stream switch), PROGRESS_CONTINUE
// elsewhere; sets the cancel flag instead when `raiseFlag`.
struct Script {
    size_t at = ~size_t{0};
    DWORD answer = PROGRESS_CONTINUE;
    bool raiseFlag = false;
    BOOL cancel = FALSE;
    std::vector<Call> calls;
    bool handlesGiven = true;
};

DWORD CALLBACK Progress(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER streamSize,
                        LARGE_INTEGER streamDone, DWORD stream, DWORD reason, HANDLE in, HANDLE out,
                        LPVOID data) {
    auto* s = static_cast<Script*>(data);
    if (streamSize.QuadPart != total.QuadPart || streamDone.QuadPart != done.QuadPart || !in ||
        !out || in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
        s->handlesGiven = false;
    s->calls.push_back({total.QuadPart, done.QuadPart, reason, stream});
    if (s->calls.size() - 1 != s->at)
        return PROGRESS_CONTINUE;
    if (s->raiseFlag) {
        s->cancel = TRUE;
        return PROGRESS_CONTINUE;
    }
    return s->answer;
}

std::string Content() {
    std::string data(static_cast<size_t>(kSize), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    return data;
}

} // namespace

TEST(CopyWithProgress, ProgressRoutineAnswers) {
    const std::string data = Content();
    struct Case {
        const char* name;
        size_t at;
        DWORD answer;
        bool raiseFlag;
        bool ok;
        size_t calls;
        long long left; // bytes of the destination afterwards, -1 when it is gone
    } cases[] = {
        {"continue", ~size_t{0}, PROGRESS_CONTINUE, false, true, 5, kSize},
        {"cancel", 2, PROGRESS_CANCEL, false, false, 3, -1},
        {"cancel at start", 0, PROGRESS_CANCEL, false, false, 1, -1},
        {"stop", 2, PROGRESS_STOP, false, false, 3, 2 * 65536},
        {"quiet", 0, PROGRESS_QUIET, false, true, 1, kSize},
        {"flag", 1, PROGRESS_CONTINUE, true, false, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string src = dir.Write("src.bin", data), dst = dir / "dst.bin";
        Script s;
        s.at = c.at;
        s.answer = c.answer;
        s.raiseFlag = c.raiseFlag;
        SetLastError(0);
        BOOL ok = CopyFileExA(src.c_str(), dst.c_str(), Progress, &s, &s.cancel, 0);
        EXPECT_EQ(ok != FALSE, c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REQUEST_ABORTED));
        }
        ASSERT_EQ(s.calls.size(), c.calls);
        EXPECT_TRUE(s.handlesGiven);
        EXPECT_EQ(s.calls[0].reason, static_cast<DWORD>(CALLBACK_STREAM_SWITCH));
        EXPECT_EQ(s.calls[0].done, 0);
        for (size_t i = 0; i < s.calls.size(); ++i) {
            EXPECT_EQ(s.calls[i].total, kSize);
            EXPECT_EQ(s.calls[i].stream, 1u);
            if (i > 0) {
                EXPECT_EQ(s.calls[i].reason, static_cast<DWORD>(CALLBACK_CHUNK_FINISHED));
                EXPECT_EQ(s.calls[i].done, std::min<LONGLONG>(kSize, 65536 * (LONGLONG)i));
            }
        }
        if (c.left < 0) {
            EXPECT_FALSE(std::filesystem::exists(dst));
        } else {
            std::string got = ReadFile(dst);
            EXPECT_EQ(got.size(), static_cast<size_t>(c.left));
            EXPECT_EQ(got, data.substr(0, static_cast<size_t>(c.left)));
        }
    }
}

TEST(CopyWithProgress, CancelFlagAndExistingTarget) {
    TempDir dir;
    std::string src = dir.Write("src", "new content"), dst = dir.Write("dst", "old");
    BOOL cancel = TRUE;
    SetLastError(0);
    EXPECT_FALSE(CopyFileExA(src.c_str(), (dir / "other").c_str(), nullptr, nullptr, &cancel, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_REQUEST_ABORTED));
    EXPECT_FALSE(std::filesystem::exists(dir / "other"));

    SetLastError(0);
    EXPECT_FALSE(
        CopyFileExA(src.c_str(), dst.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFile(dst), "old");
    cancel = FALSE;
    EXPECT_TRUE(
        CopyFileExA(src.c_str(), dst.c_str(), nullptr, nullptr, &cancel, COPY_FILE_RESTARTABLE));
    EXPECT_EQ(ReadFile(dst), "new content");
    SetLastError(0);
    EXPECT_FALSE(CopyFileExA((dir / "missing").c_str(), dst.c_str(), nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
