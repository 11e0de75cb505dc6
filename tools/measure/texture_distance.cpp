/*
 * Reduces two images to six differences of texture statistics and one total, the root mean square
 * of the six after each is divided by its scale. The band statistics and the long-range profiles
 * read the pair's common grey ranks, so neither image can be ranked alone. The other public
 * functions return altered copies of an image: shifted, cut to fewer grey levels, or with its
 * pixels shuffled.
 */
#include "tools/measure/texture_distance.h"

#include <cmath>
#include <iterator>
#include <random>

#include "image/grey_range.h"
#include "tools/measure/band_statistics.h"
#include "tools/measure/grey_ranks.h"
#include "tools/measure/grey_steps.h"
#include "tools/measure/long_range.h"

namespace {

// The product is taken in 64 bits, since two sides of 65536 would overflow int32_t before the
// limit is compared.
bool measurable(const Image& image) {
    return image.rows >= min_measure_side && image.cols >= min_measure_side &&
           int64_t{image.rows} * image.cols <= max_measure_pixels;
}

std::vector<int32_t> pixels_of(const Image& image) {
    std::vector<int32_t> pixels;
    pixels.reserve(size_t(image.rows) * size_t(image.cols));
    for (int32_t i = 0; i < image.rows; ++i)
        for (int32_t j = 0; j < image.cols; ++j) pixels.push_back(image.data[i][j]);
    return pixels;
}

// A zero-filled image of the same size whose rows lie without gaps (stride equals cols), which
// lets shuffled_pixels replace its cells with a plain row-by-row list. A side of 0 or less gives a
// default Image.
Image image_like(const Image& image) {
    Image out;
    if (image.rows <= 0 || image.cols <= 0) return out;
    out.rows = image.rows;
    out.cols = image.cols;
    out.data.stride = image.cols;
    out.data.cells.assign(size_t(image.rows) * size_t(image.cols), 0);
    return out;
}

// Each squared difference weighted by 4^-s, s the coarsest scale it reads
// (coarsest_offset 1 for a pair of neighbouring scales): unweighted, the
// noise of the few periods of the coarsest bands in a 128 x 128 image
// decided the figure.
template <size_t N>
double weighted_rms_difference(const std::array<double, N>& a, const std::array<double, N>& b, bool logs,
                               int coarsest_offset) {
    double sum = 0.0, weights = 0.0;
    for (size_t i = 0; i < N; ++i) {
        // With logs the ratio counts, so 2 against 4 weighs as much as 4 against 8. Both values
        // must be above 0, which sparsity keeps by being 2 for a band without energy.
        const double d = logs ? std::log(a[i]) - std::log(b[i]) : a[i] - b[i];
        // Index 13 with offset 0 is scale 2 and weighs 1/16. The sum is divided by the weights'
        // total, so only their ratios matter.
        const double w = std::exp2(-2.0 * double(int(i) / band_orientations + coarsest_offset));
        sum += w * d * d;
        weights += w;
    }
    return std::sqrt(sum / weights);
}

double hellinger_sum(const std::array<double, band_count>& a, const std::array<double, band_count>& b) {
    double sum = 0.0;
    for (int i = 0; i < band_count; ++i) {
        const double d = std::sqrt(a[i]) - std::sqrt(b[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

}  // namespace

// Returns 0, or -1 with distance left untouched when either image is outside the size limits.
int texture_distance(const Image& a, const Image& b, TextureDistance& distance) {
    if (!measurable(a) || !measurable(b)) return -1;
    const RankedPair ranked = common_grey_ranks(pixels_of(a), pixels_of(b));
    const BandStatistics sa = band_statistics(ranked.first, a.rows, a.cols);
    const BandStatistics sb = band_statistics(ranked.second, b.rows, b.cols);

    TextureDistance d;
    d.spectrum = hellinger_sum(sa.energy, sb.energy);
    d.sparsity = weighted_rms_difference(sa.sparsity, sb.sparsity, true, 0);
    d.scale_correlation = weighted_rms_difference(sa.scale_correlation, sb.scale_correlation, false, 1);
    d.orientation_correlation = weighted_rms_difference(sa.orientation_correlation, sb.orientation_correlation, false, 0);
    // The steps are read in each image's own grey values: the ranks would
    // hide the flat levels they are there to see.
    d.grey_steps = grey_steps_distance(grey_steps(a), grey_steps(b));
    // Images of 128 x 128 and 96 x 200 share a limit of 48, so both profiles have 41 entries.
    const int32_t max_lag = common_max_lag(a.rows, a.cols, b.rows, b.cols);
    d.regularity = long_range_distance(long_range_profile(ranked.first, a.rows, a.cols, max_lag),
                                       long_range_profile(ranked.second, b.rows, b.cols, max_lag));
    // A part equal to its scale adds 1 to the sum, so six such parts make a total of 1.
    const double parts[] = {d.spectrum / spectrum_scale,
                            d.sparsity / sparsity_scale,
                            d.scale_correlation / scale_correlation_scale,
                            d.orientation_correlation / orientation_correlation_scale,
                            d.grey_steps / grey_steps_scale,
                            d.regularity / regularity_scale};
    double sum = 0.0;
    for (double p : parts) sum += p * p;
    d.total = std::sqrt(sum / double(std::size(parts)));
    distance = d;
    return 0;
}

Image periodic_shift(const Image& image, int32_t down, int32_t right) {
    Image out = image_like(image);
    if (out.rows == 0) return out;
    // The remainder of a negative shift is negative, hence the added side: -3 on 10 rows becomes
    // 7.
    const int32_t dr = ((down % image.rows) + image.rows) % image.rows;
    const int32_t dc = ((right % image.cols) + image.cols) % image.cols;
    for (int32_t i = 0; i < image.rows; ++i)
        for (int32_t j = 0; j < image.cols; ++j)
            out.data[(i + dr) % image.rows][(j + dc) % image.cols] = image.data[i][j];
    return out;
}

// greylevel must lie in 1 to 256, as 0 or a larger count ends in a division by zero. With 8 levels
// the width is 32, and a stretched value of 100 falls in level 3. The range is measured before the
// stretch and handed on to view_image.
Image grey_level_view(const Image& image, int32_t greylevel) {
    Image levels = image;
    const GreyRange range = percentile_grey_range(image);
    stretch_grey_range(levels, range);
    const int32_t width = 256 / greylevel;
    for (int32_t& v : levels.data.cells) v /= width;
    return view_image(levels, range, greylevel);
}

Image shuffled_pixels(const Image& image, uint32_t seed) {
    Image out = image_like(image);
    std::vector<int32_t> pixels = pixels_of(image);
    // Fisher-Yates with an unbiased draw from mt19937's raw output: both are
    // fixed by the language, unlike std::shuffle's use of the generator.
    std::mt19937 generator(seed);
    for (size_t i = pixels.size(); i > 1; --i) {
        const uint32_t bound = uint32_t(i);
        // Draws below limit are rejected so that the rest number a multiple of bound and every
        // remainder is equally likely. For bound 10 the limit is 6; for a power of two it is 0 and
        // no draw is lost.
        const uint32_t limit = uint32_t(-bound) % bound;  // 2^32 mod bound
        uint32_t draw = generator();
        while (draw < limit) draw = generator();
        std::swap(pixels[i - 1], pixels[draw % bound]);
    }
    out.data.cells = pixels;
    return out;
}
