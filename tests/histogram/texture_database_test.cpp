// The texture database: layout by bin_offset, the printed paths, rebuilding
// and release, and the textures that cannot be loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "histogram/targets.h"
#include "histogram/texture_database.h"
#include "histogram_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Three intensity filters of 10, 20 and 30 unit bins starting at 0, 0 and -5:
// each texture gives each filter a different histogram.
FilterBank three_filter_bank() {
    std::vector<Filter> filters;
    const int32_t bins[] = {10, 20, 30};
    // Each filter starts at its own grey level, so one pixel lands in different bins: level 7
    // belongs to bin 7 of the second filter but, with the start at -5, to bin 12 of the third.
    const float start[] = {0.0f, 0.0f, -5.0f};
    for (int f = 0; f < 3; ++f) {
        Filter filter = intensity_filter(bins[f]);
        // The unit has to agree with the marks set on the next line, which lie exactly 1 apart.
        filter.unit = 1.0f;
        for (int32_t k = 0; k < bins[f]; ++k) filter.mark[k] = start[f] + static_cast<float>(k);
        filters.push_back(filter);
    }
    return make_bank(filters);
}

// Writes the cells as a plain PGM of one row and as many columns as there are cells, making the
// folders on the way, and hands the path back so that a test can write a texture and list it in
// one step.
std::string write_texture(const std::string& path, const std::vector<int32_t>& cells) {
    const auto parent = std::filesystem::path(path).parent_path();
    // A bare file name such as "top.pgm" has an empty parent path, so there is no folder to make.
    if (!parent.empty()) std::filesystem::create_directories(parent);
    write_file(path, plain_pgm(1, static_cast<int32_t>(cells.size()), cells));
    return path;
}

}  // namespace

TEST(TextureDatabase, EachEntryHoldsEveryFiltersHistogramAtItsBinOffset) {
    TempDir dir;
    std::string a = write_texture(dir.file("a.pgm"), {1, 2, 2, 12});
    std::string b = write_texture(dir.file("b.pgm"), {0, 7, 7, 7, 25});
    Parameters params = texture_params({a, b});
    // These three values are set only to be found again in the database after the build.
    params.hist_mark_file = "marks.txt";
    params.seg_window = 4;
    params.seed_pixel_para1 = 6;
    FilterBank bank = three_filter_bank();
    // 10 + 20 + 30 bins put the filters at offsets 0, 10 and 30 of each entry's histogram; the
    // index sums further down rely on this.
    ASSERT_EQ(bank.total_bins, 60);

    TextureDatabase database;
    ConsoleCapture console;
    EXPECT_EQ(build_texture_database(params, bank, database), 0);
    // The progress lines are dropped here, as the tests on paths look at their text.
    console.take();
    ASSERT_EQ(database.count, 2);
    EXPECT_EQ(database.hist_mark_file, "marks.txt");
    EXPECT_EQ(database.seg_window, 4);
    EXPECT_EQ(database.seed_pixel_para1, 6);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TextureEntry& entry = database.entries[static_cast<size_t>(i)];
        EXPECT_EQ(entry.texture_image, params.texture_image[static_cast<size_t>(i)]);
        EXPECT_EQ(entry.texture_name2, "second-" + std::to_string(i));
        EXPECT_EQ(entry.texture_name3, "third-" + std::to_string(i));
        ASSERT_EQ(entry.hist.size(), 60u);
        // The texture's histograms, counted again on their own.
        std::vector<int32_t> cells = i == 0 ? std::vector<int32_t>{1, 2, 2, 12} : std::vector<int32_t>{0, 7, 7, 7, 25};
        Image image = make_image(1, static_cast<int32_t>(cells.size()), cells);
        // A bank of its own keeps this recount away from the target_hist of the bank used in the
        // build, which is checked after the loop.
        FilterBank alone = three_filter_bank();
        ConsoleCapture quiet;
        compute_histograms(alone, image);
        quiet.take();
        std::vector<float> expected;
        // Joining the filters in bank order gives the same layout as writing each at its offset,
        // because the offsets are running sums of the bin counts.
        for (const Filter& f : alone.filters) expected.insert(expected.end(), f.target_hist.begin(), f.target_hist.end());
        EXPECT_EQ(entry.hist, expected);
        // The second filter at 10 ... 29: texture a has grey level 12 in its bin 12.
        if (i == 0) {
            // One cell of four holds 12, hence 1 / 4 = 0.25 at index 22.
            EXPECT_EQ(entry.hist[10 + 12], 0.25f);
            EXPECT_EQ(entry.hist[9], 0.25f);  // the first filter clamps 12 into its last bin
        }
    }
    // The last texture's histograms stay in target_hist.
    EXPECT_EQ(bank.filters[2].target_hist[5 + 7], 0.6f);

    // A second build releases and rebuilds; a release of an empty database does nothing.
    params.texture_count = 1;
    // Both paths are still listed, yet only the first is to be used: the count decides, not the
    // length of the list. The same database goes in again without a release by the caller.
    ConsoleCapture again;
    build_texture_database(params, bank, database);
    again.take();
    EXPECT_EQ(database.count, 1);
    release_texture_database(database);
    EXPECT_EQ(database.count, 0);
    EXPECT_TRUE(database.entries.empty());
    // Released twice in a row, so the second call meets a database that is already empty.
    release_texture_database(database);
    EXPECT_EQ(database.count, 0);
}

