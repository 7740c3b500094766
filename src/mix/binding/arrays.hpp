#pragma once
// NumPy arrays across the boundary without the NumPy C API, which the limited API cannot use:
// the extension fills the storage of a new bytearray and hands it to numpy.frombuffer, which
// makes a writable float64 array over it without a copy; the Python layer hands arrays in as
// the bytes of contiguous float64 arrays.

#include <vector>

#include "binding/python.hpp"

namespace qv::mix::py {

// A new float64 ndarray of n elements; *data points at its storage, to be filled before any
// other Python code runs. nullptr with the error set on failure.
PyObject* new_array(Py_ssize_t n, double** data);

// The same with the values of `values`.
PyObject* array_of(const double* values, Py_ssize_t n);

// The doubles of a bytes object made by the Python layer (ndarray.tobytes() of a contiguous
// float64 array), copied out; `expected` < 0 accepts any whole number of doubles. False with
// a ValueError naming `name` for a wrong size.
bool doubles_of(PyObject* bytes, const char* name, Py_ssize_t expected, std::vector<double>& out);

}  // namespace qv::mix::py
