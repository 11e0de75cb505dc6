/*
 * Sorts responses through integer keys, then counts bins by searching for their boundaries instead
 * of binning each value. sort_responses must run before count_sorted_bins and keeps a pointer to
 * the caller's array, which must stay alive and unchanged until the counting is done. NaN has no
 * place in the order, so it is tallied apart and added to bin 0, where bin_index puts it.
 */
#include "histogram/sorted_responses.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "histogram/bin_rule.h"
#include "histogram/trimming.h"

namespace {

// A key whose unsigned order is the order of the floats (-0 just below +0).
inline uint32_t order_key(float value) {
    // Negative floats grow in bits as they fall in value, so flipping all bits reverses them: -1
    // becomes 0x407fffff, below 0xbf800000 for +1.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

inline float key_value(uint32_t key) { return std::bit_cast<float>(key & 0x80000000u ? key & 0x7fffffffu : ~key); }

// Least significant digit first, a byte per pass; a pass whose byte is the
// same for every key is skipped.
void radix_sort(std::vector<uint32_t>& keys, std::vector<uint32_t>& spare) {
    // Needs at least one key, since keys[0] is read below. One count serves all four passes
    // because reordering keys does not change it.
    const size_t n = keys.size();
    spare.resize(n);
    size_t histogram[4][256] = {};
    for (uint32_t key : keys)
        for (int d = 0; d < 4; ++d) ++histogram[d][(key >> (8 * d)) & 0xffu];
    for (int d = 0; d < 4; ++d) {
        size_t* h = histogram[d];
        if (h[(keys[0] >> (8 * d)) & 0xffu] == n) continue;
        // Counts become start offsets: 2, 0, 3 turn into 0, 2, 2. Filling upwards keeps equal
        // bytes in order, which later passes rely on.
        size_t start = 0;
        for (int b = 0; b < 256; ++b) {
            const size_t c = h[b];
            h[b] = start;
            start += c;
        }
        for (uint32_t key : keys) spare[h[(key >> (8 * d)) & 0xffu]++] = key;
        keys.swap(spare);
    }
}

}  // namespace

void sort_responses(const float* responses, size_t count, SortedResponses& sorted, std::vector<uint32_t>& keys) {
    sorted.responses = responses;
    sorted.count = count;
    sorted.not_a_number = 0;
    keys.clear();
    keys.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        if (std::isnan(responses[n]))
            ++sorted.not_a_number;
        else
            keys.push_back(order_key(responses[n]));
    }
    sorted.values.resize(keys.size());
    if (keys.empty()) return;
    std::vector<uint32_t> spare;
    radix_sort(keys, spare);
    for (size_t n = 0; n < keys.size(); ++n) sorted.values[n] = key_value(keys[n]);
}

void count_sorted_bins(const SortedResponses& sorted, float mark0, float unit, int32_t bins,
                       std::vector<int64_t>& counts) {
    // The search below needs bin numbers that never fall as values rise, which a unit that is not
    // positive does not give.
    if (!(unit > 0.0f)) {
        count_bins(sorted.responses, sorted.count, mark0, unit, bins, counts);
        return;
    }
    const float* first = sorted.values.data();
    const float* last = first + sorted.values.size();
    const float* begin = first;
    for (int32_t k = 0; k < bins - 1; ++k) {
        const float* end =
            std::partition_point(begin, last, [&](float v) { return bin_index(v, mark0, unit, bins) <= k; });
        counts[static_cast<size_t>(k)] = end - begin;
        begin = end;
    }
    counts[static_cast<size_t>(bins - 1)] = last - begin;
    // Added last, because the assignments above overwrite counts[0].
    counts[0] += static_cast<int64_t>(sorted.not_a_number);
}
