// The Gibbs sweep: visiting orders, console and standard-output lines, the
// distribution of one update, the schedule step, and whole sweeps against
// the literal reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "image/random.h"
#include "sampler/schedule.h"
#include "sampler/sweep.h"
#include "sampler/update.h"
#include "special/exact_math.h"
#include "sampler_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::pair<int32_t, int32_t>> visits(int32_t order, int32_t rows, int32_t cols) {
    std::vector<std::pair<int32_t, int32_t>> out;
    VisitState s;
    for (int32_t u = 0; u < rows * cols; ++u) {
        if (u == 0)
            s = first_visit(order, rows, cols);
        else
            next_visit(s, order, rows, cols);
        out.emplace_back(s.row, s.col);
    }
    return out;
}

using Visits = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST(VisitOrder, FirstPixelsOfEachOrder) {
    EXPECT_EQ(visits(3, 4, 5),
              (Visits{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4},
                      {1, 3}, {2, 2}, {3, 1}, {3, 2}, {2, 3}, {1, 4}, {2, 4}, {3, 3}, {3, 4}}));
    Visits top_right = visits(4, 3, 4);
    EXPECT_EQ(Visits(top_right.begin(), top_right.begin() + 6), (Visits{{0, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(visits(2, 2, 2), (Visits{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(visits(1, 2, 2), (Visits{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    for (int32_t other : {7, -1, 5}) EXPECT_EQ(visits(other, 3, 4), visits(1, 3, 4)) << other;
}

// Orders 1 to 4 visit every pixel exactly once, on every small shape
// (single rows and columns included), so a sweep never leaves the image.
TEST(VisitOrder, OrdersOneToFourVisitEveryPixelOnce) {
    for (int32_t order = 1; order <= 4; ++order)
        for (int32_t rows = 1; rows <= 13; ++rows)
            for (int32_t cols = 1; cols <= 13; ++cols) {
                Visits seen = visits(order, rows, cols);
                std::set<std::pair<int32_t, int32_t>> distinct(seen.begin(), seen.end());
                ASSERT_EQ(distinct.size(), seen.size()) << order << " " << rows << "x" << cols;
                for (auto [r, c] : seen) ASSERT_TRUE(r >= 0 && r < rows && c >= 0 && c < cols) << order;
            }
}

TEST(VisitOrder, RandomOrderDrawsRowThenColumn) {
    seed_random(5);
    float r1 = uniform_deviate();
    float r2 = uniform_deviate();
    seed_random(5);
    VisitState s = first_visit(0, 7, 9);
    EXPECT_EQ(s.row, static_cast<int32_t>(r1 * 7.0));
    EXPECT_EQ(s.col, static_cast<int32_t>(r2 * 9.0));
}

// The sweep works on the next pixel ahead of its update (its cells loaded,
// its crossings counted), so the pixel seen ahead must be the one visited
// after the update's level deviate, in every order and through the redraws
// of a deviate (a draw of 0 or 32767 gives u = 0 or 1 and is drawn again).
TEST(VisitOrder, PixelSeenAheadIsTheNextVisited) {
    constexpr int32_t rows = 5;
    constexpr int32_t cols = 7;
    for (int32_t order = 0; order <= 4; ++order) {
        seed_random(11);
        VisitState pixel = first_visit(order, rows, cols);
        const int32_t updates = order == 0 ? 200000 : rows * cols;
        int32_t updates_with_redraws = 0;
        for (int32_t u = 0; u + 1 < updates; ++u) {
            const VisitState ahead = peek_next_visit(pixel, order, rows, cols);
            RandomPeek before = peek_random();
            (void)uniform_deviate();
            next_visit(pixel, order, rows, cols);
            ASSERT_EQ(std::make_tuple(ahead.row, ahead.col, ahead.direction),
                      std::make_tuple(pixel.row, pixel.col, pixel.direction))
                << "order " << order << ", update " << u;
            // Three deviates of two draws each, unless one was drawn again.
            int32_t draws = 0;
            while (before.state != peek_random().state) {
                (void)before();
                ++draws;
            }
            if (draws > 6) ++updates_with_redraws;
        }
        if (order == 0) {
            EXPECT_GT(updates_with_redraws, 0);
        }
    }
}

TEST(UpdateDistribution, EqualCertainAndUndefinedDivisors) {
    std::vector<double> p(4);
    std::vector<float> equal = {5.0f, 5.0f, 5.0f, 5.0f};
    grey_level_probabilities(equal.data(), 4, 2, 1.5f, p.data());
    for (double v : p) EXPECT_EQ(v, 0.25);
    // All but one level underflow: that level is certain.
    std::vector<float> steep = {90000.0f, 10.0f, 50000.0f, 7000.0f};
    grey_level_probabilities(steep.data(), 4, 1, 1.0f, p.data());
    EXPECT_EQ(p, (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
    EXPECT_EQ(steep[1], 10.0f);
    // temp 0 (and any divisor that is not positive and finite, 3 x 3e38
    // included): the lowest energy is certain, the first of equal ones, and
    // an energy that is not a number is never the lowest.
    for (float temp : {0.0f, -2.0f, std::nanf(""), INFINITY, 3e38f}) {
        std::vector<float> e = {3.0f, 1.0f, 1.0f, 2.0f};
        grey_level_probabilities(e.data(), 4, 3, temp, p.data());
        EXPECT_EQ(p, (std::vector<double>{0.0, 1.0, 0.0, 0.0})) << temp;
        std::vector<float> undefined_first = {std::nanf(""), 3.0f, 1.0f, 1.0f};
        grey_level_probabilities(undefined_first.data(), 4, 3, temp, p.data());
        EXPECT_EQ(p, (std::vector<double>{0.0, 0.0, 1.0, 0.0})) << temp;
    }
    // An energy that is not a number weighs nothing, first or not; the others
    // are weighed from the lowest finite one.
    for (const std::vector<float>& energies : {std::vector<float>{std::nanf(""), 2.0f, 1.0f, 3.0f},
                                               std::vector<float>{2.0f, std::nanf(""), 1.0f, 3.0f}}) {
        std::vector<float> e = energies;
        grey_level_probabilities(e.data(), 4, 1, 1.0f, p.data());
        const int32_t undefined = std::isnan(energies[0]) ? 0 : 1;
        const int32_t other = 1 - undefined;
        EXPECT_EQ(p[undefined], 0.0);
        EXPECT_GT(p[2], p[other]);
        EXPECT_GT(p[other], p[3]);
        EXPECT_GT(p[3], 0.0);
        EXPECT_NEAR(p[0] + p[1] + p[2] + p[3], 1.0, 1e-6);
    }
    // No used filter: every level equally likely, whatever the temperature.
    std::vector<float> none = {0.0f, 0.0f, 0.0f, 0.0f};
    grey_level_probabilities(none.data(), 4, 0, 0.0f, p.data());
    for (double v : p) EXPECT_EQ(v, 0.25);
    // Energies that overflowed: nothing is a number to weigh, no level preferred.
    std::vector<float> overflowed = {INFINITY, INFINITY, INFINITY, INFINITY};
    grey_level_probabilities(overflowed.data(), 4, 1, 1.0f, p.data());
    for (double v : p) EXPECT_EQ(v, 0.25);
}

// A 128 x 128 sweep: its header, its ten progress numbers and the closing
// line on the console; with no used filter every level is equally likely, so
// the entropy of the first 99 updates is log2(8) = 3 bits.
TEST(GibbsSweep, ConsoleLinesProgressAndEntropyOfEqualEnergies) {
    Filter intensity = make_filter(1, 1, {1.0f}, 1, 8, 0.0f, 1.0f);
    intensity.used = 0;
    FilterBank bank = make_bank({intensity});
    Image image = random_image(128, 128, 8, 3);
    SamplerState state = set_up_state(bank, image, 8);
    AnnealingSchedule schedule = sweep_schedule();
    const int32_t visit_order = 0;
    seed_random(1);
    float average = -1.0f;
    ConsoleCapture console;
    testing::internal::CaptureStdout();
    gibbs_sweep(image, bank, state, visit_order, schedule, average);
    std::string out = testing::internal::GetCapturedStdout();
    std::string text = console.take();
    EXPECT_EQ(text.rfind("Doing one sweep (regular 0) with 16384 updates, power=1.700(1.100 4.000), and "
                         "temp=  3.0000 (0   0.0000) with cooling 1.050000....\n\t ",
                         0),
              0u)
        << text;
    std::string progress;
    for (int32_t k = 1; k <= 10; ++k) progress += std::to_string(k * 1638 - 1) + " ";
    EXPECT_NE(text.find("1637 3275 "), std::string::npos);
    std::string probabilities = "\t ";
    for (int g = 0; g < 8; ++g) probabilities += "0.125000 ";
    EXPECT_NE(text.find(probabilities), std::string::npos) << text;
    size_t done = text.find("DONE with 16384 updates and ");
    ASSERT_NE(done, std::string::npos);
    // The progress numbers, in order, around the probabilities of the 99th update.
    std::string numbers;
    for (size_t at = text.find("with cooling"); at < done;) {
        size_t end = text.find(' ', at);
        std::string word = text.substr(at, end - at);
        if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) numbers += word + " ";
        at = end + 1;
    }
    EXPECT_EQ(numbers, progress);
    EXPECT_EQ(out.rfind("with entropy 3.0000000000 (old value=", 0), 0u) << out;
    EXPECT_NE(out.find(") and average 3.0000000000\n"), std::string::npos) << out;
    EXPECT_EQ(average, 3.0f);
}

TEST(GibbsSweep, FewerThan99UpdatesLeaveTheAverageAndPrintNoEntropy) {
    FilterBank bank = make_bank({make_filter(3, 3, test_weights(9, 2), 1, 6, -3.0f, 1.0f)});
    Image image = random_image(7, 7, 4, 3);
    SamplerState state = set_up_state(bank, image, 4);
    AnnealingSchedule schedule = sweep_schedule();
    const int32_t visit_order = 1;
    float average = 0.25f;
    ConsoleCapture console;
    testing::internal::CaptureStdout();
    gibbs_sweep(image, bank, state, visit_order, schedule, average);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string text = console.take();
    EXPECT_EQ(average, 0.25f);
    EXPECT_NE(text.find("3 7 11 15 19 23 27 31 35 39 43 47 DONE with 49 updates"), std::string::npos) << text;
    EXPECT_EQ(text.find("\t 0."), std::string::npos);
}

TEST(GibbsSweep, NoProgressNumbersBelowTenPixels) {
    FilterBank bank = make_bank({make_filter(1, 1, {1.0f}, 1, 4, 0.0f, 1.0f)});
    Image image = random_image(3, 3, 4, 3);
    SamplerState state = set_up_state(bank, image, 4);
    AnnealingSchedule schedule = sweep_schedule();
    const int32_t visit_order = 2;
    float average = 0;
    ConsoleCapture console;
    gibbs_sweep(image, bank, state, visit_order, schedule, average);
    std::string text = console.take();
    EXPECT_NE(text.find("cooling 1.050000....\n\t DONE with 9 updates and "), std::string::npos) << text;
}

// The schedule step after the sweep: the temperature floor, the change
// count of a sweep without changes, the exponent cap.
TEST(GibbsSweep, ScheduleStep) {
    struct Case {
        float temp, cooling, low_temp, power, growth, max_power;
        float temp_after, power_after;
        int changes;
    };
    const Case cases[] = {
        {1.0f, 1.05f, 1.0f, 2.0f, 1.0f, 4.0f, 1.0f, 2.0f, 0},
        {400.0f, 1.05f, 1.0f, 3.9f, 1.05f, 4.0f, 400.0f / 1.05f, 4.0f, 1},
        {2.0f, 2.0f, 0.5f, 1.0f, 1.5f, 4.0f, 1.0f, 1.5f, 1},
    };
    for (const Case& c : cases) {
        // One grey level: nothing can change, so only the schedule decides the count.
        FilterBank bank = make_bank({make_filter(1, 1, {1.0f}, 1, 2, 0.0f, 1.0f)});
        Image image = random_image(4, 4, 1, 1);
        SamplerState state = set_up_state(bank, image, 1);
        AnnealingSchedule schedule = sweep_schedule();
        const int32_t visit_order = 1;
        schedule = AnnealingSchedule{c.temp, c.cooling, c.low_temp, c.power, c.growth, c.max_power};
        float average = 0;
        ConsoleCapture console;
        int changes = gibbs_sweep(image, bank, state, visit_order, schedule, average);
        EXPECT_EQ(changes, c.changes) << c.temp;
        EXPECT_EQ(schedule.temp, c.temp_after) << c.temp;
        EXPECT_EQ(schedule.power, c.power_after) << c.temp;
    }
}

// An image's schedule pre-cooled: each step divides the temperature by the
// cooling and holds it at the floor once it would fall below; the rest as
// set.
TEST(GibbsSweep, PreCoolingStopsAtTheTemperatureFloor) {
    struct Case {
        float temp, cooling, low_temp;
        int32_t precool;
        float temp_after;
    };
    const Case cases[] = {
        {4.0f, 2.0f, 1.5f, 3, 1.5f},               // 2, then 1 and 0.75 held at 1.5
        {4.0f, 2.0f, 0.1f, 3, 0.5f},               // above the floor throughout
        {400.0f, 1.05f, 1.0f, 2, 400.0f / 1.05f / 1.05f},
        {4.0f, 2.0f, 1.5f, 0, 4.0f},
        {4.0f, 2.0f, 1.5f, -2, 4.0f},
        {0.5f, 2.0f, 1.0f, 1, 1.0f},               // a start below the floor is raised by the first step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.temp << " / " << c.cooling << ", floor " << c.low_temp << ", "
                                        << c.precool << " steps");
        Parameters settings;
        settings.start_temp = c.temp;
        settings.start_cooling = c.cooling;
        settings.start_low_temp = c.low_temp;
        settings.precool = c.precool;
        settings.start_power = 1.5f;
        settings.power_growth = 1.05f;
        settings.max_power = 4.0f;
        const AnnealingSchedule schedule = starting_schedule(settings);
        EXPECT_EQ(schedule.temp, c.temp_after);
        EXPECT_EQ(schedule.cooling, c.cooling);
        EXPECT_EQ(schedule.low_temp, c.low_temp);
        EXPECT_EQ(schedule.power, 1.5f);
        EXPECT_EQ(schedule.power_growth, 1.05f);
        EXPECT_EQ(schedule.max_power, 4.0f);
    }
}

// Whole sweeps in every order, windows wider than the image included, in
// every target of the update: the image, the responses and the counts
// equal the literal reference's.
TEST(GibbsSweep, SweepsMatchTheLiteralReference) {
    struct Shape {
        int32_t rows, cols, levels;
    };
    const Shape shapes[] = {{14, 11, 8}, {5, 3, 4}, {9, 8, 17}};
    for (KernelTarget target : update_targets())
    for (const Shape& shape : shapes)
        for (int32_t order = 0; order <= 5; ++order) {
            SCOPED_TRACE(testing::Message() << kernel_target_name(target) << " " << shape.rows << "x"
                                            << shape.cols << " order " << order);
            auto bank_of = [] {
                std::vector<Filter> filters;
                filters.push_back(make_filter(1, 1, {1.0f}, 1, 8, 0.0f, 1.0f));
                filters.push_back(make_filter(3, 3, test_weights(9, 6), 2, 9, -5.0f, 1.1f));
                filters.push_back(make_filter(5, 3, test_weights(15, 7), 1, 13, -4.0f, 0.6f));
                return make_bank(std::move(filters));
            };
            FilterBank fast = bank_of();
            FilterBank literal = bank_of();
            Image fast_image = random_image(shape.rows, shape.cols, shape.levels, 21);
            Image literal_image = fast_image;
            SamplerState fast_state = set_up_state(fast, fast_image, shape.levels);
            force_target(fast_state, target);
            set_up_state(literal, literal_image, shape.levels);
            AnnealingSchedule schedule = sweep_schedule();
            const int32_t visit_order = order;
            AnnealingSchedule literal_schedule = schedule;
            float average = 0;
            for (int sweep = 0; sweep < 3; ++sweep) {
                seed_random(100 + sweep);
                {
                    ConsoleCapture console;
                    testing::internal::CaptureStdout();
                    gibbs_sweep(fast_image, fast, fast_state, visit_order, schedule, average);
                    testing::internal::GetCapturedStdout();
                }
                seed_random(100 + sweep);
                reference_sweep(literal_image, literal, visit_order, literal_schedule);
                literal_schedule = schedule;
                ASSERT_EQ(fast_image.data.cells, literal_image.data.cells);
                for (int32_t f = 0; f < fast.count; ++f) {
                    ASSERT_EQ(std::memcmp(fast.filters[f].response.data.cells.data(),
                                          literal.filters[f].response.data.cells.data(),
                                          fast.filters[f].response.data.cells.size() * sizeof(float)),
                              0);
                    ASSERT_EQ(fast.filters[f].syn_hist, literal.filters[f].syn_hist);
                }
            }
        }
}
