// The sweep over sets' evaluation of one pixel (sampler/set_evaluation.h):
// every filter's energies against the bank as it stood at the start of the
// set, written only to the thread's workspace. The windowed form takes the
// sequential update's kernels on the thread's own arena and windows: the
// taps of every windowed filter sorted by the edges they may cross, counted
// in one pass for the whole bank, then the energies in bank order, each
// filter's in bin order, from the windows; the other filters take the level
// counts where they come in the order.
#pragma once

#include "sampler/kernels/set_level_counts.h"
#include "sampler/kernels/window_energies.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

SetFilterScratch set_scratch_of(const SetFilterPlan& fp, SetWorkspace& ws, size_t i) {
    return SetFilterScratch{fp.plan, fp.tap_base, fp.row_base, fp.edge_base, ws.windows[i],
                            ws.terms.data() + fp.term_base, SetHeldPower{ws.term_power}};
}

// The filter's taps into the arena's lists, once its windows hold every
// count (centred on syn_hist where it moved since this thread last looked).
// False, the filter untouched in the arena, where they cannot.
bool sort_set_taps(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, SetWorkspace& ws, size_t i,
                   int32_t row, int32_t col, int32_t a, float power) {
    SetFilterScratch s = set_scratch_of(fp, ws, i);
    if (!check_windows(f, s, term_cache_of(s, power))) return false;
    ws.located[i] = locate_set_taps(plan, fp, f, row, col, ws.cells.data() + fp.tap_base);
    sort_taps(f, s, ws.arena, ws.located[i], a);
    return true;
}

void add_set_level_counts(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, SetWorkspace& ws, size_t i,
                          int32_t row, int32_t col, int32_t a, float power, float* energy) {
    const TapCells cells = ws.located[i] = locate_set_taps(plan, fp, f, row, col, ws.cells.data() + fp.tap_base);
    const float* response = f.response.data.cells.data() + cells.base;
    for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = response[cells.index[k]];
    add_level_count_energies(fp, f, ws.current.data(), plan.levels, a, power, ws, energy);
}

}  // namespace

// workspace.energy for the pixel at (row, col), whose level is a; the
// form of each filter in workspace.form, for the commit.
void evaluate_set_pixel(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t a,
                        float power, SetWorkspace& ws) {
    hold_set_terms(ws, power);
    const int32_t levels = plan.levels;
    const size_t filters = plan.filters.size();
    constexpr uint8_t windows = static_cast<uint8_t>(SetEvaluationForm::windows);
    constexpr uint8_t level_counts = static_cast<uint8_t>(SetEvaluationForm::level_counts);
    for (int32_t& count : ws.arena.list_count) count = 0;
    bool any_windowed = false;
    for (size_t i = 0; i < filters; ++i) {
        const SetFilterPlan& fp = plan.filters[i];
        const bool windowed =
            fp.windowed && sort_set_taps(plan, fp, bank.filters[fp.filter], ws, i, row, col, a, power);
        ws.form[i] = windowed ? windows : level_counts;
        any_windowed = any_windowed || windowed;
    }
    if (any_windowed) count_bank_crossings(ws.arena, -a);

    // The energies in bank order, each filter's in bin order; up to eight
    // levels in the lanes of one running sum.
    float* energy = ws.energy.data();
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    const int32_t present = std::min(levels, 8);
    F8 sum = F8{};
    for (size_t i = 0; i < filters; ++i) {
        const SetFilterPlan& fp = plan.filters[i];
        const Filter& f = bank.filters[fp.filter];
        ++ws.form_runs[ws.form[i]];
        if (ws.form[i] == windows) {
            SetFilterScratch s = set_scratch_of(fp, ws, i);
            add_windowed_energies<false>(f, s, ws.arena, levels, sum, nullptr);
            continue;
        }
        if (any_windowed) store_first(energy, present, sum);
        add_set_level_counts(plan, fp, f, ws, i, row, col, a, power, energy);
        if (any_windowed) sum = reinterpret_cast<F8>(load_first(energy, present));
    }
    if (any_windowed) store_first(energy, present, sum);
}

}  // namespace DORVANE_KERNEL_TARGET
