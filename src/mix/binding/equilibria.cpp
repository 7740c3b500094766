// The phase equilibria on the Python surface. The Python layer (_mixture.py) wraps the tuples
// these return in its records; batch inputs arrive as the bytes of contiguous float64 arrays.
//
// Batch status: per item 0 where no answer was found (every output NaN), else the number of
// phases (1 or 2) of a flash, 2 of a saturation point.

#include "mix/binding/equilibria.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/interrupt.hpp"
#include "mix/batch.hpp"
#include "mix/binding/arguments.hpp"
#include "mix/binding/arrays.hpp"
#include "mix/binding/native.hpp"
#include "mix/equilibria/flash.hpp"
#include "mix/equilibria/pure_estimates.hpp"
#include "mix/equilibria/saturation_point.hpp"
#include "mix/equilibria/stability.hpp"

namespace qv::mix::py {

namespace {

// The model with its pure-component estimates in place (found on first use).
Mixture* prepared(PyObject* self) {
    // The pure-component estimates are computed once per model and kept on it; batch calls run
    // this before copying the model, so every worker copy starts with them. When take_interrupt
    // reports an interrupt, ready is cleared so that the next call recomputes the estimates rather
    // than using them, and KeyboardInterrupt is raised unless another error is already set.
    Mixture* model = model_of(self);
    if (!model) return nullptr;
    if (!model->estimates.ready) model->estimates = pure_estimates(model->parameters());
    if (take_interrupt()) {
        model->estimates.ready = false;
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
        return nullptr;
    }
    return model;
}

// Example: "flash at T = 300.0 K, p = 100000.0 Pa: " followed by the failure's own fault text for
// an internal failure, or else the text for its kind.
PyObject* failed(const char* what, const Failure& f, double T, double p) {
    const std::string msg = std::string(what) + " at T = " + show(T) + " K, p = " + show(p) + " Pa: " +
                            (f.is_internal() ? f.fault : message(f.kind));
    PyErr_SetString(solver_error(), msg.c_str());
    return nullptr;
}

PyObject* failed_at(const char* what, const Failure& f, const char* given, double v) {
    // The unit follows the first letter of `given`: "T" gives K, anything else Pa. Example:
    // failed_at("dew point", f, "p", 2e5) gives "dew point at p = 200000.0 Pa: ...".
    const std::string msg = std::string(what) + " at " + given + " = " + show(v) + (given[0] == 'T' ? " K: " : " Pa: ") +
                            (f.is_internal() ? f.fault : message(f.kind));
    PyErr_SetString(solver_error(), msg.c_str());
    return nullptr;
}

bool kind_of(PyObject* obj, SaturationKind& kind) {
    const char* s = PyUnicode_Check(obj) ? PyUnicode_AsUTF8AndSize(obj, nullptr) : nullptr;
    if (s && std::strcmp(s, "bubble") == 0) kind = SaturationKind::bubble;
    else if (s && std::strcmp(s, "dew") == 0) kind = SaturationKind::dew;
    else {
        // If the UTF-8 conversion itself failed, its error is kept rather than replaced; a non-str
        // kind gets a ValueError, not a TypeError.
        if (!PyErr_Occurred()) value_error("kind", "expected 'bubble' or 'dew'");
        return false;
    }
    return true;
}

// Absent and None both count as not given.
bool is_none(PyObject* o) { return o == nullptr || o == Py_None; }

}  // namespace

PyObject* stability_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.stability()", {"T", "p", "z"}, 3, args, nargs, kwnames);
    if (!a) return nullptr;
    Mixture* model = prepared(self);
    if (!model) return nullptr;
    double T, p, z[kMaxComponents];
    // The fractions are converted after prepared() because their count comes from the model.
    if (!a.temperature(0, T) || !a.positive(1, p) || !a.fractions(2, model->components(), z)) return nullptr;
    const Result<Stability> r = stability(*model, T, p, z, model->estimates);
    if (!r) return failed("stability test", r.failure(), T, p);
    const Stability& s = r.value();
    qv::py::Ref trial(array_of(s.trial, model->components()));
    if (!trial) return nullptr;
    // "N" passes the new bool without an extra reference; "O" adds one to the trial array, whose
    // own reference the Ref drops on return.
    return Py_BuildValue("(NdOdd)", PyBool_FromLong(s.stable), s.tpd, trial.get(), s.rho_trial, s.rho_feed);
}

