#include "core/output.hpp"

#include <cerrno>
#include <cstddef>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/interrupt.hpp"

namespace qv {

namespace {
OutputHost host;

// One write() to file descriptor 1, the process's standard output: the bytes written, or a
// negative number with errno set. The Windows C runtime's _write counts in unsigned int.
long write_stdout(const char* p, std::size_t n) {
#if defined(_WIN32)
    const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
    return _write(1, p, chunk);
#else
    return static_cast<long>(::write(1, p, n));
#endif
}
}  // namespace

void install_output_host(const OutputHost& h) { host = h; }

bool StdoutLines::write(std::string_view line) {
    if (!flushed_) {
        flushed_ = true;
        if (host.flush && !host.flush()) {
            request_interrupt();
            return false;
        }
    }
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        void* token = host.release ? host.release() : nullptr;
        const long n = write_stdout(p, left);
        const int error = errno;
        if (host.reacquire) host.reacquire(token);
        if (n < 0) {
            if (error != EINTR) return false;
            // A signal arrived while the write was blocked: its handler may want the call to stop.
            if (interrupt_now()) return false;
            continue;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace qv
