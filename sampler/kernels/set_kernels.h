// The kernels of the sweep over sets' evaluation (sampler/set_evaluation.h),
// compiled from one source (sampler/kernels/set_energies.h) for each target
// of the update's kernels: avx2 and portable give the same bits. The sweep
// takes the table of the target choose_set_target names.
#pragma once

#include <cstdint>

#include "sampler/kernels/kernels.h"
#include "sampler/run_path.h"
#include "sampler/set_evaluation.h"

struct SetKernels {
    // workspace.energy for the pixel at (row, col), whose level is current,
    // against the bank, which it reads and never writes.
    void (*evaluate_pixel)(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t current,
                           float power, SetWorkspace& workspace);
    // Right after evaluate_pixel: the pixel's response cells take the
    // candidates of grey, its count changes go to workspace.delta.
    void (*commit_pixel)(const SetPlan& plan, FilterBank& bank, int32_t current, int32_t grey,
                         SetWorkspace& workspace);
};

extern const SetKernels portable_set_kernels;  // sampler/kernels/portable_set_kernels.cpp
#if DORVANE_HAVE_AVX2_KERNELS
extern const SetKernels avx2_set_kernels;      // sampler/kernels/avx2_set_kernels.cpp: AVX2 and FMA only
#endif

inline const SetKernels& set_kernels_of(KernelTarget target) {
#if DORVANE_HAVE_AVX2_KERNELS
    if (target == KernelTarget::avx2) return avx2_set_kernels;
#endif
    (void)target;
    return portable_set_kernels;
}
