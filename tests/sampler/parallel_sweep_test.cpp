// The sweep on several threads: the same images, responses, counts and
// console lines as the literal reference for 1, 2, 3 and 4 threads, in every
// form of the update, and the filters shared out as the work allows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/random.h"
#include "sampler/parallel_sweep.h"
#include "sampler/sweep.h"
#include "sampler/update.h"
#include "sampler/update_form.h"
#include "sampler_fixture.h"
#include "tests/support/test_support.h"
#include "threads/thread_pool.h"

namespace {

// Every shape of mixed_filters, larger kernels so that four threads get a
// share each, bins placed by a negative unit (every_level) and a tap whose
// responses near 1000 overshoot the crossing counts' plan (which the
// chunked windows' bounds hold, at more than eight levels).
FilterBank every_form_bank() {
    std::vector<Filter> filters = mixed_filters();
    filters.push_back(make_filter(9, 9, test_weights(81, 5), 1, 21, -2.0f, 0.2f));
    filters.push_back(make_filter(3, 3, test_weights(9, 7), 1, 9, 4.0f, -0.7f));
    for (uint32_t seed = 11; seed < 14; ++seed)
        filters.push_back(make_filter(7, 7, test_weights(49, seed), seed - 10, 17, -3.0f, 0.4f));
    filters.push_back(make_filter(1, 3, {0.0f, 2.07e-6f, 1000.0f}, 1, 40, 1000.0f - 20e-5f, 1e-5f));
    filters.push_back(make_filter(9, 9, test_weights(81, 9), 2, 25, -2.5f, 0.25f));
    return make_bank(std::move(filters));
}

// Every filter's responses (to the bit) and counts as the literal reference's.
void expect_same_filters(const FilterBank& bank, const FilterBank& literal) {
    for (int32_t f = 0; f < bank.count; ++f) {
        const std::vector<float>& cells = bank.filters[f].response.data.cells;
        EXPECT_EQ(std::memcmp(cells.data(), literal.filters[f].response.data.cells.data(), cells.size() * sizeof(float)),
                  0)
            << "responses of filter " << f;
        EXPECT_EQ(bank.filters[f].syn_hist, literal.filters[f].syn_hist) << "filter " << f;
    }
}

// One sweep of the fixture's schedule on the pool, from seed: its console lines.
std::string pooled_sweep(Image& image, FilterBank& bank, SamplerState& state, int32_t visit_order, uint32_t seed,
                         ThreadPool& pool) {
    AnnealingSchedule schedule = sweep_schedule();
    float average = 0.0f;
    seed_random(seed);
    ConsoleCapture capture;
    testing::internal::CaptureStdout();
    gibbs_sweep(image, bank, state, visit_order, schedule, average, pool);
    return testing::internal::GetCapturedStdout() + capture.take();
}

}  // namespace

