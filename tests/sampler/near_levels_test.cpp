// The near form's blocks of levels: a partition, whichever level of a block
// the pixel holds (what makes each update a Gibbs update of its block), and
// two partitions whose boundaries lie inside each other's blocks.
#include <gtest/gtest.h>

#include "sampler/level_range.h"

TEST(NearLevels, EveryLevelOfABlockHasThatBlockAndThePartitionsAlternate) {
    struct Case {
        int32_t width;
        int32_t levels;
    };
    for (Case c : {Case{8, 32}, Case{8, 33}, Case{8, 12}, Case{5, 32}, Case{2, 9}, Case{16, 256}}) {
        for (uint32_t parity : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "width " << c.width << ", " << c.levels << " levels, parity " << parity);
            for (int32_t a = 0; a < c.levels; ++a) {
                // row + col + phase decides the partition: only its parity counts.
                const LevelRange block = near_level_block(c.width, c.levels, 3, 4, a, parity);
                ASSERT_LE(block.first, a);
                ASSERT_LT(a, block.end);
                ASSERT_GE(block.first, 0);
                ASSERT_LE(block.end, c.levels);
                ASSERT_LE(block.count(), c.width);
                for (int32_t b = block.first; b < block.end; ++b)
                    ASSERT_EQ(near_level_block(c.width, c.levels, 7, 0, b, parity), block) << "level " << b;
                // Every boundary of this partition is crossed by a block of the other.
                if (block.first > 0) {
                    const LevelRange other = near_level_block(c.width, c.levels, 0, 0, block.first, parity);
                    EXPECT_LT(other.first, block.first) << "level " << a;
                }
            }
        }
    }
}

TEST(NearLevels, BlocksAreCutAtTheEndsAndEightLevelsOrFewerAreWeighedTogether) {
    struct Case {
        int32_t width, levels, row, col, a;
        uint32_t phase;
        LevelRange block;
    };
    for (Case c : {
             Case{8, 32, 0, 0, 2, 0, {0, 8}},     // the unshifted partition
             Case{8, 32, 0, 1, 2, 0, {0, 4}},     // the shifted one, cut at 0
             Case{8, 32, 0, 0, 2, 1, {0, 4}},     // the next sweep shifts the same pixel
             Case{8, 32, 1, 0, 11, 0, {4, 12}},
             Case{8, 32, 1, 0, 30, 0, {28, 32}},  // cut at the top
             Case{8, 30, 0, 0, 29, 0, {24, 30}},
             Case{0, 32, 0, 0, 5, 0, {0, 32}},    // no blocks
             Case{32, 32, 0, 0, 5, 0, {0, 32}},   // a block of every level
             Case{4, 8, 0, 1, 5, 0, {0, 8}},      // eight levels
         }) {
        EXPECT_EQ(near_level_block(c.width, c.levels, c.row, c.col, c.a, c.phase), c.block)
            << "width " << c.width << ", " << c.levels << " levels, level " << c.a;
    }
}
