/*
 * Each test writes a small parameter file, runs read_parameters on it and compares the filled
 * Parameters with the values the text should give. read_text_file does this for most tests and
 * returns the status together with the text written to the console and to standard output, so that
 * a test can also check what was reported and where. The large table in Cases covers the rules for
 * single keywords, and the tests after it cover the lists that carry their own count. Many cases
 * put a valid keyword such as seed after the odd input: if it is read correctly, the reader
 * consumed neither too many tokens nor too few.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "params/parameters.h"
#include "tests/support/test_support.h"

namespace {

// The two texts are kept apart because the reader uses both channels: "Invalid choice" and refused
// values go to the console, while the notes on capped texture and seed point lists go to standard
// output.
struct ReadResult {
    Parameters params;
    int status = 0;
    std::string console;
    std::string out;
};

// The file is written before either capture starts, and both captures are taken straight after the
// call, so the returned texts hold only what the reader printed. The content goes to the file as
// given, so a test decides itself whether the last line ends in a newline.
ReadResult read_text_file(const std::string& content) {
    TempDir dir;
    std::string path = dir.file("params.txt");
    write_file(path, content);
    ReadResult result;
    ConsoleCapture console;
    testing::internal::CaptureStdout();
    result.status = read_parameters(path.c_str(), result.params);
    // This also ends the capture. GoogleTest allows one standard output capture at a time, so
    // leaving it open would abort the next call of this helper.
    result.out = testing::internal::GetCapturedStdout();
    result.console = console.take();
    return result;
}

}  // namespace

TEST(ReadParameters, EmptyFileGivesDefaultsAndDerivedNames) {
    ReadResult r = read_text_file("");
    ASSERT_EQ(r.status, 0);
    const Parameters& p = r.params;
    // With no image and no filter file named, the derived prefix is just the joining underscore,
    // and adding "_lambda.dat" to it gives the two underscores of the next check.
    EXPECT_EQ(p.output_prefix, "_");
    EXPECT_EQ(p.lambda_file, "__lambda.dat");
    EXPECT_EQ(p.temp, 3.0f);
    EXPECT_EQ(p.seed, 517);
    EXPECT_EQ(p.greylevel, 8);
    // The window defaults are stored as they are. The minus one belongs to reading the keyword, so
    // it does not touch a file that leaves the keyword out.
    EXPECT_EQ(p.top_window, 19);
    EXPECT_EQ(p.seg_window, 10);
    EXPECT_EQ(p.init_image, "n");
    EXPECT_EQ(p.satellite_para6, 1);
    // The fields without a default that a run reads start at 0.
    EXPECT_EQ(p.hist_report, 0);
    EXPECT_EQ(p.seed_pixel_para4, 0.0f);
    EXPECT_EQ(p.seed_pixel_para5, 0.0f);
    EXPECT_EQ(p.seed_pixel_para6, 0.0f);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.out, "");
}

TEST(ReadParameters, MissingFileLeavesDefaultsWithoutDerivedValues) {
    Parameters p;
    // A value other than the default, set beforehand, shows that the defaults are filled in even
    // when the file cannot be opened. The prefix stays empty instead of becoming "_", because
    // names are derived only after a file was read.
    p.hist_report = 5;
    EXPECT_EQ(read_parameters("/nonexistent/dir/params.txt", p), -1);
    EXPECT_EQ(p.seed, 517);
    EXPECT_EQ(p.hist_report, 0);
    EXPECT_EQ(p.output_prefix, "");
    EXPECT_EQ(p.lambda_file, "");
}

TEST(ReadParameters, Cases) {
    // Longer than the 255 characters a value may have, so it triggers the refusal wherever it is
    // used below.
    const std::string long_value(300, 'a');
    const std::string mask_path = "masks/region_of_interest.pgm";
    // The console text is compared whole, so an empty string means that the reader must stay
    // silent, and several messages must come in the order given.
    struct Case {
        const char* name;
        std::string content;
        std::function<void(const Parameters&)> check;
        std::string console;
    };
    const Case cases[] = {
        {"derived prefix", "input-image a.pgm\nfilter-file f.txt\n",
         [](const Parameters& p) {
             EXPECT_EQ(p.output_prefix, "a.pgm_f.txt");
             EXPECT_EQ(p.lambda_file, "a.pgm_f.txt_lambda.dat");
         },
         ""},
        {"given prefix", "input-image a.pgm\nfilter-file f.txt\noutput-prefix out\n",
         [](const Parameters& p) {
             EXPECT_EQ(p.output_prefix, "out");
             EXPECT_EQ(p.lambda_file, "out_lambda.dat");
         },
         ""},
        {"repeated keyword", "seed 7\nsynthesize-low-temp 0.5\nrand-seed 9\nsynthesize-low-temp 2\n",
         [](const Parameters& p) {
             // The keywords seed and rand-seed set the same field, and the last one in the file
             // wins, as it does for a keyword repeated under one name.
             EXPECT_EQ(p.seed, 9);
             EXPECT_EQ(p.low_temp, 2.0f);
         },
         ""},
        {"bound-term 1 stays", "bound-term 1", [](const Parameters& p) { EXPECT_EQ(p.bound_term, 1.0f); }, ""},
        {"bound-term 0 stays", "bound-term 0", [](const Parameters& p) { EXPECT_EQ(p.bound_term, 0.0f); }, ""},
        {"bound-term above 1", "bound-term 1.5", [](const Parameters& p) { EXPECT_EQ(p.bound_term, 0.1f); }, ""},
        {"bound-term below 0", "bound-term -0.2", [](const Parameters& p) { EXPECT_EQ(p.bound_term, 0.1f); }, ""},
        {"bound-term nan", "bound-term nan", [](const Parameters& p) { EXPECT_EQ(p.bound_term, 0.1f); },
         "Value nan of 'bound-term' is not a finite number: ignored.\n"},
        {"windows minus one", "top-window 5\nseg-window 1\nseed-pixel-para 3 4 6 0.5 0.25 0.125\n",
         [](const Parameters& p) {
             // Windows are stored one less than written: 5 becomes 4 and 1 becomes 0. In
             // seed-pixel-para this holds for the first value only, so 3 becomes 2 while 4 and 6
             // stay.
             EXPECT_EQ(p.top_window, 4);
             EXPECT_EQ(p.seg_window, 0);
             EXPECT_EQ(p.seed_pixel_para1, 2);
             EXPECT_EQ(p.seed_pixel_para2, 4);
             EXPECT_EQ(p.seed_pixel_para3, 6);
             EXPECT_EQ(p.seed_pixel_para4, 0.5f);
             EXPECT_EQ(p.seed_pixel_para5, 0.25f);
             EXPECT_EQ(p.seed_pixel_para6, 0.125f);
         },
         ""},
        {"smallest window wraps", "top-window -2147483648",
         [](const Parameters& p) { EXPECT_EQ(p.top_window, 2147483647); }, ""},
        {"numbers beyond 32 bits saturate", "seed 4294967297\ngreylevel -99999999999999999999999\n",
         [](const Parameters& p) {
             // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give 1. The reader must hold
             // it at the largest int instead, and the negative number at the smallest.
             EXPECT_EQ(p.seed, 2147483647);
             // Written as a subtraction because 2147483648 does not fit an int, so the plain
             // negative literal would have a wider type.
             EXPECT_EQ(p.greylevel, -2147483647 - 1);
         },
         ""},
        {"failed value is the next token", "top-window abc 7\nseed 3\n",
         [](const Parameters& p) {
             // A token that is no number is not consumed. The field keeps its default of 19, the
             // minus one still applies and gives 18, and "abc" is then read as a keyword. An
             // invalid keyword drops the rest of its line, which is why the 7 causes no second
             // message.
             EXPECT_EQ(p.top_window, 18);
             EXPECT_EQ(p.seed, 3);
         },
         "\nInvalid choice: abc\n"},
        {"flags 0 reads one value", "synthesis-flags 0 0.5 300\n",
         [](const Parameters& p) {
             // The first value decides how many follow. After 0 nothing more is read, so 0.5 is
             // taken for a keyword and the other two fields keep their defaults.
             EXPECT_EQ(p.hist_form, 0);
             EXPECT_EQ(p.synthesis_flags2, 1.0f);
             EXPECT_EQ(p.max_l1, 1000.0f);
         },
         "\nInvalid choice: 0.5\n"},
        {"flags 2 reads three values", "synthesis-flags 2 1.0 300\n",
         [](const Parameters& p) {
             EXPECT_EQ(p.hist_form, 2);
             EXPECT_EQ(p.synthesis_flags2, 1.0f);
             EXPECT_EQ(p.max_l1, 300.0f);
         },
         ""},
        {"later group read where the first failed", "synthesize-image 10 c 7\n",
         [](const Parameters& p) {
             // The column count fails on "c" and keeps 128, but the token stays unread, so the
             // next group of the same keyword picks it up as the initial image and 7 as its grey
             // level.
             EXPECT_EQ(p.syn_rows, 10);
             EXPECT_EQ(p.syn_cols, 128);
             EXPECT_EQ(p.init_image, "c");
             EXPECT_EQ(p.init_grey, 7);
         },
         ""},
        {"values continue on later lines", "quelmar-para 300\n1.1 0.5\n2 1\n1.01 5\n",
         [](const Parameters& p) {
             // A line break is plain white space between values: the seven values are spread over
             // four lines and still fill the fields in order.
             EXPECT_EQ(p.start_temp, 300.0f);
             EXPECT_EQ(p.start_cooling, 1.1f);
             EXPECT_EQ(p.start_low_temp, 0.5f);
             EXPECT_EQ(p.start_power, 2.0f);
             EXPECT_EQ(p.visit_order, 1);
             EXPECT_EQ(p.power_growth, 1.01f);
             EXPECT_EQ(p.max_power, 5.0f);
         },
         ""},
        {"satellite para then models", "satellite-para 0 0.05 1 2 3 5\n",
         [](const Parameters& p) {
             // The line ends in 5, yet this field is 1, as it is by default. The empty console
             // shows that none of the six numbers was left over to be taken for a keyword.
             EXPECT_EQ(p.satellite_para6, 1);
             EXPECT_EQ(p.satellite_by_models, 0);
             EXPECT_EQ(p.satellite_para4, 2);
         },
         ""},
        {"satellite models", "satellite-para 0 0.05 1 2 3 5\nsatellite-models 2 4 6\n",
         [](const Parameters& p) {
             // The count of satellite-models goes into the same field as the first value of
             // satellite-para, so the later line replaces 0 by 2. It also sets
             // satellite_by_models, which satellite-para alone leaves at 0.
             EXPECT_EQ(p.satellite_para1, 2);
             EXPECT_EQ(p.satellite_models[0], 4);
             EXPECT_EQ(p.satellite_models[1], 6);
             EXPECT_EQ(p.satellite_by_models, 1);
         },
         ""},
        {"satellite models beyond ten are discarded", "satellite-models 12 1 2 3 4 5 6 7 8 9 10 11 12\nseed 4\n",
         [](const Parameters& p) {
             // The field keeps the count as written although only ten models are stored, so it is
             // no bound for the array. The numbers 11 and 12 are consumed without a message, or
             // seed would not be found.
             EXPECT_EQ(p.satellite_para1, 12);
             EXPECT_EQ(p.satellite_models[9], 10);
             EXPECT_EQ(p.seed, 4);
         },
         ""},
        {"capital Seed is invalid", "Seed 5\nseed 6\n", [](const Parameters& p) { EXPECT_EQ(p.seed, 6); },
         "\nInvalid choice: Seed\n"},
        {"comment ends its line only", "seed 5 # a comment 7\ngreylevel\n16\n",
         [](const Parameters& p) {
             // The comment hides the 7 but not the next line, where greylevel finds its value
             // after a line break. A comment directly after a keyword is different: in the case
             // below, seed does not look past it, keeps 517, and the 6 is taken for a keyword.
             EXPECT_EQ(p.seed, 5);
             EXPECT_EQ(p.greylevel, 16);
         },
         ""},
        {"comment stops a value", "seed #5\n6\n", [](const Parameters& p) { EXPECT_EQ(p.seed, 517); },
         "\nInvalid choice: 6\n"},
        {"comment and invalid line at end of file", "seed 5\nbogus 1 2", [](const Parameters& p) {
             EXPECT_EQ(p.seed, 5);
         },
         "\nInvalid choice: bogus\n"},
        {"hash inside a value", "input-image a#b\n", [](const Parameters& p) { EXPECT_EQ(p.input_image, "a#b"); },
         ""},
        {"keyword at end of file", "seed-pixel-para",
         [](const Parameters& p) {
             // With no values left, the fields keep what they had and nothing is reported: running
             // out of file is not an invalid choice.
             EXPECT_EQ(p.seed_pixel_para1, 11);
             EXPECT_EQ(p.seed_pixel_para2, 5);
         },
         ""},
        {"carriage returns are white space", "seed 5\r\ngreylevel 4\r\n",
         [](const Parameters& p) {
             EXPECT_EQ(p.seed, 5);
             EXPECT_EQ(p.greylevel, 4);
         },
         ""},
        {"all other keywords",
         "hist-mark-file h\nlambda-file l\ntrue-lambda-file t\ndatabase-file d\nuse-refine-win 3\n"
         "learning-para 1 2 0.5 0.75\nsynthesize-para 4 1.5 30 5 0.5 2\nobject-para 5 6 7 8\n"
         "quelmar-seq-para 3 1\ntail-para 2 0.01\nquelmar-entropy-para 1 0.5 0.25 2\n"
         "hole-para 1 2 3\nhole-add-para 4 5 6\noutput-para 10 1\nlambda-iter 7\ninteractive 1\n"
         "texture-KL-para k1 k2 9\n",
         [](const Parameters& p) {
             EXPECT_EQ(p.hist_mark_file, "h");
             EXPECT_EQ(p.lambda_file, "l");
             EXPECT_EQ(p.true_lambda_file, "t");
             EXPECT_EQ(p.database_file, "d");
             EXPECT_EQ(p.use_refine_win, 3);
             EXPECT_EQ(p.learning_para1, 1);
             EXPECT_EQ(p.learning_para2, 2);
             EXPECT_EQ(p.learning_para3, 0.5f);
             EXPECT_EQ(p.learn_rate, 0.75f);
             // The first value of synthesize-para fills both temperature and temp, so the two must
             // agree after reading.
             EXPECT_EQ(p.temperature, 4.0f);
             EXPECT_EQ(p.temp, 4.0f);
             EXPECT_EQ(p.cooling, 1.5f);
             EXPECT_EQ(p.max_sweeps, 30);
             EXPECT_EQ(p.check_every, 5);
             EXPECT_EQ(p.error_stop, 0.5f);
             EXPECT_EQ(p.precool, 2);
             EXPECT_EQ(p.object_para1, 5);
             EXPECT_EQ(p.object_para4, 8);
             EXPECT_EQ(p.seq_count, 3);
             EXPECT_EQ(p.seq_start, 1);
             EXPECT_EQ(p.tail_factor, 2.0f);
             EXPECT_EQ(p.tail_epsilon, 0.01f);
             EXPECT_EQ(p.entropy_para1, 1);
             EXPECT_EQ(p.entropy_para4, 2.0f);
             EXPECT_EQ(p.holepara2, 2);
             EXPECT_EQ(p.holeaddpara3, 6);
             EXPECT_EQ(p.save_every, 10);
             EXPECT_EQ(p.hist_report, 1);
             EXPECT_EQ(p.lambda_iter, 7);
             EXPECT_EQ(p.interactive, 1);
             EXPECT_EQ(p.texture_kl_para1, "k1");
             EXPECT_EQ(p.texture_kl_para2, "k2");
             EXPECT_EQ(p.texture_kl_para3, 9);
         },
         ""},
        {"mask paths get full room", "quelmar-mask-para " + mask_path + " init_" + mask_path + " 4\n",
         [&](const Parameters& p) {
             // This check captures by reference because it compares with the local mask_path,
             // which outlives the table.
             EXPECT_EQ(p.mask_file, mask_path);
             EXPECT_EQ(p.mask_init_file, "init_" + mask_path);
             EXPECT_EQ(p.mask_divisor, 4);
         },
         ""},
        {"long value refused, reading stays in step", "input-image " + long_value + " seed 5\n",
         [](const Parameters& p) {
             // A refused value is still consumed. Otherwise the long token would be read as a
             // keyword, and the seed on the same line would be dropped with it.
             EXPECT_EQ(p.input_image, "");
             EXPECT_EQ(p.seed, 5);
         },
         "Value of 'input-image' is longer than 255 characters: ignored.\n"},
        {"value of 255 characters accepted", "output-prefix " + std::string(255, 'o'),
         [](const Parameters& p) {
             // 255 characters is the last accepted length. The lambda name adds the 11 characters
             // of "_lambda.dat" and reaches 266, so it is left empty rather than cut short.
             EXPECT_EQ(p.output_prefix, std::string(255, 'o'));
             EXPECT_EQ(p.lambda_file, "");
         },
         "The lambda file name made of the output prefix is longer than 255 characters: it is left empty.\n"},
        {"long value inside a group", "quelmar-mask-para " + long_value + " m2.pgm 4\n",
         [](const Parameters& p) {
             // The refused value uses up its own place in the group, so "m2.pgm" lands in the
             // second field and does not move up into the first.
             EXPECT_EQ(p.mask_file, "");
             EXPECT_EQ(p.mask_init_file, "m2.pgm");
             EXPECT_EQ(p.mask_divisor, 4);
         },
         "Value of 'quelmar-mask-para' is longer than 255 characters: ignored.\n"},
        {"long token is an invalid choice", long_value + " 5\nseed 8\n",
         [](const Parameters& p) { EXPECT_EQ(p.seed, 8); },
         "\nInvalid choice: " + std::string(32, 'a') + "... (a token longer than 255 characters)\n"},
        {"long comment token", "#" + long_value + " seed 1\nseed 2\n", [](const Parameters& p) {
             // The length limit does not turn a comment into an invalid choice: the token starts
             // with a hash, so the whole line, seed 1 included, is skipped silently.
             EXPECT_EQ(p.seed, 2);
         },
         ""},
        {"long derived prefix is refused", "input-image " + std::string(200, 'i') + "\nfilter-file " +
                                               std::string(100, 'f') + "\n",
         [](const Parameters& p) {
             // 200 + 1 + 100 characters make 301. Without a prefix no lambda name is built either,
             // so it does not end up as a bare "_lambda.dat".
             EXPECT_EQ(p.output_prefix, "");
             EXPECT_EQ(p.lambda_file, "");
         },
         "The output prefix made of 'input-image' and 'filter-file' is longer than 255 characters: it is left "
         "empty.\n"},
        // A temperature of nan or inf would make every draw the lowest energy's
        // and the floor unreachable, so the schedule the file gives would not run.
        {"values that are not finite numbers refused, reading stays in step",
         "quelmar-para nan 1.2 INF 2 3 -inf 1e39\nsynthesize-low-temp NaN\nseed 4\n",
         [](const Parameters& p) {
             // Unlike "abc", nan and inf are numbers in form, so each is consumed and only its own
             // field keeps the default. 1e39 is above the largest float, about 3.4e38, and becomes
             // inf. The messages print the converted value, which is why INF and NaN appear in
             // lower case.
             EXPECT_EQ(p.start_temp, 400.0f);
             EXPECT_EQ(p.start_cooling, 1.2f);
             EXPECT_EQ(p.start_low_temp, 1.0f);
             EXPECT_EQ(p.start_power, 2.0f);
             EXPECT_EQ(p.visit_order, 3);
             EXPECT_EQ(p.power_growth, 1.0f);
             EXPECT_EQ(p.max_power, 4.0f);
             EXPECT_EQ(p.low_temp, 1.0f);
             EXPECT_EQ(p.seed, 4);
         },
         "Value nan of 'quelmar-para' is not a finite number: ignored.\n"
         "Value inf of 'quelmar-para' is not a finite number: ignored.\n"
         "Value -inf of 'quelmar-para' is not a finite number: ignored.\n"
         "Value inf of 'quelmar-para' is not a finite number: ignored.\n"
         "Value nan of 'synthesize-low-temp' is not a finite number: ignored.\n"},
        {"NUL byte in a value", std::string("input-image a\0b.pgm\nseed 3\n", 27),
         [](const Parameters& p) {
             // The content is built with an explicit length of 27, since a string made from the
             // bare literal would end at the NUL byte and the seed line would never reach the
             // file.
             EXPECT_EQ(p.input_image, "");
             EXPECT_EQ(p.seed, 3);
         },
         "Value of 'input-image' holds a NUL byte: ignored.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = read_text_file(c.content);
        // Refused values and invalid keywords do not make the read fail; the tests here expect -1
        // only for a file that cannot be opened.
        EXPECT_EQ(r.status, 0);
        c.check(r.params);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.out, "");
    }
}

TEST(ReadParameters, InputTexturesAreCappedAtTen) {
    std::string content = "input-texture 12\n";
    // Every token carries its index, so a triple read out of step would show in the names checked
    // below.
    for (int i = 0; i < 12; ++i)
        content += "t" + std::to_string(i) + ".pgm n" + std::to_string(i) + " m" + std::to_string(i) + "\n";
    content += "seed 3\n";
    ReadResult r = read_text_file(content);
    const Parameters& p = r.params;
    // Here the stored count is capped as well, unlike the count of satellite-models, so it can
    // serve as a bound for the texture arrays.
    EXPECT_EQ(p.texture_count, 10);
    EXPECT_EQ(p.texture_image[0], "t0.pgm");
    EXPECT_EQ(p.texture_name2[9], "n9");
    EXPECT_EQ(p.texture_name3[9], "m9");
    EXPECT_EQ(p.seed, 3);  // the two extra triples were consumed
    EXPECT_EQ(r.out, "Too many input texture images. Only the first 10 will be used.\n");
    EXPECT_EQ(r.console, "");
}

TEST(ReadParameters, SeedPointsAreCappedAtHundred) {
    std::string content = "seed-points 101\n";
    // Rows run from 0 and columns from 1000, so swapped or shifted values cannot pass. The last
    // pair, 100 and 1100, is beyond the cap and must be consumed for seed to be read.
    for (int i = 0; i < 101; ++i) content += std::to_string(i) + " " + std::to_string(1000 + i) + "\n";
    content += "seed 3\n";
    ReadResult r = read_text_file(content);
    const Parameters& p = r.params;
    EXPECT_EQ(p.seed_point_count, 100);
    EXPECT_EQ(p.seed_points[0].row, 0);
    EXPECT_EQ(p.seed_points[0].col, 1000);
    EXPECT_EQ(p.seed_points[99].row, 99);
    EXPECT_EQ(p.seed_points[99].col, 1099);
    EXPECT_EQ(p.seed, 3);
    EXPECT_EQ(r.out, " Too many seed points. Only the first 100 will be used.\n");
}

TEST(ReadParameters, ListCountsAtOrBelowZeroReadNothing) {
    ReadResult r = read_text_file("input-texture -3 seed 4\nseed-points 0\n");
    // A negative count is stored unchanged, so code that uses it has to treat any count below one
    // as an empty list. No triple is read, which leaves "seed" on the same line to be the next
    // keyword.
    EXPECT_EQ(r.params.texture_count, -3);
    EXPECT_EQ(r.params.seed_point_count, 0);
    EXPECT_EQ(r.params.seed, 4);
    EXPECT_EQ(r.out, "");
}

TEST(ReadParameters, RepeatedTextureListReplacesEntries) {
    ReadResult r = read_text_file("input-texture 2 a b c d e f\ninput-texture 1 g h i\n");
    EXPECT_EQ(r.params.texture_count, 1);
    EXPECT_EQ(r.params.texture_image[0], "g");
    EXPECT_EQ(r.params.texture_name3[0], "i");
    EXPECT_EQ(r.params.texture_image[1], "d");  // beyond the count, left from before
}

// Reading must end with the file and not loop two billion times. The count fields show the number
// asked for, capped or not, and not how many entries were found.
TEST(ReadParameters, HugeListCountsEndAtTheEndOfTheFile) {
    ReadResult r = read_text_file("seed-points 2000000000 1 2 3\nsatellite-models 2000000000 x\n"
                                  "input-texture 2000000000 a b c");
    const Parameters& p = r.params;
    EXPECT_EQ(p.seed_point_count, 100);
    EXPECT_EQ(p.seed_points[0].col, 2);
    // The second point gets its row from the 3, but its column meets "satellite-models", which is
    // no number and therefore stays unread and starts the next keyword.
    EXPECT_EQ(p.seed_points[1].row, 3);
    EXPECT_EQ(p.satellite_para1, 2000000000);
    EXPECT_EQ(p.texture_count, 10);
    EXPECT_EQ(p.texture_image[0], "a");
    EXPECT_EQ(p.texture_name3[0], "c");
    EXPECT_EQ(r.console, "\nInvalid choice: x\n");
}