// Above eight levels also with the near form (blocks of 8 levels), held to
// the literal sweeps that draw within the same blocks.
TEST(ParallelSweep, AnyNumberOfThreadsGivesTheLiteralSweepsBitForBit) {
    for (KernelTarget target : update_targets())
        for (int32_t levels : {8, 17, 33})
        for (int32_t near : {0, 8}) {
            if (near != 0 && levels <= 8) continue;
            Image start = random_image(13, 12, levels, 9);
            // Mostly level 1: the overshooting tap's responses sit near 1000.
            for (int32_t& cell : start.data.cells) cell = cell % 3 == 0 ? cell : 1;

            FilterBank literal = every_form_bank();
            Image literal_image = start;
            set_up_state(literal, literal_image, levels);
            std::vector<Image> literal_images;
            for (int sweep = 0; sweep < 3; ++sweep) {
                seed_random(40 + sweep);
                reference_sweep(literal_image, literal, sweep % 2, sweep_schedule(), near, sweep);
                literal_images.push_back(literal_image);
            }

            std::string first_console;
            for (int32_t threads : {1, 2, 3, 4}) {
                SCOPED_TRACE(testing::Message() << kernel_target_name(target) << ", " << levels << " levels, "
                                                << threads << " threads, blocks of " << near);
                ThreadPool pool;
                start_thread_pool(pool, threads);
                FilterBank bank = every_form_bank();
                Image image = start;
                SamplerState state = set_up_state(bank, image, levels);
                force_target(state, target);
                state.near_levels = near;
                std::string console;
                for (int sweep = 0; sweep < 3; ++sweep) {
                    console += pooled_sweep(image, bank, state, sweep % 2, 40 + sweep, pool);
                    ASSERT_EQ(image.data.cells, literal_images[sweep].data.cells) << "sweep " << sweep;
                }
                expect_same_filters(bank, literal);
                if (threads == 1) first_console = console;
                EXPECT_EQ(console, first_console);

                const bool kernels = target != KernelTarget::candidate_operations;
                const bool shared = kernels && threads > 1;
                EXPECT_EQ(state.shares.size(), shared ? static_cast<size_t>(threads) : 1u);
                if (kernels) {
                    std::string runs;
                    for (int64_t n : state.form_runs) runs += " " + std::to_string(n);
                    const std::vector<UpdateForm> reached =
                        levels <= 8 ? std::vector<UpdateForm>{UpdateForm::every_level, UpdateForm::windows,
                                                              UpdateForm::windows_in_step}
                                    : std::vector<UpdateForm>{UpdateForm::every_level, UpdateForm::chunked_windows,
                                                              UpdateForm::chunked_windows_in_step};
                    for (UpdateForm form : reached)
                        EXPECT_GT(state.form_runs[static_cast<int32_t>(form)], 0)
                            << "form " << static_cast<int>(form) << ", updates of each form:" << runs;
                } else {
                    EXPECT_GT(state.form_runs[static_cast<int32_t>(UpdateForm::candidate_operations)], 0);
                }
            }
        }
}

// The next update's crossings are counted while the draw is awaited and
// taken where the commit between wrote no cell they read: on a 24 x 20
// image dilated filters (taps two and three apart) and a dense one, in
// random and row order, so that the next pixel's taps often meet the
// commit's and often miss them between their own; every sweep as the
// literal reference's. The bins widen with the levels, so that above eight
// (counted ahead chunk by chunk, and again for a filter whose cells the
// commit wrote) the chunks far from the current level still move taps
// across edges. With large, a 33 x 33 filter too, whose 1089 taps are too
// many for its meetings to be laid out: its taps at any two pixels of the
// image meet.
void expect_counts_ahead_as_the_literal_sweeps(int32_t levels, bool large = false) {
    const float scale = static_cast<float>(levels) / 8.0f;
    const auto bank_of = [scale, large] {
        std::vector<Filter> filters;
        for (uint32_t seed = 1; seed < 5; ++seed)
            filters.push_back(make_filter(5, 5, test_weights(25, seed), 2 + seed % 2, 13, -2.5f * scale, 0.4f * scale));
        filters.push_back(make_filter(7, 7, test_weights(49, 8), 1, 15, -3.0f * scale, 0.4f * scale));
        if (large) {
            std::vector<float> weights = test_weights(33 * 33, 6);
            for (float& w : weights) w /= 33.0f;
            filters.push_back(make_filter(33, 33, weights, 1, 15, -3.0f * scale, 0.4f * scale));
        }
        return make_bank(std::move(filters));
    };
    const Image start = random_image(24, 20, levels, 5);
    FilterBank literal = bank_of();
    Image literal_image = start;
    set_up_state(literal, literal_image, levels);

    ThreadPool pool;
    start_thread_pool(pool, 3);
    FilterBank bank = bank_of();
    Image image = start;
    SamplerState state = set_up_state(bank, image, levels);
    for (int sweep = 0; sweep < 4; ++sweep) {
        seed_random(70 + sweep);
        reference_sweep(literal_image, literal, sweep % 2, sweep_schedule());
        pooled_sweep(image, bank, state, sweep % 2, 70 + sweep, pool);
        ASSERT_EQ(image.data.cells, literal_image.data.cells) << "sweep " << sweep;
    }
    expect_same_filters(bank, literal);
    EXPECT_GT(state.shares.size(), 1u);
    EXPECT_GT(state.look_ahead_runs[static_cast<int32_t>(LookAheadUse::used)], 0);
    EXPECT_GT(state.look_ahead_runs[static_cast<int32_t>(LookAheadUse::dropped)], 0);
    const UpdateForm in_step = levels > 8 ? UpdateForm::chunked_windows_in_step : UpdateForm::windows_in_step;
    EXPECT_GT(state.form_runs[static_cast<int32_t>(in_step)], 0);
    // Above eight levels only the filters whose cells the commit wrote are counted again.
    const int64_t recounted = state.look_ahead_runs[static_cast<int32_t>(LookAheadUse::partly_recounted)];
    if (levels > 8)
        EXPECT_GT(recounted, 0);
    else
        EXPECT_EQ(recounted, 0);
}

