// A run that asks for more than the machine can give is refused before any
// image or response is allocated, with the figure, instead of failing hours
// later or filling the disk: a 29 KB filter list or a 19-byte PGM header can
// ask for gigabytes.
//
// Memory: every image the run holds or loads (the synthesized, observed,
// texture and mask images from their headers), one response image of the
// synthesized image's size per filter, the responses computed on the
// observed image and the largest texture, the texture database, and the
// sampler's candidate buffers and scratch (sampler/memory_estimate.h).
// Summed as if all lived at once, an upper bound, compared with the
// machine's physical memory.
//
// Report: with hist_report on, one check writes three rows of max_bins
// entries for every filter (the rows of smaller filters are filled up with
// " 0 " entries, which keeps the file's columns); the widest entry is 13
// characters ("268435456.00 ", a count of the largest image). More than
// max_report_bytes_per_check is refused.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "driver/run_steps.h"
#include "host/fatal.h"
#include "host/host.h"
#include "image/pgm.h"
#include "sampler/memory_estimate.h"

namespace {

// Sums and products that stop at the largest figure instead of wrapping:
// a header of 2147483647 x 2147483647 must read as "too much", not as little.
// Both are for figures of 0 or more.
int64_t saturated_add(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }
int64_t saturated_mul(int64_t a, int64_t b) { return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b; }

int64_t header_cells(const std::string& path) {
    int32_t rows = 0;
    int32_t cols = 0;
    if (path.empty() || !read_pgm_size(path.c_str(), rows, cols)) return 0;
    return int64_t{rows} * cols;
}

// The synthesized image: the initial image file's size when it can be
// read, else the noise image of syn_rows x syn_cols that replaces it.
int64_t synthesized_cells(const Parameters& params) {
    const int64_t from_settings = saturated_mul(std::max(params.syn_rows, 0), std::max(params.syn_cols, 0));
    if (params.init_image == "n" || params.init_image == "c") return from_settings;
    const int64_t from_file = header_cells(params.init_image);
    return from_file > 0 ? from_file : from_settings;
}

std::string gibibytes(int64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

std::string mebibytes(int64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

int64_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return INT64_MAX;
    return int64_t{pages} * page_size;
}

[[noreturn]] void refuse(const std::string& message) {
    mexPrintf("%s\n", message.c_str());
    fatal_failure(message);
}

}  // namespace

int64_t run_memory_bytes(const Parameters& params, const FilterBank& bank) {
    const int64_t synthesized = synthesized_cells(params);
    const int64_t observed = header_cells(params.input_image);
    int64_t texture = 0;
    for (int i = 0; i < std::min(std::max(params.texture_count, 0), max_textures); ++i)
        texture = std::max(texture, header_cells(params.texture_image[static_cast<size_t>(i)]));
    int64_t masks = 0;
    if (!params.mask_file.empty())
        masks = std::max(header_cells(params.mask_file), synthesized) + header_cells(params.mask_init_file);

    // Cells of 4 bytes: images, and a response grid beside the observed image
    // (twice: the counted and the analytical targets) and the texture.
    int64_t cells = saturated_add(synthesized, 3 * observed + 2 * texture + masks);
    int64_t bytes = saturated_mul(cells, 4);
    // The texture database: every texture's histograms of every bin.
    bytes = saturated_add(bytes, int64_t{max_textures} * 4 * std::max(bank.total_bins, 0));
    for (const Filter& filter : bank.filters) {
        bytes = saturated_add(bytes, saturated_mul(synthesized, 4));
        bytes = saturated_add(bytes, sampler_filter_bytes(filter.taps, filter.bins, params.greylevel));
    }
    return bytes;
}

int64_t report_bytes_per_check(const Parameters& params, const FilterBank& bank) {
    if (params.hist_report == 0) return 0;
    int64_t bytes = 200;  // the two closing lines
    for (const Filter& filter : bank.filters)
        bytes += 3 * (10 + 13 * int64_t{bank.max_bins}) + static_cast<int64_t>(filter.name.size()) + 100;
    return bytes;
}

void refuse_oversized_run(const Parameters& params, const FilterBank& bank) {
    const int64_t memory = run_memory_bytes(params, bank);
    const int64_t machine = physical_memory();
    if (memory > machine)
        refuse("The run would need about " + gibibytes(memory) + " of memory (" + std::to_string(memory) +
               " bytes: the images, " + std::to_string(bank.count) +
               " filter responses and the sampler's buffers), more than the " + gibibytes(machine) +
               " of this machine; use a smaller synthesized image (keyword \"synthesize-image\"), fewer grey "
               "levels or fewer filters and bins.");
    const int64_t report = report_bytes_per_check(params, bank);
    if (report > max_report_bytes_per_check)
        refuse("Every error check would write about " + mebibytes(report) + " (" + std::to_string(report) +
               " bytes) to the histogram report '" + output_name(params, "%s_quelmar_syn_Histogram.dat") +
               "', more than the bound of " + mebibytes(max_report_bytes_per_check) +
               "; turn the report off (keyword \"output-para\", second value 0) or use fewer filters or bins.");
}
