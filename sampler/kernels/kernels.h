// The kernels of the sweep's pixel update (sampler/update.h tells what they
// compute), compiled from one source for each target: avx2 (256-bit AVX2 and
// FMA, x86-64 only) and portable (any processor), which give the same bits,
// forms, counts and threads. The sampler's path (sampler/run_path.h) names
// the target a run uses; update_kernels_of gives its table.
#pragma once

#include <cstdint>

#include "filters/filter.h"
#include "sampler/state.h"
#include "sampler/update.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define DORVANE_HAVE_AVX2_KERNELS 1
#else
#define DORVANE_HAVE_AVX2_KERNELS 0
#endif

// One target's entry points: a bank's energies at a pixel and the commit of
// the drawn level, and the same for one share of the filters.
struct UpdateKernels {
    void (*evaluate_bank)(FilterBank& bank, SamplerState& state, int32_t row, int32_t col, int32_t levels,
                          int32_t current, float power, float* energy, bool trust_step);
    void (*commit_bank)(FilterBank& bank, SamplerState& state, int32_t row, int32_t col, int32_t grey);
    void (*evaluate_share)(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col,
                           int32_t levels, int32_t current, float power, bool trust_step);
    void (*commit_share)(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col,
                         int32_t grey);
    void (*look_ahead_share)(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col,
                             int32_t level, float power, LookAheadPoll poll);
    void (*add_share_terms)(const FilterBank& bank, const SamplerState& state, const SamplerShare& share,
                            int32_t levels, const float* before, float* after);
};

extern const UpdateKernels portable_update_kernels;  // sampler/kernels/portable_kernels.cpp
#if DORVANE_HAVE_AVX2_KERNELS
extern const UpdateKernels avx2_update_kernels;      // sampler/kernels/avx2_kernels.cpp: AVX2 and FMA only
#endif
