// The Gibbs sweep.
#pragma once

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/schedule.h"
#include "sampler/state.h"
#include "threads/thread_pool.h"

// rows x cols single-pixel updates in the order of visit_order at the
// schedule's temp and power, then the schedule's step. Returns the change
// count; writes entropy_average only in sweeps of at least 99 updates.
int gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                AnnealingSchedule& schedule, float& entropy_average);

// The same sweep on up to pool.threads threads (sampler/parallel_sweep.h):
// the same bits, console lines and draws for any number.
int gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool);

// How far behind one thread's pace a sweep on the pool may fall. On a
// machine busy with other work each hand-over between the threads waits for
// the scheduler, and one sweep on the threads can take many times what one
// thread takes. Once the pool's time exceeds grace_seconds (the team's start,
// which in a stage's first sweep on the pool also pays for the shares' first
// touch of their scratch) and seconds_per_update for each update made, the
// rest of the sweep is made on the calling thread alone: the updates, draws
// and lines are the same either way. It is judged every 64 updates.
struct PoolSweepLimit {
    double seconds_per_update = 0.0;  // 0: no limit
    double grace_seconds = 0.0;
    int32_t handed_over_at = -1;      // out: the first update made alone (-1: none)
    double pool_seconds = 0.0;        // out: the time on the pool until then
};

int gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool, PoolSweepLimit& limit);

// The limit a run sets its sweeps on the pool, from one thread's last pace
// (no limit while that is unknown, 0).
PoolSweepLimit behind_one_thread(double one_thread_seconds_per_update);

#include <cstdint>

// The visited pixel and, for the diagonal orders, the direction (+1 or -1).
struct VisitState {
    int32_t row = 0;
    int32_t col = 0;
    int32_t direction = 1;
};

// The pixel of update 0 and each later one for visit_order: 0 random (draws
// two deviates per attempt), 2 column by column, 3 diagonal zigzag from the
// top-left, 4 from the top-right, any other value row by row.
VisitState first_visit(int32_t visit_order, int32_t rows, int32_t cols);
void next_visit(VisitState& state, int32_t visit_order, int32_t rows, int32_t cols);
// The pixel next_visit will give after the update at state, which draws its
// level first (one deviate); the run's generator does not move.
VisitState peek_next_visit(const VisitState& state, int32_t visit_order, int32_t rows, int32_t cols);

// The conditional distribution of one update: scales the energies in place
// by used_count x temp and fills probability[g] (greylevel entries), summing
// to 1. With no used filter every level is equally likely; with a divisor
// that is not a positive finite number the lowest energy (the first of
// equal ones) is certain.
void grey_level_probabilities(float* energy, int32_t levels, int32_t used_count, float temp, double* probability);

// The drawn level: with c[g] := t + p[g], t := float(c[g]) from 0, the
// smallest g with deviate <= c[g], levels - 1 when there is none.
int32_t draw_level_at(float deviate, const double* probability, double* cumulative, int32_t levels);
// -sum p log2 p over the levels whose term is finite.
double level_entropy(const double* probability, int32_t levels);
// The sweep's first console line, then a flush.
void print_sweep_header(int32_t visit_order, int32_t updates, const FilterBank& bank,
                        const AnnealingSchedule& schedule);

// Either sweep printing nothing: a timed sample beside a run leaves the
// run's console as it is.
int silent_gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                       AnnealingSchedule& schedule, float& entropy_average);
int silent_gibbs_sweep(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                       AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool, PoolSweepLimit& limit);
