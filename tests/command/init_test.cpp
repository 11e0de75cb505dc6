// dorvane init: the options, the files it writes, and that they run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command/init_parameter_file.h"
#include "filters/filter_bank.h"
#include "params/parameters.h"
#include "tests/support/command_runner.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string gravel = source_path("examples/textures/gravel.pgm");

// init in-process, with the shipped bank of the source tree.
int init_into(InitSettings settings, std::string* err = nullptr) {
    // The settings arrive by value, so pointing the bank at the source tree leaves the caller's
    // object as it was, and a test can go on using it.
    settings.shipped_filters = source_path("examples/filters");
    // Both captures stay open until fetched, and GoogleTest allows one capture per stream at a
    // time. They are therefore closed right after the call, before anything can return, so that a
    // test may call this helper several times.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = write_init_files(settings);
    testing::internal::GetCapturedStdout();
    // Standard output is dropped, but the error text is kept and handed out through err. It
    // replaces what err held, so a test can pass one string to several calls and read just the
    // latest message. With a null err the text is discarded.
    const std::string errors = testing::internal::GetCapturedStderr();
    if (err) *err = errors;
    return status;
}

// Sets the two required names and leaves the other fields at the defaults of InitSettings. The
// tests lean on that: what they do not set afterwards shows what init does by default.
InitSettings settings_for(const std::string& texture, const std::string& parameter_file) {
    InitSettings settings;
    settings.texture = texture;
    settings.parameter_file = parameter_file;
    return settings;
}

}  // namespace

// Parses argument lists without touching the disk, so t.pgm need not exist. The first list mixes
// positional names with options on purpose: the texture comes before --size and the parameter file
// after its value, and the two must still land in their own fields.
TEST(InitArguments, OptionsAndUsageErrors) {
    InitSettings s;
    std::string error;
    ASSERT_TRUE(parse_init_arguments({"t.pgm", "--size", "64x96", "p.txt", "--greylevels", "16", "--seed", "-3",
                                      "--best", "--force"},
                                     s, error))
        << error;
    EXPECT_EQ(s.texture, "t.pgm");
    EXPECT_EQ(s.parameter_file, "p.txt");
    // A size is rows first, then columns: 64x96 means 64 rows of 96 samples. The two numbers
    // differ so that swapping them would fail here.
    EXPECT_EQ(s.rows, 64);
    EXPECT_EQ(s.cols, 96);
    EXPECT_EQ(s.greylevel, 16);
    // The word after --seed is taken as its value even though it begins with '-', so -3 is not
    // mistaken for an option.
    EXPECT_EQ(s.seed, -3);
    EXPECT_EQ(s.effort, InitEffort::best);
    EXPECT_TRUE(s.force);

    // A fresh object, so nothing carries over from the first parse. A size with one number is
    // square, 40 giving 40 rows and 40 columns, and the grey levels left out of the list come out
    // as the default 8.
    InitSettings square;
    ASSERT_TRUE(parse_init_arguments({"t.pgm", "p.txt", "--size", "40", "--quick"}, square, error));
    EXPECT_EQ(square.rows, 40);
    EXPECT_EQ(square.cols, 40);
    EXPECT_EQ(square.effort, InitEffort::quick);
    EXPECT_EQ(square.greylevel, 8);

    // Each list must be refused by the parser itself, before any file is looked at. They cover a
    // missing or surplus name, a missing value, sizes with a zero or absent side or too many
    // samples, numbers of the wrong form, options that contradict each other and an unknown
    // option. For the block of 32, the default 8 grey levels are refined to 4 x 8 = 32, so one
    // block would span the whole range; with 16 grey levels the refinement has 64 and the same
    // block is accepted in a later test.
    const std::vector<std::vector<std::string>> refused = {
        {"t.pgm"},
        {"t.pgm", "p.txt", "extra"},
        {"t.pgm", "p.txt", "--size"},
        {"t.pgm", "p.txt", "--size", "0x5"},
        {"t.pgm", "p.txt", "--size", "12x"},
        {"t.pgm", "p.txt", "--size", "20000x20000"},
        {"t.pgm", "p.txt", "--greylevels", "12"},
        {"t.pgm", "p.txt", "--greylevels", "8.0"},
        {"t.pgm", "p.txt", "--seed", "x"},
        {"t.pgm", "p.txt", "--quick", "--best"},
        {"t.pgm", "p.txt", "--fast"},
        {"t.pgm", "p.txt", "--grey-block", "1"},
        {"t.pgm", "p.txt", "--grey-block", "32"},  // the refinement's 32 levels at 8
        {"t.pgm", "p.txt", "--no-grey-refinement", "--grey-refinement"},
    };
    for (const std::vector<std::string>& args : refused) {
        InitSettings r;
        // Cleared for each list; otherwise the message of the previous refusal would satisfy the
        // check that this one explains itself.
        error.clear();
        EXPECT_FALSE(parse_init_arguments(args, r, error)) << args.back();
        EXPECT_FALSE(error.empty()) << args.back();
    }
}