TEST(ParallelSweep, CountsAheadAreTakenOnlyWhereTheCommitLeftTheirCells) {
    expect_counts_ahead_as_the_literal_sweeps(8);
}

// Above eight levels: 32 (four whole chunks) and 19 (the last chunk's lanes
// past the levels).
TEST(ParallelSweep, CountsAheadOfTheChunkedFormAreTakenOnlyWhereTheCommitLeftTheirCells) {
    for (const int32_t levels : {32, 19}) {
        SCOPED_TRACE(levels);
        expect_counts_ahead_as_the_literal_sweeps(levels);
    }
}

// A filter of more taps than its meetings are laid out for: a commit that
// moves a level drops its counts ahead (at eight levels the share's), since
// its taps may meet the next pixel's.
TEST(ParallelSweep, CountsAheadOfAFilterOfOver1024TapsAreDroppedWhereItsTapsMeet) {
    for (const int32_t levels : {8, 19}) {
        SCOPED_TRACE(levels);
        expect_counts_ahead_as_the_literal_sweeps(levels, true);
    }
}

// Counts ahead above eight levels stopped after any number of their steps
// (a filter's responses loaded, a filter's taps sorted for a chunk, a chunk
// counted): the chunks counted by then are taken and the others counted by
// the evaluation, or, stopped among the loads, none are held; each share's
// energies and commits as the literal reference's. Three updates on two
// shares, the third pixel's taps far from the second's.
TEST(ParallelSweep, CountsAheadStoppedAtAnyStepGiveTheLiteralEnergies) {
    const int32_t levels = 19;
    const float scale = static_cast<float>(levels) / 8.0f;
    const auto bank_of = [scale] {
        std::vector<Filter> filters;
        for (uint32_t seed = 1; seed < 5; ++seed)
            filters.push_back(make_filter(5, 5, test_weights(25, seed), 1 + seed % 2, 13, -2.5f * scale, 0.4f * scale));
        return make_bank(std::move(filters));
    };
    const Image start = random_image(40, 36, levels, 7);
    const float power = 1.7f;
    struct Update {
        int32_t row, col, grey;
    };
    const Update updates[3] = {{3, 4, 11}, {20, 18, 2}, {1, 33, 16}};
    const int32_t chunks = (levels + 7) / 8;
    struct Stopper {
        std::atomic<uint32_t> polls{0};
        static void call(void* context) { ++static_cast<Stopper*>(context)->polls; }
    };
    int32_t partial = 0;
    std::vector<uint32_t> stops;
    for (uint32_t n = 0; n < 4 * (1 + chunks * 2); ++n) stops.push_back(n);
    stops.push_back(1000);
    for (const uint32_t stop_after : stops) {
        SCOPED_TRACE(stop_after);
        FilterBank literal = bank_of();
        Image literal_image = start;
        set_up_state(literal, literal_image, levels);
        FilterBank bank = bank_of();
        Image image = start;
        SamplerState state = set_up_state(bank, image, levels);
        ASSERT_EQ(share_sampler_filters(bank, state, 2), 2);
        for (SamplerShare& share : state.shares) share.terms.resize(share_terms_size(bank, state, share));
        std::vector<bool> held;
        std::vector<float> before(levels + 8), after(levels + 8), expected(levels);
        for (int32_t u = 0; u < 3; ++u) {
            const Update& at = updates[u];
            const int32_t current = image.data[at.row][at.col];
            float* sums = nullptr;
            for (SamplerShare& share : state.shares) {
                evaluate_share_update(at.row, at.col, current, bank, state, share, power, u > 0);
                add_share_terms(bank, state, share, sums, after.data());
                before = after;
                sums = before.data();
            }
            reference_candidate_responses(at.row, at.col, literal_image, literal);
            reference_candidate_histograms(literal);
            reference_candidate_energies(at.row, at.col, expected.data(), literal_image, literal, power);
            for (int32_t g = 0; g < levels; ++g) ASSERT_EQ(after[g], expected[g]) << "update " << u << " level " << g;
            if (u == 1) {
                const Update& next = updates[2];
                for (SamplerShare& share : state.shares) {
                    Stopper stopper;
                    look_ahead_share_update(next.row, next.col, image.data[next.row][next.col], bank, state, share,
                                            power, LookAheadPoll{Stopper::call, &stopper, &stopper.polls, stop_after});
                    held.push_back(share.ahead.held);
                    if (share.ahead.held && share.ahead.chunks > 0 && share.ahead.chunks < chunks) ++partial;
                }
            }
            for (SamplerShare& share : state.shares) commit_share_update(at.row, at.col, at.grey, bank, state, share);
            reference_commit(at.row, at.col, at.grey, literal);
            reference_add(at.grey, literal);
            image.data[at.row][at.col] = at.grey;
            literal_image.data[at.row][at.col] = at.grey;
        }
        expect_same_filters(bank, literal);
        for (size_t k = 0; k < held.size(); ++k) {
            const SamplerShare& share = state.shares[k];
            EXPECT_EQ(share.look_ahead_runs[static_cast<int32_t>(LookAheadUse::dropped)], 0);
            EXPECT_EQ(share.look_ahead_runs[static_cast<int32_t>(LookAheadUse::used)], held[k] ? 1 : 0)
                << "share " << k << ": the counts held are taken";
        }
        if (stop_after == 0 || stop_after == 1000) {
            EXPECT_EQ(held, std::vector<bool>(2, stop_after == 1000));
        }
    }
    EXPECT_GT(partial, 0);
}

