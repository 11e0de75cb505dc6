// How one thread waits for another's count: spin while the other is
// running and about to write it, then sleep until it is written.
//
// A hand-over between two running threads takes well under a microsecond,
// so a waiter first spins (spin_before_sleep at most, which covers a sweep's
// waits within an update). A wait that outlasts
// that means the writer has no CPU (threads of the machine's other work, or
// more threads than CPUs): spinning on would take the CPU from the writer it
// waits for, so the waiter sleeps in the kernel (a futex, through
// std::atomic::wait) until announce_count wakes it. Waking costs the writer
// nothing while no thread sleeps on the count.
#pragma once

#include <atomic>
#include <cstdint>

// Whether count has reached value, counting on through wrap-around.
inline bool count_reached(uint32_t count, uint32_t value) { return static_cast<int32_t>(count - value) >= 0; }

// Returns once count has reached value (acquire: what its writer wrote
// before announcing it is seen).
void await_count_slowly(const std::atomic<uint32_t>& count, uint32_t value);
inline void await_count(const std::atomic<uint32_t>& count, uint32_t value) {
    if (!count_reached(count.load(std::memory_order_acquire), value)) await_count_slowly(count, value);
}

// Sets count to value (release) and wakes the threads that sleep on it.
inline void announce_count(std::atomic<uint32_t>& count, uint32_t value) {
    count.store(value, std::memory_order_release);
    count.notify_all();
}

// Adds one to count (release) and wakes the threads that sleep on it.
inline void advance_count(std::atomic<uint32_t>& count) {
    count.fetch_add(1, std::memory_order_release);
    count.notify_all();
}
