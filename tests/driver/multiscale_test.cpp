// Multiscale runs: the stages a file asks for, a whole pyramid with a grey
// refinement on an odd-sized fixture, the settings refused before any work,
// and --check's plan of every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "driver/multiscale_stages.h"
#include "driver/run.h"
#include "params/parameters.h"
#include "tests/driver/run_fixture.h"
#include "tests/support/command_runner.h"

namespace {

// Only the half sizes are filled in, as the level count depends on supports and not on
// coefficients. Sides are meant to be odd: 49 gives 24, and 2 * 24 + 1 is 49 again, while an even
// 4 would stand for 5.
Filter filter_of_side(int32_t side) {
    Filter filter;
    filter.half_rows = side / 2;
    filter.half_cols = side / 2;
    return filter;
}

// The shipped multiscale bank's supports: 1, gradients 3/5/9, LoG 5, 7/13/25/49, Gabor 7/13/25 (x12 each).
FilterBank multiscale_like_bank() {
    // Twelve listed sides and 3 * 12 more make 48 filters. At 32 pixels a side 47 of them fit; at
    // 16 only 34 do, which is less than the three quarters (36) that a level needs.
    FilterBank bank;
    std::vector<int32_t> sides = {1, 3, 3, 5, 5, 9, 9, 5, 7, 13, 25, 49};
    for (int32_t side : {7, 13, 25})
        for (int k = 0; k < 12; ++k) sides.push_back(side);
    for (int32_t side : sides) bank.filters.push_back(filter_of_side(side));
    bank.count = static_cast<int32_t>(bank.filters.size());
    return bank;
}

// The defaults go in first, because setting them later would overwrite the three values a case is
// about.
Parameters settings(int32_t levels, int32_t rows, int32_t cols) {
    Parameters p;
    set_default_parameters(p);
    p.pyramid_levels = levels;
    p.syn_rows = rows;
    p.syn_cols = cols;
    return p;
}

}  // namespace

TEST(MultiscaleStages, TheLevelsComeFromTheImagesAndTheBank) {
    const FilterBank bank = multiscale_like_bank();
    struct Case {
        int32_t levels, rows, cols, observed_rows, observed_cols, halvings;
    };
    // Sides are halved rounding up, so 5 x 7 goes to 3 x 4, 2 x 2 and 1 x 1, three halvings. A
    // count includes the full-size level, hence 3 levels are 2 halvings. For 100 x 300 the second
    // halving would leave 25 rows, which is refused for its size although 47 of the 48 filters are
    // no larger than that.
    for (const Case& c : {Case{0, 128, 128, 128, 128, 2},   // down to 32: every filter but the largest fits
                          Case{0, 256, 256, 128, 128, 2},   // the observed texture bounds it
                          Case{0, 512, 512, 512, 512, 4},
                          Case{0, 33, 31, 128, 128, 0},     // 16 a side is below the smallest level
                          Case{0, 100, 300, 300, 300, 1},   // the shorter side counts
                          Case{1, 128, 128, 128, 128, 0},   // a single scale
                          Case{3, 512, 512, 512, 512, 2},   // a count caps the levels
                          Case{3, 5, 7, 5, 7, 2},           // a count goes below the smallest level...
                          Case{9, 5, 7, 5, 7, 3}}) {        // ...until a side is 1
        SCOPED_TRACE(std::to_string(c.levels) + ": " + std::to_string(c.rows) + " x " + std::to_string(c.cols));
        EXPECT_EQ(pyramid_halvings(settings(c.levels, c.rows, c.cols), bank, c.observed_rows, c.observed_cols),
                  c.halvings);
    }
    // Three quarters of the filters must fit: the bank's Gabor filters of side 25 stop it at 32.
    FilterBank wide;
    // Sides 1, 41, 41 and 41: the four fit at 64, but at 32 only one in four does, so the halving
    // stops after one step.
    for (int k = 0; k < 4; ++k) wide.filters.push_back(filter_of_side(k == 0 ? 1 : 41));
    EXPECT_EQ(pyramid_halvings(settings(0, 128, 128), wide, 128, 128), 1);
}

