// The Gibbs sweep.
#pragma once

#include "filters/filter.h"
#include "image/grid.h"
#include "params/parameters.h"

// rows x cols single-pixel updates in the order of visit_order, then the
// schedule step of temp and power. Returns the change count; writes
// entropy_average only in sweeps of at least 99 updates.
int gibbs_sweep(Image& synthesized, FilterBank& bank, Parameters& params, float& entropy_average);
