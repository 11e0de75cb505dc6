// The crossings of a share's next update counted ahead, while its thread
// waits for the draw (sampler/parallel_sweep.h), and the test of whether a
// commit since wrote a cell they read.
#pragma once

#include "sampler/kernels/chunk_counts.h"
#include "sampler/kernels/tap_lists.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// The offsets d = first + k x period (k any integer) within -reach ... reach,
// the smallest first: where two pixels first apart (mod period) may have
// taps of a filter of that reach on one cell.
inline int32_t first_within(int32_t apart, int32_t period, int32_t reach) {
    int32_t d = ((apart % period) + period) % period;
    while (d - period >= -reach) d -= period;
    return d;
}

// Whether a cell holds a tap of the filter at (row, col) and one at
// (row_2, col_2) on the torus of the image: two taps differ by the pixels'
// distance (mod the sides), from the filter's tap_meetings, or (where they
// are not laid out) the pixels are no further apart than twice its reach.
inline bool taps_may_meet(const FilterScratch& s, int32_t row, int32_t col, int32_t row_2, int32_t col_2) {
    const int32_t reach_rows = 2 * s.plan.reach_rows;
    const int32_t reach_cols = 2 * s.plan.reach_cols;
    const int32_t first_row = first_within(row_2 - row, s.key.rows, reach_rows);
    const int32_t first_col = first_within(col_2 - col, s.key.cols, reach_cols);
    if (first_row > reach_rows || first_col > reach_cols) return false;
    if (s.plan.tap_meetings.empty()) return true;
    const int64_t width = 2 * static_cast<int64_t>(reach_cols) + 1;
    for (int32_t d = first_row; d <= reach_rows; d += s.key.rows)
        for (int32_t e = first_col; e <= reach_cols; e += s.key.cols) {
            const int64_t bit = (d + reach_rows) * width + e + reach_cols;
            if ((s.plan.tap_meetings[static_cast<size_t>(bit / 64)] >> (bit % 64)) & 1u) return true;
        }
    return false;
}

}  // namespace

// The crossings of the share's next update at (row, col), whose level is
// level, counted now, while the draw is still to come; prepare_share takes
// them if no commit since wrote a cell they read. Only for a share wholly
// in step: its next update then sorts its taps and counts them (above eight
// levels, chunk by chunk), nothing else. The responses of this update stay
// in tap_value for its commit.
void look_ahead_share(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col, int32_t level,
                      float power, LookAheadPoll poll) {
    const uint32_t power_bits = float_bits(power);
    for (int32_t i = share.first; i < share.end; ++i) {
        const FilterScratch& s = state.filters[i];
        if (!(trusted_in_step(s, power_bits) && is_windowed(s.form))) return;
    }
    SamplerArena& arena = share.arena;
    for (int32_t& count : arena.list_count) count = 0;
    std::swap(arena.tap_value, arena.tap_value_ahead);
    int32_t chunks = 0;
    const LevelRange range = candidate_levels(state, bank.greylevel, row, col, level);
    if (bank.greylevel > 8) {
        chunks = count_chunks_ahead(bank, state, share, row, col, level, range, poll);
    } else {
        for (int32_t i = share.first; i < share.end; ++i) {
            FilterScratch& s = state.filters[i];
            Filter& f = bank.filters[s.filter];
            sort_taps(f, s, arena, locate_tap_cells(f, s, row, col), level);
            if (poll.call) poll.call(poll.context);
        }
        count_bank_crossings(arena, -level);
    }
    std::swap(arena.tap_value, arena.tap_value_ahead);
    share.ahead = chunks >= 0 ? ShareLookAhead{true, true, row, col, level, chunks, range} : ShareLookAhead{};
}
}  // namespace DORVANE_KERNEL_TARGET
