// The table of bad inputs: what a user sees, and how the command ends, for
// every kind of damaged or unsuitable file a run can be handed.
//
// Every case runs the dorvane command as a process in a copy of fixtures/
// with the parameter file base.txt (a good run of one short image) followed
// by the case's lines (a keyword given again replaces the earlier values),
// or with a parameter file of its own. A case expects its exit status, the
// exact standard error, and console lines in order on standard output. A run
// that is not a fatal failure must run to its end: exit status 0, the
// "Generated" line and the sequence image on disk. No case may leave a
// temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/robustness/fixture_folder.h"

namespace {

constexpr int fatal = 255;

struct BadInput {
    std::string name;
    std::string lines;                // appended to base.txt, or the whole file with own_file
    int status;
    std::string err;                  // standard error before the reason line of a failed run
    std::vector<std::string> out;     // on standard output, in this order
    bool own_file = false;
    std::string argument = "p.txt";   // the command's argument
};

std::string could_not_load(const std::string& name, const std::string& reason) {
    return reason + "Could not load image '" + name + "'.\n";
}

std::string unreadable_pgm(const std::string& name, const std::string& why) {
    return "The PGM file '" + name + "' cannot be read: " + why + ".\n";
}

const std::string magic_message = "The system only works for P5 and P2 type PGM file.\n";
const std::string long_name(300, 'v');

// The good run's parameter file without its output prefix.
std::string without_output_prefix() {
    std::string base = read_file(source_path("tests/robustness/fixtures/base.txt"));
    const std::string line = "output-prefix out\n";
    size_t at = base.find(line);
    if (at != std::string::npos) base.erase(at, line.size());
    return base;
}

std::vector<BadInput> bad_inputs() {
    std::vector<BadInput> cases = {
        // The observed image: any unreadable file ends the run.
        {"observed image missing", "input-image missing.pgm\n", fatal,
         could_not_load("missing.pgm", "Cannot open file 'missing.pgm'\n"), {}},
        {"observed image a folder", "input-image .\n", fatal,
         could_not_load(".", unreadable_pgm(".", "it is a folder; give the path of a PGM file")), {}},
        // Endless or blocking inputs are never opened for reading.
        {"observed image /dev/zero", "input-image /dev/zero\n", fatal,
         could_not_load("/dev/zero", unreadable_pgm("/dev/zero", "it is not a regular file; give the path of a PGM file")),
         {}},
        {"observed image a FIFO", "input-image fifo\n", fatal,
         could_not_load("fifo", unreadable_pgm("fifo", "it is not a regular file; give the path of a PGM file")), {}},
        {"observed image empty", "input-image empty\n", fatal, could_not_load("empty", magic_message), {}},
        {"magic word P6", "input-image bad_magic.pgm\n", fatal, could_not_load("bad_magic.pgm", magic_message), {}},
        {"magic word p5", "input-image lower_magic.pgm\n", fatal, could_not_load("lower_magic.pgm", magic_message), {}},
        {"negative width", "input-image negative_width.pgm\n", fatal,
         could_not_load("negative_width.pgm",
                        unreadable_pgm("negative_width.pgm", "the width is not a positive decimal number")),
         {}},
        {"zero height", "input-image zero_height.pgm\n", fatal,
         could_not_load("zero_height.pgm", unreadable_pgm("zero_height.pgm", "the height is not a positive decimal number")),
         {}},
        {"enormous width and height", "input-image enormous.pgm\n", fatal,
         could_not_load("enormous.pgm", unreadable_pgm("enormous.pgm", "its 2147483647 x 2147483647 samples exceed the "
                                                                       "limit of 268435456")),
         {}},
        {"one row more than the cell limit", "input-image over_limit.pgm\n", fatal,
         could_not_load("over_limit.pgm",
                        unreadable_pgm("over_limit.pgm", "its 16385 x 16384 samples exceed the limit of 268435456")),
         {}},
        {"width beyond 32 bits", "input-image overflow_width.pgm\n", fatal,
         could_not_load("overflow_width.pgm",
                        unreadable_pgm("overflow_width.pgm", "the width is not a positive decimal number")),
         {}},
        {"header cut short", "input-image header_cut.pgm\n", fatal,
         could_not_load("header_cut.pgm", unreadable_pgm("header_cut.pgm", "the header ends before the height")), {}},
        {"header word of 40 digits", "input-image long_word.pgm\n", fatal,
         could_not_load("long_word.pgm", unreadable_pgm("long_word.pgm", "a header word is longer than 31 characters")),
         {}},
        {"height not a number", "input-image not_number.pgm\n", fatal,
         could_not_load("not_number.pgm", unreadable_pgm("not_number.pgm", "the height is not a positive decimal number")),
         {}},
        // Read by the reader's rule (the missing cells -1, 0 once quantised;
        // the maximum not used), and told.
        {"raster cut short", "input-image raster_cut.pgm\n", 0, "",
         {"Loading 2 filters", "The image 'raster_cut.pgm' is cut short: its header gives 16 x 16 samples, and 156 of "
                               "their bytes are missing from the file; the missing samples are read as -1.\n"}},
        {"plain raster cut short", "input-image plain_cut.pgm\n", 0, "",
         {"The image 'plain_cut.pgm' is cut short: its header gives 4 x 4 samples, and 13 of them are missing or not "
          "numbers; the missing samples are read as -1.\n"}},
        {"maximum above 255", "input-image max_65535.pgm\n", 0,
         "warning: the PGM file 'max_65535.pgm' gives the maximum grey value 65535, which is ignored: its samples are "
         "taken as they are, one byte each, as if the maximum were 255 (dorvane init makes a scaled copy).\n",
         {}},

        // Control characters of a file are shown escaped, never sent to the terminal.
        {"control characters in values and tokens", "input-image \x1b[2Jmissing\n\x07" "bell 1\n", fatal,
         could_not_load("\\x1b[2Jmissing", "Cannot open file '\\x1b[2Jmissing'\n"),
         {"\nInvalid choice: \\x07bell\n", "\tInput texture Image:\t\\x1b[2Jmissing\n"}},

        // Other images: the run goes on.
        {"input texture missing", "input-texture 2 tex.pgm a a missing.pgm b b\n", 0,
         "Cannot open file 'missing.pgm'\nCannot open file 'missing.pgm'\n", {}},
        {"input texture with a bad magic word", "input-texture 1 bad_magic.pgm a a\n", 0, magic_message + magic_message,
         {}},
        {"initial image missing", "synthesize-image 16 16 missing.pgm 0\n", 0,
         "Cannot open file 'missing.pgm'\nCannot load image from 'missing.pgm'.\nA white noise image will be used instead.\n",
         {}},
        {"initial image cut short", "synthesize-image 16 16 header_cut.pgm 0\n", 0,
         unreadable_pgm("header_cut.pgm", "the header ends before the height") +
             "Cannot load image from 'header_cut.pgm'.\nA white noise image will be used instead.\n",
         {}},
        {"mask missing", "quelmar-mask-para nomask tex.pgm 1\n", 0, "Cannot open file 'nomask'\n",
         {"Writing 'out_syn_mask.pgm' ..... "}},
        // A mask's samples are values: its maximum is not used and not worth a
        // word, unless it says each binary sample takes two bytes.
        {"mask of maximum 1", "quelmar-mask-para mask_max1.pgm tex.pgm 1\n", 0, "",
         {"Writing 'out_syn_mask.pgm' ..... "}},
        {"mask of two-byte samples", "quelmar-mask-para max_65535.pgm tex.pgm 1\n", 0,
         "warning: the PGM file 'max_65535.pgm' gives the maximum grey value 65535, which is ignored: its samples are "
         "taken as they are, one byte each, as if the maximum were 255 (dorvane init makes a scaled copy).\n",
         {"Writing 'out_syn_mask.pgm' ..... "}},
        {"init-mask missing", "quelmar-mask-para tex.pgm noinit 1\n", 0, "Cannot open file 'noinit'\n",
         {"Init mask values loaded from 'noinit'.\n", "Writing 'out_syn_mask_init.pgm' ..... "}},

        // The filter list.
        // Without its filters a run would write white noise.
        {"filter list missing", "filter-file missing.txt\n", fatal, "",
         {"read filter error missing.txt: No such file or directory; check the path given to \"filter-file\".\n"}},
        {"filter list a folder", "filter-file .\n", fatal, "",
         {"read filter error .: Is a directory; check the path given to \"filter-file\".\n"}},
        {"filter list /dev/urandom", "filter-file /dev/urandom\n", fatal, "",
         {"read filter error /dev/urandom: not a regular file (a device, a FIFO or a socket); check the path given "
          "to \"filter-file\".\n"}},
        {"filter list empty", "filter-file empty\n", fatal, "",
         {"error: filter list empty does not begin with the number of filters\n"}},
        {"filter list a binary file", "filter-file binary.bin\n", fatal, "",
         {"error: filter list binary.bin does not begin with the number of filters\n"}},
        {"filter count larger than its entries", "filter-file count_too_large.txt\n", fatal, "",
         {"error: filter list count_too_large.txt: entry 3 of 3 is missing or incomplete\n"}},
        {"scale index 7", "filter-file scale_index.txt\n", fatal, "",
         {"error: filter list scale_index.txt: scale index 7 of k3 is not 0 to 3\n"}},
        {"zero bins", "filter-file no_bins.txt\n", fatal, "",
         {"error: filter list no_bins.txt: 0 bins for k1, must be 1 to 65536\n"}},
        {"kernel path of 300 characters", "filter-file list_long_path.txt\n", fatal, "",
         {"error: filter list list_long_path.txt: the kernel path of entry 1 is longer than 255 characters\n"}},

        // The bounds of the bank: at most 4096 filters, 65536 bins a filter,
        // kernel sides of 255, 64 scale levels.
        {"4097 filters", "filter-file many_filters.txt\n", fatal, "",
         {"error: filter list many_filters.txt: 4097 filters, must be 0 to 4096\n"}},
        {"65537 bins", "filter-file many_bins.txt\n", fatal, "",
         {"error: filter list many_bins.txt: 65537 bins for k1, must be 1 to 65536\n"}},
        {"65536 bins in each of two filters", "filter-file bins_at_limit.txt\n", 0, "", {}},
        {"kernel of 257 rows", "filter-file list_big.txt\n", fatal, "",
         {"error: kernel file big.k: size 257 x 1, each side must be 1 to 255\n"}},
        {"65 scale levels", "filter-file many_levels.txt\n", 0, "",
         {"warning: filter list many_levels.txt asks for 65 levels with factor 1.5; the levels must number 1 to 64, "
          "the factor be above 0 and the windows at most 33554433 pixels wide: the default levels are used\n",
          "Loading DEFAULT structure .... 10 levels loaded\n"}},

        // Kernel files.
        {"kernel missing", "filter-file list_missing.txt\n", fatal, "",
         {" open kernel file missing.k error (No such file or directory); check the kernel paths of the filter "
          "list.\n"}},
        {"kernel empty", "filter-file list_empty.txt\n", fatal, "",
         {"error: kernel file empty does not begin with its rows and cols\n"}},
        {"kernel of even size", "filter-file list_even.txt\n", fatal, "", {"error: kernel size must be odd number!\n"}},
        {"kernel of negative size", "filter-file list_negative.txt\n", fatal, "",
         {"error: kernel file negative.k: size -3 x 3, each side must be 1 to 255\n"}},
        {"kernel with too few weights", "filter-file list_few_weights.txt\n", fatal, "",
         {"error: kernel file few_weights.k: weight 6 of 9 is missing or not a finite number\n"}},

        // The parameter file.
        // A parameter file that cannot be read ends the run before the echo.
        {"parameter file missing", "", fatal, "",
         {"Cannot open the parameter file 'missing.txt': No such file or directory; check the path.\n"}, false,
         "missing.txt"},
        {"parameter file a folder", "", fatal, "", {"Cannot open the parameter file '.': Is a directory; check the path.\n"},
         false, "."},
        {"parameter file /dev/zero", "", fatal, "",
         {"Cannot open the parameter file '/dev/zero': not a regular file (a device, a FIFO or a socket); check the "
          "path.\n"},
         false, "/dev/zero"},
        {"parameter file a FIFO", "", fatal, "",
         {"Cannot open the parameter file 'fifo': not a regular file (a device, a FIFO or a socket); check the "
          "path.\n"},
         false, "fifo"},
        {"parameter file of 1 GiB", "", fatal, "",
         {"The parameter file 'sparse' is larger than 16 MiB, which no parameter file is; check the path.\n"}, false,
         "sparse"},
        // Read, but the defaults name no filter list.
        {"parameter file empty", "", fatal, "", {"\nNow Parameters are set", "read filter error : "}, false, "empty"},
        {"parameter file a binary file", "", fatal, "", {"\nInvalid choice: ", "read filter error : "}, false,
         "binary.bin"},
        {"parameter file path of 300 characters", "", fatal, "",
         {"The parameter file path '" + std::string(255, 'p') + "...' is longer than 255 characters.\n"}, false,
         std::string(300, 'p')},
        {"value of 300 characters", "input-image " + long_name + "\n", 0, "",
         {"Value of 'input-image' is longer than 255 characters: ignored.\n"}},
        {"token of 300 characters", long_name + " 5\n", 0, "",
         {"\nInvalid choice: " + std::string(32, 'v') + "... (a token longer than 255 characters)\n"}},
        {"output names longer than 255 characters", "output-prefix " + std::string(250, 'o') + "\n", fatal, "",
         {"The output file name '" + std::string(250, 'o') +
          "_obs.pgm' is longer than 255 characters; choose a shorter output-prefix.\n"}},
        {"derived output prefix longer than 255 characters",
         without_output_prefix() + "input-image " + std::string(250, 'i') + "\n", fatal, "",
         {"The output prefix made of 'input-image' and 'filter-file' is longer than 255 characters: it is left "
          "empty.\n",
          "The output prefix made of 'input-image' and 'filter-file' would be longer than 255 characters; give an "
          "output-prefix.\n"},
         true},

        // Settings a run cannot use.
        {"greylevel 0", "greylevel 0\n", fatal, "",
         {"The number of grey levels (keyword \"greylevel\") is 0; it must lie in 1 ... 256.\n"}},
        {"greylevel 300", "greylevel 300\n", fatal, "",
         {"The number of grey levels (keyword \"greylevel\") is 300; it must lie in 1 ... 256.\n"}},
        {"check interval 0", "synthesize-para 3.0 1.005 1 0 0.0 0\n", fatal, "",
         {"The error check interval (keyword \"synthesize-para\", fourth value) is 0; it must be at least 1.\n"}},
        {"snapshot interval 0", "output-para 0 1\n", fatal, "",
         {"The snapshot interval (keyword \"output-para\", first value) is 0; it must be at least 1.\n"}},
        {"mask divisor 0", "quelmar-mask-para tex.pgm tex.pgm 0\n", fatal, "",
         {"The mask divisor (keyword \"quelmar-mask-para\", third value) is 0 while the mask file 'tex.pgm' is given; "
          "it must not be 0.\n"}},
        {"negative image size", "synthesize-image -4 16 n 0\n", fatal, "",
         {"The synthesized image (keyword \"synthesize-image\") is -4 x 16; both sizes must be at least 1.\n"}},
        {"empty image", "synthesize-image 0 16 c 0\n", fatal, "",
         {"The synthesized image (keyword \"synthesize-image\") is 0 x 16; both sizes must be at least 1.\n"}},
        {"empty image with a file to start from", "synthesize-image 0 16 missing.pgm 0\n", fatal, "",
         {"The synthesized image (keyword \"synthesize-image\") is 0 x 16; both sizes must be at least 1.\n"}},
        {"sweep form 2", "sweep-form 2\n", fatal, "",
         {"The sweep form (keyword \"sweep-form\") is 2; it must be 0 (one pixel after another) or 1 (sets of "
          "independent pixels).\n"}},
        {"sequence starting after its end", "quelmar-seq-para 1 3\n", fatal, "",
         {"The sequence (keyword \"quelmar-seq-para\") starts at image 3 after its end 1, so it would make no image; "
          "give an end (first value) above the start (second value).\n"}},
        // A temperature that is no number would drop the annealing and its stop
        // rule: refused by the reader, the run goes on with the earlier values.
        {"temperatures nan and inf", "quelmar-para nan 1.05 inf 1 0 1.0 4\n", 0, "",
         {"Value nan of 'quelmar-para' is not a finite number: ignored.\n",
          "Value inf of 'quelmar-para' is not a finite number: ignored.\n", "and temp= 20.0000"}},
        // One sweep per image for a negative sweep limit; the run's count of
        // sweeps at most must not overflow (found by the run fuzz target).
        {"sweep limit -2147483648 over two images",
         "synthesize-para 3.0 1.005 -2147483648 1 0.0 0\nquelmar-seq-para 1 -1\n", 0, "",
         {"Generated 0 / 1 images.\n", "Generated 1 / 1 images.\n"}},
        // -2147483648 / -1 overflows 32 bits; both values are clamped.
        {"mask values at the ends of 32 bits, divisor -1", "quelmar-mask-para ext.pgm ext.pgm -1\n", 0, "",
         {"2 values set under the mask were outside 0 ... 7 and were clamped into that range.\n"}},
        // Tiny files that ask for huge work are refused before any allocation,
        // with the figure (the machine's memory varies, the rest does not).
        {"image of 2^62 pixels", "synthesize-image 2147483647 2147483647 n 0\n", fatal, "",
         {"End of Parameters.\n", "2 filters loaded successfully",
          "The run would need about 8589934592.0 GiB of memory (9223372036854775807 bytes: the images, 2 filter "
          "responses and the sampler's buffers), more than the ",
          " GiB of this machine; use a smaller synthesized image (keyword \"synthesize-image\"), fewer grey levels or "
          "fewer filters and bins.\n"}},
        // 29 KB of filter list: 4096 filters, one of 65536 bins, so every row
        // of the report has 65536 entries.
        {"report of 10 GB per check", "filter-file wide_report.txt\n", fatal, "",
         {"Every error check would write about 9984.5 MiB (10469523656 bytes) to the histogram report "
          "'out_quelmar_syn_Histogram.dat', more than the bound of 64.0 MiB; turn the report off (keyword "
          "\"output-para\", second value 0) or use fewer filters or bins.\n"}},
    };

    // Every keyword with a value that does not convert (the text keywords
    // with a value too long for them): 28 invalid choices of x, one for each
    // number that failed, and the run goes on with the earlier values. The
    // count of "input-texture" fails, so its one entry is read from the text
    // that failed: the texture "x", which cannot be opened.
    BadInput malformed{"every keyword malformed", read_file(source_path("tests/robustness/fixtures/malformed.txt")),
                       0, "Cannot open file 'x'\nCannot open file 'x'\n", {}};
    for (const char* keyword : {"input-image", "filter-file", "output-prefix", "hist-mark-file", "lambda-file",
                                "true-lambda-file", "database-file"})
        malformed.out.push_back(std::string("Value of '") + keyword + "' is longer than 255 characters: ignored.\n");
    for (int k = 0; k < 27; ++k) malformed.out.push_back("\nInvalid choice: x\n");
    malformed.out.push_back("\nInvalid choice: tex\n");  // the last texture name, after the entry
    malformed.out.push_back("\nInvalid choice: x\n");    // "seed-points", the last keyword
    cases.push_back(malformed);

    // Every keyword alone at the end of the file, its values missing.
    for (const char* keyword :
         {"input-image", "filter-file", "output-prefix", "hist-mark-file", "lambda-file", "true-lambda-file",
          "database-file", "synthesis-flags", "bound-term", "top-window", "seg-window", "use-refine-win", "seed",
          "greylevel", "synthesize-image", "learning-para", "synthesize-para", "object-para", "quelmar-para",
          "quelmar-seq-para", "quelmar-mask-para", "tail-para", "quelmar-entropy-para", "synthesize-low-temp",
          "satellite-para", "satellite-models", "hole-para", "hole-add-para", "output-para", "lambda-iter",
          "interactive", "rand-seed", "seed-pixel-para", "texture-KL-para", "input-texture", "seed-points"})
        cases.push_back({std::string(keyword) + " without values at the end", keyword, 0, "", {}});
    return cases;
}

// Each expected piece in order; the message names the first one missing.
void expect_in_order(const std::string& text, const std::vector<std::string>& pieces, const std::string& what) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
        size_t found = text.find(piece, at);
        if (found == std::string::npos) {
            ADD_FAILURE() << what << " lacks (in order): [" << piece << "]";
            return;
        }
        at = found + piece.size();
    }
}

