// Kernel normalisation: mean 0, absolute values summing to 2.
//
//   sum   = sum of coef[t]                   (float, rounded after each addition)
//   mean  = sum / taps                       (rounded to float)
//   total = sum of |coef[t] - mean|          (float, rounded after each addition)
//   coef[t] := (coef[t] - mean) * 2 / total  (rounded to float)
//
// The positive weights then sum to 1 and the negative ones to -1.
//
// A kernel whose weights are all equal has no contrast to keep: its total is
// 0 (or, after the rounding of the mean, a few ulps that would blow rounding
// noise up into large weights). Its weights become 0, the mean-shifted values,
// and a console line names the file. Weights whose sums overflow (or vanish
// below the smallest float) are refused.
#include <cmath>

#include "filters/bank_files.h"
#include "filters/filter_bank.h"
#include "host/console_text.h"
#include "host/host.h"

void normalise_kernel(Filter& filter) {
    const int32_t taps = filter.taps;
    if (taps < 1) return;
    float* coef = filter.coef.data();

    bool all_equal = true;
    for (int32_t t = 1; t < taps; ++t) all_equal = all_equal && coef[t] == coef[0];
    if (all_equal) {
        mexPrintf("warning: kernel file %s has all weights equal; they are set to 0\n", shown(filter.name).c_str());
        for (int32_t t = 0; t < taps; ++t) coef[t] = 0.0f;
        return;
    }

    float sum = 0.0f;
    for (int32_t t = 0; t < taps; ++t) sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(coef[t]));
    const float mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(taps));
    float total = 0.0f;
    for (int32_t t = 0; t < taps; ++t)
        total = static_cast<float>(static_cast<double>(total) +
                                   std::fabs(static_cast<double>(coef[t]) - static_cast<double>(mean)));
    bool finite = std::isfinite(total) && total > 0.0f;
    for (int32_t t = 0; t < taps && finite; ++t) {
        coef[t] = static_cast<float>((static_cast<double>(coef[t]) - static_cast<double>(mean)) * 2.0 /
                                     static_cast<double>(total));
        finite = std::isfinite(coef[t]);
    }
    if (!finite) refuse_bank_file(format_text("kernel file %s: weights too large or too small to normalise", filter.name.c_str()));
}