// Runs in the temporary folder, so that relative paths can be loaded.
class DatabasePaths : public testing::Test {
protected:
    // The working folder belongs to the whole process, so the old one is remembered before the
    // change and put back in TearDown, which runs before the member dir is destroyed.
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    // Builds into the fixture's own database, so that a test can read prefix_length afterwards and
    // a second call in the same test rebuilds over the first. Returns everything printed to the
    // console.
    std::string build(const std::vector<std::string>& textures) {
        Parameters params = texture_params(textures);
        ConsoleCapture console;
        build_texture_database(params, bank, database);
        return console.take();
    }
    TempDir dir;
    std::filesystem::path previous;
    FilterBank bank = make_bank({intensity_filter(2)});
    TextureDatabase database;
};

TEST_F(DatabasePaths, PathsPrintFromTheFirstTexturesDirectoryLength) {
    const std::string root = dir.path().string();
    std::string a = write_texture(root + "/data/tex/a.pgm", {1});
    std::string b = write_texture(root + "/data/texture2/b.pgm", {2});
    std::string lines = build({a, b});
    // The prefix ends after the last slash of the first path. "/data/tex/" adds 10 characters to
    // the root.
    EXPECT_EQ(database.prefix_length, static_cast<int32_t>(root.size() + std::string("/data/tex/").size()));
    EXPECT_NE(lines.find("Calculating histograms of a.pgm ... \n"), std::string::npos) << lines;
    // The prefix is cut by length alone, without comparing text: dropping root and 10 characters
    // from "/data/texture2/b.pgm" takes "/data/text" away and leaves "ure2/b.pgm".
    EXPECT_NE(lines.find("Calculating histograms of ure2/b.pgm ... \n"), std::string::npos) << lines;

    write_texture("data/x.pgm", {3});
    lines = build({"data/x.pgm", "data/tex/a.pgm"});
    // "data/" has 5 characters, and cutting 5 from "data/tex/a.pgm", written above, leaves
    // "tex/a.pgm".
    EXPECT_EQ(database.prefix_length, 5);
    EXPECT_NE(lines.find("Calculating histograms of x.pgm ... \n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Calculating histograms of tex/a.pgm ... \n"), std::string::npos) << lines;
}

TEST_F(DatabasePaths, APathWithoutADirectoryPrintsEveryPathWhole) {
    write_texture("top.pgm", {3});
    write_texture("data/x.pgm", {3});
    std::string lines = build({"top.pgm", "data/x.pgm"});
    EXPECT_EQ(database.prefix_length, 0);
    // Position 0 rather than merely present: the line of the first texture is the very first
    // output.
    EXPECT_EQ(lines.find("Calculating histograms of top.pgm ... \n"), 0u) << lines;
    EXPECT_NE(lines.find("Calculating histograms of data/x.pgm ... \n"), std::string::npos) << lines;
}

TEST_F(DatabasePaths, APathShorterThanThePrefixPrintsEmptyRatherThanPastItsEnd) {
    std::string a = write_texture(dir.file("data/tex/a.pgm"), {1});
    write_texture("x.pgm", {3});
    // The prefix of the first path includes at least "data/tex/", so it is longer than the five
    // characters of "x.pgm". Nothing of that path remains, which leaves two spaces side by side in
    // the printed line.
    std::string lines = build({a, "x.pgm"});
    EXPECT_EQ(database.count, 2);
    EXPECT_NE(lines.find("Calculating histograms of  ... \n"), std::string::npos) << lines;
}

TEST(TextureDatabase, ATextureThatCannotBeLoadedIsLeftOut) {
    TempDir dir;
    std::string missing = dir.file("missing.pgm");
    std::string good = write_texture(dir.file("kept/good.pgm"), {1, 1});
    Parameters params = texture_params({missing, good});
    FilterBank bank = make_bank({intensity_filter(2)});
    bank.filters[0].unit = 1.0f;
    TextureDatabase database;
    ConsoleCapture console;
    // The failure is reported twice, once on stderr about the file and once on the console about
    // the texture, so both streams are captured.
    testing::internal::CaptureStderr();
    build_texture_database(params, bank, database);
    std::string errors = testing::internal::GetCapturedStderr();
    std::string lines = console.take();
    ASSERT_EQ(database.count, 1);
    EXPECT_EQ(database.entries[0].texture_image, good);
    // The kept texture moves up to entry 0 but keeps the names of its place in the parameter list,
    // which is 1.
    EXPECT_EQ(database.entries[0].texture_name2, "second-1");
    // Both cells hold level 1, so the whole weight is in the second bin.
    EXPECT_EQ(database.entries[0].hist, (std::vector<float>{0.0f, 1.0f}));
    // The prefix comes from the first texture kept.
    EXPECT_EQ(database.prefix_length, static_cast<int32_t>(good.size() - std::string("good.pgm").size()));
    // Taking the text up to and including the first line feed shows that the notice comes before
    // any progress line.
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
              "Texture '" + missing + "' could not be loaded or holds no pixel: it is left out of the texture database.\n");
    EXPECT_NE(lines.find("Calculating histograms of good.pgm ... \n"), std::string::npos) << lines;
    EXPECT_EQ(errors, "Cannot open file '" + missing + "'\n");
}

TEST(TextureDatabase, NoTexturesLeaveItEmptyQuietAndTheTargetsAlone) {
    Parameters params = texture_params({});
    FilterBank bank = make_bank({intensity_filter(2)});
    // Values set beforehand show that an empty list leaves the targets as they were instead of
    // clearing them.
    bank.filters[0].target_hist = {0.3f, 0.7f};
    TextureDatabase database;
    ConsoleCapture console;
    // Having no textures is no failure, so the status is still 0.
    EXPECT_EQ(build_texture_database(params, bank, database), 0);
    EXPECT_EQ(console.take(), "");
    EXPECT_EQ(database.count, 0);
    EXPECT_EQ(database.prefix_length, 0);
    EXPECT_EQ(bank.filters[0].target_hist, (std::vector<float>{0.3f, 0.7f}));
}
