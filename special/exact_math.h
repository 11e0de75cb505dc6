// exp, log and pow whose results are the true values rounded to the nearest
// double (ties to even) for every argument, computed with IEEE double
// operations (the batch also takes exact product errors by fused
// multiply-adds, which give the same bits as the scalar form's splitting),
// so they give the same bits on every machine and with every C library. Special values follow the C library: overflow to
// infinity, underflow to zero or a correctly rounded subnormal, log(0) = -inf,
// log of a negative number NaN, pow as C99 for zeros, infinities, NaN and
// negative bases.
#pragma once

#include <cstdint>

double exact_exp(double x);
// out[i] = exact_exp(x[i]) for i < n, bit for bit, with four lanes at a
// time where the processor has AVX2 and FMA; out may be x.
void exact_exp_batch(const double* x, double* out, int32_t n);
double exact_log(double x);
double exact_pow(double x, double y);

// The same guarantee for the Bessel function's series: sin for |x| <= 4
// (beyond it the C library's sin), sinh and cosh for every x.
double exact_sin(double x);
double exact_sinh(double x);
double exact_cosh(double x);
