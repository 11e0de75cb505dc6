// A distance between two grey textures in statistics the synthesis does not
// match directly: the contract of tools/texture_distance and bench/quality.
//
// What is compared, in six families:
//   spectrum, sparsity, scale_correlation, orientation_correlation:
//     after both images are put on common grey ranks (grey_ranks.h), each
//     one's statistics in 24 oriented bands at scales and orientations the
//     shipped banks do not hold (band_statistics.h):
//     spectrum                 Hellinger-type distance of the band energies,
//                              sqrt(sum (sqrt(e_a) - sqrt(e_b))^2)
//     sparsity                 weighted root mean square difference of log
//                              sparsity
//     scale_correlation        the same of the amplitude correlations between
//                              neighbouring scales
//     orientation_correlation  the same between neighbouring orientations
//     The weights are 4^-s for a statistic of scale s (of the coarser scale
//     of a pair): a band's statistics are means over about (side / period)^2
//     independent places, so their noise grows with the period.
//   grey_steps    Hellinger-type distance of the classes of neighbouring
//                 pixels' grey differences, each image in its own grey values
//                 (grey_steps.h): flat levels with jumps between them, which
//                 the ranks and the bands cannot see
//   regularity    root mean square difference of the autocorrelation
//                 profiles of the common grey ranks from 8 pixels to half the
//                 shorter side of the two images (long_range.h): a period or
//                 straight joints held across the image, beyond the bands
// total is the root mean square of the six, each divided by its family
// scale (below), fixed from the four shipped textures:
//   the four band families: the median of the family for the texture against
//     its own pixels shuffled;
//   grey_steps: the median for the texture against its own 8-level view
//     (grey_level_view: what a run at 8 grey levels shows), so flat 8-level
//     steps weigh as much as a shuffle does in a band family;
//   regularity: brick against its pixels shuffled, brick being the one
//     regular texture (the other three hold only the estimate's noise at
//     those distances, so their median would make noise weigh as structure).
// So total is 0 for a texture against itself, about 0.8 for cork, grass or
// gravel against their pixels shuffled and 3.4 for brick, the most
// structured; about 0.4 for a texture against its 8-level view.
//
// Properties: texture_distance(a, b) = texture_distance(b, a); 0 for the
// same image; unchanged, to rounding, by a periodic shift of either image;
// unchanged by an affine grey mapping with a positive factor (a contrast
// stretch of the grey values). Other increasing mappings and quantising to
// fewer grey levels leave the five rank-based families as they are and
// move only grey_steps, by as much as they make or remove flat steps. The
// grey histogram itself is not compared: the synthesis matches it directly
// (the intensity filter). The images may differ in size; periods and lags
// are measured in pixels, so both should show the texture at the same scale.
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
    double grey_steps = 0.0;
    double regularity = 0.0;
};

// The family scales of total (above).
constexpr double spectrum_scale = 0.47;
constexpr double sparsity_scale = 0.13;
constexpr double scale_correlation_scale = 0.11;
constexpr double orientation_correlation_scale = 0.078;
constexpr double grey_steps_scale = 0.78;
constexpr double regularity_scale = 0.11;

int texture_distance(const Image& a, const Image& b, TextureDistance& distance);

// The calibration points: the image shifted periodically by (down, right)
// pixels; its pixels in an order shuffled by a generator seeded with seed
// (the same on every machine); its view at greylevel grey levels (a power of
// two, 2 to 256) as a run shows it (stretched to its percentile range,
// quantised, each level shown as its grey value in the image:
// image/grey_range.h).
Image periodic_shift(const Image& image, int32_t down, int32_t right);
Image shuffled_pixels(const Image& image, uint32_t seed);
Image grey_level_view(const Image& image, int32_t greylevel);