TEST(InitFiles, TheParameterFileNamesEverythingByAbsolutePaths) {
    TempDir dir;
    InitSettings settings = settings_for(gravel, dir.file("gravel.txt"));
    // The values differ from the defaults, and rows differ from columns, so a setting that is
    // dropped or swapped on its way into the file shows up when the file is read back.
    settings.greylevel = 16;
    settings.rows = 40;
    settings.cols = 56;
    settings.seed = 99;
    ASSERT_EQ(init_into(settings), 0);

    Parameters p;
    // The file is checked through the run's own reader instead of by its text, so the test holds
    // for any layout that reader understands. A failed read ends the test, since the checks below
    // would look at an unfilled object.
    ASSERT_EQ(read_parameters(dir.file("gravel.txt").c_str(), p), 0);
    EXPECT_EQ(p.input_image, gravel);
    // The other names derive from the parameter file: gravel.txt gives the list gravel_filters.txt
    // and the output prefix gravel, both in the same folder.
    EXPECT_EQ(p.filter_file, dir.file("gravel_filters.txt"));
    EXPECT_EQ(p.output_prefix, dir.file("gravel"));
    EXPECT_EQ(p.texture_count, 1);
    // The texture is named where it lies. Gravel needs no scaled copy, so both image entries point
    // to the original file.
    EXPECT_EQ(p.texture_image[0], gravel);
    EXPECT_EQ(p.contrast_stretch, 1);
    EXPECT_EQ(p.greylevel, 16);
    EXPECT_EQ(p.syn_rows, 40);
    EXPECT_EQ(p.syn_cols, 56);
    EXPECT_EQ(p.init_image, "n");
    EXPECT_EQ(p.seed, 99);
    EXPECT_EQ(p.seq_start, 0);
    EXPECT_EQ(p.seq_count, 1);
    EXPECT_EQ(p.hist_form, 0);
    // No effort was set above, so this also fixes the default as normal. With one argument
    // init_schedule gives the schedule used under the pyramid, which is the default too.
    const InitSchedule schedule = init_schedule(InitEffort::normal);
    EXPECT_EQ(p.max_sweeps, schedule.max_sweeps);
    EXPECT_EQ(p.error_stop, schedule.error_stop);
    EXPECT_EQ(p.start_temp, schedule.start_temp);
    EXPECT_EQ(p.power_growth, schedule.power_growth);

    // The list loads, every kernel by an absolute path; one intensity bin per grey level.
    FilterBank bank;
    // The loader may report on standard output; the capture keeps that out of the test log and is
    // closed before the first assertion that could return.
    testing::internal::CaptureStdout();
    const int count = load_filter_bank(p.filter_file.c_str(), bank);
    testing::internal::GetCapturedStdout();
    // A failed or empty load must stop here, because the loop below would pass without checking
    // anything.
    ASSERT_GT(count, 0);
    for (const Filter& filter : bank.filters) {
        EXPECT_TRUE(fs::path(filter.name).is_absolute()) << filter.name;
        if (fs::path(filter.name).filename() == "intensity.txt") {
            // The bin count follows the 16 grey levels set above. A list copied with a fixed count
            // for the default 8 would fail.
            EXPECT_EQ(filter.bins, 16);
        }
    }
    // The loop holds references into the bank, so it is released after the last use of its
    // filters.
    release_filter_bank(bank);
}

