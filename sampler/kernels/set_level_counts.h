// The level counts of the sweep over sets: one filter's counts at every
// level, where the windowed count (sampler/kernels/set_counts.h) cannot
// serve it (more than eight levels, bins without exact edges). Most taps'
// candidates stay in the bin of the response at every level (the weight
// times the levels is small beside the bin's width): such a tap is found
// from its two extreme candidates and counted once for all levels. The
// other taps take the bins of each level's candidate. Without exact edges
// every candidate takes the bin rule itself, four levels at a time.
#pragma once

#include "sampler/kernels/lanes.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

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
    if (bins.guess && levels == 8) {
        // The usual eight levels in one vector.
        const D4 low = {static_cast<double>(static_cast<float>(0 - a)), static_cast<double>(static_cast<float>(1 - a)),
                        static_cast<double>(static_cast<float>(2 - a)), static_cast<double>(static_cast<float>(3 - a))};
        const D4 high = low + 4.0;
        F8 v = __builtin_shufflevector(candidate_responses(D4{} + value, low, D4{} + weight),
                                       candidate_responses(D4{} + value, high, D4{} + weight), 0, 1, 2, 3, 4, 5, 6,
                                       7);
        v[a] = response;
        I8 doubtful;
        const I8 b = guess_bins(v, bins.mark0, bins.reciprocal, nb, doubtful);
        const I8 none = doubtful == 0;
        bool sure = true;
        for (int32_t lane = 0; lane < 8; ++lane) sure = sure && none[lane];
        for (int32_t lane = 0; lane < 8; ++lane)
            ++hist[static_cast<size_t>(lane) * nb + (sure ? b[lane] : bins.of(v[lane]))];
        return;
    }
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
    for (int32_t k = 0; k < fp.taps; ++k) count_tap_levels(current[k], fp.plan.rev_coef[k], bins, levels, a, hist);
}

// hist[g][b] for every level; the taps whose bin does not depend on the
// level go to common first.
void count_by_edges(const SetFilterPlan& fp, const Bins& bins, const float* current, int32_t levels, int32_t a,
                    int32_t* hist, int32_t* common) {
    const int32_t nb = fp.bins;
    std::memset(hist, 0, sizeof(int32_t) * static_cast<size_t>(levels) * static_cast<size_t>(nb));
    std::memset(common, 0, sizeof(int32_t) * static_cast<size_t>(nb));
    const float* low = fp.plan.bin_low.data();
    const float* high = fp.plan.bin_high.data();
    const double step_low = static_cast<double>(static_cast<float>(0 - a));
    const double step_high = static_cast<double>(static_cast<float>(levels - 1 - a));
    int32_t k = 0;
    int32_t tap_bin[4];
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
            const float first = candidate_response(value, step_low, fp.plan.rev_coef[t]);
            const float last = candidate_response(value, step_high, fp.plan.rev_coef[t]);
            if (first >= low[b] && first <= high[b] && last >= low[b] && last <= high[b]) {
                ++common[b];
                continue;
            }
            count_tap_levels(current[t], fp.plan.rev_coef[t], bins, levels, a, hist);
        }
    }
    for (int32_t g = 0; g < levels; ++g) {
        int32_t* row = hist + static_cast<size_t>(g) * nb;
        for (int32_t b = 0; b < nb; ++b) row[b] += common[b];
    }
}

// hist (the workspace's counts of the filter at every level) for the
// pixel whose taps' responses are current.
void count_filter_levels(const SetFilterPlan& fp, const Filter& f, const float* current, int32_t levels, int32_t a,
                         SetWorkspace& ws) {
    int32_t* hist = ws.hist.data() + fp.hist_base;
    if (fp.edges)
        count_by_edges(fp, Bins(f), current, levels, a, hist, ws.common.data());
    else
        count_candidates(fp, Bins(f), current, levels, a, hist);
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
