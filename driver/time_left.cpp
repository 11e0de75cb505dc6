#include "driver/time_left.h"

#include <algorithm>
#include <cmath>

#include "threads/sweep_pace.h"

namespace {

constexpr double newest_sweep_weight = 0.25;

double level_ratio(int32_t levels, int32_t from) {
    return levels > 0 && from > 0 ? static_cast<double>(levels) / from : 1.0;
}

// The cost per update of a sweep after a part's first two on a pool: the
// faster way, and now and then the other as a probe, as far apart as
// threads/sweep_pace.h sets its tries (at first; they spread out later).
double steady_pace(const UpdatePaces& paces) {
    const double faster = coming_pace(paces);
    if (paces.single <= 0.0 || paces.shared <= 0.0) return faster;
    const double slower = std::max(paces.single, paces.shared);
    const double gap = std::clamp(std::ceil(static_cast<double>(first_probe_gap) * slower / faster),
                                  static_cast<double>(first_probe_gap), static_cast<double>(longest_probe_gap));
    return faster + (slower - faster) / gap;
}

// The cost of `sweeps` sweeps of `pixels` updates, from sweep `done` of a
// part on. Where the sweeps alternate ways, a part's sweep 0 runs on one
// thread, its sweep 1 on the pool, the later ones the steady way.
double sweeps_cost(const UpdatePaces& paces, int64_t pixels, int64_t sweeps, bool alternates, int64_t done) {
    if (sweeps <= 0) return 0.0;
    if (!alternates) return static_cast<double>(pixels) * static_cast<double>(sweeps) * coming_pace(paces);
    const double steady = steady_pace(paces);
    double per_update = 0.0;
    int64_t left = sweeps;
    for (int64_t sweep = done; sweep < 2 && left > 0; ++sweep, --left) {
        const double way = sweep == 0 ? paces.single : paces.shared;
        per_update += way > 0.0 ? way : steady;
    }
    return static_cast<double>(pixels) * (per_update + static_cast<double>(left) * steady);
}

}  // namespace

double coming_pace(const UpdatePaces& paces) {
    if (paces.single > 0.0 && paces.shared > 0.0) return std::min(paces.single, paces.shared);
    return std::max(paces.single, paces.shared);
}

UpdatePaces expected_paces(const TimeLeftFacts& facts) {
    const double scale = level_ratio(facts.levels, facts.prior_levels);
    const UpdatePaces& measured = facts.measured;
    const UpdatePaces& prior = facts.prior;
    if (!facts.alternates) {
        // Every sweep takes one way: the one measured, else the prior's.
        const double pace = coming_pace(measured) > 0.0 ? coming_pace(measured) : coming_pace(prior) * scale;
        return {pace, pace};
    }
    UpdatePaces paces;
    paces.single = measured.single > 0.0 ? measured.single : prior.single * scale;
    if (measured.shared > 0.0)
        paces.shared = measured.shared;
    else if (measured.single > 0.0 && prior.single > 0.0 && prior.shared > 0.0)
        paces.shared = measured.single * (prior.shared / prior.single);
    else
        paces.shared = prior.shared * scale;
    return paces;
}

void take_sweep_period(TimeLeftFacts& facts, bool shared, double seconds) {
    if (facts.pixels <= 0) return;
    const double per_update = seconds / static_cast<double>(facts.pixels);
    const UpdatePaces expected = expected_paces(facts);
    double& pace = shared ? facts.measured.shared : facts.measured.single;
    const double expected_pace = shared ? expected.shared : expected.single;
    if (pace > 0.0)
        pace += newest_sweep_weight * (per_update - pace);
    else
        pace = expected_pace > 0.0 ? std::min(per_update, expected_pace) : per_update;
}

double seconds_left(const TimeLeftFacts& facts) {
    const UpdatePaces paces = expected_paces(facts);
    if (coming_pace(paces) <= 0.0) return -1.0;
    // A part that goes on at the pace before it is past its first sweeps.
    const int64_t done = facts.new_pace ? facts.sweeps_done : 2;
    double seconds = sweeps_cost(paces, facts.pixels, facts.sweeps_left, facts.alternates, done);
    for (const SweepsAhead& part : facts.ahead) {
        UpdatePaces scaled = paces;
        scaled.single *= level_ratio(part.levels, facts.levels);
        scaled.shared *= level_ratio(part.levels, facts.levels);
        seconds += sweeps_cost(scaled, part.pixels, part.sweeps, facts.alternates, part.new_pace ? 0 : 2);
    }
    return seconds;
}
