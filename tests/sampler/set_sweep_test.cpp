// The sweep over sets of independent pixels: the sets, the streams, and the
// sweep on 1, 2, 3 and 8 threads held to its one-thread reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "filters/filter_bank.h"
#include "image/random.h"
#include "sampler/candidates.h"
#include "sampler/kernels/set_kernels.h"
#include "sampler/pixel_sets.h"
#include "sampler/pixel_streams.h"
#include "sampler/set_draws.h"
#include "sampler/set_evaluation.h"
#include "sampler/set_sweep.h"
#include "sampler/setup.h"
#include "sampler/sweep.h"
#include "sampler_fixture.h"
#include "tests/support/test_support.h"
#include "threads/thread_pool.h"

namespace {

// The mixed shapes, and bins placed by a negative unit (no exact edges).
FilterBank set_bank() {
    std::vector<Filter> filters = mixed_filters();
    filters.push_back(make_filter(3, 3, test_weights(9, 7), 1, 9, 4.0f, -0.7f));
    filters.push_back(make_filter(7, 7, test_weights(49, 11), 1, 17, -3.0f, 0.4f));
    return make_bank(std::move(filters));
}

int32_t visit_rank_order(int32_t visit_order) { return visit_order >= 2 && visit_order <= 4 ? visit_order : 1; }

// Every pixel once; within a set no two pixels write a common response
// cell of any used filter (round the wrap), and the sets and their pixels
// follow the visiting order.
void expect_independent_sets(const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols) + " order " + std::to_string(visit_order));
    const PixelSets sets = cut_pixel_sets(bank, rows, cols, visit_order);
    ASSERT_EQ(sets.set_start.back(), rows * cols);
    std::vector<int32_t> sorted = sets.cells;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < rows * cols; ++i) ASSERT_EQ(sorted[i], i);

    std::vector<int32_t> rank(static_cast<size_t>(rows) * cols);
    VisitState pixel;
    const int32_t order = visit_rank_order(visit_order);
    for (int32_t u = 0; u < rows * cols; ++u) {
        if (u == 0)
            pixel = first_visit(order, rows, cols);
        else
            next_visit(pixel, order, rows, cols);
        rank[pixel.row * cols + pixel.col] = u;
    }
    int32_t last_first = -1;
    for (int32_t s = 0; s < set_count(sets); ++s) {
        ASSERT_LT(sets.set_start[s], sets.set_start[s + 1]) << "set " << s << " is empty";
        EXPECT_GT(rank[sets.cells[sets.set_start[s]]], last_first) << "set " << s;
        last_first = rank[sets.cells[sets.set_start[s]]];
        for (int32_t i = sets.set_start[s] + 1; i < sets.set_start[s + 1]; ++i)
            EXPECT_GT(rank[sets.cells[i]], rank[sets.cells[i - 1]]);
        for (const Filter& f : bank.filters) {
            if (!f.used) continue;
            std::vector<int32_t> owner(static_cast<size_t>(rows) * cols, -1);
            for (int32_t i = sets.set_start[s]; i < sets.set_start[s + 1]; ++i) {
                const int32_t row = sets.cells[i] / cols;
                const int32_t col = sets.cells[i] % cols;
                for (int32_t k = 0; k < f.taps; ++k) {
                    const int32_t r = ((row + f.row_off[k]) % rows + rows) % rows;
                    const int32_t c = ((col + f.col_off[k]) % cols + cols) % cols;
                    int32_t& o = owner[r * cols + c];
                    ASSERT_TRUE(o < 0 || o == i) << "set " << s << ": pixels " << sets.cells[o] << " and "
                                                 << sets.cells[i] << " meet at cell " << r * cols + c;
                    o = i;
                }
            }
        }
    }
}

}  // namespace

TEST(PixelSets, NoTwoPixelsOfASetMeetInAResponseCell) {
    const FilterBank bank = set_bank();
    struct Case {
        int32_t rows, cols, visit_order;
    };
    // Sides with odd factors (a lattice), powers of two (the colouring),
    // images narrower than the 1 x 3 filter's window (spacing 4) and the 7 x 7's,
    // every order, a single pixel.
    for (const Case& c : {Case{15, 20, 1}, Case{16, 16, 1}, Case{12, 18, 2}, Case{9, 8, 3}, Case{8, 9, 4},
                          Case{5, 7, 0}, Case{3, 9, 1}, Case{1, 1, 1}, Case{2, 30, 3}})
        expect_independent_sets(bank, c.rows, c.cols, c.visit_order);
}

