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
#include "sampler/kernels/tap_candidates.h"
#include "sampler/kernels/window_energies.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

SetFilterScratch set_scratch_of(const SetFilterPlan& fp, SetWorkspace& ws, size_t i) {
    return SetFilterScratch{fp.plan, fp.tap_base, fp.row_base, fp.edge_base, ws.windows[i],
                            ws.terms.data() + fp.term_base, SetHeldPower{ws.term_power}};
}

// Every window of the filter in step with syn_hist and target_hist. A
// count that moved since this thread last looked (the sets before
// committed) moves its window's count with it, while the count stays width
// / 4 from the window's ends, where every level's count is one it holds (as
// the sequential commit keeps them); else the window is centred again.
// False when a count is not one the windows hold.
bool hold_set_windows(const Filter& f, SetFilterScratch& s, const TermCache& first) {
    const int32_t bins = f.bins;
    const int32_t width = s.plan.window_width;
    const float* syn = f.syn_hist.data();
    const float* target = f.target_hist.data();
    int32_t* count = s.windows.window_count.data();
    const int32_t* held_first = s.windows.window_first.data();
    const int32_t* valid = s.windows.window_valid.data();
    const uint32_t* held_target = s.windows.window_target.data();
    for (int32_t b = 0; b < bins; b += 8) {
        const int32_t lanes = std::min(bins - b, 8);
        const F8 now = reinterpret_cast<F8>(load_first(syn + b, lanes));
        // Whole counts from 0 to 2^23 (window_count_usable), converted only there.
        const I8 in_range = greater_equal(now, F8{}) & greater_equal(splat(8388608.0f), now);
        const I8 whole = __builtin_convertvector(select(in_range, now, F8{}), I8);
        const I8 usable = in_range & equal(__builtin_convertvector(whole, F8), now);
        const I8 offset = whole - load_first(held_first + b, lanes);
        const I8 near_middle = greater_equal(offset, I8{} + width / 4) & greater_equal(I8{} + (width - width / 4), offset);
        const I8 same_target = equal(load_first(target + b, lanes), load_first(held_target + b, lanes));
        const I8 kept = usable & near_middle & same_target & load_first(valid + b, lanes);
        store_first(count + b, lanes, reinterpret_cast<F8>(select(kept, whole, load_first(count + b, lanes))));
        if (!centre_stale_windows(f, s, b, ~lane_bits(kept) & live_bits(b, bins), first)) return false;
    }
    return true;
}

// The filter's taps into the arena's lists, once its windows hold every
// count. False, the filter untouched in the arena, where they cannot.
bool sort_set_taps(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, SetWorkspace& ws, size_t i,
                   int32_t row, int32_t col, int32_t a, float power) {
    SetFilterScratch s = set_scratch_of(fp, ws, i);
    if (!hold_set_windows(f, s, term_cache_of(s, power))) return false;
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

// Right after evaluate_set_pixel: the pixel's response cells P_k of every
// used filter take the candidates of grey, the count changes of the drawn
// level go to workspace.delta. No other pixel of the set reads or writes
// those cells.
void commit_set_pixel(const SetPlan& plan, FilterBank& bank, int32_t a, int32_t grey, SetWorkspace& ws) {
    const double step = static_cast<double>(static_cast<float>(grey - a));
    for (size_t i = 0; i < plan.filters.size(); ++i) {
        const SetFilterPlan& fp = plan.filters[i];
        Filter& f = bank.filters[fp.filter];
        const int32_t bins = fp.bins;
        int32_t* delta = ws.delta.data() + fp.delta_base;
        const TapCells cells = ws.located[i];
        float* response = f.response.data.cells.data() + cells.base;
        if (ws.form[i] == static_cast<uint8_t>(SetEvaluationForm::windows)) {
            // The windows' deltas are those of every level against the current one.
            if (grey == a) continue;
            const int32_t* moved = ws.windows[i].window_delta.data() + grey;
            for (int32_t b = 0; b < bins; ++b) delta[b] += moved[8 * static_cast<size_t>(b)];
            write_tap_candidates(response, cells.index, ws.arena.tap_value.data() + fp.tap_base,
                                 fp.plan.tap_weight.data(), fp.taps, step);
            continue;
        }
        const int32_t* hist = ws.hist.data() + fp.hist_base;
        for (int32_t b = 0; b < bins; ++b)
            delta[b] += hist[static_cast<size_t>(grey) * bins + b] - hist[static_cast<size_t>(a) * bins + b];
        if (grey == a) continue;
        // Every candidate from the responses before the commit, in tap order.
        for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = response[cells.index[k]];
        for (int32_t k = 0; k < fp.taps; ++k)
            response[cells.index[k]] = candidate_response(static_cast<double>(ws.current[k]), step, fp.plan.rev_coef[k]);
    }
    ws.delta_held = true;
}

}  // namespace DORVANE_KERNEL_TARGET
