#pragma once
// Python's object protocols for every class, written once: pickling (__reduce__ with
// __setstate__), copying and repr. The pickled state is the constructor arguments plus the
// numbers the setters and settling operations changed; unpickling replays them on a new model,
// which gives results identical to the original's.

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "binding/binding.hpp"
#include "model/describe.hpp"

namespace qv::py {

template <class Tuple, std::size_t... I>
PyObject* tuple_to_python(const Tuple& t, std::index_sequence<I...>) {
    PyObject* items[] = {to_python(std::get<I>(t))...};
    for (PyObject* it : items)
        if (!it) {
            for (PyObject* o : items) Py_XDECREF(o);
            return nullptr;
        }
    PyObject* out = PyTuple_New(sizeof...(I));
    if (!out) {
        for (PyObject* o : items) Py_DECREF(o);
        return nullptr;
    }
    for (std::size_t i = 0; i < sizeof...(I); ++i) PyTuple_SetItem(out, static_cast<Py_ssize_t>(i), items[i]);
    return out;
}

template <class T, std::size_t N>
PyObject* tuple_to_python(const std::array<T, N>& a) {
    return to_python(a);
}
template <class... T>
PyObject* tuple_to_python(const std::tuple<T...>& t) {
    return tuple_to_python(t, std::index_sequence_for<T...>{});
}

template <class Model>
PyObject* new_instance_like(PyObject* self, const Model& model) {
    PyTypeObject* type = Py_TYPE(self);
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* obj = alloc(type, 0);
    if (!obj) return nullptr;
    auto* inst = reinterpret_cast<Instance<Model>*>(obj);
    inst->borrow = 0;
    new (&inst->model) Model(model);
    return obj;
}

template <class Model>
PyObject* reduce(PyObject* self, PyObject*) {
    if (!check_receiver<Model>(self)) return nullptr;
    auto* obj = reinterpret_cast<Instance<Model>*>(self);
    AccessGuard guard(obj->borrow, Access::Shared);
    if (!guard) return nullptr;
    Ref args(tuple_to_python(obj->model.constructor_args()));
    Ref state(to_python(obj->model.save_state()));
    if (!args || !state) return nullptr;
    return PyTuple_Pack(3, reinterpret_cast<PyObject*>(Py_TYPE(self)), args.get(), state.get());
}

template <class Model>
PyObject* setstate(PyObject* self, PyObject* arg) {
    if (!check_receiver<Model>(self)) return nullptr;
    auto* obj = reinterpret_cast<Instance<Model>*>(self);
    AccessGuard guard(obj->borrow, Access::Exclusive);
    if (!guard) return nullptr;
    FloatList values;
    if (!convert(arg, "state", values)) return nullptr;
    // Replay on a model rebuilt from the constructor arguments, so that a failed load leaves the
    // object as it was.
    Model fresh = std::make_from_tuple<Model>(obj->model.constructor_args());
    if (!fresh.load_state(values.data(), values.size())) {
        PyErr_Format(PyExc_ValueError, "not a pickled state of %s", ClassOf<Model>::name);
        return nullptr;
    }
    obj->model = fresh;
    Py_RETURN_NONE;
}

template <class Model>
PyObject* copy(PyObject* self, PyObject*) {
    if (!check_receiver<Model>(self)) return nullptr;
    auto* obj = reinterpret_cast<Instance<Model>*>(self);
    AccessGuard guard(obj->borrow, Access::Shared);
    if (!guard) return nullptr;
    return new_instance_like(self, obj->model);
}

template <class Model>
PyObject* deepcopy(PyObject* self, PyObject*) {
    return copy<Model>(self, nullptr);
}

template <class Model>
PyObject* repr(PyObject* self) {
    auto* obj = reinterpret_cast<Instance<Model>*>(self);
    if (obj->borrow < 0) return PyUnicode_FromFormat("<%s object (in use)>", ClassOf<Model>::name);
    try {
        const std::string s = describe(obj->model, ClassOf<Model>::name);
        return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
    } catch (...) {
        return PyErr_NoMemory();
    }
}

template <class Model>
void add_protocol_rows(std::vector<MethodRow>& rows) {
    rows.push_back(MethodRow{"__reduce__", reinterpret_cast<PyCFunction>(&reduce<Model>), METH_NOARGS,
                             "__reduce__($self)\n--\n\nPickle support."});
    rows.push_back(MethodRow{"__setstate__", reinterpret_cast<PyCFunction>(&setstate<Model>), METH_O,
                             "__setstate__($self, state, /)\n--\n\nPickle support."});
    rows.push_back(MethodRow{"__copy__", reinterpret_cast<PyCFunction>(&copy<Model>), METH_NOARGS,
                             "__copy__($self)\n--\n\nAn independent copy with the same parameters, terms and state."});
    rows.push_back(MethodRow{"__deepcopy__", reinterpret_cast<PyCFunction>(&deepcopy<Model>), METH_O,
                             "__deepcopy__($self, memo, /)\n--\n\nThe same as __copy__: a fluid shares nothing."});
}

}  // namespace qv::py