TEST(PixelSets, ImagesSmallerThanTheKernelsGetSetsOfOnePixel) {
    const FilterBank bank = set_bank();
    const PixelSets sets = cut_pixel_sets(bank, 4, 4, 1);
    EXPECT_EQ(set_count(sets), 16);
}

// A sweep takes every set of the cut once, whole and in the cut's order of
// its pixels; the order of the sets is its key's alone, and a pair of sets
// comes as often one way as the other.
TEST(PixelSets, EachSweepTakesTheWholeSetsInAnOrderOfItsKey) {
    const PixelSets cut = cut_pixel_sets(set_bank(), 16, 16, 1);
    const int32_t sets = set_count(cut);
    ASSERT_GE(sets, 8);
    auto cut_set_of = [&](const PixelSets& ordered, int32_t n) {
        const int32_t first = ordered.cells[ordered.set_start[n]];
        for (int32_t s = 0; s < sets; ++s)
            if (cut.cells[cut.set_start[s]] == first) return s;
        return -1;
    };
    int32_t first_before_second = 0;
    const int32_t keys = 400;
    for (uint64_t key = 1; key <= keys; ++key) {
        PixelSets ordered;
        order_pixel_sets(cut, key * 0x9e3779b97f4a7c15ull, ordered);
        ASSERT_EQ(set_count(ordered), sets);
        std::vector<int32_t> place(static_cast<size_t>(sets), -1);
        for (int32_t n = 0; n < sets; ++n) {
            const int32_t s = cut_set_of(ordered, n);
            ASSERT_GE(s, 0);
            ASSERT_EQ(place[s], -1) << "set " << s << " twice";
            place[s] = n;
            ASSERT_TRUE(std::equal(cut.cells.begin() + cut.set_start[s], cut.cells.begin() + cut.set_start[s + 1],
                                   ordered.cells.begin() + ordered.set_start[n],
                                   ordered.cells.begin() + ordered.set_start[n + 1]))
                << "set " << s;
        }
        if (place[0] < place[1]) ++first_before_second;
        PixelSets again;
        order_pixel_sets(cut, key * 0x9e3779b97f4a7c15ull, again);
        EXPECT_EQ(again.cells, ordered.cells);
    }
    EXPECT_GT(first_before_second, keys * 2 / 5);
    EXPECT_LT(first_before_second, keys * 3 / 5);
}

// The bank dorvane init writes: the sets are at most max_set_pixels and
// mostly about as large.
TEST(PixelSets, TheInitBankFillsItsSets) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(DORVANE_SOURCE_DIR "/examples/filters");
    FilterBank bank;
    {
        ConsoleCapture capture;
        ASSERT_GT(load_filter_bank("bank_multiscale.txt", bank), 0);
    }
    std::filesystem::current_path(previous);
    for (int32_t side : {100, 128, 256}) {
        const PixelSets sets = cut_pixel_sets(bank, side, side, 1);
        EXPECT_GE(side * side / set_count(sets), max_set_pixels / 2) << side;
        for (int32_t s = 0; s < set_count(sets); ++s)
            ASSERT_LE(sets.set_start[s + 1] - sets.set_start[s], max_set_pixels) << side << ", set " << s;
        expect_independent_sets(bank, side, side, 1);
    }
}

TEST(PixelStreams, DrawsDependOnTheKeyAndThePlaceAlone) {
    std::set<float> seen;
    double sum = 0.0;
    const int32_t places = 20000;
    for (int32_t place = 0; place < places; ++place) {
        const float u = stream_deviate(12345, static_cast<uint64_t>(place));
        ASSERT_EQ(u, stream_deviate(12345, static_cast<uint64_t>(place)));
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        // k / 32767, as the run's deviate.
        const double k = static_cast<double>(u) * 32767.0;
        ASSERT_NEAR(k, std::round(k), 1e-3);
        seen.insert(u);
        sum += u;
    }
    EXPECT_NEAR(sum / places, 0.5, 0.01);
    EXPECT_GT(seen.size(), 14000u);
    int32_t same = 0;
    for (int32_t place = 0; place < 1000; ++place)
        same += stream_deviate(12345, static_cast<uint64_t>(place)) == stream_deviate(12346, static_cast<uint64_t>(place));
    EXPECT_LT(same, 5);

    seed_random(7);
    const uint64_t first = draw_sweep_key();
    const uint64_t second = draw_sweep_key();
    seed_random(7);
    EXPECT_EQ(draw_sweep_key(), first);
    EXPECT_NE(first, second);
}

