#include "host/console_mute.h"

#include <atomic>

namespace {
// A run's worker threads print nothing, but the flag is read wherever the
// console is written, so it is atomic rather than a plain bool.
std::atomic<bool> muted{false};
}  // namespace

bool console_muted() { return muted.load(std::memory_order_relaxed); }

ConsoleMute::ConsoleMute(bool mute) : previous_(muted.load(std::memory_order_relaxed)) {
    if (mute) muted.store(true, std::memory_order_relaxed);
}

ConsoleMute::~ConsoleMute() { muted.store(previous_, std::memory_order_relaxed); }
