// The set-up spread over threads: bins, targets, database and every console
// line the same for 1, 2 and 4 threads.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "setup_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Turns floats into their bit patterns, so that a comparison is exact: 0.0 and -0.0 count as
// different, and a NaN equals itself when its bits agree, neither of which holds for a float
// comparison.
std::vector<uint32_t> bits(const std::vector<float>& values) {
    std::vector<uint32_t> out;
    for (float v : values) out.push_back(std::bit_cast<uint32_t>(v));
    return out;
}

// Compares two set-ups field by field. A failed ASSERT leaves only this function, before lists of
// unequal length are indexed together; the calling test carries on with its next case.
void expect_same_set_up(const SetUpRecords& one, const SetUpRecords& other) {
    // The text is compared whole, so the order of the lines must match as well as their content.
    EXPECT_EQ(other.console, one.console);
    ASSERT_EQ(other.bank.filters.size(), one.bank.filters.size());
    for (size_t f = 0; f < one.bank.filters.size(); ++f) {
        SCOPED_TRACE("filter " + std::to_string(f));
        const Filter& a = one.bank.filters[f];
        const Filter& b = other.bank.filters[f];
        EXPECT_EQ(bits(b.mark), bits(a.mark));
        EXPECT_EQ(std::bit_cast<uint32_t>(b.unit), std::bit_cast<uint32_t>(a.unit));
        EXPECT_EQ(std::bit_cast<uint32_t>(b.range_min), std::bit_cast<uint32_t>(a.range_min));
        EXPECT_EQ(std::bit_cast<uint32_t>(b.range_max), std::bit_cast<uint32_t>(a.range_max));
        EXPECT_EQ(bits(b.syn_hist), bits(a.syn_hist));
        EXPECT_EQ(bits(b.target_hist), bits(a.target_hist));
        EXPECT_EQ(b.used, a.used);
    }
    ASSERT_EQ(other.database.count, one.database.count);
    // Entries are compared place by place, so a database with the right entries in another order
    // fails too.
    for (size_t e = 0; e < one.database.entries.size(); ++e) {
        EXPECT_EQ(other.database.entries[e].texture_image, one.database.entries[e].texture_image);
        EXPECT_EQ(bits(other.database.entries[e].hist), bits(one.database.entries[e].hist)) << "entry " << e;
    }
}

class SetUpOnThreads : public testing::Test {
protected:
    // The example files are named relative to the source folder, so the test has to run from
    // there.
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(DORVANE_SOURCE_DIR);
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

}  // namespace

TEST_F(SetUpOnThreads, EveryResultIsTheSameForAnyNumberOfThreads) {
    struct Case {
        const char* file;
        int hist_form;
        bool lose_a_texture;  // the second texture cannot be loaded
    };
    const Case cases[] = {{"examples/example.txt", 0, false},
                          {"examples/brick_large_bank.txt", 0, true},
                          {"examples/example.txt", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " hist_form " + std::to_string(c.hist_form) +
                     (c.lose_a_texture ? " without its second texture" : ""));
        Parameters params;
        ASSERT_EQ(read_parameters(c.file, params), 0);
        // Replaces the form read from the file, which lets one parameter file serve two cases.
        params.hist_form = c.hist_form;
        if (c.lose_a_texture) params.texture_image[1] = "examples/textures/no-such-texture.pgm";
        testing::internal::CaptureStderr();
        SetUpRecords alone;
        // The run on one thread is the reference for the others.
        run_set_up(alone, params, 1);
        // Only one stderr capture can be open at a time in GoogleTest, so this one is closed
        // before the loop below opens its own.
        const std::string errors_alone = testing::internal::GetCapturedStderr();
        // Without any entry the database comparisons would pass without having compared a
        // histogram.
        ASSERT_GT(alone.database.count, 0);
        for (int32_t threads : {2, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            testing::internal::CaptureStderr();
            // Fresh records for each thread count, so nothing is carried over from an earlier run.
            SetUpRecords spread;
            run_set_up(spread, params, threads);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), errors_alone);
            expect_same_set_up(alone, spread);
        }
    }
}
