/*
 * Times the set sweep by running it on a throwaway image and dividing the elapsed time by the
 * pixels visited. The sample gets a copy of the run's settings with its own size, so the run's
 * settings and synthesized image stay as they were, while the bank and the pool are the run's own.
 */
#include "driver/set_sweep_sample.h"

#include <algorithm>
#include <chrono>

#include "histogram/targets.h"
#include "sampler/schedule.h"
#include "sampler/set_sweep.h"
#include "sampler/setup.h"

namespace {

constexpr int32_t set_sample_side = 128;
constexpr double sample_seconds = 0.3;  // timed sweeps stop after this long...
constexpr int max_sample_sweeps = 20;   // ...or this many

}  // namespace

double seconds_per_set_update(RunRecords& run, int& sweeps, int32_t& rows, int32_t& cols) {
    Parameters sample = run.params;
    // The sizes come from the run's synthesized image, so it must be set up first. A 100 x 300
    // image gives a 100 x 128 sample.
    rows = std::min(run.synthesized.rows, set_sample_side);
    cols = std::min(run.synthesized.cols, set_sample_side);
    sample.syn_rows = rows;
    sample.syn_cols = cols;
    sample.init_image = "n";
    Image image;
    prepare_synthesis(run.bank, image, sample);
    scale_target_histograms(run.bank, run.bank.pixel_count);
    // The temperature and power of the run's start in every timed sweep.
    const AnnealingSchedule start = starting_schedule(sample);
    SetSweepRecord record;
    AnnealingSchedule schedule = start;
    quiet_set_sweep(image, run.bank, record, sample.visit_order, schedule, run.pool);
    const auto begin = std::chrono::steady_clock::now();
    double elapsed = 0.0;
    // The first sweep runs whatever the clock says, so the division below never sees zero sweeps.
    // At 0.12 s a sweep the loop ends after three, at 0.36 s.
    for (sweeps = 0; sweeps < max_sample_sweeps && (sweeps == 0 || elapsed < sample_seconds); ++sweeps) {
        schedule = start;
        quiet_set_sweep(image, run.bank, record, sample.visit_order, schedule, run.pool);
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    release_image(image);
    return elapsed / (static_cast<double>(sweeps) * rows * cols);
}
