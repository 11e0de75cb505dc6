// The commit of the drawn level: every filter's responses and counts, in
// the form its update took.
#pragma once

#include "sampler/kernels/crossing_counts.h"
#include "sampler/kernels/look_ahead.h"
#include "sampler/kernels/window_commit.h"

namespace DORVANE_KERNEL_TARGET {

// range: the levels the update weighed, whose chunks hold the deltas.
void commit_filter(Filter& f, FilterScratch& s, const SamplerArena& arena, LevelRange range, int32_t row, int32_t col,
                   int32_t grey) {
    if (is_windowed(s.form)) {
        const int32_t* delta = is_chunked(s.form)
                                   ? chunk_deltas(s, range.chunk_of(grey), f.bins) + (grey - range.first) % 8
                                   : s.windows.window_delta.data() + grey;
        commit_filter_windowed(f, s, arena, row, col, grey, delta);
        return;
    }
    FloatImage& response = f.response;
    const TapCells tap_cells = locate_tap_cells(f, s, row, col);
    const int64_t* pos = tap_cells.index;
    float* cells = response.data.cells.data() + tap_cells.base;
    const double* current = s.counts.current.data();
    const int32_t a = s.update_level;
    const int32_t taps = f.taps;
    // In tap order: where two taps share a cell the later one's value stays.
    if (grey == a) {
        for (int32_t k = 0; k < taps; ++k) cells[pos[k]] = static_cast<float>(current[k]);
    } else {
        const double* weight = s.plan.rev_coef.data();
        const double step = static_cast<double>(static_cast<float>(grey - a));
        for (int32_t k = 0; k < taps; ++k) cells[pos[k]] = candidate_response(current[k], step, weight[k]);
    }
    float* syn = f.syn_hist.data();
    const int32_t* local = s.counts.local.data();
    const int32_t stride = s.plan.level_stride;
    const int32_t* above = crossing_row(s, 0, 0) + grey;
    const int32_t* above_2 = crossing_row(s, 0, 1) + grey;
    for (int32_t b = 0; b < f.bins; ++b) {
        const int32_t* below = above + stride;
        const int32_t* below_2 = above_2 + stride;
        syn[b] = syn[b] + static_cast<float>(local[b] + (*above + *above_2) - (*below + *below_2));
        above = below;
        above_2 = below_2;
    }
}

void commit_share(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col, int32_t grey) {
    ShareLookAhead& ahead = share.ahead;
    // A filter whose level stays writes no cell. Above eight levels (the
    // chunked form) only the filters whose cells are written lose their
    // counts ahead; at eight or fewer the share's go.
    for (int32_t i = share.first; i < share.end && ahead.held && ahead.intact; ++i) {
        FilterScratch& s = state.filters[i];
        if (!is_windowed(s.form))
            ahead.intact = false;
        else if (grey != s.update_level && taps_may_meet(s, row, col, ahead.row, ahead.col)) {
            if (is_chunked(s.form))
                s.ahead_met = true;
            else
                ahead.intact = false;
        }
    }
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        commit_filter(bank.filters[s.filter], s, share.arena, share.range, row, col, grey);
    }
}

void commit_bank(FilterBank& bank, SamplerState& state, int32_t row, int32_t col, int32_t grey) {
    for (SamplerShare& share : state.shares) commit_share(bank, state, share, row, col, grey);
}
}  // namespace DORVANE_KERNEL_TARGET
