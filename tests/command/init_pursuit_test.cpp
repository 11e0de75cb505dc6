// dorvane init --pursuit: the bank chosen for the texture, its files, its
// determinism and its failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command/init_parameter_file.h"
#include "filters/filter_bank.h"
#include "params/parameters.h"
#include "tests/support/command_runner.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The top-left 32 x 32 of brick: a texture the pursuit measures at its own
// size (too small to halve), in a fraction of a second.
std::string brick_corner() {
    const std::string brick = read_file(source_path("examples/textures/brick.pgm"));
    const std::string header = "P5\n128 128\n255\n";
    EXPECT_EQ(brick.substr(0, header.size()), header);
    std::string corner = "P5\n32 32\n255\n";
    for (int row = 0; row < 32; ++row) corner += brick.substr(header.size() + row * 128, 32);
    return corner;
}

// The files of a pursuit run in folder, its paths written as DIR.
std::string written(const TempDir& dir, const std::string& stem) {
    std::string all = read_file(dir.file(stem + ".txt")) + read_file(dir.file(stem + "_filters.txt"));
    for (const auto& kernel : fs::directory_iterator(dir.file(stem + "_filters")))
        all += kernel.path().filename().string() + "\n" + read_file(kernel.path().string());
    for (size_t at; (at = all.find(dir.path().string())) != std::string::npos;)
        all.replace(at, dir.path().string().size(), "DIR");
    return all;
}

}  // namespace

