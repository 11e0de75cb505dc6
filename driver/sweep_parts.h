// The parts of a run whose sweeps the status line estimates (driver/progress.h),
// and the timed sample that gives its first estimate.
#pragma once

#include <cstddef>
#include <vector>

#include "driver/multiscale_stages.h"
#include "driver/progress.h"
#include "driver/run_steps.h"

// The grey levels an update of these settings weighs: every level, or the
// near form's block (sampler/level_range.h).
int32_t weighed_levels(const Parameters& params);

// A single-scale run's sequence: every image at the synthesized size (the
// settings' size until the image is set up).
SweepPart sequence_part(const RunRecords& run);
// Stage `index` of a multiscale run of the file's settings, with the stages
// after it and the later images of the sequence ahead.
SweepPart stage_part(const RunRecords& run, const Parameters& file, const std::vector<SynthesisStage>& stages,
                     size_t index);
// A later image of a multiscale run (image_index after the file's first),
// at the last stage's size and grey levels, going on at its pace, with the
// images after it ahead.
SweepPart later_image_part(const RunRecords& run, const Parameters& file, int image_index);

// When the run shows its status line, before the first part's set-up of its
// synthesized image: the paces of a timed sample (driver/update_sample.h) on
// the pool's ways, for the line before the first sweep and the pool's pace
// until its first sweep. Left out where it would cost more than a small
// share of the run, and with the sweep over sets, whose first sweep already
// takes the way of all the others.
void sample_first_pace(RunRecords& run, const SweepPart& part);
