// The framework's program entry: the order of the application's calls, the exit code, the
// command line and a prompt end of the process.
#include "testing_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    std::string out;
    int code;
    long long ms;
};

Outcome RunProgram(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    FILE* p = popen(command.c_str(), "r");
    Outcome o{"", -1000, 0};
    if (!p)
        return o;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        o.out += buf;
    int status = pclose(p);
    o.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
               .count();
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

TEST(ProgramEntry, RunsTheApplicationObject) {
    struct Case {
        const char* args;
        const char* out;
        int code;
    };
    const Case cases[] = {
        {"", "InitApplication [] 10\nInitInstance\nRun\nExitInstance 0\n", 0},
        {"refuse-instance", "InitApplication [refuse-instance] 10\nInitInstance\nExitInstance 0\n",
         0},
        {"refuse-application", "InitApplication [refuse-application] 10\n", 255},
        {"close-window", "InitApplication [close-window] 10\nInitInstance\nRun\nExitInstance 0\n",
         0},
        {"quit 3", "InitApplication [quit 3] 10\nInitInstance\nRun\nExitInstance 3\n", 3},
    };
    for (const Case& c : cases) {
        Outcome o = RunProgram(std::string(PORTING_ENTRY_APP) + " " + c.args);
        EXPECT_EQ(o.out, c.out) << c.args;
        EXPECT_EQ(o.code, c.code) << c.args;
        // A process held up by a thread or timer of the library's would not end at all; starting
        // one under the sanitizers on a loaded machine takes up to a second or so.
        EXPECT_LT(o.ms, 5000) << c.args << ": the process must end promptly";
    }
}

TEST(ProgramEntry, CallsTheProgramsWinMain) {
    Outcome o = RunProgram(std::string(PORTING_WINMAIN_APP) + " one 'two words' 'say \"hi\"'");
    EXPECT_EQ(o.out, "WinMain [one \"two words\" \"say \\\"hi\\\"\"] 10 1 1\n");
    EXPECT_EQ(o.code, 28);
    EXPECT_LT(o.ms, 5000);
}

} // namespace
