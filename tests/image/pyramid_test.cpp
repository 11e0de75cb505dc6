// The pyramid's image rules on small tables: halving with odd sizes,
// enlarging onto odd sizes, finer grey levels.
#include <gtest/gtest.h>

#include <vector>

#include "image/pyramid.h"
#include "tests/image/image_fixtures.h"


TEST(Pyramid, HalvingMeansTheBlocksInsideTheImageRoundingHalfUp) {
    // 3 x 5: full blocks of 4, a last column of pairs, a last row of pairs, a corner of one.
    const Image image = image_of(3, 5, {0, 1, 2, 3, 9,  //
                                        1, 1, 2, 2, 8,  //
                                        7, 8, 255, 0, 6});
    const Image half = halve_image(image);
    ASSERT_EQ(half.rows, 2);
    ASSERT_EQ(half.cols, 3);
    // (0+1+1+1+2)/4 = 0.75 -> 1; (2+3+2+2+2)/4 = 2.25 -> 2; (9+8+1)/2 = 8.5 -> 9
    // (7+8+1)/2 = 7.5 -> 8; (255+0+1)/2 = 127.5 -> 128; 6 alone.
    EXPECT_EQ(half.data.cells, (std::vector<int32_t>{1, 2, 9, 8, 128, 6}));
    EXPECT_EQ(halved_side(1, 3), 1);
    EXPECT_EQ(halved_side(33, 1), 17);
    EXPECT_EQ(halved_side(33, 2), 9);
    EXPECT_EQ(halved_side(128, 2), 32);
}

TEST(Pyramid, EnlargingRepeatsEachCellAsATwoByTwoBlockCutToTheSize) {
    const Image coarse = image_of(2, 2, {1, 2, 3, 4});
    const Image fine = enlarge_image(coarse, 3, 4);
    ASSERT_EQ(fine.rows, 3);
    ASSERT_EQ(fine.cols, 4);
    EXPECT_EQ(fine.data.cells, (std::vector<int32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4}));
    // Halving the enlarged image of even size gives the coarse one back.
    EXPECT_EQ(halve_image(enlarge_image(coarse, 4, 4)).data.cells, coarse.data.cells);
}

TEST(Pyramid, AGreyLevelGoesToTheFinerLevelHoldingItsCentre) {
    struct Case {
        int32_t level, from, to, expected;
    };
    for (const Case& c : {Case{0, 8, 32, 2}, Case{7, 8, 32, 30}, Case{3, 8, 16, 7}, Case{0, 2, 3, 0}, Case{1, 2, 3, 2},
                          Case{2, 3, 8, 6}, Case{255, 256, 256, 255}})
        EXPECT_EQ(finer_grey_level(c.level, c.from, c.to), c.expected) << c.level << " " << c.from << " " << c.to;
    Image image = image_of(1, 3, {0, 4, 7});
    refine_grey_levels(image, 8, 32);
    EXPECT_EQ(image.data.cells, (std::vector<int32_t>{2, 18, 30}));
}
