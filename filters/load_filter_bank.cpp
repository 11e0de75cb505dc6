// The filter-list file into the bank.
//
// Filter-list file (whitespace-separated): the filter count N, then N
// entries "scale-index kernel-path bins" (a kernel path that does not exist
// as written is taken relative to the list's folder), then optionally the level count
// and the level factor (10 levels and 1.5 without them; 1.5 when only the
// count is there). Totals: total_bins = sum of bins, max_bins = largest bins,
// bin_offset[i] = bins of the filters before i.
//
// A list that cannot be opened, or is not a regular file, is refused (console
// line naming it and the reason, fatal failure), and so is a list that has
// no readable count, a
// count outside 0 ... max_filter_count, an entry missing or cut short, a
// kernel path longer than max_kernel_path characters or holding a NUL, or
// filters asking for more than max_bank_taps taps or max_bank_bins bins in
// all. A level table
// that cannot be built (see build_scale_levels) is replaced by the default
// one, with a console line.
#include <cerrno>
#include <string>

#include "filters/bank_files.h"
#include "filters/filter_bank.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/files.h"
#include "host/host.h"

namespace {
void load_levels(std::FILE* file, const char* path, FilterBank& bank) {
    int32_t count = default_level_count;
    float factor = default_level_factor;
    bool user = read_int(file, count);
    if (user) {
        float read = 0.0f;
        if (read_float(file, read)) factor = read;
    }
    std::vector<ScaleLevel> levels = build_scale_levels(count, factor);
    if (levels.empty()) {
        mexPrintf("warning: filter list %s asks for %d levels with factor %g; the levels must number 1 to %d, "
                  "the factor be above 0 and the windows at most %d pixels wide: the default levels are used\n",
                  path, count, static_cast<double>(factor), max_level_count, 2 * max_level_half_size + 1);
        user = false;
        count = default_level_count;
        levels = build_scale_levels(count, default_level_factor);
    }
    mexPrintf("Loading ");
    mexPrintf("%s", user ? "user specfied " : "DEFAULT ");
    bank.level_count = count;
    bank.levels = std::move(levels);
    mexPrintf("structure .... %d levels loaded\n", bank.level_count);

    mexPrintf("Levels:\t");
    for (int32_t k = 0; k < bank.level_count; ++k) {
        const ScaleLevel& level = bank.levels[k];
        mexPrintf("%2d(%3d,%3d) ", k + 1, 2 * level.half_rows + 1, 2 * level.half_cols + 1);
        if ((k + 1) % 5 == 0 && k + 1 != bank.level_count) mexPrintf("\n\t");
    }
    mexPrintf("\n");
}
}  // namespace

int load_filter_bank(const char* path, FilterBank& bank) {
    FileHandle file(open_input_file(path, "rb"));
    if (!file) {
        // A run without its filters would only write white noise.
        const std::string reason = file_reason(errno);
        mexPrintf("read filter error %s: %s; check the path given to \"filter-file\".\n", shown(path).c_str(),
                  reason.c_str());
        fatal_failure(format_text("cannot open the filter list %s: %s", path, reason.c_str()));
    }
    if (bank.count > 0) release_filter_bank(bank);

    int32_t count = 0;
    if (!read_int(file.get(), count))
        refuse_bank_file(format_text("filter list %s does not begin with the number of filters", path));
    if (count < 0 || count > max_filter_count)
        refuse_bank_file(format_text("filter list %s: %d filters, must be 0 to %d", path, count, max_filter_count));
    mexPrintf("Loading %d filters from file '%s' ... \n", count, shown(path).c_str());

    bank.filters.assign(static_cast<size_t>(count), Filter{});
    bank.bin_offset.assign(static_cast<size_t>(count), 0);
    bank.count = count;
    bank.used_count = count;
    bank.max_bins = 0;
    bank.total_bins = 0;
    int64_t total_taps = 0;

    for (int32_t i = 0; i < count; ++i) {
        Filter& filter = bank.filters[i];
        int32_t scale_index = 0;
        std::string kernel_path;
        bool too_long = false;
        int32_t bins = 0;
        if (!read_int(file.get(), scale_index) || !read_word(file.get(), kernel_path, max_kernel_path, too_long))
            refuse_bank_file(
                format_text("filter list %s: entry %d of %d is missing or incomplete", path, i + 1, count));
        if (too_long)
            refuse_bank_file(format_text("filter list %s: the kernel path of entry %d is longer than %zu characters",
                                         path, i + 1, max_kernel_path));
        // fopen would stop at a NUL and open another file than the one written.
        if (kernel_path.find('\0') != std::string::npos)
            refuse_bank_file(format_text("filter list %s: the kernel path of entry %d holds a NUL character", path,
                                         i + 1));
        if (!read_int(file.get(), bins))
            refuse_bank_file(
                format_text("filter list %s: entry %d of %d is missing or incomplete", path, i + 1, count));
        if (scale_index < 0 || scale_index > 3)
            refuse_bank_file(format_text("filter list %s: scale index %d of %s is not 0 to 3", path, scale_index,
                                         kernel_path.c_str()));
        if (bins < 1 || bins > max_filter_bins)
            refuse_bank_file(format_text("filter list %s: %d bins for %s, must be 1 to %d", path, bins,
                                         kernel_path.c_str(), max_filter_bins));
        if (bank.total_bins + static_cast<int64_t>(bins) > max_bank_bins)
            refuse_bank_file(
                format_text("filter list %s: the filters ask for more than %lld bins in all", path,
                            static_cast<long long>(max_bank_bins)));

        filter.name = kernel_path;
        filter.index = i + 1;
        filter.bins = bins;
        read_kernel(filter, resolve_kernel_path(path, kernel_path).c_str(), scale_index);
        total_taps += filter.taps;
        if (total_taps > max_bank_taps)
            refuse_bank_file(format_text("filter list %s: the kernels hold more than %lld taps in all", path,
                                         static_cast<long long>(max_bank_taps)));

        bank.total_bins += bins;
        bank.bin_offset[i] = i == 0 ? 0 : bank.bin_offset[i - 1] + bank.filters[i - 1].bins;
        if (bins > bank.max_bins) bank.max_bins = bins;
    }
    mexPrintf("%d filters loaded successfully with total %d bins.\n", count, bank.total_bins);

    load_levels(file.get(), path, bank);
    return bank.count;
}
