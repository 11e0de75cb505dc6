/*
 * Turns one picture into per-band figures by filtering in the frequency domain. The picture is
 * standardised and transformed once; each band then multiplies that shared spectrum by its two
 * windows, transforms back and reduces the result to moments and an amplitude image. Correlations
 * compare amplitude images of different bands, so they run in a second pass, after the energies
 * that gate them are known.
 */
#include "tools/measure/band_statistics.h"

#include <cmath>
#include <numbers>

#include "tools/measure/fourier.h"

namespace {

constexpr double pi = std::numbers::pi;

// Signed frequency of index j of an n-point transform, in cycles per pixel.
double frequency(size_t j, size_t n) {
    const double f = double(j) / double(n);
    // Indices above n / 2 stand for negative frequencies: with n = 8, j = 5 gives 0.625 - 1 =
    // -0.375, while j = 4 stays at +0.5.
    return j * 2 > n ? f - 1.0 : f;
}

double radial_window(double f, int scale) {
    const double centre = std::exp2(-2.5 - scale);
    // The zero frequency has no logarithm and belongs to no band.
    if (f <= 0.0) return 0.0;
    const double octaves = std::log2(f / centre);
    // Centres lie one octave apart, so between two of them the windows are a cosine and a sine
    // whose squares sum to 1: halfway, 0.5 + 0.5.
    return std::fabs(octaves) < 1.0 ? std::cos(pi / 2.0 * octaves) : 0.0;
}

double angular_window(double theta, int orientation) {
    double d = theta - (15.0 + 30.0 * orientation) * pi / 180.0;
    // Wraps the difference into -pi to pi. For orientation 5 (165 degrees) and theta = -170
    // degrees, -335 becomes 25, inside the window.
    d = std::remainder(d, 2.0 * pi);
    return std::fabs(d) < pi / 2.0 ? std::pow(std::cos(d), 5) : 0.0;
}

std::vector<double> standardised(const std::vector<double>& picture) {
    double mean = 0.0;
    for (double v : picture) mean += v;
    mean /= double(picture.size());
    double variance = 0.0;
    for (double v : picture) variance += (v - mean) * (v - mean);
    variance /= double(picture.size());
    std::vector<double> out(picture.size(), 0.0);
    // A constant picture returns as zeros instead of being divided by a zero deviation.
    if (variance <= 0.0) return out;
    const double scale = 1.0 / std::sqrt(variance);
    for (size_t i = 0; i < picture.size(); ++i) out[i] = (picture[i] - mean) * scale;
    return out;
}

// Pearson correlation of two amplitude images; 0 when either is constant.
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    const double n = double(a.size());
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

}  // namespace

BandStatistics band_statistics(const std::vector<double>& picture, int32_t rows, int32_t cols) {
    const size_t r = size_t(rows), c = size_t(cols), n = r * c;
    const DftPlan rows_plan = make_dft_plan(r);
    const DftPlan cols_plan = make_dft_plan(c);
    std::vector<Complex> scratch;

    const std::vector<double> z = standardised(picture);
    std::vector<Complex> spectrum(z.begin(), z.end());
    dft_2d(rows_plan, cols_plan, spectrum, false, scratch);

    // Polar coordinates of every frequency; rows run downwards, so the
    // upward frequency is the negated row frequency.
    std::vector<double> radius(n), angle(n);
    for (size_t i = 0; i < r; ++i)
        for (size_t j = 0; j < c; ++j) {
            const double fy = -frequency(i, r), fx = frequency(j, c);
            radius[i * c + j] = std::hypot(fx, fy);
            angle[i * c + j] = std::atan2(fy, fx);
        }

    BandStatistics stats;
    std::vector<std::vector<float>> amplitude(band_count, std::vector<float>(n));
    std::vector<Complex> band(n);
    for (int s = 0; s < band_scales; ++s)
        for (int k = 0; k < band_orientations; ++k) {
            const int index = s * band_orientations + k;
            // The inverse transform overwrites band, so it is refilled from the untouched spectrum
            // for each band.
            for (size_t p = 0; p < n; ++p)
                band[p] = spectrum[p] * (radial_window(radius[p], s) * angular_window(angle[p], k));
            dft_2d(rows_plan, cols_plan, band, true, scratch);
            double m2 = 0.0, m4 = 0.0;
            for (size_t p = 0; p < n; ++p) {
                const double e = std::norm(band[p]);
                m2 += e;
                m4 += e * e;
                amplitude[index][p] = float(std::sqrt(e));
            }
            m2 /= double(n);
            m4 /= double(n);
            stats.energy[index] = m2;
            // Below the threshold the ratio would divide rounding residue by itself, so the
            // Gaussian value 2 stands in.
            stats.sparsity[index] = m2 > 1e-12 ? m4 / (m2 * m2) : 2.0;
        }
    // A band without energy holds only rounding residue: no correlation.
    auto amplitude_correlation = [&](int a, int b) {
        const bool both = stats.energy[a] > 1e-12 && stats.energy[b] > 1e-12;
        return both ? correlation(amplitude[a], amplitude[b]) : 0.0;
    };
    for (int s = 0; s < band_scales; ++s)
        for (int k = 0; k < band_orientations; ++k) {
            const int index = s * band_orientations + k;
            // Orientation 5 pairs with orientation 0: the picture is real, so the band at 195
            // degrees would have the same modulus as the one at 15.
            const int next_k = s * band_orientations + (k + 1) % band_orientations;
            stats.orientation_correlation[index] = amplitude_correlation(index, next_k);
            // The coarsest scale has no coarser neighbour, and its index would run past the end of
            // scale_correlation.
            if (s + 1 < band_scales) stats.scale_correlation[index] = amplitude_correlation(index, index + band_orientations);
        }
    return stats;
}
