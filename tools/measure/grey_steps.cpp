#include "tools/measure/grey_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double standard_deviation(const Image& image) {
    const double n = double(image.data.cells.size());
    double mean = 0.0;
    for (int32_t v : image.data.cells) mean += v;
    mean /= n;
    double variance = 0.0;
    for (int32_t v : image.data.cells) variance += (v - mean) * (v - mean);
    return std::sqrt(variance / n);
}

// A non-zero difference d is shared between the two classes whose centres
// on log2(d / sd) enclose it, linearly, so the shares move smoothly with sd:
// with hard bounds the many differences of one or two grey values in a
// narrow-range texture jumped a class as sd varied between two crops.
constexpr double first_centre = -4.0;  // d = sd / 16; each later class doubles d

void add_pair(std::array<double, step_classes>& count, int32_t difference, double sd) {
    if (difference == 0) {
        count[0] += 1.0;
        return;
    }
    const double last = double(step_classes - 2);
    const double t = std::clamp(std::log2(double(std::abs(difference)) / sd) - first_centre, 0.0, last);
    const int k = std::min(int(t), step_classes - 3);
    const double up = t - double(k);
    count[size_t(1 + k)] += 1.0 - up;
    count[size_t(2 + k)] += up;
}

}  // namespace

GreySteps grey_steps(const Image& image) {
    const double sd = standard_deviation(image);
    std::array<double, step_classes> count{};
    for (int32_t i = 0; i < image.rows; ++i) {
        const int32_t below = (i + 1) % image.rows;
        for (int32_t j = 0; j < image.cols; ++j) {
            const int32_t v = image.data[i][j];
            add_pair(count, v - image.data[i][(j + 1) % image.cols], sd);
            add_pair(count, v - image.data[below][j], sd);
        }
    }
    GreySteps steps;
    const double pairs = 2.0 * double(image.rows) * double(image.cols);
    for (int c = 0; c < step_classes; ++c) steps.share[c] = count[c] / pairs;
    return steps;
}

double grey_steps_distance(const GreySteps& a, const GreySteps& b) {
    double sum = 0.0;
    for (int c = 0; c < step_classes; ++c) {
        const double d = std::sqrt(a.share[c]) - std::sqrt(b.share[c]);
        sum += d * d;
    }
    return std::sqrt(sum);
}
