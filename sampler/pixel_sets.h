// The visiting order cut into sets of pixels whose updates touch no common
// response cell, for the sweep over sets (sampler/set_sweep.h).
//
// An update at p writes the response cells p + (row_off[k], col_off[k]) of
// every used filter (periodic). Two pixels p and q meet in a cell of a
// filter exactly when q - p is, round the wrap, a difference of two of that
// filter's offsets: the bank's conflicts are the union of those differences
// over its used filters. Pixels that do not meet may share a set; two ways
// of cutting, and the one with fewer sets (larger ones) is taken:
// - a lattice L of the torus, in Hermite form: (row, col) and (row', col')
//   share a set when row' - row = i x period_rows and col' - col =
//   i x shear + j x period_cols for whole i, j (period_rows dividing rows,
//   period_cols dividing cols, rows / period_rows x shear a multiple of
//   period_cols, so the sets close up round the wrap and are of one size),
//   the one of fewest sets with no conflict in L;
// - a greedy colouring along the visiting order: each pixel takes the
//   lowest set none of the pixels it meets, visited before it, is in.
// On sides with odd factors a lattice usually wins (even sizes); on sides
// that are powers of two every small lattice holds a difference of the
// filters dilated by 2, 4 and 8, and the colouring gives sets tens of times
// larger. Either is a colouring, not a cut of runs along the order: the
// neighbours of a pixel in every order meet it, so runs would hold one
// pixel each. A class of more than max_set_pixels is cut along the
// visiting order into pieces of near-equal size, each a set. Images smaller
// than the kernels get sets of one pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"

// The most pixels of a set. A set's pixels are drawn together, and the
// short refinements of a pyramid's finer levels settle more slowly the
// more pixels are drawn together: sets of a few dozen pixels settle as the
// sequential sweep does, and still give each of eight threads pixels of
// its own (docs/performance.md).
constexpr int32_t max_set_pixels = 64;

struct PixelSets {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t visit_order = 1;
    std::vector<int32_t> conflicts;     // what the sets were cut for (conflict_offsets)
    bool lattice = true;                // false: the greedy colouring's sets
    int32_t period_rows = 1;            // the lattice; period_rows x period_cols sets
    int32_t period_cols = 1;
    int32_t shear = 0;
    std::vector<int32_t> cells;         // row * cols + col, set after set; within a set in visiting order
    std::vector<int32_t> set_start;     // sets + 1 offsets into cells: a class of the lattice or the
                                        // colouring each
};

// The differences of two offsets of one used filter, (d_row, d_col) pairs
// flattened, one of each pair d and -d, (0, 0) left out, nearest first.
std::vector<int32_t> conflict_offsets(const FilterBank& bank);

// Whether pixels that differ by some conflict share a class of the lattice
// on a rows x cols torus.
bool lattice_meets(const std::vector<int32_t>& conflicts, int32_t rows, int32_t cols, int32_t period_rows,
                   int32_t period_cols, int32_t shear);

// Cut rows x cols for the bank's used filters. The sets come in the order in
// which visit_order reaches their first pixel, their pixels in the order it
// visits them; 1 to 4 as the sweep's orders, any other value (0, the drawn
// order, included) row by row, since every pixel is visited once.
PixelSets cut_pixel_sets(const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order);

// Cut again only when the image, the order or the bank's conflicts changed.
void match_pixel_sets(PixelSets& sets, const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order);

inline int32_t set_count(const PixelSets& sets) { return static_cast<int32_t>(sets.set_start.size()) - 1; }

// The sets as one sweep takes them: the cut's sets in an order drawn from
// the sweep's key (the same for any number of threads), each set's pixels
// in the cut's order. A fixed order of the sets, as a fixed raster order,
// updates every pair of nearby pixels in the same order sweep after sweep,
// and a short refinement from an enlarged level then drifts from its
// targets; drawn afresh each sweep, that order is as often one way as the
// other, as in the random visiting order.
void order_pixel_sets(const PixelSets& cut, uint64_t key, PixelSets& ordered);
