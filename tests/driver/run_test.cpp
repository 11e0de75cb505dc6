// Whole runs through mexFunction on a tiny fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/run_fixture.h"

namespace {

// Drives whole runs through mexFunction and judges them by the files left in the temporary folder
// and by the captured console text. Tests add a few lines to the base parameter file to override
// settings, start the run with run or run_result, then read the outputs back by relative name.
// Runs within one test share the folder, so earlier files stay until they are overwritten, removed
// or kept apart by another output prefix.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The sweep numbers of the error history lines. Each line must be exactly
// what the specified formats make of the numbers it holds.
std::vector<int> history_sweeps(const std::string& path) {
    std::vector<int> sweeps;
    std::string text = read_file(path);
    // std::getline returns the last line alike with or without its newline, so a cut-off ending is
    // caught here. An empty file passes and gives no sweeps.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    for (const std::string& line : lines_of(text)) {
        int sweep = 0;
        float max_error = 0, weighted = 0, total = 0;
        int read = std::sscanf(line.c_str(), "%d with max_error = %f weighted error: %f Total = %f", &sweep,
                               &max_error, &weighted, &total);
        char remade[256];
        // Remaking the line catches what sscanf forgives, such as other spacing or another number
        // of decimals. The format ends in a space, which the file's lines must have too.
        std::snprintf(remade, sizeof remade, "%d with max_error = %8.6f weighted error: %8.6f Total = %8.6f ", sweep,
                      static_cast<double>(max_error), static_cast<double>(weighted), static_cast<double>(total));
        EXPECT_EQ(read, 4) << line;
        EXPECT_EQ(line, remade);
        EXPECT_EQ(weighted, 0.0f) << line;  // the potentials stay 0 during a run
        EXPECT_GE(max_error, 0.0f);
        EXPECT_LE(max_error, 1.0f);
        sweeps.push_back(sweep);
    }
    return sweeps;
}

// A 32 x 32 image has 13 header bytes and 1024 pixels, so its file must be exactly 1037 bytes;
// both missing and trailing data fail. A file shorter than the header fails the first comparison
// without substr throwing, as it starts at 0.
void expect_pgm(const std::string& path, int rows, int cols) {
    std::string bytes = read_file(path);
    std::string header = written_pgm_header(rows, cols);
    EXPECT_EQ(bytes.substr(0, header.size()), header) << path;
    EXPECT_EQ(bytes.size(), header.size() + static_cast<size_t>(rows * cols)) << path;
}

}  // namespace

TEST_F(RunFixture, ATwoImageRunWritesEveryFileNumberedAcrossTheSequence) {
    // This line must be gone after the run: if the run appended instead, history_sweeps would fail
    // on it.
    write_file("out_quelmar_syn_Err.dat", "a line of an earlier run\n");
    // 5 sweeps per image (max_sweeps 4), a check and a snapshot every 2.
    std::string console = run(parameter_file());

    // The second image goes on counting at 5, so its sweeps are 5 to 9. Snapshots follow this
    // running number (0, 2, 4, 6, 8), while checks follow the position within the image, which
    // gives 5, 7 and 9 for the second one.
    std::set<std::string> expected = {"out_obs.pgm",
                                      "out_syn_init.pgm",
                                      "out_quelmar_syn_0000.pgm",
                                      "out_quelmar_syn_0002.pgm",
                                      "out_quelmar_syn_0004.pgm",
                                      "out_quelmar_syn_0006.pgm",
                                      "out_quelmar_syn_0008.pgm",
                                      "out_quelmar_syn_seq_0.pgm",
                                      "out_quelmar_syn_seq_1.pgm",
                                      "out_quelmar_syn_Err.dat",
                                      "out_quelmar_syn_Histogram.dat"};
    EXPECT_EQ(outputs(), expected);
    for (const std::string& name : expected)
        if (name.ends_with(".pgm")) expect_pgm(name, side, side);

    // Checks follow sweep_index 0, 2, 4 of each image; the file was created anew.
    EXPECT_EQ(history_sweeps("out_quelmar_syn_Err.dat"), (std::vector<int>{0, 2, 4, 5, 7, 9}));
    std::string report = read_file("out_quelmar_syn_Histogram.dat");
    EXPECT_EQ(count_of(report, "Iteration = "), 6);
    EXPECT_EQ(report.rfind("Target-> ", 0), 0u);

    EXPECT_EQ(count_of(console, "Doing one sweep"), 10);
    EXPECT_EQ(count_of(console, "Calculating errors ... \n"), 6);
    size_t first = console.find("Generated 1 / 2 images.\n");
    EXPECT_NE(first, std::string::npos);
    // Searching on from the first message proves their order as well.
    EXPECT_NE(console.find("Generated 2 / 2 images.\n", first), std::string::npos);

    // The observed copy is the quantised image spread back by 256 / greylevel.
    std::string observed = read_file("obs.pgm");
    std::string copy = read_file("out_obs.pgm");
    size_t header = written_pgm_header(side, side).size();
    // Both headers have the same length, so one offset serves both files. With 8 levels the step
    // is 32: a byte of 100 comes back as 100 / 32 * 32 = 96. Without the casts, a signed char
    // above 127 would be divided as a negative number.
    for (size_t k = 0; k < static_cast<size_t>(side * side); ++k)
        ASSERT_EQ(static_cast<unsigned char>(copy[header + k]),
                  static_cast<unsigned char>(observed[header + k]) / 32 * 32);
}

