// The distance of two normalised histograms over the same bins: half their
// L1 distance, in [0, 1], summed in double in bin order and rounded once.
#pragma once

#include <cmath>
#include <vector>

inline float histogram_distance(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        sum += std::fabs(static_cast<double>(a[k]) - static_cast<double>(b[k]));
    return static_cast<float>(sum / 2.0);
}