TEST(MultiscaleStages, EachStageHasItsSizeGreyLevelsAndSchedule) {
    Parameters file = settings(0, 33, 31);
    file.pyramid_sweeps = 6;
    file.pyramid_temp = 10.0f;
    file.grey_refine_levels = 32;
    file.grey_refine_sweeps = 1;
    file.grey_refine_temp = 2.0f;
    file.init_image = "other.pgm";
    // Two halvings make three levels, and the grey refinement adds a fourth stage. Stages run from
    // coarse to fine, so index k holds level 2 - k, and 33 x 31 becomes 17 x 16 and then 9 x 8.
    const std::vector<SynthesisStage> stages = plan_stages(file, 2, 33, 31);
    ASSERT_EQ(stages.size(), 4u);
    const std::vector<std::string> names = {"level 2", "level 1", "level 0", "grey 32"};
    for (size_t k = 0; k < stages.size(); ++k) EXPECT_EQ(stages[k].name, names[k]);
    EXPECT_EQ(stages[0].rows, 9);
    EXPECT_EQ(stages[0].cols, 8);
    EXPECT_EQ(stages[1].rows, 17);
    EXPECT_EQ(stages[3].greylevel, 32);

    // A synthesized image with 4 or 16 times the observed pixels takes 3/4 of the sweeps once or twice.
    file.pyramid_sweeps = 6;
    // 254 x 254 is about 3.94 times the observed 128 x 128, just short of the first cut, so 6
    // sweeps stay. At 256 the factor is 4 and 6 * 3/4 = 4.5 is taken as 5; at 512 it is 16 and the
    // second cut leaves 4.
    for (const auto& [side, sweeps] : {std::pair{128, 6}, std::pair{254, 6}, std::pair{256, 5}, std::pair{512, 4}}) {
        Parameters large = settings(0, side, side);
        large.pyramid_sweeps = 6;
        const std::vector<SynthesisStage> levels = plan_stages(large, 2, 128, 128);
        // Index 0 is left out because the coarsest level follows the file's own schedule and not
        // the refinement's sweeps.
        EXPECT_EQ(levels[1].sweeps, sweeps) << side;
        EXPECT_EQ(levels[2].sweeps, sweeps) << side;
    }

    const Parameters coarsest = stage_parameters(file, stages, 0);
    EXPECT_EQ(coarsest.texture_halvings, 2);
    EXPECT_EQ(coarsest.max_sweeps, file.max_sweeps);  // the file's schedule
    EXPECT_EQ(coarsest.start_temp, file.start_temp);
    EXPECT_EQ(coarsest.init_image, "c");  // the file halved is put in its place

    const Parameters finer = stage_parameters(file, stages, 1);
    EXPECT_EQ(finer.syn_rows, 17);
    EXPECT_EQ(finer.texture_halvings, 1);
    // max_sweeps is the number of the last sweep, counted from 0, so the 6 sweeps asked for are
    // stored as 5.
    EXPECT_EQ(finer.max_sweeps, 5);
    EXPECT_EQ(finer.start_temp, 10.0f);
    // The factor is about 1.585, and five divisions by it take 10 down to 1. The cast rounds the
    // expected value to float as the field does; an exact comparison with the double would fail.
    EXPECT_EQ(finer.start_cooling, static_cast<float>(std::pow(10.0, 1.0 / 5.0)));  // 10 -> floor 1 in 5 steps
    EXPECT_EQ(finer.check_every, 5);  // the first and the last sweep
    EXPECT_EQ(finer.precool, 0);

    const Parameters grey = stage_parameters(file, stages, 3);
    EXPECT_EQ(grey.greylevel, 32);
    EXPECT_EQ(grey.texture_halvings, 0);
    // One sweep is sweep 0 alone. There is no step between sweeps to cool over, so the cooling
    // factor has to be the neutral 1 and not a root taken over zero steps.
    EXPECT_EQ(grey.max_sweeps, 0);
    EXPECT_EQ(grey.start_cooling, 1.0f);
}

