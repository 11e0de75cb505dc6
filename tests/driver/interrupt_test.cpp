// A run stopped at its polls: by the host's pending interrupt, by the host's
// interrupt raised from one of its calls, by the command's signal flag.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "driver/run.h"
#include "host/interrupt.h"
#include "tests/driver/run_fixture.h"

namespace {

// Asked from the pool's threads as well.
std::atomic<int> polls = 0;
int interrupt_at_poll = 0;  // 0: never

// Pending from that poll on, as a host's interrupt stays pending until handled.
bool pending_from_poll() { return ++polls >= interrupt_at_poll && interrupt_at_poll > 0; }

struct HostsOwnInterrupt : std::exception {};

bool raised_by_host(const std::exception& error) { return dynamic_cast<const HostsOwnInterrupt*>(&error); }

// As a host that notices Ctrl-C inside a call of its own and throws.
bool thrown_from_poll() {
    if (++polls >= interrupt_at_poll && interrupt_at_poll > 0) throw HostsOwnInterrupt();
    return false;
}

void no_raise() {}

const HostInterrupt pending_host{pending_from_poll, raised_by_host, no_raise};
const HostInterrupt throwing_host{thrown_from_poll, raised_by_host, no_raise};

class InterruptedRun : public RunFixture {
protected:
    RunStatus run_with(const HostInterrupt* host, int at_poll, std::string* console = nullptr, int threads = 1) {
        polls = 0;
        interrupt_at_poll = at_poll;
        RunOptions options;
        options.threads = threads;
        options.host_interrupt = host;
        ConsoleCapture capture;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const RunStatus status = run_synthesis(parameter_file("quelmar-seq-para 1 0\n"), options, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const std::string text = capture.take();
        if (console) *console = text;
        return status;
    }

    std::map<std::string, std::string> written_files() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : outputs()) files[name] = read_file(name);
        return files;
    }

    void remove_outputs() const {
        for (const std::string& name : outputs()) std::filesystem::remove(name);
    }
};

}  // namespace

TEST_F(InterruptedRun, StopsAtAnyPollWithEveryFileWrittenSoFarWholeAndNoTemporaryFile) {
    std::string full_console;
    ASSERT_EQ(run_with(&pending_host, 0, &full_console), RunStatus::completed);
    const int poll_count = polls;
    const std::map<std::string, std::string> full_files = written_files();
    ASSERT_GT(poll_count, 100);

    // On four threads the set-up's polls run on the pool's threads too.
    for (auto [host, threads] : {std::pair{&pending_host, 1}, {&throwing_host, 1}, {&pending_host, 4}}) {
        // The bin placement, the targets, the set-up, early and late sweeps.
        for (int at : {1, poll_count / 20, poll_count / 8, poll_count / 3, poll_count / 2, poll_count - 1}) {
            SCOPED_TRACE(testing::Message() << (host == &pending_host ? "pending" : "thrown") << " at poll " << at
                                            << " on " << threads << " threads");
            remove_outputs();
            std::string console;
            EXPECT_EQ(run_with(host, at, &console, threads), RunStatus::interrupted);
            if (threads == 1) {
                EXPECT_EQ(polls, at);  // no poll after the one that stopped it
            }
            EXPECT_EQ(full_console.compare(0, console.size(), console), 0) << "the run's own lines, cut short";
            EXPECT_LT(console.size(), full_console.size());
            for (const auto& [name, bytes] : written_files()) {
                ASSERT_TRUE(full_files.count(name)) << name << ": a temporary or stray file";
                const std::string& full = full_files.at(name);
                if (name.ends_with(".dat")) {  // appended at every check: whole lines so far
                    EXPECT_EQ(full.compare(0, bytes.size(), bytes), 0) << name;
                    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << name;
                } else {
                    EXPECT_EQ(bytes, full) << name;
                }
            }
        }
    }
    remove_outputs();
    EXPECT_EQ(run_with(&pending_host, 0), RunStatus::completed);
    EXPECT_EQ(written_files(), full_files);
}

// A host with no interrupt of its own to take back gets an error that says so.
TEST_F(InterruptedRun, AHostWithoutItsOwnInterruptGetsTheInterruptedError) {
    mxArray_tag argument{parameter_file()};
    const mxArray* arguments[] = {&argument};
    ConsoleCapture console;
    request_stop(SIGINT);
    std::string raised;
    try {
        mexFunction(0, nullptr, 1, arguments);
    } catch (const FatalError& error) {
        raised = error.what();
    }
    request_stop(0);
    EXPECT_EQ(raised, "The run was interrupted.");
    EXPECT_TRUE(console.take().ends_with("The run was interrupted; the files written so far are kept.\n"));
    EXPECT_EQ(outputs(), std::set<std::string>{});
}

TEST_F(InterruptedRun, ASignalBeforeTheFirstPollStopsTheRunBeforeAnyFile) {
    request_stop(SIGTERM);
    EXPECT_EQ(run_with(nullptr, 0), RunStatus::interrupted);
    EXPECT_EQ(requested_stop_signal(), SIGTERM);
    request_stop(0);
    EXPECT_EQ(outputs(), std::set<std::string>{});
}
