// Discrete Fourier transforms of any length, for the texture measure.
//
// A plan is made once per length and read by every transform of that length.
// Powers of two use an iterative radix-2 transform; other lengths Bluestein's
// chirp, built on a power-of-two transform of at least 2n - 1 points, so
// every length costs O(n log n).
//
// Sign convention: forward X[k] = sum_j x[j] exp(-2 pi i jk / n); the inverse
// uses exp(+2 pi i jk / n) and divides by n, so inverse(forward(x)) = x.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

using Complex = std::complex<double>;

struct DftPlan {
    size_t n = 0;
    bool power_of_two = false;
    std::vector<Complex> roots;     // exp(-2 pi i j / m), j < m / 2, m = n or the chirp length
    std::vector<size_t> bit_reverse;  // of the radix-2 length
    // Bluestein only: chirp c[j] = exp(-pi i j^2 / n), and the transform of
    // its conjugate laid out circularly over the chirp length.
    std::vector<Complex> chirp;
    std::vector<Complex> chirp_spectrum;
};

DftPlan make_dft_plan(size_t n);

// Transform n values spaced stride apart, in place. scratch grows as needed.
void dft(const DftPlan& plan, Complex* data, size_t stride, bool inverse, std::vector<Complex>& scratch);

// Transform a rows x cols grid stored row by row, in place.
void dft_2d(const DftPlan& rows_plan, const DftPlan& cols_plan, std::vector<Complex>& grid, bool inverse,
            std::vector<Complex>& scratch);
