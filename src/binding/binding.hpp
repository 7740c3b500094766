#pragma once
// The one binding layer between the C++ models and Python. A class is declared as a table of
// rows, each naming a C++ member (or a free function taking the model first), its Python name,
// its parameter names and its access kind; the templates below turn each row into a
// METH_FASTCALL | METH_KEYWORDS function that matches the arguments, checks the receiver, takes
// the access, converts the arguments in order, runs the operation and converts its result or
// its failure. Nothing else in the code base parses arguments.

#include <cstddef>
#include <cstdint>
#include <exception>
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/arguments.hpp"
#include "binding/host.hpp"
#include "binding/python.hpp"
#include "core/eos_error.hpp"
#include "core/format.hpp"

namespace qv::py {

// A string usable as a template argument.
template <std::size_t N>
struct StrLit {
    char value[N];
    constexpr StrLit(const char (&s)[N]) {  // NOLINT: implicit by design
        for (std::size_t i = 0; i < N; ++i) value[i] = s[i];
    }
};

enum class Access { Shared, Exclusive };

// The Python object: the model embedded by value, and the access counter
// (0 free, > 0 that many shared accesses, -1 one exclusive access).
template <class Model>
struct Instance {
    PyObject_HEAD int borrow;
    Model model;
};

// Per model type: its Python type object and class name, set when the type is created.
template <class Model>
struct ClassOf {
    static inline PyTypeObject* type = nullptr;
    static inline const char* name = "";
};

class AccessGuard {
public:
    AccessGuard(int& counter, Access access) : counter_(counter), access_(access) {
        if (access == Access::Exclusive) {
            if (counter != 0) {
                PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
                return;
            }
            counter = -1;
        } else {
            if (counter < 0) {
                PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
                return;
            }
            ++counter;
        }
        held_ = true;
    }
    ~AccessGuard() {
        if (!held_) return;
        if (access_ == Access::Exclusive)
            counter_ = 0;
        else
            --counter_;
    }
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;
    explicit operator bool() const { return held_; }

private:
    int& counter_;
    Access access_;
    bool held_ = false;
};

// ---- results ----

inline PyObject* to_python(double v) { return PyFloat_FromDouble(v); }
inline PyObject* to_python(Unit) { Py_RETURN_NONE; }
inline PyObject* to_python(const Pair& p) {
    Ref a(PyFloat_FromDouble(p[0]));
    Ref b(PyFloat_FromDouble(p[1]));
    if (!a || !b) return nullptr;
    PyObject* t = PyTuple_New(2);
    if (!t) return nullptr;
    PyTuple_SetItem(t, 0, a.release());
    PyTuple_SetItem(t, 1, b.release());
    return t;
}
template <std::size_t N>
inline PyObject* to_python(const std::array<double, N>& v) {
    PyObject* t = PyTuple_New(N);
    if (!t) return nullptr;
    for (std::size_t i = 0; i < N; ++i) {
        PyObject* f = PyFloat_FromDouble(v[i]);
        if (!f) {
            Py_DECREF(t);
            return nullptr;
        }
        PyTuple_SetItem(t, static_cast<Py_ssize_t>(i), f);
    }
    return t;
}
template <class T>
inline PyObject* to_python(const std::vector<T>& v) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < v.size(); ++i) {
        PyObject* item = to_python(v[i]);
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

inline PyObject* raise_failure(const Failure& f) {
    if (f.is_internal())
        raise_internal_fault(f.fault);
    else
        PyErr_SetString(PyExc_RuntimeError, message(f.kind));
    return nullptr;
}

template <class T>
inline PyObject* to_python(const Result<T>& r) {
    if (!r.ok()) return raise_failure(r.failure());
    return to_python(r.value());
}

// ---- calling ----

template <class F>
struct Callable;
template <class R, class M, class... A>
struct Callable<R (M::*)(A...)> {
    using Args = std::tuple<std::decay_t<A>...>;
    template <class Model, class Tuple>
    static R call(R (M::*f)(A...), Model& m, Tuple& t) {
        return std::apply([&](auto&... a) { return (m.*f)(a...); }, t);
    }
};
template <class R, class M, class... A>
struct Callable<R (M::*)(A...) const> {
    using Args = std::tuple<std::decay_t<A>...>;
    template <class Model, class Tuple>
    static R call(R (M::*f)(A...) const, Model& m, Tuple& t) {
        return std::apply([&](auto&... a) { return (m.*f)(a...); }, t);
    }
};
template <class R, class M, class... A>
struct Callable<R (*)(M&, A...)> {
    using Args = std::tuple<std::decay_t<A>...>;
    template <class Model, class Tuple>
    static R call(R (*f)(M&, A...), Model& m, Tuple& t) {
        return std::apply([&](auto&... a) { return f(m, a...); }, t);
    }
};

template <class Tuple, std::size_t... I>
bool convert_all(PyObject** slots, const char* const* names, Tuple& t, std::index_sequence<I...>) {
    return (convert(slots[I], names[I], std::get<I>(t)) && ...);
}

template <class Model>
bool check_receiver(PyObject* self) {
    if (PyObject_TypeCheck(self, ClassOf<Model>::type)) return true;
    const std::string t = type_name(self);
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to '%s'", t.c_str(), ClassOf<Model>::name);
    return false;
}

// Every entry point from CPython runs through this: a C++ exception (memory for a message or a
// table, or anything unexpected) becomes a Python exception here and never crosses into the host.
template <class F>
PyObject* guarded(F&& body) {
    try {
        return body();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        // A thread ended by the interpreter (a daemon thread taking the GIL back while Python
        // shuts down) unwinds through here; it must go on.
        throw;
#endif
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_internal_fault(e.what());
        return nullptr;
    } catch (...) {
        raise_internal_fault("unexpected C++ exception");
        return nullptr;
    }
}

// Runs the model operation and converts its result (entry points run this under `guarded`).
// An operation abandoned because a signal handler raised (Ctrl-C) reports that exception,
// whatever it returned.
template <auto Fn, class Model, class Tuple>
PyObject* invoke(Model& model, Tuple& args) {
    using C = Callable<decltype(Fn)>;
    if constexpr (std::is_void_v<decltype(C::call(Fn, model, args))>) {
        C::call(Fn, model, args);
        if (call_abandoned()) return nullptr;
        Py_RETURN_NONE;
    } else {
        const auto result = C::call(Fn, model, args);
        if (call_abandoned()) return nullptr;
        return to_python(result);
    }
}

template <StrLit... P>
struct ParamNames {
    static constexpr int count = sizeof...(P);
    static constexpr const char* names[count + 1] = {P.value..., nullptr};
};

template <class Model, StrLit Name>
const char* qualified_name() {
    static const std::string s = std::string(ClassOf<Model>::name) + "." + Name.value + "()";
    return s.c_str();
}

template <class Model, StrLit Name, auto Fn, Access Acc, StrLit... P>
PyObject* fast_method_body(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    using Names = ParamNames<P...>;
    constexpr int N = Names::count;
    PyObject* slots[N > 0 ? N : 1];
    const Py_ssize_t npos = nargs;
    if (!match_arguments(qualified_name<Model, Name>(), Names::names, N, args, npos, kwnames, args + npos, slots))
        return nullptr;
    if (!check_receiver<Model>(self)) return nullptr;
    auto* obj = reinterpret_cast<Instance<Model>*>(self);
    AccessGuard guard(obj->borrow, Acc);
    if (!guard) return nullptr;
    typename Callable<decltype(Fn)>::Args values{};
    if (!convert_all(slots, Names::names, values, std::make_index_sequence<N>{})) return nullptr;
    return invoke<Fn>(obj->model, values);
}

template <class Model, StrLit Name, auto Fn, Access Acc, StrLit... P>
PyObject* fast_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&] { return fast_method_body<Model, Name, Fn, Acc, P...>(self, args, nargs, kwnames); });
}

