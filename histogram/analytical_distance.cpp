// Distances between a computed histogram p and a fitted form q, both of n
// entries, summed in index order into a float:
//
//   chi(p, q) = sum of 2 (p_j - q_j)^2 / (p_j + q_j) over p_j + q_j > 1e-9,
//   L1(p, q)  = sum of |p_j - q_j|,
//
// each term formed in double and added to the float sum.
#include <cmath>

#include "histogram/analytical.h"

float chi_distance(const float* p, const float* q, int n) {
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) {
        const double both = static_cast<double>(p[j]) + static_cast<double>(q[j]);
        if (!(both > 1e-9)) continue;
        const double diff = static_cast<double>(p[j]) - static_cast<double>(q[j]);
        sum = static_cast<float>(static_cast<double>(sum) + 2.0 * diff * diff / both);
    }
    return sum;
}

float l1_distance(const float* p, const float* q, int n) {
    float sum = 0.0f;
    for (int j = 0; j < n; ++j)
        sum = static_cast<float>(static_cast<double>(sum) +
                                 std::fabs(static_cast<double>(p[j]) - static_cast<double>(q[j])));
    return sum;
}
