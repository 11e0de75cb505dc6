// The Gibbs sweep: rows x cols single-pixel updates, then one schedule step.
//
// Per update at (row, col) holding old:
//   energy[g] := energy[g] / float(used_count x temp)          (float)
//   p[g]      := exp(-(energy[g] - min energy)), S := float sum of p, p[g] /= S
//   c[g]      := t + p[g], t := float(c[g])                    (t from 0)
//   new level := the smallest g with r <= c[g] for r = uniform_deviate(),
//                greylevel - 1 when there is none.
// The first 99 updates add H = -sum p log2 p to the entropy total; the 99th
// prints its probabilities and the line with the average.
// After the sweep the schedule's step (sampler/schedule.h).
// exp and log are the correctly rounded ones (special/exact_math.h), so the
// probabilities, the draws and the entropy have the same bits on every machine.
#include "sampler/sweep.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/host.h"
#include "host/interrupt.h"
#include "image/random.h"
#include "image/rounding.h"
#include "sampler/parallel_sweep.h"
#include "sampler/run_path.h"
#include "sampler/update.h"
#include "special/exact_math.h"

namespace {

constexpr int32_t entropy_updates = 99;
constexpr int32_t updates_per_interrupt_poll = 64;

// A sweep on the pool may take up to this many times one thread's last
// pace, after a grace for the team's start, before it ends alone. On a busy
// machine its pace can be tens of times one thread's; on a quiet one it is
// a fraction, and noise in a single sweep's time must not send it away.
constexpr double pool_lag_allowed = 3.0;
constexpr double pool_grace_seconds = 0.025;

// The lowest-energy level (the first of equal ones) takes all the weight.
void lowest_energy_certain(const float* energy, int32_t levels, double* probability) {
    int32_t best = 0;
    for (int32_t g = 1; g < levels; ++g)
        if (energy[g] < energy[best] || (energy[best] != energy[best] && energy[g] == energy[g])) best = g;
    for (int32_t g = 0; g < levels; ++g) probability[g] = g == best ? 1.0 : 0.0;
}

}  // namespace

int32_t draw_level_at(float deviate, const double* probability, double* cumulative, int32_t levels) {
    float total = 0.0f;
    for (int32_t g = 0; g < levels; ++g) {
        cumulative[g] = static_cast<double>(total) + probability[g];
        total = static_cast<float>(cumulative[g]);
    }
    const double r = static_cast<double>(deviate);
    for (int32_t g = 0; g < levels; ++g)
        if (r <= cumulative[g]) return g;
    return levels - 1;
}

double level_entropy(const double* probability, int32_t levels) {
    double entropy = 0.0;
    for (int32_t g = 0; g < levels; ++g) {
        const double bits = exact_log(probability[g]) / exact_log(2.0);
        if (std::isfinite(bits)) entropy -= bits * probability[g];
    }
    return entropy;
}

void print_sweep_header(int32_t visit_order, int32_t updates, const FilterBank& bank,
                        const AnnealingSchedule& schedule) {
    mexPrintf("Doing one sweep (regular %d) with %d updates, ", visit_order, updates);
    mexPrintf("power=%5.3f(%5.3f %5.3f)", static_cast<double>(schedule.power),
              static_cast<double>(schedule.power_growth), static_cast<double>(schedule.max_power));
    mexPrintf(", and temp=%8.4f (%d %8.4f) with cooling %8.6f....\n\t ", static_cast<double>(schedule.temp),
              bank.used_count, static_cast<double>(static_cast<float>(bank.used_count) * schedule.temp),
              static_cast<double>(schedule.cooling));
    console_flush();
}

void grey_level_probabilities(float* energy, int32_t levels, int32_t used_count, float temp, double* probability) {
    if (used_count <= 0) {
        for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    } else {
        const float divisor = static_cast<float>(used_count) * temp;
        if (!(divisor > 0.0f) || !std::isfinite(divisor)) {
            lowest_energy_certain(energy, levels, probability);
            return;
        }
        for (int32_t g = 0; g < levels; ++g) energy[g] = energy[g] / divisor;
    }
    float lowest = energy[0];
    for (int32_t g = 1; g < levels; ++g)
        if (energy[g] < lowest || lowest != lowest) lowest = energy[g];
    if (!std::isfinite(lowest)) {
        // Nothing finite to weigh against (every energy overflowed): no level is preferred.
        for (int32_t g = 0; g < levels; ++g) probability[g] = 1.0 / levels;
        return;
    }
    // The exponents first, so that exp takes every level in one batch.
    for (int32_t g = 0; g < levels; ++g)
        probability[g] = -(static_cast<double>(energy[g]) - static_cast<double>(lowest));
    exact_exp_batch(probability, probability, levels);
    float sum = 0.0f;
    for (int32_t g = 0; g < levels; ++g) {
        const double weight = probability[g];
        probability[g] = weight == weight ? weight : 0.0;  // an energy that is not a number weighs nothing
        sum = add_in_single(sum, probability[g]);
    }
    for (int32_t g = 0; g < levels; ++g) probability[g] = probability[g] / static_cast<double>(sum);
}

