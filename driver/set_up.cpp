// The steps of a run from the filter bank to the initial synthesized image,
// which every stage of a multiscale run takes as a single-scale run does.
#include <algorithm>

#include "driver/multiscale_stages.h"
#include "driver/run_steps.h"
#include "filters/filter_bank.h"
#include "histogram/marks.h"
#include "histogram/targets.h"
#include "histogram/texture_database.h"
#include "sampler/scratch.h"
#include "sampler/setup.h"

// Each step feeds the next: the bank is needed to judge the run's memory, the textures give the
// marks and the database, and the targets must exist before they are scaled. With check_only the
// observed image is not written; everything else runs alike.
void set_up_synthesis(RunRecords& run, bool check_only, const std::string& observed_name) {
    const Parameters& params = run.params;
    // One RunRecords can serve several stages, so filters and entries counted for an earlier one
    // must not carry over.
    run.bank.count = 0;
    run.database.count = 0;
    load_filter_bank(params.filter_file.c_str(), run.bank);
    refuse_oversized_run(params, run.bank);
    load_input_textures(params, run.textures);
    compute_marks(params, run.bank, run.textures, run.pool);
    build_texture_database(params, run.bank, run.textures, run.database, run.pool);
    // The marks and the database were the last users of the textures, so they go before the
    // targets are built.
    release_input_textures(run.textures);
    build_target_histograms(run.bank, run.observed, params, run.pool, &run.observed_range);
    if (!check_only) write_output_image(run, run.observed, image_scale(params), observed_name);
    // A filter must fit both images, so the smaller side counts in each direction: 64 x 64
    // synthesized from 48 x 80 observed gives a limit of 48 x 64. This comes before the sampler is
    // prepared from the bank.
    if (!run.stage_name.empty())
        leave_out_wide_filters(run.bank, std::min(params.syn_rows, run.observed.rows),
                               std::min(params.syn_cols, run.observed.cols));

    run.sampler = prepare_synthesis(run.bank, run.synthesized, params);
    // Reads the bank's pixel_count, so it stays after the preparation for this image size.
    scale_target_histograms(run.bank, run.bank.pixel_count);
}

// The pool, the progress line and the collected results are left alone, so they outlast a stage.
void release_synthesis(RunRecords& run) {
    release_image(run.observed);
    release_image(run.synthesized);
    release_filter_bank(run.bank);
    release_sampler_state(run.sampler);
    release_texture_database(run.database);
}
