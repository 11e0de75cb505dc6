// The path a run's sweeps take, chosen in one place (choose_run_path) from
// the run's facts: the kernels' target, the threads of the update, whether
// those threads count the next update ahead, whether one thread hints the
// cells of its taps ahead. The record says why for each choice; --check
// prints it. Per update and filter the form follows from the filter's state
// (choose_update_form, sampler/update_form.h) within the target chosen here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "special/processor.h"

struct FilterBank;
struct SamplerState;

// The code the update runs: the five candidate operations themselves (no
// kernels), or the kernels (sampler/kernels/) for any processor or for AVX2
// and FMA. Every target gives the same bits.
enum class KernelTarget : int32_t { candidate_operations, portable, avx2 };
const char* kernel_target_name(KernelTarget target);

struct RunFacts {
    ProcessorFeatures processor;          // what the processor may run
    std::optional<KernelTarget> forced;   // a target asked for; avx2 only where the processor has it
    int32_t levels = 0;                   // grey levels
    int32_t pool_threads = 1;             // threads the run's pool has
    int32_t used_filters = 0;
    int64_t share_work = 0;               // the used filters' taps and bins (sampler/parallel_sweep.h)
    bool responses_outgrow_caches = false;  // tap_cells_worth_hinting (sampler/tap_prefetch.h)
};

struct RunPath {
    KernelTarget target = KernelTarget::portable;
    const char* target_reason = "";
    int32_t threads = 1;
    const char* threads_reason = "";
    bool counts_ahead = false;    // the threads count the next update's crossings while the draw is made
    bool hint_tap_cells = false;  // a later update of a one-thread sweep hints its filters' cells ahead
};

RunPath choose_run_path(const RunFacts& facts);

// The target of the sweep over sets' kernels (sampler/kernels/set_kernels.h)
// by choose_run_path's rule, from facts.processor and facts.forced; the
// portable kernels where that rule gives the candidate operations (the
// sweep over sets has its own reference).
KernelTarget choose_set_target(const RunFacts& facts);

// The path of one thread on this processor, before anything is known of a
// run: what a sampler's record holds until its filters are laid out.
RunPath run_path_on_this_processor();

// The facts of a sweep of state's filters with pool_threads threads, on
// this processor, with the target state.forced_target asks for if any.
RunFacts run_facts_of(const FilterBank& bank, const SamplerState& state, int32_t pool_threads);

// One line for --check: "avx2 kernels (...), 4 threads (...), ...".
std::string describe_run_path(const RunPath& path);
