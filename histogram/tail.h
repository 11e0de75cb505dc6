// Tail emphasis of a target histogram.
#pragma once

#include "filters/filter.h"

// The exponent e with (1 + h^e) = factor (1 + 0.5^e), h = (bins - 1) / 2,
// found by bisection on [0, factor]. 0 when factor is 1 or less.
float tail_exponent(int bins, float factor, float epsilon);

// Weight every bin of target_hist by 1 + d^e (d its distance from the
// centre in bins) and normalise it again.
void emphasize_tail(Filter& filter, float tail_factor, float tail_epsilon);
