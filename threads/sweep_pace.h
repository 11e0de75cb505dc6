// Whether the next sweep runs on the pool's threads or on the run's own
// thread alone: whichever took less time when last measured.
//
// Threads pay off only while each has a CPU of its own. On a machine busy
// with other work the hand-overs between them at every pixel wait for the
// scheduler, and several threads take longer than one. The images are the
// same either way, so a run measures both and keeps the faster, trying the
// other again every few sweeps, since the machine's load comes and goes.
#pragma once

#include <cstdint>

struct SweepPace {
    double pool_seconds = 0.0;  // the last sweep on the pool (0: none yet)
    double one_seconds = 0.0;   // the last sweep on one thread (0: none yet)
    int64_t sweeps = 0;         // sweeps recorded
};

// The first two sweeps on the pool (the first lays out its threads' scratch),
// the third on one thread, then the faster, and every probe_every-th sweep
// the other.
constexpr int64_t probe_every = 8;

bool next_sweep_on_pool(const SweepPace& pace);
void record_sweep(SweepPace& pace, bool on_pool, double seconds);
