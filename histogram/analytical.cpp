// Analytical target histograms: the Bessel K form fitted to each filter's
// responses on the observed image.
//
// From the n responses x (moments m_k = sum x^k / n in double):
//
//   kurtosis = (m4 - 4 m1 m3 + 6 m1^2 m2 - 3 m1^4) / (m2 - m1^2)^2
//   variance = (m2 - m1^2) n / (n - 1)
//   p_val = 3 / (kurtosis - 3),  c_val = variance / p_val      (floats)
//   nu = p_val - 0.5,  s = sqrt(2 / c_val)                      (floats)
//   density_j = K_nu(float(|mark_j| s)) |mark_j|^nu              (double)
//
// The densities, normalised by their float sum, are the fitted form; its L1
// distance to the computed (counted, normalised) histogram decides whether
// the filter stays used (L1 <= max_l1). Mode 2 raises the kurtosis to at
// least 3.05, retries a density pass that is not finite with a stepped
// kurtosis, may emphasise the tails, and under hist_form 3 keeps the
// computed histogram as the target while still deciding used. The retry is
// bounded (analytical_max_retries, and a stepped kurtosis of 3 or less ends
// it, since the form then has no meaning); a bounded-out filter has no fit.
#include "histogram/analytical.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "filters/response.h"
#include "histogram/bin_rule.h"
#include "histogram/tail.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "special/bessel_k.h"
#include "special/exact_math.h"

