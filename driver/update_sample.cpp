/*
 * Runs Gibbs sweeps of a cut-down synthesis and turns the elapsed time into seconds per update.
 * The one-thread pass has to come first, because its pace sets the limit at which a pool sweep is
 * handed over. Both passes work on the same image and sampler state, so the pool starts from the
 * pixels the first pass left.
 */
#include "driver/update_sample.h"

#include <algorithm>
#include <chrono>

#include "histogram/targets.h"
#include "image/random.h"
#include "sampler/schedule.h"
#include "sampler/setup.h"
#include "sampler/sweep.h"

namespace {

// The run's generator as it was, however the sample ends.
class GeneratorKept {
public:
    GeneratorKept() : state_(peek_random().state) {}
    ~GeneratorKept() { seed_random(state_); }
    // A copy's destructor would reseed the generator a second time.
    GeneratorKept(const GeneratorKept&) = delete;
    GeneratorKept& operator=(const GeneratorKept&) = delete;

private:
    uint32_t state_;
};

}  // namespace

UpdateSample time_update_sample(const FilterBank& bank, const Parameters& params, ThreadPool& pool, bool shared,
                                int max_sweeps, double seconds) {
    using Clock = std::chrono::steady_clock;
    // Declared ahead of the preparation, so draws made there are undone along with those of the
    // sweeps.
    const GeneratorKept generator;
    UpdateSample sample;
    Parameters settings = params;
    settings.syn_rows = std::min(params.syn_rows, sample_side);
    settings.syn_cols = std::min(params.syn_cols, sample_side);
    settings.init_image = "n";
    settings.visit_order = 1;  // row by row
    FilterBank scratch = bank;
    Image image;
    SamplerState sampler = prepare_silent_synthesis(scratch, image, settings);
    scale_target_histograms(scratch, scratch.pixel_count);
    sample.rows = image.rows;
    sample.cols = image.cols;
    const double updates = static_cast<double>(image.rows) * image.cols;
    // The paces stay 0, which means not known, and the division by updates below is never reached.
    if (updates <= 0) return sample;

    for (const bool on_pool : {false, true}) {
        if (on_pool && !shared) break;
        const AnnealingSchedule start_of_schedule = starting_schedule(settings);
        float entropy_average = 0.0f;
        const Clock::time_point start = Clock::now();
        double elapsed = 0.0;
        int sweeps = 0;
        double handed_over_pace = 0.0;
        // Even with max_sweeps or seconds at 0 one sweep runs, so the division by sweeps holds.
        while (sweeps < std::max(max_sweeps, 1) && (sweeps == 0 || elapsed < seconds)) {
            // A fresh copy for each sweep: changes a sweep makes to its schedule don't reach the
            // next.
            AnnealingSchedule schedule = start_of_schedule;
            if (on_pool) {
                // As in the run, a sweep on the pool that falls far behind
                // one thread's ends alone; its pace is the pool's until then.
                PoolSweepLimit limit = behind_one_thread(sample.paces.single);
                silent_gibbs_sweep(image, scratch, sampler, settings.visit_order, schedule, entropy_average, pool,
                                   limit);
                if (limit.handed_over_at > 0) handed_over_pace = limit.pool_seconds / limit.handed_over_at;
            } else {
                silent_gibbs_sweep(image, scratch, sampler, settings.visit_order, schedule, entropy_average);
            }
            ++sweeps;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // After a hand-over the elapsed time mixes both ways, so further sweeps would not
            // improve the pool's figure.
            if (handed_over_pace > 0.0) break;
        }
        // A clock that did not move still counts as measured.
        double pace = std::max(elapsed, 1e-9) / (sweeps * updates);
        if (handed_over_pace > 0.0) pace = handed_over_pace;
        (on_pool ? sample.paces.shared : sample.paces.single) = pace;
        (on_pool ? sample.shared_sweeps : sample.single_sweeps) = sweeps;
    }
    return sample;
}
