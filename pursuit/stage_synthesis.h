// One stage of a multiscale run, made in memory for the filter pursuit with
// the run's own steps: the bins and targets from the stage's observed
// texture, the initial image, the sweeps with their error checks. Nothing is
// written but the error history under the settings' output prefix.
#pragma once

#include "driver/run_options.h"
#include "driver/run_steps.h"

// The stage's settings (stage_parameters) with their filter list: bank,
// bins and targets set up in run, on run's pool of options.threads threads.
void set_up_stage(RunRecords& run, const Parameters& stage, const RunOptions& options);

// After set_up_stage: the stage's sweeps from its initial image, the random
// sequence started from the settings' seed. The synthesized image is left in
// run.synthesized.
void sweep_stage(RunRecords& run);