// A share whose last sweep took longer than its work says gets fewer
// filters in the next; shares within a tenth of each other stay; a sweep
// after the filters moved between shares gives the literal reference's.
TEST(ParallelSweep, ASlowerShareGivesUpFiltersToTheOthers) {
    const int32_t levels = 8;
    const Image start = random_image(13, 12, levels, 4);
    FilterBank bank = every_form_bank();
    Image image = start;
    SamplerState state = set_up_state(bank, image, levels);
    ASSERT_EQ(share_sampler_filters(bank, state, 3), 3);
    const std::vector<SamplerShare>& shares = state.shares;
    const int32_t first_end = shares[0].end;
    const auto measure = [&](int64_t first_busy) {
        for (SamplerShare& share : state.shares) {
            share.sweep_ticks = 1000;
            share.idle_ticks = 0;
        }
        state.shares[0].idle_ticks = 1000 - first_busy;
    };
    measure(1000);
    share_sampler_filters(bank, state, 3);
    EXPECT_EQ(shares[0].end, first_end);
    // Share 0, the first in the chain, holds the least work; at 300 (its
    // filters at 0.3 of the others' time) the next filter is still too much.
    measure(200);
    share_sampler_filters(bank, state, 3);
    EXPECT_GT(shares[0].end, first_end) << "share 0 the fastest";
    const int32_t faster_end = shares[0].end;
    measure(1000);
    for (SamplerShare& share : state.shares) share.idle_ticks = 700;
    state.shares[0].idle_ticks = 0;
    share_sampler_filters(bank, state, 3);
    EXPECT_LT(shares[0].end, faster_end) << "share 0 the slowest";
    int32_t next = 0;
    for (const SamplerShare& share : shares) {
        EXPECT_EQ(share.first, next);
        next = share.end;
    }
    EXPECT_EQ(next, static_cast<int32_t>(state.filters.size()));

    FilterBank literal = every_form_bank();
    Image literal_image = start;
    set_up_state(literal, literal_image, levels);
    seed_random(90);
    reference_sweep(literal_image, literal, 0, sweep_schedule());
    ThreadPool pool;
    start_thread_pool(pool, 3);
    pooled_sweep(image, bank, state, 0, 90, pool);
    EXPECT_EQ(image.data.cells, literal_image.data.cells);
    expect_same_filters(bank, literal);
}

