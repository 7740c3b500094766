#pragma once
// The native type under quorvanel_mix.Mixture: a Python object that owns one N-component
// model. The Python class derives from it and adds the checking of the constructor's
// arguments, the records and the conveniences; the calls that must be cheap (pressure, ln_phi,
// density, ...) are the native methods themselves, with no Python frame in between.
//
// Adding a method: write `PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
// PyObject* kwnames)` in methods.cpp (match and check the arguments with Arguments, take the
// model with model_of, compute, convert), then add its row to the method table at the end of that
// file, and its signature to src/quorvanel_mix/_native.pyi. A batch form runs its item in a
// Batch (mix/batch.hpp) between Py_BEGIN_ALLOW_THREADS and Py_END_ALLOW_THREADS.

#include "binding/python.hpp"
#include "mix/model/mixture.hpp"

namespace qv::mix::py {

struct MixtureObject {
    PyObject_HEAD Mixture* model;
};

// The model of `self`, or nullptr with a RuntimeError when the object was never built.
Mixture* model_of(PyObject* self);

// quorvanel_mix.SolverError (a RuntimeError): a state the model has no answer for.
PyObject* solver_error();

// The method table of the native type (methods.cpp).
PyMethodDef* mixture_methods();

}  // namespace qv::mix::py
