/*
 * Checks rounding, random draws, noise grids and image sizes against exact values. The generator
 * has one shared state set by seed_random, so a test that compares sequences seeds it again before
 * each one. Deviates can also be drawn from any callable, which lets fixed lists of draws stand in
 * for the generator.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/fatal.h"
#include "image/grid.h"
#include "image/random.h"
#include "image/rounding.h"
#include "tests/support/test_support.h"

TEST(RoundNearest, HalvesGoAwayFromZero) {
    struct Case {
        float x;
        int32_t expected;
    };
    // -0.5 gives -1, where floor(x + 0.5) would give 0. 1e20 does not fit 32 bits and saturates.
    for (Case c : {Case{2.5f, 3}, {-2.5f, -3}, {0.4f, 0}, {-0.5f, -1}, {0.0f, 0}, {-0.4f, 0}, {1e20f, INT32_MAX}})
        EXPECT_EQ(round_nearest(c.x), c.expected) << c.x;
}

TEST(UniformDeviate, DiscardsOneDrawAndRejectsZeroAndOne) {
    std::vector<int32_t> draws = {5, 0, 32767, 16383};
    size_t next = 0;
    // The 5 is discarded, 0 and 32767 are rejected, and 16383 is used; four draws in all.
    float u = uniform_deviate_from([&] { return draws[next++]; });
    EXPECT_EQ(u, static_cast<float>(16383.0 / 32767.0));
    EXPECT_EQ(next, 4u);
}

TEST(UniformDeviate, StaysStrictlyInsideTheUnitInterval) {
    std::vector<int32_t> draws = {9, 1, 9, 32766};
    size_t next = 0;
    auto draw = [&] { return draws[next++]; };
    EXPECT_EQ(uniform_deviate_from(draw), static_cast<float>(1.0 / 32767.0));
    EXPECT_EQ(uniform_deviate_from(draw), static_cast<float>(32766.0 / 32767.0));
    // Rounding to float must not lift the largest deviate to 1, or scaling by a count of levels
    // could give one level too many.
    EXPECT_LT(static_cast<float>(32766.0 / 32767.0), 1.0f);
}

TEST(RandomGenerator, IsThePortableExampleGenerator) {
    // The first draws of the C standard's example generator seeded with 1.
    seed_random(1);
    EXPECT_EQ(random_draw(), 16838);
    EXPECT_EQ(random_draw(), 5758);
    EXPECT_EQ(random_draw(), 10113);
    seed_random(1);
    EXPECT_EQ(random_draw(), 16838);
}

TEST(NoiseGrid, DrawsOneDeviatePerCellInRowOrder) {
    seed_random(517);
    std::vector<float> expected;
    for (int k = 0; k < 6; ++k) expected.push_back(uniform_deviate());
    seed_random(517);
    IntGrid grid = noise_grid(2, 3, 0, 7);
    for (int k = 0; k < 6; ++k) {
        int32_t cell = grid[k / 3][k % 3];
        // 0 to 7 are eight values, so a deviate of 0.5 gives 4, and one below 1 never gives 8.
        EXPECT_EQ(cell, static_cast<int32_t>(static_cast<double>(expected[k]) * 8.0));
        EXPECT_GE(cell, 0);
        EXPECT_LE(cell, 7);
    }
    IntGrid flat = noise_grid(3, 3, 4, 4);
    for (int32_t cell : flat.cells) EXPECT_EQ(cell, 4);
}

TEST(Images, EnsureSizeKeepsOrRenewsCellsAndReleaseIsIdempotent) {
    Image image;
    ensure_image_size(2, 2, image);
    fill_image(image, 5);
    ensure_image_size(2, 2, image);
    EXPECT_EQ(image.data[1][1], 5);
    ensure_image_size(3, 2, image);
    EXPECT_EQ(image.rows, 3);
    EXPECT_EQ(image.data.cells.size(), 6u);
    release_image(image);
    release_image(image);
    EXPECT_EQ(image.rows, 0);
    // A release sets rows to 0 but leaves cols as it was.
    EXPECT_EQ(image.cols, 2);
    EXPECT_TRUE(image.data.empty());
}

TEST(Images, AnImpossibleSizeIsAFatalFailureWithItsMessage) {
    ConsoleCapture console;
    // 70000 x 70000 is 4900000000 cells, more than a 32-bit count can hold.
    EXPECT_THROW(alloc_grid<int32_t>(70000, 70000), FatalError);
    EXPECT_THROW(alloc_grid<float>(-1, 4), FatalError);
    EXPECT_EQ(console.take(), "Cannot create row 0 for image 70000 x 70000\nCannot create row 0 for image -1 x 4\n");
}
