// The status line's time left from the paces per update, the sweeps to come
// and the parts after the one under way.
#include <gtest/gtest.h>

#include "driver/sweep_parts.h"
#include "driver/time_left.h"

namespace {

constexpr double us = 1e-6;

}  // namespace

TEST(TimeLeft, ChargesEachSweepToComeTheWayItWillTake) {
    struct Case {
        const char* what;
        TimeLeftFacts facts;
        double seconds;
    };
    // A part of 1000 updates a sweep at 8 levels; the sample timed one
    // thread at 10 us an update and the pool at 4 us.
    TimeLeftFacts sampled;
    sampled.alternates = true;
    sampled.prior = {10 * us, 4 * us};
    sampled.prior_levels = 8;
    sampled.pixels = 1000;
    sampled.levels = 8;
    sampled.sweeps_left = 10;

    TimeLeftFacts first_sweep = sampled;  // measured on one thread: the pool's pace keeps the sample's ratio
    first_sweep.measured = {8 * us, 0.0};
    first_sweep.sweeps_done = 1;
    first_sweep.sweeps_left = 9;

    TimeLeftFacts both = first_sweep;
    both.measured = {8 * us, 3 * us};
    both.sweeps_done = 5;
    both.sweeps_left = 5;

    TimeLeftFacts pool_slower = both;  // a busy machine: one thread is the faster way
    pool_slower.measured = {8 * us, 12 * us};

    TimeLeftFacts one_thread;  // no pool: every sweep the same way, the first one too
    one_thread.measured = {8 * us, 0.0};
    one_thread.pixels = 1000;
    one_thread.levels = 8;
    one_thread.sweeps_left = 10;

    TimeLeftFacts unknown = sampled;
    unknown.prior = {};

    // The coarsest of three stages, 32 x 32, its pool measured; then 64 x 64
    // and a grey refinement to 32 levels at 128 x 128, each set up anew
    // (first sweep on one thread, the second on the pool); then two more images at the last size
    // going on at its pace.
    TimeLeftFacts stages = both;
    stages.pixels = 1024;
    stages.measured = {10 * us, 4 * us};
    stages.sweeps_left = 3;
    stages.ahead = {{4096, 6, 8, true}, {16384, 2, 32, true}, {16384, 10, 32, false}};

    // A stage at 32 levels whose prior is the stage before, at 8.
    TimeLeftFacts finer = sampled;
    finer.levels = 32;

    TimeLeftFacts going_on = sampled;  // a later image, the pace going on: its first two sweeps are behind it
    going_on.new_pace = false;

    // After a part's first two sweeps (one thread, then the pool) the faster
    // way, with the slower one tried every 8 x slower / faster sweeps.
    const double steady = 4 + 6.0 / 20;
    const Case cases[] = {
        {"before any sweep, from the sample", sampled, 1000 * (10 + 4 + 8 * steady) * us},
        {"after the first sweep", first_sweep, 1000 * (3.2 + 8 * (3.2 + 4.8 / 20)) * us},
        {"both ways measured", both, 1000 * 5 * (3 + 5.0 / 22) * us},
        {"the pool slower", pool_slower, 1000 * 5 * (8 + 4.0 / 12) * us},
        {"one thread", one_thread, 1000 * 10 * 8 * us},
        {"no pace known", unknown, -1.0},
        {"stages ahead",
         stages,
         (1024 * 3 * steady + 4096 * (10 + 4 + 4 * steady) + 16384 * 4 * (10 + 4) + 16384 * 4 * 10 * steady) * us},
        {"the prior at other grey levels", finer, 4 * 1000 * (10 + 4 + 8 * steady) * us},
        {"the pace going on", going_on, 1000 * 10 * steady * us},
    };
    for (const Case& c : cases) {
        if (c.seconds < 0)
            EXPECT_LT(seconds_left(c.facts), 0.0) << c.what;
        else
            EXPECT_NEAR(seconds_left(c.facts), c.seconds, 1e-9 * c.seconds) << c.what;
    }
}

// A grey refinement's near form weighs a block of levels, not all of them.
TEST(TimeLeft, WeighsTheLevelsAnUpdateEvaluates) {
    struct Case {
        int32_t greylevel;
        int32_t near_levels;
        int32_t weighed;
    };
    const Case cases[] = {{32, 0, 32}, {32, 12, 12}, {8, 4, 8}, {32, 40, 32}, {256, 16, 16}};
    for (const Case& c : cases) {
        Parameters params;
        params.greylevel = c.greylevel;
        params.near_levels = c.near_levels;
        EXPECT_EQ(weighed_levels(params), c.weighed) << c.greylevel << " levels, near " << c.near_levels;
    }
}

// The periods per update (1000 updates a sweep) into each way's pace.
TEST(TimeLeft, FollowsTheSweepsWithoutTrustingAFirstSlowOne) {
    TimeLeftFacts facts;
    facts.alternates = true;
    facts.prior = {10 * us, 4 * us};
    facts.prior_levels = 8;
    facts.levels = 8;
    facts.pixels = 1000;
    take_sweep_period(facts, false, 1000 * 20 * us);  // a slow first sweep: the sample's pace stands
    EXPECT_DOUBLE_EQ(facts.measured.single, 10 * us);
    take_sweep_period(facts, true, 1000 * 3 * us);  // faster than expected: taken
    EXPECT_DOUBLE_EQ(facts.measured.shared, 3 * us);
    take_sweep_period(facts, true, 1000 * 7 * us);  // later sweeps weigh a quarter
    EXPECT_DOUBLE_EQ(facts.measured.shared, 4 * us);

    TimeLeftFacts unknown;  // nothing expected: the first sweep is the pace
    unknown.pixels = 1000;
    take_sweep_period(unknown, false, 1000 * 20 * us);
    EXPECT_DOUBLE_EQ(unknown.measured.single, 20 * us);
}
