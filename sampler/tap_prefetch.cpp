#include "sampler/tap_prefetch.h"

namespace {

// One hint for the line at address, at locality 2 (prefetcht1): on the
// machines measured it beat the nearest level, whose lines push the
// update's own scratch out. An instruction the compiler must keep: GCC
// deletes a loop of __builtin_prefetch alone, taking it for a loop with no
// effect (which C++ lets it assume ends).
inline void hint_line(uintptr_t address) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht1 %0" : : "m"(*reinterpret_cast<const char*>(address)));
#else
    __builtin_prefetch(reinterpret_cast<const void*>(address), 0, 2);
#endif
}

}  // namespace

void prefetch_filter_cells(const Filter& f, const FilterScratch& s, int32_t row, int32_t col) {
    for_each_tap_line(f, s, row, col, hint_line);
}

void prefetch_filter_cells(const Filter& f, const FilterPlan& plan, int32_t rows, int32_t cols, int32_t row,
                           int32_t col) {
    for_each_tap_line(f, plan, rows, cols, row, col, hint_line);
}

bool tap_cells_worth_hinting(const FilterBank& bank, const SamplerState& state) {
    int64_t bytes = 0;
    for (const FilterScratch& s : state.filters)
        if (s.filter >= 0 && static_cast<size_t>(s.filter) < bank.filters.size())
            bytes += static_cast<int64_t>(bank.filters[s.filter].response.data.cells.size()) *
                     static_cast<int64_t>(sizeof(float));
    return bytes > hint_cells_above_bytes;
}
