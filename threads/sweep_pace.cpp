#include "threads/sweep_pace.h"

#include <algorithm>

namespace {

bool pool_faster(const SweepPace& pace) { return pace.pool_seconds <= pace.one_seconds; }

}  // namespace

bool next_sweep_on_pool(const SweepPace& pace) {
    if (pace.sweeps == 0) return false;
    if (pace.pool_seconds <= 0.0) return true;
    return pace.sweeps == pace.next_probe ? !pool_faster(pace) : pool_faster(pace);
}

void record_sweep(SweepPace& pace, bool on_pool, double seconds) {
    const bool probe = pace.sweeps == pace.next_probe;
    const bool pool_was_faster = pool_faster(pace);
    // A clock that did not move still counts as measured.
    (on_pool ? pace.pool_seconds : pace.one_seconds) = seconds > 0.0 ? seconds : 1e-9;
    if (probe) {
        pace.probe_gap = pool_faster(pace) == pool_was_faster ? std::min(2 * pace.probe_gap, longest_probe_gap)
                                                              : first_probe_gap;
        pace.next_probe += pace.probe_gap;
    }
    ++pace.sweeps;
}
