/*
 * Splits a transform into a plan, which holds the tables that depend on length alone, and an
 * execution step that reads the plan and works in caller-supplied scratch. The radix-2 kernel
 * serves both kinds of length: directly for powers of two, and as the convolution engine of the
 * chirp method otherwise. That kernel runs forward only, so inverses are made by conjugating
 * before and after it.
 */
#include "tools/measure/fourier.h"

#include <cmath>
#include <numbers>

namespace {

bool is_power_of_two(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

size_t power_of_two_at_least(size_t n) {
    size_t m = 1;
    while (m < n) m <<= 1;
    return m;
}

void fill_radix2_tables(size_t m, DftPlan& plan) {
    plan.roots.resize(m / 2);
    for (size_t j = 0; j < m / 2; ++j)
        plan.roots[j] = std::polar(1.0, -2.0 * std::numbers::pi * double(j) / double(m));
    plan.bit_reverse.resize(m);
    size_t bits = 0;
    while ((size_t{1} << bits) < m) ++bits;
    for (size_t j = 0; j < m; ++j) {
        size_t r = 0;
        // Mirrors the low bits of j: for m = 8, 3 (011) becomes 6 (110).
        for (size_t b = 0; b < bits; ++b)
            if (j & (size_t{1} << b)) r |= size_t{1} << (bits - 1 - b);
        plan.bit_reverse[j] = r;
    }
}

// Forward radix-2 transform of m = bit_reverse.size() contiguous values;
// the inverse is taken by conjugating around it.
void radix2(const DftPlan& plan, Complex* x) {
    const size_t m = plan.bit_reverse.size();
    // The test swaps each pair once; without it the second visit would undo the first.
    for (size_t j = 0; j < m; ++j)
        if (j < plan.bit_reverse[j]) std::swap(x[j], x[plan.bit_reverse[j]]);
    for (size_t len = 2; len <= m; len <<= 1) {
        // A stage of length len needs the roots exp(-2 pi i k / len), which are every step-th
        // entry of the table for m.
        const size_t step = m / len;
        for (size_t start = 0; start < m; start += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex t = plan.roots[k * step] * x[start + k + len / 2];
                // The difference is written first because the next line overwrites x[start + k].
                x[start + k + len / 2] = x[start + k] - t;
                x[start + k] += t;
            }
    }
}

}  // namespace

DftPlan make_dft_plan(size_t n) {
    DftPlan plan;
    plan.n = n;
    plan.power_of_two = is_power_of_two(n);
    // Returns before 2 * n - 1 can wrap around for n = 0.
    if (n == 0) return plan;
    if (plan.power_of_two) {
        fill_radix2_tables(n, plan);
        return plan;
    }
    // Lags run from -(n - 1) to n - 1, so 2n - 1 points keep the circular convolution from
    // overlapping itself; n = 5 needs 9 and gets 16.
    const size_t m = power_of_two_at_least(2 * n - 1);
    fill_radix2_tables(m, plan);
    plan.chirp.resize(n);
    for (size_t j = 0; j < n; ++j) {
        // j^2 mod 2n keeps the angle small and exact for large j.
        const size_t jj = (j * j) % (2 * n);
        plan.chirp[j] = std::polar(1.0, -std::numbers::pi * double(jj) / double(n));
    }
    plan.chirp_spectrum.assign(m, Complex{});
    plan.chirp_spectrum[0] = std::conj(plan.chirp[0]);
    // The chirp is even in j, so lag -j, stored at m - j, takes the same value as lag j.
    for (size_t j = 1; j < n; ++j) plan.chirp_spectrum[j] = plan.chirp_spectrum[m - j] = std::conj(plan.chirp[j]);
    radix2(plan, plan.chirp_spectrum.data());
    return plan;
}

void dft(const DftPlan& plan, Complex* data, size_t stride, bool inverse, std::vector<Complex>& scratch) {
    const size_t n = plan.n;
    if (n <= 1) return;
    const size_t m = plan.bit_reverse.size();
    if (scratch.size() < m) scratch.resize(m);
    Complex* x = scratch.data();
    // inverse(x) = conj(forward(conj(x))) / n
    for (size_t j = 0; j < n; ++j) x[j] = inverse ? std::conj(data[j * stride]) : data[j * stride];
    if (plan.power_of_two) {
        radix2(plan, x);
    } else {
        for (size_t j = 0; j < n; ++j) x[j] *= plan.chirp[j];
        // The padding must be cleared each time, since scratch still holds values from earlier
        // transforms.
        for (size_t j = n; j < m; ++j) x[j] = Complex{};
        radix2(plan, x);
        for (size_t j = 0; j < m; ++j) x[j] = std::conj(x[j] * plan.chirp_spectrum[j]);
        radix2(plan, x);  // conjugated forward = inverse times m
        // Dividing by m completes the inner inverse; the division by n for an inverse transform
        // comes separately below.
        for (size_t j = 0; j < n; ++j) x[j] = std::conj(x[j]) / double(m) * plan.chirp[j];
    }
    for (size_t j = 0; j < n; ++j) data[j * stride] = inverse ? std::conj(x[j]) / double(n) : x[j];
}

void dft_2d(const DftPlan& rows_plan, const DftPlan& cols_plan, std::vector<Complex>& grid, bool inverse,
            std::vector<Complex>& scratch) {
    const size_t rows = rows_plan.n;
    const size_t cols = cols_plan.n;
    // A row holds cols values, so the pass along rows takes cols_plan, and the pass down columns
    // takes rows_plan with a stride of cols.
    for (size_t r = 0; r < rows; ++r) dft(cols_plan, grid.data() + r * cols, 1, inverse, scratch);
    for (size_t c = 0; c < cols; ++c) dft(rows_plan, grid.data() + c, cols, inverse, scratch);
}
