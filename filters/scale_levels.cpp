// The table of window sizes of increasing scale.
//
// Level 0 is 1 x 1. With A = (2p + 1) f (2p + 1) (rounded to float) for the
// previous half size p, the next half size is found from the smallest
// h >= p + 2 with (2h + 1)^2 >= A:
//   up   = (2h + 1)^2 / A - 1
//   down = 1 - (2h - 1)^2 / A
//   q    = h - 1 if up > down, else h (ties go to the larger side)
// so each window is the odd side larger than the previous one whose area is
// relatively closest to f times the previous area.
//
// An empty table comes back for a count outside 1 ... max_level_count, a
// factor that is not a finite number above 0, or a window that grows past
// max_level_half_size: such a table cannot be printed or reached in a
// bounded number of steps.
#include <cmath>

#include "filters/bank_files.h"
#include "filters/filter_bank.h"

namespace {
double side_squared(int64_t half) {
    double side = static_cast<double>(2 * half + 1);
    return side * side;  // exact: sides stay below 2^26
}
}  // namespace

std::vector<ScaleLevel> build_scale_levels(int count, float factor) {
    std::vector<ScaleLevel> levels;
    if (count < 1 || count > max_level_count || !std::isfinite(factor) || factor <= 0.0f) return levels;
    levels.push_back(ScaleLevel{0, 0});
    float area = static_cast<float>(1.0 * static_cast<double>(factor) * 1.0);
    for (int i = 1; i < count; ++i) {
        const double target = static_cast<double>(area);
        const double root = std::sqrt(target);
        if (!(root <= 2.0 * max_level_half_size + 1.0)) return {};
        const int64_t low = static_cast<int64_t>(levels.back().half_rows) + 2;
        // Start near the answer, then step to the exact smallest h.
        int64_t h = static_cast<int64_t>(std::floor((root - 1.0) / 2.0));
        if (h < low) h = low;
        while (side_squared(h) < target) ++h;
        while (h > low && side_squared(h - 1) >= target) --h;
        const double up = side_squared(h) / target - 1.0;
        const double down = 1.0 - side_squared(h - 1) / target;
        const int64_t q = up > down ? h - 1 : h;
        if (q > max_level_half_size) return {};
        const int32_t half = static_cast<int32_t>(q);
        levels.push_back(ScaleLevel{half, half});
        const double side = static_cast<double>(2 * q + 1);
        area = static_cast<float>(side * static_cast<double>(factor) * side);
    }
    return levels;
}
