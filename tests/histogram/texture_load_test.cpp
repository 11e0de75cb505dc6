/*
 * Checks how a texture file becomes grey levels, with and without the contrast stretch. The tests
 * write small P2 files and load them through load_texture_image; the stretch maps the percentile
 * range onto the byte range before the division into levels. A refused load must also leave the
 * image empty.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "histogram/texture_load.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/test_support.h"

TEST(TextureLoad, StretchesOnlyWhenAskedAndKeepsTheStretchsRange) {
    TempDir dir;
    const std::vector<int32_t> cells = outlier_cells();
    std::string text = "P2\n20 10\n255\n";
    for (int32_t v : cells) text += std::to_string(v) + "\n";
    write_file(dir.file("t.pgm"), text);

    Parameters params;
    params.greylevel = 8;
    Image plain;
    GreyRange range{-1, -1};
    ASSERT_EQ(load_texture_image(dir.file("t.pgm").c_str(), plain, params, &range), 0);
    EXPECT_EQ(range.lo, -1);  // untouched without the stretch
    params.contrast_stretch = 1;
    Image stretched;
    ASSERT_EQ(load_texture_image(dir.file("t.pgm").c_str(), stretched, params, &range), 0);
    EXPECT_EQ(range.lo, 40);
    EXPECT_EQ(range.hi, 159);

    for (size_t n = 0; n < cells.size(); ++n) {
        EXPECT_EQ(plain.data.cells[n], cells[n] / 32);
        // The range 40 to 159 holds 120 values. For v = 100 this gives 60 * 256 / 120 = 128, so
        // level 4, where the plain load gives 100 / 32 = 3. From 160 on the quotient reaches 256,
        // hence the clamp.
        const int32_t byte = cells[n] <= 40 ? 0 : cells[n] >= 160 ? 255 : (cells[n] - 40) * 256 / 120;
        EXPECT_EQ(stretched.data.cells[n], byte / 32) << cells[n];
    }
    // The bulk of the texture fills four of eight levels as it is, all eight stretched.
    std::set<int32_t> plain_levels;
    std::set<int32_t> stretched_levels;
    for (size_t n = 0; n < cells.size(); ++n)
        if (cells[n] != 0 && cells[n] != 255) {
            plain_levels.insert(plain.data.cells[n]);
            stretched_levels.insert(stretched.data.cells[n]);
        }
    // Plain levels run from 40 / 32 = 1 to 159 / 32 = 4, stretched ones from 0 to 253 / 32 = 7.
    EXPECT_EQ(plain_levels.size(), 4u);
    EXPECT_EQ(stretched_levels.size(), 8u);
}

TEST(TextureLoad, StretchedLoadRefusesGreyLevelsThatCannotQuantise) {
    TempDir dir;
    write_file(dir.file("t.pgm"), "P2\n2 1\n255\n10 200\n");
    Parameters params;
    params.contrast_stretch = 1;
    for (int32_t greylevel : {0, 257}) {
        params.greylevel = greylevel;
        // The image starts with a cell, so finding it empty afterwards shows that the refusal
        // cleared it.
        Image image = image_of(1, 1, {3});
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_texture_image(dir.file("t.pgm").c_str(), image, params), -1) << greylevel;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(" grey levels: the number of grey levels must be 1 to 256"),
                  std::string::npos);
        EXPECT_TRUE(image.data.cells.empty()) << greylevel;
    }
}
