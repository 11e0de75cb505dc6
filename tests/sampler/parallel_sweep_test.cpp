// The sweep on several threads: the same images, responses, counts and
// console lines as the literal reference for 1, 2, 3 and 4 threads, in every
// form of the update, and the filters shared out as the work allows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/random.h"
#include "image/thread_pool.h"
#include "sampler/parallel_sweep.h"
#include "sampler/sweep.h"
#include "sampler/update.h"
#include "sampler/update_form.h"
#include "sampler_fixture.h"
#include "tests/support/test_support.h"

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

struct VectorsGuard {
    ~VectorsGuard() { set_update_vectors(UpdateVectors::automatic); }
};

}  // namespace

TEST(ParallelSweep, AnyNumberOfThreadsGivesTheLiteralSweepsBitForBit) {
    VectorsGuard guard;
    std::vector<UpdateVectors> forms = {UpdateVectors::narrow};
    if (wide_update_vectors_available()) forms.push_back(UpdateVectors::wide);
    for (UpdateVectors vectors : forms)
        for (int32_t levels : {8, 17, 33}) {
            set_update_vectors(vectors);
            Image start = random_image(13, 12, levels, 9);
            // Mostly level 1: the overshooting tap's responses sit near 1000.
            for (int32_t& cell : start.data.cells) cell = cell % 3 == 0 ? cell : 1;

            FilterBank literal = every_form_bank();
            Image literal_image = start;
            set_up_state(literal, literal_image, levels);
            std::vector<Image> literal_images;
            for (int sweep = 0; sweep < 3; ++sweep) {
                seed_random(40 + sweep);
                reference_sweep(literal_image, literal, sweep % 2, sweep_schedule());
                literal_images.push_back(literal_image);
            }

            std::string first_console;
            for (int32_t threads : {1, 2, 3, 4}) {
                SCOPED_TRACE(testing::Message() << "vectors " << static_cast<int>(vectors) << ", " << levels
                                                << " levels, " << threads << " threads");
                ThreadPool pool;
                start_thread_pool(pool, threads);
                FilterBank bank = every_form_bank();
                Image image = start;
                SamplerState state = set_up_state(bank, image, levels);
                std::string console;
                for (int sweep = 0; sweep < 3; ++sweep) {
                    AnnealingSchedule schedule = sweep_schedule();
                    float average = 0.0f;
                    seed_random(40 + sweep);
                    ConsoleCapture capture;
                    testing::internal::CaptureStdout();
                    gibbs_sweep(image, bank, state, sweep % 2, schedule, average, pool);
                    console += testing::internal::GetCapturedStdout() + capture.take();
                    ASSERT_EQ(image.data.cells, literal_images[sweep].data.cells) << "sweep " << sweep;
                }
                for (int32_t f = 0; f < bank.count; ++f) {
                    const std::vector<float>& cells = bank.filters[f].response.data.cells;
                    EXPECT_EQ(std::memcmp(cells.data(), literal.filters[f].response.data.cells.data(),
                                          cells.size() * sizeof(float)),
                              0)
                        << "responses of filter " << f;
                    EXPECT_EQ(bank.filters[f].syn_hist, literal.filters[f].syn_hist) << "filter " << f;
                }
                if (threads == 1) first_console = console;
                EXPECT_EQ(console, first_console);

                const bool shared = vectors == UpdateVectors::wide && threads > 1;
                EXPECT_EQ(state.shares.size(), shared ? static_cast<size_t>(threads) : 1u);
                if (vectors == UpdateVectors::wide) {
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

// Work below min_share_work per thread keeps the update on fewer threads;
// the shares cover the used filters in bank order.
TEST(ParallelSweep, FiltersAreSharedOutInBankOrderByWork) {
    if (!wide_update_vectors_available()) GTEST_SKIP() << "no share form without the update's kernels";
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

    FilterBank tiny = make_bank({make_filter(3, 3, test_weights(9, 2), 1, 8, -2.0f, 0.5f)});
    SamplerState tiny_state = set_up_state(tiny, image, 8);
    EXPECT_EQ(share_sampler_filters(tiny, tiny_state, 4), 1);
    EXPECT_EQ(tiny_state.shares.size(), 1u);
}
