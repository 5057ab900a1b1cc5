/*
 * Tests the first-instance check across real processes, since a name must be refused to others
 * while its holder lives and become free when that process ends. Probe starts the helper program,
 * reads its one-line answer through a pipe and controls its lifetime by holding the other pipe
 * open. The fixture points XDG_RUNTIME_DIR at a temporary directory, which the probes inherit.
 */
#include "CMultipleInstanceApp.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An instance_probe process: it answers once and lives until its input closes.
class Probe {
public:
    explicit Probe(const std::string& name) {
        int in[2], out[2];
        // Close-on-exec keeps later probes from inheriting these ends. A stray copy of the write
        // end would keep this probe's input open and make Stop wait forever. The dup2 copies on 0
        // and 1 do not carry the flag.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(INSTANCE_PROBE, INSTANCE_PROBE, name.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit leaves without running the exit handlers copied
            // from the test process. Answer then returns an empty string.
            _exit(127);
        }
        close(in[0]);
        // With the parent's copy closed, Answer sees end of file if the probe dies without
        // printing.
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Probe() {
        Stop();
        if (m_out >= 0)
            close(m_out);
    }
    // The probe's answer: "1" first instance, "0" not.
    std::string Answer() {
        std::string line;
        char c;
        while (read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Closing the input ends the probe's read loop, and waitpid returns only once the process is
    // gone. Resetting the pid makes a repeated call, such as the destructor's, harmless.
    void Stop() {
        if (m_pid <= 0)
            return;
        close(m_in);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    void Kill() {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        Stop();
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

class MultipleInstanceApp : public ::testing::Test {
protected:
    // Must be declared before env, whose initialiser uses its path.
    marvane_test::TempDir runtime;
    marvane_test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(MultipleInstanceApp, TwoRacingProcessesExactlyOneIsFirst) {
    for (int round = 0; round < 10; ++round) {
        std::string name = "Marvane.Race." + std::to_string(round);
        // Both probes start before either answer is read, so they really compete; a new name per
        // round keeps rounds independent.
        Probe a(name), b(name);
        std::string ra = a.Answer(), rb = b.Answer();
        EXPECT_TRUE((ra == "1" && rb == "0") || (ra == "0" && rb == "1")) << ra << rb;
        // The loser ends normally, the winner is killed: the next launch is first again.
        Probe& winner = ra == "1" ? a : b;
        Probe& loser = ra == "1" ? b : a;
        loser.Stop();
        winner.Kill();
        Probe next(name);
        EXPECT_EQ(next.Answer(), "1") << round;
    }
}

TEST_F(MultipleInstanceApp, LaterLaunchFindsTheNameTaken) {
    Probe first("Marvane.Product");
    EXPECT_EQ(first.Answer(), "1");
    {
        CMultipleInstanceApp here;
        EXPECT_FALSE(here.VerifiePremierLancement("Marvane.Product"));
    }
    Probe second("Marvane.Product");
    EXPECT_EQ(second.Answer(), "0");
    Probe other("Marvane.OtherProduct");
    EXPECT_EQ(other.Answer(), "1");
}

TEST_F(MultipleInstanceApp, NameStaysTakenUntilTheProcessEnds) {
    // Runs in a child process because the name stays taken until the process ends. The exit code
    // tells which step failed: 1 the first check, 2 a second object, 3 the check after all objects
    // are gone.
    int r = marvane_test::RunInChild([] {
        {
            CMultipleInstanceApp app;
            if (!app.VerifiePremierLancement("Marvane.Kept"))
                return 1;
            CMultipleInstanceApp copy(app);
            CMultipleInstanceApp second;
            if (second.VerifiePremierLancement("Marvane.Kept"))
                return 2;
        }
        // All objects are gone, the handle is not closed: a new check still finds the name.
        CMultipleInstanceApp again;
        return again.VerifiePremierLancement("Marvane.Kept") ? 3 : 0;
    });
    EXPECT_EQ(r, 0);
    Probe after("Marvane.Kept");
    EXPECT_EQ(after.Answer(), "1");
}

TEST_F(MultipleInstanceApp, NoMutexGivesFalse) {
    CMultipleInstanceApp app;
    EXPECT_FALSE(app.VerifiePremierLancement(std::string(400, 'n').c_str()));
}

} // namespace
