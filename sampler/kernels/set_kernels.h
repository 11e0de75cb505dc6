// The kernels of the sweep over sets' counts (sampler/set_evaluation.h),
// compiled from one source (sampler/kernels/set_counts.h) for each target
// of the update's kernels: avx2 and portable give the same bits. The sweep
// takes the table of the target choose_set_target names.
#pragma once

#include <cstdint>

#include "sampler/kernels/kernels.h"
#include "sampler/run_path.h"
#include "sampler/set_draws.h"
#include "sampler/set_evaluation.h"

struct SetKernels {
    // The draft's bins and counts (sampler/set_draws.h) for the pixel at
    // (row, col), whose level is current, against the bank, which it reads
    // and never writes.
    void (*count_pixel)(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t current,
                        SetWorkspace& workspace, PixelDraft& draft);
    // The pixel's response cells take the candidates of grey: any time
    // after its count, while no other pixel of the set has written them.
    void (*commit_responses)(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t current,
                             int32_t grey, SetWorkspace& workspace);
    // draft.chosen drawn against the moves' counts, with the bits of
    // draw_set_pixel (sampler/set_draws.h).
    void (*draw_pixel)(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate,
                       int32_t used_count, float temp, float power, DrawScratch& scratch);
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
