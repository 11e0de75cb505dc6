// How many threads a run of the command takes and why, as --check says it,
// when the affinity mask allows one CPU; a run under an address-space limit
// that its threads' stacks and arenas would pass.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>

#include "tests/driver/run_fixture.h"
#include "tests/support/command_runner.h"
#include "threads/usable_cpus.h"

namespace {

// This thread (and so every process it starts) on one CPU of its mask
// while the guard lives.
class OnOneCpu {
public:
    OnOneCpu() {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
        had_more_ = CPU_COUNT(&before_) > 1;
    }
    ~OnOneCpu() {
        if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
    }
    OnOneCpu(const OnOneCpu&) = delete;
    OnOneCpu& operator=(const OnOneCpu&) = delete;

    bool pinned() const { return pinned_; }
    bool had_more() const { return had_more_; }

private:
    cpu_set_t before_{};
    bool pinned_ = false;
    bool had_more_ = false;
};

using ThreadCount = RunFixture;

// The shipped gravel with the shipped bank, one sweep, and extra lines.
std::string gravel_parameters(const std::string& extra) {
    return "input-image " + source_path("examples/textures/gravel.pgm") + "\nfilter-file " +
           source_path("examples/filters/bank_multiscale.txt") + "\ninput-texture 1 " +
           source_path("examples/textures/gravel.pgm") +
           " observed observed\ngreylevel 8\nsynthesize-para 3.0 1.005 0 1 0 0\nquelmar-seq-para 1 0\n"
           "output-para 50 0\noutput-prefix out\n" + extra;
}

}  // namespace

TEST_F(ThreadCount, OneCpuMeansOneThreadAndCheckSaysWhy) {
    const std::string p = parameter_file();
    OnOneCpu one_cpu;
    ASSERT_TRUE(one_cpu.pinned());
    const std::string why = one_cpu.had_more() ? "the affinity mask allows 1 CPU" : "1 CPU usable";
    const CommandResult by_default = run_command(std::filesystem::current_path(), {"--check", p});
    EXPECT_EQ(by_default.status, 0) << by_default.err;
    EXPECT_NE(by_default.out.find("\tThreads:\t1 thread: " + why + "\n"), std::string::npos) << by_default.out;

    const CommandResult asked = run_command(std::filesystem::current_path(), {"--check", "--threads", "8", p});
    EXPECT_NE(asked.out.find("\tThreads:\t1 thread: 8 asked, " + why + "\n"), std::string::npos) << asked.out;

    // The run itself says nothing of it.
    const CommandResult run = run_command(std::filesystem::current_path(), {"--threads", "8", p});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("thread"), std::string::npos) << run.out;
}

// Every stage of a pyramid takes its threads as a plain run does.
TEST_F(ThreadCount, EveryStageOfAPyramidSaysItsThreads) {
    write_file("pyramid.txt", gravel_parameters("synthesize-image 128 128 n 0\npyramid-para 0 2 5\n"));
    OnOneCpu one_cpu;
    ASSERT_TRUE(one_cpu.pinned());
    const std::string line =
        std::string("\tThreads:\t1 thread: ") + (one_cpu.had_more() ? "the affinity mask allows 1 CPU" : "1 CPU usable");
    const CommandResult check = run_command(std::filesystem::current_path(), {"--check", "pyramid.txt"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_GT(count_of(check.out, "Stage "), 1) << check.out;
    EXPECT_EQ(count_of(check.out, line), count_of(check.out, "Stage ")) << check.out;
}

TEST_F(ThreadCount, AskedThreadsWithinTheCpusAreTaken) {
    const CommandResult asked = run_command(std::filesystem::current_path(), {"--check", "--threads", "1", parameter_file()});
    EXPECT_NE(asked.out.find("\tThreads:\t1 thread: asked\n"), std::string::npos) << asked.out;
}

TEST(ThreadCountUnderLimit, ARunThatFitsTheAddressSpaceLimitRunsOnFewerThreads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    // About 19 MiB of images, responses and buffers: eight threads' stacks
    // and arenas beside it pass 400000 KiB.
    write_file(dir.file("run.txt"), gravel_parameters("synthesize-image 256 256 n 0\n"));
    const long limit = 400000L * 1024;
    const CommandResult run = run_command(dir.path(), {"--threads", "8", "run.txt"}, -1, false, limit);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("out of memory"), std::string::npos) << run.out;
    // Room for four threads at most: with more CPUs than that, fewer threads, and why.
    const bool fewer = usable_cpus().count > 4;
    if (fewer) {
        // Eight asked for, as many as the CPUs allow when fewer.
        const std::string asked = std::to_string(std::min(usable_cpus().count, 8));
        EXPECT_NE(run.err.find("threads instead of " + asked + ": the address-space limit (ulimit -v) leaves room for "),
                  std::string::npos)
            << run.err;
    }
    const CommandResult check = run_command(dir.path(), {"--check", "--threads", "8", "run.txt"}, -1, false, limit);
    EXPECT_EQ(check.status, 0) << check.err;
    if (fewer) {
        EXPECT_NE(check.out.find("threads: the address-space limit (ulimit -v) leaves room for "), std::string::npos)
            << check.out;
    }
}
