// Analytical target histograms: the fitted Bessel K forms.
#pragma once

#include "filters/filter.h"
#include "image/grid.h"
#include "params/parameters.h"

// Mode 2 retries a density evaluation that is not finite at most this many
// times (and never once the stepped kurtosis is 3 or less); then the filter
// keeps its computed histogram.
constexpr int analytical_max_retries = 10000;

int analytical_histograms_mode1(FilterBank& bank, const Image& observed, const Parameters& params);
int analytical_histograms_mode2(FilterBank& bank, const Image& observed, const Parameters& params);

// sum of 2 (p - q)^2 / (p + q) over the entries with p + q > 1e-9.
float chi_distance(const float* p, const float* q, int n);
// sum of |p - q|.
float l1_distance(const float* p, const float* q, int n);
