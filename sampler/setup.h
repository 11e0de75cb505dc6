// Synthesized image set-up: the initial image, the response images and
// candidate buffers of every filter, and the histogram counts.
#pragma once

#include "filters/filter.h"
#include "image/grid.h"
#include "params/parameters.h"
#include "sampler/state.h"

// The sampler's record comes back laid out for the image and the used filters.
SamplerState prepare_synthesis(FilterBank& bank, Image& synthesized, const Parameters& params);
// The same without the console lines, for a timed sample beside a run (an
// initial image file may still print why it was not used: sample on noise).
SamplerState prepare_silent_synthesis(FilterBank& bank, Image& synthesized, const Parameters& params);

// Size response like image and fill it by the response rule.
void compute_response_image(const Image& image, FloatImage& response, const Filter& filter);

// Recount syn_hist of every used filter from its response. Returns 0.
int count_synthesized_histograms(FilterBank& bank);

// Recompute the response image of every used filter.
void refresh_responses(FilterBank& bank, const Image& synthesized);