PyObject* flash_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.flash()", {"T", "p", "z"}, 3, args, nargs, kwnames);
    if (!a) return nullptr;
    Mixture* model = prepared(self);
    if (!model) return nullptr;
    const int n = model->components();
    double T, p, z[kMaxComponents];
    if (!a.temperature(0, T) || !a.positive(1, p) || !a.fractions(2, n, z)) return nullptr;
    const Result<Flash> r = flash(*model, T, p, z, model->estimates);
    if (!r) return failed("flash", r.failure(), T, p);
    const Flash& f = r.value();
    qv::py::Ref x(array_of(f.x, n));
    // Each array is made only if the one before it succeeded, so testing y covers both.
    qv::py::Ref y(x ? array_of(f.y, n) : nullptr);
    if (!y) return nullptr;
    return Py_BuildValue("(idOOdd)", f.phases, f.beta, x.get(), y.get(), f.rho_x, f.rho_y);
}

namespace {

// A bubble point of liquid x or a dew point of vapour y at T=... or p=...: (T, p, x, y,
// rho_liquid, rho_vapour).
PyObject* saturation_call(SaturationKind kind, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    const bool bubble = kind == SaturationKind::bubble;
    // The composition parameter is named x or y to match the kind, so keywords and messages agree;
    // it alone is required.
    const Arguments a(bubble ? "Mixture.bubble_point()" : "Mixture.dew_point()", {bubble ? "x" : "y", "T", "p"}, 1,
                      args, nargs, kwnames);
    if (!a) return nullptr;
    Mixture* model = prepared(self);
    if (!model) return nullptr;
    const int n = model->components();
    const bool by_p = !is_none(a.get(2));
    // Equal truth values mean both T and p, or neither, were given. Example: bubble_point(x,
    // T=300, p=1e5) gives true == true and is refused.
    if (by_p == !is_none(a.get(1))) {
        value_error("T", "give exactly one of T (K) and p (Pa)");
        return nullptr;
    }
    double c[kMaxComponents], v;
    // v is a pressure or a temperature, checked with the converter that fits it.
    if (!a.fractions(0, n, c) || !(by_p ? a.positive(2, v) : a.temperature(1, v))) return nullptr;
    const Result<SaturationPoint> r = saturation_point(*model, kind, c, v, by_p, model->estimates);
    if (!r) return failed_at(bubble ? "bubble point" : "dew point", r.failure(), by_p ? "p" : "T", v);
    const SaturationPoint& s = r.value();
    qv::py::Ref x(array_of(s.x, n));
    qv::py::Ref y(x ? array_of(s.y, n) : nullptr);
    if (!y) return nullptr;
    return Py_BuildValue("(ddOOdd)", s.T, s.p, x.get(), y.get(), s.rho_liquid, s.rho_vapour);
}

}  // namespace

PyObject* bubble_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return saturation_call(SaturationKind::bubble, self, args, nargs, kwnames);
}
PyObject* dew_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return saturation_call(SaturationKind::dew, self, args, nargs, kwnames);
}