TEST_F(RunFixture, PrecoolStartsTheSweepNumberAndAppendsToTheHistory) {
    write_file("out_quelmar_syn_Err.dat", "earlier\n");
    // 3 sweeps, a check after each, snapshots every 4, one image.
    std::string console =
        run(parameter_file("synthesize-para 3.0 1.005 2 1 0.0 3\nquelmar-seq-para 1 0\noutput-para 4 0\n"));

    std::string history = read_file("out_quelmar_syn_Err.dat");
    ASSERT_EQ(history.rfind("earlier\n", 0), 0u);
    // Cuts off the 8 characters of the earlier line, newline included, since history_sweeps
    // accepts history lines only. It reads from a path, so the rest becomes a file, which
    // outputs() then lists too.
    write_file("history_only.dat", history.substr(8));
    EXPECT_EQ(history_sweeps("history_only.dat"), (std::vector<int>{3, 4, 5}));
    // Of sweeps 3, 4 and 5 only 4 is a multiple of the snapshot interval. No histogram file
    // appears because the second value of output-para is 0.
    EXPECT_EQ(outputs(), (std::set<std::string>{"out_obs.pgm", "out_syn_init.pgm", "out_quelmar_syn_0004.pgm",
                                                "out_quelmar_syn_seq_0.pgm", "out_quelmar_syn_Err.dat",
                                                "history_only.dat"}));

    // The first sweep runs at start_temp cooled three times.
    float temp = 20.0f;
    // 20 divided by 1.05 three times is about 17.2768, the temperature the first sweep has to
    // print.
    for (int k = 0; k < 3; ++k) temp = temp / 1.05f;
    char expected[64];
    std::snprintf(expected, sizeof expected, ", and temp=%8.4f (3 ", static_cast<double>(temp));
    size_t header = console.find("Doing one sweep");
    ASSERT_NE(header, std::string::npos);
    // Equal positions mean that the first temperature printed is the expected one, not just that
    // it turns up in some later sweep.
    EXPECT_EQ(console.find(expected), console.find(", and temp=")) << console.substr(header, 200);
}

