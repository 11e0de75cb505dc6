// Statistics of a texture in a set of oriented frequency bands that the
// shipped filter banks do not hold.
//
// The picture (one value per pixel, row by row) is first set to mean 0 and
// variance 1. Its periodic Fourier transform is split into band_scales x
// band_orientations one-sided (analytic) bands:
//   scale s: centre frequency f_s = 2^(-2.5 - s) cycles per pixel (periods
//            5.7, 11.3, 22.6, 45.3 pixels: halfway, in octaves, between the
//            periods of the banks' Gabor filters), radial window
//            cos(pi/2 log2(f / f_s)) within one octave of f_s;
//   orientation k: theta_k = 15 + 30 k degrees (halfway between the banks'
//            six Gabor orientations), angular window cos(theta - theta_k)^5
//            on the half plane |theta - theta_k| < 90 degrees, theta the
//            direction of the frequency, counter-clockwise from the columns'
//            direction with rows upwards.
// Each band's inverse transform is a complex image b whose modulus is the
// band's local amplitude. Every statistic is a mean over the whole periodic
// image, so a periodic shift of the picture leaves it unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int band_scales = 4;
constexpr int band_orientations = 6;
constexpr int band_count = band_scales * band_orientations;  // band index s * band_orientations + k

struct BandStatistics {
    // mean |b|^2: the share of the picture's variance in the band
    std::array<double, band_count> energy{};
    // mean |b|^4 / (mean |b|^2)^2: 2 for Gaussian noise, higher for sparse
    // structure (edges, blobs); 2 for a band without energy
    std::array<double, band_count> sparsity{};
    // correlation of |b| at scale s with |b| at scale s + 1, same orientation;
    // index s * band_orientations + k, s < band_scales - 1; 0 without energy
    std::array<double, (band_scales - 1) * band_orientations> scale_correlation{};
    // correlation of |b| at orientation k with |b| at k + 1 (cyclically),
    // same scale; index s * band_orientations + k
    std::array<double, band_count> orientation_correlation{};
};

// rows, cols >= 1, picture.size() == rows * cols. A constant picture has no
// energy in any band.
BandStatistics band_statistics(const std::vector<double>& picture, int32_t rows, int32_t cols);
