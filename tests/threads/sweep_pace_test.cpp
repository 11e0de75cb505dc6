// The way of each sweep (the pool or one thread) from the times measured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "threads/sweep_pace.h"

TEST(SweepPace, MeasuresBothWaysThenKeepsTheFasterAndTriesTheOtherNowAndThen) {
    struct Case {
        double pool;  // seconds of every sweep on the pool
        double one;   // and on one thread
        const char* ways;  // P: pool, 1: one thread, sweep by sweep
    };
    const std::vector<Case> cases = {
        {1.0, 2.0, "PP1PPPPP1PPPPPPP1P"},  // an idle machine: the pool, one thread every eighth sweep
        {3.0, 1.0, "PP111111P1111111P1"},  // a busy one: one thread, the pool every eighth sweep
        {0.0, 0.0, "PP1PPPPP1PPPPPPP1P"},  // a clock that does not move: measured all the same
    };
    for (const Case& c : cases) {
        SweepPace pace;
        std::string ways;
        for (size_t k = 0; k < std::string(c.ways).size(); ++k) {
            const bool on_pool = next_sweep_on_pool(pace);
            ways += on_pool ? 'P' : '1';
            record_sweep(pace, on_pool, on_pool ? c.pool : c.one);
        }
        EXPECT_EQ(ways, c.ways) << "pool " << c.pool << " s, one thread " << c.one << " s";
    }

    // The load changes: the faster way follows the last measurement.
    SweepPace pace;
    for (int k = 0; k < 8; ++k) record_sweep(pace, next_sweep_on_pool(pace), 1.0);
    record_sweep(pace, true, 5.0);  // the pool slowed down
    EXPECT_FALSE(next_sweep_on_pool(pace));
}
