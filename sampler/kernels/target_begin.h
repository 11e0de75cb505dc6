// Opens the region of the kernels' target: for avx2, every function from
// here to target_end.h is compiled for AVX2 and FMA. No include guard: each
// begin is paired with its end.
#include "sampler/kernels/dependencies.h"

#if DORVANE_AVX2_KERNELS
#include "special/wide_target_begin.h"
#endif
