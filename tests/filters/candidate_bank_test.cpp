// The pursuit's candidates: what they hold, and that their kernels are the
// generator's, the shipped bank's own among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include "filters/candidate_bank.h"
#include "filters/kernel_formulas.h"
#include "tests/support/test_support.h"

TEST(CandidateBank, GaborPairsAtTwelveOrientationsAndLines) {
    const std::vector<CandidateFilter> bank = candidate_bank(16);
    std::map<std::string, KernelWeights> kernels;
    for (const KernelWeights& k : candidate_kernels()) EXPECT_TRUE(kernels.emplace(k.name, k).second) << k.name;

    EXPECT_EQ(bank[0].entry.kernel, "intensity");
    EXPECT_EQ(bank[0].entry.bins, 16);
    EXPECT_EQ(bank[1].entry.kernel, "log_1.0");
    std::set<std::string> distinct;
    std::map<int, std::set<int>> gabor_degrees;  // scale index -> orientations with both parts
    for (const CandidateFilter& c : bank) {
        ASSERT_TRUE(kernels.count(c.entry.kernel)) << c.entry.kernel;
        const KernelWeights& k = kernels[c.entry.kernel];
        EXPECT_EQ(c.taps, k.rows * k.cols);
        EXPECT_EQ(c.reach, (1 << c.entry.scale_index) * (std::max(k.rows, k.cols) - 1) + 1) << c.description;
        EXPECT_TRUE(distinct.insert(std::to_string(c.entry.scale_index) + c.entry.kernel).second) << c.description;
        int period = 0;
        int degrees = 0;
        char part[4] = {};
        if (std::sscanf(c.entry.kernel.c_str(), "gabor_%3[a-z]_%d_%d", part, &period, &degrees) == 3 &&
            std::string(part) == "sin" && kernels.count(gabor_name(false, period, degrees)))
            gabor_degrees[c.entry.scale_index].insert(degrees);
    }
    // The seeds: the intensity, the Laplacian of sigma 1 and the fixed
    // bank's finest Gabor pairs.
    std::set<std::string> seeds;
    for (const CandidateFilter& c : bank)
        if (c.seed) seeds.insert(std::to_string(c.entry.scale_index) + " " + c.entry.kernel);
    std::set<std::string> expected_seeds = {"0 intensity", "0 log_1.0"};
    for (int degrees = 0; degrees < 180; degrees += 30)
        expected_seeds.insert({"0 " + gabor_name(false, 4, degrees), "0 " + gabor_name(true, 4, degrees)});
    EXPECT_EQ(seeds, expected_seeds);
    // Horizontal and vertical lines of 5 and 9 pixels, undilated and x2.
    for (const char* line : {"line_5_000", "line_5_090", "line_9_000", "line_9_090"})
        for (int scale_index = 0; scale_index <= 1; ++scale_index)
            EXPECT_TRUE(distinct.count(std::to_string(scale_index) + line)) << line << " x" << (1 << scale_index);
    for (int scale_index = 0; scale_index <= 3; ++scale_index) {
        std::set<int> expected;
        for (int d = 0; d < 180; d += 15) expected.insert(d);
        EXPECT_EQ(gabor_degrees[scale_index], expected) << scale_index;
    }
}

// The weights come from the project's own exp and sine, so they are the
// same on every machine; they are the formulas' values rounded to float.
TEST(CandidateBank, KernelsFollowTheirFormulas) {
    const KernelWeights sine = gabor_kernel(true, 4, 15);
    const double s = 0.35 * 4;
    const double a = 15 * std::numbers::pi / 180;
    ASSERT_EQ(sine.rows, 7);
    for (int row = -3; row <= 3; ++row)
        for (int col = -3; col <= 3; ++col) {
            const double x = col;
            const double y = -row;
            const double w = std::exp(-(x * x + y * y) / (2 * s * s)) *
                             std::sin(2 * std::numbers::pi * (x * std::cos(a) + y * std::sin(a)) / 4);
            const float got = sine.weights[(row + 3) * 7 + col + 3];
            EXPECT_NEAR(got, w, std::fabs(w) * 1.2e-7 + 1e-9) << row << " " << col;
        }
    EXPECT_EQ(gabor_kernel(false, 4, 90).weights[2 * 7 + 3], 0.0f);  // cos(pi / 2) a row up: no residue

    // A line: -1 2 -1 across, a Gaussian of h = 2 along its 9 pixels.
    const KernelWeights across_rows = line_kernel(9, true);
    const KernelWeights across_cols = line_kernel(9, false);
    ASSERT_EQ(across_rows.rows, 9);
    ASSERT_EQ(across_rows.cols, 3);
    ASSERT_EQ(across_cols.rows, 3);
    ASSERT_EQ(across_cols.cols, 9);
    for (int t = -4; t <= 4; ++t)
        for (int side = 0; side < 3; ++side) {
            const double w = (side == 1 ? 2.0 : -1.0) * std::exp(-(t * t) / 8.0);
            EXPECT_NEAR(across_rows.weights[(t + 4) * 3 + side], w, std::fabs(w) * 1.2e-7) << t << " " << side;
            EXPECT_EQ(across_cols.weights[side * 9 + t + 4], across_rows.weights[(t + 4) * 3 + side]) << t << " " << side;
        }
    EXPECT_EQ(across_rows.name, "line_9_090");
    EXPECT_EQ(across_cols.name, "line_9_000");
}

TEST(CandidateBank, ShippedKernelsAreAmongTheCandidates) {
    for (const KernelWeights& k : candidate_kernels()) {
        const std::string shipped = source_path("examples/filters/kernels/" + k.name + ".txt");
        if (std::filesystem::exists(shipped)) {
            EXPECT_EQ(kernel_file_text(k), read_file(shipped)) << k.name;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(source_path("examples/filters/kernels/gabor_cos_4_030.txt")));
}