// Each effort's schedule as --help and the README give it: 61, 101 or 201
// sweeps (the most after the first), the temperature from 1000 down to its
// floor at the stated cooling, the exponent held at 2, no error stop; under
// the pyramid 31, 41 or 101 at the coarsest level, and the grey refinement.
TEST(InitFiles, EachEffortWritesItsDocumentedSchedule) {
    // One row of expectations for an effort with or without the pyramid. For pyramid_levels init
    // writes 1 under a single scale and 0 under the pyramid, and grey_sweeps of 0 stands for no
    // grey refinement at all.
    struct Effort {
        InitEffort effort;
        bool single_scale;
        int32_t max_sweeps;
        float cooling;
        float low_temp;
        int32_t pyramid_levels;
        int32_t refinement_sweeps;
        int32_t grey_sweeps;
    };
    // Sweeps and cooling belong together. Dividing 1000 by 1.072 a hundred times gives about 0.96,
    // just under the floor of 1.0; by 1.26 thirty times, about 0.97; by 1.047 two hundred times,
    // about 0.102 against a floor of 0.1. Changing one number of a row without the other would end
    // the cooling well above the floor or reach it long before the last sweep.
    const Effort efforts[] = {
        {InitEffort::quick, true, 60, 1.12f, 1.0f, 1, 6, 0},
        {InitEffort::normal, true, 100, 1.072f, 1.0f, 1, 6, 0},
        {InitEffort::best, true, 200, 1.047f, 0.1f, 1, 6, 0},
        // Under the pyramid the schedule is the coarsest level's.
        {InitEffort::quick, false, 30, 1.26f, 1.0f, 0, 3, 1},
        {InitEffort::normal, false, 40, 1.19f, 1.0f, 0, 4, 1},
        {InitEffort::best, false, 100, 1.072f, 1.0f, 0, 12, 2},
    };
    TempDir dir;
    for (const Effort& e : efforts) {
        // The rows share one folder, and init refuses an existing file without force, so the names
        // must differ. The sweep count alone is not enough: single-scale normal and pyramid best
        // both have 100, hence the suffix.
        const std::string name = std::to_string(e.max_sweeps) + (e.single_scale ? "_single" : "_pyramid");
        SCOPED_TRACE(name);
        const std::string file = dir.file("effort_" + name + ".txt");
        InitSettings settings = settings_for(gravel, file);
        settings.effort = e.effort;
        settings.single_scale = e.single_scale;
        ASSERT_EQ(init_into(settings), 0);
        Parameters p;
        ASSERT_EQ(read_parameters(file.c_str(), p), 0);
        EXPECT_EQ(p.pyramid_levels, e.pyramid_levels);
        EXPECT_EQ(p.pyramid_sweeps, e.refinement_sweeps);
        // The refinement has four times the grey levels, 4 x 8 = 32 at the default 8, and 0 in the
        // file switches it off. Its sweep count is compared just when there is a refinement.
        EXPECT_EQ(p.grey_refine_levels, e.grey_sweeps > 0 ? 32 : 0);
        if (e.grey_sweeps > 0) {
            EXPECT_EQ(p.grey_refine_sweeps, e.grey_sweeps);
        }
        EXPECT_EQ(p.max_sweeps, e.max_sweeps);
        // The comparison is exact: the digits init writes must read back as the very value of the
        // float literal in the table, so rounding them in the file would fail here.
        EXPECT_EQ(p.start_cooling, e.cooling);
        EXPECT_EQ(p.start_low_temp, e.low_temp);
        EXPECT_EQ(p.start_temp, 1000.0f);
        EXPECT_EQ(p.precool, 0);
        EXPECT_EQ(p.check_every, 10);
        EXPECT_EQ(p.error_stop, 0.0f);
        EXPECT_EQ(p.start_power, 2.0f);
        EXPECT_EQ(p.power_growth, 1.0f);
        EXPECT_EQ(p.max_power, 2.0f);
    }
}

