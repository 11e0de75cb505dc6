// Requests to stop a run: a signal the command caught, or the host's own
// interrupt (Ctrl-C in Octave). The run asks at its poll points (every few
// dozen updates of a sweep, every filter of the set-up steps) and unwinds
// with RunInterrupted, so every record of the run is released and no file is
// left half-written; the front door then reports the stop its own way.
//
// poll_interrupt throws, so it belongs on the run's own thread only; other
// threads ask interrupt_requested and finish their share early.
#pragma once

#include <csignal>
#include <exception>

// Not a std::exception, so that no handler of failures takes it for one.
struct RunInterrupted {};

// What the host module tells the run about the host's interrupts.
struct HostInterrupt {
    // An interrupt is waiting to be handled. Cheap: asked at every poll.
    bool (*pending)();
    // The host raised its own interrupt as this exception from one of its
    // calls (a console flush): the run stops as if a poll had seen it.
    bool (*raised)(const std::exception& error);
    // Hands the interrupt back to the host after the run has unwound; the
    // host call does not return.
    void (*raise)();
};

// The module of a host with interrupts registers them once, when it loads.
void register_host_interrupt(const HostInterrupt* host);
const HostInterrupt* registered_host_interrupt();

// Async-signal-safe: the command's handler of SIGINT and SIGTERM.
void request_stop(int signal_number);
// The signal of the request, or 0.
int requested_stop_signal();

namespace interrupt_detail {
extern volatile std::sig_atomic_t stop_signal;
extern bool (*host_pending)();
}  // namespace interrupt_detail

inline bool interrupt_requested() {
    return interrupt_detail::stop_signal != 0 || (interrupt_detail::host_pending && interrupt_detail::host_pending());
}

inline void poll_interrupt() {
    if (interrupt_requested()) throw RunInterrupted{};
}

// The polls of one run: the host's test is asked while it lives.
class InterruptPolling {
public:
    explicit InterruptPolling(const HostInterrupt* host);
    ~InterruptPolling();
    InterruptPolling(const InterruptPolling&) = delete;
    InterruptPolling& operator=(const InterruptPolling&) = delete;
};
