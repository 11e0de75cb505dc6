/*
 * Lays out once, from the bank and image size, where each used filter's taps, bins and counts sit,
 * so that per-pixel work only indexes flat arrays. The plan hands out base offsets as running
 * sums, and a workspace is then sized from the totals, so a workspace must be prepared from the
 * same plan it is used with. The tap lookup reads the plan and writes only the caller's buffer,
 * which lets threads share one plan.
 */
#include "sampler/set_evaluation.h"

#include <algorithm>
#include <cmath>

#include "filters/response.h"
#include "sampler/tap_prefetch.h"

TapCells locate_set_taps(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, int32_t row, int32_t col,
                         int64_t* pos) {
    // One unsigned comparison tests both borders: with reach 3, row 2 gives -1, which wraps to
    // 4294967295 and fails. Inside, pos is left untouched and the result points into the plan,
    // which must outlive it.
    if (static_cast<uint32_t>(row - fp.plan.reach_rows) < fp.plan.interior_rows &&
        static_cast<uint32_t>(col - fp.plan.reach_cols) < fp.plan.interior_cols)
        return TapCells{static_cast<int64_t>(row) * plan.cols + col, fp.plan.offset.data()};
    const int32_t rows = plan.rows;
    const int32_t cols = plan.cols;
    const int32_t* row_off = f.row_off.data();
    const int32_t* col_off = f.col_off.data();
    if (fp.plan.reach_rows <= rows && fp.plan.reach_cols <= cols) {
        // One period at most each way.
        for (int32_t k = 0; k < fp.taps; ++k) {
            int32_t r = row + row_off[k];
            int32_t c = col + col_off[k];
            // With the reach at most one side, a single add or subtract is enough: of 64 rows, row
            // 2 with offset -5 gives -3, then 61.
            r += r < 0 ? rows : 0;
            r -= r >= rows ? rows : 0;
            c += c < 0 ? cols : 0;
            c -= c >= cols ? cols : 0;
            pos[k] = static_cast<int64_t>(r) * cols + c;
        }
    } else {
        // A filter reaching further than the image may wrap several times; the sum is widened
        // first so that it can't overflow 32 bits.
        for (int32_t k = 0; k < fp.taps; ++k)
            pos[k] = static_cast<int64_t>(wrap_index(static_cast<int64_t>(row) + row_off[k], rows)) * cols +
                     wrap_index(static_cast<int64_t>(col) + col_off[k], cols);
    }
    return TapCells{0, pos};
}

SetPlan make_set_plan(const FilterBank& bank, int32_t rows, int32_t cols) {
    SetPlan plan;
    plan.rows = rows;
    plan.cols = cols;
    plan.levels = bank.greylevel;
    // Counts of at most 2^23 pixels, and a pixel's taps' changes, add exactly in float.
    const bool exact_counts = static_cast<int64_t>(rows) * cols <= (int64_t{1} << 23);
    for (size_t i = 0; i < bank.filters.size(); ++i) {
        const Filter& f = bank.filters[i];
        if (!f.used) continue;
        SetFilterPlan fp;
        fp.filter = static_cast<int32_t>(i);
        fp.taps = f.taps;
        fp.bins = f.bins;
        FilterScratch scratch;
        lay_out_sampler_scratch(f, scratch, scratch_key(f, rows, cols, plan.levels, 0));
        fp.plan = std::move(scratch.plan);
        fp.edges = fp.plan.edges_exact && fp.plan.plan_usable && f.bins >= 1;
        // The largest sum, 8388608 + 4194303 = 12582911, stays below 2^24, up to which float holds
        // every whole number.
        fp.windowed = fp.edges && exact_counts && plan.levels >= 1 && plan.levels <= 8 && f.taps < (1 << 22);
        const size_t bins = static_cast<size_t>(std::max(f.bins, 0));
        // Bases are taken before the totals grow: with 8 levels and 15 bins, the first filter
        // starts at 0 and the next at 120 in hist, 15 in delta.
        fp.hist_base = plan.hist_size;
        fp.delta_base = plan.delta_size;
        fp.tap_base = static_cast<int32_t>(plan.arena_taps);
        fp.row_base = static_cast<int32_t>(8 * plan.arena_rows);
        fp.edge_base = static_cast<int32_t>(plan.arena_edges);
        plan.hist_size += static_cast<size_t>(std::max(plan.levels, 0)) * bins;
        plan.delta_size += bins;
        // Rounded up to whole eights, so every tap_base is a multiple of 8: 13 taps take 16
        // places.
        plan.arena_taps += static_cast<size_t>((std::max(f.taps, 0) + 7) / 8 * 8);
        plan.arena_rows += bins + 8;
        plan.arena_edges += bins + 8;
        plan.max_taps = std::max(plan.max_taps, f.taps);
        plan.max_bins = std::max(plan.max_bins, f.bins);
        plan.filters.push_back(std::move(fp));
    }
    const int64_t response_bytes = static_cast<int64_t>(rows) * cols * static_cast<int64_t>(sizeof(float)) *
                                   static_cast<int64_t>(plan.filters.size());
    plan.hint_cells = response_bytes > hint_cells_above_bytes;
    return plan;
}

bool set_plan_fits(const SetPlan& plan, const FilterBank& bank, int32_t rows, int32_t cols) {
    if (plan.rows != rows || plan.cols != cols || plan.levels != bank.greylevel) return false;
    size_t n = 0;
    for (size_t i = 0; i < bank.filters.size(); ++i) {
        const Filter& f = bank.filters[i];
        if (!f.used) continue;
        if (n >= plan.filters.size()) return false;
        const SetFilterPlan& fp = plan.filters[n++];
        if (fp.filter != static_cast<int32_t>(i) || fp.taps != f.taps || fp.bins != f.bins) return false;
    }
    // Catches a plan that lists more filters than the bank now uses.
    return n == plan.filters.size();
}

void prepare_set_workspace(const SetPlan& plan, SetWorkspace& ws) {
    ws.cells.assign(plan.arena_taps, 0);
    ws.current.assign(static_cast<size_t>(plan.max_taps), 0.0f);
    ws.hist.assign(plan.hist_size, 0);
    ws.common.assign(static_cast<size_t>(plan.max_bins), 0);
    // The arena: the filters' weights and edges, rows of 0.
    SamplerArena& arena = ws.arena;
    lay_out_arena_storage(arena, plan.arena_taps, plan.arena_rows, plan.arena_edges);
    for (const SetFilterPlan& fp : plan.filters) {
        for (int32_t k = 0; k < fp.taps; ++k) {
            const double w = fp.plan.rev_coef[k];
            arena.tap_weight_float[fp.tap_base + k] = static_cast<float>(w);
            arena.tap_weight[fp.tap_base + k] = w;
        }
        if (fp.windowed) std::copy(fp.plan.bin_low.begin(), fp.plan.bin_low.end(), arena.edge.begin() + fp.edge_base);
    }
}