template <class Model, auto Fn, Access Acc>
PyObject* noargs_method(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* {
        if (!check_receiver<Model>(self)) return nullptr;
        auto* obj = reinterpret_cast<Instance<Model>*>(self);
        AccessGuard guard(obj->borrow, Acc);
        if (!guard) return nullptr;
        std::tuple<> none;
        return invoke<Fn>(obj->model, none);
    });
}

// One row of a class's method table.
struct MethodRow {
    const char* name;
    PyCFunction function;
    int flags;
    std::string doc;  // the text signature
};

template <StrLit... P>
std::string text_signature(const char* name) {
    std::string s = std::string(name) + "($self";
    ((s += std::string(", ") + P.value), ...);
    return s + ")\n--\n\n";
}

template <class Model, StrLit Name, auto Fn, Access Acc, StrLit... P>
MethodRow method() {
    if constexpr (sizeof...(P) == 0) {
        return MethodRow{Name.value, reinterpret_cast<PyCFunction>(&noargs_method<Model, Fn, Acc>), METH_NOARGS,
                         text_signature<>(Name.value)};
    } else {
        return MethodRow{Name.value,
                         reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_method<Model, Name, Fn, Acc, P...>)),
                         METH_FASTCALL | METH_KEYWORDS, text_signature<P...>(Name.value)};
    }
}

// Rows that take shared and exclusive access.
template <class Model, StrLit Name, auto Fn, StrLit... P>
MethodRow shared() {
    return method<Model, Name, Fn, Access::Shared, P...>();
}
template <class Model, StrLit Name, auto Fn, StrLit... P>
MethodRow exclusive() {
    return method<Model, Name, Fn, Access::Exclusive, P...>();
}

