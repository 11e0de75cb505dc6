// Target histograms: counted on an image, dispatched by hist_form, scaled to
// a pixel count; the observed image that cannot be loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "histogram/targets.h"
#include "histogram_fixtures.h"
#include "host/fatal.h"
#include "tests/support/test_support.h"

namespace {

// Bins 0, 1, 2, ... of width 1 from mark0.
void place_unit_bins(Filter& filter, float mark0) {
    // By the rounding rule, bin k takes the values from mark0 + k - 0.5 up to mark0 + k + 0.5, and
    // the two outer bins also take what lies beyond them.
    filter.unit = 1.0f;
    for (int32_t k = 0; k < filter.bins; ++k) filter.mark[k] = mark0 + static_cast<float>(k);
}

}  // namespace

TEST(ComputeHistograms, CountsEveryFilterWithItsTwoLines) {
    Filter intensity = intensity_filter(4);
    place_unit_bins(intensity, 0.0f);
    Filter unused = pass_through_filter(3);
    place_unit_bins(unused, 1.0f);
    // A filter that is not in use is still counted, and the nines set here have to be replaced by
    // its new histogram.
    unused.used = 0;
    unused.target_hist = {9.0f, 9.0f, 9.0f};
    FilterBank bank = make_bank({intensity, unused});
    // From mark 0 the levels 3 and 9 share the last bin, 5 / 8 = 0.625. From mark 1 the level 0 is
    // clamped into bin 0 with the two ones, 3 / 8 = 0.375.
    Image image = make_image(2, 4, {0, 1, 1, 3, 3, 3, 3, 9});

    ConsoleCapture console;
    EXPECT_EQ(compute_histograms(bank, image), 0);
    EXPECT_EQ(console.take(),
              "\tFilter response: min=0.000000 max=9.000000 unit = 1.000000 mark[0] = 0.000000 8 valid pixels.\n"
              "\tFinal Histogram: 0.1250 0.2500 0.0000 0.6250 \n"
              "\tFilter response: min=0.000000 max=9.000000 unit = 1.000000 mark[0] = 1.000000 8 valid pixels.\n"
              "\tFinal Histogram: 0.3750 0.0000 0.6250 \n");
    EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{0.125f, 0.25f, 0.0f, 0.625f}));
    EXPECT_EQ(bank.filters[1].target_hist, (std::vector<float>{0.375f, 0.0f, 0.625f}));
}

TEST(ComputeHistograms, TheRangeInTheLineStartsFrom1000AndMinus10000) {
    Filter high = intensity_filter(2);
    place_unit_bins(high, 0.0f);
    Filter low = make_filter(1, 1, 1, {-1.0f}, 2);
    place_unit_bins(low, 0.0f);
    FilterBank bank = make_bank({high, low});
    // Both responses of each filter lie beyond one starting value: 20000 is not below 1000, and
    // -20000 is not above -10000, so the starting value is printed. The counts do not depend on
    // this range.
    Image image = make_image(1, 2, {20000, 30000});
    ConsoleCapture console;
    compute_histograms(bank, image);
    std::string lines = console.take();
    EXPECT_NE(lines.find("min=1000.000000 max=30000.000000"), std::string::npos) << lines;
    EXPECT_NE(lines.find("min=-30000.000000 max=-10000.000000"), std::string::npos) << lines;
    EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(bank.filters[1].target_hist, (std::vector<float>{1.0f, 0.0f}));
}

TEST(ScaleTargetHistograms, TurnsEveryTargetIntoCountsForThePixelCount) {
    Filter a = intensity_filter(3);
    a.target_hist = {0.25f, 0.5f, 0.25f};
    Filter b = intensity_filter(2);
    // The sum is divided out, so the factor is about 16384 / 0.4 = 40960 and the counts are near
    // 4096 and 12288. The filter is scaled although it is not in use.
    b.target_hist = {0.1f, 0.3f};  // sums to 0.4: the proportions stay
    b.used = 0;
    FilterBank bank = make_bank({a, b});
    scale_target_histograms(bank, 16384.0f);
    EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{4096.0f, 8192.0f, 4096.0f}));
    // f = total / s stays a double; each entry is rounded once.
    const double f = 16384.0 / static_cast<double>(static_cast<float>(static_cast<double>(0.1f) + 0.3f));
    EXPECT_EQ(bank.filters[1].target_hist,
              (std::vector<float>{static_cast<float>(0.1f * f), static_cast<float>(0.3f * f)}));
}

