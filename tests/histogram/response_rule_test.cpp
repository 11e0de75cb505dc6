// The response rule, and the interior fast path of compute_responses held to it.
#include <gtest/gtest.h>

#include <vector>

#include "filters/response.h"
#include "histogram_fixtures.h"
#include "image/random.h"

namespace {

Image noise_image(int32_t rows, int32_t cols) {
    std::vector<int32_t> cells;
    for (int32_t n = 0; n < rows * cols; ++n) cells.push_back(random_draw() % 256);
    return make_image(rows, cols, cells);
}

std::vector<float> uneven_weights(int32_t taps) {
    std::vector<float> coef;
    for (int32_t t = 0; t < taps; ++t) coef.push_back(static_cast<float>(0.1 * t - 0.37 + 1.0 / (t + 3)));
    return coef;
}

}  // namespace

TEST(ResponseRule, FastPathEqualsTheRuleAtEveryPixel) {
    struct Kernel {
        int32_t rows, cols, spacing;
    };
    struct Size {
        int32_t rows, cols;
    };
    seed_random(4321);
    // Kernels from 1 x 1 to windows far wider than some of the images (the
    // last one so wide that the border is wrapped tap by tap instead of
    // padded); rows of 16 pixels and more, with and without a remainder.
    const Kernel kernels[] = {{1, 1, 1}, {3, 3, 1}, {3, 3, 8}, {1, 5, 2}, {5, 3, 4}, {7, 7, 8}, {3, 3, 200}};
    const Size sizes[] = {{12, 13}, {40, 33}, {5, 4}, {1, 1}, {3, 17}, {17, 2}, {9, 64}};
    for (Kernel k : kernels) {
        Filter filter = make_filter(k.rows, k.cols, k.spacing, uneven_weights(k.rows * k.cols), 4);
        for (Size s : sizes) {
            Image image = noise_image(s.rows, s.cols);
            FloatGrid out = alloc_grid<float>(s.rows, s.cols);
            compute_responses(filter, image, out);
            for (int32_t i = 0; i < s.rows; ++i)
                for (int32_t j = 0; j < s.cols; ++j)
                    ASSERT_EQ(out[i][j], filter_response(filter, image, i, j))
                        << k.rows << "x" << k.cols << " spacing " << k.spacing << " on " << s.rows << "x" << s.cols
                        << " at " << i << "," << j;
        }
    }
}

TEST(ResponseRule, WrapsPeriodicallyHoweverFarTheOffset) {
    Filter filter = make_filter(1, 3, 1, {1.0f, 10.0f, 100.0f}, 4);
    Image row = make_image(1, 3, {1, 2, 3});
    EXPECT_EQ(filter_response(filter, row, 0, 0), 3.0f + 10.0f * 1 + 100.0f * 2);
    EXPECT_EQ(filter_response(filter, row, 0, 2), 2.0f + 10.0f * 3 + 100.0f * 1);
    // Offsets of -7 and +7 on 3 columns land on columns 2 and 1 from column 0.
    Filter far = make_filter(1, 3, 7, {1.0f, 10.0f, 100.0f}, 4);
    EXPECT_EQ(filter_response(far, row, 0, 0), 3.0f + 10.0f * 1 + 100.0f * 2);
}

TEST(ResponseRule, RoundsTheRunningSumToFloatAfterEveryAddition) {
    // 1e8 + 1 is not a float: the 1 is lost before -1e8 is added, in the
    // interior as at the border.
    Filter filter = make_filter(1, 3, 1, {1e8f, 1.0f, -1e8f}, 4);
    Image ones = make_image(3, 5, std::vector<int32_t>(15, 1));
    FloatGrid out = alloc_grid<float>(3, 5);
    compute_responses(filter, ones, out);
    for (float v : out.cells) EXPECT_EQ(v, 0.0f);
}
