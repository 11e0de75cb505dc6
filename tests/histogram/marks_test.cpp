// Placing the bins: one texture's range, the trimming passes, the averages
// over the textures, and the textures that cannot be used.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "histogram/bin_rule.h"
#include "histogram/marks.h"
#include "histogram/trimming.h"
#include "histogram_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Expands value and count pairs in the order given: {{0, 25}, {1, 25}} becomes 25 zeros, then 25
// ones. The counts have to add up to rows x cols, since make_image stores the cells without
// checking their number.
std::vector<int32_t> repeated(std::initializer_list<std::pair<int32_t, int>> runs) {
    std::vector<int32_t> cells;
    for (auto [value, times] : runs) cells.insert(cells.end(), static_cast<size_t>(times), value);
    return cells;
}

}  // namespace

TEST(BinRule, RoundsTheQuotientAndClampsToTheBins) {
    struct Case {
        float value;
        int32_t bin;
    };
    // With mark 0 and unit 1 the quotient is the value itself. Halves go up (0.5 to 1, and 2.5 to
    // 3 rather than to the even 2), and values outside the bins end in bin 0 or bin 3.
    for (Case c : {Case{-7.0f, 0}, {-0.5f, 0}, {0.49f, 0}, {0.5f, 1}, {2.5f, 3}, {9.0f, 3}, {1.5f, 2}})
        EXPECT_EQ(bin_index(c.value, 0.0f, 1.0f, 4), c.bin) << c.value;
    // Converting a NaN to an integer is undefined in C++, so its bin has to be fixed by the rule
    // and not left to the cast.
    EXPECT_EQ(bin_index(NAN, 0.0f, 1.0f, 4), 0);
}

