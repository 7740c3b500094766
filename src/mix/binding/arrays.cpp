/*
 * Makes float64 NumPy arrays for results and reads float64 inputs from bytes without the NumPy C
 * API. new_array allocates a bytearray of n * 8 bytes, takes a raw pointer into its storage and
 * wraps it with numpy.frombuffer, whose array keeps the bytearray alive, so the pointer stays
 * valid while the array lives. array_of fills such an array from a buffer; doubles_of copies the
 * bytes of an input into a vector after checking its size.
 */
#include "mix/binding/arrays.hpp"

#include <cstring>
#include <string>

#include "mix/binding/arguments.hpp"

namespace qv::mix::py {

namespace {

// numpy.frombuffer, looked up on first use and kept for the life of the process.
PyObject* frombuffer() {
    // A failed lookup leaves fn nullptr with the error set, so the next call tries again.
    static PyObject* fn = nullptr;
    if (!fn) {
        Ref numpy(PyImport_ImportModule("numpy"));
        if (!numpy) return nullptr;
        fn = PyObject_GetAttrString(numpy.get(), "frombuffer");
    }
    return fn;
}

}  // namespace

PyObject* new_array(Py_ssize_t n, double** data) {
    PyObject* fn = frombuffer();
    if (!fn) return nullptr;
    Ref storage(PyByteArray_FromStringAndSize(nullptr, n * static_cast<Py_ssize_t>(sizeof(double))));
    if (!storage) return nullptr;
    *data = reinterpret_cast<double*>(PyByteArray_AsString(storage.get()));
    return PyObject_CallFunctionObjArgs(fn, storage.get(), nullptr);
}

PyObject* array_of(const double* values, Py_ssize_t n) {
    double* data = nullptr;
    PyObject* a = new_array(n, &data);
    if (a && n > 0) std::memcpy(data, values, static_cast<std::size_t>(n) * sizeof(double));
    return a;
}

bool doubles_of(PyObject* bytes, const char* name, Py_ssize_t expected, std::vector<double>& out) {
    char* raw = nullptr;
    Py_ssize_t size = 0;
    if (!PyBytes_Check(bytes) || PyBytes_AsStringAndSize(bytes, &raw, &size) < 0) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_TypeError, "%s: expected the bytes of a float64 array", name);
        return false;
    }
    const Py_ssize_t count = size / static_cast<Py_ssize_t>(sizeof(double));
    // A size that is not a whole number of doubles is refused even when any count is accepted.
    if (size % static_cast<Py_ssize_t>(sizeof(double)) != 0 || (expected >= 0 && count != expected)) {
        value_error(name, "expected " + std::to_string(expected) + " float64 values, got " + std::to_string(size) + " bytes");
        return false;
    }
    out.resize(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(out.data(), raw, static_cast<std::size_t>(size));
    return true;
}

}  // namespace qv::mix::py