namespace {

// count rows of float64 values (each row checked by `check`), or false with the error set.
bool batch_column(PyObject* bytes, const char* name, Py_ssize_t count, std::vector<double>& out) {
    return doubles_of(bytes, name, count, out);
}

bool check_rows(const char* name, std::vector<double>& fractions, int n, std::size_t count) {
    // Row k occupies fractions[k * n, k * n + n); each row is normalised in place, and the first
    // bad one stops the check with its row index in the message.
    for (std::size_t k = 0; k < count; ++k)
        if (!check_fractions(name, fractions.data() + k * static_cast<std::size_t>(n), n, static_cast<long>(k)))
            return false;
    return true;
}

// `temperature` only chooses the wording of the message; both kinds must be finite and positive.
bool check_values(const char* name, const std::vector<double>& v, bool temperature) {
    for (std::size_t k = 0; k < v.size(); ++k)
        if (!(std::isfinite(v[k]) && v[k] > 0.0)) {
            value_error(name, std::string(temperature ? "temperatures (K)" : "pressures (Pa)") +
                                  " must be finite and positive, got " + show(v[k]) + " in row " + std::to_string(k));
            return false;
        }
    return true;
}

}  // namespace

// _flash_many(T, p, z, threads=None): (status, beta, x, y, rho_x, rho_y) as arrays of count,
// count, count x n (two) and count (two).
PyObject* flash_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture._flash_many()", {"T", "p", "z", "threads"}, 3, args, nargs, kwnames);
    if (!a) return nullptr;
    Mixture* model = prepared(self);
    if (!model) return nullptr;
    const int n = model->components();
    int threads;
    std::vector<double> Ts, ps, zs;
    // The length of T sets the batch size; p must then hold count doubles and z count * n.
    if (!a.threads(3, threads) || !batch_column(a.get(0), "T", -1, Ts)) return nullptr;
    const std::size_t count = Ts.size();
    const Py_ssize_t c = static_cast<Py_ssize_t>(count);
    // Every input is checked before any output is allocated and before the interpreter lock is
    // released, because no Python error can be raised while the workers run.
    if (!batch_column(a.get(1), "p", c, ps) || !batch_column(a.get(2), "z", c * n, zs) || !check_values("T", Ts, true) ||
        !check_values("p", ps, false) || !check_rows("z", zs, n, count))
        return nullptr;
    double *status = nullptr, *beta = nullptr, *x = nullptr, *y = nullptr, *rx = nullptr, *ry = nullptr;
    // Each output is allocated only if the previous one succeeded; on a failure the earlier Refs
    // release theirs.
    qv::py::Ref a0(new_array(c, &status));
    qv::py::Ref a1(a0 ? new_array(c, &beta) : nullptr);
    qv::py::Ref a2(a1 ? new_array(c * n, &x) : nullptr);
    qv::py::Ref a3(a2 ? new_array(c * n, &y) : nullptr);
    qv::py::Ref a4(a3 ? new_array(c, &rx) : nullptr);
    qv::py::Ref a5(a4 ? new_array(c, &ry) : nullptr);
    if (!a5) return nullptr;
    // Batch's constructor may throw std::bad_alloc while copying the model, which becomes a
    // MemoryError. Inside run the workers touch only the vectors and the raw storage pointers
    // taken while the lock was held, never a Python object, and item k writes only row k of each
    // output, as Batch requires.
    try {
        Batch<Mixture> batch(*model, count, threads);
        Py_BEGIN_ALLOW_THREADS batch.run([&](Mixture& m, std::size_t k) {
            const std::size_t v = k * static_cast<std::size_t>(n);
            const Result<Flash> r = flash(m, Ts[k], ps[k], zs.data() + v, m.estimates);
            const double nan = std::nan("");
            if (r) {
                const Flash& f = r.value();
                // The number of phases found, 1 or 2, doubles as the success status.
                status[k] = f.phases;
                beta[k] = f.beta;
                rx[k] = f.rho_x;
                ry[k] = f.rho_y;
                for (int i = 0; i < n; ++i) {
                    x[v + static_cast<std::size_t>(i)] = f.x[i];
                    y[v + static_cast<std::size_t>(i)] = f.y[i];
                }
            } else {
                // A failed item marks status 0 and fills its outputs with NaN instead of raising,
                // so the other items' results are kept.
                status[k] = 0.0;
                beta[k] = rx[k] = ry[k] = nan;
                for (int i = 0; i < n; ++i) x[v + static_cast<std::size_t>(i)] = y[v + static_cast<std::size_t>(i)] = nan;
            }
        });
        Py_END_ALLOW_THREADS
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // PyTuple_Pack adds its own reference to each array; the Refs drop theirs on return.
    return PyTuple_Pack(6, a0.get(), a1.get(), a2.get(), a3.get(), a4.get(), a5.get());
}

