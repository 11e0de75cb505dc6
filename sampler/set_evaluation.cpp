// Most taps' candidates stay in the bin of the response at every level (the
// weight times the levels is small beside the bin's width): such a tap is
// found from its two extreme candidates and counted once for all levels,
// and a bin no other tap enters or leaves has one term for every level.
// The other taps take the bins of each level's candidate, walked from
// their response's bin along the exact edges. Without exact edges every
// candidate takes the bin rule itself, four levels at a time.
#include "sampler/set_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "histogram/bin_rule.h"
#include "sampler/scratch.h"
#include "sampler/vector_types.h"
#include "special/processor.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define DORVANE_SET_WIDE 1
#endif

#pragma GCC diagnostic ignored "-Wpsabi"

#define SET_KERNELS set_portable
#include "sampler/set_kernels.inc"
#undef SET_KERNELS
#ifdef DORVANE_SET_WIDE
#include "special/wide_target_begin.h"
#define SET_KERNELS set_wide
#include "sampler/set_kernels.inc"
#undef SET_KERNELS
#include "special/wide_target_end.h"
#endif

namespace {

struct SetKernels {
    void (*filter_energies)(const SetFilterPlan& fp, const Filter& f, const float* current, int32_t levels, int32_t a,
                            float power, SetWorkspace& ws, float* energy);
    void (*filter_counts)(const SetFilterPlan& fp, const Filter& f, const float* current, int32_t levels, int32_t a,
                          SetWorkspace& ws);
};

constexpr SetKernels portable_kernels = {set_portable::filter_energies, set_portable::filter_counts};
#ifdef DORVANE_SET_WIDE
constexpr SetKernels wide_kernels = {set_wide::filter_energies, set_wide::filter_counts};
#endif

bool portable_asked = false;

const SetKernels& kernels() {
#ifdef DORVANE_SET_WIDE
    static const bool wide = processor_has_avx2_fma();
    if (wide && !portable_asked) return wide_kernels;
#endif
    return portable_kernels;
}

#include "sampler/sampler_rules.inc"

int32_t slots_above(int32_t taps) {
    int32_t slots = 64;
    while (slots <= taps && slots < (1 << 12)) slots <<= 1;
    return slots;
}

// The cells P_k of the pixel, wrapped where the pixel is in the border band.
void locate(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, int32_t row, int32_t col, int64_t* pos) {
    if (row >= fp.reach_rows && row < plan.rows - fp.reach_rows && col >= fp.reach_cols &&
        col < plan.cols - fp.reach_cols) {
        const int64_t centre = static_cast<int64_t>(row) * plan.cols + col;
        for (int32_t k = 0; k < fp.taps; ++k) pos[k] = centre + fp.offset[k];
        return;
    }
    for (int32_t k = 0; k < fp.taps; ++k) {
        int32_t r = (row + f.row_off[k]) % plan.rows;
        int32_t c = (col + f.col_off[k]) % plan.cols;
        if (r < 0) r += plan.rows;
        if (c < 0) c += plan.cols;
        pos[k] = static_cast<int64_t>(r) * plan.cols + c;
    }
}

}  // namespace

void set_sweep_kernels_portable(bool portable) { portable_asked = portable; }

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
        for (int32_t k = 0; k < f.taps; ++k) {
            fp.reach_rows = std::max(fp.reach_rows, std::abs(f.row_off[k]));
            fp.reach_cols = std::max(fp.reach_cols, std::abs(f.col_off[k]));
            fp.offset.push_back(static_cast<int64_t>(f.row_off[k]) * cols + f.col_off[k]);
            fp.weight.push_back(static_cast<double>(f.coef[f.taps - 1 - k]));
        }
        fp.term_slots = slots_above(f.taps);
        FilterScratch scratch;
        lay_out_sampler_scratch(f, scratch, scratch_key(f, rows, cols, plan.levels, 0));
        bool finite = true;
        for (double w : fp.weight) finite = finite && std::isfinite(w);
        fp.edges = scratch.plan.edges_exact && finite && f.bins >= 1;
        if (fp.edges) {
            fp.low = scratch.plan.bin_low;
            fp.high = scratch.plan.bin_high;
        }
        fp.hist_base = plan.hist_size;
        fp.term_base = plan.term_size;
        fp.delta_base = plan.delta_size;
        plan.hist_size += static_cast<size_t>(plan.levels) * static_cast<size_t>(f.bins);
        plan.term_size += 2 * static_cast<size_t>(f.bins) * static_cast<size_t>(fp.term_slots);
        plan.delta_size += static_cast<size_t>(f.bins);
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

