/*
 * Converts and checks the arguments of the companion's native methods. Arguments first matches a
 * vectorcall's positional and keyword values to the parameter names, then its converters turn
 * single values into a double, normalised mole fractions, a phase or a thread count, each setting
 * a Python exception and returning false on bad input. Messages name the argument and print floats
 * as Python's repr does, through show. check_fractions is shared with the batch entry points,
 * which pass a row index. NumPy is looked up lazily, once per process, only so that an ndarray's
 * items can be fetched with one tolist call.
 */
#include "mix/binding/arguments.hpp"

#include <cmath>
#include <cstdio>


namespace qv::mix::py {

namespace {

// PyFloat_AsDouble returns -1.0 both for a real -1.0 and on failure; only PyErr_Occurred tells
// them apart, so an argument of exactly -1.0 still converts. Ints and objects with __float__ are
// accepted as well as floats.
bool to_double(PyObject* obj, const char* name, double& out) {
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) {
        qv::py::wrap_argument_error(name);
        return false;
    }
    out = v;
    return true;
}

// Item k of a list, tuple or other sequence (a new reference), or nullptr with the error set.
PyObject* item(PyObject* seq, Py_ssize_t k) {
    // The list and tuple calls return borrowed references, so they are increfed to match the new
    // reference of PySequence_GetItem; callers hold the result in a Ref either way. Py_XINCREF
    // copes with the nullptr of an out-of-range index, whose error is already set.
    if (PyList_Check(seq)) {
        PyObject* o = PyList_GetItem(seq, k);
        Py_XINCREF(o);
        return o;
    }
    if (PyTuple_Check(seq)) {
        PyObject* o = PyTuple_GetItem(seq, k);
        Py_XINCREF(o);
        return o;
    }
    return PySequence_GetItem(seq, k);
}

// numpy.ndarray (looked up once; nullptr where NumPy cannot be imported) and the name of its
// tolist method.
PyObject* ndarray_type() {
    // The statics make the import run at most once, even when it fails: the error is cleared, so a
    // missing NumPy is not an error and is_array just answers false. The module reference is
    // dropped; ndarray is kept for the life of the process.
    static PyObject* type = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        Ref numpy(PyImport_ImportModule("numpy"));
        if (numpy) type = PyObject_GetAttrString(numpy.get(), "ndarray");
        if (!type) PyErr_Clear();
    }
    return type;
}

bool is_array(PyObject* obj) {
    PyObject* type = ndarray_type();
    // PyObject_TypeCheck also accepts subclasses of ndarray.
    return type && PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(type));
}

PyObject* tolist_name() {
    // Interned once and reused for every tolist call.
    static PyObject* name = PyUnicode_InternFromString("tolist");
    return name;
}

}  // namespace

// repr of a Python float is the shortest text that reads back as the same double, e.g. 0.1 prints
// as "0.1", not "0.10000000000000001". If any step fails the error is cleared and %.17g is used,
// which also reads back exactly but may be longer.
std::string show(double v) {
    Ref f(PyFloat_FromDouble(v));
    Ref r(f ? PyObject_Repr(f.get()) : nullptr);
    const char* s = r ? PyUnicode_AsUTF8AndSize(r.get(), nullptr) : nullptr;
    if (!s) {
        PyErr_Clear();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    return s;
}

void value_error(const char* name, const std::string& message) {
    PyErr_Format(PyExc_ValueError, "%s: %s", name, message.c_str());
}

// Two passes: the first stops at the first NaN, infinite or negative entry; only then is the sum
// tested, so a sum message always concerns finite, non-negative values.
bool check_fractions(const char* name, double* x, int n, long row) {
    // row >= 0 appends " in row k" for the batch callers; the default -1 gives an empty suffix.
    auto where = [row] { return row >= 0 ? " in row " + std::to_string(row) : std::string(); };
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || x[i] < 0.0) {
            value_error(name, "mole fractions must be finite and non-negative, got " + std::string(name) + "[" +
                                  std::to_string(i) + "] = " + show(x[i]) + where());
            return false;
        }
        sum += x[i];
    }
    // Written as a negation so that a non-finite sum fails too. Example: {0.3, 0.7000000005} sums
    // to about 1.0000000005, within 1e-9, and is divided by that sum; {0.3, 0.71} is refused.
    if (!(std::fabs(sum - 1.0) <= FRACTION_SUM_TOLERANCE)) {
        value_error(name, "mole fractions must sum to 1 (within 1e-9), they sum to " + show(sum) + where());
        return false;
    }
    // The division is skipped when the sum is exactly 1, e.g. {0.25, 0.75}, so such input comes
    // back bit for bit.
    if (sum != 1.0)
        for (int i = 0; i < n; ++i) x[i] /= sum;
    return true;
}