namespace {

enum class Mode { one, two };

struct ResponseMoments {
    int32_t n = 0;
    double m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    double kurtosis = 0;
    double variance = 0;
};

struct FormShape {
    float p_val = 0;
    float c_val = 0;
};

FormShape shape_from(double kurtosis, double variance) {
    FormShape shape;
    shape.p_val = static_cast<float>(3.0 / (kurtosis - 3.0));
    shape.c_val = static_cast<float>(variance / static_cast<double>(shape.p_val));
    return shape;
}

// The responses of the filter into the grid, with the response line.
void compute_filter_responses(const Filter& filter, const Image& observed, FloatGrid& grid, size_t pixels) {
    if (pixels > 0) compute_responses(filter, observed, grid);
    float low = 1000.0f;
    float high = -10000.0f;
    for (size_t k = 0; k < pixels; ++k) {
        const float r = grid.cells[k];
        if (r < low) low = r;
        if (r > high) high = r;
    }
    const float mark0 = filter.bins > 0 ? filter.mark[0] : 0.0f;
    mexPrintf("\n\tFilter response: min=%f max=%f unit = %f mark[0] = %f\n", static_cast<double>(low),
              static_cast<double>(high), static_cast<double>(filter.unit), static_cast<double>(mark0));
}

// The computed histogram (counts, not yet normalised) into target_hist and
// the moments of the responses.
ResponseMoments count_and_measure(Filter& filter, const FloatGrid& grid, size_t pixels) {
    const int32_t bins = filter.bins > 0 ? filter.bins : 0;
    // Counted in integers so that no bin stalls at 2^24; stored as floats.
    std::vector<int64_t> counts(static_cast<size_t>(bins), 0);
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    ResponseMoments moments;
    for (size_t k = 0; k < pixels; ++k) {
        const float r = grid.cells[k];
        if (bins > 0) ++counts[static_cast<size_t>(filter_bin(filter, r))];
        ++moments.n;
        double x = r;
        if (!std::isfinite(x)) {
            mexPrintf("Invalid double_sum %15.13lf detected and", x);
            mexPrintf("was changed to zero forcesfully.\n");
            x = 0.0;
        }
        s1 += x;
        s2 += x * x;
        s3 += x * x * x;
        s4 += x * x * x * x;
    }
    for (int32_t j = 0; j < bins; ++j) filter.target_hist[j] = static_cast<float>(counts[static_cast<size_t>(j)]);

    const double n = moments.n;
    moments.m1 = s1 / n;
    moments.m2 = s2 / n;
    moments.m3 = s3 / n;
    moments.m4 = s4 / n;
    const double m1 = moments.m1;
    const double central2 = moments.m2 - m1 * m1;
    moments.kurtosis = (moments.m4 - 4.0 * m1 * moments.m3 + 6.0 * m1 * m1 * moments.m2 - 3.0 * m1 * m1 * m1 * m1) /
                       (central2 * central2);
    moments.variance = central2 * n / (n - 1.0);
    return moments;
}

// One pass over the bins: the density values and their double sum. False at
// the first value that is not finite (with its console line when report is
// set).
bool density_pass(const Filter& filter, FormShape shape, bool report, std::vector<double>& values, double& sum) {
    const float nu = static_cast<float>(static_cast<double>(shape.p_val) - 0.5);
    const float s = static_cast<float>(std::sqrt(2.0 / static_cast<double>(shape.c_val)));
    sum = 0.0;
    for (int32_t j = 0; j < filter.bins; ++j) {
        const float a = std::fabs(filter.mark[j]);
        const float argument = static_cast<float>(static_cast<double>(a) * static_cast<double>(s));
        const double value =
            static_cast<double>(bessel_k(nu, argument)) * exact_pow(static_cast<double>(a), static_cast<double>(nu));
        if (!std::isfinite(value)) {
            if (report) mexPrintf("Sampling is not valid with sum = %lf at bin %d\n", value, j);
            return false;
        }
        values[j] = value;
        sum += value;
    }
    return true;
}

// The fitted form normalised to sum 1: each value stored as a float and
// divided by the sum stored as a float. Values beyond the float range (a
// large order at marks far from 0) would turn that into infinities and NaNs,
// so their form is normalised in double instead. False, after a console
// line, when the sum is 0 or infinite and no form can be had.
bool normalise_form(int32_t i, const std::vector<double>& values, double sum, std::vector<float>& density) {
    const float sum_f = static_cast<float>(sum);
    const size_t bins = values.size();
    if (std::isfinite(sum_f) && sum_f > 0.0f) {
        for (size_t j = 0; j < bins; ++j)
            density[j] = static_cast<float>(static_cast<double>(static_cast<float>(values[j])) / static_cast<double>(sum_f));
        return true;
    }
    if (std::isfinite(sum) && sum > 0.0) {
        mexPrintf("Filter %d: the analytical form exceeds the float range and is normalised in double.\n", i);
        for (size_t j = 0; j < bins; ++j) density[j] = static_cast<float>(values[j] / sum);
        return true;
    }
    mexPrintf("Filter %d: the analytical form sums to %lf and cannot be normalised; the computed histogram is "
              "kept.\n",
              i, sum);
    return false;
}

void print_shape_line(bool on_console, int32_t i, const Filter& filter, FormShape shape) {
    const char* format = "Filter %d and bin= %d p_val = %12.10f c_val=%12.10f ";
    if (on_console)
        mexPrintf(format, i, filter.bins, static_cast<double>(shape.p_val), static_cast<double>(shape.c_val));
    else
        std::printf(format, i, filter.bins, static_cast<double>(shape.p_val), static_cast<double>(shape.c_val));
}

// Mode 2's retry: step the kurtosis until a pass is finite. Bounded by
// analytical_max_retries and by the kurtosis staying above 3.
bool retry_density(const Filter& filter, int32_t i, const ResponseMoments& moments, FormShape first,
                   std::vector<double>& values, double& sum) {
    const double step = first.p_val > 3.0f ? 0.005 : -0.01;
    double kurtosis = moments.kurtosis;
    for (int retries = 0;; ++retries) {
        if (retries == analytical_max_retries) {
            mexPrintf("Filter %d: no finite analytical form after %d retries (kurtosis %15.13lf); "
                      "the computed histogram is kept.\n",
                      i, retries, kurtosis);
            return false;
        }
        kurtosis += step;
        if (!(kurtosis > 3.0)) {
            mexPrintf("Filter %d: the kurtosis fell to %15.13lf after %d retries, where the analytical form has "
                      "no meaning; the computed histogram is kept.\n",
                      i, kurtosis, retries + 1);
            return false;
        }
        const FormShape shape = shape_from(kurtosis, moments.variance);
        const bool ok = density_pass(filter, shape, true, values, sum);
        print_shape_line(false, i, filter, shape);
        if (ok) return true;
    }
}

// Whether the filter gets a fit, with its densities and their sum.
bool fit_form(const Filter& filter, int32_t i, Mode mode, const ResponseMoments& moments, std::vector<double>& values,
              double& sum) {
    const bool point = is_point_filter(filter);
    const bool kurtosis_valid = std::isfinite(moments.kurtosis);
    if (mode == Mode::two && point) return false;
    if (!kurtosis_valid) {
        mexPrintf("Invalid kurtosis %15.13lf Var: %15.13lf with total %d \n", moments.kurtosis, moments.variance,
                  moments.n);
        mexPrintf("Sum_1 = %15.13lf Sum_2 = %15.13lf ", moments.m1, moments.m2);
        mexPrintf("Sum_3 = %15.13lf Sum_4 = %15.13lf\n", moments.m3, moments.m4);
        return false;
    }
    if (point) return false;

    const FormShape shape = shape_from(moments.kurtosis, moments.variance);
    print_shape_line(true, i, filter, shape);
    if (shape.p_val < 0.0f || shape.c_val < 0.0f) return false;

    const bool report = mode == Mode::two;
    bool ok = density_pass(filter, shape, report, values, sum);
    if (!std::isfinite(sum)) {
        if (report) std::printf("Sampling is not valid with sum = %lf\n", sum);
        ok = false;
    }
    if (ok) return true;
    if (mode == Mode::one) return false;
    return retry_density(filter, i, moments, shape, values, sum);
}

void normalise_computed(Filter& filter) {
    float total = 0.0f;
    for (int32_t j = 0; j < filter.bins; ++j)
        total = static_cast<float>(static_cast<double>(total) + static_cast<double>(filter.target_hist[j]));
    // With no pixel the entries stay 0 rather than 0 / 0.
    if (total > 0.0f)
        for (int32_t j = 0; j < filter.bins; ++j)
            filter.target_hist[j] =
                static_cast<float>(static_cast<double>(filter.target_hist[j]) / static_cast<double>(total));
    mexPrintf("\nFinal Histogram (Computed Histogram): \n\t");
    for (int32_t j = 0; j < filter.bins; ++j) mexPrintf("%6.4f ", static_cast<double>(filter.target_hist[j]));
    mexPrintf("\n");
}

int analytical_histograms(FilterBank& bank, const Image& observed, const Parameters& params, Mode mode) {
    const int32_t count = static_cast<int32_t>(bank.filters.size());
    std::vector<float> l1(static_cast<size_t>(count), 0.0f);
    std::vector<float> chi(static_cast<size_t>(count), 0.0f);
    const int32_t rows = observed.rows > 0 ? observed.rows : 0;
    const int32_t cols = rows > 0 && observed.cols > 0 ? observed.cols : 0;
    const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    FloatGrid grid = alloc_grid<float>(rows, cols);
    int32_t accepted = 0;
    float total_l1 = 0.0f;

    for (int32_t i = 0; i < count; ++i) {
        poll_interrupt();
        Filter& filter = bank.filters[static_cast<size_t>(i)];
        const int32_t bins = filter.bins > 0 ? filter.bins : 0;
        std::vector<double> values(static_cast<size_t>(bins), 0.0);
        std::vector<float> density(static_cast<size_t>(bins), 0.0f);

        compute_filter_responses(filter, observed, grid, pixels);
        ResponseMoments moments = count_and_measure(filter, grid, pixels);
        if (mode == Mode::two && moments.kurtosis < 3.05) moments.kurtosis = 3.05;
        mexPrintf("Kurtosis %15.13lf Var: %15.13lf with total %d \n", moments.kurtosis, moments.variance, moments.n);

        double density_sum = 0.0;
        const bool has_fit = bins > 0 && fit_form(filter, i, mode, moments, values, density_sum);
        normalise_computed(filter);
        if (!has_fit || !normalise_form(i, values, density_sum, density)) continue;

        chi[i] = chi_distance(filter.target_hist.data(), density.data(), bins);
        l1[i] = l1_distance(filter.target_hist.data(), density.data(), bins);
        if (l1[i] > params.max_l1) {
            filter.used = 0;
        } else {
            ++accepted;
            total_l1 = static_cast<float>(static_cast<double>(total_l1) + static_cast<double>(l1[i]));
        }

        if (filter.used == 0) std::printf("Filter is NOT used. ");
        std::printf("Final Histogram (Analytical form ");
        if (filter.used == 1)
            std::printf("is used %8.6f L1-dist and %8.6f chi-dist): \n\t", static_cast<double>(l1[i]),
                        static_cast<double>(chi[i]));
        else
            std::printf("with %8.6f L1-dist and %8.6f chi-dist): \n\t", static_cast<double>(l1[i]),
                        static_cast<double>(chi[i]));
        const bool keep_computed = mode == Mode::two && params.hist_form == 3;
        if (keep_computed) mexPrintf("Computed histogram will be used instead.\n");
        for (int32_t j = 0; j < bins; ++j) {
            if (!keep_computed) filter.target_hist[j] = density[j];
            std::printf("%6.4f ", static_cast<double>(filter.target_hist[j]));
        }
        mexPrintf("\n");
        if (mode == Mode::two && params.tail_factor > 1.0f)
            emphasize_tail(filter, params.tail_factor, params.tail_epsilon);
    }

    free_grid(grid);
    mexPrintf("%d/%d filters used analytical forms for its histograms.\n", accepted, bank.count);
    if (accepted > 0) {
        mexPrintf("For %d analytical filters, the total L1-distance is %8.6f ", accepted, static_cast<double>(total_l1));
        mexPrintf(" and average is %8.6f\n", static_cast<double>(total_l1 / static_cast<float>(accepted)));
        for (int32_t i = 0; i < count; ++i)
            mexPrintf("%8.6f(%8.6f %d) ", static_cast<double>(l1[i]), static_cast<double>(chi[i]),
                      bank.filters[static_cast<size_t>(i)].used);
        mexPrintf("\n");
    }
    int32_t used = 0;
    for (const Filter& filter : bank.filters)
        if (filter.used == 1) ++used;
    bank.used_count = used;
    mexPrintf("Total used filters: %d\n", used);
    return 0;
}

}  // namespace

int analytical_histograms_mode1(FilterBank& bank, const Image& observed, const Parameters& params) {
    return analytical_histograms(bank, observed, params, Mode::one);
}

int analytical_histograms_mode2(FilterBank& bank, const Image& observed, const Parameters& params) {
    return analytical_histograms(bank, observed, params, Mode::two);
}
