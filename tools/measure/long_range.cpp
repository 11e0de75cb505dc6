/*
 * Finds how strongly a picture repeats at each distance and compares two such findings. One lag
 * limit from common_max_lag must serve both pictures, since it fixes the length of their profiles
 * and long_range_distance pairs the entries by index. The autocorrelation takes one forward and
 * one inverse transform instead of a sum over the picture for every lag.
 */
#include "tools/measure/long_range.h"

#include <algorithm>
#include <cmath>

#include "tools/measure/fourier.h"

int32_t common_max_lag(int32_t rows_a, int32_t cols_a, int32_t rows_b, int32_t cols_b) {
    return std::min(std::min(rows_a, cols_a), std::min(rows_b, cols_b)) / 2;
}

std::vector<double> long_range_profile(const std::vector<double>& picture, int32_t rows, int32_t cols,
                                       int32_t max_lag) {
    const size_t r = size_t(rows), c = size_t(cols), n = r * c;
    std::vector<double> profile(size_t(std::max(0, max_lag - first_regular_lag + 1)), 0.0);
    if (profile.empty()) return profile;

    double mean = 0.0;
    for (double v : picture) mean += v;
    mean /= double(n);
    double variance = 0.0;
    for (double v : picture) variance += (v - mean) * (v - mean);
    // The variance stays a sum over pixels, like the products at each lag below, so their quotient
    // is rho without a division by n. A constant picture leaves here, before that quotient becomes
    // 0 / 0.
    if (variance <= 0.0) return profile;

    std::vector<Complex> grid(n);
    for (size_t p = 0; p < n; ++p) grid[p] = picture[p] - mean;
    std::vector<Complex> scratch;
    const DftPlan rows_plan = make_dft_plan(r), cols_plan = make_dft_plan(c);
    dft_2d(rows_plan, cols_plan, grid, false, scratch);
    for (Complex& z : grid) z = std::norm(z);
    dft_2d(rows_plan, cols_plan, grid, true, scratch);  // sum of products at each lag

    std::vector<double> sum(profile.size(), 0.0), lags(profile.size(), 0.0);
    for (int32_t dy = 0; dy <= max_lag; ++dy)
        for (int32_t dx = -max_lag; dx <= max_lag; ++dx) {
            if (dy == 0 && dx <= 0) continue;  // the other half plane mirrors these
            const auto distance = int32_t(std::lround(std::hypot(double(dy), double(dx))));
            if (distance < first_regular_lag || distance > max_lag) continue;
            // A negative dx wraps to the row's end: with 128 columns, -3 reads column 125.
            const size_t cell = size_t(dy) * c + size_t((dx + cols) % cols);
            const double rho = grid[cell].real() / variance;
            sum[size_t(distance - first_regular_lag)] += rho * rho;
            lags[size_t(distance - first_regular_lag)] += 1.0;
        }
    // No lags[k] is 0, as the lag (0, r) falls on every distance r.
    for (size_t k = 0; k < profile.size(); ++k) profile[k] = std::sqrt(sum[k] / lags[k]);
    return profile;
}

double long_range_distance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty()) return 0.0;
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum / double(a.size()));
}