// ok_ is set only at the very end, so every early return leaves the object false with a Python
// exception set. In the vectorcall convention the keyword values follow the nargs positional ones
// in args, in kwnames order. Example: names {T, p, z, threads}, required 3, a call (300.0, 1e5,
// z=[...]) fills slots 0 and 1 by position, slot 2 by keyword, and leaves threads nullptr.
Arguments::Arguments(const char* function, std::initializer_list<const char*> names, int required,
                     PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, int positional)
    : function_(function), count_(names.size()) {
    // The fixed arrays hold MAX_PARAMETERS entries; more names is a mistake in the calling method,
    // hence SystemError.
    if (count_ > MAX_PARAMETERS) {
        PyErr_Format(PyExc_SystemError, "%s: too many parameters", function_);
        return;
    }
    std::size_t k = 0;
    for (const char* name : names) names_[k++] = name;
    const Py_ssize_t n = static_cast<Py_ssize_t>(count_);
    // positional < 0 lets every parameter be given by position.
    const Py_ssize_t most = positional < 0 ? n : positional;
    if (nargs > most) {
        PyErr_Format(PyExc_TypeError, "%s takes at most %zd positional argument%s (%zd given)", function_, most,
                     most == 1 ? "" : "s", nargs);
        return;
    }
    // Slots not filled here stay nullptr from the member initialisers, which is how absent
    // parameters are recognised.
    for (Py_ssize_t k = 0; k < nargs; ++k) values_[static_cast<std::size_t>(k)] = args[k];
    const Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject* key = PyTuple_GetItem(kwnames, i);
        if (!key) return;
        Py_ssize_t found = -1;
        for (Py_ssize_t k = 0; k < n && found < 0; ++k)
            if (PyUnicode_CompareWithASCIIString(key, names_[static_cast<std::size_t>(k)]) == 0) found = k;
        if (PyErr_Occurred()) return;
        if (found < 0) {
            PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", function_, key);
            return;
        }
        // A keyword naming a slot already filled by position is refused, as Python does for f(1,
        // a=2).
        if (values_[static_cast<std::size_t>(found)]) {
            PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", function_,
                         names_[static_cast<std::size_t>(found)]);
            return;
        }
        values_[static_cast<std::size_t>(found)] = args[nargs + i];
    }
    // Only the first `required` slots must be present; later ones may stay nullptr, which phase()
    // and threads() read as absent.
    for (int k = 0; k < required; ++k) {
        if (!values_[static_cast<std::size_t>(k)]) {
            PyErr_Format(PyExc_TypeError, "%s missing required argument '%s'", function_, names_[static_cast<std::size_t>(k)]);
            return;
        }
    }
    ok_ = true;
}

bool Arguments::real(int k, double& out) const { return to_double(get(k), name(k), out); }

bool Arguments::temperature(int k, double& out) const {
    if (!real(k, out)) return false;
    // The negation also refuses NaN, since every comparison with NaN is false; positive() and
    // non_negative() test the same way.
    if (!(std::isfinite(out) && out > 0.0)) {
        value_error(name(k), "the temperature must be finite and positive (K), got " + show(out));
        return false;
    }
    return true;
}

bool Arguments::positive(int k, double& out) const {
    if (!real(k, out)) return false;
    if (!(std::isfinite(out) && out > 0.0)) {
        value_error(name(k), "must be finite and positive, got " + show(out));
        return false;
    }
    return true;
}

