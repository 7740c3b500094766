#pragma once
// What the model asks of Python while it runs (see pc_saft/interrupt.hpp and pc_saft/output.hpp).

namespace qv::py {

// Installs, once per process: the check of pending signals that long loops poll, the flush of
// sys.stdout before a call's first diagnostic line, and the release of the GIL around each
// write of such a line.
void install_host();

// After a model operation returned: if it was abandoned on Python's request, the exception that
// asked for it is pending and this returns true.
bool call_abandoned();

}  // namespace qv::py
