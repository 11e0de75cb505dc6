/*
 * Holds the process-wide stop state that interrupt_requested reads: the last signal number and,
 * while an InterruptPolling lives, the host's own test.
 */
#include "host/interrupt.h"

namespace interrupt_detail {
volatile std::sig_atomic_t stop_signal = 0;
bool (*host_pending)() = nullptr;
}  // namespace interrupt_detail

namespace {
const HostInterrupt* registered_host = nullptr;
}  // namespace

void register_host_interrupt(const HostInterrupt* host) { registered_host = host; }

const HostInterrupt* registered_host_interrupt() { return registered_host; }

void request_stop(int signal_number) { interrupt_detail::stop_signal = signal_number; }

int requested_stop_signal() { return interrupt_detail::stop_signal; }

InterruptPolling::InterruptPolling(const HostInterrupt* host) {
    interrupt_detail::host_pending = host ? host->pending : nullptr;
}

// Leaves only the signal to stop a run; an outer InterruptPolling would lose its test here too.
InterruptPolling::~InterruptPolling() { interrupt_detail::host_pending = nullptr; }
