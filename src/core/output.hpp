#pragma once
// The diagnostic lines go straight to the process's standard output (file descriptor 1), not
// through the host's own buffered stream. Two things are asked of the host around them: to
// flush its stream before the first line of a call, so that what the caller printed before the
// call comes out first; and to step aside while a write may block, so that whoever drains
// descriptor 1 (a thread of the host reading a pipe, as notebooks do) can run meanwhile.

#include <string_view>

namespace qv {

struct OutputHost {
    // Flushes the host's buffered standard output; false if that failed, the host keeping the
    // reason (the call is then abandoned, see interrupt.hpp).
    bool (*flush)() = nullptr;
    // Called around each write: `release` before, `reacquire` with its token after.
    void* (*release)() = nullptr;
    void (*reacquire)(void*) = nullptr;
};

// Installed once by the host; without it the lines are written and nothing else is done.
void install_output_host(const OutputHost& host);

// The lines one call writes, each written as soon as it is complete.
class StdoutLines {
public:
    // Writes all of `line` (with its newline). False if the write failed, or if the call is
    // being abandoned (interrupt_requested() then says so): the host's flush failed, or a
    // signal interrupted a blocked write and the host asked to stop.
    bool write(std::string_view line);

private:
    bool flushed_ = false;
};

}  // namespace qv
