/*
 * Turns the file's settings into an ordered list of stages and derives the settings and the start
 * image of each. The number of halvings comes first, from pyramid_halvings; plan_stages lays out
 * the stages from it, and stage_parameters then builds one stage's settings from the file's own,
 * not from the stage before. Only the image passes from stage to stage, through stage_start. No
 * state is kept between calls; leave_out_wide_filters changes the bank it is given.
 */
#include "driver/multiscale_stages.h"

#include <algorithm>

#include "image/pyramid.h"
#include "special/exact_math.h"

namespace {

// The support is worked out in 64 bits so that doubling a large half size cannot overflow. A half
// size of 7 gives 15 and fits a side of 16; 8 gives 17 and does not.
bool filter_fits(const Filter& filter, int32_t side) {
    return 2 * int64_t{filter.half_rows} + 1 <= side && 2 * int64_t{filter.half_cols} + 1 <= side;
}

// At least 3/4 of the bank's filters fit a square of that side.
bool bank_fits(const FilterBank& bank, int32_t side) {
    int64_t fitting = 0;
    for (const Filter& filter : bank.filters) fitting += filter_fits(filter, side) ? 1 : 0;
    // Cross-multiplied to stay in whole numbers: of 8 filters, 6 are enough (24 >= 24) and 5 are
    // not (20 < 24). An empty bank passes.
    return 4 * fitting >= 3 * static_cast<int64_t>(bank.filters.size());
}

int32_t smaller_side(int32_t rows, int32_t cols, int halvings) {
    return std::min(halved_side(rows, halvings), halved_side(cols, halvings));
}

// From start to floor over the sweeps.
float refinement_cooling(float start, float floor, int sweeps) {
    // Guards the division by sweeps - 1 and a ratio that would not cool. The negated comparisons
    // also catch a NaN, and 1 leaves the temperature as it is.
    if (sweeps <= 1 || !(start > floor) || !(floor > 0.0f)) return 1.0f;
    // There are sweeps - 1 cooling steps between the first and the last sweep: from 8 to 1 in 4
    // sweeps the factor is 8^(1/3) = 2, giving 8, 4, 2, 1.
    return static_cast<float>(
        exact_pow(static_cast<double>(start) / static_cast<double>(floor), 1.0 / static_cast<double>(sweeps - 1)));
}

void set_refinement_schedule(Parameters& p, const Parameters& file, int sweeps, float start) {
    const int sweeps_run = std::max(sweeps, 1);
    p.start_temp = start;
    p.temperature = start;
    p.temp = start;
    p.start_cooling = refinement_cooling(start, file.start_low_temp, sweeps_run);
    // One less than the sweeps to run: 6 sweeps give 5.
    p.max_sweeps = sweeps_run - 1;
    // Keeps the interval within the stage: with 6 sweeps, a check_every of 10 becomes 5. A single
    // sweep would give 0, which is raised to 1.
    p.check_every = std::max(1, std::min(file.check_every, sweeps_run - 1));
    p.precool = 0;
}

// The sweeps times 3/4, rounded up, for every factor of 4 by which the
// level's synthesized pixels exceed its observed pixels.
int refinement_sweeps(int sweeps, int32_t rows, int32_t cols, int32_t observed_rows, int32_t observed_cols,
                      int level) {
    const int64_t synthesized = int64_t{rows} * cols;
    int64_t observed = int64_t{halved_side(observed_rows, level)} * halved_side(observed_cols, level);
    // Without the test on observed, a zero would keep the loop going, since multiplying it by 4
    // changes nothing.
    while (observed > 0 && synthesized >= 4 * observed && sweeps > 1) {
        // Adding 3 before the division rounds up: 10 becomes 33 / 4 = 8. The rounding also sets a
        // floor, as 3 stays 3 and 2 stays 2 however large the image is.
        sweeps = (3 * sweeps + 3) / 4;
        observed *= 4;
    }
    return sweeps;
}

}  // namespace

bool starts_from_file(const Parameters& params) { return params.init_image != "n" && params.init_image != "c"; }

bool is_multiscale(const Parameters& params) {
    // An automatic pyramid counts as multiscale even when pyramid_halvings then returns 0 and the
    // plan has a single stage.
    return params.pyramid_levels != 1 || params.grey_refine_levels != 0;
}

