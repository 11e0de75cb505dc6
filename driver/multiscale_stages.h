// The stages of a multiscale run: a spatial pyramid from the coarsest level
// to the file's size, then an optional grey refinement. Each stage is an
// ordinary run of the steps with settings of its own (stage_parameters).
//
// Levels: level l synthesizes halved_side(size, l) on the observed and input
// textures halved l times (image/pyramid.h). With pyramid-para's level count
// 0 the textures are halved while both the synthesized and the observed
// image keep at least min_level_side pixels a side and at least
// 3/4 of the bank's filters fit the level (a filter fits when its support,
// 2 half + 1 along rows and along columns, is no larger than the level's
// smaller image); a count n >= 2 caps the levels at n. A filter that does
// not fit a level is left out of it (used 0): its responses would wrap
// around the image onto themselves.
// Schedules: the coarsest level runs the file's schedule; a finer level
// runs pyramid_sweeps sweeps, a grey refinement grey_refine_sweeps, times
// 3/4 (rounded up) for every factor of 4 by which the stage's synthesized
// pixels exceed its observed ones (a larger image matches its histograms
// in fewer sweeps: 6 at 128 x 128 from a 128 x 128 texture, 5 at 256, 4 at
// 512), each
// cooling from its start temperature to the file's floor by its last sweep
// (cooling (start / floor)^(1 / (sweeps - 1)), 1 for a single sweep), with
// the file's exponent, an error check at its first and last sweep at least,
// no pre-cooling.
// Starts: an initial image file (of the synthesized size) is halved like the
// textures for the coarsest level, then quantised and clamped into the grey
// levels; each later stage starts from the result before it enlarged
// (image/pyramid.h), a grey refinement from it carried onto its grey levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/filter.h"
#include "params/parameters.h"

constexpr int32_t min_level_side = 32;
// The most sweeps of one refinement, so that the run's sweep numbers stay
// within 32 bits (driver/multiscale_checks.cpp).
constexpr int max_refinement_sweeps = 100000;

struct SynthesisStage {
    std::string name;  // "level 2", "grey 32": in the error history, the plan, info.stages
    int level = 0;     // halvings of the textures and of the size
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t greylevel = 0;
    bool grey_refinement = false;
    int sweeps = 0;  // of a refinement (every stage but the first)
};

// The initial image is a file (neither noise nor a constant).
bool starts_from_file(const Parameters& params);

// A run with a pyramid or a grey refinement.
bool is_multiscale(const Parameters& params);

// The halvings of the coarsest level for the settings, the bank and the
// observed image's size (0 without a pyramid).
int pyramid_halvings(const Parameters& params, const FilterBank& bank, int32_t observed_rows,
                     int32_t observed_cols);

// The stages, coarsest first, for that many halvings and the observed
// image's size.
std::vector<SynthesisStage> plan_stages(const Parameters& params, int halvings, int32_t observed_rows,
                                        int32_t observed_cols);

// The settings of one stage of the file's run.
Parameters stage_parameters(const Parameters& file, const std::vector<SynthesisStage>& stages, size_t index);

// --- driver/multiscale_checks.cpp
// Refuse (console line naming the keyword, fatal failure) the multiscale
// settings no run can use: negative levels, grey refinement levels not above
// greylevel or above 256, refinement sweeps outside 1 ... max_refinement_sweeps,
// start temperatures that are not positive, a mask under a pyramid (a grey
// refinement alone takes it: its first stage is the file's own), and an
// initial image file of another size than the synthesized image under a
// pyramid.
void refuse_unusable_multiscale(const Parameters& params);

// The start of a stage after the first from the result of the stage before
// (previous_greylevel levels): enlarged to the stage's size by a spatial
// refinement, carried onto the finer grey levels cell by cell by a grey
// refinement.
Image stage_start(const Image& previous, int32_t previous_greylevel, const SynthesisStage& stage);

// Leave out (used 0) the filters wider or taller than rows x cols.
void leave_out_wide_filters(FilterBank& bank, int32_t rows, int32_t cols);
