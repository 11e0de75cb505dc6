/*
 * The tests cover settings given outside the parameter file: a single keyword with its values
 * through apply_setting, the splitting of "keyword=value" text, and overrides passed to
 * read_parameters. Values follow the same reading rules as in the file, but input that the file
 * reader would skip and report is refused here with a result code and no console text. The last
 * tests cover the suggestion of the closest keyword and the warning in which the file reader uses
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/settings.h"
#include "tests/support/test_support.h"

namespace {

Parameters defaults() {
    Parameters p;
    set_default_parameters(p);
    return p;
}

}  // namespace

TEST(ApplySetting, ReadsValuesAsTheFileDoes) {
    Parameters p = defaults();
    EXPECT_EQ(apply_setting(p, "greylevel", "16"), SettingResult::applied);
    EXPECT_EQ(p.greylevel, 16);
    // Post-processing applies: the file's "minus one" and the bound's clamp.
    EXPECT_EQ(apply_setting(p, "top-window", "5"), SettingResult::applied);
    // A setting stores the same number as the file would, so 5 becomes 4.
    EXPECT_EQ(p.top_window, 4);
    EXPECT_EQ(apply_setting(p, "bound-term", "1.5"), SettingResult::applied);
    // A bound outside 0 to 1 is replaced by 0.1, not moved to the nearer end, which would be 1
    // here.
    EXPECT_EQ(p.bound_term, 0.1f);
    // The line break inside the values counts as white space, as it does in a file.
    EXPECT_EQ(apply_setting(p, "synthesize-para", "3.0 1.005 200 10\n0.01 2"), SettingResult::applied);
    EXPECT_EQ(p.max_sweeps, 200);
    EXPECT_EQ(p.check_every, 10);
    EXPECT_EQ(p.error_stop, 0.01f);
    EXPECT_EQ(p.precool, 2);
    EXPECT_EQ(apply_setting(p, "input-texture", "2 a.pgm a1 a2 b.pgm b1 b2"), SettingResult::applied);
    EXPECT_EQ(p.texture_count, 2);
    EXPECT_EQ(p.texture_image[1], "b.pgm");
    // A last value that may be left out.
    EXPECT_EQ(apply_setting(p, "grey-refine-para", "32 2 2 8"), SettingResult::applied);
    EXPECT_EQ(p.grey_refine_near, 8);
    EXPECT_EQ(apply_setting(p, "grey-refine-para", "16 3 2"), SettingResult::applied);
    EXPECT_EQ(p.grey_refine_levels, 16);
    // Leaving out the last value sets it to 0. It does not keep the 8 from the call before.
    EXPECT_EQ(p.grey_refine_near, 0);
}

TEST(ApplySetting, RefusesWhatTheFileWouldRecoverFrom) {
    struct Case {
        std::string keyword;
        std::string values;
        SettingResult result;
    };
    const Case cases[] = {
        {"graylevel", "16", SettingResult::unknown_keyword},
        {"Seed", "3", SettingResult::unknown_keyword},
        {"greylevel", "sixteen", SettingResult::bad_values},
        {"greylevel", "", SettingResult::bad_values},
        {"greylevel", "16 17", SettingResult::bad_values},             // text left over
        {"synthesize-para", "3.0 1.005 200", SettingResult::bad_values},  // values missing
        {"synthesis-flags", "0 0.5 300", SettingResult::bad_values},      // 0 reads one value
        {"output-prefix", std::string(300, 'x'), SettingResult::bad_values},
        {"quelmar-para", "nan 1.05 1 1 0 1 4", SettingResult::bad_values},
        {"quelmar-para", "400 1.05 1 1 0 1 inf", SettingResult::bad_values},
    };
    for (const Case& c : cases) {
        // Each row starts from fresh defaults, so nothing a refused setting may have written can
        // carry over into the next row.
        Parameters p = defaults();
        ConsoleCapture console;
        EXPECT_EQ(apply_setting(p, c.keyword, c.values), c.result) << c.keyword << "=" << c.values;
        EXPECT_EQ(console.take(), "") << "the caller reports a refused setting";
        // Only an unknown keyword is checked to leave the seed alone; the "Seed" row would
        // otherwise turn 517 into 3. The test promises nothing about the fields after bad_values.
        if (c.result == SettingResult::unknown_keyword) {
            EXPECT_EQ(p.seed, 517);
        }
    }
}

TEST(ApplySetting, ParseSettingSplitsAtTheFirstEquals) {
    SettingOverride s;
    ASSERT_TRUE(parse_setting("output-prefix=out/a=b", s));
    EXPECT_EQ(s.keyword, "output-prefix");
    EXPECT_EQ(s.value, "out/a=b");
    EXPECT_FALSE(parse_setting("greylevel", s));
    // An equals sign alone is not enough: the keyword before it must not be empty.
    EXPECT_FALSE(parse_setting("=16", s));
}

TEST(ReadParametersWithOverrides, OverridesComeAfterTheFileAndBeforeTheDerivedValues) {
    TempDir dir;
    const std::string path = dir.file("p.txt");
    write_file(path, "input-image a.pgm\nfilter-file f.txt\ngreylevel 8\nsynthesize-para 5.0 1.005 100 20 0.025 0\n");
    Parameters p;
    ConsoleCapture console;
    ASSERT_EQ(read_parameters(path.c_str(), p,
                              {{"greylevel", "16"}, {"input-image", "b.pgm"}, {"synthesize-para", "7.0 1.1 9 1 0 0"}}),
              0);
    EXPECT_EQ(p.greylevel, 16);
    // The prefix is built from the overriding image. "a.pgm_f.txt" here would mean that names were
    // derived before the overrides were applied.
    EXPECT_EQ(p.output_prefix, "b.pgm_f.txt");
    EXPECT_EQ(p.lambda_file, "b.pgm_f.txt_lambda.dat");
    EXPECT_EQ(p.temp, 7.0f);
    EXPECT_EQ(console.take(), "");
}

TEST(ClosestKeyword, NamesWhatAMistypedWordMeant) {
    const std::pair<const char*, const char*> cases[] = {
        {"graylevel", "greylevel"},           {"Seed", "seed"},
        {"syntesize-para", "synthesize-para"}, {"quelmar-seq-param", "quelmar-seq-para"},
        {"input-textures", "input-texture"},  {"outputprefix", "output-prefix"},
        {"sweep-from", "sweep-form"},
    };
    for (const auto& [word, keyword] : cases) EXPECT_EQ(closest_keyword(word), keyword) << word;
    // This total has to be changed whenever a keyword is added or removed.
    EXPECT_EQ(keyword_names().size(), 42u);
}

TEST(ReadParameters, AnUnknownKeywordIsWarnedWithItsLineAndClosestKeyword) {
    TempDir dir;
    const std::string path = dir.file("p.txt");
    write_file(path, "# settings\nseed 3\n\ngraylevel 16\nseed 4 Seed 5\n");
    Parameters p;
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    ASSERT_EQ(read_parameters(path.c_str(), p), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console.take(), "\nInvalid choice: graylevel\n\nInvalid choice: Seed\n");
    EXPECT_EQ(err, "warning: " + path + " line 4: unknown keyword 'graylevel'; the closest keyword is 'greylevel'\n" +
                       "warning: " + path + " line 5: unknown keyword 'Seed'; the closest keyword is 'seed'\n");
    // The valid setting before "Seed" on the same line still counts, and the suggestion is only
    // printed, never applied: seed does not become 5, and greylevel keeps its default of 8.
    EXPECT_EQ(p.seed, 4);
    EXPECT_EQ(p.greylevel, 8);
}
