// The grey range of a texture: its 0.5 and 99.5 percentiles, a stretch of
// the texture onto the byte range before it is quantised, and the way back
// from a grey level to the texture's own grey values.
//
// Percentiles, for the N cells of an image sorted ascending as v[0 .. N-1]:
//   k  = N / 200 (integer division: 0.5 % of the cells, rounded down)
//   lo = v[k], hi = v[N - 1 - k]
// so k cells at each end may lie outside [lo, hi]; below 200 cells lo and hi
// are the minimum and the maximum.
// Stretch, with w = hi - lo + 1 (at least 1), in 64-bit integers:
//   v' = floor((v - lo) * 256 / w), clamped to [0, 255]
// so the grey level g of v' div (256 div greylevel) holds the values of
// [lo + g w / greylevel, lo + (g + 1) w / greylevel).
// View value of grey level g, the centre of that interval rounded half up:
//   floor(lo + (g + 0.5) w / greylevel + 0.5), clamped to [0, 255]
#pragma once

#include <cstdint>

#include "image/grid.h"

struct GreyRange {
    int32_t lo = 0;
    int32_t hi = 255;
};

// The percentile range of the image's cells; the byte range for an empty one.
GreyRange percentile_grey_range(const Image& image);

// Every cell onto the byte range by the stretch above.
void stretch_grey_range(Image& image, GreyRange range);

// The texture's grey value that grey level g stands for.
int32_t view_grey_value(int32_t level, GreyRange range, int32_t greylevel);

// The grey levels of an image as the texture's grey values (scale 1).
Image view_image(const Image& levels, GreyRange range, int32_t greylevel);
