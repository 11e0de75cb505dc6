/*
 * Checks the bisection that finds a tail exponent and the reweighted histogram built from it.
 * emphasize_tail reports on two channels, so the tests hold a ConsoleCapture for the numbers and
 * gtest's stdout capture for the headings, both started before the call. Expected texts are
 * compared whole or by counting the Start= lines, one for each midpoint tried.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "histogram/tail.h"
#include "tests/support/test_support.h"

namespace {

// Overlapping matches count too, because the search resumes one character after each hit.
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

Filter histogram_filter(std::vector<float> hist) {
    Filter filter;
    filter.bins = static_cast<int32_t>(hist.size());
    filter.target_hist = std::move(hist);
    return filter;
}

}  // namespace

TEST(TailEmphasis, FiveBinsFactorTwoSolvesAtTheFirstMidpoint) {
    Filter filter = histogram_filter({0.2f, 0.2f, 0.2f, 0.2f, 0.2f});
    ConsoleCapture console;
    testing::internal::CaptureStdout();
    emphasize_tail(filter, 2.0f, 0.0001f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.take(),
              "Tail bin: 2.00000000 center bin: 0.50000000 factor: 2.000000 epsilon: 0.000100\n"
              "Start=0.000000 mid=1.000000 end=2.000000 fun = 0.0000000000 0.0001000000\n"
              "mid=1.0000000000 fun = 0.0000000000 0.0001000000\n"
              "3.000000 2.000000 1.500000 2.000000 3.000000 "
              "0.2609 0.1739 0.1304 0.1739 0.2609 ");
    EXPECT_EQ(out, "Emphasizing the tail with factor 2.0000\n\nTailed version: \n\t\n");
    // Each weight is 1 + d^x, with d the distance from the centre bin, taken as 0.5 at the centre
    // itself. At x = 1 the tail gets 1 + 2 = 3 and the centre 1.5, a ratio of exactly 2; dividing
    // by the sum 11.5 normalises them.
    const double weights[5] = {3, 2, 1.5, 2, 3};
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(filter.target_hist[j], weights[j] / 11.5, 1e-7) << j;
}

TEST(TailEmphasis, NineBinsTakeSixteenBisectionLines) {
    ConsoleCapture console;
    // The 16th midpoint of 0 to 2 is a multiple of 1/32768, here 19837/32768, which a float holds
    // exactly.
    EXPECT_EQ(tail_exponent(9, 2.0f, 0.0001f), 0.605377197265625f);
    const std::string text = console.take();
    EXPECT_EQ(count_of(text, "Start="), 16);
    EXPECT_NE(text.find("Start=0.000000 mid=1.000000 end=2.000000 fun = 2.0000000000 0.0001000000\n"
                        "Start=0.000000 mid=0.500000 end=1.000000 "),
              std::string::npos);
}

TEST(TailEmphasis, FactorOfOneOrLessReturnsZeroSilently) {
    for (float factor : {1.0f, 0.5f, -3.0f}) {
        ConsoleCapture console;
        EXPECT_EQ(tail_exponent(9, factor, 0.0001f), 0.0f);
        EXPECT_EQ(console.take(), "");
    }
}

TEST(TailEmphasis, BisectionThatCannotMeetEpsilonIsBoundedAndLeavesTheHistogram) {
    struct Case {
        std::vector<float> hist;
        float epsilon;
    };
    // epsilon 0 is never met; with one or two bins |g| stays above factor - 1.
    const Case cases[] = {{{0.1f, 0.2f, 0.4f, 0.2f, 0.1f}, 0.0f}, {{0.5f, 0.5f}, 0.01f}, {{1.0f}, 0.01f}};
    // With five bins and factor 2 the first midpoint already gives g = 0, yet epsilon 0 runs to
    // the bound: the comparison with epsilon is strict.
    for (const Case& c : cases) {
        Filter filter = histogram_filter(c.hist);
        ConsoleCapture console;
        testing::internal::CaptureStdout();
        emphasize_tail(filter, 2.0f, c.epsilon);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string text = console.take();
        EXPECT_EQ(count_of(text, "Start="), 1 + tail_max_halvings) << c.hist.size();
        EXPECT_NE(text.find("Tail bisection stopped after 200 halvings"), std::string::npos);
        EXPECT_NE(text.find("The tail of this histogram is not emphasized.\n"), std::string::npos);
        EXPECT_EQ(out, "Emphasizing the tail with factor 2.0000\n");
        // Exact equality, since giving up must not even renormalise the bins.
        EXPECT_EQ(filter.target_hist, c.hist);
    }
}
