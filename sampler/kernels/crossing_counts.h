// The crossing-count form of a filter's update (sampler/update.cpp): the
// responses at the taps and their bins, then, per edge and level, how many
// taps' candidates cross it (from each tap's plan of reachable edges, or
// every edge), or the bins of every candidate where the edges cannot serve.
#pragma once

#include "sampler/kernels/lanes.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// The responses at P_k now, their bins, the local histogram; the reduction
// of syn_hist.
__attribute__((noinline)) void locate_current(Filter& f, FilterScratch& s, TapCells tap_cells, bool exact, float power) {
    const float* cells = f.response.data.cells.data() + tap_cells.base;
    const int64_t* pos = tap_cells.index;
    double* current = s.counts.current.data();
    int32_t* tap_bin = s.counts.tap_bin.data();
    int32_t* local = s.counts.local.data();
    const int32_t bins = f.bins;
    const float mark0 = f.mark[0];
    std::memset(local, 0, sizeof(int32_t) * static_cast<size_t>(bins));
    if (exact) {
        const float* low = s.plan.bin_low.data();
        const float* high = s.plan.bin_high.data();
        const int32_t taps = f.taps;
        float* value = s.counts.current_value.data();
        for (int32_t k = 0; k < taps; ++k) {
            value[k] = cells[pos[k]];
            current[k] = static_cast<double>(value[k]);
        }
        // The bins guessed from the float quotient; the doubtful lanes take
        // the bin rule itself, the last taps the edges.
        const float reciprocal = static_cast<float>(1.0 / static_cast<double>(f.unit));
        int32_t k = 0;
        if (quotient_bounds_bins(f)) {
            for (; k + 8 <= taps; k += 8) {
                I8 doubtful;
                store(tap_bin + k, guess_bins(load<F8>(value + k), mark0, reciprocal, bins, doubtful));
                unsigned check = lane_bits(doubtful);
                while (check != 0) {
                    const int32_t j = __builtin_ctz(check);
                    check &= check - 1;
                    tap_bin[k + j] = bin_index(value[k + j], mark0, f.unit, bins);
                }
            }
        }
        for (; k < taps; ++k) {
            const float v = value[k];
            int32_t b = 0;
            if (v == v) {
                while (v > high[b]) ++b;
            }
            (void)low;
            tap_bin[k] = b;
        }
        for (k = 0; k < taps; ++k) ++local[tap_bin[k]];
    } else {
        for (int32_t k = 0; k < f.taps; ++k) {
            const float v = cells[pos[k]];
            const int32_t b = bin_index(v, mark0, f.unit, bins);
            current[k] = static_cast<double>(v);
            tap_bin[k] = b;
            ++local[b];
        }
    }
    float* syn = f.syn_hist.data();
    for (int32_t b = 0; b < bins; ++b) syn[b] = syn[b] - static_cast<float>(local[b]);
    (void)power;
}

// Row e of the crossing counts (e may lie in the padding around the edges).
// Two banks, taken by alternate taps, so that taps in one bin do not wait
// on each other's additions.
inline int32_t* crossing_row(FilterScratch& s, int32_t e, int32_t bank = 0) {
    const size_t bank_size = s.counts.crossing.size() / 2;
    return s.counts.crossing.data() + bank * bank_size +
           static_cast<ptrdiff_t>(s.plan.edge_pad + e) * s.plan.level_stride;
}

// Rows 0 and bins are never counted into (no candidate lies below the first
// edge or at the last, which is not a number) but are cleared too: the
// chunked windows keep their deltas in these rows.
void clear_crossings(Filter& f, FilterScratch& s) {
    if (f.bins > 0)
        for (int32_t bank = 0; bank < 2; ++bank)
            std::memset(crossing_row(s, 0, bank), 0,
                        sizeof(int32_t) * static_cast<size_t>(s.plan.level_stride) * static_cast<size_t>(f.bins + 1));
}

