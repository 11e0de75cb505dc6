// The kernels compiled for AVX2 and FMA; they run only where the processor
// has both (sampler/run_path.cpp decides).
#include "sampler/kernels/kernels.h"

#if DORVANE_HAVE_AVX2_KERNELS
#define DORVANE_AVX2_KERNELS 1
#include "sampler/kernels/target_begin.h"
#include "sampler/kernels/entry_points.h"
#include "sampler/kernels/target_end.h"

const UpdateKernels avx2_update_kernels = avx2::entry_points;
#endif