// Work below min_share_work per thread keeps the update on fewer threads;
// the shares cover the used filters in bank order, later shares more.
TEST(ParallelSweep, FiltersAreSharedOutInBankOrderByWork) {
    FilterBank bank = every_form_bank();
    Image image = random_image(10, 10, 8, 3);
    SamplerState state = set_up_state(bank, image, 8);
    const int32_t threads = share_sampler_filters(bank, state, 6);
    EXPECT_GT(threads, 1);
    EXPECT_LE(threads, 6);
    ASSERT_EQ(state.shares.size(), static_cast<size_t>(threads));
    int32_t next = 0;
    for (const SamplerShare& share : state.shares) {
        EXPECT_EQ(share.first, next);
        EXPECT_GT(share.end, share.first);
        next = share.end;
    }
    EXPECT_EQ(next, static_cast<int32_t>(state.filters.size()));

    // Of equal filters the first share in the chain, whose thread waits for
    // the order, holds the fewest; thread 0's, the last, the most.
    std::vector<Filter> equal;
    for (uint32_t seed = 1; seed <= 24; ++seed) equal.push_back(make_filter(5, 5, test_weights(25, seed), 1, 9, -2.0f, 0.5f));
    FilterBank even = make_bank(std::move(equal));
    SamplerState even_state = set_up_state(even, image, 8);
    ASSERT_EQ(share_sampler_filters(even, even_state, 4), 4);
    for (int32_t t = 1; t < 4; ++t)
        EXPECT_GE(even_state.shares[t].end - even_state.shares[t].first,
                  even_state.shares[t - 1].end - even_state.shares[t - 1].first)
            << "share " << t;
    EXPECT_GT(even_state.shares[3].end - even_state.shares[3].first, even_state.shares[0].end - even_state.shares[0].first);

    FilterBank tiny = make_bank({make_filter(3, 3, test_weights(9, 2), 1, 8, -2.0f, 0.5f)});
    SamplerState tiny_state = set_up_state(tiny, image, 8);
    EXPECT_EQ(share_sampler_filters(tiny, tiny_state, 4), 1);
    EXPECT_EQ(tiny_state.shares.size(), 1u);
}

// A run may take some sweeps on the pool and others on one thread (the
// faster on the machine at the time), and a sweep on the pool that falls
// behind ends on one thread (H: from update 64): the shares left by a sweep
// on the pool and the records left by one on a single thread carry over
// either way, every sweep as the literal reference's.
TEST(ParallelSweep, SweepsThatSwitchBetweenThePoolAndOneThreadGiveTheLiteralSweeps) {
    for (KernelTarget target : update_targets())
        for (int32_t levels : {8, 33}) {
            SCOPED_TRACE(testing::Message() << kernel_target_name(target) << ", " << levels << " levels");
            Image start = random_image(13, 12, levels, 5);
            FilterBank literal = every_form_bank();
            Image literal_image = start;
            set_up_state(literal, literal_image, levels);

            ThreadPool pool;
            start_thread_pool(pool, 4);
            FilterBank bank = every_form_bank();
            Image image = start;
            SamplerState state = set_up_state(bank, image, levels);
            force_target(state, target);
            const std::string ways = "PP11P1PPH1HHP";
            for (size_t sweep = 0; sweep < ways.size(); ++sweep) {
                seed_random(70 + static_cast<uint32_t>(sweep));
                reference_sweep(literal_image, literal, static_cast<int32_t>(sweep % 2), sweep_schedule());
                AnnealingSchedule schedule = sweep_schedule();
                float average = 0.0f;
                seed_random(70 + static_cast<uint32_t>(sweep));
                const int32_t visit_order = static_cast<int32_t>(sweep % 2);
                if (ways[sweep] == 'P') {
                    gibbs_sweep(image, bank, state, visit_order, schedule, average, pool);
                } else if (ways[sweep] == 'H') {
                    PoolSweepLimit behind;
                    behind.seconds_per_update = std::numeric_limits<double>::min();
                    gibbs_sweep(image, bank, state, visit_order, schedule, average, pool, behind);
                    // The candidate operations keep every sweep on one thread.
                    if (target != KernelTarget::candidate_operations) {
                        EXPECT_EQ(behind.handed_over_at, 64) << "sweep " << sweep;
                    }
                } else
                    gibbs_sweep(image, bank, state, visit_order, schedule, average);
                ASSERT_EQ(image.data.cells, literal_image.data.cells) << "sweep " << sweep << " (" << ways[sweep] << ")";
            }
            expect_same_filters(bank, literal);
            if (target != KernelTarget::candidate_operations) {
                EXPECT_EQ(state.shares.size(), 4u) << "the pool's sweeps were not shared";
            }
        }
}