int pyramid_halvings(const Parameters& params, const FilterBank& bank, int32_t observed_rows,
                     int32_t observed_cols) {
    if (params.pyramid_levels == 1) return 0;
    // A count of 4 levels allows 3 halvings. The 30 is only a bound for the automatic choice,
    // which min_level_side ends sooner.
    const int most = params.pyramid_levels >= 2 ? params.pyramid_levels - 1 : 30;
    int halvings = 0;
    while (halvings < most) {
        const int next = halvings + 1;
        const int32_t side = std::min(smaller_side(params.syn_rows, params.syn_cols, next),
                                      smaller_side(observed_rows, observed_cols, next));
        // Only the automatic choice is held to these limits. From 256 x 256 images it stops after
        // 3 halvings at side 32, or earlier if the bank no longer fits. An explicit count may go
        // below them.
        if (params.pyramid_levels == 0 && (side < min_level_side || !bank_fits(bank, side))) break;
        const int32_t now = std::min(smaller_side(params.syn_rows, params.syn_cols, halvings),
                                     smaller_side(observed_rows, observed_cols, halvings));
        if (now <= 1) break;  // nothing left to halve
        halvings = next;
    }
    return halvings;
}

std::vector<SynthesisStage> plan_stages(const Parameters& params, int halvings, int32_t observed_rows,
                                        int32_t observed_cols) {
    std::vector<SynthesisStage> stages;
    // Counts down so that the coarsest level comes first; 0 halvings still give one stage, level
    // 0.
    for (int level = halvings; level >= 0; --level) {
        SynthesisStage stage;
        stage.name = "level " + std::to_string(level);
        stage.level = level;
        stage.rows = halved_side(params.syn_rows, level);
        stage.cols = halved_side(params.syn_cols, level);
        stage.greylevel = params.greylevel;
        // Also filled in for the first stage, where stage_parameters does not use it.
        stage.sweeps = refinement_sweeps(params.pyramid_sweeps, stage.rows, stage.cols, observed_rows, observed_cols,
                                         level);
        stages.push_back(stage);
    }
    if (params.grey_refine_levels != 0) {
        SynthesisStage stage;
        stage.name = "grey " + std::to_string(params.grey_refine_levels);
        stage.rows = params.syn_rows;
        stage.cols = params.syn_cols;
        stage.greylevel = params.grey_refine_levels;
        stage.grey_refinement = true;
        // The grey stage runs at full size, so its level stays 0 and its pixels are compared with
        // the unhalved observed image.
        stage.sweeps = refinement_sweeps(params.grey_refine_sweeps, stage.rows, stage.cols, observed_rows,
                                         observed_cols, 0);
        stages.push_back(stage);
    }
    return stages;
}

Parameters stage_parameters(const Parameters& file, const std::vector<SynthesisStage>& stages, size_t index) {
    const SynthesisStage& stage = stages[index];
    Parameters p = file;
    p.syn_rows = stage.rows;
    p.syn_cols = stage.cols;
    p.greylevel = stage.greylevel;
    p.texture_halvings = stage.level;
    // One image per stage; the sequence's first image is the last stage's.
    p.seq_start = 0;
    p.seq_count = 1;
    // A first stage at level 0 keeps the file name, since its size already is the file's.
    if (index == 0 && stage.level > 0 && starts_from_file(file)) {
        p.init_image = "c";  // the file halved is set in place of the constant
        p.init_grey = 0;
    }
    if (index > 0) {
        p.init_image = "c";  // the start is the stage before's result, set in place of the constant
        p.init_grey = 0;
        set_refinement_schedule(p, file, stage.sweeps, stage.grey_refinement ? file.grey_refine_temp : file.pyramid_temp);
    }
    if (stage.grey_refinement) p.near_levels = file.grey_refine_near;
    return p;
}

Image stage_start(const Image& previous, int32_t previous_greylevel, const SynthesisStage& stage) {
    // A grey refinement follows level 0 and has the same size, so the image is copied, not
    // enlarged.
    Image start = stage.grey_refinement ? previous : enlarge_image(previous, stage.rows, stage.cols);
    if (stage.greylevel != previous_greylevel) refine_grey_levels(start, previous_greylevel, stage.greylevel);
    return start;
}

void leave_out_wide_filters(FilterBank& bank, int32_t rows, int32_t cols) {
    int32_t used = 0;
    for (Filter& filter : bank.filters) {
        // Rows and columns are tested separately, and a filter already left out is not brought
        // back. A half size of 16 needs 33 pixels and is dropped at 32.
        if (2 * int64_t{filter.half_rows} + 1 > rows || 2 * int64_t{filter.half_cols} + 1 > cols) filter.used = 0;
        if (filter.used) ++used;
    }
    // Recounted from the flags, so calling this again with the same size gives the same count.
    bank.used_count = used;
}
