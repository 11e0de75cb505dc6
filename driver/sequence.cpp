// One image of the sequence.
//
// The image continues from the previous one with a fresh schedule of its
// own (sampler/schedule.h), pre-cooled.
// After every sweep, in this order:
//   - when sweep_index is a multiple of check_every (the first sweep always):
//     an error check on freshly counted histograms, one error history line,
//     and the image ends when max_error < error_stop (no snapshot);
//   - a snapshot when the run-wide sweep_number is a multiple of save_every;
//   - the image ends after max_sweeps + 1 sweeps, or after a sweep without
//     change whose entropy average is below 1e-6.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "driver/progress.h"
#include "driver/report_errors.h"
#include "driver/run_steps.h"
#include "image/pgm.h"
#include "sampler/schedule.h"
#include "sampler/setup.h"
#include "sampler/sweep.h"

namespace {

// The potentials stay as they are for the whole run, whatever learning rate
// the settings give.
constexpr float potentials_learn_rate = 0.0f;

// Exact counts, the report, the history line. Returns the maximum filter error.
float check_errors(RunRecords& run, int sweep_number) {
    refresh_responses(run.bank, run.synthesized);
    count_synthesized_histograms(run.bank);
    mexPrintf("Calculating errors ... \n");
    float max_error = 0.0f;
    float weighted_error = 0.0f;
    const std::string report_path = output_name(run.params, "%s_quelmar_syn_Histogram.dat");
    const float total_error =
        report_errors(sweep_number, report_path.c_str(), run.bank, run.params, potentials_learn_rate, max_error,
                      weighted_error);
    append_error_history(run.params, sweep_number, max_error, weighted_error, total_error, run.stage_name);
    if (run.params.hist_report != 0) note_output_file(run, report_path);
    note_output_file(run, output_name(run.params, "%s_quelmar_syn_Err.dat"));
    run.collected.errors.push_back({sweep_number, max_error, weighted_error, total_error});
    return max_error;
}

// The status line after a sweep (and before an image's first), when the run
// shows one.
void show_sweep_progress(RunRecords& run, int image_index, int sweeps_in_image, const SweepCounters& counters,
                         bool shared_sweep) {
    const Parameters& params = run.params;
    ProgressPoint point;
    point.image = image_index - params.seq_start + 1;
    point.images = params.seq_count - params.seq_start;
    point.sweep = sweeps_in_image;
    // A max_sweeps below 0 runs one sweep per image, as 0 does; the settings
    // check keeps the run's sweeps within 32 bits, so the product fits.
    point.max_sweeps = std::max(params.max_sweeps, 0) + 1;
    // A stage of a multiscale run shows its own sweeps; the time left is
    // the whole run's.
    const bool stage = !run.stage_name.empty();
    point.sweeps_done = counters.sweep_number - (stage ? run.stage_first_sweep : params.precool);
    // A stage is one image; the parts after it are the line's own plan. An
    // image that stopped early leaves only its successors' sweeps.
    point.sweeps_left = point.max_sweeps - sweeps_in_image;
    if (!stage) point.sweeps_left += int64_t{point.images - point.image} * point.max_sweeps;
    point.checked = !run.collected.errors.empty();
    point.max_error = point.checked ? run.collected.errors.back().max_error : 0.0f;
    point.error_goal = params.error_stop;
    point.shared_sweep = shared_sweep;
    show_progress(run.progress, point);
}

// One sweep on the pool or on this thread alone, whichever is faster on
// the machine as it is now (threads/sweep_pace.h); the same images either way.
// A sweep on the pool that falls well behind one thread's last pace ends on
// this thread, so a try of the pool on a busy machine costs little.
// on_pool: the way it took.
int timed_sweep(RunRecords& run, AnnealingSchedule& schedule, SweepCounters& counters, bool& on_pool) {
    const int32_t visit_order = run.params.visit_order;
    // The sweep over sets shares its work without hand-overs per update.
    on_pool = run.params.sweep_form == 1;
    if (run.params.sweep_form == 1)
        return gibbs_set_sweep(run.synthesized, run.bank, run.set_sweep, visit_order, schedule,
                               counters.entropy_average, run.pool);
    if (run.pool.threads == 1)
        return gibbs_sweep(run.synthesized, run.bank, run.sampler, visit_order, schedule, counters.entropy_average);
    on_pool = next_sweep_on_pool(run.sweep_pace);
    const auto start = std::chrono::steady_clock::now();
    if (!on_pool) {
        const int changes =
            gibbs_sweep(run.synthesized, run.bank, run.sampler, visit_order, schedule, counters.entropy_average);
        record_sweep(run.sweep_pace, false,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return changes;
    }
    const int64_t updates = int64_t{run.synthesized.rows} * run.synthesized.cols;
    PoolSweepLimit limit =
        behind_one_thread(updates > 0 ? run.sweep_pace.one_seconds / static_cast<double>(updates) : 0.0);
    const int changes = gibbs_sweep(run.synthesized, run.bank, run.sampler, visit_order, schedule,
                                    counters.entropy_average, run.pool, limit);
    // A sweep that ended alone charges the pool with the whole sweep at its pace until then.
    const double seconds = limit.handed_over_at > 0
                               ? limit.pool_seconds * static_cast<double>(updates) / limit.handed_over_at
                               : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record_sweep(run.sweep_pace, true, seconds);
    return changes;
}

}  // namespace

void synthesize_sequence_image(RunRecords& run, int image_index, SweepCounters& counters) {
    const Parameters& params = run.params;
    sweep_sequence_image(run, image_index, counters);
    write_output_image(run, run.synthesized, image_scale(params),
                       output_name(params, "%s_quelmar_syn_seq_%d.pgm", image_index));
    if (params.contrast_stretch != 0) write_view_image(run, image_index);
    if (params.result_png != 0 && image_index == params.seq_count - 1) write_result_png(run);
    mexPrintf("Generated %d / %d images.\n", image_index + 1, params.seq_count);
}

void sweep_sequence_image(RunRecords& run, int image_index, SweepCounters& counters) {
    const Parameters& params = run.params;
    const int32_t scale = image_scale(params);

    refresh_responses(run.bank, run.synthesized);
    count_synthesized_histograms(run.bank);
    AnnealingSchedule schedule = starting_schedule(params);
    show_sweep_progress(run, image_index, 0, counters, false);

    for (int sweep_index = 0;;) {
        bool on_pool = false;
        const int changes = timed_sweep(run, schedule, counters, on_pool);
        if (sweep_index % params.check_every == 0) {
            const float max_error = check_errors(run, counters.sweep_number);
            if (max_error < params.error_stop) {
                ++counters.sweep_number;
                show_sweep_progress(run, image_index, sweep_index + 1, counters, on_pool);
                break;
            }
        }
        if (params.snapshots != 0 && counters.sweep_number % params.save_every == 0)
            write_output_image(run, run.synthesized, scale,
                        output_name(params, "%s_quelmar_syn_%04d.pgm", counters.sweep_number));
        ++sweep_index;
        ++counters.sweep_number;
        show_sweep_progress(run, image_index, sweep_index, counters, on_pool);
        if (sweep_index > params.max_sweeps) break;
        if (changes < 1 && counters.entropy_average < 1e-6) break;
    }
}
