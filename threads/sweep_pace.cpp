#include "threads/sweep_pace.h"

bool next_sweep_on_pool(const SweepPace& pace) {
    if (pace.sweeps < 2 || pace.pool_seconds <= 0.0) return true;
    if (pace.one_seconds <= 0.0) return false;
    const bool pool_faster = pace.pool_seconds <= pace.one_seconds;
    return pace.sweeps % probe_every == 0 ? !pool_faster : pool_faster;
}

void record_sweep(SweepPace& pace, bool on_pool, double seconds) {
    // A clock that did not move still counts as measured.
    const double measured = seconds > 0.0 ? seconds : 1e-9;
    (on_pool ? pace.pool_seconds : pace.one_seconds) = measured;
    ++pace.sweeps;
}
