/*
 * Checks how filter response histograms are replaced by fitted analytical forms, in both modes,
 * and the two distances that judge a fit. Each test builds small filters and an image in code,
 * passes them through one runner, then compares the captured text and the bank, which the run
 * changes in place. The images are small enough for their moments to be worked out by hand, so the
 * expected numbers can be traced. Between them the cases cover accepted, rejected, retried,
 * impossible and out-of-range fits. Expected texts are matched literally, so a change of wording
 * or number format breaks them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "histogram/analytical.h"
#include "histogram/tail.h"
#include "tests/support/test_support.h"

namespace {

// A filter of one row of taps (width odd) with bins marks from mark0 by unit.
Filter row_filter(std::vector<float> coef, int32_t bins, float mark0, float unit) {
    // The row offsets are all 0 and the column offsets run from -half_cols to +half_cols, which is
    // centred only for an odd width: 3 taps give -1, 0, 1. One coefficient makes a 1 x 1 filter,
    // which the fit treats separately.
    Filter filter;
    filter.index = 1;
    filter.taps = static_cast<int32_t>(coef.size());
    filter.half_cols = filter.taps / 2;
    for (int32_t t = 0; t < filter.taps; ++t) {
        filter.row_off.push_back(0);
        filter.col_off.push_back(t - filter.half_cols);
    }
    filter.coef = std::move(coef);
    filter.bins = bins;
    filter.unit = unit;
    for (int32_t k = 0; k < bins; ++k) filter.mark.push_back(mark0 + static_cast<float>(k) * unit);
    filter.target_hist.assign(static_cast<size_t>(bins), 0.0f);
    filter.syn_hist.assign(static_cast<size_t>(bins), 0.0f);
    filter.lambda.assign(static_cast<size_t>(bins), 0.0f);
    return filter;
}

// A filter that responds with the grey level itself, yet is not 1 x 1.
Filter identity_filter(int32_t bins, float mark0, float unit) { return row_filter({0.0f, 1.0f, 0.0f}, bins, mark0, unit); }

// The used_count of 99 is deliberately wrong for these banks, so a test that later reads 0, 1 or 2
// proves that the run counted afresh. Indices start at 1, while the messages call the first filter
// "Filter 0".
FilterBank bank_of(std::vector<Filter> filters) {
    FilterBank bank;
    bank.count = static_cast<int32_t>(filters.size());
    bank.used_count = 99;
    for (size_t i = 0; i < filters.size(); ++i) filters[i].index = static_cast<int32_t>(i) + 1;
    bank.filters = std::move(filters);
    return bank;
}

// Needs at least one row, and no row shorter than the first, because the column count is taken
// from rows[0].
Image image_of(const std::vector<std::vector<int32_t>>& rows) {
    Image image;
    image.rows = static_cast<int32_t>(rows.size());
    image.cols = static_cast<int32_t>(rows[0].size());
    image.data = alloc_grid<int32_t>(image.rows, image.cols);
    for (int32_t i = 0; i < image.rows; ++i)
        for (int32_t j = 0; j < image.cols; ++j) image.data[i][j] = rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return image;
}

// A tail_factor of 1 leaves the histograms and the captured stdout without any emphasis, which the
// exact comparisons below rely on. The default max_l1 of 1000 is far above any L1 distance between
// two normalised histograms, which is at most 2, so no fit is rejected unless a test lowers it.
Parameters params_of(int32_t hist_form, float max_l1 = 1000.0f) {
    Parameters params;
    params.hist_form = hist_form;
    params.max_l1 = max_l1;
    params.tail_factor = 1.0f;
    params.tail_epsilon = 0.0001f;
    return params;
}

// The code under test writes to two channels, kept apart here because the channel itself carries
// information: the parameters of the first fit go to the console, those of the retries and the
// final analytical histogram to stdout.
struct Output {
    std::string console;
    std::string out;
};

// The mode picks the function and is independent of params.hist_form: one test runs mode 2 with
// form 3. Any mode other than 1 runs mode 2. The stdout capture has to be ended on each run, since
// googletest allows only one at a time.
Output run(int mode, FilterBank& bank, const Image& image, const Parameters& params) {
    ConsoleCapture console;
    testing::internal::CaptureStdout();
    if (mode == 1)
        analytical_histograms_mode1(bank, image, params);
    else
        analytical_histograms_mode2(bank, image, params);
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.console = console.take();
    return output;
}

}  // namespace


// Twelve responses: one at 5, one at -5, ten at 0, so m2 = 50/12, m4 = 1250/12 and the kurtosis is 6.
Image kurtosis_six_image() { return image_of({{5, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, -5}}); }
// The marks run from -5.5 to 5.5 in steps of 1, so none lies at 0, where the analytical form can
// become infinite.
Filter kurtosis_six_filter() { return identity_filter(12, -5.5f, 1.0f); }
// A response goes to the nearest mark, and a tie goes to the upper one. Here -5 lies 0.5 units
// above mark[0] and lands in bin 1, 0 lies 5.5 units above and lands in bin 6, and 5 lands in bin
// 11.
const std::vector<float> kurtosis_six_computed = {0, 1 / 12.0f, 0, 0, 0, 0, 10 / 12.0f, 0, 0, 0, 0, 1 / 12.0f};

int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

bool has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// Each chi term is 2(p - q)^2 / (p + q): 0.125 / 0.75 = 1/6 and 0.125 / 1.25 = 0.1, together 4/15.
// The third bin is empty in both histograms and must add nothing, as 0 / 0 would turn the sum into
// NaN. L1 is the plain sum 0.25 + 0.25, not halved.
TEST(Distances, ChiAndL1OfTheExampleAndOfEmptyBins) {
    const float p[3] = {0.5f, 0.5f, 0.0f};
    const float q[3] = {0.25f, 0.75f, 0.0f};
    EXPECT_EQ(chi_distance(p, q, 3), static_cast<float>(static_cast<double>(1.0f / 6.0f) + 0.1));
    EXPECT_FLOAT_EQ(chi_distance(p, q, 3), 4.0f / 15.0f);
    EXPECT_EQ(l1_distance(p, q, 3), 0.5f);
    EXPECT_EQ(chi_distance(p, p, 3), 0.0f);
    EXPECT_EQ(l1_distance(q, q, 3), 0.0f);
}

TEST(AnalyticalHistograms, KurtosisSixGivesTheLaplaceFormOfOrderOneHalfOnItsChannels) {
    FilterBank bank = bank_of({kurtosis_six_filter()});
    Output o = run(2, bank, kurtosis_six_image(), params_of(2));
    // The printed variance divides by n - 1, 50/11 = 4.545, while the kurtosis uses the moments
    // over n. From them p_val = 3 / (6 - 3) = 1 and c_val = variance / p_val.
    EXPECT_EQ(o.console,
              "\n\tFilter response: min=-5.000000 max=5.000000 unit = 1.000000 mark[0] = -5.500000\n"
              "Kurtosis 6.0000000000000 Var: 4.5454545454545 with total 12 \n"
              "Filter 0 and bin= 12 p_val = 1.0000000000 c_val=4.5454545021 "
              "\nFinal Histogram (Computed Histogram): \n\t"
              "0.0000 0.0833 0.0000 0.0000 0.0000 0.0000 0.8333 0.0000 0.0000 0.0000 0.0000 0.0833 \n"
              "\n"
              "1/1 filters used analytical forms for its histograms.\n"
              "For 1 analytical filters, the total L1-distance is 1.453186  and average is 1.453186\n"
              "1.453186(2.295677 1) \n"
              "Total used filters: 1\n");
    EXPECT_EQ(o.out,
              "Final Histogram (Analytical form is used 1.453186 L1-dist and 2.295677 chi-dist): \n\t"
              "0.0090 0.0174 0.0338 0.0656 0.1273 0.2470 0.2470 0.1273 0.0656 0.0338 0.0174 0.0090 ");
    EXPECT_EQ(bank.used_count, 1);

    // Order 1/2: |x|^(1/2) K_(1/2)(s |x|) is proportional to exp(-s |x|), s = sqrt(2 / c_val).
    const std::vector<float>& fit = bank.filters[0].target_hist;
    const double s = static_cast<float>(std::sqrt(2.0 / static_cast<double>(4.5454545021f)));
    // Bins 6 to 11 hold the positive marks 0.5 to 5.5, one unit apart, so neighbours differ by the
    // factor exp(-s), about 0.515: 0.2470 falls to 0.1273. Bin 11 - j holds the mirrored mark,
    // hence the equal value.
    for (int j = 6; j < 11; ++j) {
        EXPECT_NEAR(fit[j + 1] / fit[j], std::exp(-s), 1e-6) << j;
        EXPECT_EQ(fit[j], fit[11 - j]);
    }
}

TEST(AnalyticalHistograms, ModeTwoClampsTheKurtosisWhileModeOneKeepsItsNegativeShape) {
    // Responses -1 and 1 only: kurtosis 1.
    const Image image = image_of({{-1, 1, -1, 1}, {1, -1, 1, -1}, {-1, 1, -1, 1}});
    // The kurtosis of 1 is raised to 3.05, so p_val = 3 / 0.05 = 60 and the order is 59.5. The
    // power of |x| then vanishes at the middle mark, and symmetry gives the outer two one half
    // each.
    FilterBank two = bank_of({identity_filter(3, -1.0f, 1.0f)});
    Output o = run(2, two, image, params_of(2));
    EXPECT_TRUE(has(o.console, "Kurtosis 3.0500000000000 Var: 1.0909090909091 with total 12 \n")) << o.console;
    EXPECT_TRUE(has(o.console, "p_val = 60.0000000000 "));
    EXPECT_TRUE(has(o.console, "1/1 filters used"));
    EXPECT_FALSE(has(o.out, "Filter 0 and bin="));  // fitted at the first pass, no retry
    EXPECT_EQ(two.filters[0].target_hist, (std::vector<float>{0.5f, 0.0f, 0.5f}));  // 0 at the mark 0

    FilterBank one = bank_of({identity_filter(3, -1.0f, 1.0f)});
    o = run(1, one, image, params_of(1));
    EXPECT_TRUE(has(o.console, "Kurtosis 1.0000000000000 "));
    EXPECT_TRUE(has(o.console, "p_val = -1.5000000000 "));
    EXPECT_TRUE(has(o.console, "0/1 filters used"));
    EXPECT_EQ(o.out, "");
    // The computed histogram happens to equal the fit of mode 2, so this line cannot tell the two
    // apart; the "0/1 filters used" line and the empty stdout show that nothing was fitted.
    EXPECT_EQ(one.filters[0].target_hist, (std::vector<float>{0.5f, 0.0f, 0.5f}));
}

TEST(AnalyticalHistograms, ModeTwoRetriesWithALowerKurtosisUntilTheMarkAtZeroIsFinite) {
    // Kurtosis 12 (p_val 1/3, order below 0): the mark at exactly 0 gives 0^nu = inf.
    const Image image = image_of({{5, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -5}});
    // With 11 marks from -5, bin 5 sits exactly on 0. Of the 24 responses two are +-5, so the
    // kurtosis is (1250/24) / (50/24)^2 = 12.
    FilterBank bank = bank_of({identity_filter(11, -5.0f, 1.0f)});
    Output o = run(2, bank, image, params_of(2));
    EXPECT_TRUE(has(o.console, "p_val = 0.3333333433 "));
    EXPECT_TRUE(has(o.console, "Sampling is not valid with sum = inf at bin 5\n"));
    // Steps of -0.01 from 12 until p_val = 3 / (kurtosis - 3) reaches 1/2.
    const int retries = count_of(o.out, "Filter 0 and bin= 11 p_val = ");
    // About 300 steps lead from 12 down to 9, where p_val is 1/2 and the order 0. The range of one
    // either way allows for rounding that builds up over the repeated subtraction.
    EXPECT_GE(retries, 299);
    EXPECT_LE(retries, 301);
    const size_t last = o.out.rfind("p_val = ");
    EXPECT_GE(std::stod(o.out.substr(last + 8)), 0.5);
    EXPECT_LT(std::stod(o.out.substr(last + 8)), 0.5001);
    EXPECT_TRUE(has(o.out, "Final Histogram (Analytical form is used "));
    EXPECT_TRUE(std::isfinite(bank.filters[0].target_hist[5]));
    EXPECT_EQ(bank.used_count, 1);
}

TEST(AnalyticalHistograms, DensitiesThatNeverTurnFiniteEndTheRetryAndKeepTheComputedHistogram) {
    struct Case {
        int mode;
        Image image;
        const char* bound_line;  // none for mode 1
        int retries;
    };
    // In the first case ten responses of +-1 and two of +-4 give (522/12) / (42/12)^2 = 3.551. In
    // the second, the 300 retries run from 5.99 down to about 3.00, and the next step, to 2.99,
    // ends the search without another fit.
    const Case cases[] = {
        // Kurtosis 3.551 (p_val above 3): steps of +0.005 that never end on their own. (They
        // never land on order 0 exactly, where 0^0 = NaN^0 = 1 would pass.)
        {2, image_of({{1, -1, 1, -1}, {1, -1, 1, -1}, {1, -1, 4, -4}}),
         "Filter 0: no finite analytical form after 10000 retries", analytical_max_retries},
        // Kurtosis 6 (p_val 1): steps of -0.01 until the kurtosis leaves (3, inf).
        {2, kurtosis_six_image(), "Filter 0: the kurtosis fell to 2.99", 300},
        // Mode 1 has no retry and no message.
        {1, kurtosis_six_image(), nullptr, 0},
    };
    for (const Case& c : cases) {
        Filter filter = kurtosis_six_filter();
        // The NaN mark makes the density of bin 1 NaN for nearly every order, so no retry can
        // succeed, while the computed histogram stays valid.
        filter.mark[1] = std::numeric_limits<float>::quiet_NaN();  // only mark[0] and unit place the bins
        FilterBank bank = bank_of({filter});
        Output o = run(c.mode, bank, c.image, params_of(c.mode));
        if (c.bound_line) {
            EXPECT_TRUE(has(o.console, c.bound_line)) << o.console.substr(o.console.size() - 400);
            // The first pass reports an invalid sum as well, hence one line more than there are
            // retries.
            EXPECT_EQ(count_of(o.console, "Sampling is not valid with sum = "), 1 + c.retries);
        } else {
            EXPECT_FALSE(has(o.console, "Sampling is not valid"));
        }
        EXPECT_EQ(count_of(o.out, "Filter 0 and bin= "), c.retries);
        EXPECT_FALSE(has(o.out, "Final Histogram (Analytical form"));
        EXPECT_TRUE(has(o.console, "0/1 filters used analytical forms for its histograms.\n"));
        // A failed fit does not drop the filter: it stays in use with its computed histogram. Only
        // a finished fit whose distance is too large clears the flag.
        EXPECT_EQ(bank.filters[0].used, 1);
        float sum = 0.0f;
        for (float v : bank.filters[0].target_hist) sum += v;
        EXPECT_FLOAT_EQ(sum, 1.0f);
    }
}

TEST(AnalyticalHistograms, MaxL1DecidesUseAndUsedCountIsRecounted) {
    Filter point = row_filter({1.0f}, 12, -5.5f, 1.0f);  // 1 x 1: never fitted
    FilterBank kept = bank_of({point, kurtosis_six_filter()});
    Output o = run(2, kept, kurtosis_six_image(), params_of(2, 1000.0f));
    // The closing line lists L1, chi in brackets and the used flag for each filter. The 1 x 1
    // filter shows zero distances and still counts among the used ones, but not among the
    // analytical ones.
    EXPECT_TRUE(has(o.console, "1/2 filters used analytical forms for its histograms.\n"
                               "For 1 analytical filters, the total L1-distance is 1.453186  and average is 1.453186\n"
                               "0.000000(0.000000 1) 1.453186(2.295677 1) \n"
                               "Total used filters: 2\n"));
    EXPECT_EQ(kept.filters[0].target_hist, kurtosis_six_computed);
    EXPECT_EQ(kept.used_count, 2);

    // max_l1 0 drops every fitted filter; a bank left without a used filter still ends cleanly.
    FilterBank dropped = bank_of({kurtosis_six_filter(), kurtosis_six_filter()});
    o = run(1, dropped, kurtosis_six_image(), params_of(1, 0.0f));
    EXPECT_EQ(count_of(o.out, "Filter is NOT used. Final Histogram (Analytical form with 1.453186 L1-dist and "
                              "2.295677 chi-dist): \n\t0.0090 "),
              2);
    EXPECT_TRUE(has(o.console, "0/2 filters used analytical forms for its histograms.\nTotal used filters: 0\n"));
    // The line with the average is left out when no analytical filter is used, as its divisor
    // would be 0.
    EXPECT_FALSE(has(o.console, "For "));
    EXPECT_EQ(dropped.filters[0].used, 0);
    EXPECT_EQ(dropped.filters[1].used, 0);
    EXPECT_EQ(dropped.used_count, 0);
    // The computed histogram has 0 in bin 5, so 0.2470 can only come from the fit.
    EXPECT_NEAR(dropped.filters[0].target_hist[5], 0.2470, 1e-4);  // the rejected fit is still the target
}

TEST(AnalyticalHistograms, ConstantImageGivesNoFitInEitherMode) {
    const Image flat = image_of({{3, 3, 3}, {3, 3, 3}});
    struct Case {
        int mode;
        int invalid_lines;  // mode 1 tests the kurtosis before the 1 x 1 kernel
    };
    for (Case c : {Case{1, 2}, Case{2, 1}}) {
        // The first filter responds 3 everywhere, which is 1.5 units above mark 0 and so goes up
        // to bin 2; the second takes the difference of two equal neighbours and responds 0. Both
        // have variance 0, so the kurtosis is 0 / 0.
        FilterBank bank = bank_of({row_filter({1.0f}, 4, 0.0f, 2.0f), row_filter({-0.5f, 0.0f, 0.5f}, 3, -1.0f, 1.0f)});
        Output o = run(c.mode, bank, flat, params_of(c.mode));
        // The text searched for starts at "nan" so that a platform printing "-nan" matches too.
        EXPECT_EQ(count_of(o.console, "nan Var: 0.0000000000000 with total 6 \nSum_1 = "),
                  c.invalid_lines)
            << o.console;
        EXPECT_TRUE(has(o.console, "Sum_3 = 0.0000000000000 Sum_4 = 0.0000000000000\n"));
        EXPECT_TRUE(has(o.console, "0/2 filters used analytical forms for its histograms.\nTotal used filters: 2\n"));
        EXPECT_FALSE(has(o.console, "For "));
        EXPECT_FALSE(has(o.console, "p_val"));
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{0, 0, 1, 0}));
        EXPECT_EQ(bank.filters[1].target_hist, (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(bank.used_count, 2);
    }
}

TEST(AnalyticalHistograms, HistFormThreeKeepsTheComputedTargetYetDecidesUseAndEmphasisesIt) {
    FilterBank bank = bank_of({kurtosis_six_filter()});
    Output o = run(2, bank, kurtosis_six_image(), params_of(3, 1000.0f));
    EXPECT_TRUE(has(o.console, "Computed histogram will be used instead.\n"));
    // The distances are those of the fit, but the values printed after them are the computed
    // histogram, which form 3 keeps as the target.
    EXPECT_EQ(o.out, "Final Histogram (Analytical form is used 1.453186 L1-dist and 2.295677 chi-dist): \n\t"
                     "0.0000 0.0833 0.0000 0.0000 0.0000 0.0000 0.8333 0.0000 0.0000 0.0000 0.0000 0.0833 ");
    EXPECT_EQ(bank.filters[0].target_hist, kurtosis_six_computed);

    FilterBank rejected = bank_of({kurtosis_six_filter()});
    // A limit of 1 lies below the fit's 1.453186, so the filter is rejected, and its target is
    // emphasised all the same.
    Parameters params = params_of(3, 1.0f);
    params.tail_factor = 2.0f;
    o = run(2, rejected, kurtosis_six_image(), params);
    EXPECT_TRUE(has(o.out, "Filter is NOT used. Final Histogram (Analytical form with 1.453186 L1-dist"));
    EXPECT_TRUE(has(o.out, "Emphasizing the tail with factor 2.0000\n"));
    EXPECT_EQ(rejected.used_count, 0);
    // The emphasis is applied to the computed histogram, exactly as on its own.
    Filter expected = kurtosis_six_filter();
    expected.target_hist = kurtosis_six_computed;
    {
        ConsoleCapture quiet;
        testing::internal::CaptureStdout();
        // The epsilon has to equal the tail_epsilon set in params_of, or the exact comparison
        // below fails.
        emphasize_tail(expected, 2.0f, 0.0001f);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(rejected.filters[0].target_hist, expected.target_hist);
}

TEST(AnalyticalHistograms, FormsBeyondTheFloatRangeAreNormalisedAndVanishingFormsAreNotFits) {
    // Order 59.5 at marks of +-100: each value about 1e154, beyond the float range.
    const Image wide = image_of({{-100, 100, -100, 100}, {100, -100, 100, -100}, {-100, 100, -100, 100}});
    FilterBank large = bank_of({identity_filter(3, -100.0f, 100.0f)});
    Output o = run(2, large, wide, params_of(2));
    EXPECT_TRUE(has(o.console, "Filter 0: the analytical form exceeds the float range and is normalised in double.\n"));
    // The two outer values are equal, so dividing by their sum in double gives one half each,
    // although neither fits in a float before that.
    EXPECT_EQ(large.filters[0].target_hist, (std::vector<float>{0.5f, 0.0f, 0.5f}));
    EXPECT_TRUE(has(o.out, "is used 0.000000 L1-dist and 0.000000 chi-dist"));

    // Responses of a few thousandths against marks of whole units: K underflows to 0 at every mark.
    Filter tiny = row_filter({0.0f, 0.001f, 0.0f}, 12, -5.5f, 1.0f);
    // The weight of 0.001 shrinks the responses to +-0.005 and 0 but leaves their kurtosis at 6,
    // so the fit is tried and fails only when its values are summed.
    FilterBank vanishing = bank_of({tiny});
    o = run(1, vanishing, kurtosis_six_image(), params_of(1));
    EXPECT_TRUE(has(o.console, "Filter 0: the analytical form sums to 0.000000 and cannot be normalised; "
                               "the computed histogram is kept.\n"));
    EXPECT_TRUE(has(o.console, "0/1 filters used"));
    EXPECT_EQ(o.out, "");
    float sum = 0.0f;
    for (float v : vanishing.filters[0].target_hist) {
        EXPECT_TRUE(std::isfinite(v));
        sum += v;
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
}

TEST(AnalyticalHistograms, ResponsesThatAreNotFiniteCountAsZeroInTheMoments) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each of the two pixels responds with infinity, hence two messages. The moments take 0 in its
    // place, while the histogram puts the infinite response in the last bin.
    FilterBank bank = bank_of({row_filter({0.0f, inf, 0.0f}, 3, -1.0f, 1.0f)});
    Output o = run(1, bank, image_of({{1, 1}}), params_of(1));
    EXPECT_EQ(count_of(o.console, "Invalid double_sum             inf detected andwas changed to zero forcesfully.\n"),
              2);
    EXPECT_TRUE(has(o.console, "Sum_1 = 0.0000000000000 Sum_2 = 0.0000000000000 "));
    EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{0, 0, 1}));  // still counted by the bin rule
}
