// The sweep's update on several threads, with the bits of one.
//
// The used filters are shared out in bank order, a contiguous share per
// thread balanced by its work (taps x levels, plus the bins' terms and a
// part for each filter; later shares, whose running sums arrive later, a
// little more), each a SamplerShare (its filters' scratch and an arena of its own) that only
// its thread lays out, evaluates and commits, so that its working set stays
// in that core's caches. Thread 0 (the run's own thread, the only one that
// calls the host) holds the last share, threads 1 ... the ones before it
// (share_of_thread). Per update thread 0 publishes the pixel together with
// the level drawn at the previous one; every thread commits that level to
// its filters and evaluates their terms at the new pixel; then the
// energies' running sums go from share to share in bank order, each thread
// adding its own filters' terms in bin order (the float running sum of the
// one-thread update, unchanged, only passed on between threads), and end on
// thread 0, which adds its own terms, draws and publishes again: the draw
// follows the last adds on the same core. What crosses between cores per
// update: thread 0's order, and one line of running sums per worker (more
// above eight grey levels).
//
// The pixel of the next update does not depend on the energies (its draws
// can be seen ahead), so the order carries it too, with its level; while a
// thread waits for the running sums and for the next order it sorts and
// counts that update's taps (look_ahead_share_update, for a share wholly in
// step; above eight levels every chunk's counts), passing the sums on
// between two filters as soon as they come. The
// commit that follows drops the counts where it writes a cell their taps
// read; otherwise the next evaluation starts from them, and only its terms
// and the commit remain between the draw and the next sums.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "filters/filter.h"
#include "sampler/aligned_vector.h"
#include "sampler/state.h"
#include "threads/thread_pool.h"

// The running sums of the energies after a share (greylevel rounded up to
// 8 of them), and the orders its thread carried out: the count and the
// first sums on one cache line.
constexpr int32_t max_share_levels = 256;
struct alignas(64) RunningSums {
    std::atomic<uint32_t> count{0};
    float sums[max_share_levels];
};

// What a filter's update costs beside its taps and bins (locating its taps,
// its loops and their ends), in the units of taps x levels: in one thread's
// share of the large bank at 8 levels a 3-tap filter took about a third of
// the time of a 169-tap one, not a tenth.
constexpr int64_t per_filter_work = 384;

// Below this much work per thread (taps x grey levels, plus the bins' terms)
// a share costs less than the hand-overs that come with it.
constexpr int64_t min_share_work = 512;

// What one hand-over of the running sums and a share's adds cost on the
// critical path, in the same units (about a third of a microsecond on the
// 15-core EPYC machine, where a unit of work took about 0.6 ns on several
// threads): each later share in the chain is given this much more work,
// since its sums arrive that much later.
constexpr int64_t share_stagger_work = 512;

// The used filters' taps x levels and bins' terms, their own parts left
// out: the work the rule for threads weighs (sampler/run_path.cpp).
int64_t share_work(const FilterBank& bank, const SamplerState& state);

// How many threads the sweep's update uses with pool_threads available, as
// the run's path says (sampler/run_path.h: at most one per min_share_work
// of the used filters, one for the candidate operations or above
// max_share_levels grey levels), the path kept in state.path. For more than
// one, shares the used filters out among them, staggered by
// share_stagger_work; once a sweep measured its shares, their filters'
// work is weighed by the time each share took per unit of it, unless the
// shares came out within a tenth of each other (then they stay). The
// scratch of a filter that stays in its share is kept; one
// thread leaves the shares as they are (the one-thread update takes any).
int32_t share_sampler_filters(const FilterBank& bank, SamplerState& state, int32_t pool_threads);

// The share of the used filters that thread (0 ... threads - 1) holds:
// thread 0, the one that draws, the last in bank order, the workers those
// before it in their order.
inline int32_t share_of_thread(int32_t thread, int32_t threads) { return thread == 0 ? threads - 1 : thread - 1; }

// Thread 0's order: the pixel to evaluate (row < 0: stop) and its level, and
// the level to commit first at the previous pixel (commit_row < 0: none).
struct alignas(64) SweepOrder {
    std::atomic<uint32_t> sequence{0};
    int32_t row = -1;
    int32_t col = -1;
    int32_t level = 0;
    int32_t commit_row = -1;
    int32_t commit_col = -1;
    int32_t commit_grey = 0;
    bool trust_step = false;
    int32_t next_row = -1;   // the pixel after this one (next_row < 0: none), to count ahead at
    int32_t next_col = -1;
    int32_t next_level = 0;
};

// The update drawn on thread 0 but not yet committed: a line of thread 0's
// own, written at every update, away from what the workers read.
struct alignas(64) PendingCommit {
    int32_t row = -1;
    int32_t col = -1;
    int32_t grey = 0;
    int32_t next_row = -1;   // the pixel of the update after the coming one, and its level now
    int32_t next_col = -1;
    int32_t next_level = 0;
};

// The threads of one sweep. The first fields are read by every thread at
// every update and written only at the start (failed: on a failure).
struct SweepTeam {
    FilterBank* bank = nullptr;
    SamplerState* state = nullptr;
    float power = 0.0f;
    int32_t threads = 1;
    std::unique_ptr<RunningSums[]> after;      // per share: the sums after it, its orders done
    std::vector<std::exception_ptr> failure;   // per thread: what stopped its share
    std::atomic<bool> failed{false};
    int64_t started = 0;                       // thread 0's time stamp at the start
    SweepOrder order;
    PendingCommit pending;
};

void start_sweep_team(SweepTeam& team, FilterBank& bank, SamplerState& state, int32_t threads, float power);

// A worker's part of the sweep (threads 1 ...): orders until the stop. Never
// throws; a failure is kept for thread 0, which rethrows it.
void run_share_worker(SweepTeam& team, int32_t thread);

// Thread 0, per update: energy[g] at (row, col), whose level is current;
// trust_step as in evaluate_next_update. Then commit_shared with the drawn level.
void evaluate_shared(SweepTeam& team, int32_t row, int32_t col, int32_t current, bool trust_step, float* energy);
// Thread 0, before evaluate_shared: the pixel of the update after it and
// that pixel's level now, so that every thread counts its crossings while it
// waits for the draw (look_ahead_share_update); taken only where they hold.
inline void look_ahead_shared(SweepTeam& team, int32_t row, int32_t col, int32_t level) {
    team.pending.next_row = row;
    team.pending.next_col = col;
    team.pending.next_level = level;
}
inline void commit_shared(SweepTeam& team, int32_t row, int32_t col, int32_t grey) {
    team.pending.row = row;
    team.pending.col = col;
    team.pending.grey = grey;
}

// Thread 0, at the end of the sweep (commit true: the last draw is
// committed) or when it leaves it by an exception (commit false): the
// workers stop. The filters' form counts go to the sampler's record.
void stop_sweep_team(SweepTeam& team, bool commit);
