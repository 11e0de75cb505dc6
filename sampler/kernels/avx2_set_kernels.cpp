// The sweep over sets' kernels compiled for AVX2 and FMA; they run only
// where the processor has both (choose_set_target decides).
#include "sampler/kernels/set_kernels.h"

#if DORVANE_HAVE_AVX2_KERNELS
#define DORVANE_AVX2_KERNELS 1
#include "sampler/kernels/target_begin.h"
#include "sampler/kernels/set_counts.h"
#include "sampler/kernels/set_draw.h"
#include "sampler/kernels/target_end.h"

const SetKernels avx2_set_kernels = {avx2::count_set_pixel, avx2::commit_set_responses,
                                       avx2::draw_set_pixel};
#endif