// Walks through the refusals in one folder. Each must return -1, say why on standard error and
// leave no file behind, which is checked at the end for the two cases whose folder exists.
TEST(InitFiles, RefusesWhatItCannotWriteAndKeepsExistingFiles) {
    TempDir dir;
    std::string err;
    write_file(dir.file("taken.txt"), "mine\n");
    EXPECT_EQ(init_into(settings_for(gravel, dir.file("taken.txt")), &err), -1);
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    EXPECT_EQ(read_file(dir.file("taken.txt")), "mine\n");
    // The refusal has to come before the filter list is written; a list beside the user's
    // untouched file would be half a result.
    EXPECT_FALSE(fs::exists(dir.file("taken_filters.txt")));

    // The same call with force set is the control: it shows that the existing file was the sole
    // reason for the refusal above.
    InitSettings forced = settings_for(gravel, dir.file("taken.txt"));
    forced.force = true;
    EXPECT_EQ(init_into(forced), 0);
    EXPECT_NE(read_file(dir.file("taken.txt")), "mine\n");

    write_file(dir.file("not.pgm"), "P7\n");
    EXPECT_EQ(init_into(settings_for(dir.file("not.pgm"), dir.file("a.txt")), &err), -1);
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
    // The bytes are those of the good texture, so the name with a space is the one thing left to
    // refuse.
    write_file(dir.file("with space.pgm"), read_file(gravel));
    EXPECT_EQ(init_into(settings_for(dir.file("with space.pgm"), dir.file("b.txt")), &err), -1);
    EXPECT_NE(err.find("white space"), std::string::npos) << err;
    // The folder of the parameter file must exist already; init reports it missing and does not
    // create it.
    EXPECT_EQ(init_into(settings_for(gravel, dir.file("no_folder/c.txt")), &err), -1);
    EXPECT_NE(err.find("does not exist"), std::string::npos) << err;
    for (const char* name : {"a.txt", "b.txt", "a_filters.txt", "b_filters.txt"})
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
}

