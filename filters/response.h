// The filter response rule.
//
//   response(i, j) = sum over t = 0 ... taps-1 of
//                    coef[t] * I[(i + row_off[t]) mod rows][(j + col_off[t]) mod cols]
//
// mod is the non-negative remainder (the image is periodic however large the
// offset). Each product is formed in double and added to the running sum,
// which is rounded to float after every addition. Every response image is
// computed by these functions; the sampler's update then moves the responses
// a changed pixel reaches by the candidate rule (sampler/update.h), and the
// image loop computes them here again before each error check.
#pragma once

#include <cstdint>

#include "filters/filter.h"
#include "image/grid.h"

// The non-negative remainder of value by modulus (modulus > 0).
inline int32_t wrap_index(int64_t value, int32_t modulus) {
    int64_t r = value % modulus;
    return static_cast<int32_t>(r < 0 ? r + modulus : r);
}

// The response at one pixel.
float filter_response(const Filter& filter, const Image& image, int32_t row, int32_t col);

// The responses at every pixel into out (rows x cols, row by row). out must
// already hold image.rows x image.cols cells. The values are those of
// filter_response, bit for bit: the taps of a pixel are added in the same
// order with the same rounding, sixteen pixels at a time on a copy of the
// image with a periodic margin (so the border, however wide a dilated
// kernel makes it, needs no wrapping); a margin far wider than the image
// falls back to wrapping the border band tap by tap.
void compute_responses(const Filter& filter, const Image& image, FloatGrid& out);
