// Included before code to be compiled for 256-bit vectors (AVX2 and FMA),
// wide_target_end.h after it: every function between them is compiled for
// that target, and runs only where processor_has_avx2_fma() holds. No
// include guard: each begin is paired with its end.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
