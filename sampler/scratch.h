// Sampler scratch shared by the candidate operations and the sweep's update:
// the cells P_k of a visited pixel, the per-bin cache of |d|^power terms and
// the exact bin edges.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/filter.h"
#include "special/exact_math.h"

inline uint32_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }
inline float float_of_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Lay out the scratch of one filter for images of cols columns and levels
// grey levels. The checks below are inline because the update makes them for
// every filter at every pixel; the work they guard is not.
void lay_out_sampler_scratch(Filter& filter, int32_t cols, int32_t levels);
inline void prepare_sampler_scratch(Filter& filter, int32_t cols, int32_t levels) {
    if (filter.sampler_prepared_cols != cols || filter.sampler_prepared_levels != levels ||
        filter.sampler_prepared_taps != filter.taps || filter.sampler_prepared_bins != filter.bins)
        lay_out_sampler_scratch(filter, cols, levels);
}

// Lay out the bank's sampler arena when a filter's taps or bins, or the
// filters, changed since; every filter's windows are then checked again.
void lay_out_sampler_arena(FilterBank& bank);
inline void prepare_sampler_arena(FilterBank& bank) {
    bool same = bank.sampler_arena.filters == static_cast<int32_t>(bank.filters.size());
    for (const Filter& filter : bank.filters)
        same = same && filter.sampler_arena_taps == filter.taps && filter.sampler_arena_bins == filter.bins;
    if (!same) lay_out_sampler_arena(bank);
}

// The filter's bin edges (sampler_bin_low) into its part of the arena.
void copy_edges_to_arena(const Filter& filter, SamplerArena& arena);

// The cells P_k = ((row + row_off[k]) mod rows, (col + col_off[k]) mod cols)
// as row * cols + col. Away from the border band they are the centre plus
// the interior offsets; the result is kept until another pixel is located.
const int64_t* locate_taps(Filter& filter, int32_t row, int32_t col, int32_t rows, int32_t cols);

// The same cells as base + index[k]: away from the border band the centre
// and the interior offsets, without laying out the cells.
struct TapCells {
    int64_t base;
    const int64_t* index;
};
inline TapCells locate_tap_cells(Filter& filter, int32_t row, int32_t col, int32_t rows, int32_t cols) {
    const bool interior = filter.sampler_offset_cols == cols && row >= filter.sampler_reach_rows &&
                          row < rows - filter.sampler_reach_rows && col >= filter.sampler_reach_cols &&
                          col < cols - filter.sampler_reach_cols;
    if (interior) return TapCells{static_cast<int64_t>(row) * cols + col, filter.sampler_offset.data()};
    return TapCells{0, locate_taps(filter, row, col, rows, cols)};
}

// Empty the term cache (and the windows) when it holds terms of another power.
void reset_term_cache(Filter& filter, float power);
inline void check_term_cache(Filter& filter, float power) {
    if (!filter.sampler_term_valid || filter.sampler_term_power != float_bits(power)) reset_term_cache(filter, power);
}

// Find the bin edges again when mark[0], unit or bins changed. Returns
// sampler_edges_exact.
bool find_bin_edges(Filter& filter);
inline bool check_bin_edges(Filter& filter) {
    const float mark0 = filter.mark.empty() ? 0.0f : filter.mark[0];
    if (filter.sampler_edge_bins == filter.bins && filter.sampler_edge_mark0 == float_bits(mark0) &&
        filter.sampler_edge_unit == float_bits(filter.unit))
        return filter.sampler_edges_exact;
    return find_bin_edges(filter);
}

// Order the taps by decreasing |weight| and find, for every current level,
// how many edges each can cross upwards and downwards (sampler_runs), and
// how far each tap's candidates reach (sampler_reach_down, sampler_reach_up).
// Returns false when a weight is not finite (the plan is not used then).
bool make_crossing_plan(Filter& filter, int32_t levels);
inline bool check_crossing_plan(Filter& filter, int32_t levels) {
    if (filter.sampler_plan_levels == levels && filter.sampler_plan_bins == filter.bins &&
        filter.sampler_plan_unit == float_bits(filter.unit))
        return filter.sampler_plan_usable;
    return make_crossing_plan(filter, levels);
}

// The term of one bin at a count: float(pow(|d|, power)) with
// d = float(count - double(target)), from the bin's cache when its slot holds d;
// pow is the correctly rounded one, the same bits on every machine.
struct TermCache {
    float* entry;    // slots x {d, term} of the bin
    int32_t mask;    // slots - 1
    double power;

    float at(double count, float target) const {
        const float d = static_cast<float>(count - static_cast<double>(target));
        const int32_t slot = (count >= 0.0 && count < 1073741824.0) ? (static_cast<int32_t>(count) & mask) : 0;
        float* cell = entry + 2 * slot;
        if (cell[0] == d) return cell[1];
        const float t = static_cast<float>(exact_pow(std::fabs(static_cast<double>(d)), power));
        cell[0] = d;
        cell[1] = t;
        return t;
    }
    void next_bin() { entry += 2 * (mask + 1); }
};

inline TermCache term_cache_of(Filter& filter, float power) {
    return TermCache{filter.sampler_term_cache.data(), filter.sampler_term_slots - 1, static_cast<double>(power)};
}
