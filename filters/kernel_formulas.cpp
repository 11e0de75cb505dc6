/*
 * Builds the weights of each kernel family from its formula and turns a finished kernel into the
 * text of a kernel file. The two-dimensional families pass a weight function to one shared
 * sampler, while line kernels fill their own narrow grid. Computed weights go through the same
 * cleanup to float, and names come from separate functions, so a name can be had without computing
 * a kernel.
 */
#include "filters/kernel_formulas.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "special/exact_math.h"

namespace {

// exact_sin is correctly rounded for |x| <= 4; the arguments here (phases of
// a few turns) are brought into [-pi, pi] first, 2 pi in two parts so the
// reduction loses nothing a float weight could see.
constexpr double two_pi_high = 6.283185307179586;
constexpr double two_pi_low = 2.4492935982947064e-16;
constexpr double half_pi_high = 1.5707963267948966;
constexpr double half_pi_low = 6.123233995736766e-17;

double kernel_sin(double x) {
    while (x > std::numbers::pi) x = (x - two_pi_high) - two_pi_low;
    while (x < -std::numbers::pi) x = (x + two_pi_high) + two_pi_low;
    return exact_sin(x);
}

// Uses cos x = sin(x + pi/2), so cosine shares the sine's range reduction; the shift is added in
// two parts, like the period there.
double kernel_cos(double x) { return kernel_sin((x + half_pi_high) + half_pi_low); }

// Residues of either sign become plain 0, so the file text never shows "-0" or a tiny exponent in
// their place.
float clean(double w) {
    if (std::fabs(w) < 1e-9) return 0.0f;
    return static_cast<float>(w) + 0.0f;  // no negative zero
}

template <typename Weight>
KernelWeights square_kernel(const std::string& name, int half, Weight weight) {
    KernelWeights k{name, 2 * half + 1, 2 * half + 1, {}};
    // Rows run downwards but the formulas take y upwards, hence -row: the first weight stored is
    // that of x = -half, y = +half.
    for (int row = -half; row <= half; ++row)
        for (int col = -half; col <= half; ++col) k.weights.push_back(clean(weight(col, -row)));
    return k;
}

double snap(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

}  // namespace

KernelWeights intensity_kernel() { return {"intensity", 1, 1, {1.0f}}; }

// The leading 0 keeps the side odd, as the kernel loader requires, and puts -1 on the centre: the
// response is the next pixel minus this one.
KernelWeights gradient_kernel(bool along_rows) {
    if (along_rows) return {"grad_y", 3, 1, {0.0f, -1.0f, 1.0f}};
    return {"grad_x", 1, 3, {0.0f, -1.0f, 1.0f}};
}

std::string laplacian_of_gaussian_name(double sigma) {
    char text[32];
    std::snprintf(text, sizeof text, "log_%.1f", sigma);
    return text;
}

KernelWeights laplacian_of_gaussian_kernel(double sigma) {
    const int half = static_cast<int>(std::ceil(3.0 * sigma));
    return square_kernel(laplacian_of_gaussian_name(sigma), half, [sigma](double x, double y) {
        const double q = (x * x + y * y) / (2.0 * sigma * sigma);
        return -1.0 / (std::numbers::pi * exact_pow(sigma, 4.0)) * (1.0 - q) * exact_exp(-q);
    });
}

std::string gabor_name(bool sine, int period, int degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "gabor_%s_%d_%03d", sine ? "sin" : "cos", period, degrees);
    return text;
}

KernelWeights gabor_kernel(bool sine, int period, int degrees) {
    const double s = 0.35 * period;
    // Period 4 gives s = 1.4 and half = ceil(2.8) = 3, a 7 x 7 kernel.
    const int half = static_cast<int>(std::ceil(2.0 * s));
    const double angle = degrees * std::numbers::pi / 180.0;
    // At 90 degrees the cosine comes out as a tiny residue; snapped to 0, it leaves u independent
    // of x.
    const double c = snap(kernel_cos(angle));
    const double n = snap(kernel_sin(angle));
    return square_kernel(gabor_name(sine, period, degrees), half, [=](double x, double y) {
        const double u = x * c + y * n;
        const double phase = 2.0 * std::numbers::pi * u / period;
        const double envelope = exact_exp(-(x * x + y * y) / (2.0 * s * s));
        return envelope * (sine ? kernel_sin(phase) : kernel_cos(phase));
    });
}

std::string line_name(int length, bool vertical) {
    char text[64];
    std::snprintf(text, sizeof text, "line_%d_%s", length, vertical ? "090" : "000");
    return text;
}

KernelWeights line_kernel(int length, bool vertical) {
    const int half = length / 2;
    // Length 7 gives half = 3 and h = 1.5, so the end pixels weigh exp(-9 / 4.5) = exp(-2) of the
    // centre.
    const double h = half / 2.0;
    constexpr float across[3] = {-1.0f, 2.0f, -1.0f};
    KernelWeights k{line_name(length, vertical), vertical ? length : 3, vertical ? 3 : length, {}};
    for (int row = 0; row < k.rows; ++row)
        for (int col = 0; col < k.cols; ++col) {
            const int t = (vertical ? row : col) - half;
            const double along = exact_exp(-(t * t) / (2.0 * h * h));
            k.weights.push_back(clean(across[vertical ? col : row] * along));
        }
    return k;
}

std::string kernel_file_text(const KernelWeights& k) {
    std::string text = std::to_string(k.rows) + " " + std::to_string(k.cols) + "\n";
    char number[32];
    for (int row = 0; row < k.rows; ++row) {
        for (int col = 0; col < k.cols; ++col) {
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(k.weights[row * k.cols + col]));
            text += (col ? " " : "") + std::string(number);
        }
        text += "\n";
    }
    return text;
}