namespace {

struct SweepOutcome {
    Image image;
    FilterBank bank;
    std::string console;
    int64_t form_runs[set_count_form_count] = {};  // the threads' filter counts of each form
};

// Three sweeps from the same image and seed, the power rising (the terms
// made again) and the temperature falling.
SweepOutcome three_sweeps(int32_t rows, int32_t cols, int32_t levels, int32_t visit_order, int32_t threads,
                          uint32_t seed = 11, std::optional<KernelTarget> target = std::nullopt,
                          std::optional<int32_t> slow_thread = std::nullopt) {
    SweepOutcome out;
    out.bank = set_bank();
    out.image = random_image(rows, cols, levels, 3);
    SamplerState state = set_up_state(out.bank, out.image, levels);
    AnnealingSchedule schedule = sweep_schedule();
    schedule.power_growth = 1.2f;
    float average = 0.0f;
    seed_random(seed);
    ConsoleCapture capture;
    testing::internal::CaptureStdout();
    if (threads == 0) {
        for (int n = 0; n < 3; ++n)
            gibbs_set_sweep_reference(out.image, out.bank, state, visit_order, schedule, average);
    } else {
        ThreadPool pool;
        start_thread_pool(pool, threads);
        SetSweepRecord record;
        record.forced_target = target;
        record.slow_thread = slow_thread;
        for (int n = 0; n < 3; ++n) gibbs_set_sweep(out.image, out.bank, record, visit_order, schedule, average, pool);
        for (const SetWorkspace& ws : record.workspaces)
            for (int32_t form = 0; form < set_count_form_count; ++form) out.form_runs[form] += ws.form_runs[form];
    }
    out.console = testing::internal::GetCapturedStdout() + capture.take();
    return out;
}

}  // namespace

// Every pixel's draft from each target's kernels lists the bins of the
// candidate operations' counts that depend on the level, in their order,
// with the same count changes from the pixel's level: what a draw weighs.
// In the border band and away from it, with the windows and with the level
// counts, one workspace from pixel to pixel.
TEST(SetKernels, EveryTargetsCountsAreThoseOfTheCandidateOperations) {
    for (int32_t levels : {8, 5, 11}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        FilterBank bank = set_bank();
        const Image image = random_image(20, 18, levels, 5);
        SamplerState state = set_up_state(bank, image, levels);
        const SetPlan plan = make_set_plan(bank, image.rows, image.cols);
        std::vector<int32_t> hist(plan.hist_size);
        PixelDraft expected;
        PixelDraft draft;
        for (KernelTarget target : kernel_targets()) {
            SCOPED_TRACE(kernel_target_name(target));
            SetWorkspace ws;
            prepare_set_workspace(plan, ws);
            for (int32_t row = 0; row < image.rows; ++row)
                for (int32_t col = 0; col < image.cols; ++col) {
                    const int32_t a = image.data[row][col];
                    compute_candidate_responses(row, col, image, bank, state);
                    compute_candidate_histograms(bank, state);
                    for (const SetFilterPlan& fp : plan.filters)
                        for (int32_t g = 0; g < levels; ++g)
                            for (int32_t b = 0; b < fp.bins; ++b)
                                hist[fp.hist_base + static_cast<size_t>(g) * fp.bins + b] =
                                    static_cast<int32_t>(bank.filters[fp.filter].cand_hist[g][b]);
                    keep_level_counts(plan, hist.data(), expected);
                    set_kernels_of(target).count_pixel(plan, bank, row, col, a, ws, draft);
                    ASSERT_EQ(draft.bins, expected.bins) << "pixel (" << row << ", " << col << ")";
                    ASSERT_EQ(draft.counts.size(), expected.counts.size());
                    for (size_t e = 0; e < draft.bins.size(); ++e)
                        for (int32_t g = 0; g < levels; ++g) {
                            const int32_t* got = draft.counts.data() + e * levels;
                            const int32_t* want = expected.counts.data() + e * levels;
                            ASSERT_EQ(got[g] - got[a], want[g] - want[a])
                                << "pixel (" << row << ", " << col << "), bin " << draft.bins[e] << ", level " << g;
                        }
                }
            EXPECT_EQ(ws.form_runs[static_cast<int32_t>(SetCountForm::windows)] > 0, levels <= 8);
            EXPECT_GT(ws.form_runs[static_cast<int32_t>(SetCountForm::level_counts)], 0);
        }
    }
}

