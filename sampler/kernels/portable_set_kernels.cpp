// The sweep over sets' kernels for any processor: the same source as
// avx2_set_kernels.cpp, with the portable twins of the vector helpers. The
// draw is the one-level draw_set_pixel (the eight-lane draw of
// sampler/kernels/set_draw.h has the same bits): without a gather
// instruction its lanes were slower than one level at a time.
#include "sampler/kernels/set_kernels.h"

#include "sampler/kernels/target_begin.h"
#include "sampler/kernels/set_counts.h"
#include "sampler/kernels/target_end.h"

const SetKernels portable_set_kernels = {portable::count_set_pixel, portable::commit_set_responses,
                                       draw_set_pixel};
