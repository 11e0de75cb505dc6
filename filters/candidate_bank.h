// The filters the pursuit chooses from (dorvane init --pursuit): the
// intensity, gradients, Laplacians of Gaussians and Gabor pairs over four
// dilations, the Gabor pairs at twelve orientations 15 degrees apart (the
// fixed bank's six among them), and thin horizontal and vertical lines over
// two (long straight joints, which no Gabor of these sizes sees). Every
// kernel is small (at most 7 x 7 or 3 x 9 taps) and reaches its larger
// scales by dilation, so a filter costs its taps whatever its reach. The
// order is fixed: the pursuit breaks ties by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/bank_lists.h"
#include "filters/kernel_formulas.h"

struct CandidateFilter {
    BankEntry entry;
    std::string description;  // "Gabor sine, period 8, 30 degrees"
    int32_t taps = 0;
    int32_t reach = 0;  // the window's side, 2 half + 1 pixels
};

// The kernels the candidates name, each once.
std::vector<KernelWeights> candidate_kernels();

// The candidates, with one intensity bin per grey level.
std::vector<CandidateFilter> candidate_bank(int32_t greylevel);

// The first seeds of the pursuit: the intensity and the Laplacian of sigma 1.
constexpr int candidate_seed_count = 2;