bool Arguments::non_negative(int k, double& out) const {
    if (!real(k, out)) return false;
    if (!(std::isfinite(out) && out >= 0.0)) {
        value_error(name(k), "must be finite and non-negative, got " + show(out));
        return false;
    }
    return true;
}

// Sequences of any kind are taken; an ndarray is turned into a list first, then the length is
// checked against n, each item converted, and the whole checked and normalised by check_fractions.
bool Arguments::fractions(int k, int n, double* out) const {
    PyObject* seq = get(k);
    if (!PySequence_Check(seq)) {
        PyErr_Format(PyExc_TypeError, "%s: expected a sequence of %d mole fractions, got %s", name(k), n,
                     qv::py::type_name(seq).c_str());
        return false;
    }
    // An array gives its items as NumPy scalars one by one; as a list in one call.
    Ref listed;
    // Lists and tuples skip the NumPy lookup. tolist of a 0-D array gives a bare float, which the
    // PyList_Check below refuses; a 2-D array gives a list of lists, whose rows then fail
    // to_double.
    if (!PyList_Check(seq) && !PyTuple_Check(seq) && is_array(seq)) {
        listed = Ref(PyObject_CallMethodObjArgs(seq, tolist_name(), nullptr));
        if (!listed) return false;
        seq = listed.get();
        if (!PyList_Check(seq)) {
            value_error(name(k), "expected a 1-D sequence of " + std::to_string(n) + " mole fractions");
            return false;
        }
    }
    const Py_ssize_t len = PySequence_Size(seq);
    // PySequence_Size returns -1 with the error already set.
    if (len < 0) return false;
    if (len != n) {
        value_error(name(k), "expected " + std::to_string(n) + " mole fractions (one per component), got " +
                                 std::to_string(len));
        return false;
    }
    for (Py_ssize_t i = 0; i < len; ++i) {
        Ref it(item(seq, i));
        if (!it) return false;
        // A failure names the argument but not the item's index.
        if (!to_double(it.get(), name(k), out[i])) return false;
    }
    return check_fractions(name(k), out, n);
}

bool Arguments::phase(int k, Phase& out, Phase fallback) const {
    PyObject* o = get(k);
    // An absent argument takes the fallback; None is not absent and fails the str test below.
    if (!o) {
        out = fallback;
        return true;
    }
    if (!PyUnicode_Check(o)) {
        PyErr_Format(PyExc_TypeError, "%s: expected 'liquid', 'vapour' or 'stable', got %s", name(k),
                     qv::py::type_name(o).c_str());
        return false;
    }
    if (PyUnicode_CompareWithASCIIString(o, "stable") == 0) {
        out = Phase::stable;
    } else if (PyUnicode_CompareWithASCIIString(o, "liquid") == 0) {
        out = Phase::liquid;
    } else if (PyUnicode_CompareWithASCIIString(o, "vapour") == 0 || PyUnicode_CompareWithASCIIString(o, "vapor") == 0) {
        out = Phase::vapour;
    } else {
        Ref r(PyObject_Repr(o));
        // repr is used so that the refused value appears quoted in the message.
        const char* s = r ? PyUnicode_AsUTF8AndSize(r.get(), nullptr) : "?";
        value_error(name(k), std::string("expected 'liquid', 'vapour' or 'stable', got ") + (s ? s : "?"));
        return false;
    }
    return true;
}

bool Arguments::threads(int k, int& out) const {
    PyObject* o = get(k);
    // out is zeroed first: absent or None leaves 0, which Batch reads as one worker per hardware
    // thread.
    out = 0;
    if (!o || o == Py_None) return true;
    // Values outside the range of long raise OverflowError here. True and False are ints, so True
    // gives 1 thread and False is refused by the range test.
    const long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred()) {
        qv::py::wrap_argument_error(name(k));
        return false;
    }
    if (v < 1 || v > 1024) {
        value_error(name(k), "expected None or a number of threads from 1 to 1024, got " + std::to_string(v));
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

}  // namespace qv::mix::py
