// The sweep over sets of independent pixels (sweep-form 1).
//
// The visiting order is cut into sets of pixels whose updates share no
// response cell (sampler/pixel_sets.h), which each sweep takes in an order
// drawn from its key (order_pixel_sets). Every pixel of a set is counted
// against the responses as they stood at the start of the set; the set's
// draws go in runs of its order, each run against the counts the set's
// earlier runs left (sampler/set_draws.h), each pixel's level from a stream
// of its own (sampler/pixel_streams.h: the sweep's key, drawn from the run's
// generator, and the pixel's place in the order); the set's changes are
// committed before the next set starts. The distributions are those of the
// sequential sweep's rule (sampler/sweep.h), so are the console lines, the
// first 99 updates' entropy and the schedule's step; the images differ from
// the sequential sweep's, and are the same for any number of threads.
//
// On several threads, each pixel of the open set is counted, drawn once its
// run is open, and committed, each step by whichever thread takes it first:
// a thread takes the steps of its own pixels first (a band of the image's
// columns; their draws before their counts), then any free step of the
// others'. Each draw
// adds its count changes to the set's moves with atomic adds (whole counts:
// the order does not matter); whichever adds a run's last makes the counts
// the next run sees and opens it; whichever commits the set's last pixel
// adds the set's changes to the histograms and opens the next set. While a
// set ends, a thread counts those of its pixels of the next set that share
// no response cell with the pixels still to be committed. A thread that is
// slow or descheduled holds back only the step it took.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/pixel_sets.h"
#include "sampler/run_path.h"
#include "sampler/set_draws.h"
#include "sampler/schedule.h"
#include "sampler/set_evaluation.h"
#include "sampler/state.h"
#include "threads/thread_pool.h"

// What the sweep keeps from one sweep to the next: the sets, the plan, a
// workspace and a draw scratch per thread, drafts for the places a thread
// owns in two consecutive sets and the moves. The run owns it.
struct SetSweepRecord {
    PixelSets cut;   // the image cut into sets
    PixelSets sets;  // the sets as this sweep takes them
    SetPlan plan;
    std::vector<SetWorkspace> workspaces;
    SetBins bins;
    std::vector<DrawScratch> scratch;  // a thread's each
    std::vector<PixelDraft> drafts;    // per set parity, per thread, per place of a set that it owns
    SetMoves moves;
    std::optional<KernelTarget> forced_target;  // a target of the kernels a test asks for (sampler/run_path.h)
    std::optional<int32_t> slow_thread;         // a thread a test makes slow: it sleeps after each piece of work
};

// One sweep over the sets on up to pool.threads threads; returns the change
// count the stop rule sees (after the schedule's step, as gibbs_sweep).
int gibbs_set_sweep(Image& synthesized, FilterBank& bank, SetSweepRecord& record, int32_t visit_order,
                    AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool);

// The same sweep without a console line, for the check's timing.
void quiet_set_sweep(Image& synthesized, FilterBank& bank, SetSweepRecord& record, int32_t visit_order,
                     AnnealingSchedule& schedule, ThreadPool& pool);

// The same sweep on one thread, plainly: per set, the candidate operations
// (sampler/candidates.h) count every pixel, the runs draw in order, then the
// candidate operations commit in the set's order. The reference that
// gibbs_set_sweep is held to.
int gibbs_set_sweep_reference(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                              AnnealingSchedule& schedule, float& entropy_average);
