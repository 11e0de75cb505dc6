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
        // An idle machine: the pool; one thread at sweeps 9, 25, 57.
        {1.0, 2.0, "1PPPPPPPP1PPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP1PP"},
        // A busy one: one thread; the pool at the same sweeps.
        {3.0, 1.0, "1P1111111P111111111111111P1111111111111111111111111111111P11"},
        // A clock that does not move: measured all the same, the pool kept.
        {0.0, 0.0, "1PPPPPPPP1PPPPPPPPPPPPPPP1PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP1PP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ways_of(60, [&](size_t) { return c.pool; }, [&](size_t) { return c.one; }), c.ways)
            << "pool " << c.pool << " s, one thread " << c.one << " s";
}

TEST(SweepPace, AProbeThatFindsTheOtherWayFasterSwitchesAndProbesSoonAgain) {
    // The machine gets busy from sweep 12 on: the pool's sweeps slow down.
    const std::string ways = ways_of(
        45, [](size_t k) { return k < 12 ? 1.0 : 3.0; }, [](size_t) { return 2.0; });
    // Sweep 12 on the pool is slow: one thread from 13; the probe at 25 (gap 16)
    // finds the pool still slower, the next at 57.
    EXPECT_EQ(ways, "1PPPPPPPP1PPP111111111111P1111111111111111111");

    // And the load goes away again: the probe finds the pool faster, switches,
    // and the next probe comes after the first gap again (sweep 17).
    const std::string back = ways_of(
        30, [](size_t k) { return k < 9 ? 3.0 : 1.0; }, [](size_t) { return 2.0; });
    EXPECT_EQ(back, "1P1111111PPPPPPPP1PPPPPPPPPPPP");
}