TEST(PlaceTextureRange, EachRangeBranchGivesItsBinsLinesAndHistogram) {
    struct Case {
        const char* what;
        Filter filter;
        Image image;
        float lo, hi, unit;
        std::vector<float> marks;
        std::vector<float> hist;
        std::string console;
    };
    std::vector<Case> cases;
    // The unit is (3 - 0) / 4 = 0.75. The quotients 0, 1.33, 2.67 and 4 round to 0, 1, 3 and 4,
    // and the last is clamped to 3, so bin 2 stays empty and bin 3 holds half the pixels.
    cases.push_back({"responses 0 1 2 3 on 25 pixels each, one pass",
                     pass_through_filter(4),
                     make_image(10, 10, repeated({{0, 25}, {1, 25}, {2, 25}, {3, 25}})),
                     0.0f,
                     3.0f,
                     0.75f,
                     {0.0f, 0.75f, 1.5f, 2.25f},
                     {0.25f, 0.25f, 0.0f, 0.5f},
                     "\tParameters: min = 0.0000 max=3.0000 unit=0.7500\n0.2500 0.2500 0.0000 0.5000 \n"});
    // Every response is -7 + 14 - 7 = 0, a range without width. Widened, it gives the unit 1.1 /
    // 11 = 0.1, and the zeros fall in bin 0.5 / 0.1 = 5.
    cases.push_back({"a zero-mean filter on a flat texture: 0.5 below, 0.6 above",
                     make_filter(1, 3, 1, {-1.0f, 2.0f, -1.0f}, 11),
                     make_image(4, 5, std::vector<int32_t>(20, 7)),
                     -0.5f,
                     0.6f,
                     0.1f,
                     {},
                     {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
                     "\tParameters: min = -0.5000 max=0.6000 unit=0.1000\n"
                     "0.0000 0.0000 0.0000 0.0000 0.0000 1.0000 0.0000 0.0000 0.0000 0.0000 0.0000 \n"});
    // The unit is (5 - 3 + 1) / 8 = 0.375, while the marks step by (5 - 3) / 8 = 0.25. Counting
    // goes by the unit: level 5 has the quotient 2 / 0.375 = 5.33 and lands in bin 5.
    cases.push_back({"the intensity filter on grey levels 3 and 5: the full range plus one",
                     intensity_filter(8),
                     make_image(2, 2, {3, 5, 5, 5}),
                     3.0f,
                     5.0f,
                     0.375f,
                     {3.0f, 3.25f, 3.5f, 3.75f, 4.0f, 4.25f, 4.5f, 4.75f},
                     {0.25f, 0, 0, 0, 0, 0.75f, 0, 0},
                     "\tParameters: min = 3.0000 max=5.0000 unit=0.3750\n"
                     "0.2500 0.0000 0.0000 0.0000 0.0000 0.7500 0.0000 0.0000 \n"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterBank bank = make_bank({c.filter});
        Filter& f = bank.filters[0];
        // The starting value follows from how textures combine. A 1 x 1 filter keeps the smallest
        // minimum, so it starts above the grey levels used here; the other filters add up the
        // minima of their textures and have to start from 0.
        f.range_min = is_point_filter(f) ? 256.0f : 0.0f;
        ConsoleCapture console;
        EXPECT_EQ(place_texture_range(bank, c.image, Parameters{}), 0);
        EXPECT_EQ(console.take(), c.console);
        EXPECT_EQ(f.range_min, c.lo);
        EXPECT_EQ(f.range_max, c.hi);
        EXPECT_EQ(f.unit, c.unit);
        if (!c.marks.empty()) {
            EXPECT_EQ(f.mark, c.marks);
        }
        EXPECT_EQ(f.syn_hist, c.hist);
    }
}

TEST(TrimRange, EachEndWalksOverShortBinsAndStepsIntoTheBinThatCompletesIt) {
    // 100 responses, 4 bins: T = 2.5. The first pass counts 1 and 2 pixels in
    // the outer bins of one end; the end walks one bin (unit 20, resp. 200)
    // and moves 0.05 (2.5 - 1) unit / 2 and 0.0005 unit into the next, after
    // which its end bin holds 3 pixels and the second pass stops.
    struct Case {
        const char* what;
        std::vector<int32_t> values;
        float lo, hi, unit;
    };
    // Low end: 10 / 20 = 0.5 rounds to bin 1. After lo moves by 0.75 + 0.01, the unit is 79.24 / 4
    // = 19.81 and 9.24 / 19.81 = 0.47 rounds to bin 0. High end: 496 / 200 = 2.48 is bin 2, but
    // 496 / 198.1 = 2.504 is bin 3.
    const Case cases[] = {
        {"low end", repeated({{0, 1}, {10, 2}, {40, 48}, {80, 49}}), 0.76f, 80.0f, 19.81f},
        {"high end", repeated({{800, 1}, {496, 2}, {200, 48}, {0, 49}}), 0.0f, 792.4f, 198.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> responses(c.values.begin(), c.values.end());
        float lo = 1000.0f, hi = -10000.0f;
        for (float v : responses) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        std::vector<float> mark(4);
        std::vector<int64_t> counts(4);
        float unit = 0;
        TrimmedRange range = trim_range(responses.data(), responses.size(), 4, 2.5f, lo, hi, mark.data(), unit, counts);
        EXPECT_EQ(range.passes, 2);
        EXPECT_EQ(range.lo, c.lo);
        EXPECT_EQ(range.hi, c.hi);
        EXPECT_EQ(unit, c.unit);
        // The second pass moved neither end, so its first mark is still the returned lo. When the
        // passes run out instead, the two differ, as the next test shows.
        EXPECT_EQ(mark[0], c.lo);
        EXPECT_GE(counts[0], 3);
        EXPECT_GE(counts[3], 3);
    }
}

TEST(TrimRange, OutliersAtBothEndsKeepTrimmingForOneHundredPasses) {
    // Each outlier stays alone in its end bin whatever the range, so the
    // range closes in on the bulk at 0 and the passes run out.
    std::vector<int32_t> cells = repeated({{-100, 1}, {0, 98}, {100, 1}});
    std::vector<float> responses(cells.begin(), cells.end());
    std::vector<float> mark(4);
    std::vector<int64_t> counts(4);
    float unit = 0;
    TrimmedRange range = trim_range(responses.data(), responses.size(), 4, 2.5f, -100.0f, 100.0f, mark.data(), unit, counts);
    EXPECT_EQ(range.passes, max_trimming_passes);

    // The filter's response is the grey level, so the whole placement has to arrive at the same
    // range, first mark and unit as the direct call.
    FilterBank bank = make_bank({pass_through_filter(4)});
    Image image = make_image(10, 10, cells);
    ConsoleCapture console;
    place_texture_range(bank, image, Parameters{});
    console.take();
    const Filter& f = bank.filters[0];
    EXPECT_EQ(f.range_min, range.lo);
    EXPECT_EQ(f.range_max, range.hi);
    EXPECT_LT(f.range_min, 0.0f);
    EXPECT_GT(f.range_max, 0.0f);
    EXPECT_LT(f.range_max - f.range_min, 1e-9f);
    // The last pass's bins stay while its lo and hi moved once more.
    EXPECT_EQ(f.mark[0], mark[0]);
    EXPECT_EQ(f.unit, unit);
    EXPECT_NE(f.mark[0], f.range_min);
    // The unit is now so small that 100 divided by it is far beyond an int32_t. The outliers still
    // have to land in bins 0 and 3, so the clamping must hold for huge quotients too.
    EXPECT_EQ(f.syn_hist, (std::vector<float>{0.01f, 0.0f, 0.98f, 0.01f}));
}

// A test writes small textures into dir, calls run, and reads the texts left in lines and errors.
// Each run overwrites both, so a loop has to check them before its next call.
class ComputeMarks : public testing::Test {
protected:
    std::string texture(const std::string& name, int32_t rows, int32_t cols, const std::vector<int32_t>& cells) {
        std::string path = dir.file(name);
        write_file(path, plain_pgm(rows, cols, cells));
        return path;
    }
    // Runs compute_marks, keeping the console text and what went to standard error.
    void run(const Parameters& params, FilterBank& bank) {
        ConsoleCapture console;
        testing::internal::CaptureStderr();
        EXPECT_EQ(compute_marks(params, bank), 0);
        errors = testing::internal::GetCapturedStderr();
        lines = console.take();
    }
    TempDir dir;
    std::string lines;
    std::string errors;
};

TEST_F(ComputeMarks, TrimmedRangesAreAveragedOverTheTextures) {
    Parameters params = texture_params({texture("a.pgm", 2, 2, {-1, 1, -1, 1}), texture("b.pgm", 2, 2, {-3, 1, 1, -3})});
    FilterBank bank = make_bank({pass_through_filter(6)});
    run(params, bank);
    const Filter& f = bank.filters[0];
    // The range fields hold sums over the textures, -1 + -3 and 1 + 1, while the marks and the
    // unit are averages: the first mark is -4 / 2 = -2 and the unit (1/3 + 2/3) / 2 = 0.5.
    EXPECT_EQ(f.range_min, -4.0f);
    EXPECT_EQ(f.range_max, 2.0f);
    EXPECT_EQ(f.unit, 0.5f);
    EXPECT_EQ(f.mark, (std::vector<float>{-2.0f, -1.5f, -1.0f, -0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(lines,
              "Calculating marks from a.pgm ... \n"
              "\tParameters: min = -1.0000 max=1.0000 unit=0.3333\n"
              "0.5000 0.0000 0.0000 0.0000 0.0000 0.5000 \n"
              "Calculating marks from b.pgm ... \n"
              "\tParameters: min = -3.0000 max=1.0000 unit=0.6667\n"
              "0.5000 0.0000 0.0000 0.0000 0.0000 0.5000 \n");
    EXPECT_EQ(errors, "");
}

TEST_F(ComputeMarks, TheIntensityFilterCoversTheWholeRangeOfAllTextures) {
    Parameters params = texture_params({texture("a.pgm", 1, 6, {1, 2, 3, 4, 5, 6}), texture("b.pgm", 1, 5, {0, 1, 2, 3, 4})});
    FilterBank bank = make_bank({intensity_filter(7)});
    run(params, bank);
    const Filter& f = bank.filters[0];
    // The range is the smallest minimum and the largest maximum; averaging would give 0.5 and 5.
    // The unit is (6 - 0 + 1) / 7 = 1, which gives each grey level a bin of its own.
    EXPECT_EQ(f.range_min, 0.0f);
    EXPECT_EQ(f.range_max, 6.0f);
    EXPECT_EQ(f.unit, 1.0f);
    EXPECT_EQ(f.mark, (std::vector<float>{0, 1, 2, 3, 4, 5, 6}));
    for (int32_t level = 0; level <= 6; ++level) EXPECT_EQ(filter_bin(f, static_cast<float>(level)), level);
}

TEST_F(ComputeMarks, ATextureThatCannotBeUsedIsLeftOutOfTheAverage) {
    std::string missing = dir.file("gone/missing.pgm");
    std::string empty = dir.file("empty.pgm");
    write_file(empty, "P2\n0 0\n255\n");
    Parameters params =
        texture_params({missing, "no-such-texture.pgm", empty, texture("a.pgm", 2, 2, {-1, 1, -1, 1})});
    FilterBank bank = make_bank({pass_through_filter(6), intensity_filter(3)});
    run(params, bank);
    // A search and not a full comparison, because the bins printed for a.pgm follow this text. The
    // progress line names the file without its folder, the message below it the path as given.
    EXPECT_NE(lines.find("Calculating marks from missing.pgm ... \n"
                         "Texture '" + missing + "' could not be loaded or holds no pixel: it is left out of the bins.\n"
                         "Calculating marks from no-such-texture.pgm ... \n"
                         "Texture 'no-such-texture.pgm' could not be loaded or holds no pixel: it is left out of the bins.\n"
                         "Calculating marks from empty.pgm ... \n"
                         "Texture '" + empty + "' could not be loaded or holds no pixel: it is left out of the bins.\n"
                         "Calculating marks from a.pgm ... \n"),
              std::string::npos)
        << lines;
    EXPECT_NE(errors.find("Cannot open file '" + missing + "'\n"), std::string::npos) << errors;
    // The one usable texture alone: n is 1, not 4.
    const Filter& trimmed = bank.filters[0];
    // Dividing the sum by all four listed textures would give -0.25 here.
    EXPECT_EQ(trimmed.mark[0], -1.0f);
    EXPECT_EQ(trimmed.unit, static_cast<float>(2.0 / 6));
    const Filter& intensity = bank.filters[1];
    EXPECT_EQ(intensity.mark[0], -1.0f);
    EXPECT_EQ(intensity.unit, 1.0f);
}

TEST_F(ComputeMarks, WithoutAUsableTextureTheBinsComeFromTheObservedImage) {
    std::string observed = texture("observed.pgm", 2, 2, {-1, 1, -1, 1});
    // Two ways to end up without a texture: none is listed, or the one listed cannot be loaded.
    // Both have to fall back to the observed image.
    const std::vector<std::string> no_textures;
    const std::vector<std::string> unusable = {dir.file("missing.pgm")};
    for (const auto& textures : {no_textures, unusable}) {
        SCOPED_TRACE(textures.size());
        Parameters params = texture_params(textures, observed);
        FilterBank bank = make_bank({pass_through_filter(6), intensity_filter(3)});
        run(params, bank);
        EXPECT_NE(lines.find("No input texture could be used: the bins are placed from the observed image '" +
                             observed + "'.\n\tParameters: min = -1.0000 max=1.0000 unit=0.3333\n"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(bank.filters[0].mark[0], -1.0f);
        EXPECT_EQ(bank.filters[0].unit, static_cast<float>(2.0 / 6));
        EXPECT_EQ(bank.filters[1].mark[0], -1.0f);
        EXPECT_EQ(bank.filters[1].unit, 1.0f);
    }
}

TEST_F(ComputeMarks, WithNoImageAtAllTheBinsStillHoldNumbers) {
    Parameters params = texture_params({}, dir.file("missing-observed.pgm"));
    // A negative count has to act like an empty list.
    params.texture_count = -3;
    FilterBank bank = make_bank({pass_through_filter(5), intensity_filter(4)});
    run(params, bank);
    EXPECT_NE(lines.find("No input texture could be used"), std::string::npos);
    for (const Filter& f : bank.filters) {
        EXPECT_GT(f.unit, 0.0f);
        for (float m : f.mark) EXPECT_TRUE(std::isfinite(m));
    }
    // What one texture of zeros would give.
    EXPECT_EQ(bank.filters[0].mark[0], -0.5f);
    // The range -0.5 to 0.6 over 5 bins gives about 0.22. The sum and the quotient are taken in
    // double and rounded to float once; rounding in between could change the last bit and fail
    // this exact comparison.
    EXPECT_EQ(bank.filters[0].unit, static_cast<float>((static_cast<double>(0.6f) + 0.5) / 5));
    EXPECT_EQ(bank.filters[1].mark[0], 0.0f);
    EXPECT_EQ(bank.filters[1].unit, 0.25f);
}
