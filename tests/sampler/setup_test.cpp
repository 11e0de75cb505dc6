// The synthesized image set-up: initial images, console lines, response
// images and counts.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "filters/response.h"
#include "image/random.h"
#include "sampler/setup.h"
#include "sampler_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The unused filter's offsets run from -16 to 16, far beyond a 12 x 10 image. Its histogram is
// prefilled with 1 to 7 so that a recount which wrongly touched it would show. The flag is cleared
// before make_bank, which counts the used filters.
FilterBank three_filters() {
    std::vector<Filter> filters;
    filters.push_back(make_filter(1, 1, {1.0f}, 1, 8, 0.0f, 1.0f));
    filters.push_back(make_filter(3, 3, test_weights(9, 1), 1, 9, -4.0f, 1.0f));
    Filter unused = make_filter(5, 5, test_weights(25, 2), 8, 7, -3.0f, 1.0f);
    unused.used = 0;
    unused.syn_hist = {1, 2, 3, 4, 5, 6, 7};
    filters.push_back(unused);
    return make_bank(std::move(filters));
}

// Eight levels mean a valid range of 0 to 7, and unequal sides let swapped rows and columns show
// up. The tests pass "n" for noise, "c" for a constant image, or a file path.
Parameters set_up_parameters(const std::string& init_image) {
    Parameters params;
    params.greylevel = 8;
    params.syn_rows = 12;
    params.syn_cols = 10;
    params.init_image = init_image;
    return params;
}

// The PGM header puts the width before the height, the reverse of the argument order here. With a
// maximum of 255 each sample is one byte, so raster must hold rows * cols bytes.
std::string p5(int32_t rows, int32_t cols, const std::string& raster) {
    return "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n" + raster;
}

}  // namespace

// White noise of syn_rows x syn_cols; every filter (the unused one too) gets
// buffers and a response image equal to the response rule (the dilated 5 x 5
// reaches across the 12 x 10 image several times); only used filters are
// counted; the console lines in order.
TEST(PrepareSynthesis, NoiseImageBuffersResponsesAndConsoleLines) {
    FilterBank bank = three_filters();
    Parameters params = set_up_parameters("n");
    Image image;
    seed_random(4);
    IntGrid expected = noise_grid(12, 10, 0, 7);
    // Seeding again replays the sequence that produced the expected grid. The comparison therefore
    // also fails if prepare_synthesis draws any random number before its noise.
    seed_random(4);
    ConsoleCapture console;
    prepare_synthesis(bank, image, params);
    EXPECT_EQ(console.take(),
              "Convolving with synthesized image ... 0 1 2 Done!\nGenerating histogram of synthesized image ...  Done!\n");
    ASSERT_EQ(image.rows, 12);
    ASSERT_EQ(image.cols, 10);
    EXPECT_EQ(image.data.cells, expected.cells);
    EXPECT_EQ(bank.greylevel, 8);
    EXPECT_EQ(bank.pixel_count, 120.0f);
    for (const Filter& f : bank.filters) {
        EXPECT_EQ(f.cand_resp.cells.size(), static_cast<size_t>(8 * f.taps));
        EXPECT_EQ(f.cand_hist.cells.size(), static_cast<size_t>(8 * f.bins));
        ASSERT_EQ(f.response.rows, 12);
        ASSERT_EQ(f.response.cols, 10);
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 10; ++j) ASSERT_EQ(f.response.data[i][j], filter_response(f, image, i, j));
    }
    // Each of the 12 * 10 pixels adds one count, and whole numbers this small add up exactly in
    // float, so plain equality works.
    EXPECT_EQ(std::accumulate(bank.filters[0].syn_hist.begin(), bank.filters[0].syn_hist.end(), 0.0f), 120.0f);
    EXPECT_EQ(std::accumulate(bank.filters[1].syn_hist.begin(), bank.filters[1].syn_hist.end(), 0.0f), 120.0f);
    EXPECT_EQ(bank.filters[2].syn_hist, (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
    // A single weight of 1 makes the first filter's response the grey level itself.
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 10; ++j) EXPECT_EQ(bank.filters[0].response.data[i][j], image.data[i][j]);
}

TEST(PrepareSynthesis, ConstantImageClampsInitGrey) {
    // Pairs of given and expected level for the range 0 to 7: one below it, one far above, one
    // just past the top, and one inside that must stay unchanged.
    const std::pair<int32_t, int32_t> cases[] = {{-3, 0}, {12, 7}, {8, 7}, {5, 5}};
    for (auto [given, used] : cases) {
        FilterBank bank = three_filters();
        Parameters params = set_up_parameters("c");
        params.init_grey = given;
        Image image;
        ConsoleCapture console;
        prepare_synthesis(bank, image, params);
        EXPECT_EQ(params.init_grey, given);  // the settings stay as read
        EXPECT_EQ(image.data.cells, std::vector<int32_t>(120, used)) << given;
    }
}

