// Hand-made filters, banks and states for the sampler tests, and the literal
// reference of the candidate evaluation: every step written straight from
// its definition (wrap-around everywhere, pow for every term), slow on
// purpose, so the library's fast paths can be held to it bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/schedule.h"
#include "sampler/state.h"

// A filter of the given kernel (rows x cols weights, row by row) dilated by
// spacing, with bins placed at mark0 + k * unit and a target of counts.
Filter make_filter(int32_t kernel_rows, int32_t kernel_cols, const std::vector<float>& weights, int32_t spacing,
                   int32_t bins, float mark0, float unit);

// Weights of a kernel: deterministic pseudo-random values in [-1, 1] with mean 0.
std::vector<float> test_weights(int32_t count, uint32_t seed);

// A bank of the filters with count, used_count and bin totals set.
FilterBank make_bank(std::vector<Filter> filters);

// Every shape the sampler meets: the intensity filter, a dilated 3 x 3, a
// 5 x 5, a 1 x 3 whose window (with spacing 4) is wider than small images, a
// 3 x 3 whose responses land on the half-integers where the bin rule rounds,
// and a filter not used; few and many bins.
std::vector<Filter> mixed_filters();
FilterBank mixed_bank();

// A grey-level image of deterministic pseudo-random levels in [0, levels - 1].
Image random_image(int32_t rows, int32_t cols, int32_t levels, uint32_t seed);

// Set up the bank on the image as prepare_synthesis would (greylevel, buffers,
// responses, counts) and give every filter a target of counts that sums to
// rows x cols: a smooth bump over its bins.
// Returns the sampler's record, laid out as prepare_synthesis lays it out.
SamplerState set_up_state(FilterBank& bank, const Image& image, int32_t levels);

// The code targets of the update this processor runs: the kernels'
// (portable, and avx2 where the processor has AVX2 and FMA), and with them
// the candidate operations.
std::vector<KernelTarget> kernel_targets();
std::vector<KernelTarget> update_targets();
// The state's updates, and its sweeps', run target's code.
void force_target(SamplerState& state, KernelTarget target);

// A schedule for a sweep whose values leave temp and power in range.
AnnealingSchedule sweep_schedule();

// The literal reference.
void reference_candidate_responses(int32_t row, int32_t col, const Image& image, FilterBank& bank);
void reference_candidate_histograms(FilterBank& bank);
void reference_candidate_energies(int32_t row, int32_t col, float* energy, const Image& image, FilterBank& bank,
                                  float power);
void reference_commit(int32_t row, int32_t col, int32_t grey, FilterBank& bank);
void reference_add(int32_t grey, FilterBank& bank);

// One sweep of the reference: the same visiting order, distribution and draw
// as gibbs_sweep, the reference operations, no console text, no schedule step.
// With near_levels, each draw is among the levels of the block of that many
// that holds the pixel's own, in the partition of blocks from level 0, or
// from level near_levels / 2 where row + col + phase is odd.
void reference_sweep(Image& image, FilterBank& bank, int32_t visit_order, const AnnealingSchedule& schedule,
                     int32_t near_levels = 0, uint32_t phase = 0);