// What the crossing count of one update reads, its rows cleared: the
// plan's runs of taps for the current level a, the taps' responses, weights
// and bins, the two banks of rows and the steps of the first eight levels.
struct CrossingPass {
    const float* edge;
    int32_t* banks[2];
    const double* current;
    const double* weight;
    const int32_t* tap_bin;
    const int32_t* order;
    const int32_t* run;
    const int32_t* run_end;
    D4 steps_low;
    D4 steps_high;

    CrossingPass(Filter& f, FilterScratch& s, int32_t a)
        : edge(s.plan.edge.data() + s.plan.edge_pad),
          banks{crossing_row(s, 0, 0), crossing_row(s, 0, 1)},
          current(s.counts.current.data()),
          weight(s.plan.rev_coef.data()),
          tap_bin(s.counts.tap_bin.data()),
          order(s.plan.tap_order.data()),
          run(s.plan.runs.data() + 4 * static_cast<size_t>(s.plan.run_start[a])),
          run_end(s.plan.runs.data() + 4 * static_cast<size_t>(s.plan.run_start[a + 1])) {
        clear_crossings(f, s);
        const double first = static_cast<double>(static_cast<float>(-a));
        steps_low = D4{0, 1, 2, 3} + first;
        steps_high = D4{4, 5, 6, 7} + first;
    }
};

// One tap's candidates v counted at the up edges above its bin and the down
// edges from it below (the rows row_step apart from column, the edges from
// near); returns the lanes that may reach beyond them.
inline __attribute__((always_inline)) I8 count_tap_edges(int32_t* column, const float* near, F8 v, int32_t up,
                                                         int32_t down, ptrdiff_t row_step) {
    for (int32_t j = 1; j <= up; ++j) {
        int32_t* row = column + j * row_step;
        store(row, load<I8>(row) - (v >= near[j]));
    }
    for (int32_t j = 0; j < down; ++j) {
        int32_t* row = column - j * row_step;
        store(row, load<I8>(row) + (v < near[-j]));
    }
    return (v >= near[up + 1]) | (v < near[-down]);
}

// The taps of one run of the plan, eight levels or fewer (rows of eight).
inline __attribute__((always_inline)) void count_run_taps(const CrossingPass& pass, int32_t begin, int32_t end,
                                                          int32_t up, int32_t down, I8& overflow) {
    for (int32_t i = begin; i < end; ++i) {
        const int32_t k = pass.order[i];
        const int32_t from = pass.tap_bin[k];
        const F8 v = candidates_of(D4{} + pass.current[k], D4{} + pass.weight[k], pass.steps_low, pass.steps_high);
        overflow |= count_tap_edges(pass.banks[i & 1] + from * 8, pass.edge + from, v, up, down, 8);
    }
}

// crossing[e][g] = #{k : v[g][k] >= low[e]} - #{k : response[P_k] >= low[e]}
// for the edges e = 1 ... bins - 1, from the edges within each tap's reach
// (every edge when full). Returns true when a tap may reach further than
// its plan allows; the counts are then incomplete. Only the eight-level
// vectors that hold a level of range are counted (fixed_chunks 1: the one
// there is).
template <int32_t fixed_chunks>
__attribute__((noinline)) bool count_crossings_in(Filter& f, FilterScratch& s, int32_t levels, LevelRange range,
                                                  int32_t a, bool full) {
    const CrossingPass pass(f, s, a);
    const int32_t first_chunk = fixed_chunks > 0 ? 0 : range.first / 8;
    const int32_t chunks = fixed_chunks > 0 ? fixed_chunks : (range.end + 7) / 8;
    const ptrdiff_t row_step = s.plan.level_stride;
    I8 overflow = {};
    unsigned overflow_bits = 0;
    for (const int32_t* run = pass.run; run != pass.run_end; run += 4) {
        const int32_t up = full ? f.bins : run[2];
        const int32_t down = full ? f.bins : run[3];
        for (int32_t i = run[0]; i < run[1]; ++i) {
            const int32_t k = pass.order[i];
            const int32_t from = pass.tap_bin[k];
            const D4 c = D4{} + pass.current[k];
            const D4 w = D4{} + pass.weight[k];
            for (int32_t chunk = first_chunk; chunk < chunks; ++chunk) {
                const double shift = 8.0 * chunk;
                const F8 v = candidates_of(c, w, pass.steps_low + shift, pass.steps_high + shift);
                const I8 beyond =
                    count_tap_edges(pass.banks[i & 1] + 8 * chunk + from * row_step, pass.edge + from, v, up, down, row_step);
                if (fixed_chunks == 1)
                    overflow |= beyond;
                else
                    overflow_bits |= lane_bits(beyond) & live_bits(8 * chunk, levels);
            }
        }
    }
    if (fixed_chunks == 1) overflow_bits = lane_bits(overflow) & live_bits(0, levels);
    return overflow_bits != 0;
}

