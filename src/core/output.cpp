#include "core/output.hpp"

#include <cerrno>
#include <unistd.h>

#include "core/interrupt.hpp"

namespace qv {

namespace {
OutputHost host;
}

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
        const ssize_t n = ::write(1, p, left);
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
