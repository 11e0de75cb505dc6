// A distance between two grey textures in statistics the synthesis does not
// match directly: the contract of tools/texture_distance and bench/quality.
//
// What is compared (band_statistics.h defines the bands): after both images
// are put on common grey ranks (grey_ranks.h), each one's statistics in 24
// oriented bands at scales and orientations the shipped banks do not hold,
// in four families:
//   spectrum                 Hellinger-type distance of the band energies,
//                            sqrt(sum (sqrt(e_a) - sqrt(e_b))^2)
//   sparsity                 weighted root mean square difference of log
//                            sparsity
//   scale_correlation        the same of the amplitude correlations between
//                            neighbouring scales
//   orientation_correlation  the same between neighbouring orientations
// The weights are 4^-s for a statistic of scale s (of the coarser scale of
// a pair): a band's statistics are means over about (side / period)^2
// independent places, so their noise grows with the period.
// total is the root mean square of the four, each divided by its family
// scale (below): the median, over the four shipped textures, of that family
// for the texture against its own pixels shuffled. So total is 0 for a
// texture against itself, about 1 for cork, grass or gravel against their
// pixels shuffled, and 4.2 for brick, the most structured.
//
// Properties: texture_distance(a, b) = texture_distance(b, a); 0 for the
// same image; unchanged, to rounding, by a periodic shift of either image;
// unchanged by any increasing grey mapping of either image, and so by
// quantising either one to fewer grey levels (v div 32, a contrast stretch,
// the view copies of a run). The grey histogram is deliberately not
// compared: the synthesis matches it directly (the intensity filter), and
// the grey ranks remove it. The images may differ in size; periods are
// measured in pixels, so both should show the texture at the same scale.
//
// Return convention: 0 and the distance filled, or -1 (distance untouched)
// when either image has fewer than min_measure_side rows or columns or more
// than max_measure_pixels pixels.
#pragma once

#include <cstdint>

#include "image/grid.h"

constexpr int32_t min_measure_side = 16;
constexpr int64_t max_measure_pixels = int64_t{1} << 22;  // 2048 x 2048

struct TextureDistance {
    double total = 0.0;
    double spectrum = 0.0;
    double sparsity = 0.0;
    double scale_correlation = 0.0;
    double orientation_correlation = 0.0;
};

// The family scales of total (medians of the shuffled shipped textures).
constexpr double spectrum_scale = 0.47;
constexpr double sparsity_scale = 0.13;
constexpr double scale_correlation_scale = 0.11;
constexpr double orientation_correlation_scale = 0.078;

int texture_distance(const Image& a, const Image& b, TextureDistance& distance);

// The calibration points: the image shifted periodically by (down, right)
// pixels, and its pixels in an order shuffled by a generator seeded with seed
// (the same on every machine).
Image periodic_shift(const Image& image, int32_t down, int32_t right);
Image shuffled_pixels(const Image& image, uint32_t seed);