// ---- construction ----

template <class Model, class... A, std::size_t... I>
PyObject* construct(PyTypeObject* type, PyObject** slots, const char* const* names, std::index_sequence<I...>) {
    std::tuple<A...> values{};
    if (!(convert(slots[I], names[I], std::get<I>(values)) && ...)) return nullptr;
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return nullptr;
    auto* obj = reinterpret_cast<Instance<Model>*>(self);
    obj->borrow = 0;
    try {
        new (&obj->model) Model(std::get<I>(values)...);
    } catch (...) {
        // The model was not built: free the bare object without running its destructor.
        auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
        free_fn(self);
        Py_DECREF(type);
        return PyErr_NoMemory();
    }
    return self;
}

template <class Model, class Signature, StrLit... P>
struct Constructor;
template <class Model, class... A, StrLit... P>
struct Constructor<Model, void(A...), P...> {
    static_assert(sizeof...(A) == sizeof...(P), "one name per constructor parameter");
    static PyObject* tp_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
        return guarded([&] { return tp_new_body(type, args, kwargs); });
    }
    static PyObject* tp_new_body(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
        using Names = ParamNames<P...>;
        constexpr int N = Names::count;
        static const std::string fn = std::string(ClassOf<Model>::name) + ".__new__()";
        // Every argument is held by a strong reference until the conversions are done: a
        // user's __float__ can reach the keyword dict (gc.get_objects() finds it) and clear it,
        // which would free the values still to be converted.
        const Py_ssize_t nargs = PyTuple_Size(args);
        const Py_ssize_t nkw = kwargs ? PyDict_Size(kwargs) : 0;
        std::vector<Ref> held;
        held.reserve(static_cast<std::size_t>(nargs + nkw));  // no allocation between a reference and its holder
        std::vector<PyObject*> argv(static_cast<std::size_t>(nargs));
        for (Py_ssize_t i = 0; i < nargs; ++i) {
            PyObject* a = PyTuple_GetItem(args, i);
            Py_INCREF(a);
            held.emplace_back(a);
            argv[static_cast<std::size_t>(i)] = a;
        }
        Ref kwnames;
        std::vector<PyObject*> kwvalues;
        if (nkw > 0) {
            kwnames = Ref(PyTuple_New(nkw));
            if (!kwnames) return nullptr;
            PyObject *key, *value;
            Py_ssize_t pos = 0, i = 0;
            while (PyDict_Next(kwargs, &pos, &key, &value)) {
                Py_INCREF(key);
                PyTuple_SetItem(kwnames.get(), i++, key);
                Py_INCREF(value);
                held.emplace_back(value);
                kwvalues.push_back(value);
            }
        }
        PyObject* slots[N];
        if (!match_arguments(fn.c_str(), Names::names, N, argv.data(), nargs, kwnames.get(), kwvalues.data(), slots))
            return nullptr;
        return construct<Model, A...>(type, slots, Names::names, std::make_index_sequence<N>{});
    }
};

template <class Model>
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<Instance<Model>*>(self)->model.~Model();
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_fn(self);
    Py_DECREF(type);
}

// Creates the heap type of a class. `doc` is the class docstring; `signature` the
// constructor's text signature, for example "(m, sigma, epsilon)".
template <class Model>
void add_protocol_rows(std::vector<MethodRow>& rows);
template <class Model>
PyObject* repr(PyObject* self);

template <class Model>
PyTypeObject* make_class(const char* name, const char* signature, const char* doc, newfunc tp_new,
                         std::vector<MethodRow> rows) {
    add_protocol_rows<Model>(rows);
    static std::vector<MethodRow> keep_rows;
    static std::vector<PyMethodDef> defs;
    static std::string full_doc, qualified;
    keep_rows = std::move(rows);
    defs.clear();
    for (const MethodRow& r : keep_rows) defs.push_back(PyMethodDef{r.name, r.function, r.flags, r.doc.c_str()});
    defs.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    full_doc = std::string(name) + signature + "\n--\n\n" + doc;
    qualified = std::string("quorvanel.") + name;
    ClassOf<Model>::name = name;

    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(tp_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<Model>)},
        {Py_tp_methods, defs.data()},
        {Py_tp_doc, const_cast<char*>(full_doc.c_str())},
        {Py_tp_repr, reinterpret_cast<void*>(&repr<Model>)},
        {0, nullptr},
    };
    PyType_Spec spec{qualified.c_str(), static_cast<int>(sizeof(Instance<Model>)), 0, Py_TPFLAGS_DEFAULT, slots};
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    ClassOf<Model>::type = type;
    return type;
}

}  // namespace qv::py
