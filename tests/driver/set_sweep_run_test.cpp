// A whole run with the sweep over sets: every output and console line the
// same on any number of threads, and the settings echo says which sweep.
#include <gtest/gtest.h>

#include <string>

void expect_the_same_for_any_threads(const std::string& extra);

TEST(SetSweepRun, EveryOutputIsTheSameForAnyNumberOfThreads) { expect_the_same_for_any_threads("sweep-form 1\n"); }

TEST(SetSweepRun, AMultiscaleRunIsTheSameForAnyNumberOfThreads) {
    expect_the_same_for_any_threads("sweep-form 1\nsynthesize-image 65 63 n 0\npyramid-para 0 2 10\n");
}
