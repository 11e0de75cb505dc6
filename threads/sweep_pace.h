// Whether the next sweep runs on the pool's threads or on the run's own
// thread alone: whichever took less time when last measured.
//
// Threads pay off only while each has a CPU of its own. On a machine busy
// with other work the hand-overs between them at every pixel wait for the
// scheduler, and several threads take longer than one. The images are the
// same either way, so a run measures both and keeps the faster, trying the
// other again now and then, since the machine's load comes and goes. A try
// of the slower way costs what it is slower by, so the tries are as far
// apart as keeps that cost to about an eighth of a sweep, and twice as far
// each time the other way stays slower.
#pragma once

#include <cstdint>

constexpr int64_t first_probe_gap = 8;
constexpr int64_t longest_probe_gap = 128;

struct SweepPace {
    double pool_seconds = 0.0;  // the last sweep on the pool (0: none yet)
    double one_seconds = 0.0;   // the last sweep on one thread (0: none yet)
    int64_t sweeps = 0;         // sweeps recorded
    int64_t probe_gap = first_probe_gap;
    int64_t next_probe = 0;     // the sweep that tries the slower way (0: both not measured yet)
};

// The first sweep on one thread, the second on the pool, then the faster,
// and the other at each probe.
bool next_sweep_on_pool(const SweepPace& pace);
void record_sweep(SweepPace& pace, bool on_pool, double seconds);