class BuildTargets : public testing::Test {
protected:
    void SetUp() override {
        observed_path = dir.file("observed.pgm");
        write_file(observed_path, plain_pgm(2, 3, {0, 1, 2, 2, 2, 1}));
    }
    // Built anew for each call, since building the targets writes into the bank. The second filter
    // is the right neighbour minus the left one, which for the grey levels 0 to 2 lies between -2
    // and 2, one bin for each difference.
    FilterBank bank_with_bins() {
        Filter intensity = intensity_filter(3);
        place_unit_bins(intensity, 0.0f);
        Filter diff = make_filter(1, 3, 1, {-1.0f, 0.0f, 1.0f}, 5);
        place_unit_bins(diff, -2.0f);
        return make_bank({intensity, diff});
    }
    TempDir dir;
    std::string observed_path;
};

TEST_F(BuildTargets, ModeZeroCountsTheQuantisedObservedImage) {
    Parameters params = texture_params({}, observed_path);
    params.greylevel = 128;  // divisor 2: the grey levels become 0 0 1 1 1 0
    params.hist_form = 0;
    FilterBank bank = bank_with_bins();
    Image observed;
    ConsoleCapture console;
    build_target_histograms(bank, observed, params);
    console.take();
    EXPECT_EQ(observed.rows, 2);
    EXPECT_EQ(observed.cols, 3);
    EXPECT_EQ(observed.data.cells, (std::vector<int32_t>{0, 0, 1, 1, 1, 0}));
    // Three of the six pixels are 0 and three are 1; without the quantising, level 2 would fill
    // the last bin.
    EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{0.5f, 0.5f, 0.0f}));
}

TEST_F(BuildTargets, NegativeFormsActAsOneAndFormsAboveTwoAsTwo) {
    struct Case {
        int32_t form, same_as;
    };
    for (Case c : {Case{-1, 1}, {-40, 1}, {7, 2}}) {
        SCOPED_TRACE(c.form);
        // Runs one form on a fresh bank and image and returns the bank. The console text and
        // standard output are captured separately and joined, so a difference in either one shows.
        auto run = [&](int32_t form, std::string& lines) {
            Parameters params = texture_params({}, observed_path);
            params.hist_form = form;
            params.max_l1 = 0.5f;
            params.tail_factor = 1.0f;
            params.tail_epsilon = 0.001f;
            FilterBank bank = bank_with_bins();
            Image observed;
            ConsoleCapture console;
            testing::internal::CaptureStdout();
            build_target_histograms(bank, observed, params);
            lines = console.take() + testing::internal::GetCapturedStdout();
            return bank;
        };
        std::string expected_lines, lines;
        FilterBank expected = run(c.same_as, expected_lines);
        FilterBank bank = run(c.form, lines);
        EXPECT_EQ(lines, expected_lines);
        // The used flags are compared as well as the targets, so a form that switches filters off
        // has to switch off the same ones.
        for (size_t f = 0; f < bank.filters.size(); ++f) {
            EXPECT_EQ(bank.filters[f].target_hist, expected.filters[f].target_hist);
            EXPECT_EQ(bank.filters[f].used, expected.filters[f].used);
        }
    }
}

TEST_F(BuildTargets, AnObservedImageThatCannotBeLoadedEndsTheRun) {
    const std::string missing = dir.file("missing.pgm");
    const std::string empty = dir.file("empty.pgm");
    write_file(empty, "P2\n0 0\n255\n");
    for (const std::string& path : {missing, empty}) {
        SCOPED_TRACE(path);
        Parameters params = texture_params({}, path);
        FilterBank bank = bank_with_bins();
        Image observed;
        testing::internal::CaptureStderr();
        // If nothing is thrown, this stays empty and the search for the path below fails, so a run
        // that carries on is caught too.
        std::string reason;
        try {
            build_target_histograms(bank, observed, params);
        } catch (const FatalError& error) {
            reason = error.what();
        }
        // Taken after the catch, so the capture is ended on both ways out of the call and the next
        // path can start its own.
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(reason.find(path), std::string::npos) << reason;
        EXPECT_EQ(observed.rows, 0);
        const std::string last = "Could not load image '" + path + "'.\n";
        // Has to stop the test on failure: with a shorter text the unsigned subtraction below
        // would wrap around and substr would throw.
        ASSERT_GE(errors.size(), last.size()) << errors;
        EXPECT_EQ(errors.substr(errors.size() - last.size()), last) << errors;
        // The full text is checked for the missing file alone; for the empty one the test fixes
        // just how the text ends.
        if (path == missing) {
            EXPECT_EQ(errors, "Cannot open file '" + path + "'\n" + last);
        }
    }
}
