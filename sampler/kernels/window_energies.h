// The windowed form's energies, eight levels or fewer: each bin's terms
// picked from its window by the counts of every level (see window_terms.h).
#pragma once

#include "sampler/kernels/tap_lists.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// The terms of one bin at counts n + delta where a level moved its count
// further than the window reaches: those levels' terms from the term cache.
__attribute__((noinline)) F8 far_terms(Filter& f, FilterScratch& s, int32_t b, int32_t n, I8 delta, int32_t reach, F8 term) {
    // The windows hold terms of the power the scratch is keyed to.
    const TermCache first = term_cache_of(s, float_of_bits(s.key.power));
    int32_t moved[8];
    float terms[8];
    store(moved, delta);
    store(terms, term);
    const TermCache cache = bin_terms(first, s, b);
    for (int32_t g = 0; g < 8; ++g)
        if (moved[g] < -reach || moved[g] >= reach)
            terms[g] = cache.at(static_cast<double>(n) + static_cast<double>(moved[g]), f.target_hist[b]);
    return load<F8>(terms);
}

// Whether a lane of index lies outside 0 ... last (last one less than a power of two).
inline bool beyond(I8 index, int32_t last) { return any_common_bits(index, I8{} + ~last); }

// sum[g] += the filter's terms in bin order. A level's term comes from
// the 16 counts around the bin's count, or the 32 around it for the rare
// level that moves a wide window's count by more than 8. Every bin's deltas
// are kept for the commit, and crossing rows 0 ... bins (all a tap can
// write) are cleared for the next update. The loop runs over every bin,
// those no tap reaches too (their rows hold 0): a length that changed from
// pixel to pixel would end in a mispredicted branch.
// With Store the terms go to terms (8 per bin) instead of sum.
template <int32_t Width, bool Store>
void add_window_energies(Filter& f, FilterScratch& s, SamplerArena& arena, int32_t levels, F8& sum,
                         float* terms) {
    const int32_t bins = f.bins;
    const float* window = s.windows.window.data();
    const int32_t* count = s.windows.window_count.data();
    constexpr size_t span = 2 * Width;
    // Levels that do not exist move nothing.
    const I8 live = greater(I8{} + levels, lane_numbers);
    int32_t* row = arena.crossing.data() + s.row_base;
    int32_t* delta_of = s.windows.window_delta.data();
    I8 above = load<I8>(row) & live;
    store(row, I8{});
    for (int32_t b = 0; b < bins; ++b) {
        row += 8;
        const I8 next = load<I8>(row) & live;
        store(row, I8{});
        const I8 delta = above - next;
        above = next;
        store(delta_of + 8 * b, delta);
        const float* window_terms = window + span * b;
        const int32_t n = count[b];
        const I8 index = delta + 8;
        F8 term;
        if (__builtin_expect(beyond(index, 15), 0)) {
            // A wide window holds the 32 counts around n; beyond them the term cache.
            if (Width == 64) {
                const I8 wide_index = delta + 16;
                term = pick(window_terms + ((n - 16) & (Width - 1)), wide_index & 31);
                if (beyond(wide_index, 31)) term = far_terms(f, s, b, n, delta, 16, term);
            } else {
                term = far_terms(f, s, b, n, delta, 8, pick_near(window_terms + ((n - 8) & (Width - 1)), index & 15));
            }
        } else {
            term = pick_near(window_terms + ((n - 8) & (Width - 1)), index);
        }
        if (Store)
            store(terms + 8 * static_cast<size_t>(b), term);
        else
            sum += term;
    }
}

// The windowed form of a filter's update, first half: the filter's taps into
// the arena's lists, once its windows are known to be in step with syn_hist
// and target_hist. count_bank_crossings and add_windowed_energies follow.
void sort_windowed(Filter& f, FilterScratch& s, SamplerArena& arena, TapCells tap_cells, int32_t a) {
    sort_taps(f, s, arena, tap_cells, a);
    s.update_level = a;
}

// Whether the windows hold every count, once they are checked (and centred)
// against syn_hist and target_hist, the filter's edges then in the arena.
// False, with nothing changed that the other forms rely on, when a count is
// not one the windows hold.
bool windows_hold(Filter& f, FilterScratch& s, SamplerArena& arena, float power) {
    if (!check_windows(f, s, term_cache_of(s, power))) return false;
    copy_edges_to_arena(s, arena);
    return true;
}

// The second half, after count_bank_crossings: the energies of the levels
// g in lane g of sum (which the filters pass on, in bank order, without a
// round trip through memory).
template <bool Store>
void add_windowed_energies(Filter& f, FilterScratch& s, SamplerArena& arena, int32_t levels, F8& sum,
                           float* terms) {
    if (s.plan.window_width == 64)
        add_window_energies<64, Store>(f, s, arena, levels, sum, terms);
    else
        add_window_energies<32, Store>(f, s, arena, levels, sum, terms);
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
