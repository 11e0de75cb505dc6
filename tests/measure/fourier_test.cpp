// The measure's transforms against the definition, for powers of two and
// for the other lengths (Bluestein's chirp), forward and inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tools/measure/fourier.h"

namespace {

std::vector<Complex> naive_dft(const std::vector<Complex>& x) {
    const size_t n = x.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            out[k] += x[j] * std::polar(1.0, -2.0 * std::numbers::pi * double((j * k) % n) / double(n));
    return out;
}

TEST(Fourier, MatchesTheDefinitionAndInvertsForEveryLength) {
    for (size_t n : {1, 2, 3, 5, 8, 12, 16, 100, 127}) {
        SCOPED_TRACE(n);
        std::vector<Complex> x(n);
        for (size_t j = 0; j < n; ++j) x[j] = Complex(std::sin(0.7 * double(j)) + 0.1 * double(j % 3), std::cos(1.3 * double(j)));
        const DftPlan plan = make_dft_plan(n);
        std::vector<Complex> scratch, y = x;
        dft(plan, y.data(), 1, false, scratch);
        const std::vector<Complex> expected = naive_dft(x);
        for (size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(y[k] - expected[k]), 1e-9 * double(n)) << k;
        dft(plan, y.data(), 1, true, scratch);
        for (size_t j = 0; j < n; ++j) EXPECT_LT(std::abs(y[j] - x[j]), 1e-12 * double(n)) << j;
    }
}

TEST(Fourier, TwoDimensionalTransformOfOneFrequency) {
    // A plane wave of 3 cycles down and 2 across a 6 x 10 grid lands in one bin.
    const size_t rows = 6, cols = 10;
    std::vector<Complex> grid(rows * cols);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j)
            grid[i * cols + j] = std::polar(1.0, 2.0 * std::numbers::pi * (3.0 * double(i) / 6.0 + 2.0 * double(j) / 10.0));
    std::vector<Complex> scratch;
    dft_2d(make_dft_plan(rows), make_dft_plan(cols), grid, false, scratch);
    for (size_t p = 0; p < rows * cols; ++p)
        EXPECT_NEAR(std::abs(grid[p]), p == 3 * cols + 2 ? double(rows * cols) : 0.0, 1e-9) << p;
}

}  // namespace
