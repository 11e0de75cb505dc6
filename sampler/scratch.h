// Sampler scratch shared by the candidate operations and the sweep's update
// (the records are in sampler/state.h): the cells P_k of a visited pixel,
// the per-bin cache of |d|^power terms and the exact bin edges.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/filter.h"
#include "sampler/state.h"
#include "special/exact_math.h"

inline uint32_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }
inline float float_of_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The key of a filter's scratch for images of rows x cols and levels grey
// levels, with terms of power (as bits).
inline ScratchKey scratch_key(const Filter& filter, int32_t rows, int32_t cols, int32_t levels, uint32_t power) {
    const float mark0 = filter.mark.empty() ? 0.0f : filter.mark[0];
    return ScratchKey{rows, cols, levels, filter.taps, filter.bins, float_bits(mark0), float_bits(filter.unit), power};
}

// Lay out the scratch of one filter for key: its sizes, tap cells, bin
// edges and crossing plan, and empty term caches of key.power. The check is
// inline because the update makes it for every filter at every pixel; the
// work it guards is not.
void lay_out_sampler_scratch(const Filter& filter, FilterScratch& scratch, const ScratchKey& key);
void reset_term_cache(FilterScratch& scratch, uint32_t power);
inline void prepare_sampler_scratch(const Filter& filter, FilterScratch& scratch, const ScratchKey& key) {
    if (!scratch.key.same_layout(key))
        lay_out_sampler_scratch(filter, scratch, key);
    else if (scratch.key.power != key.power)
        reset_term_cache(scratch, key.power);
}

// One scratch record per used filter of the bank, in bank order, in one
// share; the records of filters still used and in the same place are kept.
void match_sampler_filters(const FilterBank& bank, SamplerState& state);
inline void check_sampler_filters(const FilterBank& bank, SamplerState& state) {
    size_t n = 0;
    bool same = true;
    for (size_t k = 0; k < bank.filters.size() && same; ++k)
        if (bank.filters[k].used) {
            same = n < state.filters.size() && state.filters[n].filter == static_cast<int32_t>(k);
            ++n;
        }
    if (!same || n != state.filters.size()) match_sampler_filters(bank, state);
}

// A record of the bank's used filters, laid out for images of rows x cols
// and levels grey levels; and its release (the record is empty after it).
SamplerState make_sampler_state(const FilterBank& bank, int32_t rows, int32_t cols, int32_t levels);
void release_sampler_state(SamplerState& state);

// An arena's storage for taps (each filter's rounded up to 8), crossing
// rows and edges: weights and rows of 0, edges not numbers.
void lay_out_arena_storage(SamplerArena& arena, size_t taps, size_t rows, size_t edges);

// Lay out a share's arena when one of its filters' scratch was laid out
// since; the share's windows are then checked again.
void lay_out_sampler_arena(const FilterBank& bank, SamplerState& state, SamplerShare& share);
inline void prepare_sampler_arena(const FilterBank& bank, SamplerState& state, SamplerShare& share) {
    bool same = true;
    for (int32_t i = share.first; i < share.end; ++i) same = same && state.filters[i].in_arena;
    if (!same) lay_out_sampler_arena(bank, state, share);
}

// The filter's bin edges (bin_low) into its part of the arena.
void copy_edges_to_arena(const FilterScratch& scratch, SamplerArena& arena);

// The cells P_k = ((row + row_off[k]) mod rows, (col + col_off[k]) mod cols)
// as row * cols + col. Away from the border band they are the centre plus
// the interior offsets; the result is kept until another pixel is located.
const int64_t* locate_taps(const Filter& filter, FilterScratch& scratch, int32_t row, int32_t col);

// The same cells as base + index[k]: away from the border band the centre
// and the interior offsets, without laying out the cells.
struct TapCells {
    int64_t base;
    const int64_t* index;
};
inline bool in_interior(const FilterScratch& scratch, int32_t row, int32_t col) {
    return static_cast<uint32_t>(row - scratch.plan.reach_rows) < scratch.plan.interior_rows &&
           static_cast<uint32_t>(col - scratch.plan.reach_cols) < scratch.plan.interior_cols;
}
inline TapCells locate_tap_cells(const Filter& filter, FilterScratch& scratch, int32_t row, int32_t col) {
    if (in_interior(scratch, row, col))
        return TapCells{static_cast<int64_t>(row) * scratch.key.cols + col, scratch.plan.offset.data()};
    return TapCells{0, locate_taps(filter, scratch, row, col)};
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

inline TermCache term_cache_of(FilterScratch& scratch, float power) {
    return TermCache{scratch.term_cache.data(), scratch.plan.term_slots - 1, static_cast<double>(power)};
}