// Every "Invalid choice" on the console comes with one warning on standard
// error that names its line and the closest keyword; the rest of standard
// error is compared whole.
std::string without_keyword_warnings(const std::string& err, const std::string& out) {
    std::string rest;
    size_t warnings = 0;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        if (line.rfind("warning: ", 0) == 0 && line.find(": unknown keyword '") != std::string::npos)
            ++warnings;
        else
            rest += line;
        at = end;
    }
    size_t choices = 0;
    for (size_t at = out.find("\nInvalid choice: "); at != std::string::npos; at = out.find("\nInvalid choice: ", at + 1))
        ++choices;
    EXPECT_EQ(warnings, choices) << "one warning for every invalid choice";
    return rest;
}

TEST(BadInputs, EveryCaseEndsAsTheUserIsTold) {
    for (const BadInput& bad : bad_inputs()) {
        SCOPED_TRACE(bad.name);
        FixtureFolder folder;
        std::string base = read_file(folder.file("base.txt"));
        write_file(folder.file("p.txt"), bad.own_file ? bad.lines : base + bad.lines);
        ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);  // a writer never comes
        write_file(folder.file("sparse"), "");
        std::filesystem::resize_file(folder.file("sparse"), std::uintmax_t{1} << 30);  // 1 GiB of holes

        CommandResult result = run_command(folder.path(), {bad.argument});

        EXPECT_EQ(result.status, bad.status);
        EXPECT_EQ(without_keyword_warnings(before_reason_line(result.err, result.status), result.out), bad.err);
        expect_in_order(result.out, bad.out, "standard output");
        bool completed = result.out.find("Generated 1 / 1 images.\n") != std::string::npos;
        if (bad.status == 0) {
            EXPECT_TRUE(completed) << "the run did not reach its end";
            EXPECT_TRUE(folder.has("out_quelmar_syn_seq_0.pgm"));
        } else {
            EXPECT_FALSE(completed);
        }
        for (const std::string& name : folder.new_names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// A file of each kind that exists but cannot be read (no permissions). The
// command runs as an ordinary user, also when the tests run as the
// super-user, in a folder everyone may use.
TEST(BadInputs, UnreadableFilesOfEveryKind) {
    struct Locked {
        std::string name;
        std::string lines;
        std::string locked;  // the file made unreadable
        int status;
        std::string err;
        std::vector<std::string> out;
        std::string argument = "p.txt";
    };
    const std::vector<Locked> cases = {
        {"observed image", "input-image locked.pgm\n", "locked.pgm", fatal,
         could_not_load("locked.pgm", "Cannot open file 'locked.pgm'\n"), {}},
        {"input texture", "input-texture 1 locked.pgm a a\n", "locked.pgm", 0,
         "Cannot open file 'locked.pgm'\nCannot open file 'locked.pgm'\n", {}},
        {"filter list", "", "bank.txt", fatal, "",
         {"read filter error bank.txt: Permission denied; check the path given to \"filter-file\".\n"}},
        {"kernel", "", "k3", fatal, "",
         {" open kernel file k3 error (Permission denied); check the kernel paths of the filter list.\n"}},
        {"parameter file", "", "p.txt", fatal, "",
         {"Cannot open the parameter file 'p.txt': Permission denied; check the path.\n"}},
    };
    for (const Locked& bad : cases) {
        SCOPED_TRACE(bad.name);
        FixtureFolder folder;
        write_file(folder.file("p.txt"), read_file(folder.file("base.txt")) + bad.lines);
        write_file(folder.file("locked.pgm"), read_file(folder.file("tex.pgm")));
        folder.open_to_everyone();
        std::filesystem::permissions(folder.file(bad.locked), std::filesystem::perms::none);

        CommandResult result = run_command(folder.path(), {bad.argument}, -1, true);
        if (result.status == unprivileged_unavailable) GTEST_SKIP() << "the command cannot run as an ordinary user";

        EXPECT_EQ(result.status, bad.status);
        EXPECT_EQ(before_reason_line(result.err, result.status), bad.err);
        expect_in_order(result.out, bad.out, "standard output");
        EXPECT_EQ(result.out.find("Generated 1 / 1 images.\n") != std::string::npos, bad.status == 0);
    }
}

}  // namespace
