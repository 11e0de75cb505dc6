// contrast-stretch in a whole run: off, the run is the same as without the
// keyword; on, the textures are stretched and every sequence image gets its
// view copy in the observed texture's grey values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "image/grey_range.h"
#include "image/pgm.h"
#include "tests/driver/run_fixture.h"

namespace {

// Drops as many bytes as the writer's own header has for this size, so rows and cols must be those
// of the image. Text shorter than the header makes substr throw.
std::string raster_of(const std::string& pgm, int rows, int cols) {
    return pgm.substr(written_pgm_header(rows, cols).size());
}

}  // namespace

TEST_F(RunFixture, ContrastStretchZeroKeepsEveryByteAndTheConsole) {
    const std::string plain_console = run(parameter_file("output-prefix a\n"));
    const std::string zero_console = run(parameter_file("output-prefix b\ncontrast-stretch 0\n"));
    int compared = 0;
    for (const std::string& name : outputs()) {
        // Only the files of the first run are walked; each is compared with its partner, so a_x is
        // read against b_x.
        if (name[0] != 'a') continue;
        EXPECT_EQ(read_file(name), read_file("b" + name.substr(1))) << name;
        ++compared;
    }
    // Guards against a loop that compared nothing and so passed.
    EXPECT_GT(compared, 5);
    EXPECT_EQ(outputs().size(), 2u * static_cast<size_t>(compared));  // no view copies
    std::string expected = plain_console;
    // The two consoles differ only in the prefix. Each quoted file name is rewritten first, then
    // the one line that echoes the prefix, which is 10 characters long.
    for (size_t at; (at = expected.find("'a_")) != std::string::npos;) expected.replace(at, 3, "'b_");
    expected.replace(expected.find("Prefix:\ta\n"), 10, "Prefix:\tb\n");
    EXPECT_EQ(zero_console, expected);
}

TEST_F(RunFixture, ContrastStretchWritesAViewCopyOfEverySequenceImage) {
    // The observed texture squeezed into 100 ... 139: five of 256 / 32 levels
    // without the stretch.
    std::vector<int> texture;
    // The remainder lies in 0 to 39, so in the first row i = 0 gives 100 and i = 3 gives 139.
    for (int i = 0; i < side * side; ++i) texture.push_back(100 + (i * 13 + i / side * 7) % 40);
    write_file("obs.pgm", pgm_bytes(side, side, texture));
    const std::string console = run(parameter_file("contrast-stretch 1\n"));
    EXPECT_NE(console.find("\tGrey range stretched to the 0.5 to 99.5 percentiles of each texture before "
                           "quantising.\nEnd of Parameters.\n"),
              std::string::npos);

    const std::set<int> observed_levels = [&] {
        std::set<int> levels;
        // Where char is signed, 224 would enter the set as -32 without the cast.
        for (char byte : raster_of(read_file("out_obs.pgm"), side, side)) levels.insert(static_cast<unsigned char>(byte));
        return levels;
    }();
    // After the stretch all eight levels occur, each written as level * 32, up to 7 * 32 = 224.
    EXPECT_EQ(observed_levels, (std::set<int>{0, 32, 64, 96, 128, 160, 192, 224}));

    Image observed;
    ASSERT_EQ(load_image("obs.pgm", observed), 0);
    // The range is worked out again from the unstretched texture, independently of the run's
    // files.
    const GreyRange range = percentile_grey_range(observed);
    for (int k : {0, 1}) {
        const std::string sequence = read_file("out_quelmar_syn_seq_" + std::to_string(k) + ".pgm");
        const std::string view = read_file("out_quelmar_syn_seq_" + std::to_string(k) + "_view.pgm");
        ASSERT_EQ(view.substr(0, written_pgm_header(side, side).size()), written_pgm_header(side, side));
        const std::string levels = raster_of(sequence, side, side);
        const std::string values = raster_of(view, side, side);
        ASSERT_EQ(values.size(), levels.size());
        for (size_t n = 0; n < levels.size(); ++n) {
            // Undoes the scaling of the sequence image: a byte of 224 is level 7, which the view
            // must show as a grey value of the original texture.
            const int level = static_cast<unsigned char>(levels[n]) / 32;
            ASSERT_EQ(static_cast<unsigned char>(values[n]), view_grey_value(level, range, 8)) << n;
            ASSERT_GE(static_cast<unsigned char>(values[n]), 100);
            ASSERT_LT(static_cast<unsigned char>(values[n]), 140);
        }
    }
}
