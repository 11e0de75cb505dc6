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
    bool seed = false;  // in the bank from the pursuit's start
};

// The kernels the candidates name, each once.
std::vector<KernelWeights> candidate_kernels();

// The candidates, with one intensity bin per grey level.
std::vector<CandidateFilter> candidate_bank(int32_t greylevel);

// The pursuit's seeds, marked seed: the intensity, the Laplacian of sigma 1
// and the finest Gabor pairs (period 4, undilated) at the fixed bank's six
// orientations. The pursuit judges a filter at its coarsest level, where a
// period of 4 pixels is 16 of the full size; the finest filters shape the
// full size's statistics, which that level cannot see, so they are not
// left to its choice.
constexpr int seed_orientation_step = 30;