// One run of the plan whose taps share Up and Down, so that their edge
// loops unroll.
template <int32_t Up, int32_t Down>
void count_run(const CrossingPass& pass, int32_t begin, int32_t end, I8& overflow) {
    count_run_taps(pass, begin, end, Up, Down, overflow);
}

// As count_crossings_in<1> without full, with every run of up to four edges
// each way unrolled.
__attribute__((noinline)) bool count_crossings_by_runs(Filter& f, FilterScratch& s, int32_t levels, int32_t a) {
    if (s.plan.level_stride != 8) return count_crossings_in<1>(f, s, levels, every_level_range(levels), a, false);
    const CrossingPass pass(f, s, a);
    I8 overflow = {};
    for (const int32_t* run = pass.run; run != pass.run_end; run += 4) {
        const int32_t up = run[2];
        const int32_t down = run[3];
#define DORVANE_RUN(U, D)                                   \
    case (U) * 8 + (D):                                     \
        count_run<U, D>(pass, run[0], run[1], overflow);    \
        break;
#define DORVANE_RUNS(U) DORVANE_RUN(U, 0) DORVANE_RUN(U, 1) DORVANE_RUN(U, 2) DORVANE_RUN(U, 3) DORVANE_RUN(U, 4)
        switch (up <= 4 && down <= 4 ? up * 8 + down : -1) {
            DORVANE_RUNS(0)
            DORVANE_RUNS(1)
            DORVANE_RUNS(2)
            DORVANE_RUNS(3)
            DORVANE_RUNS(4)
            default:
                count_run_taps(pass, run[0], run[1], up, down, overflow);
        }
#undef DORVANE_RUNS
#undef DORVANE_RUN
    }
    return (lane_bits(overflow) & live_bits(0, levels)) != 0;
}

// range: the levels the update weighs, whose counts alone are made above
// eight levels.
bool count_crossings(Filter& f, FilterScratch& s, int32_t levels, LevelRange range, int32_t a, bool full) {
    if (levels <= 8 && !full) return count_crossings_by_runs(f, s, levels, a);
    return levels <= 8 ? count_crossings_in<1>(f, s, levels, range, a, full)
                       : count_crossings_in<0>(f, s, levels, range, a, full);
}

// The same counts from bin_index on every candidate response, for bins or
// weights where the edges cannot be used.
void count_every_level(Filter& f, FilterScratch& s, int32_t levels, int32_t a) {
    clear_crossings(f, s);
    const int32_t stride = s.plan.level_stride;
    int32_t* crossing = crossing_row(s, 0, 0);
    const double* current = s.counts.current.data();
    const double* weight = s.plan.rev_coef.data();
    const int32_t* tap_bin = s.counts.tap_bin.data();
    for (int32_t g = 0; g < levels; ++g) {
        if (g == a) continue;
        const double step = static_cast<double>(static_cast<float>(g - a));
        for (int32_t k = 0; k < f.taps; ++k) {
            const float v = candidate_response(current[k], step, weight[k]);
            const int32_t b = bin_index(v, f.mark[0], f.unit, f.bins);
            for (int32_t e = tap_bin[k] + 1; e <= b; ++e) crossing[static_cast<ptrdiff_t>(e) * stride + g] += 1;
            for (int32_t e = b + 1; e <= tap_bin[k]; ++e) crossing[static_cast<ptrdiff_t>(e) * stride + g] -= 1;
        }
    }
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