// "N" is a path, not the noise keyword: the two standard-error lines, then noise.
TEST(PrepareSynthesis, MissingFileFallsBackToNoise) {
    TempDir dir;
    FilterBank bank = three_filters();
    // Nothing is ever written at this path in the temporary directory, so loading has to fail.
    Parameters params = set_up_parameters(dir.file("N"));
    Image image;
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    prepare_synthesis(bank, image, params);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string lines =
        "Cannot load image from '" + dir.file("N") + "'.\nA white noise image will be used instead.\n";
    // Only the end of the captured text is compared, so other output may come before it. The size
    // check must come first, because the unsigned subtraction below would wrap on shorter text.
    ASSERT_GE(err.size(), lines.size());
    EXPECT_EQ(err.substr(err.size() - lines.size()), lines);
    EXPECT_EQ(image.rows, 12);
    EXPECT_EQ(image.cols, 10);
    EXPECT_EQ(bank.pixel_count, 120.0f);
}

// A 64 x 48 file keeps its size whatever syn_rows and syn_cols say.
TEST(PrepareSynthesis, LoadedImageKeepsItsSize) {
    TempDir dir;
    std::string raster;
    // As 37 is odd, every run of 256 samples contains each byte value once, so the full byte range
    // is loaded.
    for (int32_t k = 0; k < 64 * 48; ++k) raster += static_cast<char>((k * 37) % 256);
    write_file(dir.file("init.pgm"), p5(64, 48, raster));
    FilterBank bank = three_filters();
    Parameters params = set_up_parameters(dir.file("init.pgm"));
    // Both differ from the file's sides, so a result sized from the parameters would fail the
    // checks below.
    params.syn_rows = params.syn_cols = 128;
    Image image;
    ConsoleCapture console;
    prepare_synthesis(bank, image, params);
    std::string text = console.take();
    ASSERT_EQ(image.rows, 64);
    ASSERT_EQ(image.cols, 48);
    EXPECT_EQ(bank.pixel_count, 3072.0f);
    // With 8 levels each one spans 32 byte values: the second sample is 37 and becomes 1. Even
    // byte 255 gives 7, which is why no clamping message is expected.
    EXPECT_EQ(image.data[0][1], 37 / 32);
    EXPECT_EQ(text.find("clamped"), std::string::npos);
    EXPECT_EQ(bank.filters[1].response.rows, 64);
}

// With 6 grey levels the byte 255 quantises to 6: such cells are clamped to
// 5, and the console says how many once.
TEST(PrepareSynthesis, LoadedLevelsOutsideTheRangeAreClamped) {
    TempDir dir;
    // The explicit length is required because the raster contains a zero byte, at which a plain
    // string literal would end. The expected levels match division by 42, which is 256 / 6 rounded
    // down: 0x54 is 84 and gives 2, 0x2a is 42 and gives 1, while 0xff and 0xfe both give 6. Those
    // three cells are the ones reported as clamped.
    write_file(dir.file("init.pgm"), p5(2, 3, std::string("\xff\x00\xff\x54\xfe\x2a", 6)));
    FilterBank bank = three_filters();
    Parameters params = set_up_parameters(dir.file("init.pgm"));
    params.greylevel = 6;
    Image image;
    ConsoleCapture console;
    prepare_synthesis(bank, image, params);
    std::string text = console.take();
    EXPECT_EQ(image.data.cells, (std::vector<int32_t>{5, 0, 5, 2, 5, 1}));
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the message comes before all other output.
    EXPECT_EQ(text.rfind("3 cells of the initial image lay outside the grey levels 0 ... 5 and were clamped into them.\n", 0), 0u)
        << text;
}

// The refresh recomputes only used filters; the recount restores the counts.
TEST(PrepareSynthesis, RefreshAndRecount) {
    FilterBank bank = three_filters();
    Parameters params = set_up_parameters("n");
    Image image;
    {
        ConsoleCapture console;
        prepare_synthesis(bank, image, params);
    }
    std::vector<float> unused_before = bank.filters[2].response.data.cells;
    std::vector<float> counts_before = bank.filters[1].syn_hist;
    // Moves one pixel to another valid level; adding 5 further down completes a full turn of 8 and
    // restores it, for example 6 to 1 and back to 6.
    image.data[3][4] = (image.data[3][4] + 3) % 8;
    refresh_responses(bank, image);
    EXPECT_EQ(bank.filters[2].response.data.cells, unused_before);
    EXPECT_EQ(bank.filters[0].response.data[3][4], image.data[3][4]);
    image.data[3][4] = (image.data[3][4] + 5) % 8;
    refresh_responses(bank, image);
    // The false counts make sure that the recount starts from zero rather than adding to what is
    // there. The earlier counts can return only because the image and its responses are back in
    // their first state.
    bank.filters[1].syn_hist.assign(9, 99.0f);
    EXPECT_EQ(count_synthesized_histograms(bank), 0);
    EXPECT_EQ(bank.filters[1].syn_hist, counts_before);
}
