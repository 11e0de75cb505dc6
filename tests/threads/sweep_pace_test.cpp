// The way of each sweep (the pool or one thread) from the times measured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "threads/sweep_pace.h"

namespace {

// The ways of the sweeps (P: pool, 1: one thread) when every sweep on the
// pool takes pool(k) seconds and on one thread one(k), k the sweep's index.
template <typename PoolTime, typename OneTime>
std::string ways_of(size_t sweeps, PoolTime pool, OneTime one) {
    SweepPace pace;
    std::string ways;
    for (size_t k = 0; k < sweeps; ++k) {
        const bool on_pool = next_sweep_on_pool(pace);
        ways += on_pool ? 'P' : '1';
        record_sweep(pace, on_pool, on_pool ? pool(k) : one(k));
    }
    return ways;
}

}  // namespace

TEST(SweepPace, MeasuresBothWaysThenKeepsTheFasterAndTriesTheOtherLessAndLessOften) {
    struct Case {
        double pool;
        double one;
        const char* ways;
    };
    const std::vector<Case> cases = {
        // An idle machine, one thread twice as slow: tries at 17, 49 and 113.
        {1.0, 2.0, "1PPPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPP"},
        // A busy one, the pool three times as slow: tries at 25 and 73.
        {3.0, 1.0, "1P11111111111111111111111P11111111111111111111111111111111111111111111111P11111111111111111111111111111111111111111111111111111111"},
        // The pool twenty times as slow: the tries as far apart as they go.
        {20.0, 1.0, "1P1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111P"},
        // A clock that does not move: measured all the same, the pool kept.
        {0.0, 0.0, "1PPPPPPPP1PPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP1PPPPPPPP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ways_of(130, [&](size_t) { return c.pool; }, [&](size_t) { return c.one; }), c.ways)
            << "pool " << c.pool << " s, one thread " << c.one << " s";
}

TEST(SweepPace, TheWayFollowsTheLoadAsItComesAndGoes) {
    // The machine gets busy at sweep 12: one thread from 13; the try at 17
    // finds the pool still slower, the next comes at 49.
    EXPECT_EQ(ways_of(60, [](size_t k) { return k < 12 ? 1.0 : 3.0; }, [](size_t) { return 2.0; }),
              "1PPPPPPPPPPPP1111P1111111111111111111111111111111P1111111111");
    // The load goes away by sweep 9: the try at 13 finds the pool faster,
    // keeps it, and tries one thread again at 29.
    EXPECT_EQ(ways_of(60, [](size_t k) { return k < 9 ? 3.0 : 1.0; }, [](size_t) { return 2.0; }),
              "1P11111111111PPPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPP");
}
