// The images of a multiscale run: a texture halved for a coarser level, a
// coarse result enlarged to start the next finer level, and grey levels
// carried onto a finer grey resolution. Exact integer arithmetic only, so a
// level's start is the same on every machine.
//
// Halving: the cell (i, j) of the half image is the mean of the cells of the
// block rows 2i, 2i + 1 and columns 2j, 2j + 1 that lie inside the image
// (4 cells, 2 along an odd last row or column, 1 in an odd corner), rounded
// half up: (sum + n / 2) div n for the n cells. The half size is
// ceil(rows / 2) x ceil(cols / 2).
// Enlarging to rows x cols: every cell takes the coarse cell (i div 2,
// j div 2), so a coarse cell becomes a 2 x 2 block and an odd size drops the
// last block's second row or column.
// Finer grey level: level g of `from` levels becomes the level of `to`
// levels whose interval holds the centre of g's interval,
// floor((2g + 1) to / (2 from)).
#pragma once

#include <cstdint>

#include "image/grid.h"

// ceil(size / 2^halvings): a side after that many halvings.
int32_t halved_side(int32_t size, int halvings);

Image halve_image(const Image& image);
Image enlarge_image(const Image& coarse, int32_t rows, int32_t cols);

int32_t finer_grey_level(int32_t level, int32_t from, int32_t to);
// Every cell carried from `from` to `to` grey levels.
void refine_grey_levels(Image& image, int32_t from, int32_t to);
