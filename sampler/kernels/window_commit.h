// The commit of the windowed forms: the drawn level's responses into the
// cells, its counts into syn_hist and the windows (see window_terms.h).
#pragma once

#include "sampler/kernels/tap_candidates.h"
#include "sampler/kernels/window_terms.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// syn_hist[b] += delta[8 b] for every bin, the windows' counts with it:
// the drawn level's counts moved by the commit. Windows whose count drifted
// are centred again.
void add_drawn_counts(Filter& f, FilterScratch& s, const int32_t* delta) {
    float* syn = f.syn_hist.data();
    int32_t* count = s.windows.window_count.data();
    const int32_t* held_first = s.windows.window_first.data();
    int32_t* valid = s.windows.window_valid.data();
    const int32_t width = s.plan.window_width;
    const int32_t bins = f.bins;
    // A count that drifted (offset from the first count held outside
    // width / 4 ... width - width / 4) leaves its window held (1) but not in use.
    bool drifted = false;
    int32_t b = 0;
    // Eight bins at a time. The counts are whole numbers of at most 2^23
    // plus the taps, so adding the delta in float is the double sum exactly.
    if (f.taps < (1 << 22)) {
        I8 any_drift = {};
        for (; b + 8 <= bins; b += 8) {
            const I8 moved = every_eighth(delta + 8 * b);
            store(syn + b, load<F8>(syn + b) + __builtin_convertvector(moved, F8));
            const I8 n = load<I8>(count + b) + moved;
            store(count + b, n);
            const I8 offset = n - load<I8>(held_first + b);
            const I8 away = greater(I8{} + width / 4, offset) | greater(offset, I8{} + (width - width / 4));
            store(valid + b, load<I8>(valid + b) & select(away, I8{} + 1, I8{} - 1));
            any_drift |= away;
        }
        // The last bins in one masked group: a loop over them would cost more
        // than the whole groups before it.
        if (b < bins) {
            const int32_t n = bins - b;
            const I8 live = greater(I8{} + n, lane_numbers);
            const I8 moved = every_eighth_first(delta + 8 * b, n);
            store_first(syn + b, n, reinterpret_cast<F8>(load_first(syn + b, n)) + __builtin_convertvector(moved, F8));
            const I8 counted = load_first(count + b, n) + moved;
            store_first(count + b, n, reinterpret_cast<F8>(counted));
            const I8 offset = counted - load_first(held_first + b, n);
            const I8 away = (greater(I8{} + width / 4, offset) | greater(offset, I8{} + (width - width / 4))) & live;
            store_first(valid + b, n, reinterpret_cast<F8>(load_first(valid + b, n) & select(away, I8{} + 1, I8{} - 1)));
            any_drift |= away;
            b = bins;
        }
        drifted = any_bits(any_drift);
    }
    for (; b < bins; ++b) {
        syn[b] = static_cast<float>(static_cast<double>(syn[b]) + delta[8 * b]);
        count[b] += delta[8 * b];
        const int32_t offset = count[b] - held_first[b];
        const bool near_middle = offset >= width / 4 && offset <= width - width / 4;
        valid[b] &= near_middle ? -1 : 1;
        drifted |= !near_middle;
    }
    // Centre the windows that drifted now, so that the next update of a
    // sweep need not look for them.
    if (drifted && s.in_step) {
        const TermCache first = term_cache_of(s, float_of_bits(s.key.power));
        for (int32_t j = 0; j < bins; ++j)
            if (valid[j] == 1 && !centre_window(f, s, j, first)) s.in_step = false;
    }
}

// The drawn level's responses into the cells P_k.
void write_drawn_responses(Filter& f, FilterScratch& s, const SamplerArena& arena, int32_t row, int32_t col,
                           int32_t grey) {
    const TapCells tap_cells = locate_tap_cells(f, s, row, col);
    write_tap_candidates(f.response.data.cells.data() + tap_cells.base, tap_cells.index,
                         arena.tap_value.data() + s.tap_base, s.plan.tap_weight.data(), f.taps,
                         static_cast<double>(static_cast<float>(grey - s.update_level)));
}

// The commit of the windowed forms; delta: the drawn level's deltas, eight
// levels apart.
void commit_filter_windowed(Filter& f, FilterScratch& s, const SamplerArena& arena, int32_t row, int32_t col, int32_t grey,
                            const int32_t* delta) {
    if (grey == s.update_level) return;  // every response and count stays as it is
    write_drawn_responses(f, s, arena, row, col, grey);
    add_drawn_counts(f, s, delta);
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
