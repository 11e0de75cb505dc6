/*
 * Describes the sweeps a run still has to make, as pixels, sweeps and grey levels, so that their
 * time can be estimated. A SweepPart holds the piece about to run and, in its ahead list, the
 * pieces that follow it. One builder covers a whole single-scale sequence, one a stage with all
 * that comes after it, and one a later image of a multiscale run. Before the first sweep, a part
 * large enough to be worth it is given a pace from a short timed sample.
 */
#include "driver/sweep_parts.h"

#include <algorithm>

#include "driver/update_sample.h"
#include "sampler/level_range.h"

namespace {

// The sample may cost about this share of the run's updates at most (an
// update on one thread costs a few on the pool).
constexpr int64_t run_updates_per_sample_update = 32;

// Matches the sweep loop, which ends once its index passes max_sweeps: 9 gives 10 sweeps, and a
// negative value gives 1. Images may stop earlier, so this is an upper bound.
int64_t sweeps_per_image(const Parameters& params) { return int64_t{std::max(params.max_sweeps, 0)} + 1; }

// seq_count is the end of the range, not a length: start 2 and count 5 make images 2, 3 and 4.
int64_t images_of(const Parameters& params) {
    return params.seq_start < params.seq_count ? int64_t{params.seq_count} - params.seq_start : 0;
}

// Only then does the run choose, sweep by sweep, between the pool and one thread; the sweep over
// sets does not make that choice.
bool sweeps_alternate(const RunRecords& run, const Parameters& params) {
    return run.pool.threads > 1 && params.sweep_form == 0;
}

// The multiscale run's images after the first, each at the file's sweeps.
int64_t later_image_sweeps(const Parameters& file, int64_t images_done) {
    return std::max<int64_t>(images_of(file) - images_done, 0) * sweeps_per_image(file);
}

int64_t updates_at_most(const SweepPart& part) {
    int64_t updates = part.pixels * part.sweeps;
    for (const SweepsAhead& ahead : part.ahead) updates += ahead.pixels * ahead.sweeps;
    return updates;
}

}  // namespace

// Asked for the middle level, 16 of 32; a greylevel below 1 is taken as 1.
int32_t weighed_levels(const Parameters& params) {
    const int32_t levels = std::max(params.greylevel, 1);
    return near_level_block(params.near_levels, levels, 0, 0, levels / 2, 0).count();
}

SweepPart sequence_part(const RunRecords& run) {
    const Parameters& params = run.params;
    SweepPart part;
    // Before the image is set up its rows are 0, and the settings give the size instead.
    part.pixels = run.synthesized.rows > 0 ? int64_t{run.synthesized.rows} * run.synthesized.cols
                                           : int64_t{params.syn_rows} * params.syn_cols;
    part.sweeps = images_of(params) * sweeps_per_image(params);
    part.levels = weighed_levels(params);
    part.alternates = sweeps_alternate(run, params);
    return part;
}

// The stage at index becomes the part itself and each later stage goes into ahead, in running
// order. Every stage uses its own settings, since size, sweeps and levels can differ between
// stages.
SweepPart stage_part(const RunRecords& run, const Parameters& file, const std::vector<SynthesisStage>& stages,
                     size_t index) {
    SweepPart part;
    for (size_t k = index; k < stages.size(); ++k) {
        const Parameters stage = stage_parameters(file, stages, k);
        SweepsAhead sweeps;
        sweeps.pixels = int64_t{stages[k].rows} * stages[k].cols;
        sweeps.sweeps = sweeps_per_image(stage);
        sweeps.levels = weighed_levels(stage);
        sweeps.new_pace = true;
        if (k == index) {
            part.pixels = sweeps.pixels;
            part.sweeps = sweeps.sweeps;
            part.levels = sweeps.levels;
            part.alternates = sweeps_alternate(run, stage);
        } else {
            part.ahead.push_back(sweeps);
        }
    }
    // The last stage already makes the sequence's first image, so one image is taken off: 3 images
    // of 10 sweeps leave 20, at the last stage's size. The guard also keeps back() and size() - 1
    // off an empty list.
    if (!stages.empty()) {
        SweepsAhead images;
        images.pixels = int64_t{stages.back().rows} * stages.back().cols;
        images.sweeps = later_image_sweeps(file, 1);
        images.levels = weighed_levels(stage_parameters(file, stages, stages.size() - 1));
        if (images.sweeps > 0) part.ahead.push_back(images);
    }
    return part;
}

SweepPart later_image_part(const RunRecords& run, const Parameters& file, int image_index) {
    SweepPart part;
    part.pixels = int64_t{run.synthesized.rows} * run.synthesized.cols;
    part.sweeps = sweeps_per_image(file);
    part.levels = weighed_levels(run.params);
    part.alternates = sweeps_alternate(run, run.params);
    part.new_pace = false;
    SweepsAhead images;
    images.pixels = part.pixels;
    // The current image counts as done because the part itself holds its sweeps. With start 0,
    // count 5 and image_index 1, two are done and three remain ahead.
    images.sweeps = later_image_sweeps(file, int64_t{image_index} - file.seq_start + 1);
    images.levels = part.levels;
    if (images.sweeps > 0) part.ahead.push_back(images);
    return part;
}

void sample_first_pace(RunRecords& run, const SweepPart& part) {
    if (!progress_shown(run.progress) || run.params.sweep_form != 0) return;
    const int64_t sample_pixels = int64_t{std::min(run.params.syn_rows, sample_side)} *
                                  std::min(run.params.syn_cols, sample_side);
    // Where sweeps alternate, both the pool and the single thread need a pace, which doubles the
    // sample.
    const int64_t sample_updates = sample_pixels * (part.alternates ? 2 : 1);
    // A 64 x 64 sample taken both ways costs 8192 updates, so the part must hold at least 262144.
    // The first test drops an empty image, which would otherwise pass the second.
    if (sample_updates <= 0 || updates_at_most(part) < run_updates_per_sample_update * sample_updates) return;
    const UpdateSample sample = time_update_sample(run.bank, run.params, run.pool, part.alternates, 1, 0.0);
    take_sample_paces(run.progress, sample.paces, weighed_levels(run.params));
}
