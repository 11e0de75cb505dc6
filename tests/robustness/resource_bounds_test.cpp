// The memory a run is refused for is added up before it allocates
// (driver/resource_checks.cpp). The figure must stay an upper bound of what
// a run really holds, or a run the machine cannot hold would get through:
// the peak resident memory of a run whose sampler buffers dominate (256 grey
// levels, 40 filters of 256 bins) must lie below the estimate's growth over
// a tiny run, and the estimate must not be so loose that it refuses runs
// the machine could hold.
#include <gtest/gtest.h>

#include <string>

#include "driver/run_steps.h"
#include "filters/filter_bank.h"
#include "tests/robustness/fixture_folder.h"

namespace {

struct Measured {
    int64_t estimate = 0;   // bytes, from the settings and the bank
    int64_t peak = 0;       // bytes, the run's largest resident set
};

Measured measure(const FixtureFolder& folder, const std::string& bank_lines, const std::string& settings) {
    write_file(folder.file("wide.txt"), bank_lines);
    write_file(folder.file("p.txt"), read_file(folder.file("base.txt")) + "filter-file wide.txt\n" + settings);
    CommandResult result = run_command(folder.path(), {"p.txt"});
    EXPECT_EQ(result.status, 0) << result.out;

    Measured m;
    ConsoleCapture quiet;
    Parameters params;
    EXPECT_EQ(read_parameters(folder.file("p.txt").c_str(), params), 0);
    FilterBank bank;
    load_filter_bank(folder.file("wide.txt").c_str(), bank);
    m.estimate = run_memory_bytes(params, bank);
    m.peak = int64_t{result.peak_memory_kb} * 1024;
    return m;
}

TEST(ResourceBounds, TheMemoryEstimateBoundsWhatARunHolds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine are not the run's memory";
#endif
    FixtureFolder folder;
    const std::string settings = "greylevel 256\noutput-para 1 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n";
    Measured tiny = measure(folder, "1\n0 k1 2\n", settings);
    std::string wide = "40\n";
    for (int k = 0; k < 40; ++k) wide += "0 k3 256\n";
    Measured large = measure(folder, wide, settings);

    const int64_t grown = large.peak - tiny.peak;
    const int64_t estimated = large.estimate - tiny.estimate;
    ASSERT_GT(grown, int64_t{20} << 20) << "the run is too small to measure";
    EXPECT_LE(grown, estimated) << "resident " << grown << " bytes, estimated " << estimated;
    EXPECT_LE(estimated, 8 * grown) << "resident " << grown << " bytes, estimated " << estimated;
}

}  // namespace

// A check never makes a set-up as large as the headers claim: a 119-byte
// file claiming 16384 x 16384 (1 GiB of cells) and a 4096 x 4096 image to
// synthesize are set up on their 512 x 512 cuts, the bytes the file misses
// are told and the set-up's time is estimated. The process stays far below
// the claimed size (its peak is the proxy for the time it would take).
TEST(ResourceBounds, ACheckSetsUpCutsOfWhatTheHeadersClaim) {
    FixtureFolder folder;
    const std::string header = "P5\n16384 16384\n255\n";
    write_file(folder.file("short.pgm"), header + std::string(119 - header.size(), 'a'));
    write_file(folder.file("p.txt"), read_file(folder.file("base.txt")) +
                                         "input-image short.pgm\ninput-texture 2 short.pgm a a max_65535.pgm b b\n"
                                         "synthesize-image 4096 4096 n 0\n");

    CommandResult check = run_command(folder.path(), {"--check", "p.txt"});

    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("The image 'short.pgm' is cut short: its header gives 16384 x 16384 samples, and "
                             "268435356 of their bytes are missing from the file"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("\tSynthesized image:\t4096 x 4096 pixels\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\tTime of the set-up:\tabout "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(", estimated from its time on the top-left 512 x 512 (at most) of every image"),
              std::string::npos)
        << check.out;
    // Gathered with the other warnings after the plan, each file once.
    EXPECT_NE(check.out.find("Warnings:\n\tThe image 'short.pgm' is cut short: 268435356 bytes of its raster are "
                             "missing, read as -1.\n\tThe image 'max_65535.pgm' gives the maximum grey value 65535, "
                             "which the run ignores (dorvane init makes a scaled copy).\nCheck done"),
              std::string::npos)
        << check.out;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(check.peak_memory_kb, 150 * 1024) << "the check set up more than the cuts";
#endif

    // Within the cut the set-up is the run's own, and its time measured.
    write_file(folder.file("p.txt"), read_file(folder.file("base.txt")));
    check = run_command(folder.path(), {"--check", "p.txt"});
    EXPECT_NE(check.out.find("\tTime of the set-up:\t"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(" (measured)\n"), std::string::npos) << check.out;
}
