// The sampler's one vocabulary for vector code: GCC's vector extensions.
// + - * and comparisons act lane by lane (a comparison gives -1 where it
// holds), ?: selects lane by lane, __builtin_convertvector converts with
// the scalar rounding, and with -ffp-contract=off nothing is fused that is
// not written as fused. Code that runs on these types on a chosen target
// is included inside that target's region (special/wide_target_begin.h).
#pragma once

#include <cstdint>

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef double D4 __attribute__((vector_size(32)));
