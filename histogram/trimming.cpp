/*
 * Narrows one filter's range on one texture until both end bins hold at least the threshold or the
 * passes run out. Each pass lays marks over the range, counts the responses into bins, then moves
 * a sparse end inwards by reading those counts. One template holds this loop and takes the
 * counting step as a callable, so the two public entry points differ only in how the counts are
 * filled.
 */
#include "histogram/trimming.h"

#include "histogram/bin_rule.h"
#include "histogram/sorted_responses.h"
#include "host/interrupt.h"

void spread_marks(float* mark, int32_t bins, float lo, float hi) {
    const double width = static_cast<double>(hi) - static_cast<double>(lo);
    // The last mark lies one unit below hi, not on it: lo = 0, hi = 10 and bins = 5 give 0, 2, 4,
    // 6, 8.
    for (int32_t k = 0; k < bins; ++k)
        mark[k] = static_cast<float>(static_cast<double>(lo) + static_cast<double>(k) * width / static_cast<double>(bins));
}

void count_bins(const float* values, size_t count, float mark0, float unit, int32_t bins, std::vector<int64_t>& counts) {
    for (int32_t k = 0; k < bins; ++k) counts[static_cast<size_t>(k)] = 0;
    // The bin rule clamps, so responses outside the range land in the end bins, which fill up as
    // the range shrinks.
    for (size_t n = 0; n < count; ++n) ++counts[static_cast<size_t>(bin_index(values[n], mark0, unit, bins))];
}

namespace {

// The counts as the floats the passes work with.
inline float count_at(const std::vector<int64_t>& counts, int32_t k) {
    return static_cast<float>(counts[static_cast<size_t>(k)]);
}

// The amount by which an end moves into bin k, which holds the rest of the
// threshold: 0.05 (T - cum) unit / c_k.
inline double partial_step(float threshold, float cum, float unit, float bin_count) {
    // The divisor is never zero: a step is taken only when cum is at most the threshold and cum +
    // bin_count exceeds it. With T = 10, cum = 4, unit = 2 and 20 responses in the bin, it is 0.05
    // * 6 * 2 / 20 = 0.03.
    return 0.05 * (static_cast<double>(threshold) - static_cast<double>(cum)) * static_cast<double>(unit) /
           static_cast<double>(bin_count);
}

// The passes, with count_pass(mark0, unit) filling counts for the bins of
// a pass.
template <typename CountPass>
TrimmedRange trim_passes(CountPass count_pass, int32_t bins, float threshold, float lo, float hi, float* mark,
                         float& unit, std::vector<int64_t>& counts) {
    const double t = static_cast<double>(threshold);
    TrimmedRange range;
    for (int32_t pass = 1; pass <= max_trimming_passes; ++pass) {
        poll_interrupt();  // a pass counts every pixel of a texture
        range.passes = pass;
        spread_marks(mark, bins, lo, hi);
        unit = static_cast<float>((static_cast<double>(hi) - static_cast<double>(lo)) / static_cast<double>(bins));
        count_pass(mark[0], unit);

        const float first = count_at(counts, 0);
        const float last = count_at(counts, bins - 1);
        // Both ends are judged and moved from this pass's counts, so a moved lo affects the high
        // end only in the next pass.
        const bool again = first < threshold || last < threshold;
        if (first < threshold) {
            float cum = first;
            for (int32_t k = 1; k <= bins - 1; ++k) {
                const float c = count_at(counts, k);
                if (static_cast<double>(cum) + static_cast<double>(c) > t) {
                    lo = static_cast<float>(static_cast<double>(lo) + partial_step(threshold, cum, unit, c));
                    lo = static_cast<float>(static_cast<double>(lo) + 0.0005 * static_cast<double>(unit));
                    break;
                }
                // Even with bin k the end does not exceed the threshold, so the range gives the
                // bin up whole.
                lo = static_cast<float>(static_cast<double>(lo) + static_cast<double>(unit));
                cum = static_cast<float>(static_cast<double>(cum) + static_cast<double>(c));
            }
        }
        if (last < threshold) {
            float cum = last;
            // Bin 0 is not visited, so hi passes over at most bins - 2 whole bins in one pass.
            for (int32_t k = bins - 2; k >= 1; --k) {
                const float c = count_at(counts, k);
                if (static_cast<double>(cum) + static_cast<double>(c) > t) {
                    hi = static_cast<float>(static_cast<double>(hi) - partial_step(threshold, cum, unit, c));
                    hi = static_cast<float>(static_cast<double>(hi) - 0.0005 * static_cast<double>(unit));
                    break;
                }
                hi = static_cast<float>(static_cast<double>(hi) - static_cast<double>(unit));
                cum = static_cast<float>(static_cast<double>(cum) + static_cast<double>(c));
            }
        }
        if (!again) break;
    }
    range.lo = lo;
    range.hi = hi;
    return range;
}

}  // namespace

TrimmedRange trim_range(const float* responses, size_t count, int32_t bins, float threshold, float lo, float hi,
                        float* mark, float& unit, std::vector<int64_t>& counts) {
    // counts is captured by reference because trim_passes reads the same vector right after the
    // call.
    return trim_passes([&](float mark0, float u) { count_bins(responses, count, mark0, u, bins, counts); }, bins,
                       threshold, lo, hi, mark, unit, counts);
}

TrimmedRange trim_sorted_range(const SortedResponses& responses, int32_t bins, float threshold, float lo, float hi,
                               float* mark, float& unit, std::vector<int64_t>& counts) {
    return trim_passes([&](float mark0, float u) { count_sorted_bins(responses, mark0, u, bins, counts); }, bins,
                       threshold, lo, hi, mark, unit, counts);
}
