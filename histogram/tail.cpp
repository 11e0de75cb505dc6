// Tail emphasis: heavier tails for a target histogram.
//
// Every bin j is weighted by w_j = 1 + d_j^e, d_j = |j - (bins - 1) / 2| its
// distance from the centre in bins, except the bin at the integer centre
// (bins - 1) div 2, which gets 1 + 0.5^e like the two middle bins of an even
// histogram; then the histogram is normalised again. The exponent e solves
//
//   g(e) = (h^e + 1) - factor (0.5^e + 1) = 0,   h = (bins - 1) / 2,
//
// by bisection on [0, factor] in double until |g| < epsilon: the outermost
// bins then weigh factor times as much as the centre bins. The bisection is
// bounded by tail_max_halvings halvings, since with epsilon <= 0 or with one
// or two bins it may never meet epsilon.
#include "histogram/tail.h"

#include <cmath>
#include <cstdio>

#include "host/host.h"
#include "special/exact_math.h"

namespace {

double tail_balance(double x, double half_width, double factor) {
    return (exact_pow(half_width, x) + 1.0) - factor * (exact_pow(0.5, x) + 1.0);
}

void print_bisection_line(double lo, double mid, double hi, double fun, float epsilon) {
    mexPrintf("Start=%8.6lf mid=%8.6lf end=%8.6lf fun = %12.10lf %12.10f\n", lo, mid, hi, fun,
              static_cast<double>(epsilon));
}

}  // namespace

bool find_tail_exponent(int bins, float factor, float epsilon, float& exponent) {
    exponent = 0.0f;
    if (!(static_cast<double>(factor) > 1.0000000001)) return true;
    const double half_width = (bins - 1) * 0.5;
    const double f_factor = factor;
    const double eps = epsilon;
    mexPrintf("Tail bin: %10.8lf center bin: %10.8lf ", half_width, 0.5);
    mexPrintf("factor: %8.6f epsilon: %8.6f\n", f_factor, eps);

    double lo = 0.0;
    double hi = f_factor;
    double mid = (lo + hi) / 2.0;
    double fun = tail_balance(mid, half_width, f_factor);
    print_bisection_line(0.0, mid, hi, fun, epsilon);
    int halvings = 0;
    while (!(std::fabs(fun) < eps)) {
        if (halvings == tail_max_halvings) {
            mexPrintf("Tail bisection stopped after %d halvings at mid=%12.10lf with fun = %12.10lf, "
                      "not below epsilon %12.10f.\n",
                      halvings, mid, fun, eps);
            exponent = static_cast<float>(mid);
            return false;
        }
        if (fun > 0.0)
            hi = mid;
        else
            lo = mid;
        mid = (hi + lo) / 2.0;
        fun = tail_balance(mid, half_width, f_factor);
        ++halvings;
        print_bisection_line(lo, mid, hi, fun, epsilon);
    }
    mexPrintf("mid=%12.10lf fun = %12.10lf %12.10f\n", mid, fun, eps);
    exponent = static_cast<float>(mid);
    return true;
}

float tail_exponent(int bins, float factor, float epsilon) {
    float exponent = 0.0f;
    find_tail_exponent(bins, factor, epsilon, exponent);
    return exponent;
}

void emphasize_tail(Filter& filter, float tail_factor, float tail_epsilon) {
    std::printf("Emphasizing the tail with factor %6.4f\n", static_cast<double>(tail_factor));
    float exponent = 0.0f;
    if (!find_tail_exponent(filter.bins, tail_factor, tail_epsilon, exponent)) {
        mexPrintf("The tail of this histogram is not emphasized.\n");
        return;
    }
    const double e = exponent;
    const int centre = (filter.bins - 1) / 2;
    const double half_width = (filter.bins - 1) / 2.0;
    float sum = 0.0f;
    for (int j = 0; j < filter.bins; ++j) {
        const double w = j == centre ? 1.0 + exact_pow(0.5, e) : 1.0 + exact_pow(std::fabs(j - half_width), e);
        float& entry = filter.target_hist[j];
        entry = static_cast<float>(static_cast<double>(entry) * w);
        mexPrintf("%8.6f ", w);
        sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(entry));
    }
    std::printf("\n");
    for (int j = 0; j < filter.bins; ++j)
        filter.target_hist[j] = static_cast<float>(static_cast<double>(filter.target_hist[j]) / static_cast<double>(sum));
    std::printf("Tailed version: \n\t");
    for (int j = 0; j < filter.bins; ++j) mexPrintf("%6.4f ", static_cast<double>(filter.target_hist[j]));
    std::printf("\n");
}
