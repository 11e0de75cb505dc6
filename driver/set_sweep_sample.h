// The check's time of an update of the sweep over sets (sweep-form 1).
#pragma once

#include <cstdint>

#include "driver/run_steps.h"

// Seconds per update, from whole sweeps of a sample on the run's threads:
// the sweep's time per update depends on the threads and on the sizes of
// its sets, so the sample is as large as a 128 x 128 image (or the run's
// image), whose sets keep the threads busy, after one untimed sweep that
// cuts them. Leaves the bank prepared for the sample, which is all a check
// needs afterwards; sweeps, rows and cols say what was timed.
double seconds_per_set_update(RunRecords& run, int& sweeps, int32_t& rows, int32_t& cols);