// One thread or four, the vector kernels or their portable twins: the same
// files. The choice itself is fixed here, so that a change of the pursuit
// (candidates, distance, schedule) is seen.
TEST(InitPursuit, TheSameBankForAnyThreadsAndTheChoiceFixed) {
    TempDir one;
    TempDir four;
    TempDir portable;
    for (TempDir* dir : {&one, &four, &portable}) {
        write_file(dir->file("corner.pgm"), brick_corner());
        if (dir == &portable) setenv("DORVANE_KERNELS", "portable", 1);
        CommandResult init = run_command(dir->path(), {"init", "corner.pgm", "c.txt", "--size", "32", "--pursuit",
                                                       "--tap-budget", "900", "--threads", dir == &four ? "4" : "1"});
        unsetenv("DORVANE_KERNELS");
        ASSERT_EQ(init.status, 0) << init.err;
        EXPECT_EQ(init.err, "");
        EXPECT_EQ(init.out.find("with entropy"), std::string::npos) << init.out;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir->path()), fs::directory_iterator()), 4);
    }
    EXPECT_EQ(written(one, "c"), written(four, "c"));
    EXPECT_EQ(written(one, "c"), written(portable, "c"));

    // The seeds, then the texture's own choice, two a round, until the
    // candidate of the largest distance no longer fits the 900 taps.
    const std::vector<std::string> expected = {
        "0 intensity.txt 8",       "0 log_1.0.txt 15",        "0 gabor_cos_4_000.txt 11", "0 gabor_sin_4_000.txt 11",
        "0 gabor_cos_4_030.txt 11", "0 gabor_sin_4_030.txt 11", "0 gabor_cos_4_060.txt 11", "0 gabor_sin_4_060.txt 11",
        "0 gabor_cos_4_090.txt 11", "0 gabor_sin_4_090.txt 11", "0 gabor_cos_4_120.txt 11", "0 gabor_sin_4_120.txt 11",
        "0 gabor_cos_4_150.txt 11", "0 gabor_sin_4_150.txt 11", "0 grad_y.txt 15",          "0 line_9_000.txt 15",
        "0 grad_x.txt 15",         "1 grad_y.txt 15",         "0 line_5_000.txt 15",      "1 line_5_000.txt 15",
        "2 grad_y.txt 15",         "3 grad_y.txt 15",         "1 line_9_090.txt 15",      "0 line_5_090.txt 15",
        "1 grad_x.txt 15",         "0 log_0.5.txt 15",        "2 grad_x.txt 15",          "3 grad_x.txt 15",
        "0 line_9_090.txt 15",     "1 line_5_090.txt 15",     "1 gabor_cos_4_000.txt 11"};
    EXPECT_EQ(filter_list_entries(one.file("c_filters.txt")), expected);

    // The list loads as it stands, its comments after the entries unread;
    // every kernel is in the folder beside it.
    Parameters p;
    ASSERT_EQ(read_parameters(one.file("c.txt").c_str(), p), 0);
    EXPECT_EQ(p.filter_file, one.file("c_filters.txt"));
    FilterBank bank;
    ConsoleCapture capture;
    ASSERT_EQ(load_filter_bank(p.filter_file.c_str(), bank), static_cast<int>(expected.size()));
    const std::string console = capture.take();
    EXPECT_NE(console.find("DEFAULT structure .... 10 levels loaded"), std::string::npos) << console;
    for (const Filter& filter : bank.filters) EXPECT_EQ(fs::path(filter.name).parent_path(), one.file("c_filters"));
    release_filter_bank(bank);
    const std::string list = read_file(one.file("c_filters.txt"));
    EXPECT_NE(list.find("#  14  seed "), std::string::npos) << list;
    EXPECT_NE(list.find("#  15  0."), std::string::npos) << list;
    EXPECT_NE(read_file(one.file("c.txt")).find(" --pursuit --tap-budget 900\n"), std::string::npos);

    CommandResult run = run_command(one.path(), {"c.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(InitPursuit, ExplainPrintsEveryRound) {
    TempDir dir;
    write_file(dir.file("corner.pgm"), brick_corner());
    CommandResult init =
        run_command(dir.path(), {"init", "corner.pgm", "c.txt", "--size", "32", "--explain", "--tap-budget", "750"});
    ASSERT_EQ(init.status, 0) << init.err;
    for (const char* text : {"Filter pursuit for ", "Round 1: 11 sweeps", "Round 2: 11 sweeps",
                             "  added gradient across rows, step 1 and horizontal line, 9 long: 16 filters, 668 taps\n",
                             "  stopped: the budget of 750 taps is reached: ", "\nChose "})
        EXPECT_NE(init.out.find(text), std::string::npos) << text << "\n" << init.out;
    EXPECT_EQ(init.out.find("with entropy"), std::string::npos) << init.out;
}

// Failures are errors with their reason, exit status 1, and no file left.
TEST(InitPursuit, FailuresLeaveNothing) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--size", "12"}, "the pursuit needs a texture and a result of at least 16 x 16 pixels"},
        {{"--size", "32", "--tap-budget", "600"}, "a budget of 600 taps admits not even the seeds (638 taps)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        write_file(dir.file("corner.pgm"), brick_corner());
        std::vector<std::string> args = {"init", "corner.pgm", "c.txt", "--pursuit"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CommandResult init = run_command(dir.path(), args);
        EXPECT_EQ(init.status, 1);
        EXPECT_NE(init.err.find(c.message), std::string::npos) << init.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }

    // A write that fails on the parameter file, the largest, takes the
    // chosen kernels and their folder back with it.
    TempDir dir;
    write_file(dir.file("corner.pgm"), brick_corner());
    const std::vector<std::string> args = {"init", "corner.pgm", "c.txt", "--size", "32", "--pursuit",
                                           "--tap-budget", "700"};
    ASSERT_EQ(run_command(dir.path(), args).status, 0);
    const long limit = static_cast<long>(fs::file_size(dir.file("c.txt"))) - 1;
    ASSERT_GT(limit, static_cast<long>(fs::file_size(dir.file("c_filters.txt"))));
    for (const char* name : {"c.txt", "c_filters.txt"}) fs::remove(dir.file(name));
    fs::remove_all(dir.file("c_filters"));
    CommandResult failed = run_command(dir.path(), args, limit);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("File too large"), std::string::npos) << failed.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // Without --force the kernels' folder is not replaced either.
    fs::create_directory(dir.file("c_filters"));
    CommandResult taken = run_command(dir.path(), args);
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("c_filters' exists; give --force"), std::string::npos) << taken.err;
}

