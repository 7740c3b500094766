#pragma once
// The phase equilibria of the native mixture type: stability, flash, bubble and dew points,
// single and in batches (equilibria.cpp); their rows join the method table in methods.cpp.

#include "binding/python.hpp"

namespace qv::mix::py {

PyObject* stability_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* flash_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* bubble_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* dew_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* flash_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* saturation_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace qv::mix::py
