// A whole short run of the command with 1, 2 and 4 threads (and the
// default): every output file and every console line the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/command_runner.h"
#include "tests/support/test_support.h"

namespace {

// Runs the command on the same parameter file with different thread counts, each time in a folder
// of its own, and compares console text and output files byte for byte with those of the
// one-thread run. files_in collects a folder as a map from file name to contents, which makes two
// runs directly comparable. The last test covers thread counts that the command refuses.
std::string source_file(const std::string& relative) { return std::string(DORVANE_SOURCE_DIR) + "/" + relative; }

std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

}  // namespace

// Runs the parameter file (with its extra lines) with 1, 2 and 4 threads and the default.
void expect_the_same_for_any_threads(const std::string& extra) {
    // This function stays outside the unnamed namespace because set_sweep_run_test.cpp declares
    // and calls it too.
    TempDir dir;
    const std::filesystem::path root = dir.path();
    std::string textures;
    for (const char* name : {"grass", "brick", "gravel", "cork"})
        textures += " " + source_file(std::string("examples/textures/") + name + ".pgm") + " " + name + " " + name;
    // The extra lines come last so that they replace base values, as a second synthesize-image
    // does in the multiscale test.
    const std::string parameters = "input-image " + source_file("examples/textures/gravel.pgm") +
                                   "\nfilter-file " + source_file("examples/filters/bank_small.txt") + "\ninput-texture 4" + textures +
                                   "\ngreylevel 8\nsynthesize-image 32 32 n 0\nseed 5\n"
                                   "synthesize-para 3.0 1.005 3 2 0.0 0\nquelmar-para 20 1.05 1 1 0 1.05 4\n"
                                   "quelmar-seq-para 2 0\noutput-para 2 1\noutput-prefix out\n" + extra;

    std::map<std::string, std::string> first_files;
    std::string first_out;
    const std::vector<std::vector<std::string>> option_sets = {
        {"--threads", "1"}, {"--threads", "2"}, {"--threads", "4"}, {}};
    for (size_t run = 0; run < option_sets.size(); ++run) {
        const std::filesystem::path folder = root / ("run" + std::to_string(run));
        std::filesystem::create_directory(folder);
        write_file((folder / "run.txt").string(), parameters);
        std::vector<std::string> args = option_sets[run];
        args.push_back("run.txt");
        const CommandResult o = run_command(folder, args);
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : "default threads");
        ASSERT_EQ(o.status, 0) << o.err;
        std::map<std::string, std::string> files = files_in(folder);
        files.erase("run.txt");
        // The one-thread run is the reference. Requiring more than 5 files keeps the later
        // comparisons from passing on an almost empty folder.
        if (run == 0) {
            first_files = files;
            first_out = o.out;
            EXPECT_GT(first_files.size(), 5u);
            continue;
        }
        EXPECT_EQ(o.out, first_out);
        ASSERT_EQ(files.size(), first_files.size());
        // With equal counts checked first, a renamed file shows up as a missing name, for which
        // files[name] yields an empty string. Comparing inside EXPECT_TRUE keeps image bytes out
        // of the failure message.
        for (const auto& [name, bytes] : first_files) EXPECT_TRUE(files[name] == bytes) << name << " differs";
    }
}

TEST(ThreadsRun, EveryOutputIsTheSameForAnyNumberOfThreads) { expect_the_same_for_any_threads(""); }

TEST(ThreadsRun, AMultiscaleRunIsTheSameForAnyNumberOfThreads) {
    expect_the_same_for_any_threads("synthesize-image 65 63 n 0\npyramid-para 0 2 10\ngrey-refine-para 16 2 2\n");
}

TEST(ThreadsRun, AThreadCountThatIsNotAWholeNumberFromOneIsAUsageError) {
    TempDir dir;
    for (const char* count : {"0", "-2", "x", "3.5", "257", ""}) {
        // No run.txt is written here, so the refusal must come from the option alone. 257 lies
        // just past the upper limit.
        const CommandResult o = run_command(dir.path(), {"--threads", count, "run.txt"});
        EXPECT_EQ(o.status, 2) << count;
        EXPECT_NE(o.err.find("--threads takes a whole number from 1 to 256"), std::string::npos) << o.err;
    }
}
