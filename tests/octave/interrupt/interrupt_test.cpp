// Ctrl-C in an interactive Octave session, through a pseudo-terminal, in
// every long phase of a run: the prompt comes back at once, the caller's
// try/catch does not see an error (it is Octave's own interrupt), no
// temporary file is left, and the session goes on.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string required_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class OctaveSession {
public:
    OctaveSession() {
        const std::string octave = required_env("DORVANE_OCTAVE");
        child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            execl(octave.c_str(), octave.c_str(), "--no-gui", "--norc", "--no-history", "--quiet",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~OctaveSession() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
    }
    OctaveSession(const OctaveSession&) = delete;
    OctaveSession& operator=(const OctaveSession&) = delete;

    bool started() const { return child_ > 0; }

    void send(const std::string& text) { EXPECT_EQ(write(terminal_, text.data(), text.size()), ssize_t(text.size())); }

    // Reads until text appears after `from`; false when it did not within the time.
    bool wait_for(const std::string& text, std::chrono::milliseconds within, size_t from = 0) {
        const auto deadline = Clock::now() + within;
        while (transcript_.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{terminal_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t got = read(terminal_, buffer, sizeof buffer);
            if (got <= 0) return false;
            transcript_.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    const std::string& transcript() const { return transcript_; }

private:
    int terminal_ = -1;
    pid_t child_ = -1;
    std::string transcript_;
};

std::string noise_pgm(int side) {
    std::mt19937 generator(5);
    std::string bytes = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    for (int i = 0; i < side * side; ++i) bytes += static_cast<char>(generator() & 255);
    return bytes;
}

struct Phase {
    const char* name;
    const char* settings;  // beside the common ones
    const char* marker;    // the console text that opens the phase
};

}  // namespace

TEST(OctaveInterrupt, CtrlCStopsEveryLongPhaseAsOctavesOwnInterrupt) {
    if (required_env("DORVANE_OCTAVE").empty() || required_env("DORVANE_MODULE_DIR").empty())
        GTEST_SKIP() << "run through ctest, with Octave and the module built";
    SKIP_WITHOUT_PSEUDO_TERMINAL();
    TempDir work;
    write_file(work.file("noise.pgm"), noise_pgm(512));
    const std::string common = "input-image " + work.file("noise.pgm") +
                               "\nfilter-file examples/filters/bank_large.txt\ngreylevel 256\n"
                               "synthesize-para 3.0 1.005 100 50 0.0 0\nquelmar-seq-para 1 0\n"
                               "output-prefix " + work.file("out") + "\n";
    const std::string textures = "input-texture 1 " + work.file("noise.pgm") + " a a\n";
    // 512 x 512 textures under the large bank make the set-up phases last
    // seconds; a sweep at 256 grey levels lasts seconds as well.
    const Phase phases[] = {
        {"bin placement", "", "Calculating marks from"},
        {"texture database", "", "Calculating histograms of"},
        {"observed image's histograms", "input-texture 0\n", "Filter response:"},
        {"synthesized image set-up", "synthesize-image 512 512 n 0\n", "Convolving with synthesized image"},
        {"sweep at 256 grey levels", "synthesize-image 128 128 n 0\n", "Doing one sweep"},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        write_file(work.file("p.txt"), common + textures + phase.settings);
        OctaveSession octave;
        ASSERT_TRUE(octave.started());
        ASSERT_TRUE(octave.wait_for(">", std::chrono::seconds(30))) << octave.transcript();
        octave.send("addpath('" + required_env("DORVANE_MODULE_DIR") + "'); cd('" DORVANE_SOURCE_DIR "');\n");
        // On one thread, so that every phase lasts long enough to be caught in.
        octave.send("try, dorvane('" + work.file("p.txt") +
                    "', 1); disp('RUN COMPLETED'); catch err, disp(['CAUGHT ' err.identifier]); end\n");
        ASSERT_TRUE(octave.wait_for(phase.marker, std::chrono::seconds(60))) << octave.transcript();
        const size_t opened = octave.transcript().find(phase.marker);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the phase
        const size_t before = octave.transcript().size();
        octave.send("\x03");
        const auto sent = Clock::now();
        // The promise is one second; the rest is slack for a loaded machine.
        EXPECT_TRUE(octave.wait_for("The run was interrupted", std::chrono::seconds(3), opened))
            << octave.transcript().substr(opened);
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
        ASSERT_TRUE(octave.wait_for(">", std::chrono::seconds(5), octave.transcript().find("The run was interrupted")));
        octave.send("disp(6 * 7)\n");
        EXPECT_TRUE(octave.wait_for("42", std::chrono::seconds(10), before)) << octave.transcript().substr(before);
        const std::string after = octave.transcript().substr(before);
        EXPECT_EQ(after.find("CAUGHT"), std::string::npos) << after;
        EXPECT_EQ(after.find("RUN COMPLETED"), std::string::npos) << after;
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}
