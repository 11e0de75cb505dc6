/*
 * Sorts each image's pixels into a table of distinct values with their rank fractions, then maps
 * pixels through such a table. Both tables are built before either image is mapped, because their
 * sizes decide which image, if any, is moved onto the other's levels.
 */
#include "tools/measure/grey_ranks.h"

#include <algorithm>

namespace {

struct GreyLevels {
    std::vector<int32_t> values;      // distinct, ascending
    std::vector<double> mid_rank;     // of each value
    std::vector<double> cumulative;   // share of pixels at or below each value
};

GreyLevels grey_levels(const std::vector<int32_t>& pixels) {
    std::vector<int32_t> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    GreyLevels levels;
    const double total = double(sorted.size());
    size_t start = 0;
    while (start < sorted.size()) {
        size_t end = start;
        while (end < sorted.size() && sorted[end] == sorted[start]) ++end;
        levels.values.push_back(sorted[start]);
        // For pixels 3, 3, 3, 7 the mid-ranks are 0.375 and 0.875, and the cumulative shares 0.75
        // and 1.
        levels.mid_rank.push_back((double(start) + 0.5 * double(end - start)) / total);
        levels.cumulative.push_back(double(end) / total);
        start = end;
    }
    return levels;
}

// Binary search for an exact match: value must occur in levels, as it does when the table was
// built from the same pixels.
size_t level_of(const GreyLevels& levels, int32_t value) {
    return size_t(std::lower_bound(levels.values.begin(), levels.values.end(), value) - levels.values.begin());
}

std::vector<double> own_ranks(const std::vector<int32_t>& pixels, const GreyLevels& levels) {
    std::vector<double> ranks(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) ranks[i] = levels.mid_rank[level_of(levels, pixels[i])];
    return ranks;
}

std::vector<double> ranks_on_coarser(const std::vector<int32_t>& pixels, const GreyLevels& own,
                                     const GreyLevels& coarser) {
    std::vector<double> fraction_of_level(own.values.size());
    for (size_t v = 0; v < own.values.size(); ++v) {
        // With four equally frequent values against two, mid-ranks 0.125, 0.375, 0.625, 0.875 meet
        // cumulative shares 0.5 and 1, so the values join levels 0, 0, 1, 1 and take 0.25, 0.25,
        // 0.75, 0.75.
        auto reach = std::lower_bound(coarser.cumulative.begin(), coarser.cumulative.end(), own.mid_rank[v]);
        // The last cumulative share is exactly 1, so a level is found; the clamp keeps the index
        // in range regardless. It needs a non-empty coarser table, which the caller's flat test
        // ensures.
        size_t j = std::min(size_t(reach - coarser.cumulative.begin()), coarser.values.size() - 1);
        fraction_of_level[v] = coarser.mid_rank[j];
    }
    std::vector<double> ranks(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) ranks[i] = fraction_of_level[level_of(own, pixels[i])];
    return ranks;
}

}  // namespace

RankedPair common_grey_ranks(const std::vector<int32_t>& first, const std::vector<int32_t>& second) {
    const GreyLevels a = grey_levels(first);
    const GreyLevels b = grey_levels(second);
    RankedPair ranked;
    // One level carries no boundary to share: a flat image stays flat and the
    // other keeps its structure, so that a flat result is far, not equal.
    const bool either_flat = a.values.size() <= 1 || b.values.size() <= 1;
    // With equal level counts neither image is coarser, so both keep their own ranks even if their
    // level shares differ.
    if (a.values.size() == b.values.size() || either_flat) {
        ranked.first = own_ranks(first, a);
        ranked.second = own_ranks(second, b);
    } else if (a.values.size() > b.values.size()) {
        ranked.first = ranks_on_coarser(first, a, b);
        ranked.second = own_ranks(second, b);
    } else {
        ranked.first = own_ranks(first, a);
        ranked.second = ranks_on_coarser(second, b, a);
    }
    return ranked;
}