namespace {

// The sweep's updates on one thread: the sampler's record holds every used filter.
struct OneThreadUpdates {
    FilterBank& bank;
    SamplerState& state;
    float power;

    void evaluate(int32_t u, int32_t row, int32_t col, const Image& synthesized, float* energy) {
        if (u == 0)
            evaluate_update(row, col, energy, synthesized, bank, state, power);
        else
            evaluate_next_update(row, col, energy, synthesized, bank, state, power);
    }
    void commit(int32_t row, int32_t col, int32_t grey) { commit_update(row, col, grey, bank, state); }
    static bool looks_ahead() { return false; }
    void look_ahead(int32_t, int32_t, const Image&) {}
    void hand_over_if_behind(int32_t) {}
};

// The same on the threads of a SweepTeam, run by its thread 0, until the
// team falls behind the limit's pace; then the rest on thread 0 alone.
struct SharedUpdates {
    SweepTeam& team;
    OneThreadUpdates alone;
    PoolSweepLimit& limit;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool on_team = true;

    void evaluate(int32_t u, int32_t row, int32_t col, const Image& synthesized, float* energy) {
        if (on_team)
            evaluate_shared(team, row, col, synthesized.data[row][col], u != 0, energy);
        else
            alone.evaluate(u == limit.handed_over_at ? 0 : u, row, col, synthesized, energy);
    }
    void commit(int32_t row, int32_t col, int32_t grey) {
        if (on_team)
            commit_shared(team, row, col, grey);
        else
            alone.commit(row, col, grey);
    }
    bool looks_ahead() const { return on_team; }
    void look_ahead(int32_t row, int32_t col, const Image& synthesized) {
        look_ahead_shared(team, row, col, synthesized.data[row][col]);
    }
    // Called before update u (u > 0) begins.
    void hand_over_if_behind(int32_t u) {
        if (!on_team || limit.seconds_per_update <= 0.0) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds <= limit.grace_seconds + limit.seconds_per_update * u) return;
        on_team = false;  // a failure the workers report must not stop the team twice
        stop_sweep_team(team, true);
        limit.handed_over_at = u;
        limit.pool_seconds = seconds;
        alone.state.path = choose_run_path(run_facts_of(alone.bank, alone.state, 1));
    }
};

// Whether a sweep prints its lines: a timed sample beside a run prints none.
enum class SweepLines { printed, none };

// The sweep's updates and its console lines. Returns the change count.
// Each update draws among the levels candidate_levels gives (every level
// unless the near form is asked for), its probabilities and entropy over
// those alone.
template <SweepLines lines, typename Updates>
int sweep_updates(Image& synthesized, const FilterBank& bank, const SamplerState& state, int32_t visit_order,
                  const AnnealingSchedule& schedule, float& entropy_average, Updates& updater) {
    const int32_t rows = synthesized.rows > 0 ? synthesized.rows : 0;
    const int32_t cols = synthesized.rows > 0 ? synthesized.cols : 0;
    const int32_t updates = rows * cols;
    const int32_t levels = bank.greylevel;

    if constexpr (lines == SweepLines::printed) print_sweep_header(visit_order, updates, bank, schedule);

    std::vector<float> energy(static_cast<size_t>(levels));
    std::vector<double> probability(static_cast<size_t>(levels));
    std::vector<double> cumulative(static_cast<size_t>(levels));
    int32_t done = 0;
    int32_t changes = 0;
    double entropy_total = 0.0;
    const int32_t interval = updates / 10;

    VisitState pixel;
    for (int32_t u = 0; u < updates; ++u) {
        // Often enough to stop within a fraction of a second at 256 grey
        // levels with the large bank, rarely enough to cost nothing.
        if (u % updates_per_interrupt_poll == 0) {
            poll_interrupt();
            if (u > 0) updater.hand_over_if_behind(u);
        }
        if (u == 0)
            pixel = first_visit(visit_order, rows, cols);
        else
            next_visit(pixel, visit_order, rows, cols);
        const int32_t row = pixel.row;
        const int32_t col = pixel.col;
        if (lines == SweepLines::printed && interval > 0 && (u + 1) % interval == 0) {
            mexPrintf("%d ", u);
            console_flush();
        }
        const int32_t old = synthesized.data[row][col];
        ++done;
        // The next pixel does not depend on the energies, only on the
        // draws, which can be seen ahead.
        if (updater.looks_ahead() && u + 1 < updates) {
            const VisitState next = peek_next_visit(pixel, visit_order, rows, cols);
            updater.look_ahead(next.row, next.col, synthesized);
        }

        const LevelRange range = candidate_levels(state, levels, row, col, old);
        const int32_t weighed = range.count();
        updater.evaluate(u, row, col, synthesized, energy.data());
        grey_level_probabilities(energy.data() + range.first, weighed, bank.used_count, schedule.temp,
                                 probability.data());

        if (done < entropy_updates + 1) {
            const bool last = done == entropy_updates;
            if (lines == SweepLines::printed && last) {
                mexPrintf("\t ");
                for (int32_t g = 0; g < weighed; ++g) mexPrintf("%8.6lf ", probability[g]);
            }
            const double entropy = level_entropy(probability.data(), weighed);
            entropy_total += entropy;
            if (last) {
                const double average = entropy_total / entropy_updates;
                if constexpr (lines == SweepLines::printed)
                    std::printf("with entropy %12.10f (old value=%d) and average %12.10lf\n", entropy, old, average);
                entropy_average = static_cast<float>(average);
            }
        }

        const int32_t chosen =
            range.first + draw_level_at(uniform_deviate(), probability.data(), cumulative.data(), weighed);
        updater.commit(row, col, chosen);
        if (chosen != old) ++changes;
        synthesized.data[row][col] = chosen;
    }

    if constexpr (lines == SweepLines::printed) mexPrintf("DONE with %d updates and %d changes.\n", done, changes);
    return changes;
}

