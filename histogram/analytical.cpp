// Placeholder until the analytical forms land: the counted histograms stand.
#include "histogram/analytical.h"

#include "host/host.h"
#include "histogram/targets.h"

int analytical_histograms_mode1(FilterBank& bank, const Image& observed, const Parameters&) {
    mexPrintf("Analytical histograms are not available yet; the computed histograms are used.\n");
    return compute_histograms(bank, observed);
}

int analytical_histograms_mode2(FilterBank& bank, const Image& observed, const Parameters& params) {
    return analytical_histograms_mode1(bank, observed, params);
}

float chi_distance(const float*, const float*, int) { return 0.0f; }
float l1_distance(const float*, const float*, int) { return 0.0f; }
