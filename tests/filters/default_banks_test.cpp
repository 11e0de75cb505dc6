// The committed default banks load, and their generator remakes them byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "filters/filter_bank.h"
#include "tests/support/test_support.h"

namespace {

// The filter lists name their kernels relative to the repository root.
class AtRepositoryRoot {
public:
    // The old folder is saved in the initialiser, before the body changes it. The destructor goes
    // back to it even when a failed ASSERT leaves the test early.
    AtRepositoryRoot() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(DORVANE_SOURCE_DIR);
    }
    ~AtRepositoryRoot() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// Names are relative to the folder, as in kernels/intensity.txt, so the generated tree and the
// committed one can be compared as sets. Files without the .txt extension are left out.
std::set<std::string> generated_files(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

}  // namespace

TEST(DefaultBanks, LoadWithTheirDocumentedSizes) {
    struct Case {
        const char* list;
        int count;
        int64_t taps;
        int total_bins;
    };
    AtRepositoryRoot root;
    // Bins are summed per group of filters: the small bank has 1 + 6 + 12 = 19 filters and 8 + 90
    // + 132 = 230 bins, and each of the other two has 1 + 11 + 36 = 48 filters and 569 bins.
    for (Case c : {Case{"examples/filters/bank_small.txt", 19, 887, 8 + 6 * 15 + 12 * 11},
                   Case{"examples/filters/bank_large.txt", 48, 3684, 8 + 11 * 15 + 36 * 11},
                   Case{"examples/filters/bank_multiscale.txt", 48, 2004, 8 + 11 * 15 + 36 * 11}}) {
        FilterBank bank;
        ConsoleCapture capture;
        ASSERT_EQ(load_filter_bank(c.list, bank), c.count) << capture.take();
        capture.take();
        int64_t taps = 0;
        for (const Filter& filter : bank.filters) {
            taps += filter.taps;
            // A point filter is not normalised, so its single weight must be exactly 1 and the
            // sums below do not apply to it.
            if (is_point_filter(filter)) {
                EXPECT_EQ(filter.coef, std::vector<float>{1.0f});
                continue;
            }
            // Every kernel has contrast: normalised, its positive weights sum to 1.
            double positive = 0.0;
            double negative = 0.0;
            // Zero weights fall into the negative sum, where they change nothing. Summing in
            // double keeps the added rounding far below the tolerance of 1e-5.
            for (float w : filter.coef) (w > 0 ? positive : negative) += w;
            EXPECT_NEAR(positive, 1.0, 1e-5) << filter.name;
            EXPECT_NEAR(negative, -1.0, 1e-5) << filter.name;
        }
        EXPECT_EQ(taps, c.taps) << c.list;
        EXPECT_EQ(bank.total_bins, c.total_bins) << c.list;
        EXPECT_EQ(bank.level_count, 10);
        release_filter_bank(bank);
    }
}

#ifdef DORVANE_MAKE_FILTER_BANK
TEST(DefaultBanks, GeneratorRemakesTheCommittedFiles) {
    TempDir out;
    // The single quotes keep a path with spaces as one shell word, and the generator's own console
    // text is dropped.
    std::string command = std::string("'") + DORVANE_MAKE_FILTER_BANK + "' '" + out.path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::filesystem::path committed = source_path("examples/filters");
    // Comparing the two sets catches a file that is missing on either side. The two names looked
    // up next prove that the walk found files and went into the subfolder, since two empty sets
    // would also be equal.
    std::set<std::string> made = generated_files(out.path());
    EXPECT_EQ(made, generated_files(committed));
    EXPECT_TRUE(made.count("bank_small.txt") && made.count("kernels/intensity.txt"));
    for (const std::string& name : made)
        EXPECT_EQ(read_file(out.file(name)), read_file((committed / name).string())) << name;
}
#endif
