#include "binding/arguments.hpp"

#include <climits>
#include <new>
#include <stdexcept>
#include <string>

namespace qv::py {

namespace {

std::string quoted_list(const std::vector<const char*>& names) {
    std::string s;
    const size_t n = names.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            if (n > 2) s += ",";
            s += (i + 1 == n) ? " and " : " ";
        }
        s += "'";
        s += names[i];
        s += "'";
    }
    return s;
}

bool raise_not_sequence(PyObject* obj) {
    const std::string t = type_name(obj);
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'", t.c_str());
    return false;
}

// A float from an object the host converts to double (float, int, __float__, __index__).
bool to_double(PyObject* obj, double& out) {
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) return false;
    out = v;
    return true;
}

bool to_int32(PyObject* obj, std::int32_t& out) {
    Ref index(PyNumber_Index(obj));
    if (!index) return false;
    const long v = PyLong_AsLong(index.get());
    if (v == -1 && PyErr_Occurred()) return false;
    if (v < INT32_MIN || v > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to a 32-bit integer");
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// The length of a sequence argument, or -1 with the argument error set.
Py_ssize_t sequence_length(PyObject* obj, const char* name) {
    if (!PySequence_Check(obj)) {
        raise_not_sequence(obj);
        wrap_argument_error(name);
        return -1;
    }
    const Py_ssize_t n = PySequence_Size(obj);
    if (n < 0) wrap_argument_error(name);
    return n;
}

// Reads the items of a sequence argument in order, by iterating it as list(obj) does: a pandas
// Series filtered by its index, a NumPy array, a range or any other sequence gives its items,
// not what indexing by position would look up. At most `n` items are read (the length the
// object reports), so that a sequence whose iteration never ends cannot hang the call; an
// iteration that ends sooner gives fewer. `item` converts one item; false, with the argument
// error set, on any failure (the iteration's own included).
template <class F>
bool for_each_item(PyObject* obj, const char* name, Py_ssize_t n, Py_ssize_t& read, F&& item) {
    read = 0;
    Ref iterator(PyObject_GetIter(obj));
    if (!iterator) {
        wrap_argument_error(name);
        return false;
    }
    while (read < n) {
        Ref it(PyIter_Next(iterator.get()));
        if (!it) {
            if (!PyErr_Occurred()) return true;
            wrap_argument_error(name);
            return false;
        }
        if (!item(it.get())) {
            wrap_argument_error(name);
            return false;
        }
        ++read;
    }
    return true;
}

template <class T, class F>
bool convert_pair(PyObject* obj, const char* name, std::array<T, 2>& out, F&& item) {
    const Py_ssize_t n = sequence_length(obj, name);
    if (n < 0) return false;
    if (n != 2) {
        PyErr_Format(PyExc_ValueError, "expected a sequence of length 2 (got %zd)", n);
        return false;
    }
    Py_ssize_t read = 0;
    if (!for_each_item(obj, name, 2, read, [&](PyObject* it) { return item(it, out[static_cast<std::size_t>(read)]); }))
        return false;
    if (read != 2) {
        PyErr_Format(PyExc_ValueError, "expected a sequence of length 2 (got %zd)", read);
        return false;
    }
    return true;
}

}  // namespace

bool match_arguments(const char* function, const char* const* names, int n, PyObject* const* args,
                     Py_ssize_t nargs, PyObject* kwnames, PyObject* const* kwvalues, PyObject** out) {
    const Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
    // A constructor receives its keyword dict as the caller built it, so a key may be any
    // object. CPython refuses such keys before it looks at the arguments, with this message.
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        if (!PyUnicode_Check(PyTuple_GetItem(kwnames, i))) {
            PyErr_SetString(PyExc_TypeError, "keywords must be strings");
            return false;
        }
    }
    if (nargs > n) {
        PyErr_Format(PyExc_TypeError, "%s takes %d positional arguments but %zd %s given", function, n, nargs,
                     nargs == 1 ? "was" : "were");
        return false;
    }
    for (int k = 0; k < n; ++k) out[k] = k < nargs ? args[k] : nullptr;
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject* key = PyTuple_GetItem(kwnames, i);
        if (!key) return false;
        int found = -1;
        for (int k = 0; k < n && found < 0; ++k) {
            if (PyUnicode_CompareWithASCIIString(key, names[k]) == 0) found = k;
        }
        if (PyErr_Occurred()) return false;
        if (found < 0) {
            PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", function, key);
            return false;
        }
        if (out[found]) {
            PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", function, names[found]);
            return false;
        }
        out[found] = kwvalues[i];
    }
    std::vector<const char*> missing;
    for (int k = 0; k < n; ++k)
        if (!out[k]) missing.push_back(names[k]);
    if (!missing.empty()) {
        const std::string list = quoted_list(missing);
        PyErr_Format(PyExc_TypeError, "%s missing %zu required positional argument%s: %s", function, missing.size(),
                     missing.size() == 1 ? "" : "s", list.c_str());
        return false;
    }
    return true;
}

bool convert(PyObject* obj, const char* name, double& out) {
    if (to_double(obj, out)) return true;
    wrap_argument_error(name);
    return false;
}

bool convert(PyObject* obj, const char* name, std::uint64_t& out) {
    Ref index(PyNumber_Index(obj));
    if (!index) {
        wrap_argument_error(name);
        return false;
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        wrap_argument_error(name);
        return false;
    }
    out = v;
    return true;
}

bool convert(PyObject* obj, const char* name, Pair& out) { return convert_pair(obj, name, out, to_double); }

bool convert(PyObject* obj, const char* name, IntPair& out) { return convert_pair(obj, name, out, to_int32); }

namespace {

bool convert_float_list(PyObject* obj, const char* name, FloatList& out) {
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "a str cannot be converted to a list of floats");
        wrap_argument_error(name);
        return false;
    }
    out.clear();
    if (PyList_Check(obj) || PyTuple_Check(obj)) {
        const bool list = PyList_Check(obj);
        const Py_ssize_t n = list ? PyList_Size(obj) : PyTuple_Size(obj);
        out.reserve(static_cast<size_t>(n));
        // A list may change size while an item's __float__ runs; re-read the length each time.
        for (Py_ssize_t i = 0; i < (list ? PyList_Size(obj) : n); ++i) {
            PyObject* it = list ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i);
            if (!it) {
                wrap_argument_error(name);
                return false;
            }
            Py_INCREF(it);
            Ref hold(it);
            double v;
            if (!to_double(it, v)) {
                wrap_argument_error(name);
                return false;
            }
            out.push_back(v);
        }
        return true;
    }
    const Py_ssize_t n = sequence_length(obj, name);
    if (n < 0) return false;
    out.reserve(static_cast<size_t>(n));
    Py_ssize_t read = 0;
    return for_each_item(obj, name, n, read, [&](PyObject* it) {
        double v;
        if (!to_double(it, v)) return false;
        out.push_back(v);
        return true;
    });
}

}  // namespace

bool convert(PyObject* obj, const char* name, FloatList& out) {
    // The length a sequence reports is only its claim: reserving it, or growing the vector
    // item by item, can ask for more than can be allocated. That is Python's MemoryError, as
    // for list(range(2**62)), and never a C++ exception escaping into the interpreter.
    try {
        return convert_float_list(obj, name, out);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    FloatList().swap(out);
    PyErr_NoMemory();
    return false;
}

}  // namespace qv::py
