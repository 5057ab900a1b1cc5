// Private profile files under several writing processes and a writer killed mid-write.
#include "testing_support.h"
#include "win32/windows.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using marvane_test::ReadFile;
using marvane_test::TempDir;

namespace {

// Every line of a file that the service wrote: a section header, a key line, or blank.
bool WellFormed(const std::string& text) {
    // An empty file passes. A single byte cannot hold a CR LF pair, so it fails at once.
    if (!text.empty() && text.size() < 2)
        return false;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find("\r\n", i);
        if (e == std::string::npos)
            return false; // torn: no final line end
        std::string line = text.substr(i, e - i);
        // Comment lines fail here too, so this suits only files built entirely by the write calls.
        if (!line.empty() && line.front() != '[' && line.find('=') == std::string::npos)
            return false;
        i = e + 2;
    }
    return true;
}

// A null key asks for the list of key names, each ended by a zero. For "a", "bc" the buffer holds
// a, 0, b, c, 0, 0 and n is 5: i goes 0, 2, 5 and the loop stops.
std::vector<std::string> KeyNames(const char* section, const std::string& file) {
    std::vector<char> buf(1 << 20);
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buf.data(),
                                       static_cast<DWORD>(buf.size()), file.c_str());
    std::vector<std::string> out;
    for (size_t i = 0; i < n && buf[i]; i += out.back().size() + 1)
        out.emplace_back(buf.data() + i);
    return out;
}

} // namespace

TEST(ProfileStress, EightProcessesLoseNoKey) {
    TempDir dir;
    std::string f = dir / "shared.ini";
    constexpr int kProcs = 8, kKeys = 500;
    std::vector<pid_t> pids;
    // Empties the stdio buffers before forking, so that no child inherits pending output it could
    // print a second time.
    fflush(nullptr);
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            int bad = 0;
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "p" + std::to_string(p) + "_k" + std::to_string(k);
                // Key names differ between processes but the sections are shared, so all eight
                // compete for the same lines of the file. Each process puts 100 of its 500 keys
                // into each of S0 to S4.
                std::string section = "S" + std::to_string(k % 5);
                if (!WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                                std::to_string(k * 7 + p).c_str(), f.c_str()))
                    ++bad;
            }
            // _exit ends the child here, without the parent's exit handlers and without running
            // the rest of the test.
            _exit(bad == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    // All writers must have ended before the file is examined; a child reports any refused write
    // through its exit status.
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = ReadFile(f);
    EXPECT_TRUE(WellFormed(text));
    size_t total = 0;
    for (int s = 0; s < 5; ++s)
        total += KeyNames(("S" + std::to_string(s)).c_str(), f).size();
    // 8 * 500 = 4000 keys, 800 in each section. A writer that saved over another's change would
    // lower the total.
    EXPECT_EQ(total, static_cast<size_t>(kProcs * kKeys));
    for (int p = 0; p < kProcs; ++p)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "p" + std::to_string(p) + "_k" + std::to_string(k);
            std::string section = "S" + std::to_string(k % 5);
            // The expected values are never negative, so the default -1 always shows up as a
            // mismatch. For p = 3, k = 10 the value is 73.
            ASSERT_EQ(static_cast<int>(
                          GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, f.c_str())),
                      k * 7 + p)
                << key;
        }
}

