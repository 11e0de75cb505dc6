// The texture measure's contract: 0 for the same texture, to rounding for a
// periodic shift and an affine grey stretch, symmetric; flat grey steps and
// a lost period seen; far for shuffled pixels and other structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "image/pgm.h"
#include "tools/measure/fourier.h"
#include "tools/measure/grey_ranks.h"
#include "tools/measure/grey_steps.h"
#include "tools/measure/texture_distance.h"

namespace {

const char* const shipped[] = {"brick", "cork", "grass", "gravel"};

Image shipped_texture(const std::string& name) {
    Image image;
    const std::string path = std::string(DORVANE_SOURCE_DIR) + "/examples/textures/" + name + ".pgm";
    // A failed load is recorded without stopping the test, which then goes on with whatever the
    // image holds.
    EXPECT_EQ(load_image(path.c_str(), image), 0) << path;
    return image;
}

// Changes the cell values alone; rows, columns and stride come over with the copy, so the result
// can be compared with the source pixel by pixel.
template <typename Map>
Image mapped(const Image& image, Map map) {
    Image out = image;
    for (int32_t& v : out.data.cells) v = map(v);
    return out;
}

TextureDistance distance_of(const Image& a, const Image& b) {
    TextureDistance d;
    EXPECT_EQ(texture_distance(a, b, d), 0);
    return d;
}

TEST(TextureDistance, CalibrationPointsOfEveryShippedTexture) {
    for (const char* name : shipped) {
        SCOPED_TRACE(name);
        const Image t = shipped_texture(name);
        // A texture against itself must give exactly 0; the shifted copy below is allowed
        // rounding.
        EXPECT_EQ(distance_of(t, t).total, 0.0);
        const double shifted = distance_of(t, periodic_shift(t, 37, -50)).total;
        EXPECT_LT(shifted, 1e-9);
        const Image shuffled = shuffled_pixels(t, 1);
        // Sorting drops the positions, so equal vectors mean the same grey values in the same
        // numbers. The distance asserted next therefore comes from arrangement and not from a
        // changed histogram.
        std::vector<int32_t> before = t.data.cells, after = shuffled.data.cells;
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << "a shuffle keeps every pixel";
        EXPECT_GT(distance_of(t, shuffled).total, 0.5);
    }
}

TEST(TextureDistance, FlatGreyStepsSeenAndNothingElseOfAGreyMapping) {
    const Image t = shipped_texture("gravel");
    const Image stretched = mapped(t, [](int32_t v) { return 3 * v + 11; });
    EXPECT_LT(distance_of(t, stretched).total, 1e-9) << "an affine stretch changes no step";

    // Fewer levels and other increasing mappings keep the ranks, so only the
    // grey steps may move, and they move by how flat the levels become.
    struct Case {
        const char* what;
        Image image;
        double at_least, at_most;  // of grey_steps / grey_steps_scale
    };
    const Case cases[] = {
        {"its 8-level view", grey_level_view(t, 8), 0.9, 1.3},
        {"its 8 levels, v div 32", mapped(t, [](int32_t v) { return v / 32; }), 0.9, 1.3},
        {"its 4 levels", mapped(t, [](int32_t v) { return v / 64; }), 1.0, 2.0},
        {"its 32-level view", grey_level_view(t, 32), 0.2, 0.6},
        {"gamma", mapped(t, [](int32_t v) { return int32_t(std::lround(255.0 * std::pow(v / 255.0, 2.2))); }), 0.0,
         0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureDistance d = distance_of(t, c.image);
        EXPECT_LT(d.spectrum + d.sparsity + d.scale_correlation + d.orientation_correlation + d.regularity, 1e-9);
        EXPECT_GE(d.grey_steps / grey_steps_scale, c.at_least);
        EXPECT_LE(d.grey_steps / grey_steps_scale, c.at_most);
        EXPECT_LT(std::fabs(distance_of(periodic_shift(c.image, 5, 9), t).total - d.total), 1e-9);
    }

    // A result's levels and their view copy in the texture's grey values
    // show the same steps.
    const Image levels = mapped(t, [](int32_t v) { return v / 32; });
    const Image view = mapped(levels, [](int32_t v) { return 40 + (v * 161 + 80) / 8; });
    EXPECT_LT(distance_of(levels, view).total, 0.02);
}

TEST(GreySteps, SharesOfSmallPatterns) {
    auto pattern = [](int32_t (*value)(int32_t i, int32_t j)) {
        Image image;
        image.rows = image.cols = 8;
        image.data.stride = 8;
        for (int32_t i = 0; i < 8; ++i)
            for (int32_t j = 0; j < 8; ++j) image.data.cells.push_back(value(i, j));
        return image;
    };
    struct Case {
        const char* what;
        Image image;
        std::array<double, step_classes> share;
    };
    // Two grey values 0 and 2 in equal shares: sd 1, each step 2 sd, the last class.
    const Case cases[] = {
        {"flat", pattern([](int32_t, int32_t) { return 5; }), {1, 0, 0, 0, 0, 0, 0}},
        {"checkerboard", pattern([](int32_t i, int32_t j) { return 2 * ((i + j) % 2); }), {0, 0, 0, 0, 0, 0, 1}},
        {"stripes two wide", pattern([](int32_t, int32_t j) { return 2 * (j / 2 % 2); }),
         {0.75, 0, 0, 0, 0, 0, 0.25}},
        // columns 0 1 2 1: sd sqrt(1/2), each right step sqrt(2) sd, halfway
        // between the centres sd and 2 sd on the log scale
        {"ramp up and down", pattern([](int32_t, int32_t j) { return j % 4 == 3 ? 1 : j % 4; }),
         {0.5, 0, 0, 0, 0, 0.25, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GreySteps steps = grey_steps(c.image);
        for (int k = 0; k < step_classes; ++k) EXPECT_NEAR(steps.share[k], c.share[k], 1e-12) << "class " << k;
    }
}

TEST(TextureDistance, RegularitySeesALostPeriodAndNotANewCrop) {
    // Vertical bars of period 16 against bars of the same mean period whose
    // widths wander: locally alike, the period held only by the first.
    auto bars = [](bool wandering) {
        Image image;
        image.rows = image.cols = 128;
        image.data.stride = 128;
        image.data.cells.assign(128 * 128, 0);
        std::mt19937 generator(3);
        int32_t next_edge = 0, dark = 0;
        for (int32_t j = 0; j < 128; ++j) {
            if (j == next_edge) {
                dark ^= 1;
                next_edge += wandering ? 4 + int32_t(generator() % 9) : 8;
            }
            for (int32_t i = 0; i < 128; ++i) image.data[i][j] = 60 + 120 * dark + int32_t(generator() % 40);
        }
        return image;
    };
    const Image regular = bars(false), wandering = bars(true);
    EXPECT_LT(distance_of(regular, periodic_shift(regular, 0, 16)).total, 1e-9);
    EXPECT_GT(distance_of(regular, wandering).regularity, 0.5 * regularity_scale);

    // Two halves of a texture without a period: the autocorrelation's noise
    // alone, far below a lost period.
    for (const char* name : {"cork", "grass", "gravel"}) {
        SCOPED_TRACE(name);
        const Image t = shipped_texture(name);
        Image top = t, bottom = t;
        top.rows = bottom.rows = t.rows / 2;
        top.data.cells.resize(size_t(top.rows) * size_t(t.cols));
        bottom.data.cells.erase(bottom.data.cells.begin(), bottom.data.cells.begin() + ptrdiff_t(top.data.cells.size()));
        EXPECT_LT(distance_of(top, bottom).regularity, 0.15 * regularity_scale);
    }
}

TEST(TextureDistance, SymmetricAcrossDifferentLevelCounts) {
    // Different level counts take the coarser image's levels: the rule must
    // not depend on which image comes first.
    const Image brick = shipped_texture("brick");
    const Image cork8 = mapped(shipped_texture("cork"), [](int32_t v) { return v / 32; });
    const TextureDistance ab = distance_of(brick, cork8), ba = distance_of(cork8, brick);
    EXPECT_EQ(ab.total, ba.total);
    EXPECT_EQ(ab.sparsity, ba.sparsity);
    EXPECT_EQ(ab.grey_steps, ba.grey_steps);
    EXPECT_EQ(ab.regularity, ba.regularity);
    EXPECT_GT(ab.total, 0.5) << "two different textures";
}

TEST(TextureDistance, SeesStructureBeyondTheSpectrum) {
    // Random phases keep the power spectrum of brick's grey ranks (what the
    // measure sees) but not its edges: the spectrum family barely moves, the
    // others do.
    const Image brick = shipped_texture("brick");
    const size_t rows = size_t(brick.rows), cols = size_t(brick.cols);
    // Passing the same cells twice ranks brick against itself, so no other image's levels enter
    // the ranks.
    const std::vector<double> ranks = common_grey_ranks(brick.data.cells, brick.data.cells).first;
    std::vector<Complex> grid(ranks.begin(), ranks.end());
    std::vector<Complex> scratch;
    const DftPlan rp = make_dft_plan(rows), cp = make_dft_plan(cols);
    dft_2d(rp, cp, grid, false, scratch);
    // A fixed seed makes the phases, and with them the thresholds below, repeatable from run to
    // run.
    std::mt19937 generator(7);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) {
            // The bin of the opposite frequency, in row-major order. On a 4 x 4 grid, i = 1 and j
            // = 2 give p = 6 and mirror = 3 * 4 + 2 = 14. The remainders keep row 0 and column 0
            // in place: i = 0 and j = 1 give p = 1 and mirror = 3.
            const size_t p = i * cols + j, mirror = (rows - i) % rows * cols + (cols - j) % cols;
            // p > mirror means the pair was already turned; p == mirror is a bin that is its own
            // mirror, such as bin 0, which keeps its real value.
            if (p >= mirror) continue;  // the mirror takes the opposite phase, so the image stays real
            // The generator gives up to 4294967295, so the phase runs from 0 to about 4.29
            // radians.
            const double phase = double(generator()) * 1e-9;
            grid[p] *= std::polar(1.0, phase);
            grid[mirror] *= std::polar(1.0, -phase);
        }
    dft_2d(rp, cp, grid, true, scratch);
    Image scrambled = brick;
    // Ranks are fractional after the inverse transform; the factor keeps close values apart when
    // they are rounded to integers, so their order survives.
    for (size_t p = 0; p < grid.size(); ++p) scrambled.data.cells[p] = int32_t(std::lround(grid[p].real() * 1e6));

    const TextureDistance d = distance_of(brick, scrambled);
    EXPECT_LT(d.spectrum, 0.1 * spectrum_scale);
    EXPECT_GT(d.sparsity, 0.5 * sparsity_scale);
    EXPECT_GT(d.scale_correlation, 0.5 * scale_correlation_scale);
}

TEST(TextureDistance, OtherSizesFlatImagesAndRefusals) {
    const Image t = shipped_texture("cork");
    Image part;  // a 45 x 70 cut: lengths that are not powers of two
    part.rows = 45;
    part.cols = 70;
    // The cells are pushed row after row without padding, so the stride must equal the 70 columns.
    part.data.stride = 70;
    for (int32_t i = 0; i < 45; ++i)
        for (int32_t j = 0; j < 70; ++j) part.data.cells.push_back(t.data[i][j]);
    EXPECT_LT(distance_of(part, periodic_shift(part, 11, 29)).total, 1e-9);
    EXPECT_GT(distance_of(part, t).total, 0.0);

    const Image flat = mapped(t, [](int32_t) { return 3; });
    const TextureDistance d = distance_of(t, flat);
    // Checked apart from the size, because an infinite total would also pass the comparison with
    // 0.5.
    EXPECT_TRUE(std::isfinite(d.total));
    EXPECT_GT(d.total, 0.5);
    EXPECT_EQ(distance_of(flat, flat).total, 0.0);

    Image thin = part;
    thin.rows = min_measure_side - 1;
    // The cells are cut along with the rows, so the short side is what the measure has to refuse.
    thin.data.cells.resize(size_t(thin.rows) * 70);
    TextureDistance untouched;
    // A marker value: the refused calls must return -1 and leave the caller's result as it was.
    untouched.total = -7.0;
    EXPECT_EQ(texture_distance(thin, t, untouched), -1);
    EXPECT_EQ(texture_distance(t, Image{}, untouched), -1);
    EXPECT_EQ(untouched.total, -7.0);
}

}  // namespace
