#include "binding/host.hpp"

#include "binding/python.hpp"
#include "core/interrupt.hpp"
#include "core/output.hpp"

namespace qv::py {

namespace {

// Runs the Python handlers of the signals that arrived (only in the main thread, as CPython
// does); a handler that raises, as the default SIGINT handler does with KeyboardInterrupt,
// stops the call.
bool signal_handler_raised() { return PyErr_CheckSignals() < 0; }

// sys.stdout.flush(), when sys.stdout exists and has a flush. An exception it raises abandons
// the call, as it would abandon a print().
bool flush_python_stdout() {
    PyObject* out = PySys_GetObject("stdout");  // borrowed: the flush may replace sys.stdout
    if (!out || out == Py_None) return true;
    Py_INCREF(out);
    const Ref stream(out);
    const Ref flush(PyObject_GetAttrString(stream.get(), "flush"));
    if (!flush) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        return true;
    }
    const Ref done(PyObject_CallNoArgs(flush.get()));
    return static_cast<bool>(done);
}

// The GIL is released only for the write itself, as os.write does: the object's exclusive
// access stays taken, so another thread that reaches for it meanwhile is refused.
void* release_gil() { return PyEval_SaveThread(); }
void reacquire_gil(void* thread) { PyEval_RestoreThread(static_cast<PyThreadState*>(thread)); }

}  // namespace

void install_host() {
    install_interrupt_check(&signal_handler_raised);
    install_output_host(OutputHost{&flush_python_stdout, &release_gil, &reacquire_gil});
}

bool call_abandoned() {
    if (!take_interrupt()) return false;
    if (!PyErr_Occurred()) raise_internal_fault("the call was abandoned without an exception");
    return true;
}

}  // namespace qv::py
