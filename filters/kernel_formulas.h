// The kernels of the shipped banks and of the pursuit's candidates, computed
// from their formulas. With x the column offset (to the right), y the row
// offset upwards (y = -row offset) and r^2 = x^2 + y^2:
//   intensity         1 x 1, weight 1
//   grad_x            1 x 3: 0 -1 1            grad_y: its transpose, 3 x 1
//   log_S             Laplacian of Gaussian, sigma S, half size ceil(3 S):
//                     -1 / (pi S^4) (1 - r^2 / (2 S^2)) exp(-r^2 / (2 S^2))
//   gabor_cos_P_AAA   exp(-r^2 / (2 s^2)) cos(2 pi u / P)
//   gabor_sin_P_AAA   exp(-r^2 / (2 s^2)) sin(2 pi u / P)
//                     period P, orientation AAA degrees, u = x cos a + y sin a,
//                     s = 0.35 P, half size ceil(2 s)
//   line_L_AAA        a thin bright line L pixels long, horizontal (AAA 000,
//                     L columns x 3 rows) or vertical (090, L rows x 3
//                     columns): across it -1 2 -1, along it with t the
//                     offset from the centre exp(-t^2 / (2 h^2)), h = (L-1)/4
// Weights are computed in double with the project's own exp, pow and sine
// (special/exact_math.h), so every machine computes the same bits, rounded
// to float; magnitudes below 1e-9 (the residue of sin(pi) and the like) are
// 0. The loader removes every kernel's mean and scales it, so no kernel is
// normalised here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KernelWeights {
    std::string name;  // the kernel file's name without ".txt"
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<float> weights;  // row by row
};

KernelWeights intensity_kernel();
// grad_x (1 x 3) or, along the rows, grad_y (3 x 1).
KernelWeights gradient_kernel(bool along_rows);
KernelWeights laplacian_of_gaussian_kernel(double sigma);
KernelWeights gabor_kernel(bool sine, int period, int degrees);
// length odd, at least 3; vertical the line along the rows (090).
KernelWeights line_kernel(int length, bool vertical);

// "log_1.0", "gabor_cos_4_030": the file names the formulas give.
std::string laplacian_of_gaussian_name(double sigma);
std::string gabor_name(bool sine, int period, int degrees);
std::string line_name(int length, bool vertical);

// A kernel file: rows and cols, then the weights row by row, each written
// with %.9g so the file holds that float exactly.
std::string kernel_file_text(const KernelWeights& kernel);
