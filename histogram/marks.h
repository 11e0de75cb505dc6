// Histogram marks: placing every filter's bins from the input textures.
#pragma once

#include "filters/filter.h"
#include "image/grid.h"
#include "params/parameters.h"

// Place the bins of every filter from all input textures. Returns 0.
int compute_marks(const Parameters& params, FilterBank& bank);

// One texture's contribution: responses, trimmed range, per-texture
// histogram (left in syn_hist) and the accumulation into range_min/range_max.
// Returns 0.
int place_texture_range(FilterBank& bank, const Image& image, const Parameters& params);
