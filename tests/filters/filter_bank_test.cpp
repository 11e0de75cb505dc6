/*
 * Checks the loading of filter banks from the bottom up: one kernel is read, dilated and
 * normalised, then whole lists are loaded with their totals and window tables, then bad input is
 * refused. Most tests write small list and kernel files into a temporary folder, load them under a
 * console capture, and compare both the filled structures and the exact console text. Refusals
 * must throw FatalError after printing their reason. Banks are reused, reloaded and released
 * repeatedly, because a bank must stay usable after a failed load and after an earlier release.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>


#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "filters/filter_bank.h"
#include "filters/response.h"
#include "host/fatal.h"
#include "image/grid.h"
#include "tests/support/test_support.h"

namespace {

// A filter-list file in a temporary folder; "@name" in the list text stands
// for the path of the kernel file "name" in the same folder.
class BankFiles {
public:
    std::string kernel(const std::string& name, const std::string& text) {
        std::string path = dir_.file(name);
        write_file(path, text);
        return path;
    }
    // Writes the text to list.txt with its "@name" words replaced. The file name is fixed, so a
    // second call on the same object overwrites the earlier list and returns the same path.
    std::string list(std::string text) {
        // In "1\n0 @a.txt 8\n" the mark is at 4 and the word ends at 10, so six characters give
        // way to the path. A word that runs to the end of the text gives npos, which substr and
        // replace clamp to the end. The search resumes after the inserted path, so an '@' within
        // that path is not expanded.
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
            size_t end = text.find_first_of(" \n", at);
            std::string path = dir_.file(text.substr(at + 1, end - at - 1));
            text.replace(at, end - at, path);
            at += path.size();
        }
        std::string path = dir_.file("list.txt");
        write_file(path, text);
        return path;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
};

struct Loaded {
    int result;
    std::string console;
};

// For lists that are expected to load: when the loader throws, the captured text is lost with the
// local capture. The tests of refusals therefore hold a capture of their own.
Loaded load(const std::string& list, FilterBank& bank) {
    ConsoleCapture capture;
    int result = load_filter_bank(list.c_str(), bank);
    return {result, capture.take()};
}

// Turns half sizes into full window sides, 0 into 1 and 11 into 23, and checks on the way that
// each window is square.
std::vector<int32_t> sides(const std::vector<ScaleLevel>& levels) {
    std::vector<int32_t> out;
    for (const ScaleLevel& level : levels) {
        EXPECT_EQ(level.half_rows, level.half_cols);
        out.push_back(2 * level.half_rows + 1);
    }
    return out;
}

// Printed when the list has no usable level table after its filters, be it absent, unreadable or
// refused.
const char* const default_levels_text =
    "Loading DEFAULT structure .... 10 levels loaded\n"
    "Levels:\t 1(  1,  1)  2(  3,  3)  3(  5,  5)  4(  7,  7)  5(  9,  9) \n"
    "\t 6( 11, 11)  7( 13, 13)  8( 15, 15)  9( 19, 19) 10( 23, 23) \n";

}  // namespace

TEST(ReadKernel, DilatesByTheSpacingOfTheScaleIndex) {
    BankFiles files;
    std::string path = files.kernel("k.txt", "3 3\n1 2 3\n4 5 6\n7 8 10\n");
    Filter filter;
    // Index and bins have to be set before the call: the console line prints index - 1, and bins
    // gives the length of the four arrays checked below.
    filter.index = 1;
    filter.bins = 4;
    ConsoleCapture capture;
    read_kernel(filter, path.c_str(), 1);
    EXPECT_EQ(capture.take(), "  Reading kernel 0  from " + path + ": size 3 x 3, expanded to 5 x 5\n");
    // Scale index 1 means a spacing of 2, so a half size of 1 becomes 2 and the side 2 * 2 + 1 =
    // 5. The number of taps stays 9, because the gaps hold no taps.
    EXPECT_EQ(filter.half_rows, 2);
    EXPECT_EQ(filter.half_cols, 2);
    EXPECT_EQ(filter.taps, 9);
    // Taps are stored row by row: the row offset holds for three taps while the column offset runs
    // through -2, 0 and 2.
    EXPECT_EQ(filter.row_off, (std::vector<int32_t>{-2, -2, -2, 0, 0, 0, 2, 2, 2}));
    EXPECT_EQ(filter.col_off, (std::vector<int32_t>{-2, 0, 2, -2, 0, 2, -2, 0, 2}));
    EXPECT_EQ(filter.name, path);
    EXPECT_EQ(filter.used, 1);
    for (const std::vector<float>* array : {&filter.mark, &filter.syn_hist, &filter.target_hist, &filter.lambda})
        EXPECT_EQ(*array, std::vector<float>(4, 0.0f));
    // Reading a kernel leaves the response storage empty; only the arrays sized by bins are
    // filled.
    EXPECT_TRUE(filter.cand_resp.empty());
    EXPECT_EQ(filter.response.rows, 0);
}

TEST(ReadKernel, TapsArePointSymmetricAtEveryScale) {
    BankFiles files;
    std::string path = files.kernel("k.txt", "3 5\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 16\n");
    for (int scale = 0; scale <= 3; ++scale) {
        Filter filter;
        filter.index = 1;
        filter.bins = 1;
        ConsoleCapture capture;
        read_kernel(filter, path.c_str(), scale);
        // The spacing doubles with each scale index: 1, 2, 4, 8. At index 3 this 3 x 5 kernel has
        // half sizes of 8 and 16.
        int32_t spacing = 1 << scale;
        EXPECT_EQ(filter.half_rows, spacing);
        EXPECT_EQ(filter.half_cols, 2 * spacing);
        // Tap t and tap taps - 1 - t must lie opposite each other about the centre. With 15 taps,
        // tap 0 is at (-1, -2) times the spacing, tap 14 at (1, 2) times the spacing, and tap 7 is
        // the centre itself.
        for (int32_t t = 0; t < filter.taps; ++t) {
            EXPECT_EQ(filter.row_off[filter.taps - 1 - t], -filter.row_off[t]);
            EXPECT_EQ(filter.col_off[filter.taps - 1 - t], -filter.col_off[t]);
            EXPECT_EQ(filter.row_off[t], (t / 5 - 1) * spacing);
            EXPECT_EQ(filter.col_off[t], (t % 5 - 2) * spacing);
        }
    }
}

TEST(ReadKernel, NormalisesEveryKernelLargerThanOneByOne) {
    struct Case {
        const char* text;
        std::vector<float> expected;
    };
    // The mean is subtracted first, then positive and negative weights are scaled separately to
    // sum to 1 and -1. For 1 2 3 the mean is 2, which leaves -1 0 1. The first kernel already has
    // mean 0; its four ones sum to 4 and become 0.25 each, and its -4 becomes -1. These results
    // are exact in float, so they can be compared with equality.
    const Case cases[] = {
        {"3 3\n0 1 0\n1 -4 1\n0 1 0\n", {0, 0.25f, 0, 0.25f, -1, 0.25f, 0, 0.25f, 0}},
        {"1 3\n1 2 3\n", {-1, 0, 1}},
        {"3 1\n0 -1 1\n", {0, -1, 1}},
        {"1 1\n1\n", {1}},
        {"1 1\n3.5\n", {3.5f}},  // a point filter keeps its weight as read
    };
    BankFiles files;
    for (const Case& c : cases) {
        Filter filter;
        filter.index = 1;
        filter.bins = 1;
        std::string path = files.kernel("k.txt", c.text);
        ConsoleCapture capture;
        read_kernel(filter, path.c_str(), 0);
        EXPECT_EQ(filter.coef, c.expected) << c.text;
    }
}

TEST(ReadKernel, PointFilterWithWeightOneRespondsWithTheGreyLevel) {
    BankFiles files;
    std::string path = files.kernel("k.txt", "1 1\n1\n");
    Filter filter;
    filter.index = 1;
    filter.bins = 8;
    ConsoleCapture capture;
    // A 1 x 1 kernel has a half size of 0, so even the spacing of 8 at scale index 3 leaves a
    // single tap on the pixel itself.
    read_kernel(filter, path.c_str(), 3);
    EXPECT_TRUE(is_point_filter(filter));
    Image image;
    ensure_image_size(2, 3, image);
    // Cells are stored row by row, so the pixel (i, j) of this three-column image is cell 3 * i +
    // j; (1, 2) is cell 5 and holds 35. The response is that grey level as it stands, although the
    // filter has just 8 bins.
    for (int32_t k = 0; k < 6; ++k) image.data.cells[k] = 7 * k;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(filter_response(filter, image, i, j), 7.0f * (3 * i + j));
    release_image(image);
}

TEST(NormaliseKernel, FlatKernelBecomesZeroWithAWarning) {
    // 0.1 three times: the float mean differs from 0.1 by rounding, and the
    // plain formula would turn that noise into weights of size 1.
    for (float weight : {0.1f, 2.0f}) {
        // The weight 2 covers the other flat case: its mean is exact, every difference is 0, and
        // there would be no positive or negative sum to divide by.
        Filter filter;
        filter.name = "flat.txt";
        filter.coef.assign(9, weight);
        filter.taps = 9;
        ConsoleCapture capture;
        normalise_kernel(filter);
        EXPECT_EQ(capture.take(), "warning: kernel file flat.txt has all weights equal; they are set to 0\n");
        EXPECT_EQ(filter.coef, std::vector<float>(9, 0.0f));
    }
}

TEST(LoadFilterBank, TotalsOffsetsAndEveryConsoleLine) {
    BankFiles files;
    std::string a = files.kernel("a.txt", "1 1\n1\n");
    std::string b = files.kernel("b.txt", "1 3\n0 -1 1\n");
    std::string c = files.kernel("c.txt", "3 3\n0 1 0\n1 -4 1\n0 1 0\n");
    // Scale indices 0, 2 and 3 give spacings of 1, 4 and 8. The 1 x 3 kernel thus spans 2 * 4 + 1
    // = 9 columns, and the 3 x 3 kernel spans 2 * 8 + 1 = 17 each way.
    std::string list = files.list("3\n0 @a.txt 10\n2 @b.txt 20\n3 @c.txt 30\n");
    FilterBank bank;
    Loaded loaded = load(list, bank);
    EXPECT_EQ(loaded.result, 3);
    EXPECT_EQ(loaded.console, "Loading 3 filters from file '" + list + "' ... \n" +
                                  "  Reading kernel 0  from " + a + ": size 1 x 1, expanded to 1 x 1\n" +
                                  "  Reading kernel 1  from " + b + ": size 1 x 3, expanded to 1 x 9\n" +
                                  "  Reading kernel 2  from " + c + ": size 3 x 3, expanded to 17 x 17\n" +
                                  "3 filters loaded successfully with total 60 bins.\n" + default_levels_text);
    EXPECT_EQ(bank.count, 3);
    EXPECT_EQ(bank.used_count, 3);
    EXPECT_EQ(bank.total_bins, 60);
    EXPECT_EQ(bank.max_bins, 30);
    // Each offset is the sum of the bins before it: 0, then 10, then 10 + 20 = 30. Adding the last
    // filter's 30 gives the total of 60.
    EXPECT_EQ(bank.bin_offset, (std::vector<int32_t>{0, 10, 30}));
    ASSERT_EQ(bank.filters.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The index counts from 1, while the console lines number the kernels from 0.
        EXPECT_EQ(bank.filters[i].index, i + 1);
        EXPECT_EQ(bank.filters[i].bins, 10 * (i + 1));
        EXPECT_EQ(bank.filters[i].syn_hist.size(), static_cast<size_t>(10 * (i + 1)));
    }
    EXPECT_EQ(bank.filters[1].name, b);
    EXPECT_EQ(bank.filters[2].row_off.front(), -8);
    EXPECT_EQ(bank.level_count, 10);
    EXPECT_EQ(sides(bank.levels), (std::vector<int32_t>{1, 3, 5, 7, 9, 11, 13, 15, 19, 23}));
    release_filter_bank(bank);
}

TEST(LoadFilterBank, UserLevelTables) {
    struct Case {
        const char* tail;
        std::string expected;
    };
    // The tail is the text after the last filter entry. A word such as "none" quietly selects the
    // default table, whereas a readable count that cannot be used draws a warning first. 0, 65 and
    // -3 fail by their count, as 64 levels is the most allowed; the rows with 12 fail by their
    // factor, since 12 levels can be built with 1.5. The printed table breaks its line after the
    // fifth level.
    const Case cases[] = {
        {"10 2.0\n",
         "Loading user specfied structure .... 10 levels loaded\n"
         "Levels:\t 1(  1,  1)  2(  3,  3)  3(  5,  5)  4(  7,  7)  5(  9,  9) \n"
         "\t 6( 13, 13)  7( 19, 19)  8( 27, 27)  9( 39, 39) 10( 55, 55) \n"},
        // A count without a readable factor takes the factor 1.5.
        {"5\n",
         "Loading user specfied structure .... 5 levels loaded\n"
         "Levels:\t 1(  1,  1)  2(  3,  3)  3(  5,  5)  4(  7,  7)  5(  9,  9) \n"},
        {"5 x\n",
         "Loading user specfied structure .... 5 levels loaded\n"
         "Levels:\t 1(  1,  1)  2(  3,  3)  3(  5,  5)  4(  7,  7)  5(  9,  9) \n"},
        {"6 1.5",
         "Loading user specfied structure .... 6 levels loaded\n"
         "Levels:\t 1(  1,  1)  2(  3,  3)  3(  5,  5)  4(  7,  7)  5(  9,  9) \n\t 6( 11, 11) \n"},
        {"1 1.5\n", "Loading user specfied structure .... 1 levels loaded\nLevels:\t 1(  1,  1) \n"},
        {"none\n", default_levels_text},
        // Tables that cannot be built give way to the default one.
        {"0 1.5\n", std::string("warning: ") + default_levels_text},
        {"65 1.5\n", std::string("warning: ") + default_levels_text},
        {"-3\n", std::string("warning: ") + default_levels_text},
        {"12 nan\n", std::string("warning: ") + default_levels_text},
        {"12 1e30\n", std::string("warning: ") + default_levels_text},
        {"12 0\n", std::string("warning: ") + default_levels_text},
    };
    BankFiles files;
    files.kernel("a.txt", "1 1\n1\n");
    for (const Case& c : cases) {
        std::string list = files.list(std::string("1\n0 @a.txt 8\n") + c.tail);
        FilterBank bank;
        Loaded loaded = load(list, bank);
        EXPECT_EQ(loaded.result, 1) << c.tail;
        // Keeps only the level text: "bins.\n" ends the line of filter totals and is six
        // characters long.
        std::string console = loaded.console.substr(loaded.console.find("bins.\n") + 6);
        // The prefix "warning: " in the expected text is a marker, not the full line. The real
        // warning is checked by its beginning and cut off at its newline, then the marker is put
        // back so that the default table after it can be compared whole.
        if (c.expected.rfind("warning: ", 0) == 0) {
            EXPECT_EQ(console.rfind("warning: filter list " + list + " asks for ", 0), 0u) << c.tail;
            console = console.substr(console.find('\n') + 1);
            EXPECT_EQ("warning: " + console, c.expected) << c.tail;
        } else {
            EXPECT_EQ(console, c.expected) << c.tail;
        }
        EXPECT_EQ(bank.level_count, static_cast<int32_t>(bank.levels.size()));
    }
}

TEST(BuildScaleLevels, WindowSidesOfTheTables) {
    EXPECT_EQ(sides(build_scale_levels(10, 1.5f)), (std::vector<int32_t>{1, 3, 5, 7, 9, 11, 13, 15, 19, 23}));
    EXPECT_EQ(sides(build_scale_levels(10, 2.0f)), (std::vector<int32_t>{1, 3, 5, 7, 9, 13, 19, 27, 39, 55}));
    // The two levels past the ten of the default table have half sizes of 14 and 17.
    std::vector<int32_t> twelve = sides(build_scale_levels(12, 1.5f));
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve[10], 29);
    EXPECT_EQ(twelve[11], 35);
    EXPECT_EQ(sides(build_scale_levels(1, 1.5f)), (std::vector<int32_t>{1}));
    // A factor below 1 still grows every window by at least one pixel each side.
    EXPECT_EQ(sides(build_scale_levels(4, 0.5f)), (std::vector<int32_t>{1, 3, 5, 7}));
    // The largest table the bound admits is built exactly, however far it reaches.
    std::vector<int32_t> longest = sides(build_scale_levels(64, 1.5f));
    ASSERT_EQ(longest.size(), 64u);
    // The sides must grow strictly, so a size that overflowed or stopped growing would show up
    // here.
    for (size_t k = 1; k < longest.size(); ++k) EXPECT_GT(longest[k], longest[k - 1]);
    // An empty table is how the builder refuses a request, both for a count of 0 and for sides
    // that grow too large.
    EXPECT_TRUE(build_scale_levels(0, 1.5f).empty());
    EXPECT_TRUE(build_scale_levels(64, 2.0f).empty());  // sides past 2^25
}

// A list that cannot be read would leave a run without filters, writing
// white noise: it is refused, naming the file and the reason, and a bank
// loaded before stays as it was. Only regular files are read, so a device
// that never ends or a FIFO without a writer cannot hold the run.
TEST(LoadFilterBank, UnreadableListsAndKernelsAreRefusedWithTheirReason) {
    BankFiles files;
    files.kernel("a.txt", "1 1\n1\n");
    std::filesystem::create_directory(files.path("folder"));
    // Mode 0600 lets the owner open the FIFO, so its refusal must come from the kind of file and
    // not from its permissions.
    ASSERT_EQ(mkfifo(files.path("fifo").c_str(), 0600), 0);
    FilterBank bank;
    // Loads a good bank first, so that each refusal below can be checked for leaving its one
    // filter untouched.
    Loaded first = load(files.list("1\n0 @a.txt 8\n"), bank);
    ASSERT_EQ(first.result, 1);
    const struct {
        std::string list;
        std::string reason;
    } lists[] = {
        {files.path("missing.txt"), "No such file or directory"},
        {files.path("folder"), "Is a directory"},
        {files.path("fifo"), "not a regular file (a device, a FIFO or a socket)"},
        {"/dev/zero", "not a regular file (a device, a FIFO or a socket)"},
    };
    for (const auto& c : lists) {
        ConsoleCapture capture;
        EXPECT_THROW(load_filter_bank(c.list.c_str(), bank), FatalError) << c.list;
        EXPECT_EQ(capture.take(), "read filter error " + c.list + ": " + c.reason +
                                      "; check the path given to \"filter-file\".\n");
        EXPECT_EQ(bank.count, 1);
        EXPECT_EQ(bank.filters[0].coef, std::vector<float>{1.0f});
    }
    // Here the list itself can be read and the kernel it names cannot, so the failure comes later
    // and carries the kernel message. The state of the bank is not checked for this case, only
    // that it can still be released.
    for (const char* kernel : {"folder", "fifo"}) {
        ConsoleCapture capture;
        EXPECT_THROW(load_filter_bank(files.list(std::string("1\n0 @") + kernel + " 8\n").c_str(), bank),
                     FatalError);
        EXPECT_NE(capture.take().find(" open kernel file " + files.path(kernel) + " error ("), std::string::npos);
    }
    release_filter_bank(bank);
}

TEST(LoadFilterBank, ReloadAndReleaseStartFromNothing) {
    BankFiles files;
    files.kernel("a.txt", "1 1\n1\n");
    files.kernel("b.txt", "1 3\n1 2 3\n");
    FilterBank bank;
    ASSERT_EQ(load(files.list("2\n0 @a.txt 8\n0 @b.txt 12\n"), bank).result, 2);
    // Puts a grid and an image into the second filter, so that the reload has extra storage to
    // drop along with a filter the new list no longer has.
    bank.filters[1].cand_hist = alloc_grid<float>(4, 12);
    ensure_image_size(3, 3, bank.filters[1].response);
    ASSERT_EQ(load(files.list("1\n1 @b.txt 5\n"), bank).result, 1);
    EXPECT_EQ(bank.count, 1);
    // The totals restart with the new list: 5 bins, not the earlier 20 plus 5, with the first
    // offset at 0. Scale index 1 doubles the half width of the 1 x 3 kernel to 2.
    EXPECT_EQ(bank.total_bins, 5);
    EXPECT_EQ(bank.bin_offset, std::vector<int32_t>{0});
    EXPECT_EQ(bank.filters[0].half_cols, 2);

    Filter& filter = bank.filters[0];
    // Releasing marks the filter with index -1 and empties it. The bank is released afterwards
    // with this entry already gone, and then once more when empty; both calls must do no harm.
    release_filter(filter, bank);
    EXPECT_EQ(filter.index, -1);
    EXPECT_TRUE(filter.coef.empty());
    release_filter(filter, bank);  // a released filter is left alone
    release_filter_bank(bank);
    EXPECT_EQ(bank.count, 0);
    EXPECT_TRUE(bank.filters.empty());
    EXPECT_TRUE(bank.levels.empty());
    release_filter_bank(bank);
    EXPECT_EQ(bank.count, 0);
}

// A count of 0 is a complete list without entries. It differs from an empty file, which has no
// count and is refused.
TEST(LoadFilterBank, EmptyBankIsAValidList) {
    BankFiles files;
    FilterBank bank;
    Loaded loaded = load(files.list("0\n"), bank);
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(bank.count, 0);
    EXPECT_EQ(bank.total_bins, 0);
    EXPECT_NE(loaded.console.find("0 filters loaded successfully with total 0 bins.\n"), std::string::npos);
}

// Every refused file: its console message, and a fatal failure whose reason
// names the file. The bank stays releasable.
TEST(LoadFilterBank, RefusedFiles) {
    struct Case {
        const char* list;
        const char* kernel;  // text of k.txt, or null for no such file
        std::string message;  // console text expected: "@" the file at fault, "#" the kernel path
        const char* file;     // the file at fault: "list" or "k.txt"
    };
    // Used after the table: 300 characters are well past the limit of 255.
    const std::string long_name(300, 'x');
    // The side 0 counts as even and gets the odd-number message, while -3 and 257 are odd and fail
    // the range check instead. The weights of 3e38 are finite one by one, but with their mean of
    // 1e38 subtracted the last becomes -4e38, beyond the float maximum of about 3.4e38. The count
    // 99999999999 does not fit an int and is reported as 2147483647.
    const Case cases[] = {
        {"1\n0 @k.txt 8\n", nullptr,
         " open kernel file @ error (No such file or directory); check the kernel paths of the filter list.\n",
         "k.txt"},
        {"2\n0 @k.txt 8\n0 @k.txt 8\n", "4 3\n", "error: kernel size must be odd number!\n", "k.txt"},
        {"1\n0 @k.txt 8\n", "0 3\n", "error: kernel size must be odd number!\n", "k.txt"},
        {"1\n0 @k.txt 8\n", "-3 3\n1 2 3\n", "error: kernel file @: size -3 x 3, each side must be 1 to 255\n",
         "k.txt"},
        {"1\n0 @k.txt 8\n", "257 1\n", "error: kernel file @: size 257 x 1, each side must be 1 to 255\n", "k.txt"},
        {"1\n0 @k.txt 8\n", "", "error: kernel file @ does not begin with its rows and cols\n", "k.txt"},
        {"1\n0 @k.txt 8\n", "1 3\n1 2\n", "error: kernel file @: weight 3 of 3 is missing or not a finite number\n",
         "k.txt"},
        {"1\n0 @k.txt 8\n", "1 3\n1 x 2\n",
         "error: kernel file @: weight 2 of 3 is missing or not a finite number\n", "k.txt"},
        {"1\n0 @k.txt 8\n", "1 3\n1 nan 2\n",
         "error: kernel file @: weight 2 of 3 is missing or not a finite number\n", "k.txt"},
        {"1\n0 @k.txt 8\n", "1 3\n3e38 3e38 -3e38\n",
         "error: kernel file @: weights too large or too small to normalise\n", "k.txt"},
        {"1\n4 @k.txt 8\n", "1 1\n1\n", "error: filter list @: scale index 4 of # is not 0 to 3\n", "list"},
        {"1\n-1 @k.txt 8\n", "1 1\n1\n", "error: filter list @: scale index -1 of # is not 0 to 3\n", "list"},
        {"1\n0 @k.txt 0\n", "1 1\n1\n", "error: filter list @: 0 bins for #, must be 1 to 65536\n", "list"},
        {"1\n0 @k.txt 65537\n", "1 1\n1\n", "error: filter list @: 65537 bins for #, must be 1 to 65536\n",
         "list"},
        {"2\n0 @k.txt 8\n", "1 1\n1\n", "error: filter list @: entry 2 of 2 is missing or incomplete\n", "list"},
        {"1\n0 @k.txt\n", "1 1\n1\n", "error: filter list @: entry 1 of 1 is missing or incomplete\n", "list"},
        {"-1\n", nullptr, "error: filter list @: -1 filters, must be 0 to 4096\n", "list"},
        {"99999999999\n", nullptr, "error: filter list @: 2147483647 filters, must be 0 to 4096\n", "list"},
        {"", nullptr, "error: filter list @ does not begin with the number of filters\n", "list"},
    };
    for (const Case& c : cases) {
        BankFiles files;
        // A null kernel leaves k.txt absent, whereas an empty string writes an empty file; the two
        // must fail with different messages.
        if (c.kernel) files.kernel("k.txt", c.kernel);
        std::string list = files.list(c.list);
        std::string at_fault = std::string(c.file) == "list" ? list : files.path(c.file);
        std::string message;
        // The message is built in a new string, one character at a time, so an '@' or '#' within
        // an inserted path is not replaced again.
        for (char ch : c.message) message += ch == '@' ? at_fault : ch == '#' ? files.path("k.txt") : std::string(1, ch);

        FilterBank bank;
        ConsoleCapture capture;
        // A plain try block is used because the text of the error is checked too: it must name the
        // file at fault.
        try {
            load_filter_bank(list.c_str(), bank);
            ADD_FAILURE() << "no failure for " << c.list << " / " << (c.kernel ? c.kernel : "(none)");
        } catch (const FatalError& error) {
            EXPECT_NE(std::string(error.what()).find(at_fault), std::string::npos) << error.what();
        }
        std::string console = capture.take();
        // Only the end of the console text is compared, as the lines before it depend on how far
        // the load got. The size check keeps the subtraction below from wrapping around.
        ASSERT_GE(console.size(), message.size()) << console;
        EXPECT_EQ(console.substr(console.size() - message.size()), message) << c.list;
        // Loading stops at the first bad kernel: in the case with two entries the second is never
        // read.
        EXPECT_EQ(console.find("Reading kernel 1"), std::string::npos);
        release_filter_bank(bank);
        EXPECT_EQ(bank.count, 0);
    }

    // A kernel path longer than 255 characters is refused, never cut.
    BankFiles files;
    std::string list = files.list("1\n0 " + long_name + " 8\n");
    FilterBank bank;
    ConsoleCapture capture;
    EXPECT_THROW(load_filter_bank(list.c_str(), bank), FatalError);
    EXPECT_NE(capture.take().find("error: filter list " + list +
                                  ": the kernel path of entry 1 is longer than 255 characters\n"),
              std::string::npos);
    release_filter_bank(bank);

    // A NUL inside a kernel path would make the loader open a shorter path.
    files.kernel("k.txt", "1 1\n1\n");
    // The text ends right after the name, so that the bytes appended next become part of the same
    // path.
    list = files.list("1\n0 @k.txt");
    // The length of 5 is needed: without it the string would end at the NUL and nothing would be
    // appended. The file k.txt exists, so a path cut at the NUL would open without an error.
    write_file(list, read_file(list) + std::string("\0x 8\n", 5));
    ConsoleCapture nul_capture;
    EXPECT_THROW(load_filter_bank(list.c_str(), bank), FatalError);
    EXPECT_NE(nul_capture.take().find("error: filter list " + list +
                                      ": the kernel path of entry 1 holds a NUL character\n"),
              std::string::npos);
    release_filter_bank(bank);
}

TEST(LoadFilterBank, BoundsTheTapsAndBinsOfTheWholeBank) {
    BankFiles files;
    std::string big;  // 255 x 255 = 65025 taps
    big = "255 255\n";
    for (int t = 0; t < 255 * 255; ++t) big += t % 7 == 0 ? "1 " : "0 ";
    // A one at every seventh place and zeros between them keep the kernel from being flat, so it
    // can be normalised.
    files.kernel("big.txt", big);
    files.kernel("a.txt", "1 1\n1\n");
    struct Case {
        std::string list;
        const char* message;
        int last_read;  // the kernel number of the last "Reading kernel" line
    };
    // Sixteen kernels hold 1040400 taps, still under 1048576; the seventeenth brings 1105425. Its
    // size is known only once it is read, so "Reading kernel 16" still appears.
    std::string many_taps = "17\n";
    for (int i = 0; i < 17; ++i) many_taps += "0 @big.txt 8\n";  // 17 x 65025 > 2^20
    // Sixteen filters ask for exactly 1048576 bins, which is allowed. The seventeenth is refused
    // from its list entry alone, before its kernel is read, so the last line is for kernel 15.
    std::string many_bins = "17\n";
    for (int i = 0; i < 17; ++i) many_bins += "0 @a.txt 65536\n";
    for (const Case& c : {Case{many_taps, "the kernels hold more than 1048576 taps in all\n", 16},
                          Case{many_bins, "the filters ask for more than 1048576 bins in all\n", 15}}) {
        std::string list = files.list(c.list);
        FilterBank bank;
        ConsoleCapture capture;
        EXPECT_THROW(load_filter_bank(list.c_str(), bank), FatalError);
        std::string console = capture.take();
        EXPECT_NE(console.find("error: filter list " + list + ": " + c.message), std::string::npos);
        // The space after the number keeps kernel 1 from matching kernel 16.
        EXPECT_NE(console.find("Reading kernel " + std::to_string(c.last_read) + " "), std::string::npos);
        EXPECT_EQ(console.find("Reading kernel " + std::to_string(c.last_read + 1) + " "), std::string::npos);
        release_filter_bank(bank);
    }
}

// Kernel paths are tried as written, then beside the list; the test runs
// from a folder that is neither.
TEST(LoadFilterBank, KernelPathsThatDoNotExistAsWrittenAreFoundBesideTheList) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "bank" / "kernels");
    std::filesystem::create_directories(dir.path() / "run" / "kernels");
    // The weights 2, 3 and 5 tell the files apart, so the coefficient loaded shows which one was
    // opened.
    write_file(dir.file("bank/kernels/a.txt"), "1 1\n2\n");
    write_file(dir.file("bank/kernels/b.txt"), "1 1\n3\n");
    write_file(dir.file("run/kernels/b.txt"), "1 1\n5\n");  // exists as written from run/: taken
    write_file(dir.file("bank/list.txt"), "2\n0 kernels/a.txt 4\n0 kernels/b.txt 4\n");
    write_file(dir.file("bank/missing.txt"), "1\n0 kernels/c.txt 4\n");

    const std::filesystem::path previous = std::filesystem::current_path();
    // From run/ the list is reached by a relative path, and a kernel found beside it takes that
    // path's folder: ../bank/kernels/a.txt. The b.txt under run/ exists as written and wins over
    // the one in the bank.
    std::filesystem::current_path(dir.path() / "run");
    FilterBank bank;
    Loaded loaded = load("../bank/list.txt", bank);
    EXPECT_EQ(loaded.result, 2);
    ASSERT_EQ(bank.count, 2);
    EXPECT_EQ(bank.filters[0].name, "../bank/kernels/a.txt");
    EXPECT_EQ(bank.filters[0].coef[0], 2.0f);
    EXPECT_EQ(bank.filters[1].name, "kernels/b.txt");
    EXPECT_EQ(bank.filters[1].coef[0], 5.0f);
    EXPECT_NE(loaded.console.find("  Reading kernel 0  from ../bank/kernels/a.txt: "), std::string::npos);

    FilterBank other;
    ConsoleCapture capture;
    EXPECT_THROW(load_filter_bank("../bank/missing.txt", other), FatalError);
    const std::string console = capture.take();
    // Skips the opening "Loading" line, whose end " ... \n" is six characters long.
    const std::string after_loading = console.substr(console.find(" ... \n") + 6);
    // Searching backwards from position 0 tests for a prefix: the note with both paths must come
    // first, and the error after it names the path as written.
    EXPECT_EQ(after_loading.rfind("Kernel file 'kernels/c.txt' exists neither as written nor beside the filter list as "
                                  "'../bank/kernels/c.txt'.\n open kernel file kernels/c.txt error",
                                  0),
              0u)
        << console;
    // The working folder lies inside dir, so it is left before dir goes out of scope.
    std::filesystem::current_path(previous);
    release_filter_bank(bank);
    release_filter_bank(other);
}
