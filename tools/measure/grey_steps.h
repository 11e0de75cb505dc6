// Flat grey steps: how the grey differences of neighbouring pixels are
// distributed, in units of the picture's own grey standard deviation sd.
//
// A texture of many grey values has many small non-zero differences between
// neighbours; the same texture on a few flat levels has only equal
// neighbours and jumps of a whole level, which the eye sees as steps. The
// pairs are each pixel with its right and its lower neighbour, periodically,
// so a periodic shift changes nothing. A pair of equal pixels counts in the
// first class; a pair differing by d in the others, centred at d = sd/16,
// sd/8, sd/4, sd/2, sd and 2 sd: d is shared between the two classes whose
// centres enclose it, linearly in log2(d / sd), and counts wholly in the
// outer class beyond the outer centres. A flat picture (sd 0) has every pair
// in the first class. Any affine grey
// mapping with a positive factor leaves the classes as they are.
#pragma once

#include <array>

#include "image/grid.h"

constexpr int step_classes = 7;

struct GreySteps {
    std::array<double, step_classes> share{};  // of the 2 x rows x cols pairs; sums to 1
};

// image.rows, image.cols >= 1.
GreySteps grey_steps(const Image& image);

// Hellinger-type distance of the two distributions,
// sqrt(sum (sqrt(p) - sqrt(q))^2): 0 to sqrt(2).
double grey_steps_distance(const GreySteps& a, const GreySteps& b);
