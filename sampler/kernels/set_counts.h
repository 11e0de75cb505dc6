// The sweep over sets' count of one pixel (sampler/set_evaluation.h): every
// filter's counts at every level from the responses as they stood at the
// start of the set, written only to the thread's workspace and the pixel's
// draft (sampler/set_draws.h), and the commit of the drawn level. The
// windowed filters take the sequential update's kernels on the thread's own
// arena: their taps sorted by the edges they may cross and counted in one
// pass for the whole bank; each bin's row then gives hist[g][b] - hist[a][b]
// at every level g, which the draft keeps for the bins where it is not 0 at
// some level. A draw adds them to the bins' counts less hist[a][b] (the
// counts are whole numbers below 2^24), so they draw as hist[g][b] itself.
// The other filters take the level counts.
#pragma once

#include "sampler/kernels/set_level_counts.h"
#include "sampler/kernels/tap_candidates.h"
#include "sampler/kernels/tap_lists.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// The draft's bins of a windowed filter whose count depends on the level,
// with the change of each level's count; its crossing rows 0 ... bins (all a
// tap can write) cleared for the next pixel.
void keep_crossing_counts(const SetFilterPlan& fp, SamplerArena& arena, int32_t levels, PixelDraft& draft) {
    const I8 live = greater(I8{} + levels, lane_numbers);
    int32_t* row = arena.crossing.data() + fp.row_base;
    I8 above = load<I8>(row) & live;
    store(row, I8{});
    // Every bin written, the next one over it where the level moves nothing.
    const int32_t bin_count = fp.bins;
    const int32_t first_bin = static_cast<int32_t>(fp.delta_base);
    int32_t* const bins = draft.bins.room(static_cast<size_t>(bin_count));
    int32_t* const counts = draft.counts.room(static_cast<size_t>(bin_count) * levels + 8);
    int32_t* bin_at = bins;
    int32_t* counts_at = counts;
    for (int32_t b = 0; b < bin_count; ++b) {
        row += 8;
        const I8 next = load<I8>(row) & live;
        store(row, I8{});
        const I8 delta = above - next;
        above = next;
        store(counts_at, delta);
        *bin_at = first_bin + b;
        const bool varies = any_bits(delta);
        bin_at += varies;
        counts_at += varies ? levels : 0;
    }
    draft.bins.grow(static_cast<size_t>(bin_at - bins));
    draft.counts.grow(static_cast<size_t>(counts_at - counts));
}

void keep_filter_level_counts(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, SetWorkspace& ws,
                              int32_t row, int32_t col, int32_t a, PixelDraft& draft) {
    const TapCells cells = locate_set_taps(plan, fp, f, row, col, ws.cells.data() + fp.tap_base);
    const float* response = f.response.data.cells.data() + cells.base;
    for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = response[cells.index[k]];
    count_filter_levels(fp, f, ws.current.data(), plan.levels, a, ws);
    keep_filter_counts(fp, plan.levels, ws.hist.data() + fp.hist_base, draft);
}

// Hints of the response cells of the filters from ... to - 1 at (row, col)
// (sampler/tap_prefetch.h) where the plan says they pay: a set's pixels lie
// apart, so their cells are seldom in the core's cache when they are
// counted (their commit, soon after the draw, finds them there). A filter's
// hints go hint_filters_ahead before its cells are read.
inline void hint_filter_cells(const SetPlan& plan, const FilterBank& bank, size_t from, size_t to, int32_t row,
                              int32_t col) {
    if (!plan.hint_cells) return;
    for (size_t j = from; j < std::min(to, plan.filters.size()); ++j) {
        const SetFilterPlan& fp = plan.filters[j];
        for_each_tap_line(bank.filters[fp.filter], fp.plan, plan.rows, plan.cols, row, col,
                          [](uintptr_t line) { hint_line(line); });
    }
}

}  // namespace

// The draft's bins and counts for the pixel at (row, col), whose level is a,
// against the bank, which it reads and never writes.
void count_set_pixel(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t a,
                     SetWorkspace& ws, PixelDraft& draft) {
    constexpr int32_t windows = static_cast<int32_t>(SetCountForm::windows);
    constexpr int32_t level_counts = static_cast<int32_t>(SetCountForm::level_counts);
    draft.bins.clear();
    draft.counts.clear();
    SamplerArena& arena = ws.arena;
    for (int32_t& count : arena.list_count) count = 0;
    bool any_windowed = false;
    hint_filter_cells(plan, bank, 0, hint_filters_ahead, row, col);
    for (size_t i = 0; i < plan.filters.size(); ++i) {
        const SetFilterPlan& fp = plan.filters[i];
        hint_filter_cells(plan, bank, i + hint_filters_ahead, i + hint_filters_ahead + 1, row, col);
        if (!fp.windowed) continue;
        const Filter& f = bank.filters[fp.filter];
        sort_taps(f, fp, arena, locate_set_taps(plan, fp, f, row, col, ws.cells.data() + fp.tap_base), a);
        any_windowed = true;
    }
    if (any_windowed) count_bank_crossings(arena, -a);
    // The draft's bins in bank order, each filter's in bin order.
    for (const SetFilterPlan& fp : plan.filters) {
        if (fp.windowed) {
            keep_crossing_counts(fp, arena, plan.levels, draft);
            ++ws.form_runs[windows];
        } else {
            keep_filter_level_counts(plan, fp, bank.filters[fp.filter], ws, row, col, a, draft);
            ++ws.form_runs[level_counts];
        }
    }
}

// The response cells P_k of the pixel at (row, col) take the candidates of
// grey from its level a, in tap order (where two taps share a cell the later
// one's value stays): any time after its count, while no other pixel of the
// set has written its cells, on any thread.
void commit_set_responses(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t a, int32_t grey,
                          SetWorkspace& ws) {
    if (grey == a) return;
    const double step = static_cast<double>(static_cast<float>(grey - a));
    for (const SetFilterPlan& fp : plan.filters) {
        Filter& f = bank.filters[fp.filter];
        const TapCells cells = locate_set_taps(plan, fp, f, row, col, ws.cells.data() + fp.tap_base);
        float* response = f.response.data.cells.data() + cells.base;
        // Every candidate from the responses before the commit.
        float* value = ws.arena.tap_value.data() + fp.tap_base;
        for (int32_t k = 0; k < fp.taps; ++k) value[k] = response[cells.index[k]];
        write_tap_candidates(response, cells.index, value, fp.plan.tap_weight.data(), fp.taps, step);
    }
}

}  // namespace DORVANE_KERNEL_TARGET
