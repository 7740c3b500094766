// The module entry: creates `quorvanel` with hello() and the six classes.

#include "binding/host.hpp"
#include "binding/python.hpp"
#include "classes/classes.hpp"

namespace {

PyObject* hello(PyObject*, PyObject*) { return PyUnicode_FromString("quorvanel: hello, world"); }

PyMethodDef module_methods[] = {
    {"hello", hello, METH_NOARGS, "hello()\n--\n\nA greeting; shows that the extension loads."},
    {nullptr, nullptr, 0, nullptr},
};

// The classes are created once per process and shared by every import of the module in the
// main interpreter (a re-import must not make new types: objects of the old ones would no longer
// pass the receiver check).
bool add_classes(PyObject* module) {
    using namespace qv::classes;
    struct Entry {
        const char* name;
        PyTypeObject* (*make)();
        PyTypeObject* type;
    };
    static Entry entries[] = {
        {"PcSaftGlyMix2", make_pc_saft_gly_mix2, nullptr}, {"PcSaftGlyPure", make_pc_saft_gly_pure, nullptr},
        {"PcSaftMix2", make_pc_saft_mix2, nullptr},        {"PcSaftPure", make_pc_saft_pure, nullptr},
        {"PcSaftYglPure", make_pc_saft_ygl_pure, nullptr}, {"SPcSaftMix2", make_s_pc_saft_mix2, nullptr},
    };
    for (Entry& e : entries) {
        if (!e.type) e.type = e.make();
        if (!e.type) return false;
        Py_INCREF(e.type);
        if (PyModule_AddObject(module, e.name, reinterpret_cast<PyObject*>(e.type)) < 0) {
            Py_DECREF(e.type);
            return false;
        }
    }
    return true;
}

int exec_module(PyObject* module) {
    // The classes and the exception class are process-wide, so the module runs only in the main
    // interpreter. The check runs on every import, sub-interpreters included.
    if (PyInterpreterState_GetID(PyInterpreterState_Get()) != 0) {
        PyErr_SetString(PyExc_ImportError, "quorvanel can only be imported in the main interpreter");
        return -1;
    }
    try {
        qv::py::install_host();
        return add_classes(module) ? 0 : -1;
    } catch (...) {  // building a method table can only fail for want of memory
        PyErr_NoMemory();
        return -1;
    }
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "quorvanel",
    "PC-SAFT equation of state for pure fluids and binary mixtures, computed natively.",
    0,
    module_methods,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" PyMODINIT_FUNC PyInit_quorvanel(void) { return PyModuleDef_Init(&module_def); }
