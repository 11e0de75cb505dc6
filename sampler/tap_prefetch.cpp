/*
 * Hints one filter's cells at a pixel, and sums the used filters' response bytes to tell whether
 * hints pay.
 */
#include "sampler/tap_prefetch.h"

void prefetch_filter_cells(const Filter& f, const FilterScratch& s, int32_t row, int32_t col) {
    for_each_tap_line(f, s, row, col, hint_line);
}

bool tap_cells_worth_hinting(const FilterBank& bank, const SamplerState& state) {
    int64_t bytes = 0;
    for (const FilterScratch& s : state.filters)
        if (s.filter >= 0 && static_cast<size_t>(s.filter) < bank.filters.size())
            bytes += static_cast<int64_t>(bank.filters[s.filter].response.data.cells.size()) *
                     static_cast<int64_t>(sizeof(float));
    // Strictly above: 64 filters of 128 x 128 floats make exactly 4 MiB and give false.
    return bytes > hint_cells_above_bytes;
}
