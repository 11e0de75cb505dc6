// A target's table of entry points (sampler/kernels/kernels.h), made once
// the target's parts are compiled.
#pragma once

#include "sampler/kernels/commit.h"
#include "sampler/kernels/evaluate.h"
#include "sampler/kernels/look_ahead.h"

namespace DORVANE_KERNEL_TARGET {

constexpr UpdateKernels entry_points = {evaluate_bank, commit_bank, evaluate_share,
                                        commit_share,  look_ahead_share, add_share_terms};

}  // namespace DORVANE_KERNEL_TARGET