TEST(MultiscaleStages, AStageStartsFromTheResultBefore) {
    Image previous;
    previous.rows = 2;
    previous.cols = 3;
    previous.data = alloc_grid<int32_t>(2, 3);
    // Cells are stored row by row: 0 1 2 is the upper row and 3 4 7 the lower.
    previous.data.cells = {0, 1, 2, 3, 4, 7};
    SynthesisStage finer;
    finer.rows = 3;
    finer.cols = 5;
    finer.greylevel = 8;
    // Each cell is repeated in both directions, so pixel (r, c) takes cell (r / 2, c / 2). With
    // odd sides the last row and column have no partner: the 2 and the 7 appear once in their
    // rows, and the lower row is not doubled.
    EXPECT_EQ(stage_start(previous, 8, finer).data.cells,
              (std::vector<int32_t>{0, 0, 1, 1, 2, 0, 0, 1, 1, 2, 3, 3, 4, 4, 7}));
    SynthesisStage grey;
    grey.rows = 2;
    grey.cols = 3;
    grey.greylevel = 32;
    grey.grey_refinement = true;
    // Going from 8 to 32 levels, each old level covers four new ones and v becomes 4 * v + 2, so 0
    // gives 2 and 7 gives 30.
    const Image start = stage_start(previous, 8, grey);
    EXPECT_EQ(start.rows, 2);
    EXPECT_EQ(start.cols, 3);
    EXPECT_EQ(start.data.cells, (std::vector<int32_t>{2, 6, 10, 14, 18, 30}));  // the same cells, each at its centre
}

// The empty subclass gives these tests a suite name of their own while the set-up stays that of
// RunFixture.
class MultiscaleRun : public RunFixture {};

// Only the length of the expected header is used here; the caller compares the bytes. A file
// shorter than the header yields a shorter string, so the comparison fails without an exception.
std::string header_of(const std::string& name, int rows, int cols) {
    return read_file(name).substr(0, written_pgm_header(rows, cols).size());
}

