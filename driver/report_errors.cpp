// The error report of an error check, with the potential update.
//
// For every used filter, over its bins j (both histograms sum to the pixel
// count P):
//   d        = target_hist[j] - syn_hist[j]
//   lambda_j = lambda_j - (learn_rate / P) * d
//   weighted_sum += lambda_j * syn_hist[j]      (the updated lambda)
//   error    = (sum of |d|) / (2 P)             half the L1 distance, in [0, 1]
// The run's errors: max_error = the largest filter error (the earlier filter
// on a tie), weighted = sum of the weighted sums, total = sum of the errors.
// All arithmetic is in 32-bit floats, rounded after every operation.
//
// With hist_report set, every used filter's histograms and potentials go
// into the histogram report file, created at a sweep number of 0 or below
// and appended to otherwise (host/files.h: created anew under a temporary
// name, never written through a link). A report that cannot be written is
// reported with "Failed when writing file" and ends the run; a check that
// fails half-way is cut off again, so the file holds whole checks only.
#include "driver/report_errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "driver/run_steps.h"
#include "host/console_text.h"
#include "host/files.h"
#include "host/host.h"

namespace {

// Printed as the max-error filter while no used filter has an error above 0.
constexpr int no_filter = -1;

// One row of a report block: the values, then " 0 " for every bin the
// filter has fewer than the bank's largest filter, so all rows are as wide.
void write_report_row(std::FILE* file, const char* lead, const char* format, const std::vector<float>& values,
                      int32_t bins, int32_t max_bins) {
    std::fputs(lead, file);
    for (int32_t j = 0; j < bins; ++j) std::fprintf(file, format, static_cast<double>(values[j]));
    for (int32_t j = bins; j < max_bins; ++j) std::fputs(" 0 ", file);
}

// A report that cannot be written ends the run, after its message.
[[noreturn]] void refuse_report(const OutputFile& output) {
    const int error = errno;
    std::fprintf(stderr, "Failed when writing file '%s'.\n", shown(output.path).c_str());
    refuse_failed_write(output.path, error);
}

}  // namespace

float report_errors(int sweep_number, const char* report_path, FilterBank& bank, const Parameters& params,
                    float learn_rate, float& max_error, float& weighted_error) {
    OutputFile output;
    if (params.hist_report != 0 && !open_output_file(report_path, sweep_number <= 0, output)) {
        refuse_report(output);
    }
    std::FILE* report = output.file;

    const float pixel_count = bank.pixel_count;
    const float step = learn_rate / pixel_count;
    float total = 0.0f;
    float weighted = 0.0f;
    float largest = 0.0f;
    int largest_filter = no_filter;
    int used_place = 0;

    for (int i = 0; i < bank.count; ++i) {
        Filter& filter = bank.filters[static_cast<size_t>(i)];
        if (filter.used == 0) continue;

        if (report) {
            write_report_row(report, "Target-> ", "%8.2f ", filter.target_hist, filter.bins, bank.max_bins);
            write_report_row(report, "\n         ", "%8.2f ", filter.syn_hist, filter.bins, bank.max_bins);
        }

        float weighted_sum = 0.0f;
        float absolute_sum = 0.0f;
        for (int32_t j = 0; j < filter.bins; ++j) {
            const float d = filter.target_hist[j] - filter.syn_hist[j];
            const float change = step * d;
            filter.lambda[j] = filter.lambda[j] - change;
            const float product = filter.lambda[j] * filter.syn_hist[j];
            weighted_sum = weighted_sum + product;
            absolute_sum = absolute_sum + std::fabs(d);
        }
        const float twice_pixels = 2.0f * pixel_count;
        const float error = absolute_sum / twice_pixels;

        if (report) {
            write_report_row(report, "\n         ", "%8.6f ", filter.lambda, filter.bins, bank.max_bins);
            std::fputs("\n", report);
        }
        if (error > largest) {
            largest = error;
            largest_filter = i;
        }
        weighted = weighted + weighted_sum;
        total = total + error;

        if (report) {
            const float mark0 = filter.mark.empty() ? 0.0f : filter.mark[0];
            std::fprintf(report, "Filter %d %s  error=%f\n", used_place, filter.name.c_str(),
                         static_cast<double>(error));
            std::fprintf(report, "Unit = %8.6f Mark[0] = %8.6f\n", static_cast<double>(filter.unit),
                         static_cast<double>(mark0));
        }
        mexPrintf("    Filter %d (the %2dth used) %s  error = %8.6f\n", i, used_place, shown(filter.name).c_str(),
                  static_cast<double>(error));
        ++used_place;
    }

    if (report) {
        std::fprintf(report, "Iteration = %d total Error = %8.6f weighted error = %8.6f\n", sweep_number,
                     static_cast<double>(total), static_cast<double>(weighted));
        std::fprintf(report, "\t\tmax error = %f from filter %d\n", static_cast<double>(largest), largest_filter);
        if (!finish_output_file(output)) refuse_report(output);
    }
    mexPrintf("Iteration = %d total Error = %8.6f weighted error = %8.6f\n", sweep_number,
              static_cast<double>(total), static_cast<double>(weighted));
    mexPrintf("\t\tmax error = %f from filter %d\n", static_cast<double>(largest), largest_filter);

    max_error = largest;
    weighted_error = weighted;
    return total;
}
