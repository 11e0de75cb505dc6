// Which target the kernels' parts are compiled for. Every part opens
// namespace DORVANE_KERNEL_TARGET; the translation unit of the wide target
// (avx2_kernels.cpp) defines DORVANE_AVX2_KERNELS to 1 first, every other
// reading of a part (the portable unit, a reader's tools) is the portable
// code.
#pragma once

#ifndef DORVANE_AVX2_KERNELS
#define DORVANE_AVX2_KERNELS 0
#endif

#if DORVANE_AVX2_KERNELS
#define DORVANE_KERNEL_TARGET avx2
#else
#define DORVANE_KERNEL_TARGET portable
#endif
