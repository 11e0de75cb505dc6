#include "threads/waits.h"

#include <chrono>

namespace {

// How long a waiter spins before it sleeps: a few hand-overs between
// running threads, and the wait of a worker for the next pixel while the
// others finish an update. No longer: on a machine shared with other work
// a writer often has no CPU, and every hand-over would then burn the whole
// spin before the waiter sleeps (docs/performance.md).
constexpr std::chrono::nanoseconds spin_before_sleep{5000};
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
