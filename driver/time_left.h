// The status line's time left: what the sweeps still to come cost at the
// pace measured per update.
//
// With a pool and the single-pixel sweep, a part of the run set up anew runs
// its first sweep on one thread, its second on the pool and the later ones
// on the faster way, the other tried now and then (threads/sweep_pace.h), so
// each way keeps a pace of its own and the sweeps to come are charged the
// way they will take. Until a way has been measured
// in the part under way, the prior stands in for it (the timed sample before
// the first sweeps, or the part before), scaled by the grey levels an
// update weighs, since it evaluates each of them; a pool's pace not measured yet is the
// one-thread sweep's scaled by the prior's ratio of the two ways. A part to
// come costs its updates at the part's pace, scaled likewise.
#pragma once

#include <cstdint>
#include <vector>

// Seconds per update of each way of sweeping; 0: not known.
struct UpdatePaces {
    double single = 0.0;  // on the run's own thread alone
    double shared = 0.0;  // on the pool's threads
};

// Sweeps of a later part of the run (a stage, the later images).
struct SweepsAhead {
    int64_t pixels = 0;     // updates per sweep
    int64_t sweeps = 0;     // at most
    int32_t levels = 0;     // the grey levels an update weighs
    bool new_pace = false;  // set up anew: its first sweeps as a new pace takes them
};

struct TimeLeftFacts {
    bool alternates = false;  // the pool's pace: the first sweeps on each way, then the faster
    bool new_pace = true;     // the part under way was set up anew (else the pace before goes on)
    UpdatePaces measured;     // the part under way's sweeps
    UpdatePaces prior;
    int32_t prior_levels = 0;
    int64_t pixels = 0;       // of the part under way
    int32_t levels = 0;       // the grey levels its update weighs
    int64_t sweeps_done = 0;  // in the part under way
    int64_t sweeps_left = 0;  // in the part under way, at most
    std::vector<SweepsAhead> ahead;
};

// The pace of the coming sweeps: the faster way where both are known.
double coming_pace(const UpdatePaces& paces);

// The paces the estimate takes for the part under way, both ways where the
// run alternates; 0 where nothing is known.
UpdatePaces expected_paces(const TimeLeftFacts& facts);

// Seconds at most until the last sweep; negative while no pace is known.
double seconds_left(const TimeLeftFacts& facts);

// A sweep's period (its error check and snapshot included) into the pace of
// the way it took. Each new period weighs a quarter: enough to follow the
// machine's load within a few sweeps, little enough that a sweep with a
// check moves the estimate only a little. A way's first sweep in a part
// lays out its scratch and, at the highest temperature, changes the most
// pixels: where a pace was expected already, the lower of the two stands.
void take_sweep_period(TimeLeftFacts& facts, bool shared, double seconds);