void prepare_set_workspace(const SetPlan& plan, SetWorkspace& ws) {
    const size_t levels = static_cast<size_t>(std::max(plan.levels, 0));
    ws.pos.assign(static_cast<size_t>(plan.max_taps), 0);
    ws.current.assign(static_cast<size_t>(plan.max_taps), 0.0f);
    ws.hist.assign(plan.hist_size, 0);
    ws.common.assign(static_cast<size_t>(plan.max_bins), 0);
    ws.moved.assign(static_cast<size_t>(plan.max_bins), 1);
    if (ws.terms.size() != plan.term_size) {
        ws.terms.assign(plan.term_size, 0.0f);
        ws.terms_made = false;
    }
    ws.delta.assign(plan.delta_size, 0);
    ws.delta_held = false;
    ws.energy.assign(levels, 0.0f);
    ws.probability.assign(levels, 0.0);
    ws.cumulative.assign(levels, 0.0);
}

void evaluate_set_pixel(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t current,
                        float power, SetWorkspace& ws) {
    const int32_t levels = plan.levels;
    if (!ws.terms_made || ws.term_power != float_bits(power)) {
        std::fill(ws.terms.begin(), ws.terms.end(), std::numeric_limits<float>::quiet_NaN());
        ws.term_power = float_bits(power);
        ws.terms_made = true;
    }
    float* energy = ws.energy.data();
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    for (const SetFilterPlan& fp : plan.filters) {
        const Filter& f = bank.filters[fp.filter];
        locate(plan, fp, f, row, col, ws.pos.data());
        const float* cells = f.response.data.cells.data();
        for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = cells[ws.pos[k]];
        kernels().filter_energies(fp, f, ws.current.data(), levels, current, power, ws, energy);
    }
}

void count_set_pixel(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t current,
                     SetWorkspace& ws) {
    for (const SetFilterPlan& fp : plan.filters) {
        const Filter& f = bank.filters[fp.filter];
        locate(plan, fp, f, row, col, ws.pos.data());
        const float* cells = f.response.data.cells.data();
        for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = cells[ws.pos[k]];
        kernels().filter_counts(fp, f, ws.current.data(), plan.levels, current, ws);
    }
}

void commit_set_pixel(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t current, int32_t grey,
                      SetWorkspace& ws) {
    for (const SetFilterPlan& fp : plan.filters) {
        const int32_t nb = fp.bins;
        const int32_t* hist = ws.hist.data() + fp.hist_base;
        int32_t* delta = ws.delta.data() + fp.delta_base;
        for (int32_t b = 0; b < nb; ++b)
            delta[b] += hist[static_cast<size_t>(grey) * nb + b] - hist[static_cast<size_t>(current) * nb + b];
    }
    ws.delta_held = true;
    commit_set_responses(plan, bank, row, col, current, grey, ws);
}

void commit_set_responses(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t current,
                          int32_t grey, SetWorkspace& ws) {
    if (grey == current) return;
    const double step = static_cast<double>(static_cast<float>(grey - current));
    for (const SetFilterPlan& fp : plan.filters) {
        Filter& f = bank.filters[fp.filter];
        locate(plan, fp, f, row, col, ws.pos.data());
        float* cells = f.response.data.cells.data();
        // Every candidate from the responses before the commit; in tap order,
        // so that where two taps share a cell the later one's value stays.
        for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = cells[ws.pos[k]];
        for (int32_t k = 0; k < fp.taps; ++k)
            cells[ws.pos[k]] = candidate_response(static_cast<double>(ws.current[k]), step, fp.weight[k]);
    }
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
