// A whole run with the sweep over sets: every output and console line the
// same on any number of threads, and the settings echo says which sweep.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/command_runner.h"
#include "tests/support/test_support.h"

void expect_the_same_for_any_threads(const std::string& extra);

TEST(SetSweepRun, EveryOutputIsTheSameForAnyNumberOfThreads) { expect_the_same_for_any_threads("sweep-form 1\n"); }

TEST(SetSweepRun, AMultiscaleRunIsTheSameForAnyNumberOfThreads) {
    expect_the_same_for_any_threads("sweep-form 1\nsynthesize-image 65 63 n 0\npyramid-para 0 2 10\n");
}

// The check names the sweep and times it on a sample of its own (up to 128
// x 128, where the sequential sweep's sample is 32 x 32), in silence.
TEST(SetSweepRun, TheCheckNamesAndTimesTheSweepOverSets) {
    TempDir dir;
    const std::string source = DORVANE_SOURCE_DIR;
    write_file(dir.file("run.txt"), "input-image " + source + "/examples/textures/gravel.pgm\nfilter-file " + source +
                                        "/examples/filters/bank_small.txt\ninput-texture 1 " + source +
                                        "/examples/textures/gravel.pgm g g\ngreylevel 8\nsynthesize-image 48 40 n 0\n"
                                        "output-prefix out\nsweep-form 1\n");
    const CommandResult o = run_command(dir.path(), {"--check", "run.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Each sweep draws sets of independent pixels at once (sweep form 1)."), std::string::npos);
    EXPECT_NE(o.out.find("Sweep path:\tsets of independent pixels (sweep-form 1): "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("timed sweeps of a 48 x 40 sample)"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Doing one sweep"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("DONE with"), std::string::npos) << o.out;
}
