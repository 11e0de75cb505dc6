// Fuzz target: the filter-list file with its kernel files.
//
// The input stands for up to three files, separated by a line "%%": the
// filter list, then the kernel files "a" and "b" (a part that is absent
// leaves its file missing). The list names kernels relative to the scratch
// folder, which is the working folder of the process. Inputs that hold a '/'
// are passed over, so a list cannot name a device such as /dev/zero or
// /dev/stdin, which would never end.
//
// After a load the bank must be consistent (counts, offsets, arrays of their
// sizes, point-symmetric taps), and every filter's responses on a small
// periodic image must agree between the interior fast path and the rule.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "filters/filter_bank.h"
#include "filters/response.h"
#include "fuzz/fuzz_support.h"
#include "host/fatal.h"

namespace {

void check_bank(const FilterBank& bank) {
    FUZZ_REQUIRE(bank.count >= 0 && static_cast<size_t>(bank.count) == bank.filters.size());
    FUZZ_REQUIRE(bank.bin_offset.size() == bank.filters.size());
    int64_t total = 0;
    int32_t largest = 0;
    for (size_t f = 0; f < bank.filters.size(); ++f) {
        const Filter& filter = bank.filters[f];
        FUZZ_REQUIRE(filter.taps >= 1 && static_cast<size_t>(filter.taps) == filter.coef.size());
        FUZZ_REQUIRE(filter.row_off.size() == filter.coef.size() && filter.col_off.size() == filter.coef.size());
        for (int32_t t = 0; t < filter.taps; ++t) {
            FUZZ_REQUIRE(filter.row_off[t] == -filter.row_off[filter.taps - 1 - t]);
            FUZZ_REQUIRE(filter.col_off[t] == -filter.col_off[filter.taps - 1 - t]);
            FUZZ_REQUIRE(std::abs(filter.row_off[t]) <= filter.half_rows);
            FUZZ_REQUIRE(std::abs(filter.col_off[t]) <= filter.half_cols);
        }
        size_t bins = static_cast<size_t>(std::max(filter.bins, 0));
        FUZZ_REQUIRE(filter.mark.size() == bins && filter.syn_hist.size() == bins);
        FUZZ_REQUIRE(filter.lambda.size() == bins && filter.target_hist.size() == bins);
        FUZZ_REQUIRE(bank.bin_offset[f] == total);
        total += filter.bins;
        largest = std::max(largest, filter.bins);
    }
    FUZZ_REQUIRE(bank.total_bins == total && bank.max_bins == largest);
    FUZZ_REQUIRE(bank.level_count >= 0 && static_cast<size_t>(bank.level_count) == bank.levels.size());
}

void check_responses(const FilterBank& bank) {
    Image image;
    image.rows = 7;
    image.cols = 9;
    image.data = alloc_grid<int32_t>(image.rows, image.cols);
    for (int32_t i = 0; i < image.rows; ++i)
        for (int32_t j = 0; j < image.cols; ++j) image.data[i][j] = (i * 5 + j * 3) % 8;
    FloatGrid out = alloc_grid<float>(image.rows, image.cols);
    for (const Filter& filter : bank.filters) {
        compute_responses(filter, image, out);
        for (int32_t i = 0; i < image.rows; ++i)
            for (int32_t j = 0; j < image.cols; ++j) {
                float rule = filter_response(filter, image, i, j);
                FUZZ_REQUIRE(std::memcmp(&rule, &out[i][j], sizeof(float)) == 0);
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (chdir(fuzz::scratch_dir().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::memchr(data, '/', size)) return -1;
    std::vector<std::string_view> parts = fuzz::split_input(data, size, "\n%%\n");
    fuzz::place_part("list", parts, 0);
    fuzz::place_part("a", parts, 1);
    fuzz::place_part("b", parts, 2);

    fuzz::QuietConsole quiet;
    FilterBank bank;
    try {
        int count = load_filter_bank("list", bank);
        FUZZ_REQUIRE(count == bank.count);
        check_bank(bank);
        check_responses(bank);
        release_filter_bank(bank);
        FUZZ_REQUIRE(bank.count == 0);
    } catch (const FatalError&) {
        // A refusal with its message is an answer, not a crash.
    }
    return 0;
}
