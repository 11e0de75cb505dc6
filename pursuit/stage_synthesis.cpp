#include "pursuit/stage_synthesis.h"

#include "filters/filter_bank.h"
#include "image/random.h"

void set_up_stage(RunRecords& run, const Parameters& stage, const RunOptions& options) {
    run.params = stage;
    run.stage_name = "pursuit";
    run.bank.count = 0;
    run.database.count = 0;
    load_filter_bank(run.params.filter_file.c_str(), run.bank);
    refuse_oversized_run(run.params, run.bank);
    start_run_threads(run, options);
    set_up_targets(run);
}

void sweep_stage(RunRecords& run) {
    // Every stage starts the random sequence afresh: its image depends on
    // its settings and bank alone, not on what was drawn before it.
    seed_random(static_cast<uint32_t>(run.params.seed));
    set_up_synthesis(run, run.params);
    SweepCounters counters;
    run.stage_first_sweep = 0;
    sweep_sequence_image(run, 0, counters);
}
