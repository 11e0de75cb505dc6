// Loading and releasing the filter bank.
#pragma once

#include <vector>

#include "filters/filter.h"

// Read the filter-list file and every kernel it names into the bank.
// Returns count. A filter-list file that cannot be opened or is not a
// regular file, like a kernel that cannot be read, raises a fatal failure
// after its message.
int load_filter_bank(const char* path, FilterBank& bank);

// Read one kernel file into a filter whose name, index and bins are set,
// dilate it by the spacing of scale_index, normalise it and lay out its taps.
void read_kernel(Filter& filter, const char* path, int scale_index);

// Shift the weights to mean 0 and scale their absolute values to sum 2.
void normalise_kernel(Filter& filter);

// The window sizes of increasing scale: level 0 is 1 x 1, each next odd side
// the one whose area is relatively closest to factor times the previous area.
std::vector<ScaleLevel> build_scale_levels(int count, float factor);

void release_filter(Filter& filter, const FilterBank& bank);
void release_filter_bank(FilterBank& bank);
