/*
 * Lowers a choice of threads to what the process's address-space limit leaves room for. The limit
 * and the space already mapped are read at the moment of the call, and the arithmetic is kept
 * apart from these system calls, so it can be checked with plain numbers. Where no limit can be
 * read, the choice stays as it was.
 */
#include "threads/address_space.h"

#include <algorithm>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr int64_t arena_bytes = int64_t{64} << 20;
// Left over for what the estimate of the run leaves out: the set-up's
// per-thread buffers, the C++ runtime's own, file buffers.
constexpr int64_t headroom_bytes = int64_t{32} << 20;

}  // namespace

int64_t address_space_per_worker() {
    // 8 MiB stands in when the default stack size cannot be read.
    int64_t stack = int64_t{8} << 20;
#if defined(__linux__)
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        if (pthread_attr_getstacksize(&attr, &size) == 0 && size > 0) stack = static_cast<int64_t>(size);
        pthread_attr_destroy(&attr);
    }
#endif
    return stack + arena_bytes;
}

int32_t threads_in_address_space(int64_t limit, int64_t used, int64_t run_bytes, int32_t wanted,
                                 int64_t per_worker) {
    if (limit < 0 || wanted <= 1 || per_worker <= 0) return std::max(wanted, 1);
    // The alignment space is taken off once, not per worker.
    const int64_t room = limit - used - run_bytes - headroom_bytes - arena_alignment_bytes;
    const int64_t workers = room > 0 ? room / per_worker : 0;
    // The added 1 is the calling thread, which costs nothing extra here. A room of 254 MiB at 72
    // MiB each gives 3 workers, so 4 threads.
    return static_cast<int32_t>(std::clamp<int64_t>(workers + 1, 1, wanted));
}

int64_t address_space_limit() {
#if defined(__linux__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<int64_t>(limit.rlim_cur);
#endif
    return -1;
}

int64_t address_space_used() {
#if defined(__linux__)
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    // The first number in statm is the total mapped size, in pages.
    if (statm >> pages) return pages * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
#endif
    return 0;
}

bool fit_threads_to_address_space(ThreadChoice& choice, int64_t run_bytes) {
    const int32_t fit = threads_in_address_space(address_space_limit(), address_space_used(), run_bytes,
                                                 choice.threads, address_space_per_worker());
    if (fit >= choice.threads) return false;
    // The reason quotes the old count, so it must be built before threads is overwritten.
    choice.reason = "the address-space limit (ulimit -v) leaves room for " + std::to_string(fit) + " of " +
                    std::to_string(choice.threads) + " (" + choice.reason + ")";
    choice.threads = fit;
    return true;
}
