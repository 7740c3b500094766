#pragma once
// Abandoning a long call on the host's request (Ctrl-C in Python). The model knows nothing of
// the host: the host installs a check once, and every long loop polls `interrupted()` once per
// pass. A poll is a decrement and a branch; every STRIDE polls the clock is read, and the host
// is asked at most once per INTERVAL of work, however cheap or dear the passes are.
//
// Once the host has asked for it, every later poll answers yes at once, so that each enclosing
// loop stops in turn and returns some failure; the binding then collects the request and
// reports the host's reason (the exception a signal handler raised) instead of that failure.
// All of this runs under the host's lock, one call at a time, hence the plain globals.

#include <chrono>

#include "core/eos_error.hpp"

namespace qv {

namespace interrupt_detail {
inline constexpr int STRIDE = 16;
inline constexpr std::chrono::microseconds INTERVAL{2000};

struct Poller {
    bool (*check)() = nullptr;  // the host's question: true when the call is to be abandoned
    int countdown = STRIDE;
    bool requested = false;
    std::chrono::steady_clock::time_point next_check{};
};
inline Poller poller;

inline void hold_request() {
    poller.requested = true;
    poller.countdown = 1;  // every poll takes the slow path, which answers at once
}

[[gnu::noinline]] inline bool poll_slowly() {
    Poller& p = poller;
    p.countdown = STRIDE;
    if (p.requested) {
        p.countdown = 1;
        return true;
    }
    if (!p.check) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < p.next_check) return false;
    p.next_check = now + INTERVAL;
    if (p.check()) hold_request();
    return p.requested;
}
}  // namespace interrupt_detail

// Installed once by the host. `check` returns true when the call is to be abandoned, keeping
// the reason on its side; it may run host code, including other calls into the model.
inline void install_interrupt_check(bool (*check)()) { interrupt_detail::poller.check = check; }

// One pass of a long loop: true when the call is to be abandoned.
inline bool interrupted() {
    if (--interrupt_detail::poller.countdown > 0) [[likely]]
        return false;
    return interrupt_detail::poll_slowly();
}

// Whether the call is being abandoned, without polling: a loop that just failed tells by this
// that its failure is an abandonment, not a result.
inline bool interrupt_requested() { return interrupt_detail::poller.requested; }

// Asks the host at once, not throttled: for a system call that a signal interrupted.
inline bool interrupt_now() {
    interrupt_detail::poller.next_check = {};
    return interrupt_detail::poll_slowly();
}

// Abandons the call for a reason the host already holds (a failure of its own, met while the
// model called it).
inline void request_interrupt() { interrupt_detail::hold_request(); }

// Collected by the binding when the model returns: true (once) if the call was abandoned.
inline bool take_interrupt() {
    interrupt_detail::Poller& p = interrupt_detail::poller;
    if (!p.requested) return false;
    p.requested = false;
    p.countdown = interrupt_detail::STRIDE;
    return true;
}

// What an abandoned operation returns; the binding reports the host's reason instead.
inline Failure abandoned() { return Failure::internal("the call was abandoned at the host's request"); }

}  // namespace qv
