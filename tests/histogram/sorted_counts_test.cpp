// The bin placement's counts found on sorted responses, held to the rule
// that recounts every response: the same counts for any bins, the same
// trimmed ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "histogram/sorted_responses.h"
#include "histogram/trimming.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

struct Responses {
    std::string what;
    std::vector<float> values;
};

// Families of responses a texture gives, and ones chosen to break a search
// that is not exactly the bin rule.
std::vector<Responses> response_families() {
    // The seed is fixed and the families draw from this one generator in turn, so adding or moving
    // a family changes the values of those after it. The standard leaves the algorithms of the
    // distributions open, so values can differ between standard libraries.
    std::mt19937 random(20261224);
    std::vector<Responses> families;
    auto add = [&](const std::string& what, auto make, size_t count) {
        Responses r{what, {}};
        for (size_t n = 0; n < count; ++n) r.values.push_back(make(n));
        families.push_back(r);
    };
    std::normal_distribution<float> normal(0.0f, 3.0f);
    add("normal", [&](size_t) { return normal(random); }, 4096);
    std::cauchy_distribution<float> cauchy(0.0f, 1.0f);
    add("heavy tails", [&](size_t) { return cauchy(random); }, 4096);
    // Responses of grey levels: few distinct values, many ties.
    std::uniform_int_distribution<int> level(0, 7);
    // The eight values -0.875 to 0.875 are exact floats, and the bin set {-0.875, 0.25, 8} below
    // puts each of them in the middle of its own bin.
    add("grey levels", [&](size_t) { return static_cast<float>(level(random)) * 0.25f - 0.875f; }, 3000);
    // Every value at a bin edge of unit 0.1 from 0 (k + 0.5) 0.1, and the floats
    // either side of it.
    add("at the edges", [&](size_t n) {
        // Each run of three n shares one k: the edge, the float below it, the float above it. A
        // search that is off by a single float miscounts here. The 360 values go through the 40
        // edges three times.
        const float edge = static_cast<float>((static_cast<double>(n / 3 % 40) + 0.5) * 0.1);
        return n % 3 == 0 ? edge : std::nextafter(edge, n % 3 == 1 ? -inf : inf);
    }, 360);
    // From 2^-140, which a float holds only as a subnormal, up to 2^120, still below the largest
    // float.
    std::uniform_int_distribution<int> exponent(-140, 120);
    add("huge spreads", [&](size_t n) {
        return static_cast<float>((n % 2 ? -1.0 : 1.0) * std::ldexp(1.0, exponent(random)));
    }, 2000);
    add("infinities, zeros of both signs and not a number", [&](size_t n) {
        // Ten special values, 50 times each. The two NaNs differ in their sign bit, so an order
        // taken from the bit patterns alone could put them at opposite ends; 1e-45f is the
        // smallest subnormal.
        const float special[] = {inf, -inf, 0.0f, -0.0f, nan_value, -nan_value, 1.0f, -1.0f, 1e-45f, -1e-45f};
        return special[n % 10];
    }, 500);
    add("one value", [](size_t) { return 2.5f; }, 100);
    add("none", [](size_t) { return 0.0f; }, 0);
    return families;
}

struct Bins {
    float mark0, unit;
    int32_t bins;
};

}  // namespace

