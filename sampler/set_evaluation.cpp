#include "sampler/set_evaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/response.h"

void hold_set_terms(SetWorkspace& ws, float power) {
    if (ws.terms_made && ws.term_power == float_bits(power)) return;
    std::fill(ws.terms.begin(), ws.terms.end(), std::numeric_limits<float>::quiet_NaN());
    for (FilterWindows& windows : ws.windows) std::fill(windows.window_valid.begin(), windows.window_valid.end(), 0);
    ws.term_power = float_bits(power);
    ws.terms_made = true;
}

TapCells locate_set_taps(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, int32_t row, int32_t col,
                         int64_t* pos) {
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
            r += r < 0 ? rows : 0;
            r -= r >= rows ? rows : 0;
            c += c < 0 ? cols : 0;
            c -= c >= cols ? cols : 0;
            pos[k] = static_cast<int64_t>(r) * cols + c;
        }
    } else {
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
        fp.windowed = fp.edges && plan.levels >= 1 && plan.levels <= 8 && fp.plan.level_stride == 8;
        const size_t bins = static_cast<size_t>(std::max(f.bins, 0));
        fp.hist_base = plan.hist_size;
        fp.term_base = plan.term_size;
        fp.delta_base = plan.delta_size;
        fp.tap_base = static_cast<int32_t>(plan.arena_taps);
        fp.row_base = static_cast<int32_t>(8 * plan.arena_rows);
        fp.edge_base = static_cast<int32_t>(plan.arena_edges);
        plan.hist_size += static_cast<size_t>(std::max(plan.levels, 0)) * bins;
        plan.term_size += 2 * bins * static_cast<size_t>(fp.plan.term_slots);
        plan.delta_size += bins;
        plan.arena_taps += static_cast<size_t>((std::max(f.taps, 0) + 7) / 8 * 8);
        plan.arena_rows += bins + 8;
        plan.arena_edges += bins + 8;
        plan.max_taps = std::max(plan.max_taps, f.taps);
        plan.max_bins = std::max(plan.max_bins, f.bins);
        plan.filters.push_back(std::move(fp));
    }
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
    return n == plan.filters.size();
}

namespace {

// The workspace's arena for the plan's windowed filters: their weights and
// edges, rows of 0.
void lay_out_set_arena(const SetPlan& plan, SamplerArena& arena) {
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

void lay_out_set_windows(const SetFilterPlan& fp, FilterWindows& windows) {
    const size_t bins = static_cast<size_t>(std::max(fp.bins, 0));
    windows.window.assign(static_cast<size_t>(fp.plan.window_width + fp.plan.window_repeat) * bins, 0.0f);
    windows.window_delta.assign(8 * bins, 0);
    windows.window_count.assign(bins, 0);
    windows.window_first.assign(bins, 0);
    windows.window_valid.assign(bins, 0);
    windows.window_target.assign(bins, 0);
}

}  // namespace

void prepare_set_workspace(const SetPlan& plan, SetWorkspace& ws) {
    const size_t levels = static_cast<size_t>(std::max(plan.levels, 0));
    ws.cells.assign(plan.arena_taps, 0);
    ws.located.assign(plan.filters.size(), TapCells{0, nullptr});
    ws.current.assign(static_cast<size_t>(plan.max_taps), 0.0f);
    ws.hist.assign(plan.hist_size, 0);
    ws.common.assign(static_cast<size_t>(plan.max_bins), 0);
    ws.moved.assign(static_cast<size_t>(plan.max_bins), 1);
    if (ws.terms.size() != plan.term_size || ws.windows.size() != plan.filters.size()) {
        ws.terms.assign(plan.term_size, 0.0f);
        ws.terms_made = false;
        lay_out_set_arena(plan, ws.arena);
        ws.windows.resize(plan.filters.size());
        for (size_t i = 0; i < plan.filters.size(); ++i) lay_out_set_windows(plan.filters[i], ws.windows[i]);
    }
    ws.form.assign(plan.filters.size(), static_cast<uint8_t>(SetEvaluationForm::level_counts));
    ws.delta.assign(plan.delta_size, 0);
    ws.delta_held = false;
    ws.energy.assign(levels, 0.0f);
    ws.probability.assign(levels, 0.0);
    ws.cumulative.assign(levels, 0.0);
}

void apply_set_deltas(const SetPlan& plan, FilterBank& bank, SetWorkspace* workspaces, int32_t count) {
    for (int32_t t = 0; t < count; ++t) {
        SetWorkspace& ws = workspaces[t];
        if (!ws.delta_held) continue;
        for (const SetFilterPlan& fp : plan.filters) {
            float* syn = bank.filters[fp.filter].syn_hist.data();
            int32_t* delta = ws.delta.data() + fp.delta_base;
            for (int32_t b = 0; b < fp.bins; ++b) {
                if (delta[b] != 0) syn[b] = syn[b] + static_cast<float>(delta[b]);
                delta[b] = 0;
            }
        }
        ws.delta_held = false;
    }
}
