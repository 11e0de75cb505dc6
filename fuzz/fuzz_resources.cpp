// Fuzz target: what a run adds up before it allocates, and the bound of what
// one error check writes.
//
// The input stands for up to four files, separated by a line "%%": the
// parameter file "p", the filter list "l", a kernel "a" and an image "m"
// (the fixtures of the run target are there too). Inputs holding a '/' are
// passed over, so that no file outside the scratch folder is opened.
//
// Promises:
//   - the estimates of run_memory_bytes and report_bytes_per_check are
//     defined (no overflow, never negative) for every bank and setting;
//   - the histogram report of one check, with counts up to those of the
//     largest image, never has more bytes than report_bytes_per_check says;
//   - read_pgm_size gives the size read_pgm reads, and fails exactly when
//     read_pgm refuses the header.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "driver/report_errors.h"
#include "driver/run_steps.h"
#include "filters/filter_bank.h"
#include "fuzz/fuzz_support.h"
#include "host/fatal.h"
#include "image/pgm.h"

namespace {

// Reports larger than this are not written: the bound is checked on the
// estimate alone, and an execution stays short.
constexpr int64_t max_report_written = int64_t{1} << 20;
constexpr int64_t max_cells_read = int64_t{1} << 16;

// Counts spread over the whole range a check can meet, from the input.
void fill_histograms(FilterBank& bank, const uint8_t* data, size_t size) {
    size_t at = 0;
    for (Filter& filter : bank.filters)
        for (int32_t j = 0; j < filter.bins; ++j) {
            const uint32_t seed = size > 0 ? data[at++ % size] : 0u;
            filter.target_hist[j] = static_cast<float>((seed * 1052673u) % (1u << 28));
            filter.syn_hist[j] = static_cast<float>(((seed + static_cast<uint32_t>(j)) * 7919u) % (1u << 28));
        }
    bank.pixel_count = static_cast<float>(1u << 28);
}

void check_report_bound(FilterBank& bank, Parameters& params, const uint8_t* data, size_t size) {
    params.hist_report = 1;
    const int64_t bound = report_bytes_per_check(params, bank);
    FUZZ_REQUIRE(bound > 0);
    if (bound > max_report_written) return;
    fill_histograms(bank, data, size);
    float max_error = 0.0f;
    float weighted = 0.0f;
    report_errors(0, "r", bank, params, 0.0f, max_error, weighted);
    struct stat status;
    FUZZ_REQUIRE(stat("r", &status) == 0);
    FUZZ_REQUIRE(status.st_size <= bound);
    unlink("r");
}

void check_pgm_size() {
    int32_t rows = 0;
    int32_t cols = 0;
    const bool sized = read_pgm_size("m", rows, cols);
    FUZZ_REQUIRE(sized == (rows > 0 && cols > 0));
    if (sized && int64_t{rows} * cols > max_cells_read) return;
    int32_t read_rows = 0;
    int32_t read_cols = 0;
    const bool read = read_pgm("m", read_rows, read_cols).has_value();
    FUZZ_REQUIRE(read == sized);
    FUZZ_REQUIRE(read_rows == rows && read_cols == cols);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const auto& entry : std::filesystem::directory_iterator(DORVANE_FUZZ_FIXTURES))
        std::filesystem::copy_file(entry.path(), fuzz::scratch_file(entry.path().filename().string()));
    if (chdir(fuzz::scratch_dir().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::memchr(data, '/', size)) return -1;
    std::vector<std::string_view> parts = fuzz::split_input(data, size, "\n%%\n");
    fuzz::place_part("p", parts, 0);
    fuzz::place_part("l", parts, 1);
    fuzz::place_part("a", parts, 2);
    fuzz::place_part("m", parts, 3);

    fuzz::QuietConsole quiet;
    check_pgm_size();
    Parameters params;
    if (read_parameters("p", params) != 0) return 0;
    FilterBank bank;
    try {
        load_filter_bank("l", bank);
    } catch (const FatalError&) {
        return 0;  // refused with its message
    }
    FUZZ_REQUIRE(run_memory_bytes(params, bank) >= 0);
    FUZZ_REQUIRE(report_bytes_per_check(params, bank) >= 0);
    try {
        check_report_bound(bank, params, data, size);
    } catch (const FatalError&) {
        FUZZ_REQUIRE(false);  // "r" in the scratch folder can always be written
    }
    return 0;
}
