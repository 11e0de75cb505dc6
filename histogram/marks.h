// Histogram marks: placing every filter's bins from the input textures.
#pragma once

#include "filters/filter.h"
#include "histogram/input_textures.h"
#include "image/grid.h"
#include "params/parameters.h"
#include "threads/thread_pool.h"

// Place the bins of every filter from the loaded input textures, the work
// of every filter and texture spread over the pool's threads (the results,
// and the console lines, are the same for any number of threads). Returns 0.
int compute_marks(const Parameters& params, FilterBank& bank, const InputTextures& textures, ThreadPool& pool);

// The same, loading the textures itself, on the calling thread alone.
int compute_marks(const Parameters& params, FilterBank& bank);

// One texture's contribution: responses, trimmed range, per-texture
// histogram (left in syn_hist) and the accumulation into range_min/range_max.
// Returns 0.
int place_texture_range(FilterBank& bank, const Image& image, const Parameters& params, ThreadPool& pool);
int place_texture_range(FilterBank& bank, const Image& image, const Parameters& params);