template <SweepLines lines>
int sweep_on_one_thread(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                        AnnealingSchedule& schedule, float& entropy_average) {
    OneThreadUpdates updates{bank, state, schedule.power};
    const int changes =
        sweep_updates<lines>(synthesized, bank, state, visit_order, schedule, entropy_average, updates);
    ++state.near_phase;
    return step_schedule(schedule, changes);
}

template <SweepLines lines>
int one_thread_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                     AnnealingSchedule& schedule, float& entropy_average) {
    state.path = choose_run_path(run_facts_of(bank, state, 1));
    return sweep_on_one_thread<lines>(synthesized, bank, state, visit_order, schedule, entropy_average);
}

template <SweepLines lines>
int pool_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
               AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool, PoolSweepLimit& limit) {
    limit.handed_over_at = -1;
    limit.pool_seconds = 0.0;
    const int32_t threads = share_sampler_filters(bank, state, pool.threads);
    if (threads == 1)
        return sweep_on_one_thread<lines>(synthesized, bank, state, visit_order, schedule, entropy_average);
    SweepTeam team;
    start_sweep_team(team, bank, state, threads, schedule.power);
    int changes = 0;
    run_on_every_thread(pool, [&](int32_t thread) {
        if (thread >= threads) return;
        if (thread != 0) {
            run_share_worker(team, thread);
            return;
        }
        SharedUpdates updates{team, OneThreadUpdates{bank, state, schedule.power}, limit};
        try {
            changes = sweep_updates<lines>(synthesized, bank, state, visit_order, schedule, entropy_average, updates);
        } catch (...) {
            // The workers first: nothing may unwind while they still read the records.
            if (updates.on_team) stop_sweep_team(team, false);
            throw;
        }
        if (updates.on_team) stop_sweep_team(team, true);
    });
    ++state.near_phase;
    return step_schedule(schedule, changes);
}

}  // namespace

int gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                AnnealingSchedule& schedule, float& entropy_average) {
    return one_thread_sweep<SweepLines::printed>(synthesized, bank, state, visit_order, schedule, entropy_average);
}

int gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool) {
    PoolSweepLimit none;
    return pool_sweep<SweepLines::printed>(synthesized, bank, state, visit_order, schedule, entropy_average, pool,
                                           none);
}

int gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool, PoolSweepLimit& limit) {
    return pool_sweep<SweepLines::printed>(synthesized, bank, state, visit_order, schedule, entropy_average, pool,
                                           limit);
}

int silent_gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                       AnnealingSchedule& schedule, float& entropy_average) {
    return one_thread_sweep<SweepLines::none>(synthesized, bank, state, visit_order, schedule, entropy_average);
}

int silent_gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                       AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool, PoolSweepLimit& limit) {
    return pool_sweep<SweepLines::none>(synthesized, bank, state, visit_order, schedule, entropy_average, pool, limit);
}

PoolSweepLimit behind_one_thread(double one_thread_seconds_per_update) {
    PoolSweepLimit limit;
    if (one_thread_seconds_per_update > 0.0) {
        limit.seconds_per_update = pool_lag_allowed * one_thread_seconds_per_update;
        limit.grace_seconds = pool_grace_seconds;
    }
    return limit;
}
