#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "filters/filter_bank.h"
#include "sampler/pixel_sets.h"
#include "tests/support/test_support.h"

TEST(PixelSetsScratch, Sizes) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(DORVANE_SOURCE_DIR "/examples/filters");
    for (const char* list : {"bank_multiscale.txt", "bank_large.txt", "bank_small.txt"}) {
        FilterBank bank;
        ConsoleCapture capture;
        load_filter_bank(list, bank);
        for (int side : {64, 100, 128, 256, 512}) {
            const auto t0 = std::chrono::steady_clock::now();
            PixelSets sets = cut_pixel_sets(bank, side, side, 1);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            std::fprintf(stderr, "%s %d: lattice %d sets %d (%.1f ms)\n", list, side, sets.lattice, set_count(sets), ms);
            int mn = 1 << 30, mx = 0;
            for (int k = 0; k < set_count(sets); ++k) { int n = sets.set_start[k+1]-sets.set_start[k]; mn = std::min(mn, n); mx = std::max(mx, n); }
            double steps = 0; for (int k = 0; k < set_count(sets); ++k) { int n = sets.set_start[k+1]-sets.set_start[k]; steps += (n + 7) / 8; }
            std::fprintf(stderr, "   sizes %d..%d  efficiency on 8: %.2f\n", mn, mx, side * side / 8.0 / steps);
        }
    }
    std::filesystem::current_path(previous);
}
