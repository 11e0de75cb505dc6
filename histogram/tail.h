// Tail emphasis of a target histogram.
#pragma once

#include "filters/filter.h"

// The bisection of tail_exponent stops after this many halvings.
constexpr int tail_max_halvings = 200;

// The exponent e with (1 + h^e) = factor (1 + 0.5^e), h = (bins - 1) / 2,
// found by bisection on [0, factor]. 0 when factor is 1 or less. When no
// midpoint meets epsilon within tail_max_halvings halvings, a console line
// says so and the last midpoint is returned.
float tail_exponent(int bins, float factor, float epsilon);

// As tail_exponent, telling whether the bisection met epsilon: false after
// tail_max_halvings halvings without it (exponent then holds the last midpoint).
bool find_tail_exponent(int bins, float factor, float epsilon, float& exponent);

// Weight every bin of target_hist by 1 + d^e (d its distance from the
// centre in bins) and normalise it again. When the bisection finds no
// exponent, target_hist is left as it was.
void emphasize_tail(Filter& filter, float tail_factor, float tail_epsilon);
