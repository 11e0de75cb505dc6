// Long-range regularity: how strongly a picture repeats itself at each
// distance beyond the reach of the oriented bands.
//
// The picture (one value per pixel, row by row) is set to mean 0 and
// variance 1, and its periodic autocorrelation rho(dy, dx) is taken through
// the Fourier transform (rho(0, 0) = 1). The profile holds, for every
// distance r from first_regular_lag to max_lag, the root mean square of rho
// over the lags of one half plane whose length rounds to r. A brick wall's
// joints, at the bricks' period and along straight rows, keep rho high far
// out; a texture without regularity has only the estimate's noise there,
// about the same in two images of one size, so a difference of profiles
// sees regularity, not where a pattern happens to lie: a periodic shift
// changes nothing.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t first_regular_lag = 8;

// The longest distance both pictures hold: half the shortest side.
int32_t common_max_lag(int32_t rows_a, int32_t cols_a, int32_t rows_b, int32_t cols_b);

// rows, cols >= 1, picture.size() == rows * cols, max_lag <= min(rows, cols) / 2.
// One entry per distance first_regular_lag .. max_lag (none when max_lag is
// shorter); all 0 for a constant picture.
std::vector<double> long_range_profile(const std::vector<double>& picture, int32_t rows, int32_t cols,
                                       int32_t max_lag);

// Root mean square difference of two profiles of one length; 0 when empty.
double long_range_distance(const std::vector<double>& a, const std::vector<double>& b);
