// The status line's text, and the command showing it on a terminal only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/progress.h"
#include "driver/run.h"
#include "tests/driver/run_fixture.h"
#include "tests/support/pseudo_terminal.h"

TEST(ProgressText, ImageSweepErrorAndTimes) {
    struct Case {
        ProgressPoint point;
        double run_seconds;
        double seconds_left;
        const char* text;
    };
    const Case cases[] = {
        {{1, 2, 35, 101, 35, 167, true, 0.03125f, 0.01f}, 12.2, 48.2,
         "image 1 of 2, sweep 35 of at most 101, largest error 0.0312 (goal 0.0100), 0:12 spent, at most 0:48 left"},
        // Before the first check; no pace known yet gives no estimate.
        {{1, 1, 0, 5, 0, 5, false, 0.0f, 0.025f}, 3.0, -1.0,
         "image 1 of 1, sweep 0 of at most 5, largest error not measured yet (goal 0.0250), 0:03 spent"},
        // Hours; a goal of 0 stops nothing and is not shown.
        {{3, 3, 2001, 2001, 6001, 2, true, 0.5f, 0.0f}, 7325.0, 2.4,
         "image 3 of 3, sweep 2001 of at most 2001, largest error 0.5000, 2:02:05 spent, at most 0:02 left"},
        {{1, 1, 0, 5, 0, 5, false, 0.0f, 0.0f}, 0.0, -1.0,
         "image 1 of 1, sweep 0 of at most 5, largest error not measured yet, 0:00 spent"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_text(c.point, c.run_seconds, c.seconds_left), c.text);
}

// The timed sample before the sweeps works on copies: the status line's run
// (whose sample is taken: enough sweeps, two threads) writes the same
// transcript and files as the same run without it, and its first line,
// before any sweep, already has an estimate.
std::vector<std::string> status_lines;
void record_status_line(const char* text) {
    if (text) status_lines.push_back(text);
}

TEST_F(RunFixture, TheTimedSampleLeavesTheRunAsItWas) {
    const std::string p = parameter_file("synthesize-para 3.0 1.005 70 10 0.0 0\nquelmar-seq-para 1 0\n");
    struct Seen {
        std::string console;
        std::string result;
        ::RunResult run;
    };
    const auto run_with = [&](ProgressDisplay display) {
        RunOptions options;
        options.threads = 2;
        options.progress = display;
        options.show_status_line = record_status_line;
        Seen seen;
        ConsoleCapture console;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_synthesis(p, options, &seen.run, nullptr), RunStatus::completed);
        seen.console = console.take() + testing::internal::GetCapturedStdout();
        seen.result = read_file("out_quelmar_syn_seq_0.pgm");
        return seen;
    };
    status_lines.clear();
    const Seen plain = run_with(ProgressDisplay::none);
    EXPECT_TRUE(status_lines.empty());
    const Seen shown = run_with(ProgressDisplay::terminal);
    EXPECT_EQ(shown.console, plain.console);
    EXPECT_EQ(shown.result, plain.result);
    EXPECT_EQ(shown.run.grey_levels, plain.run.grey_levels);
    ASSERT_FALSE(status_lines.empty());
    EXPECT_EQ(status_lines.front().rfind("image 1 of 1, sweep 0 of at most 71, largest error not measured yet, ", 0),
              0u)
        << status_lines.front();
    EXPECT_NE(status_lines.front().find(" left"), std::string::npos) << status_lines.front();
}

// On a terminal the line is drawn on standard error and taken away at the
// end; standard output, a file here, holds the transcript alone.
TEST_F(RunFixture, TheCommandDrawsItsStatusLineOnlyOnATerminal) {
    SKIP_WITHOUT_PSEUDO_TERMINAL();
    const std::string binary = DORVANE_BINARY_DIR "/dorvane";
    const std::string p = parameter_file("quelmar-seq-para 1 0\n");
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        const int out = open("transcript.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0 && dup2(out, STDOUT_FILENO) >= 0)
            execl(binary.c_str(), binary.c_str(), p.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    std::string seen;
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(got));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_NE(seen.find("\rimage 1 of 1, sweep 1 of at most 5, largest error "), std::string::npos) << seen;
    // The line is taken away, and one line that stays names the result.
    const size_t erased = seen.rfind("\r\x1b[K");
    ASSERT_NE(erased, std::string::npos) << seen;
    const std::string closing = seen.substr(erased + 4);
    EXPECT_EQ(closing.rfind("wrote out_quelmar_syn_seq_0.pgm in ", 0), 0u) << seen;
    EXPECT_TRUE(closing.ends_with(" s\r\n")) << seen;
    const std::string transcript = read_file("transcript.txt");
    EXPECT_NE(transcript.find("Generated 1 / 1 images.\n"), std::string::npos);
    EXPECT_EQ(transcript.find("image 1 of 1"), std::string::npos);
}
