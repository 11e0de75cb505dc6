// Local candidate evaluation: one visited pixel, every candidate grey level.
//
// Calling order for one update: compute_candidate_responses,
// compute_candidate_histograms, candidate_energies, then with the drawn
// level commit_candidate_responses and add_candidate_histogram. Between
// candidate_energies and add_candidate_histogram syn_hist lacks the pixel's
// local counts.
#pragma once

#include <cstdint>

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/state.h"

void compute_candidate_responses(int32_t row, int32_t col, const Image& synthesized, FilterBank& bank,
                                 SamplerState& state);
void compute_candidate_histograms(FilterBank& bank, SamplerState& state);
void candidate_energies(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                        SamplerState& state, float power);
void commit_candidate_responses(int32_t row, int32_t col, int32_t grey, FilterBank& bank, SamplerState& state);
void add_candidate_histogram(int32_t grey, FilterBank& bank);