TEST_F(MultiscaleRun, APyramidWithAGreyRefinementOnAnOddSize) {
    const std::string path =
        parameter_file("synthesize-image 33 31 n 0\npyramid-para 2 2 10\ngrey-refine-para 16 2 3\ncontrast-stretch 1\n");
    RunOptions options;
    options.quiet = true;
    ::RunResult result;
    testing::internal::CaptureStdout();
    const RunStatus status = run_synthesis(path, options, &result, nullptr);
    // The capture is ended before the assertion, which may leave the test early; a capture left
    // open would break the next test that starts one.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, RunStatus::completed);

    ASSERT_EQ(result.stages.size(), 3u);
    EXPECT_EQ(result.stages[0].name, "level 1");
    EXPECT_EQ(result.stages[0].rows, 17);
    EXPECT_EQ(result.stages[0].cols, 16);
    EXPECT_EQ(result.stages[0].sweeps, 5);  // the file's 4 + 1
    EXPECT_EQ(result.stages[1].name, "level 0");
    EXPECT_EQ(result.stages[1].sweeps, 2);
    EXPECT_EQ(result.stages[2].name, "grey 16");
    EXPECT_EQ(result.stages[2].greylevel, 16);
    // The host's image is the last one of the sequence, at 16 grey levels.
    ASSERT_EQ(result.rows, 33);
    ASSERT_EQ(result.cols, 31);
    for (int32_t level : result.grey_levels) ASSERT_TRUE(level >= 0 && level < 16) << level;

    // The observed and the synthesized image are halved from their own sizes, so at level 1 one is
    // 16 x 16 and the other 17 x 16.
    EXPECT_EQ(header_of("out_obs_level_1.pgm", 16, 16), written_pgm_header(16, 16));
    EXPECT_EQ(header_of("out_quelmar_syn_level_1.pgm", 17, 16), written_pgm_header(17, 16));
    EXPECT_EQ(header_of("out_quelmar_syn_level_1_view.pgm", 17, 16), written_pgm_header(17, 16));
    EXPECT_EQ(header_of("out_quelmar_syn_level_0.pgm", 33, 31), written_pgm_header(33, 31));
    EXPECT_EQ(header_of("out_syn_init.pgm", 17, 16), written_pgm_header(17, 16));
    // The later image of the sequence continues at the last stage's size and grey levels.
    const std::string later = read_file("out_quelmar_syn_seq_1.pgm");
    const size_t header = written_pgm_header(33, 31).size();
    ASSERT_EQ(later.substr(0, header), written_pgm_header(33, 31));
    // Sixteen levels are written 256 / 16 = 16 grey values apart, so a pixel with a remainder
    // would show another scale.
    for (size_t k = header; k < later.size(); ++k) ASSERT_EQ(static_cast<unsigned char>(later[k]) % 16, 0);
    // The host's view is the view file's: the texture's grey values from 16 levels, not from the file's 8.
    const std::string view = read_file("out_quelmar_syn_seq_1_view.pgm");
    // Equal sizes are asserted first, which keeps the index into the file within bounds in the
    // loop below. The cast there is needed because char may be signed, and values from 128 up
    // would then compare as negative.
    ASSERT_EQ(view.size(), header + result.view.size());
    for (size_t k = 0; k < result.view.size(); ++k)
        ASSERT_EQ(static_cast<unsigned char>(view[header + k]), result.view[k]) << "pixel " << k;

    // The error history: one line per check, the stage named, the sweeps numbered across the run.
    const std::string history = read_file("out_quelmar_syn_Err.dat");
    EXPECT_EQ(history.find("0 with max_error"), 0u);
    EXPECT_EQ(count_of(history, "stage level 1\n"), 3);  // sweeps 0, 2, 4 of the check interval 2
    EXPECT_EQ(count_of(history, "stage level 0\n"), 2);  // the refinement's first and last sweep
    // The coarsest level takes sweeps 0 to 4, so level 0 starts at 5 and, after its two sweeps,
    // the grey refinement at 7.
    EXPECT_NE(history.find("5 with max_error"), std::string::npos);
    EXPECT_EQ(count_of(history, "stage grey 16\n"), 5);  // 2, then 3 of the later image with the file's schedule
    // The stages' checks add up: 3 for level 1, 2 for level 0 and 5 under the grey stage's name.
    EXPECT_EQ(result.errors.size(), 10u);
    EXPECT_NE(history.find("\n7 with max_error"), std::string::npos);
}

