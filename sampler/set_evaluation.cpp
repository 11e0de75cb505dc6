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

namespace {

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

struct Bins {
    float mark0;
    float unit;
    int32_t bins;
    float reciprocal;
    bool guess;

    explicit Bins(const Filter& f)
        : mark0(f.mark[0]), unit(f.unit), bins(f.bins),
          reciprocal(static_cast<float>(1.0 / static_cast<double>(f.unit))),
          guess(quotient_guesses_bins(f.mark[0], f.unit, f.bins)) {}

    int32_t of(float v) const { return bin_index(v, mark0, unit, bins); }
};

// hist[g][bin of the tap's candidate at g] += 1 for every level, four levels at once.
void count_tap_levels(float response, double weight, const Bins& bins, int32_t levels, int32_t a, int32_t* hist) {
    const int32_t nb = bins.bins;
    const double value = static_cast<double>(response);
    int32_t g0 = 0;
    if (bins.guess) {
        for (; g0 + 4 <= levels; g0 += 4) {
            const D4 step = {static_cast<double>(static_cast<float>(g0 - a)),
                             static_cast<double>(static_cast<float>(g0 + 1 - a)),
                             static_cast<double>(static_cast<float>(g0 + 2 - a)),
                             static_cast<double>(static_cast<float>(g0 + 3 - a))};
            F4 v = candidate_responses(D4{} + value, step, D4{} + weight);
            if (a >= g0 && a < g0 + 4) v[a - g0] = response;
            I4 doubtful;
            const I4 b = guess_bins(v, bins.mark0, bins.reciprocal, nb, doubtful);
            if (doubtful[0] | doubtful[1] | doubtful[2] | doubtful[3]) {
                for (int32_t lane = 0; lane < 4; ++lane) ++hist[static_cast<size_t>(g0 + lane) * nb + bins.of(v[lane])];
            } else {
                for (int32_t lane = 0; lane < 4; ++lane) ++hist[static_cast<size_t>(g0 + lane) * nb + b[lane]];
            }
        }
    }
    for (int32_t g = g0; g < levels; ++g) {
        const float v =
            g == a ? response : candidate_response(value, static_cast<double>(static_cast<float>(g - a)), weight);
        ++hist[static_cast<size_t>(g) * nb + bins.of(v)];
    }
}

// hist[g][b] for every level, every tap by count_tap_levels.
void count_candidates(const SetFilterPlan& fp, const Bins& bins, const float* current, int32_t levels, int32_t a,
                      int32_t* hist) {
    std::memset(hist, 0, sizeof(int32_t) * static_cast<size_t>(levels) * static_cast<size_t>(fp.bins));
    for (int32_t k = 0; k < fp.taps; ++k) count_tap_levels(current[k], fp.weight[k], bins, levels, a, hist);
}

// hist[g][b] for every level, moved[b] where some tap's bin depends on the
// level; the taps whose bin does not go to common first.
void count_by_edges(const SetFilterPlan& fp, const Bins& bins, const float* current, int32_t levels, int32_t a,
                    int32_t* hist, int32_t* common, uint8_t* moved) {
    const int32_t nb = fp.bins;
    std::memset(hist, 0, sizeof(int32_t) * static_cast<size_t>(levels) * static_cast<size_t>(nb));
    std::memset(common, 0, sizeof(int32_t) * static_cast<size_t>(nb));
    std::memset(moved, 0, static_cast<size_t>(nb));
    const float* low = fp.low.data();
    const float* high = fp.high.data();
    const double step_low = static_cast<double>(static_cast<float>(0 - a));
    const double step_high = static_cast<double>(static_cast<float>(levels - 1 - a));
    int32_t k = 0;
    int32_t tap_bin[4];
    bool spanning = false;
    for (; k < fp.taps; k += 4) {
        const int32_t lanes = std::min(4, fp.taps - k);
        if (bins.guess && lanes == 4) {
            F4 v;
            std::memcpy(&v, current + k, sizeof v);
            I4 doubtful;
            const I4 b = guess_bins(v, bins.mark0, bins.reciprocal, nb, doubtful);
            for (int32_t lane = 0; lane < 4; ++lane) tap_bin[lane] = doubtful[lane] ? bins.of(v[lane]) : b[lane];
        } else {
            for (int32_t lane = 0; lane < lanes; ++lane) tap_bin[lane] = bins.of(current[k + lane]);
        }
        for (int32_t lane = 0; lane < lanes; ++lane) {
            const int32_t t = k + lane;
            const int32_t b = tap_bin[lane];
            const double value = static_cast<double>(current[t]);
            const float first = candidate_response(value, step_low, fp.weight[t]);
            const float last = candidate_response(value, step_high, fp.weight[t]);
            if (first >= low[b] && first <= high[b] && last >= low[b] && last <= high[b]) {
                ++common[b];
                continue;
            }
            count_tap_levels(current[t], fp.weight[t], bins, levels, a, hist);
            spanning = true;
        }
    }
    if (spanning) {
        for (int32_t g = 0; g < levels; ++g) {
            const int32_t* row = hist + static_cast<size_t>(g) * nb;
            for (int32_t b = 0; b < nb; ++b) moved[b] |= row[b] != 0;
        }
    }
    for (int32_t g = 0; g < levels; ++g) {
        int32_t* row = hist + static_cast<size_t>(g) * nb;
        for (int32_t b = 0; b < nb; ++b) row[b] += common[b];
    }
}

}  // namespace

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
        fp.edges = scratch.edges_exact && finite && f.bins >= 1;
        if (fp.edges) {
            fp.low = scratch.bin_low;
            fp.high = scratch.bin_high;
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
        int32_t* hist = ws.hist.data() + fp.hist_base;
        const int32_t nb = fp.bins;
        uint8_t* moved = ws.moved.data();
        if (fp.edges) {
            count_by_edges(fp, Bins(f), ws.current.data(), levels, current, hist, ws.common.data(), moved);
        } else {
            count_candidates(fp, Bins(f), ws.current.data(), levels, current, hist);
            std::memset(moved, 1, static_cast<size_t>(nb));
        }

        const int32_t* local = hist + static_cast<size_t>(current) * nb;
        const float* syn = f.syn_hist.data();
        const float* target = f.target_hist.data();
        TermCache cache{ws.terms.data() + fp.term_base, fp.term_slots - 1, static_cast<double>(power)};
        for (int32_t b = 0; b < nb; ++b) {
            const double count = static_cast<double>(syn[b] - static_cast<float>(local[b]));
            if (!moved[b]) {
                // Every level has the local count here: one term for all.
                const float same = cache.at(static_cast<double>(local[b]) + count, target[b]);
                for (int32_t g = 0; g < levels; ++g) energy[g] += same;
                cache.next_bin();
                continue;
            }
            const float unchanged = cache.at(count, target[b]);
            for (int32_t g = 0; g < levels; ++g) {
                const int32_t h = hist[static_cast<size_t>(g) * nb + b];
                energy[g] += h == 0 ? unchanged : cache.at(static_cast<double>(h) + count, target[b]);
            }
            cache.next_bin();
        }
    }
}

void commit_set_pixel(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t current, int32_t grey,
                      SetWorkspace& ws) {
    for (const SetFilterPlan& fp : plan.filters) {
        Filter& f = bank.filters[fp.filter];
        const int32_t nb = fp.bins;
        const int32_t* hist = ws.hist.data() + fp.hist_base;
        int32_t* delta = ws.delta.data() + fp.delta_base;
        for (int32_t b = 0; b < nb; ++b)
            delta[b] += hist[static_cast<size_t>(grey) * nb + b] - hist[static_cast<size_t>(current) * nb + b];
        if (grey == current) continue;
        locate(plan, fp, f, row, col, ws.pos.data());
        float* cells = f.response.data.cells.data();
        // Every candidate from the responses before the commit; in tap order,
        // so that where two taps share a cell the later one's value stays.
        const double step = static_cast<double>(static_cast<float>(grey - current));
        for (int32_t k = 0; k < fp.taps; ++k) ws.current[k] = cells[ws.pos[k]];
        for (int32_t k = 0; k < fp.taps; ++k)
            cells[ws.pos[k]] = candidate_response(static_cast<double>(ws.current[k]), step, fp.weight[k]);
    }
    ws.delta_held = true;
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
