// A multiscale run: the stages of driver/multiscale_stages.h one after the
// other, each an ordinary set-up and image of the steps. A stage before the
// last writes its observed texture as "%s_obs_level_%d.pgm" and its result as "%s_quelmar_syn_level_%d.pgm" (with a "_view" copy under
// contrast-stretch); the last stage writes "%s_obs.pgm" and the sequence
// image as a single-scale run does. The initial image written is the
// coarsest level's. Sweep numbers run on across the stages, so snapshots and
// error-history lines are numbered across the whole run.
#include <algorithm>
#include <cstdio>

#include "driver/multiscale_stages.h"
#include "driver/run_steps.h"
#include "driver/sweep_parts.h"
#include "filters/filter_bank.h"
#include "histogram/texture_database.h"
#include "host/console_text.h"
#include "host/host.h"
#include "image/pgm.h"
#include "image/pyramid.h"
#include "sampler/scratch.h"

namespace {

std::string stage_text(const SynthesisStage& stage) {
    return stage.name + " (" + std::to_string(stage.rows) + " x " + std::to_string(stage.cols) + ", " +
           std::to_string(stage.greylevel) + " grey levels)";
}

// The stages for the file's settings, from its bank and observed image.
std::vector<SynthesisStage> run_stages(RunRecords& run) {
    const Parameters& file = run.params;
    int32_t observed_rows = file.syn_rows;
    int32_t observed_cols = file.syn_cols;
    read_pgm_size(file.input_image.c_str(), observed_rows, observed_cols);
    int halvings = 0;
    if (file.pyramid_levels != 1) {
        run.bank.count = 0;
        load_filter_bank(file.filter_file.c_str(), run.bank);
        halvings = pyramid_halvings(file, run.bank, observed_rows, observed_cols);
        release_filter_bank(run.bank);
    }
    std::vector<SynthesisStage> stages = plan_stages(file, halvings, observed_rows, observed_cols);
    mexPrintf("Multiscale synthesis in %zu stages:", stages.size());
    for (size_t k = 0; k < stages.size(); ++k)
        mexPrintf("%s %s", k == 0 ? "" : ",", stage_text(stages[k]).c_str());
    mexPrintf(".\n");
    return stages;
}


// The coarsest level's start from the file's initial image, halved like the
// textures; noise of the level's size when it cannot be read, as in a
// single-scale run.
void start_from_initial_file(RunRecords& run, const Parameters& file, const SynthesisStage& stage) {
    Image start;
    // A file changed since the settings were checked counts as unreadable.
    if (load_image(file.init_image.c_str(), start) != 0 || start.rows != file.syn_rows || start.cols != file.syn_cols) {
        std::fprintf(stderr, "Cannot load image from '%s'.\n", shown(file.init_image).c_str());
        std::fprintf(stderr, "A white noise image will be used instead.\n");
        run.synthesized.data = noise_grid(stage.rows, stage.cols, 0, stage.greylevel - 1);
        return;
    }
    for (int k = 0; k < stage.level; ++k) start = halve_image(start);
    const int32_t divisor = 256 / stage.greylevel;
    for (int32_t& cell : start.data.cells) cell = std::clamp(cell / divisor, 0, stage.greylevel - 1);
    run.synthesized.data = std::move(start.data);
}

void release_stage(RunRecords& run) {
    release_image(run.observed);
    release_image(run.synthesized);
    release_filter_bank(run.bank);
    release_sampler_state(run.sampler);
    release_texture_database(run.database);
}

}  // namespace

void run_multiscale(RunRecords& run, const RunOptions& options) {
    const Parameters file = run.params;
    const std::vector<SynthesisStage> stages = run_stages(run);
    SweepCounters counters;
    counters.sweep_number = file.precool;
    Image previous;
    int32_t previous_greylevel = file.greylevel;
    double planned_seconds = 0.0;
    for (size_t k = 0; k < stages.size(); ++k) {
        const SynthesisStage& stage = stages[k];
        const bool last = k + 1 == stages.size();
        run.params = stage_parameters(file, stages, k);
        run.stage_name = stage.name;
        mexPrintf("\nStage %s.\n", stage_text(stage).c_str());
        run.bank.count = 0;
        run.database.count = 0;
        load_filter_bank(run.params.filter_file.c_str(), run.bank);
        refuse_oversized_run(run.params, run.bank);
        start_run_threads(run, options);
        if (options.check_only) {
            planned_seconds += check_stage(run);
            if (!last) release_stage(run);
            continue;
        }
        set_up_targets(run);
        if (k == 0) sample_first_pace(run, stage_part(run, file, stages, k));
        write_output_image(run, run.observed, image_scale(run.params),
                           last ? output_name(run.params, "%s_obs.pgm")
                                : output_name(run.params, "%s_obs_level_%d.pgm", stage.level));
        set_up_synthesis(run, run.params);
        if (k == 0 && stage.level > 0 && starts_from_file(file)) start_from_initial_file(run, file, stage);
        if (k == 0) {
            if (stage.level == 0) apply_mask(run);  // the file's own size and grey levels
            write_output_image(run, run.synthesized, image_scale(run.params), output_name(run.params, "%s_syn_init.pgm"));
        } else
            run.synthesized.data = stage_start(previous, previous_greylevel, stage).data;
        start_sweep_progress(run.progress, stage_part(run, file, stages, k));
        counters.entropy_average = entropy_not_yet_measured;
        const int first_sweep = counters.sweep_number;
        run.stage_first_sweep = first_sweep;
        const size_t first_check = run.collected.errors.size();
        std::string result_name;
        if (last) {
            synthesize_sequence_image(run, file.seq_start, counters);
            result_name = output_name(run.params, "%s_quelmar_syn_seq_%d.pgm", file.seq_start);
        } else {
            sweep_sequence_image(run, file.seq_start, counters);
            result_name = output_name(run.params, "%s_quelmar_syn_level_%d.pgm", stage.level);
            write_output_image(run, run.synthesized, image_scale(run.params), result_name);
            if (run.params.contrast_stretch != 0)
                write_view_image(run, output_name(run.params, "%s_quelmar_syn_level_%d_view.pgm", stage.level));
        }
        run.collected.stages.push_back({stage.name, stage.rows, stage.cols, stage.greylevel,
                                        counters.sweep_number - first_sweep,
                                        run.collected.errors.size() - first_check, result_name});
        if (last) break;
        release_image(previous);
        previous = run.synthesized;
        previous_greylevel = stage.greylevel;
        release_stage(run);
    }
    if (options.check_only) {
        check_warnings(run, planned_seconds);
        run.params = file;
        return;
    }
    // The later images of the sequence continue from the last stage's at its
    // size and grey levels, with the file's own schedule.
    Parameters later = run.params;
    later.start_temp = file.start_temp;
    later.temperature = file.temperature;
    later.temp = file.temp;
    later.start_cooling = file.start_cooling;
    later.max_sweeps = file.max_sweeps;
    later.check_every = file.check_every;
    later.precool = file.precool;
    run.params = later;
    for (int image_index = file.seq_start + 1; image_index < file.seq_count; ++image_index) {
        run.stage_first_sweep = counters.sweep_number;
        start_sweep_progress(run.progress, later_image_part(run, file, image_index));
        synthesize_sequence_image(run, image_index, counters);
    }
    run.params = file;
}
