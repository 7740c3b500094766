// The entry of quorvanel_mix._native: the native mixture type, the SolverError exception and
// the constants the Python layer reads.

#include "mix/binding/arguments.hpp"
#include "mix/binding/native.hpp"
#include "mix/binding/records.hpp"
#include "mix/properties/state.hpp"

namespace qv::mix::py {

namespace {

// Created once by exec_module and kept for the life of the process. solver_error() returns it, and
// it is null until the module has run.
PyObject* solver_error_type = nullptr;

// The type is read before the object is freed and released last, because instances of a heap type
// hold a reference to it.
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    auto* obj = reinterpret_cast<MixtureObject*>(self);
    // A never-built object has a null model, which delete accepts.
    delete obj->model;
    obj->model = nullptr;
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free(self);
    Py_DECREF(type);
}

const char* type_doc =
    "The native N-component PC-SAFT model under quorvanel_mix.Mixture; build mixtures with\n"
    "quorvanel_mix.Mixture, which checks the parameters.";

// PyType_GenericNew zero-fills the object, so model starts null and every method raises through
// model_of until _build runs. BASETYPE lets the type be subclassed from Python.
PyTypeObject* make_type() {
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {Py_tp_methods, mixture_methods()},
        {Py_tp_doc, const_cast<char*>(type_doc)},
        {0, nullptr},
    };
    PyType_Spec spec = {"quorvanel_mix._native.MixtureCore", static_cast<int>(sizeof(MixtureObject)), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

int exec_module(PyObject* module) {
    // The type is made once and reused if the module is executed again.
    static PyTypeObject* type = nullptr;
    if (!type) type = make_type();
    if (!type) return -1;
    // PyModule_AddObject takes the reference only on success, so each object gets an extra
    // reference first and gives it back on failure.
    Py_INCREF(type);
    if (PyModule_AddObject(module, "MixtureCore", reinterpret_cast<PyObject*>(type)) < 0) {
        Py_DECREF(type);
        return -1;
    }
    // The exception type is created once, as a subclass of RuntimeError.
    if (!solver_error_type) {
        solver_error_type = PyErr_NewExceptionWithDoc(
            "quorvanel_mix.SolverError",
            "A state or equilibrium the model has no answer for: no density root at the given\n"
            "temperature and pressure, or a solver that did not converge.",
            PyExc_RuntimeError, nullptr);
        if (!solver_error_type) return -1;
    }
    Py_INCREF(solver_error_type);
    if (PyModule_AddObject(module, "SolverError", solver_error_type) < 0) {
        Py_DECREF(solver_error_type);
        return -1;
    }
    if (!make_record_types()) return -1;
    // The record types are added under their own __name__, so each module attribute matches its
    // type's name.
    for (PyTypeObject* t : {state_type(), fugacity_type()}) {
        Ref name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(t), "__name__"));
        const char* s = name ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
        if (!s) return -1;
        Py_INCREF(t);
        if (PyModule_AddObject(module, s, reinterpret_cast<PyObject*>(t)) < 0) {
            Py_DECREF(t);
            return -1;
        }
    }
    Ref fields(PyTuple_New(STATE_FIELD_COUNT));
    if (!fields) return -1;
    for (int k = 0; k < STATE_FIELD_COUNT; ++k) {
        PyObject* s = PyUnicode_FromString(STATE_FIELDS[k].name);
        if (!s) return -1;
        // PyTuple_SetItem takes over the reference to s.
        PyTuple_SetItem(fields.get(), k, s);
    }
    if (PyModule_AddObject(module, "STATE_FIELDS", fields.get()) < 0) return -1;
    // PyModule_AddObject took the tuple's reference on success, so the Ref hands it over; the same
    // holds for the tolerance below.
    fields.release();
    if (PyModule_AddIntConstant(module, "MAX_COMPONENTS", kMaxComponents) < 0) return -1;
    Ref tolerance(PyFloat_FromDouble(FRACTION_SUM_TOLERANCE));
    if (!tolerance || PyModule_AddObject(module, "FRACTION_SUM_TOLERANCE", tolerance.get()) < 0) return -1;
    tolerance.release();
    return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

// The size of 0 means the module keeps no per-module state, which is why the type and the
// exception live in the statics above.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "quorvanel_mix._native",
    "The native part of quorvanel_mix: PC-SAFT mixtures of any number of components.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

Mixture* model_of(PyObject* self) {
    Mixture* m = reinterpret_cast<MixtureObject*>(self)->model;
    if (!m) PyErr_SetString(PyExc_RuntimeError, "the mixture was not built: create it with quorvanel_mix.Mixture(...)");
    return m;
}

PyObject* solver_error() { return solver_error_type; }

}  // namespace qv::mix::py

// The function name must be PyInit_ followed by the module's last name part, _native. Multi-phase
// init then runs exec_module from the slot.
extern "C" PyMODINIT_FUNC PyInit__native(void) { return PyModuleDef_Init(&qv::mix::py::module_def); }
