// The cells hinted ahead of an update.
#include <gtest/gtest.h>

#include <set>

#include "sampler/scratch.h"
#include "sampler/tap_prefetch.h"
#include "sampler_fixture.h"

// Every cell an update's taps read lies on a hinted line: in the interior,
// across the wrapped rows and columns, and for kernels wider than the image.
TEST(TapPrefetch, HintedLinesCoverEveryTapCell) {
    for (auto [rows, cols] : {std::pair{40, 48}, std::pair{7, 5}}) {
        FilterBank bank = mixed_bank();
        const Image image = random_image(rows, cols, 4, 9);
        SamplerState state = set_up_state(bank, image, 4);
        for (FilterScratch& s : state.filters) {
            const Filter& f = bank.filters[s.filter];
            for (int32_t row : {0, 1, rows / 2, rows - 1})
                for (int32_t col : {0, 2, cols / 2, cols - 1}) {
                    std::set<uintptr_t> hinted;
                    for_each_tap_line(f, s, row, col, [&](uintptr_t line) { hinted.insert(line); });
                    const int64_t* cells = locate_taps(f, s, row, col);
                    for (int32_t k = 0; k < f.taps; ++k) {
                        const uintptr_t cell = reinterpret_cast<uintptr_t>(f.response.data.cells.data() + cells[k]);
                        ASSERT_EQ(hinted.count(cell & ~(cache_line_bytes - 1)), 1u)
                            << rows << " x " << cols << ", filter " << s.filter << " at " << row << ", " << col
                            << ", tap " << k;
                    }
                }
        }
    }
}
