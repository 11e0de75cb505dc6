// The texture measure's contract: 0 for the same texture, to rounding for a
// periodic shift and for any increasing grey mapping (fewer grey levels
// included), symmetric, and far for shuffled pixels and other structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "image/pgm.h"
#include "tools/measure/fourier.h"
#include "tools/measure/grey_ranks.h"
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

TEST(TextureDistance, BlindToIncreasingGreyMappingsAndFewerLevels) {
    const Image t = shipped_texture("gravel");
    struct Case {
        const char* what;
        int32_t (*map)(int32_t);
    };
    // These maps never reverse the order of two greys, but they may merge them. The view copy
    // takes v = 0 to 40 + 80 / 8 = 50 and v = 255 to 40 + (7 * 161 + 80) / 8 = 190, in integer
    // division, with eight values in between and at the ends. The gamma map sends the darkest
    // greys together to 0.
    const Case cases[] = {
        {"8 levels, v div 32", [](int32_t v) { return v / 32; }},
        {"8 levels written scaled", [](int32_t v) { return v / 32 * 32; }},
        {"4 levels", [](int32_t v) { return v / 64; }},
        {"a view copy of range 40-200", [](int32_t v) { return 40 + (v / 32 * 161 + 80) / 8; }},
        {"gamma", [](int32_t v) { return int32_t(std::lround(255.0 * std::pow(v / 255.0, 2.2))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image m = mapped(t, c.map);
        EXPECT_LT(distance_of(t, m).total, 1e-9);
        // The mapped image comes first here and second above, so the blindness is checked from
        // both sides.
        EXPECT_LT(distance_of(periodic_shift(m, 5, 9), t).total, 1e-9);
    }
}

TEST(TextureDistance, SymmetricAcrossDifferentLevelCounts) {
    // Different level counts take the coarser image's levels: the rule must
    // not depend on which image comes first.
    const Image brick = shipped_texture("brick");
    // Dividing by 32 leaves at most eight grey values, 0 to 7.
    const Image cork8 = mapped(shipped_texture("cork"), [](int32_t v) { return v / 32; });
    const TextureDistance ab = distance_of(brick, cork8), ba = distance_of(cork8, brick);
    // Exact equality, without a tolerance: swapping the images must not even change the rounding.
    EXPECT_EQ(ab.total, ba.total);
    EXPECT_EQ(ab.sparsity, ba.sparsity);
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
