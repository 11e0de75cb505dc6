// Hints of the response cells a filter's taps will read at a pixel: the
// processor starts loading them while the update works on the filters
// before it. Taps of dilated kernels span many rows, so on an image whose
// responses outgrow the caches every update would otherwise wait on memory
// for the lines of every filter. Hints only: nothing read or written changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/filter.h"
#include "filters/response.h"
#include "sampler/state.h"

constexpr uintptr_t cache_line_bytes = 64;

// line(address) for the start of every cache line of the filter's response
// cells that the taps at (row, col) read, with the plan of the filter for
// an image of rows x cols: the lines of each kernel row from its first tap
// to its last, the rows and columns wrapped as the taps wrap. None where
// the responses are of another size.
template <typename Line>
void for_each_tap_line(const Filter& f, const FilterPlan& plan, int32_t rows, int32_t cols, int32_t row, int32_t col,
                       Line&& line) {
    if (f.response.rows != rows || f.response.cols != cols || rows <= 0 || cols <= 0) return;
    const float* cells = f.response.data.cells.data();
    const int64_t span = static_cast<int64_t>(plan.kernel_col_high) - plan.kernel_col_low + 1;
    const int64_t low = static_cast<int64_t>(col) + plan.kernel_col_low;
    const int32_t first = span >= cols ? 0 : (low >= 0 && low < cols ? static_cast<int32_t>(low) : wrap_index(low, cols));
    const int32_t last = span >= cols ? cols - 1 : static_cast<int32_t>(first + span - 1);
    auto lines = [&](const float* from, const float* to) {
        const uintptr_t end = reinterpret_cast<uintptr_t>(to);
        for (uintptr_t at = reinterpret_cast<uintptr_t>(from) & ~(cache_line_bytes - 1); at <= end;
             at += cache_line_bytes)
            line(at);
    };
    for (const int32_t offset : plan.kernel_rows) {
        const int64_t r = static_cast<int64_t>(row) + offset;
        const int32_t wrapped = r >= 0 && r < rows ? static_cast<int32_t>(r) : wrap_index(r, rows);
        const float* cell_row = cells + static_cast<ptrdiff_t>(wrapped) * cols;
        if (last < cols) {
            lines(cell_row + first, cell_row + last);
        } else {
            lines(cell_row + first, cell_row + cols - 1);
            lines(cell_row, cell_row + (last - cols));
        }
    }
}

// The same for a scratch laid out for the image (none for another size).
template <typename Line>
void for_each_tap_line(const Filter& f, const FilterScratch& s, int32_t row, int32_t col, Line&& line) {
    for_each_tap_line(f, s.plan, s.key.rows, s.key.cols, row, col, line);
}

// Above this many bytes of the used filters' response cells the hints pay:
// at 128 x 128 (3 MiB with the shipped large bank, in the shared cache)
// they gave nothing measurable (hinting a whole pixel ahead, the lines
// pushed the update's own scratch out and the sweep got slower); the small
// bank at 256 x 256 (4.75 MiB) took a fifth less with them, and at 512 x 512 (19 and 48 MiB) they took a third
// or more off the sweeps (the README's "Large images").
constexpr int64_t hint_cells_above_bytes = int64_t{4} << 20;
bool tap_cells_worth_hinting(const FilterBank& bank, const SamplerState& state);

// How many filters ahead of the one being sorted an update hints the cells:
// a filter's taps take a few hundred nanoseconds, so two filters cover a
// load from memory, and the lines in flight are only those of two filters'
// kernel rows. Hinting the whole next pixel a full update ahead brought the
// same lines too early: with the large bank they pushed the scratch and
// the present pixel's own lines out of the core's cache (512 x 512, one
// core: about 10 % slower than two filters ahead).
constexpr int32_t hint_filters_ahead = 2;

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

// One hint per line of for_each_tap_line.
void prefetch_filter_cells(const Filter& f, const FilterScratch& s, int32_t row, int32_t col);