// Goes through the real program, as a user would. Init gets relative names in one folder, and the
// run starts in another, so it can find its inputs just because the written file holds absolute
// paths.
TEST(InitCommand, TheWrittenFileRunsFromAnotherFolder) {
    TempDir made;
    TempDir elsewhere;
    fs::copy_file(gravel, made.file("input.pgm"));
    CommandResult init = run_command(made.path(), {"init", "input.pgm", "tiny.txt", "--size", "12x16", "--quick"});
    ASSERT_EQ(init.status, 0) << init.err;
    // The relative tiny.txt must be reported by its full path, which is what a user needs to start
    // the run from somewhere else.
    EXPECT_NE(init.out.find(made.file("tiny.txt")), std::string::npos) << init.out;

    CommandResult run = run_command(elsewhere.path(), {made.file("tiny.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* name : {"tiny_obs.pgm", "tiny_quelmar_syn_seq_0.pgm", "tiny_quelmar_syn_seq_0_view.pgm",
                             "tiny_quelmar_syn_Err.dat"})
        EXPECT_TRUE(fs::exists(made.file(name))) << name;
    // The outputs follow the prefix in the parameter file, not the current folder, so the folder
    // the run started in stays empty.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // A PGM header gives the width before the height, so 12 rows of 16 columns read as 16 12. The
    // header takes 3 + 6 + 4 = 13 characters, and the samples after it are left out of the
    // comparison.
    EXPECT_EQ(read_file(made.file("tiny_quelmar_syn_seq_0_view.pgm")).substr(0, 13), "P5\n16 12\n255\n");

    // The program tells two failures apart: 2 for a command line it cannot use, here without a
    // parameter file, and 1 for a valid request it refuses, here because tiny.txt exists from the
    // first init.
    CommandResult usage = run_command(made.path(), {"init", "input.pgm"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Usage: dorvane init"), std::string::npos);
    CommandResult taken = run_command(made.path(), {"init", "input.pgm", "tiny.txt"});
    EXPECT_EQ(taken.status, 1);
}

// The shipped example is what init writes for gravel, with the paths
// relative to the repository root, where the example runs.
TEST(InitFiles, TheExampleUsesTheGeneratorsSettings) {
    TempDir dir;
    // Nothing but the two names is set, so the example must match init's defaults. When a default
    // changes, examples/example.txt has to be written anew or this test fails.
    ASSERT_EQ(init_into(settings_for(gravel, dir.file("gravel.txt"))), 0);
    Parameters made;
    Parameters example;
    ASSERT_EQ(read_parameters(dir.file("gravel.txt").c_str(), made), 0);
    ASSERT_EQ(read_parameters(source_path("examples/example.txt").c_str(), example), 0);

    // The paths are checked apart from the numbers, since they are relative in the example and
    // absolute in the fresh file and can never compare equal.
    EXPECT_EQ(example.input_image, "examples/textures/gravel.pgm");
    EXPECT_EQ(example.texture_count, 1);
    EXPECT_EQ(example.texture_image[0], example.input_image);
    EXPECT_EQ(example.filter_file, std::string("examples/filters/") + init_bank_list);
    EXPECT_EQ(example.output_prefix, "out/example");
    // Gathers the values into one vector so that a single comparison covers them and a failure
    // prints both. The starting image is text and goes in as 1 or 0 for "n". A setting takes part
    // in the comparison just when it is listed here, so a new one needs its own entry.
    const auto settings = [](const Parameters& p) {
        return std::vector<double>{
            double(p.greylevel),    double(p.contrast_stretch), double(p.syn_rows),       double(p.syn_cols),
            double(p.seed),         double(p.max_sweeps),       double(p.check_every),    double(p.error_stop),
            double(p.precool),      double(p.start_temp),       double(p.start_cooling),  double(p.start_low_temp),
            double(p.start_power),  double(p.visit_order),      double(p.power_growth),   double(p.max_power),
            double(p.seq_count),    double(p.seq_start),        double(p.save_every),     double(p.hist_report),
            double(p.hist_form),    double(p.init_image == "n"), double(p.pyramid_levels), double(p.pyramid_sweeps),
            double(p.pyramid_temp), double(p.grey_refine_levels), double(p.snapshots), double(p.result_png),
            double(p.grey_refine_sweeps), double(p.grey_refine_temp), double(p.grey_refine_near)};
    };
    EXPECT_EQ(settings(example), settings(made));

    // The same filters: scale index, kernel file and bins, entry by entry.
    EXPECT_EQ(filter_list_entries(source_path(example.filter_file)), filter_list_entries(made.filter_file));
}

// Compares two files that differ in one choice, then follows the grey refinement through its
// options. The schedule under the pyramid is shorter, 40 sweeps against 100.
TEST(InitFiles, TheDefaultIsAPyramidAndSingleScaleKeepsTheFullSchedule) {
    TempDir dir;
    InitSettings single = settings_for(gravel, dir.file("single.txt"));
    single.single_scale = true;
    ASSERT_EQ(init_into(single), 0);
    ASSERT_EQ(init_into(settings_for(gravel, dir.file("pyramid.txt"))), 0);
    Parameters s;
    Parameters m;
    ASSERT_EQ(read_parameters(dir.file("single.txt").c_str(), s), 0);
    ASSERT_EQ(read_parameters(dir.file("pyramid.txt").c_str(), m), 0);
    EXPECT_EQ(s.pyramid_levels, 1);
    EXPECT_EQ(s.max_sweeps, 100);
    EXPECT_EQ(s.start_cooling, 1.072f);
    // The written file records the options it was made with, here --single-scale at the end of a
    // line, so a reader can see how to make it again.
    EXPECT_NE(read_file(dir.file("single.txt")).find("--single-scale\n"), std::string::npos);
    EXPECT_EQ(m.pyramid_levels, 0);
    EXPECT_EQ(m.pyramid_sweeps, init_refinement(InitEffort::normal).sweeps);
    EXPECT_EQ(m.max_sweeps, init_schedule(InitEffort::normal).max_sweeps);
    EXPECT_LT(m.max_sweeps, s.max_sweeps);
    EXPECT_EQ(s.grey_refine_levels, 0);
    InitSettings parsed;
    std::string error;
    ASSERT_TRUE(parse_init_arguments({"t.pgm", "p.txt", "--single-scale", "--grey-refinement"}, parsed, error));
    EXPECT_TRUE(parsed.single_scale);
    EXPECT_TRUE(parsed.grey_refinement);
    // 16 grey levels are refined to 64, so a block of 32 fits, while the same block is refused at
    // the default 8.
    ASSERT_TRUE(parse_init_arguments({"t.pgm", "p.txt", "--greylevels", "16", "--grey-block", "32"}, parsed, error));
    EXPECT_EQ(parsed.grey_block, 32);

    // The grey refinement: a last stage at four times the grey levels in blocks of 8, by default under the
    // pyramid, with --grey-refinement under a single scale too, with --no-grey-refinement none.
    struct Grey {
        // The greylevel field is the count before refinement. The fields asked and refused stand
        // for the two opposite options, and levels is the refined count expected in the file, 0
        // for none.
        int32_t greylevel;
        bool single_scale;
        bool asked;
        bool refused;
        int32_t levels;
    };
    // The cases give 4 x 8 = 32 by default, 4 x 16 = 64 and 4 x 32 = 128, the second under a
    // single scale because it was asked for, and none when refused.
    for (const Grey& c : {Grey{8, false, false, false, 32}, Grey{16, true, true, false, 64},
                          Grey{8, false, false, true, 0}, Grey{32, false, true, false, 128}}) {
        // Two cases have 8 grey levels in the same folder, so the refused one gets "no" in its
        // name: grey8.txt and grey8no.txt. Init would otherwise refuse the second file as
        // existing.
        const std::string name = dir.file("grey" + std::to_string(c.greylevel) + (c.refused ? "no" : "") + ".txt");
        InitSettings grey = settings_for(gravel, name);
        grey.greylevel = c.greylevel;
        grey.single_scale = c.single_scale;
        grey.grey_refinement = c.asked;
        grey.no_grey_refinement = c.refused;
        ASSERT_EQ(init_into(grey), 0);
        Parameters g;
        ASSERT_EQ(read_parameters(name.c_str(), g), 0);
        EXPECT_EQ(g.grey_refine_levels, c.levels) << name;
        // Without a refinement its sweeps, temperature and block have no effect, so they are not
        // compared.
        if (c.levels == 0) continue;
        EXPECT_EQ(g.grey_refine_sweeps, 1);
        EXPECT_EQ(g.grey_refine_temp, 2.0f);
        EXPECT_EQ(g.grey_refine_near, 8);
        EXPECT_EQ(g.pyramid_levels, c.single_scale ? 1 : 0);
    }
    InitSettings every_level = settings_for(gravel, dir.file("every_level.txt"));
    // A block of 0 does not turn the refinement off: the 32 levels stay, and just the limit to
    // nearby levels, 8 by default, is gone from the file.
    every_level.grey_block = 0;
    ASSERT_EQ(init_into(every_level), 0);
    Parameters e;
    ASSERT_EQ(read_parameters(dir.file("every_level.txt").c_str(), e), 0);
    EXPECT_EQ(e.grey_refine_levels, 32);
    EXPECT_EQ(e.grey_refine_near, 0);
}

// Textures the run's reader would misread: a raster cut short is refused
// (at once, whatever its header promises), a maximum other than 255 is
// scaled into a copy the parameter file names, samples v x 255 / maximum
// with halves up.
TEST(InitCommand, TexturesCutShortAreRefusedAndWideOnesScaled) {
    struct Texture {
        std::string name;
        std::string bytes;
        int status;
        std::string message;   // on standard error, with status 1
        std::string scaled;    // the copy's raster, with status 0
    };
    // The header is 19 characters long, so the case below pads it with 100 bytes to reach 119,
    // while it promises 16384 x 16384 = 268435456. The short file must be noticed before memory
    // for such a raster is taken.
    const std::string huge_header = "P5\n16384 16384\n255\n";
    // Strings with zero bytes carry an explicit length, or they would end at the first one. Worked
    // samples: 32768 of 65535 is 127.502 and becomes 128, or 0x80; 7 of 15 is exactly 119, or
    // 0x77; 2 and 498 of 1000 are 0.51 and 126.99 and become 1 and 127. The 16-bit raster of 2
    // samples needs 4 bytes and has 3.
    const std::vector<Texture> cases = {
        {"119 bytes claiming 16384 x 16384", huge_header + std::string(119 - huge_header.size(), 'a'), 1,
         "is cut short: its header gives 16384 x 16384 samples, 268435456 bytes, and the file holds 100 of them", ""},
        {"16-bit raster a byte short", std::string("P5 2 1 65535\n\x01\x02\x03", 16), 1,
         "2 x 1 samples, 4 bytes, and the file holds 3 of them", ""},
        {"plain raster cut short", "P2 2 2 255\n10 20 30\n", 1, "2 x 2 samples, 4 samples, and the file holds 3 of them", ""},
        {"plain sample not a number", "P2 2 1 255\n1 x", 1, "not a number at sample 2", ""},
        {"sample above the maximum", "P2 3 1 15\n0 16 1", 1, "the sample 16 (number 2) outside 0 ... 15", ""},
        {"maximum 0", "P2 1 1 0\n0", 1, "gives the maximum grey value 0; a PGM file's is 1 to 65535", ""},
        {"maximum 65536", "P2 1 1 65536\n0", 1, "gives the maximum grey value 65536", ""},
        {"16-bit P5, the more significant byte first", std::string("P5 3 1 65535\n\x00\x00\x80\x00\xff\xff", 19), 0,
         "", std::string("\x00\x80\xff", 3)},
        {"plain 16-bit", "P2 3 1 65535\n0 32768 65535\n", 0, "", std::string("\x00\x80\xff", 3)},
        {"P5 of maximum 15", std::string("P5 3 1 15\n\x00\x07\x0f", 13), 0, "", std::string("\x00\x77\xff", 3)},
        {"plain maximum 1000, halves up", "P2 2 1 1000\n2 498\n", 0, "", std::string("\x01\x7f", 2)},
    };
    for (const Texture& texture : cases) {
        SCOPED_TRACE(texture.name);
        // A new folder for each case, so that the count of files after a refusal sees nothing from
        // the case before.
        TempDir dir;
        write_file(dir.file("t.pgm"), texture.bytes);

        CommandResult init = run_command(dir.path(), {"init", "t.pgm", "p.txt", "--size", "8"});

        EXPECT_EQ(init.status, texture.status) << init.err;
        if (texture.status != 0) {
            // Searching backwards from position 0 can match just at the start, so the message must
            // begin with these words and name the texture as the user typed it.
            EXPECT_EQ(init.err.rfind("dorvane init: the texture 't.pgm' ", 0), 0u) << init.err;
            EXPECT_NE(init.err.find(texture.message), std::string::npos) << init.err;
            // One entry is left, the texture itself: a refusal writes neither parameter file nor
            // list nor copy.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
            continue;
        }
        // The copy is a binary PGM of maximum 255. The good cases are single rows, so the width is
        // the number of samples and the height 1.
        EXPECT_EQ(read_file(dir.file("p_texture.pgm")), "P5\n" + std::to_string(texture.scaled.size()) + " 1\n255\n" +
                                                            texture.scaled);
        Parameters p;
        ASSERT_EQ(read_parameters(dir.file("p.txt").c_str(), p), 0);
        EXPECT_EQ(p.input_image, dir.file("p_texture.pgm"));
        EXPECT_EQ(p.texture_image[0], dir.file("p_texture.pgm"));
    }
}

// Names: an empty one is a usage error, "--" ends the options so a name may
// begin with '-', and the three files (here with a scaled copy) are written
// all or none: a file-size limit that fails the largest leaves none behind.
TEST(InitCommand, NamesAndFilesWrittenAllOrNone) {
    TempDir dir;
    write_file(dir.file("-t.pgm"), "P2 2 1 15\n0 15\n");
    // The first list leaves the parameter file's name empty, the second the texture's. In the
    // first, "--" is what lets -t.pgm pass as a name, so the empty name is the one thing wrong.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"init", "--", "-t.pgm", ""}, {"init", "", "p.txt"}}) {
        CommandResult empty = run_command(dir.path(), args);
        EXPECT_EQ(empty.status, 2);
        EXPECT_NE(empty.err.find("is an empty name"), std::string::npos) << empty.err;
    }

    // A long folder name makes the parameter file, written last, the largest.
    const std::string folder = std::string(120, 'f');
    fs::create_directory(dir.file(folder));
    // This first run succeeds and serves to measure the files. They are removed again afterwards,
    // so the limited run below starts from an empty folder and does not stop at an existing file.
    CommandResult whole = run_command(dir.path(), {"init", "--", "-t.pgm", folder + "/-p.txt"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<uintmax_t> sizes;
    for (const char* name : {"-p.txt", "-p_filters.txt", "-p_texture.pgm"}) {
        sizes.push_back(fs::file_size(dir.file(folder + "/" + name)));
        fs::remove(dir.file(folder + "/" + name));
    }
    // The limit set below lies halfway between these two sizes. With 3000 and 2000 bytes it would
    // be 2500: the filter list fits, the parameter file does not. Were the list the larger, the
    // failure would come at an earlier file and the clean-up would go untested.
    ASSERT_GT(sizes[0], sizes[1]);

    CommandResult failed = run_command(dir.path(), {"init", "--", "-t.pgm", folder + "/-p.txt"},
                                       static_cast<long>(sizes[0] + sizes[1]) / 2);
    EXPECT_EQ(failed.status, 1);
    // The message must name the parameter file, which shows that the failure came at the last of
    // the three, after the others had been written. The empty folder then proves that they were
    // taken away again.
    EXPECT_NE(failed.err.find("-p.txt': File too large"), std::string::npos) << failed.err;
    EXPECT_TRUE(fs::is_empty(dir.file(folder)));

    // Not even --force writes a file over the texture: the scaled copy, or
    // the parameter file itself.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"init", "q_texture.pgm", "q.txt", "--force"},
                                                 {"init", "q_texture.pgm", "q_texture.pgm", "--force"}}) {
        // Written anew for each case, so the second does not depend on the first. Its maximum of
        // 15 makes a scaled copy necessary, and for q.txt that copy would be called q_texture.pgm,
        // the name of the texture itself.
        write_file(dir.file("q_texture.pgm"), "P2 2 1 15\n0 15\n");
        CommandResult itself = run_command(dir.path(), args);
        EXPECT_EQ(itself.status, 1);
        EXPECT_NE(itself.err.find("would replace the texture 'q_texture.pgm' itself"), std::string::npos)
            << itself.err;
        EXPECT_EQ(read_file(dir.file("q_texture.pgm")), "P2 2 1 15\n0 15\n");
    }
}

// Writes one file with sets and one without, from the same texture, and compares them, so a
// difference can come from that option alone.
TEST(InitFiles, SetsWritesTheSweepOverSetsAndTheDefaultDoesNot) {
    TempDir dir;
    InitSettings sets = settings_for(gravel, dir.file("sets.txt"));
    sets.sets = true;
    ASSERT_EQ(init_into(sets), 0);
    ASSERT_EQ(init_into(settings_for(gravel, dir.file("plain.txt"))), 0);
    Parameters s;
    Parameters p;
    ASSERT_EQ(read_parameters(dir.file("sets.txt").c_str(), s), 0);
    ASSERT_EQ(read_parameters(dir.file("plain.txt").c_str(), p), 0);
    EXPECT_EQ(s.sweep_form, 1);
    EXPECT_EQ(p.sweep_form, 0);
    EXPECT_NE(read_file(dir.file("sets.txt")).find(" --sets\n"), std::string::npos);
    // The same stages; the grey refinement weighs every level, as the
    // sweep over sets does, and the run takes the file.
    EXPECT_EQ(s.grey_refine_levels, p.grey_refine_levels);
    EXPECT_EQ(s.grey_refine_near, 0);
    EXPECT_EQ(p.grey_refine_near, 8);
    EXPECT_EQ(s.pyramid_sweeps, p.pyramid_sweeps);
    // The file is also given to the program with --check, since the settings must be accepted
    // together and not just read back one by one.
    const CommandResult check = run_command(dir.path(), {"--check", dir.file("sets.txt")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    InitSettings parsed;
    std::string error;
    ASSERT_TRUE(parse_init_arguments({"t.pgm", "p.txt", "--sets"}, parsed, error));
    EXPECT_TRUE(parsed.sets);
    // A block of 0 agrees with --sets, which weighs every level, but an explicit 8 contradicts it,
    // although 8 is what init writes without --sets. The error has to name the option that causes
    // the conflict.
    EXPECT_TRUE(parse_init_arguments({"t.pgm", "p.txt", "--sets", "--grey-block", "0"}, parsed, error));
    EXPECT_FALSE(parse_init_arguments({"t.pgm", "p.txt", "--sets", "--grey-block", "8"}, parsed, error));
    EXPECT_NE(error.find("--sets"), std::string::npos) << error;
}