TEST(SetSweep, TheSameImagesCountsAndLinesAsItsReferenceOnAnyNumberOfThreads) {
    struct Case {
        int32_t rows, cols, levels, visit_order;
    };
    // 8 levels; 11 (a part of four levels); a lattice's sides; sets of one
    // pixel; sets of several runs.
    for (const Case& c : {Case{16, 16, 8, 1}, Case{15, 12, 11, 2}, Case{16, 8, 3, 3}, Case{5, 4, 8, 1},
                          Case{64, 64, 8, 1}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + ", " + std::to_string(c.levels) +
                     " levels");
        if (c.rows == 64) {
            const PixelSets sets = cut_pixel_sets(set_bank(), c.rows, c.cols, c.visit_order);
            ASSERT_GT(sets.set_start[1], 2 * set_run_pixels(c.rows * c.cols));
        }
        const SweepOutcome reference = three_sweeps(c.rows, c.cols, c.levels, c.visit_order, 0);
        EXPECT_NE(reference.console.find("DONE with " + std::to_string(c.rows * c.cols) + " updates"),
                  std::string::npos);
        // 1, 2, 3 and 8 threads; 2 again on the portable kernels; 3 with
        // one thread slow, so that the others take its pixels' steps.
        for (int32_t threads : {1, 2, 3, 8, -2, 30}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const SweepOutcome run =
                three_sweeps(c.rows, c.cols, c.levels, c.visit_order, threads == 30 ? 3 : std::abs(threads), 11,
                             threads < 0 ? std::optional<KernelTarget>(KernelTarget::portable) : std::nullopt,
                             threads == 30 ? std::optional<int32_t>(1) : std::nullopt);
            EXPECT_EQ(run.image.data.cells, reference.image.data.cells);
            EXPECT_EQ(run.console, reference.console);
            // Up to eight levels the filters with exact edges take the
            // windows; the others, and every filter above, the level counts.
            const int64_t windowed = run.form_runs[static_cast<int32_t>(SetCountForm::windows)];
            EXPECT_EQ(windowed > 0, c.levels <= 8);
            EXPECT_GT(run.form_runs[static_cast<int32_t>(SetCountForm::level_counts)], 0);
            for (size_t f = 0; f < run.bank.filters.size(); ++f) {
                const std::vector<float>& cells = run.bank.filters[f].response.data.cells;
                EXPECT_EQ(std::memcmp(cells.data(), reference.bank.filters[f].response.data.cells.data(),
                                      cells.size() * sizeof(float)),
                          0)
                    << "responses of filter " << f;
                EXPECT_EQ(run.bank.filters[f].syn_hist, reference.bank.filters[f].syn_hist) << "filter " << f;
            }
        }
        // The counts are those of the responses the sweeps left (where the
        // windows fit the image: else two taps share a cell, as in every sweep).
        if (c.rows < 16) continue;
        FilterBank recounted = reference.bank;
        count_synthesized_histograms(recounted);
        for (size_t f = 0; f < recounted.filters.size(); ++f) {
            if (!recounted.filters[f].used) continue;
            EXPECT_EQ(recounted.filters[f].syn_hist, reference.bank.filters[f].syn_hist) << "filter " << f;
        }
    }
}

TEST(SetSweep, AnotherSeedGivesAnotherImage) {
    EXPECT_NE(three_sweeps(16, 16, 8, 1, 2).image.data.cells, three_sweeps(16, 16, 8, 1, 2, 12).image.data.cells);
}
