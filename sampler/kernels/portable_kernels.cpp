// The kernels for any processor: the same source as avx2_kernels.cpp, with
// the portable twins of the vector helpers (sampler/kernels/lanes.h).
#include "sampler/kernels/kernels.h"

#include "sampler/kernels/target_begin.h"
#include "sampler/kernels/entry_points.h"
#include "sampler/kernels/target_end.h"

const UpdateKernels portable_update_kernels = portable::entry_points;
