/*
 * Picks the way the next sweep runs from the last time measured for each way. The caller asks
 * next_sweep_on_pool, times the sweep and hands the result to record_sweep, once per sweep, since
 * the count of sweeps decides when a probe is due.
 */
#include "threads/sweep_pace.h"

#include <algorithm>
#include <cmath>

namespace {

bool pool_faster(const SweepPace& pace) { return pace.pool_seconds <= pace.one_seconds; }

}  // namespace

bool next_sweep_on_pool(const SweepPace& pace) {
    if (pace.sweeps == 0) return false;
    if (pace.next_probe == 0) return true;
    return pace.sweeps == pace.next_probe ? !pool_faster(pace) : pool_faster(pace);
}

void record_sweep(SweepPace& pace, bool on_pool, double seconds) {
    const bool both_measured_now = pace.next_probe == 0 && pace.sweeps >= 1;
    const bool probe = pace.next_probe > 0 && pace.sweeps == pace.next_probe;
    // Read before the new time overwrites an old one, to tell whether the probe changed the
    // winner.
    const bool pool_was_faster = pool_faster(pace);
    // A clock that did not move still counts as measured.
    (on_pool ? pace.pool_seconds : pace.one_seconds) = seconds > 0.0 ? seconds : 1e-9;
    if (both_measured_now || probe) {
        const double slower_by =
            std::max(pace.pool_seconds, pace.one_seconds) / std::min(pace.pool_seconds, pace.one_seconds);
        // Times of 1.0 s and 2.5 s give a gap of 20 sweeps.
        const double by_cost = std::ceil(static_cast<double>(first_probe_gap) * std::min(slower_by, 1e6));
        const bool stayed = probe && pool_faster(pace) == pool_was_faster;
        const int64_t gap = std::max(stayed ? 2 * pace.probe_gap : first_probe_gap, static_cast<int64_t>(by_cost));
        pace.probe_gap = std::min(gap, longest_probe_gap);
        pace.next_probe = pace.sweeps + pace.probe_gap;
    }
    ++pace.sweeps;
}
