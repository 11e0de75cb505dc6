#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/grey_range.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/test_support.h"

TEST(GreyRange, PercentilesSetAsideHalfAPercentAtEachEnd) {
    GreyRange range = percentile_grey_range(image_of(10, 20, outlier_cells()));
    EXPECT_EQ(range.lo, 40);
    EXPECT_EQ(range.hi, 159);

    // Below 200 cells nothing is set aside: the minimum and the maximum.
    range = percentile_grey_range(image_of(1, 4, {9, 3, 200, 7}));
    EXPECT_EQ(range.lo, 3);
    EXPECT_EQ(range.hi, 200);

    // 400 cells set aside two at each end.
    std::vector<int32_t> cells(400, 50);
    cells[10] = 1;
    cells[20] = 2;
    cells[30] = 250;
    cells[40] = 251;
    cells[50] = 60;
    range = percentile_grey_range(image_of(20, 20, cells));
    EXPECT_EQ(range.lo, 50);
    EXPECT_EQ(range.hi, 60);
}

TEST(GreyRange, StretchFillsTheByteRangeAndClampsTheOutliers) {
    Image image = image_of(1, 7, {40, 100, 159, 0, 255, 41, 158});
    stretch_grey_range(image, GreyRange{40, 159});
    // floor((v - 40) 256 / 120), clamped
    EXPECT_EQ(image.data.cells, (std::vector<int32_t>{0, 128, 253, 0, 255, 2, 251}));

    // A flat texture (lo = hi) keeps its one value at level 0.
    Image flat = image_of(1, 3, {77, 77, 77});
    stretch_grey_range(flat, GreyRange{77, 77});
    EXPECT_EQ(flat.data.cells, (std::vector<int32_t>{0, 0, 0}));
}

TEST(GreyRange, ViewValueIsTheCentreOfTheLevelsIntervalRoundedHalfUp) {
    struct Case {
        GreyRange range;
        int32_t greylevel;
        int32_t level;
        int32_t view;
    };
    const Case cases[] = {
        {{40, 159}, 8, 0, 48},    // 40 + 0.5 x 15 = 47.5
        {{40, 159}, 8, 4, 108},   // 107.5
        {{40, 159}, 8, 7, 153},   // 152.5
        {{0, 255}, 8, 0, 16},     // the whole byte range: the level's middle byte
        {{0, 255}, 32, 31, 252},  // 252
        {{0, 99}, 16, 3, 22},     // 21.875
        {{-10, 9}, 8, 0, 0},      // below 0 clamps
        {{200, 299}, 8, 7, 255},  // above 255 clamps
    };
    for (const Case& c : cases)
        EXPECT_EQ(view_grey_value(c.level, c.range, c.greylevel), c.view)
            << c.range.lo << ".." << c.range.hi << " level " << c.level << " of " << c.greylevel;
}
