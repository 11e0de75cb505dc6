// How many threads fit under the process's address-space limit
// (RLIMIT_AS, `ulimit -v`).
//
// Every thread beyond the first costs address space before it holds any
// data: its stack (the default thread stack size) and, at its first
// allocation, a malloc arena of its own that the C library reserves whole
// (64 MiB, mapped at twice that for a moment to align it). Under a limit
// of a few hundred MiB eight threads take more than the run itself, so
// the run takes fewer threads instead of failing for want of memory.
#pragma once

#include <cstdint>

#include "threads/usable_cpus.h"

// The address space each thread beyond the first reserves, and what the
// reservation of one more arena takes for a moment.
int64_t address_space_per_worker();
constexpr int64_t arena_alignment_bytes = int64_t{64} << 20;

// The threads (1 ... wanted) that fit in limit bytes of address space with
// used bytes mapped already and run_bytes more to come.
int32_t threads_in_address_space(int64_t limit, int64_t used, int64_t run_bytes, int32_t wanted,
                                 int64_t per_worker);

// choice with fewer threads where the process's limit leaves no room for
// its threads beside run_bytes; returns whether it took fewer.
bool fit_threads_to_address_space(ThreadChoice& choice, int64_t run_bytes);

// The process's limit in bytes (none: -1) and the address space it maps now.
int64_t address_space_limit();
int64_t address_space_used();
