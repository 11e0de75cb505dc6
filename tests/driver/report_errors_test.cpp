/*
 * Checks how a bank's synthesized histograms are scored against their targets, and what such a
 * check prints, writes and changes. The tests build filters by hand, join them into a bank and
 * pass it to run_report, which calls report_errors once and gathers its return value, its two
 * output arguments and its console text. The bank goes by reference, so potentials moved by one
 * call are still there for the next. A filter's error is half the summed bin differences over the
 * pixel count: 0 for a match, 1 for histograms with no overlap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/report_errors.h"
#include "host/fatal.h"
#include "params/parameters.h"
#include "tests/support/test_support.h"

namespace {

// The target needs at least one bin, because mark[0] is set without a check.
Filter make_filter(const std::string& name, std::vector<float> target, std::vector<float> synthesized,
                   int32_t used = 1) {
    Filter filter;
    filter.name = name;
    filter.used = used;
    filter.bins = static_cast<int32_t>(target.size());
    filter.unit = 0.5f;
    filter.mark.assign(target.size(), 0.0f);
    filter.mark[0] = -1.25f;
    // Moved only after bins and mark have taken their sizes from target; lambda below is sized
    // from target_hist for the same reason.
    filter.target_hist = std::move(target);
    filter.syn_hist = std::move(synthesized);
    filter.lambda.assign(filter.target_hist.size(), 0.0f);
    return filter;
}

// A bank over an image of 4 pixels: every histogram sums to 4.
FilterBank make_bank(std::vector<Filter> filters) {
    FilterBank bank;
    bank.count = static_cast<int32_t>(filters.size());
    for (const Filter& f : filters) {
        // The widest bin count takes in unused filters too, while used_count leaves them out.
        bank.max_bins = std::max(bank.max_bins, f.bins);
        bank.used_count += f.used != 0;
    }
    bank.filters = std::move(filters);
    bank.pixel_count = 4.0f;
    return bank;
}

struct Report {
    float total;
    float max_error;
    float weighted;
    std::string console;
};

// The empty default path goes with hist_report 0; tests of the report file pass a real one. If
// report_errors throws, unwinding ends the console capture and no Report comes back.
Report run_report(FilterBank& bank, const Parameters& params, int sweep_number = 0, const std::string& path = "") {
    Report r{};
    ConsoleCapture capture;
    r.total = report_errors(sweep_number, path.c_str(), bank, params, params.learn_rate, r.max_error, r.weighted);
    r.console = capture.take();
    return r;
}

// With these settings a check leaves the potentials alone and its results are the returned values
// and the console text.
Parameters quiet_params(float learn_rate = 0.0f) {
    Parameters params;
    params.learn_rate = learn_rate;
    params.hist_report = 0;
    return params;
}

}  // namespace

TEST(ReportErrors, MeasuresEveryUsedFilterAndNamesTheWorst) {
    // Filter 0 matches its target, filter 1 is unused, filter 2 is disjoint
    // from its target, filter 3 is half off.
    FilterBank bank = make_bank({
        make_filter("same.txt", {1, 2, 1}, {1, 2, 1}),
        make_filter("unused.txt", {4, 0}, {0, 4}, 0),
        make_filter("apart.txt", {4, 0}, {0, 4}),
        make_filter("half.txt", {2, 2}, {4, 0}),
    });
    // For apart.txt (4 + 4) / 2 / 4 = 1, for half.txt (2 + 2) / 2 / 4 = 0.5, so the total is 1.5.
    // Each filter line gives the index in the bank and the rank among used filters, which part
    // after the unused one; the closing line names the worst by its bank index.
    Report r = run_report(bank, quiet_params(), 7);
    EXPECT_EQ(r.max_error, 1.0f);
    EXPECT_EQ(r.total, 1.5f);
    EXPECT_EQ(r.weighted, 0.0f);
    EXPECT_EQ(r.console,
              "    Filter 0 (the  0th used) same.txt  error = 0.000000\n"
              "    Filter 2 (the  1th used) apart.txt  error = 1.000000\n"
              "    Filter 3 (the  2th used) half.txt  error = 0.500000\n"
              "Iteration = 7 total Error = 1.500000 weighted error = 0.000000\n"
              "\t\tmax error = 1.000000 from filter 2\n");
}

TEST(ReportErrors, TiesKeepTheEarlierFilterAndNoErrorNamesNone) {
    FilterBank tied = make_bank({
        make_filter("a", {1, 2, 1}, {1, 2, 1}),
        make_filter("b", {2, 2}, {4, 0}),
        make_filter("c", {4, 0}, {2, 2}),
    });
    // Filters 1 and 2 both come to (2 + 2) / 2 / 4 = 0.5, so a later filter must be strictly worse
    // to take the place of the worst.
    Report r = run_report(tied, quiet_params());
    EXPECT_EQ(r.max_error, 0.5f);
    EXPECT_NE(r.console.find("from filter 1\n"), std::string::npos);

    // An error of 0 does not beat the starting maximum of 0, so the index stays -1.
    FilterBank matched = make_bank({make_filter("a", {1, 3}, {1, 3})});
    EXPECT_NE(run_report(matched, quiet_params()).console.find("max error = 0.000000 from filter -1\n"),
              std::string::npos);

    FilterBank none_used = make_bank({make_filter("a", {4, 0}, {0, 4}, 0)});
    r = run_report(none_used, quiet_params(), 3);
    EXPECT_EQ(r.total, 0.0f);
    EXPECT_EQ(r.max_error, 0.0f);
    EXPECT_EQ(r.weighted, 0.0f);
    EXPECT_EQ(r.console,
              "Iteration = 3 total Error = 0.000000 weighted error = 0.000000\n"
              "\t\tmax error = 0.000000 from filter -1\n");
}

TEST(ReportErrors, LearnRateMovesThePotentialsAndWeightsTheCounts) {
    FilterBank bank = make_bank({make_filter("a", {3, 1}, {1, 3})});
    bank.filters[0].lambda = {0.5f, -0.25f};
    // step = 2 / 4; d = (2, -2): lambda = (0.5 - 1, -0.25 + 1) = (-0.5, 0.75)
    Report r = run_report(bank, quiet_params(2.0f));
    EXPECT_EQ(bank.filters[0].lambda, (std::vector<float>{-0.5f, 0.75f}));
    // The sum uses the potentials after the move and the synthesized counts: -0.5 + 2.25 = 1.75.
    // The old potentials would give -0.25, the target counts -0.75.
    EXPECT_EQ(r.weighted, -0.5f * 1 + 0.75f * 3);

    // With learn_rate 0 the potentials keep their values and still weight.
    r = run_report(bank, quiet_params(0.0f));
    EXPECT_EQ(bank.filters[0].lambda, (std::vector<float>{-0.5f, 0.75f}));
    EXPECT_EQ(r.weighted, 1.75f);
}

TEST(ReportErrors, WritesTheHistogramReportPaddedToTheWidestFilter) {
    TempDir dir;
    std::string path = dir.file("report.dat");
    FilterBank bank = make_bank({
        make_filter("wide.txt", {1, 2, 1}, {2, 1, 1}),
        make_filter("skip.txt", {4}, {4}, 0),
        make_filter("narrow.txt", {4, 0}, {0, 4}),
    });
    Parameters params = quiet_params();
    params.hist_report = 1;
    // The bank's widest filter has 3 bins, so narrow.txt gets one bare 0 in each row. Filters are
    // numbered here by rank among the used ones, so narrow.txt is 1, whereas the closing line
    // calls it filter 2.
    const std::string block =
        "Target->     1.00     2.00     1.00 \n"
        "             2.00     1.00     1.00 \n"
        "         0.000000 0.000000 0.000000 \n"
        "Filter 0 wide.txt  error=0.250000\n"
        "Unit = 0.500000 Mark[0] = -1.250000\n"
        "Target->     4.00     0.00  0 \n"
        "             0.00     4.00  0 \n"
        "         0.000000 0.000000  0 \n"
        "Filter 1 narrow.txt  error=1.000000\n"
        "Unit = 0.500000 Mark[0] = -1.250000\n";
    auto closing = [](int sweep) {
        return "Iteration = " + std::to_string(sweep) +
               " total Error = 1.250000 weighted error = 0.000000\n\t\tmax error = 1.000000 from filter 2\n";
    };

    run_report(bank, params, 0, path);
    EXPECT_EQ(read_file(path), block + closing(0));
    // A positive sweep number appends to the report, while 0 and below start the file again.
    run_report(bank, params, 20, path);
    EXPECT_EQ(read_file(path), block + closing(0) + block + closing(20));
    run_report(bank, params, -3, path);  // created anew at a negative sweep number too
    EXPECT_EQ(read_file(path), block + closing(-3));
}

// A report that cannot be written ends the run as failed, after its message;
// a check that fails half-way leaves the file as it was before the check.
TEST(ReportErrors, AReportFileThatCannotBeWrittenEndsTheRun) {
    TempDir dir;
    FilterBank bank = make_bank({make_filter("a", {4, 0}, {0, 4})});
    Parameters params = quiet_params();
    params.hist_report = 1;

    // The folders do not exist, so the file cannot even be opened.
    std::string missing = dir.file("no/such/folder/report.dat");
    testing::internal::CaptureStderr();
    EXPECT_THROW(run_report(bank, params, 0, missing), FatalError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed when writing file '" + missing + "'.\n");

    // /dev/full takes the open and fails every write, but it is no regular file.
    testing::internal::CaptureStderr();
    EXPECT_THROW(run_report(bank, params, 5, "/dev/full"), FatalError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed when writing file '/dev/full'.\n");
}
