#include "threads/waits.h"

#include <chrono>

namespace {

// How long a waiter spins before it sleeps: the longest wait of a running
// sweep's thread within an update (a worker's wait for the next pixel while
// the running sums pass through the other shares, and the longer waits of a
// thread whose core is slowed by its neighbour). A shorter spin sends those waits to sleep, and every
// update's chain of hand-overs then passes through the scheduler. Where the
// writer has no CPU (a machine busy with other work) the run's pace keeps
// its sweeps on one thread instead (threads/sweep_pace.h).
constexpr std::chrono::nanoseconds spin_before_sleep{100000};
// Pauses between two looks at the clock.
constexpr int pauses_per_look = 16;

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void await_count_slowly(const std::atomic<uint32_t>& count, uint32_t value) {
    const auto start = std::chrono::steady_clock::now();
    do {
        for (int k = 0; k < pauses_per_look; ++k) {
            if (count_reached(count.load(std::memory_order_acquire), value)) return;
            pause_briefly();
        }
    } while (std::chrono::steady_clock::now() - start < spin_before_sleep);
    for (;;) {
        const uint32_t seen = count.load(std::memory_order_acquire);
        if (count_reached(seen, value)) return;
        count.wait(seen, std::memory_order_acquire);
    }
}
