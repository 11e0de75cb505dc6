// The energies of the crossing-count forms: per bin the terms of the
// counts around its own (a window of 32), the keyed term cache beyond.
#pragma once

#include "sampler/kernels/crossing_counts.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

inline bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lanes lane ... lane + n - 1 of term, the terms of bin b at the levels r
// ... r + n - 1 counted from terms' origin, to their places in terms
// (((r / 8) x bins + b) x 8 + r mod 8).
inline void store_lanes(float* terms, int32_t bins, int32_t b, int32_t r, int32_t n, F8 term, int32_t lane) {
    float values[8];
    store(values, term);
    for (int32_t j = 0; j < n; ++j, ++r)
        terms[(static_cast<size_t>(r / 8) * static_cast<size_t>(bins) + static_cast<size_t>(b)) * 8 + r % 8] =
            values[lane + j];
}

// The terms of the counts new_first ... new_first + 31 into the bin's
// near_slots slots (n & 31), keeping those already held.
constexpr int32_t near_slots = 32;

void refill_near(float* near, int32_t& held_first, float& held_target, int32_t new_first, float target,
                 const TermCache& first, int32_t b, size_t slot_span) {
    TermCache cache = first;
    cache.entry += static_cast<size_t>(b) * slot_span;
    // The counts not held form one run: below the held ones or above them.
    int32_t low = new_first;
    int32_t high = new_first + near_slots;
    if (same_float(held_target, target) && held_first != INT32_MIN) {
        if (held_first >= new_first && held_first < high)
            high = held_first;
        else if (held_first < new_first && held_first + near_slots > new_first)
            low = held_first + near_slots;
    }
    for (int32_t n = low; n < high; ++n) near[n & (near_slots - 1)] = cache.at(static_cast<double>(n), target);
    held_first = new_first;
    held_target = target;
}

// energy[g] += the filter's terms in bin order, eight levels at a time,
// for the levels from g_begin below g_end. The local count of level g in
// bin b is local[b] + crossing[b][g] - crossing[b+1][g]. With Store the
// terms go to terms instead, at ((r / 8) x bins + b) x 8 + r mod 8 for r =
// g - origin, for another thread to add in bank order; energy is not
// touched.
template <bool Store>
__attribute__((noinline)) void add_energies(Filter& f, FilterScratch& s, int32_t levels, float power, float* energy,
                                            float* terms, int32_t g_begin, int32_t g_end, int32_t origin) {
    const int32_t bins = f.bins;
    const int32_t stride = s.plan.level_stride;
    const int32_t* crossing = crossing_row(s, 0, 0);
    const int32_t* crossing_2 = crossing_row(s, 0, 1);
    const int32_t* local = s.counts.local.data();
    const float* syn = f.syn_hist.data();
    const float* target = f.target_hist.data();
    const TermCache first = term_cache_of(s, power);
    const size_t slot_span = 2 * static_cast<size_t>(s.plan.term_slots);
    float* near_term = s.counts.near_term.data();
    int32_t* near_first = s.counts.near_first.data();
    float* near_target = s.counts.near_target.data();
    const int32_t g_last = std::min(levels, g_end);
    // The crossing rows are read eight levels at a time from a multiple of 8.
    for (int32_t g0 = g_begin & ~7; g0 < g_last; g0 += 8) {
        const int32_t lane_begin = std::max(g_begin - g0, 0);
        const int32_t width = std::min(8, g_last - g0);
        const unsigned live = live_bits(g0, g_last) & ~((1u << lane_begin) - 1u);
        float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (!Store)
            std::memcpy(sums + lane_begin, energy + g0 + lane_begin, sizeof(float) * static_cast<size_t>(width - lane_begin));
        F8 sum = load<F8>(sums);
        // Whole blocks of eight go to terms as they are; others lane by lane.
        const bool whole_block = ((g0 - origin) & 7) == 0;
        float* block_terms =
            Store && whole_block ? terms + static_cast<size_t>(g0 - origin) * static_cast<size_t>(bins) : nullptr;
        const int32_t* row = crossing + g0;
        const int32_t* row_2 = crossing_2 + g0;
        I8 above = load<I8>(row) + load<I8>(row_2);
        for (int32_t b = 0; b < bins; ++b) {
            row += stride;
            row_2 += stride;
            const I8 next = load<I8>(row) + load<I8>(row_2);
            const I8 delta = above - next;
            above = next;
            const float reduced_count = syn[b];
            F8 term;
            unsigned moved;
            if (reduced_count >= 0.0f && reduced_count <= 8388608.0f &&
                reduced_count == static_cast<float>(static_cast<int32_t>(reduced_count))) {
                // Integral counts: the term depends on n = local + delta + reduced
                // alone, and the sixteen around the unchanged count are at hand.
                const int32_t count = static_cast<int32_t>(reduced_count) + local[b];
                // The window is moved, to centre on the count, only when
                // count - 8 ... count + 7 leave it.
                float* near = near_term + near_slots * static_cast<size_t>(b);
                const int32_t held = near_first[b];
                if (held == INT32_MIN || count - 8 < held || count + 8 > held + near_slots ||
                    !same_float(near_target[b], target[b]))
                    refill_near(near, near_first[b], near_target[b], count - near_slots / 2, target[b], first, b,
                                slot_span);
                const I8 n = delta + count;
                term = pick(near, n & (near_slots - 1));
                moved = lane_bits(greater(reinterpret_cast<U8>(delta + 8), U8{} + 15u)) & live;
            } else {
                TermCache cache = first;
                cache.entry += static_cast<size_t>(b) * slot_span;
                term = F8{} + cache.at(static_cast<double>(local[b]) + static_cast<double>(reduced_count), target[b]);
                moved = lane_bits(~equal(delta, I8{})) & live;
            }
            if (moved != 0) {
                TermCache cache = first;
                cache.entry += static_cast<size_t>(b) * slot_span;
                const double reduced = static_cast<double>(reduced_count);
                do {
                    const int32_t j = __builtin_ctz(moved);
                    moved &= moved - 1;
                    const float t = cache.at(static_cast<double>(local[b] + delta[j]) + reduced, target[b]);
                    term = select(lane_is(j), F8{} + t, term);
                } while (moved != 0);
            }
            if (Store && whole_block)
                store(block_terms + 8 * static_cast<size_t>(b), term);
            else if (Store)
                store_lanes(terms, bins, b, g0 + lane_begin - origin, width - lane_begin, term, lane_begin);
            else
                sum += term;
        }
        if (Store) continue;
        store(sums, sum);
        std::memcpy(energy + g0 + lane_begin, sums + lane_begin, sizeof(float) * static_cast<size_t>(width - lane_begin));
    }
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