// --force over an earlier choice: the folder holds exactly the new bank's
// kernels, and what a user put there besides (a file of another name, a
// link named like a kernel, a folder) stays, the link's target untouched.
TEST(InitPursuit, ForceLeavesExactlyTheChosenKernels) {
    TempDir dir;
    TempDir elsewhere;
    write_file(dir.file("corner.pgm"), brick_corner());
    std::vector<std::string> args = {"init", "corner.pgm", "c.txt", "--size", "32", "--pursuit", "--tap-budget", "900"};
    ASSERT_EQ(run_command(dir.path(), args).status, 0);
    const auto named_kernels = [&] {
        std::set<std::string> named;
        for (const std::string& entry : filter_list_entries(dir.file("c_filters.txt")))
            named.insert(entry.substr(entry.find(' ') + 1, entry.rfind(' ') - entry.find(' ') - 1));
        return named;
    };
    const std::set<std::string> before = named_kernels();
    const fs::path kernels = dir.file("c_filters");
    write_file((kernels / "notes.txt").string(), "mine");
    write_file(elsewhere.file("gabor_sin_4_045.txt"), "theirs");
    fs::create_symlink(elsewhere.file("gabor_sin_4_045.txt"), kernels / "gabor_sin_4_045.txt");
    fs::create_directory(kernels / "log_2.0.txt");

    args.back() = "700";
    args.push_back("--force");
    CommandResult again = run_command(dir.path(), args);
    ASSERT_EQ(again.status, 0) << again.err;
    const std::set<std::string> named = named_kernels();
    ASSERT_FALSE(std::includes(named.begin(), named.end(), before.begin(), before.end()));
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kernels)) present.insert(entry.path().filename().string());
    std::set<std::string> expected = named;
    expected.insert({"notes.txt", "gabor_sin_4_045.txt", "log_2.0.txt"});
    EXPECT_EQ(present, expected);
    EXPECT_EQ(read_file(elsewhere.file("gabor_sin_4_045.txt")), "theirs");

    // A link in the folder's place is not followed, not even with --force.
    fs::remove_all(kernels);
    fs::create_directory_symlink(elsewhere.path(), kernels);
    CommandResult linked = run_command(dir.path(), args);
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("c_filters' is a symbolic link"), std::string::npos) << linked.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
}

TEST(InitPursuit, UsageErrors) {
    InitSettings s;
    std::string error;
    ASSERT_TRUE(parse_init_arguments({"t.pgm", "p.txt", "--explain", "--tap-budget", "500", "--distance-bound",
                                      "0.1", "--threads", "3"},
                                     s, error))
        << error;
    EXPECT_TRUE(s.pursuit && s.explain);
    EXPECT_EQ(s.pursuit_taps, 500);
    EXPECT_EQ(s.pursuit_bound, 0.1f);
    EXPECT_EQ(s.threads, 3);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"t.pgm", "p.txt", "--tap-budget", "500"},
             {"t.pgm", "p.txt", "--pursuit", "--tap-budget", "0"},
             {"t.pgm", "p.txt", "--pursuit", "--distance-bound", "1.5"},
             {"t.pgm", "p.txt", "--pursuit", "--distance-bound", "nan"},
             {"t.pgm", "p.txt", "--threads", "0"}}) {
        InitSettings r;
        error.clear();
        EXPECT_FALSE(parse_init_arguments(args, r, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

// SIGINT in the middle of the pursuit: the status of a stopped run, nothing
// written beside the texture, and the pursuit's own folder gone.
TEST(InitPursuit, SigintStopsItAndLeavesNothing) {
    TempDir dir;
    TempDir temporary;
    TempDir logs;
    fs::copy_file(source_path("examples/textures/brick.pgm"), dir.file("brick.pgm"));
    const std::string binary = dorvane_command();
    const pid_t child = fork();
    if (child == 0) {
        FILE* out = std::freopen("/dev/null", "w", stdout);
        FILE* err = std::freopen(logs.file("init.err").c_str(), "w", stderr);
        if (out && err && setenv("TMPDIR", temporary.path().c_str(), 1) == 0 && chdir(dir.path().c_str()) == 0)
            execl(binary.c_str(), binary.c_str(), "init", "brick.pgm", "b.txt", "--pursuit", "--threads", "1",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once the candidates are written the pursuit is under way.
    const auto started = [&] {
        for (const auto& entry : fs::directory_iterator(temporary.path()))
            if (fs::exists(entry.path() / "candidates.txt")) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!started() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(child, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    const std::string err = read_file(logs.file("init.err"));
    EXPECT_NE(err.find("stopped by a signal"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