TEST(ProfileStress, KilledWriterNeverLeavesTornFile) {
    TempDir dir;
    std::string f = dir / "killed.ini";
    constexpr int kKeys = 40;
    // A file worth rewriting: the kill has time to land in the middle of a write.
    std::string padding(200, 'x');
    // Every key exists before the first fork, so the children only change values and the number of
    // keys stays fixed throughout.
    for (int k = 0; k < kKeys; ++k)
        ASSERT_TRUE(
            WritePrivateProfileStringA("s", ("k" + std::to_string(k)).c_str(), "0", f.c_str()));
    for (int k = 0; k < 200; ++k)
        ASSERT_TRUE(WritePrivateProfileStringA("pad", ("p" + std::to_string(k)).c_str(),
                                               padding.c_str(), f.c_str()));
    for (int round = 0; round < 4; ++round) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // The loop has no end, so the child never runs on into the parent's part of the test;
            // only the signal stops it. Each round starts again at generation 1.
            for (int gen = 1;; ++gen)
                for (int k = 0; k < kKeys; ++k)
                    WritePrivateProfileStringA("s", ("k" + std::to_string(k)).c_str(),
                                               std::to_string(gen).c_str(), f.c_str());
        }
        // Read while the child writes: never a torn file.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40 + 25 * round);
        // The window lengthens by round, 40, 65, 90 and 115 ms, which varies the moment at which
        // the kill arrives.
        while (std::chrono::steady_clock::now() < until) {
            // A reader must see either the old file or the new one, and both hold all 40 keys.
            ASSERT_EQ(KeyNames("s", f).size(), static_cast<size_t>(kKeys));
            ASSERT_TRUE(WellFormed(ReadFile(f)));
        }
        kill(pid, SIGKILL);
        int status = 0;
        // Reaping the child makes sure that no write is still under way when the file is read
        // below.
        waitpid(pid, &status, 0);
        // Confirms that the child was still writing when the signal came and had not ended by
        // itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string text = ReadFile(f);
        ASSERT_TRUE(WellFormed(text));
        ASSERT_EQ(KeyNames("s", f).size(), static_cast<size_t>(kKeys));
        ASSERT_EQ(KeyNames("pad", f).size(), 200u);
        // Keys are written in order, generation after generation: keys 0..m hold the newest
        // value and the rest the one before (what an earlier generation or round left), so the
        // values change at most once along the keys.
        std::vector<int> values;
        for (int k = 0; k < kKeys; ++k)
            values.push_back(static_cast<int>(
                GetPrivateProfileIntA("s", ("k" + std::to_string(k)).c_str(), -1, f.c_str())));
        int changes = 0;
        for (size_t k = 1; k < values.size(); ++k) {
            ASSERT_GE(values[k], 0) << text;
            // Values such as 7 7 6 6 count one change, which is a generation cut short. 7 6 7
            // would count two and mean that a write in the middle was lost.
            if (values[k] != values[k - 1])
                ++changes;
        }
        ASSERT_LE(changes, 1) << text;
    }
    // A later write takes over what the killed writer left behind.
    ASSERT_TRUE(WritePrivateProfileStringA("s", "after", "1", f.c_str()));
    // The temporary companion is named with a leading dot and a .tmp ending. It must be gone after
    // a completed write.
    EXPECT_NE(access((dir / ".killed.ini.tmp").c_str(), F_OK), 0);
}

TEST(ProfileStress, ThreadsOfOneProcessLoseNoKey) {
    TempDir dir;
    std::string f = dir / "threads.ini";
    constexpr int kThreads = 4, kKeys = 150;
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    // Keys are only ever added here, so a key that was listed must still be found by the read that
    // follows. Stored values run from 0 to 149, so -1 can only be the default.
    std::thread reader([&] {
        while (!stop) {
            std::vector<std::string> keys = KeyNames("s", f);
            for (const auto& k : keys)
                if (GetPrivateProfileIntA("s", k.c_str(), -1, f.c_str()) == static_cast<UINT>(-1))
                    ++badReads;
        }
    });
    std::vector<std::thread> writers;
    // t is captured by value because the loop goes on changing it while the thread runs.
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k)
                WritePrivateProfileStringA(
                    "s", ("t" + std::to_string(t) + "_" + std::to_string(k)).c_str(),
                    std::to_string(k).c_str(), f.c_str());
        });
    for (auto& w : writers)
        w.join();
    // Set only after all writers are joined, so the reader keeps reading for the whole time they
    // write.
    stop = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    // 4 * 150 = 600 distinct names, all in one section.
    EXPECT_EQ(KeyNames("s", f).size(), static_cast<size_t>(kThreads * kKeys));
}