TEST(SortedCounts, EqualRecountingForAnyBins) {
    // Besides ordinary bins: units of about one float step, zero units of both signs, a negative
    // unit, a single bin, and infinite or NaN marks and units. No search may assume that the bin
    // number rises with the response.
    const Bins bin_sets[] = {
        {-9.0f, 0.75f, 24},   {0.0f, 0.1f, 40},     {0.05f, 0.1f, 40},   {-1.0f, 1e-7f, 15},
        {-3e38f, 1e37f, 64},  {0.0f, 1e-45f, 11},   {-0.875f, 0.25f, 8}, {2.5f, 1.0f, 1},
        {0.0f, 0.0f, 9},      {0.0f, -0.0f, 9},     {3.0f, -0.5f, 12},   {0.0f, nan_value, 5},
        {0.0f, inf, 5},       {inf, 1.0f, 5},       {-inf, 1.0f, 5},     {nan_value, 1.0f, 5},
    };
    // Shared by all families, so a shorter one is sorted with a buffer left over from a longer
    // one, and the last family is empty.
    std::vector<uint32_t> keys;
    for (const Responses& family : response_families()) {
        SortedResponses sorted;
        sort_responses(family.values.data(), family.values.size(), sorted, keys);
        // A NaN fails this comparison, so the NaNs have to be kept out of values and yet be
        // counted as count_bins counts them.
        for (size_t n = 1; n < sorted.values.size(); ++n) ASSERT_LE(sorted.values[n - 1], sorted.values[n]);
        for (const Bins& b : bin_sets) {
            std::vector<int64_t> expected(static_cast<size_t>(b.bins)), found(static_cast<size_t>(b.bins));
            count_bins(family.values.data(), family.values.size(), b.mark0, b.unit, b.bins, expected);
            count_sorted_bins(sorted, b.mark0, b.unit, b.bins, found);
            EXPECT_EQ(found, expected) << family.what << ": mark0 " << b.mark0 << " unit " << b.unit << " bins "
                                       << b.bins;
        }
    }
}

TEST(SortedCounts, TrimmingGivesTheRangesOfRecounting) {
    // From the range of the responses, as the bins are placed; families
    // whose range is not finite still give the same (meaningless) bins.
    const int32_t bin_counts[] = {4, 15, 32};
    std::vector<uint32_t> keys;
    for (const Responses& family : response_families()) {
        if (family.values.empty()) continue;
        // Comparisons with a NaN are false, so NaN responses leave the range as it is and lo and
        // hi are numbers or infinities.
        float lo = 1000.0f, hi = -10000.0f;
        for (float v : family.values) {
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        SortedResponses sorted;
        sort_responses(family.values.data(), family.values.size(), sorted, keys);
        for (int32_t bins : bin_counts) {
            SCOPED_TRACE(family.what + ", " + std::to_string(bins) + " bins");
            // A tenth of the average count per bin: 100 responses in 4 bins give 2.5. It is
            // computed in double and rounded once.
            const float threshold = static_cast<float>(0.1 * static_cast<double>(family.values.size()) / bins);
            std::vector<float> mark_expected(static_cast<size_t>(bins)), mark_found(static_cast<size_t>(bins));
            std::vector<int64_t> counts_expected(static_cast<size_t>(bins)), counts_found(static_cast<size_t>(bins));
            float unit_expected = 0, unit_found = 0;
            TrimmedRange expected = trim_range(family.values.data(), family.values.size(), bins, threshold, lo, hi,
                                               mark_expected.data(), unit_expected, counts_expected);
            TrimmedRange found = trim_sorted_range(sorted, bins, threshold, lo, hi, mark_found.data(), unit_found,
                                                   counts_found);
            EXPECT_EQ(found.passes, expected.passes);
            // Compared as bit patterns, because a NaN is not equal to itself and would fail a
            // plain comparison even when both sides agree. It also tells 0 from -0.
            EXPECT_EQ(std::bit_cast<uint32_t>(found.lo), std::bit_cast<uint32_t>(expected.lo));
            EXPECT_EQ(std::bit_cast<uint32_t>(found.hi), std::bit_cast<uint32_t>(expected.hi));
            EXPECT_EQ(std::bit_cast<uint32_t>(unit_found), std::bit_cast<uint32_t>(unit_expected));
            for (int32_t k = 0; k < bins; ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(mark_found[k]), std::bit_cast<uint32_t>(mark_expected[k])) << k;
            EXPECT_EQ(counts_found, counts_expected);
        }
    }
}