TEST_F(MultiscaleRun, CombinationsNoRunCanUseAreRefusedBeforeAnyWork) {
    // This file has to exist, so that the last case is refused for its 4 x 4 size and not for
    // failing to open. No mask.pgm is written: the mask cases must be refused for the combination
    // before the mask is looked for.
    write_file("init.pgm", pgm_bytes(4, 4, std::vector<int>(16, 0)));
    struct Case {
        std::string extra;
        std::string message;
    };
    // A first value of 0 in pyramid-para leaves the number of levels to the images and the bank,
    // and it still counts as a pyramid, so a mask is refused with it as well as with 2.
    const std::vector<Case> cases = {
        {"pyramid-para -1 2 10\n", "The levels of the pyramid (keyword \"pyramid-para\", first value) are -1"},
        {"pyramid-para 0 0 10\n", "The sweeps of a finer level's refinement (keyword \"pyramid-para\", second value) "
                                  "are 0; they must lie in 1 ... 100000."},
        {"pyramid-para 0 3 -1\n", "third value) is -1; it must be a positive number."},
        {"grey-refine-para 8 2 2\n", "The grey levels of the grey refinement (keyword \"grey-refine-para\", first "
                                     "value) are 8; they must lie above the run's 8"},
        {"grey-refine-para 300 2 2\n", "are 300; they must lie above"},
        {"grey-refine-para 16 2 0\n", "The start temperature of the grey refinement"},
        {"grey-refine-para 16 2 2 16\n", "The block of the grey refinement's updates (keyword \"grey-refine-para\", "
                                         "fourth value) is 16 levels; give 0 to weigh every level, or 2 ... 15"},
        {"greylevel 4\ngrey-refine-para 8 2 2 4\n", "with more than 8 grey levels in the refinement"},
        {"grey-refine-para 16 2 2 8\nsweep-form 1\n", "cannot be used with the sweep over sets"},
        {"pyramid-para 2 2 10\nquelmar-mask-para mask.pgm init.pgm 1\n",
         "A mask (keyword \"quelmar-mask-para\") cannot be used with a pyramid (keyword \"pyramid-para\")"},
        {"pyramid-para 0 2 10\nquelmar-mask-para mask.pgm init.pgm 1\n", "cannot be used with a pyramid"},
        {"pyramid-para 2 2 10\nsynthesize-image 32 32 init.pgm 0\n",
         "The initial image 'init.pgm' is 4 x 4, not the synthesized size 32 x 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // The fixture's own result type, with the console text and whether the run ended in a
        // fatal error; the driver's type of the same name is ::RunResult.
        const RunFixture::RunResult result = run_result(parameter_file(c.extra));
        EXPECT_TRUE(result.fatal);
        EXPECT_NE(result.console.find(c.message), std::string::npos) << result.console;
        EXPECT_TRUE(outputs().empty());
    }
}

// One sweep at 32 levels in blocks of 8 from the 8-level result: every
// pixel ends in the block of the level it started from, blocks from 0 where
// row + col is even, from 4 where it is odd (the first sweep's partitions).
TEST_F(MultiscaleRun, AGreyRefinementInBlocksDrawsEveryPixelWithinTheBlockOfItsStart) {
    // Without a pyramid the only level is still written as level 0, which gives the test the
    // refinement's starting image beside its result.
    const std::string console = run(parameter_file("grey-refine-para 32 1 2 8\nquelmar-seq-para 1 0\n"));
    EXPECT_NE(console.find("Grey refinement: 32 grey levels, 1 sweeps from temperature 2; each update weighs the "
                           "block of 8 levels that holds the pixel's own.\n"),
              std::string::npos);
    const std::string coarse = read_file("out_quelmar_syn_level_0.pgm");
    const std::string fine = read_file("out_quelmar_syn_seq_0.pgm");
    const size_t header = written_pgm_header(side, side).size();
    ASSERT_EQ(coarse.size(), header + side * side);
    ASSERT_EQ(fine.size(), coarse.size());
    int moved = 0;
    for (int k = 0; k < side * side; ++k) {
        // A byte of the 8-level image is 32 times its level, and the refinement starts at the
        // centre of that level's four finer ones: byte 96 is level 3, which starts at 14.
        const int start = 4 * (static_cast<unsigned char>(coarse[header + k]) / 32) + 2;
        const int level = static_cast<unsigned char>(fine[header + k]) / 8;
        const int shift = (k / side + k % side) % 2 == 1 ? 4 : 0;
        // Start 14 lies in block 8 ... 15 where row + col is even and in 12 ... 19 where it is
        // odd. Start 2 on an odd pixel gives -4, a block cut off at the scale's lower end, so the
        // check below raises the bound to 0.
        const int first = (start + shift) / 8 * 8 - shift;
        ASSERT_GE(level, std::max(first, 0)) << "pixel " << k << " from " << start;
        ASSERT_LT(level, first + 8) << "pixel " << k << " from " << start;
        moved += level != start;
    }
    // The block bounds alone would also hold if no pixel had changed, so more than a quarter must
    // have left their start.
    EXPECT_GT(moved, side * side / 4);
}

TEST_F(MultiscaleRun, AnInitialImageFileIsHalvedForTheCoarsestLevel) {
    std::vector<int> cells;
    // i % 32 is the column, so the left half is black and the right half white. The edge at column
    // 16 falls between two pairs of columns, and halving mixes no pixels across it.
    for (int i = 0; i < 32 * 32; ++i) cells.push_back(i % 32 < 16 ? 0 : 255);
    write_file("init.pgm", pgm_bytes(32, 32, cells));
    run(parameter_file("synthesize-image 32 32 init.pgm 0\npyramid-para 2 1 1\n"));
    const std::string start = read_file("out_syn_init.pgm");
    const size_t header = written_pgm_header(16, 16).size();
    ASSERT_EQ(start.substr(0, header), written_pgm_header(16, 16));
    EXPECT_EQ(static_cast<unsigned char>(start[header]), 0);
    // Column 15 of the halved row lies in the white half: 255 is the top one of 8 levels, 7,
    // written as 7 * 32 = 224.
    EXPECT_EQ(static_cast<unsigned char>(start[header + 15]), 7 * 32);
}

TEST_F(MultiscaleRun, AGreyRefinementAloneTakesAMaskOnItsFirstStage) {
    std::vector<int> mask(32 * 32, 0);
    // Index 33 in a 32-wide image is row 1, column 1, so the mask marks the first two pixels of
    // the diagonal.
    mask[0] = mask[33] = 1;
    write_file("mask.pgm", plain_pgm(32, 32, mask));
    write_file("init.pgm", plain_pgm(32, 32, std::vector<int>(32 * 32, 5)));
    run(parameter_file("synthesize-image 32 32 c 0\nquelmar-mask-para mask.pgm init.pgm 1\n"
                       "grey-refine-para 16 1 1\nquelmar-seq-para 1 0\n"));
    const std::string start = read_file("out_syn_init.pgm");
    const size_t header = written_pgm_header(32, 32).size();
    ASSERT_EQ(start.substr(0, header), written_pgm_header(32, 32));
    // The plain file's 5 is taken as a grey level and written as 5 * 32 = 160; read as a grey
    // value it would fall into level 0. Only masked pixels take it, and the unmasked neighbour
    // keeps the 0 of the "c" start.
    EXPECT_EQ(static_cast<unsigned char>(start[header]), 5 * 32);
    EXPECT_EQ(static_cast<unsigned char>(start[header + 1]), 0);
    EXPECT_EQ(static_cast<unsigned char>(start[header + 33]), 5 * 32);
    EXPECT_EQ(header_of("out_syn_mask.pgm", 32, 32), written_pgm_header(32, 32));
}

TEST_F(MultiscaleRun, CheckShowsThePlanOfEveryStageAndWritesNothing) {
    // The returned path is not needed, because the command below names the file as run.txt
    // relative to the current folder.
    parameter_file("synthesize-image 33 31 n 0\npyramid-para 2 2 10\ngrey-refine-para 16 2 3\n");
    const CommandResult o = run_command(std::filesystem::current_path(), {"--check", "run.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Spatial pyramid: at most 2 levels; each finer level refined by 2 sweeps from temperature 10."),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Grey refinement: 16 grey levels, 2 sweeps from temperature 3."), std::string::npos);
    // The search position moves forward with each piece found, so the pieces must appear in this
    // order and each stage's figures after its own heading. With 2 sweeps there is one cooling
    // step, hence a cooling factor of 10 from temperature 10 to floor 1.
    size_t at = 0;
    for (const char* piece : {"Multiscale synthesis in 3 stages: level 1 (17 x 16, 8 grey levels), level 0 (33 x 31, "
                              "8 grey levels), grey 16 (33 x 31, 16 grey levels).",
                              "The plan of stage level 1:", "Sweeps at most:\t5, an error check every 2",
                              "Synthesized image:\t17 x 16 pixels", "The plan of stage level 0:",
                              "start temperature 10, cooling 10, floor 1", "The plan of stage grey 16:",
                              "Grey levels:\t16", "Time at most of every stage together:", "Check done"}) {
        at = o.out.find(piece, at);
        // Fatal, since a search that starts from npos finds nothing and would report each later
        // piece as absent too.
        ASSERT_NE(at, std::string::npos) << piece << "\n" << o.out;
    }
    EXPECT_TRUE(outputs().empty());
}
