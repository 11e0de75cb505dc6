// The visiting order cut into sets of pixels whose updates touch no common
// response cell, for the sweep over sets (sampler/set_sweep.h).
//
// An update at p writes the response cells p + (row_off[k], col_off[k]) of
// every used filter (periodic). Two pixels of the same filter meet in a cell
// only when they differ by a difference of two of its offsets, which lies
// within twice the bank's reach (the largest |row_off| and |col_off|). The
// sets are the classes of a lattice: (row mod period_rows, col mod
// period_cols), each period the smallest divisor of the image's side above
// twice the reach (the side itself when there is none), so two pixels of a
// class differ by a multiple of the period all the way round the wrap as
// well. A colouring of the order, not a cut of runs along it: neighbours in
// any of the four orders share cells, so runs would hold one pixel each,
// while the lattice gives every set the image's area over the periods'
// product, the fewest sets any lattice can give. Images smaller than the
// reach get sets of one pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"

struct PixelSets {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t visit_order = 1;
    int32_t reach_rows = -1;            // what the sets were cut for
    int32_t reach_cols = -1;
    int32_t period_rows = 1;
    int32_t period_cols = 1;
    std::vector<int32_t> cells;         // row * cols + col, set after set; within a set in visiting order
    std::vector<int32_t> set_start;     // sets + 1 offsets into cells
};

// The largest |row_off| and |col_off| over the used filters.
void bank_reach(const FilterBank& bank, int32_t& reach_rows, int32_t& reach_cols);

// The smallest divisor of side above 2 x reach, side when there is none.
int32_t lattice_period(int32_t side, int32_t reach);

// Cut rows x cols for the bank's used filters. The sets come in the order in
// which visit_order reaches their first pixel, their pixels in the order it
// visits them; 1 to 4 as the sweep's orders, any other value (0, the drawn
// order, included) row by row, since every pixel is visited once.
PixelSets cut_pixel_sets(const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order);

// Cut again only when the image, the order or the bank's reach changed.
void match_pixel_sets(PixelSets& sets, const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order);

inline int32_t set_count(const PixelSets& sets) { return static_cast<int32_t>(sets.set_start.size()) - 1; }