// _saturation_many(kind, c, v, by_pressure, threads=None): (status, T, p, x, y, rho_liquid,
// rho_vapour); v the temperatures (K) or, by pressure, the pressures (Pa).
PyObject* saturation_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture._saturation_many()", {"kind", "c", "v", "by_pressure", "threads"}, 4, args, nargs,
                      kwnames);
    if (!a) return nullptr;
    SaturationKind kind;
    if (!kind_of(a.get(0), kind)) return nullptr;
    // by_pressure is read by truthiness; PyObject_IsTrue returns -1 with an error set when that
    // fails.
    const int by_p = PyObject_IsTrue(a.get(3));
    if (by_p < 0) return nullptr;
    Mixture* model = prepared(self);
    if (!model) return nullptr;
    const int n = model->components();
    const char* cname = kind == SaturationKind::bubble ? "x" : "y";
    int threads;
    std::vector<double> vs, cs;
    // The length of v sets the batch size; the compositions must then hold count * n doubles.
    if (!a.threads(4, threads) || !batch_column(a.get(2), by_p ? "p" : "T", -1, vs)) return nullptr;
    const std::size_t count = vs.size();
    const Py_ssize_t c = static_cast<Py_ssize_t>(count);
    // !by_p tells check_values whether v holds temperatures or pressures, for the wording of its
    // message.
    if (!batch_column(a.get(1), cname, c * n, cs) || !check_values(by_p ? "p" : "T", vs, !by_p) ||
        !check_rows(cname, cs, n, count))
        return nullptr;
    double *status = nullptr, *T = nullptr, *P = nullptr, *x = nullptr, *y = nullptr, *rl = nullptr, *rv = nullptr;
    qv::py::Ref a0(new_array(c, &status));
    qv::py::Ref a1(a0 ? new_array(c, &T) : nullptr);
    qv::py::Ref a2(a1 ? new_array(c, &P) : nullptr);
    qv::py::Ref a3(a2 ? new_array(c * n, &x) : nullptr);
    qv::py::Ref a4(a3 ? new_array(c * n, &y) : nullptr);
    qv::py::Ref a5(a4 ? new_array(c, &rl) : nullptr);
    qv::py::Ref a6(a5 ? new_array(c, &rv) : nullptr);
    if (!a6) return nullptr;
    try {
        Batch<Mixture> batch(*model, count, threads);
        Py_BEGIN_ALLOW_THREADS batch.run([&](Mixture& m, std::size_t k) {
            const std::size_t v = k * static_cast<std::size_t>(n);
            const Result<SaturationPoint> r = saturation_point(m, kind, cs.data() + v, vs[k], by_p, m.estimates);
            const double nan = std::nan("");
            if (r) {
                const SaturationPoint& s = r.value();
                // A saturation point always has two phases, liquid and vapour, so success is
                // status 2.
                status[k] = 2.0;
                T[k] = s.T;
                P[k] = s.p;
                rl[k] = s.rho_liquid;
                rv[k] = s.rho_vapour;
                for (int i = 0; i < n; ++i) {
                    x[v + static_cast<std::size_t>(i)] = s.x[i];
                    y[v + static_cast<std::size_t>(i)] = s.y[i];
                }
            } else {
                status[k] = 0.0;
                T[k] = P[k] = rl[k] = rv[k] = nan;
                for (int i = 0; i < n; ++i) x[v + static_cast<std::size_t>(i)] = y[v + static_cast<std::size_t>(i)] = nan;
            }
        });
        Py_END_ALLOW_THREADS
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return PyTuple_Pack(7, a0.get(), a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get());
}

}  // namespace qv::mix::py
