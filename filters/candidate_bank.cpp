/*
 * Pairs a fixed set of small kernels with dilations and describes each result. candidate_bank
 * picks kernels by their position in what candidate_kernels returns, so the order in one and the
 * indices in the other have to change together: 0 to 4 are the intensity, two Laplacians and two
 * gradients, 5 to 28 the Gabor pairs, 29 to 32 the lines.
 */
#include "filters/candidate_bank.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int gabor_period = 4;
constexpr int orientation_step = 15;
// Twelve steps of 15 degrees run from 0 to 165; a further step would reach 180 and repeat the
// first orientation.
constexpr int orientation_count = 12;
constexpr int32_t gradient_bins = 15;
constexpr int32_t laplacian_bins = 15;
constexpr int32_t gabor_bins = 11;
constexpr int32_t line_bins = 15;
// At the pursuit's level a brick's joints are a pixel wide and a few long:
// lines of 5 and 9 pixels, and of 9 and 17 dilated.
constexpr int line_lengths[] = {5, 9};
constexpr int line_dilations = 2;

std::string times(int scale_index) { return std::to_string(1 << scale_index); }

CandidateFilter candidate(const KernelWeights& kernel, int scale_index, int32_t bins, std::string description) {
    CandidateFilter c;
    c.entry = {scale_index, kernel.name, bins};
    c.description = std::move(description);
    c.taps = kernel.rows * kernel.cols;
    // Half the longer side is taken before dilating, so the reach comes out odd: a 7 x 7 kernel at
    // scale index 2 gives 4 * 3 * 2 + 1 = 25.
    c.reach = (1 << scale_index) * (std::max(kernel.rows, kernel.cols) / 2) * 2 + 1;
    return c;
}

// The %g format keeps whole values short, "2" where std::to_string would write "2.000000".
std::string sigma_text(double sigma) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", sigma);
    return text;
}

}  // namespace

std::vector<KernelWeights> candidate_kernels() {
    std::vector<KernelWeights> kernels = {intensity_kernel(), laplacian_of_gaussian_kernel(1.0),
                                          laplacian_of_gaussian_kernel(0.5), gradient_kernel(false),
                                          gradient_kernel(true)};
    for (int k = 0; k < orientation_count; ++k) {
        kernels.push_back(gabor_kernel(false, gabor_period, k * orientation_step));
        kernels.push_back(gabor_kernel(true, gabor_period, k * orientation_step));
    }
    // Horizontal before vertical for each length, the order the line index in candidate_bank
    // counts on.
    for (int length : line_lengths) {
        kernels.push_back(line_kernel(length, false));
        kernels.push_back(line_kernel(length, true));
    }
    return kernels;
}

std::vector<CandidateFilter> candidate_bank(int32_t greylevel) {
    const std::vector<KernelWeights> kernels = candidate_kernels();
    const KernelWeights& intensity = kernels[0];
    const KernelWeights& log_1 = kernels[1];
    const KernelWeights& log_half = kernels[2];
    std::vector<CandidateFilter> bank = {candidate(intensity, 0, greylevel, "intensity"),
                                         candidate(log_1, 0, laplacian_bins, "Laplacian of Gaussian, sigma 1")};
    // Set while these two are the whole bank; entries pushed later start unmarked.
    bank[0].seed = bank[1].seed = true;
    bank.push_back(candidate(log_half, 0, laplacian_bins, "Laplacian of Gaussian, sigma 0.5"));
    // Starts at 1, as the undilated kernel is already in the bank as a seed.
    for (int scale_index = 1; scale_index <= 3; ++scale_index)
        bank.push_back(candidate(log_1, scale_index, laplacian_bins,
                                 "Laplacian of Gaussian, sigma " + sigma_text(1 << scale_index)));
    for (int scale_index = 0; scale_index <= 3; ++scale_index) {
        bank.push_back(candidate(kernels[3], scale_index, gradient_bins, "gradient across columns, step " + times(scale_index)));
        bank.push_back(candidate(kernels[4], scale_index, gradient_bins, "gradient across rows, step " + times(scale_index)));
    }
    for (int scale_index = 0; scale_index <= 3; ++scale_index)
        for (int k = 0; k < orientation_count; ++k)
            for (int part = 0; part < 2; ++part) {
                // Two kernels per orientation, cosine first: k = 2 with part = 1 gives index 5 + 4
                // + 1 = 10, the sine at 30 degrees.
                const KernelWeights& gabor = kernels[5 + 2 * k + part];
                bank.push_back(candidate(gabor, scale_index, gabor_bins,
                                         std::string(part ? "Gabor sine" : "Gabor cosine") + ", period " +
                                             std::to_string(gabor_period << scale_index) + ", " +
                                             std::to_string(k * orientation_step) + " degrees"));
                // Even k passes, so 12 undilated Gabor filters are seeds, 14 with the first two
                // entries.
                bank.back().seed = scale_index == 0 && k * orientation_step % seed_orientation_step == 0;
            }
    // 5 + 24 = 29. The horizontal line of length 9 is then 29 + 2 * 1 + 0 = 31, and at scale index
    // 1 its text says (8 << 1) + 1 = 17 long.
    const size_t first_line = 5 + 2 * orientation_count;
    for (int scale_index = 0; scale_index < line_dilations; ++scale_index)
        for (size_t l = 0; l < std::size(line_lengths); ++l)
            for (int vertical = 0; vertical < 2; ++vertical)
                bank.push_back(candidate(kernels[first_line + 2 * l + vertical], scale_index, line_bins,
                                         std::string(vertical ? "vertical" : "horizontal") + " line, " +
                                             std::to_string(((line_lengths[l] - 1) << scale_index) + 1) + " long"));
    return bank;
}