TEST_F(RunFixture, SequenceBoundsDecideTheImagesAndMaxSweepsZeroRunsOneSweepEach) {
    // The first value is the end, not included, and the second the start, so 2 2 leaves no image.
    // The observed copy and the starting image are written all the same.
    std::string console = run(parameter_file("quelmar-seq-para 2 2\n"));
    EXPECT_EQ(outputs(), (std::set<std::string>{"out_obs.pgm", "out_syn_init.pgm"}));
    EXPECT_EQ(count_of(console, "Doing one sweep"), 0);

    // Images 3 and 4 run here. The sweep number still starts at 0, whatever the first image is,
    // and each image's single sweep is checked, hence 0 and 1 in the history.
    console = run(parameter_file("synthesize-para 3.0 1.005 0 2 0.0 0\nquelmar-seq-para 5 3\n"));
    EXPECT_EQ(count_of(console, "Doing one sweep"), 2);
    EXPECT_EQ(history_sweeps("out_quelmar_syn_Err.dat"), (std::vector<int>{0, 1}));
    EXPECT_TRUE(std::filesystem::exists("out_quelmar_syn_seq_3.pgm"));
    EXPECT_TRUE(std::filesystem::exists("out_quelmar_syn_seq_4.pgm"));
    EXPECT_FALSE(std::filesystem::exists("out_quelmar_syn_seq_0.pgm"));
    size_t first = console.find("Generated 4 / 5 images.\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(console.find("Generated 5 / 5 images.\n", first), std::string::npos);
}

TEST_F(RunFixture, AnErrorBelowErrorStopEndsTheImageWithoutItsSnapshot) {
    // Every filter error is at most 1, so the first check of each image stops it.
    std::string console = run(parameter_file("synthesize-para 3.0 1.005 4 2 1.5 0\n"));
    EXPECT_EQ(count_of(console, "Doing one sweep"), 2);
    // An image that stops early uses up only the sweep numbers it ran, so the second image starts
    // at 1, not at 5.
    EXPECT_EQ(history_sweeps("out_quelmar_syn_Err.dat"), (std::vector<int>{0, 1}));
    // Sweep 0 is due a snapshot at an interval of 2, but the stop comes first. The image's
    // sequence file is still written.
    EXPECT_FALSE(std::filesystem::exists("out_quelmar_syn_0000.pgm"));
    EXPECT_TRUE(std::filesystem::exists("out_quelmar_syn_seq_1.pgm"));
}

// A flat texture and a constant start of two levels: every error is 0 and
// no sweep changes a pixel, the temperature held at its floor (so a sweep
// without change counts as one). At 0.4 the other level keeps a
// probability of 2e-6 (an entropy average above 1e-6), so neither rule
// ends the image: an error equal to error_stop is not below it, and a
// sweep without change ends the image only at an entropy average below
// 1e-6, as at 0.05, after its first sweep.
TEST_F(RunFixture, AnImageEndsBelowErrorStopOrAtNoChangeWithoutEntropyOnly) {
    write_file("obs.pgm", pgm_bytes(side, side, std::vector<int>(side * side, 0)));
    // The temperature goes in as both the start and the floor (first and third value), so the
    // cooling factor of 1.05 cannot lower it.
    const auto frozen_run = [&](const std::string& temp) {
        return run(parameter_file("greylevel 2\nsynthesize-image 32 32 c 0\nsynthesize-para 3.0 1.005 4 5 0.0 0\n"
                                  "quelmar-seq-para 1 0\nquelmar-para " + temp + " 1.05 " + temp + " 1 0 1.0 4\n"));
    };
    std::string console = frozen_run("0.4");
    EXPECT_NE(console.find(" 0.999998 0.000002 "), std::string::npos) << console;
    EXPECT_EQ(count_of(console, "Doing one sweep"), 5);
    EXPECT_EQ(count_of(console, " and 0 changes.\n"), 5);
    EXPECT_EQ(history_sweeps("out_quelmar_syn_Err.dat"), (std::vector<int>{0}));
    for (const char* snapshot : {"out_quelmar_syn_0000.pgm", "out_quelmar_syn_0002.pgm", "out_quelmar_syn_0004.pgm"})
        EXPECT_TRUE(std::filesystem::exists(snapshot)) << snapshot;

    // The first run left this snapshot, which the last check would otherwise find. A run that ends
    // after sweep 0 never reaches number 2.
    std::filesystem::remove("out_quelmar_syn_0002.pgm");
    console = frozen_run("0.05");
    EXPECT_NE(console.find(" 1.000000 0.000000 "), std::string::npos) << console;
    EXPECT_EQ(count_of(console, "Doing one sweep"), 1);
    EXPECT_FALSE(std::filesystem::exists("out_quelmar_syn_0002.pgm"));
}

TEST_F(RunFixture, AMaskSetsItsPixelsFromTheInitValues) {
    // Outside the mask the value 100 would give 50, also out of range. The message reports 2
    // values, so only pixels under the mask are counted.
    std::vector<int> mask(side * side, 0), init(side * side, 100);
    mask[0] = mask[1] = mask[5 * side + 7] = 1;
    init[0] = 6;            // 6 / 2 = 3
    init[1] = 30;           // 15, clamped to 7
    init[5 * side + 7] = -4;  // -2, clamped to 0
    // The text form is needed for -4, which pgm_bytes would turn into the byte 252.
    write_file("mask.pgm", plain_pgm(side, side, mask));
    write_file("init.pgm", plain_pgm(side, side, init));
    std::string console = run(parameter_file("quelmar-mask-para mask.pgm init.pgm 2\nquelmar-seq-para 0 0\n"));

    EXPECT_NE(console.find("Init mask values loaded from 'init.pgm'.\n"), std::string::npos);
    EXPECT_NE(console.find("2 values set under the mask were outside 0 ... 7 and were clamped into that range.\n"),
              std::string::npos);
    const size_t header = written_pgm_header(side, side).size();
    std::string initial = read_file("out_syn_init.pgm");
    EXPECT_EQ(static_cast<unsigned char>(initial[header + 0]), 3 * 32);
    EXPECT_EQ(static_cast<unsigned char>(initial[header + 1]), 7 * 32);
    EXPECT_EQ(static_cast<unsigned char>(initial[header + 5 * side + 7]), 0);
    // The mask files are written with scale 1.
    std::string mask_copy = read_file("out_syn_mask.pgm");
    std::string init_copy = read_file("out_syn_mask_init.pgm");
    expect_pgm("out_syn_mask.pgm", side, side);
    EXPECT_EQ(mask_copy[header + 1], 1);
    EXPECT_EQ(mask_copy[header + 2], 0);
    // The copy keeps the values as given, neither divided by 2 nor limited to 7, so 30 stays 30.
    // The -4, which no byte can hold, becomes 0.
    EXPECT_EQ(static_cast<unsigned char>(init_copy[header + 1]), 30);
    EXPECT_EQ(static_cast<unsigned char>(init_copy[header + 5 * side + 7]), 0);

    // A mask that cannot be read masks nothing and is written as zeros.
    testing::internal::CaptureStderr();
    // The new prefix keeps this run's files apart; under the old one, the check for an absent mask
    // init file would find the first run's.
    console = run(parameter_file("quelmar-mask-para none.pgm init.pgm 2\nquelmar-seq-para 0 0\noutput-prefix o2\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file 'none.pgm'\n");
    EXPECT_EQ(console.find("Init mask values"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("o2_syn_mask_init.pgm"));
    EXPECT_EQ(read_file("o2_syn_mask.pgm"), written_pgm_header(side, side) + std::string(side * side, '\0'));
}

TEST_F(RunFixture, TheSameSeedGivesTheSameFilesAndAnotherSeedDoesNot) {
    const std::string settings = "synthesize-para 3.0 1.005 2 1 0.0 0\nquelmar-seq-para 1 0\n";
    run(parameter_file(settings + "output-prefix a\n"));
    run(parameter_file(settings + "output-prefix b\n"));
    run(parameter_file(settings + "output-prefix c\nseed 12\n"));
    int compared = 0;
    // The folder holds the files of all three runs. With prefixes of one letter, swapping the
    // first character names the twin.
    for (const std::string& name : outputs()) {
        if (name[0] != 'a') continue;
        std::string twin = "b" + name.substr(1);
        EXPECT_EQ(read_file(name), read_file(twin)) << name;
        ++compared;
    }
    // Guards against a loop that passes because it compared too few files.
    EXPECT_EQ(compared, 7);  // obs, init, snapshots 0 and 2, sequence, history, report
    EXPECT_NE(read_file("a_quelmar_syn_seq_0.pgm"), read_file("c_quelmar_syn_seq_0.pgm"));
    EXPECT_NE(read_file("a_syn_init.pgm"), read_file("c_syn_init.pgm"));
}

TEST_F(RunFixture, SettingsARunCannotUseAreRefusedBeforeAnyWork) {
    write_file("mask.pgm", plain_pgm(1, 1, {1}));
    struct Case {
        std::string extra;
        std::string named;  // in the console message
    };
    const std::string long_prefix(230, 'p');  // with "_quelmar_syn_Histogram.dat": 256 characters
    // The last two cases pass the limit by their sums: 2147483640 plus two images of 5 sweeps is
    // 2147483650, and three images of 2000000001 sweeps make 6000000003.
    const Case cases[] = {
        {"greylevel 0\n", "(keyword \"greylevel\") is 0"},
        {"greylevel 257\n", "(keyword \"greylevel\") is 257"},
        {"synthesize-para 3.0 1.005 4 0 0.0 0\n", "(keyword \"synthesize-para\", fourth value) is 0"},
        {"output-para -1 1\n", "(keyword \"output-para\", first value) is -1"},
        {"quelmar-mask-para mask.pgm init.pgm 0\n", "mask file 'mask.pgm' is given"},
        {"output-prefix " + long_prefix + "\n", long_prefix + "_quelmar_syn_Histogram.dat' is longer than 255"},
        {"synthesize-image 0 16 n 0\n", "(keyword \"synthesize-image\") is 0 x 16"},
        {"synthesize-image 16 -2 c 0\n", "(keyword \"synthesize-image\") is 16 x -2"},
        {"synthesize-para 3.0 1.005 4 1 0.0 2147483640\n", "could number more than 2147483647 sweeps"},
        {"synthesize-para 3.0 1.005 2000000000 1 0.0 0\nquelmar-seq-para 3 0\n",
         "could number more than 2147483647 sweeps"},
    };
    for (const Case& c : cases) {
        // parameter_file rewrites run.txt from the base settings, so no case carries over into the
        // next. run would report the expected fatal end as a failure, hence run_result.
        RunResult result = run_result(parameter_file(c.extra));
        const std::string& console = result.console;
        EXPECT_TRUE(result.fatal) << c.extra;
        EXPECT_NE(console.find(c.named), std::string::npos) << console;
        EXPECT_EQ(count_of(console, "Loading "), 0) << c.extra;  // no filter bank was read
        // outputs() leaves out mask.pgm and the .txt files, so an empty set means that the refused
        // run wrote no output.
        EXPECT_TRUE(outputs().empty()) << c.extra;
    }

    // The longest prefix that leaves every name within 255 characters runs.
    const std::string fitting(229, 'p');
    // The longest name is now 229 + 26 = 255 characters, exactly at the limit that the refused
    // prefix passes by one.
    run(parameter_file("output-prefix " + fitting + "\nquelmar-seq-para 0 0\n"));
    EXPECT_TRUE(std::filesystem::exists(fitting + "_syn_init.pgm"));

    // A parameter file path longer than 255 characters.
    RunResult result = run_result(std::string(300, 'r'));
    const std::string& console = result.console;
    EXPECT_TRUE(result.fatal);
    EXPECT_NE(console.find("The parameter file path 'rrr"), std::string::npos);
    EXPECT_NE(console.find("' is longer than 255 characters.\n"), std::string::npos);
}

TEST_F(RunFixture, AnErrorHistoryFileThatCannotBeWrittenEndsTheRun) {
    // A directory under this name makes opening it for writing fail whatever the user's
    // permissions are, even for root.
    std::filesystem::create_directory("out_quelmar_syn_Err.dat");
    testing::internal::CaptureStderr();
    RunResult result = run_result(parameter_file("quelmar-seq-para 1 0\n"));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.fatal);
    EXPECT_EQ(errors, "Failed when writing file 'out_quelmar_syn_Err.dat'.\n");
    EXPECT_NE(result.console.find("The run stops: the output file 'out_quelmar_syn_Err.dat' could not be written "
                                  "(Is a directory); make room on the disk or check the folder's permissions, then "
                                  "run again.\n"),
              std::string::npos)
        << result.console;
    EXPECT_EQ(result.console.find("Generated"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("out_quelmar_syn_seq_0.pgm"));
    EXPECT_TRUE(std::filesystem::is_directory("out_quelmar_syn_Err.dat"));
}

TEST(RunEntry, WithoutAnArgumentOnlyTheMessageIsPrinted) {
    ConsoleCapture console;
    // Nothing here catches FatalError, so mexFunction has to return normally: an escaping
    // exception would fail the test.
    mexFunction(0, nullptr, 0, nullptr);
    EXPECT_EQ(console.take(), "No parameter file provided. ");
}
