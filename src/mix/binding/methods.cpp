// The methods of the native mixture type: one function per method, then the table.

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mix/batch.hpp"
#include "mix/binding/arguments.hpp"
#include "mix/binding/arrays.hpp"
#include "mix/binding/equilibria.hpp"
#include "mix/binding/native.hpp"
#include "mix/binding/records.hpp"
#include "mix/properties/density.hpp"
#include "mix/properties/fugacity.hpp"
#include "mix/properties/state.hpp"

namespace qv::mix::py {

namespace {

// Every method in the table below takes the vectorcall form (self, args, nargs, kwnames), and this
// flag pair is what tells Python to pass it.
constexpr int METH = METH_FASTCALL | METH_KEYWORDS;

// ---- helpers ----

// n floats from a sequence (n < 0: any length).
bool float_list(PyObject* obj, const char* name, Py_ssize_t n, std::vector<double>& out) {
    // Any sequence is accepted, so lists, tuples and one-dimensional arrays all convert. A
    // non-sequence raises TypeError naming the argument and the type it got.
    if (!PySequence_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "%s: expected a sequence of floats, got %s", name, qv::py::type_name(obj).c_str());
        return false;
    }
    // PySequence_Size returns -1 with an exception already set, so returning false here passes
    // that error on.
    const Py_ssize_t len = PySequence_Size(obj);
    if (len < 0) return false;
    // The length check comes before any item is read. For example, kij for n = 3 must have exactly
    // 9 values.
    if (n >= 0 && len != n) {
        value_error(name, "expected " + std::to_string(n) + " values, got " + std::to_string(len));
        return false;
    }
    // out is resized to the sequence length and every slot is overwritten, so earlier contents
    // never survive a successful call.
    out.resize(static_cast<std::size_t>(len));
    for (Py_ssize_t i = 0; i < len; ++i) {
        Ref it(PySequence_GetItem(obj, i));
        if (!it) return false;
        // PyFloat_AsDouble signals failure with -1.0 plus a pending exception. A genuine -1.0 is
        // told apart by PyErr_Occurred, and the error is then wrapped with the argument name.
        const double v = PyFloat_AsDouble(it.get());
        if (v == -1.0 && PyErr_Occurred()) {
            qv::py::wrap_argument_error(name);
            return false;
        }
        out[static_cast<std::size_t>(i)] = v;
    }
    return true;
}

// Checks every element with the predicate and reports the first failing index. An empty vector
// passes, which lets an omitted molar_mass or ideal_gas_cp through. For m = [1.0, 0.0] with
// positive_finite, the message ends "got m[1] = " and the shown value.
bool all(const std::vector<double>& v, const char* name, const char* what, bool (*ok)(double)) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!ok(v[i])) {
            value_error(name, std::string("every value must be ") + what + ", got " + name + "[" + std::to_string(i) +
                                  "] = " + show(v[i]));
            return false;
        }
    return true;
}
// NaN and infinities fail all three predicates because isfinite is tested first.
bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }
bool non_negative_finite(double v) { return std::isfinite(v) && v >= 0.0; }
bool finite(double v) { return std::isfinite(v); }

// Sets the module's SolverError with T and p in the message and returns nullptr, so a method can
// end with return no_root(T, p).
PyObject* no_root(double T, double p) {
    const std::string msg = "no density root found at T = " + show(T) + " K, p = " + show(p) + " Pa";
    PyErr_SetString(solver_error(), msg.c_str());
    return nullptr;
}

// ---- construction ----

PyObject* build(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("MixtureCore._build()",
                      {"m", "sigma", "epsilon_k", "kij", "scheme", "kappa_ab", "epsilon_ab", "cross", "dipole",
                       "quadrupole", "molar_mass", "ideal_gas_cp"},
                      12, args, nargs, kwnames);
    if (!a) return nullptr;
    Parameters p;
    std::vector<double> scheme, cross, cp;
    // m is read first with any length, and its length becomes the component count n that every
    // other list is checked against.
    if (!float_list(a.get(0), "m", -1, p.m)) return nullptr;
    const Py_ssize_t n = static_cast<Py_ssize_t>(p.m.size());
    // The count is bounded by kMaxComponents because the single-state methods below keep
    // compositions and outputs in fixed arrays of that size.
    if (n < 1 || n > kMaxComponents) {
        value_error("m", "a mixture has 1 to " + std::to_string(kMaxComponents) + " components, got " + std::to_string(n));
        return nullptr;
    }
    p.n = static_cast<int>(n);
    // Per-component lists must have n values, kij must have n x n in row-major order, and cross
    // may have any length. A failure in one stops the chain at that argument.
    if (!float_list(a.get(1), "sigma", n, p.sigma) || !float_list(a.get(2), "epsilon_k", n, p.epsilon) ||
        !float_list(a.get(3), "kij", n * n, p.kij) || !float_list(a.get(4), "scheme", n, scheme) ||
        !float_list(a.get(5), "kappa_ab", n, p.kappa_ab) || !float_list(a.get(6), "epsilon_ab", n, p.epsilon_ab) ||
        !float_list(a.get(7), "cross", -1, cross) || !float_list(a.get(8), "dipole", n, p.dipole) ||
        !float_list(a.get(9), "quadrupole", n, p.quadrupole))
        return nullptr;
    // molar_mass and ideal_gas_cp may be None, which leaves their vectors empty. ideal_gas_cp
    // holds five coefficients per component, so 5 * n values.
    if (a.get(10) != Py_None && !float_list(a.get(10), "molar_mass", n, p.molar_mass)) return nullptr;
    if (a.get(11) != Py_None && !float_list(a.get(11), "ideal_gas_cp", 5 * n, cp)) return nullptr;
    // Range checks run only after all lengths are known to be right.
    if (!all(p.m, "m", "finite and positive", positive_finite) ||
        !all(p.sigma, "sigma", "finite and positive", positive_finite) ||
        !all(p.epsilon, "epsilon_k", "finite and positive", positive_finite) ||
        !all(p.kij, "kij", "finite", finite) || !all(p.kappa_ab, "kappa_ab", "finite and >= 0", non_negative_finite) ||
        !all(p.epsilon_ab, "epsilon_ab", "finite and >= 0", non_negative_finite) ||
        !all(p.dipole, "dipole", "finite", finite) || !all(p.quadrupole, "quadrupole", "finite", finite) ||
        !all(p.molar_mass, "molar_mass", "finite and positive", positive_finite) ||
        !all(cp, "ideal_gas_cp", "finite", finite))
        return nullptr;
    // The whole matrix is scanned, so each off-diagonal pair is compared twice. For n = 2, kij =
    // [0, 0.1, 0.1, 0] passes, while [0, 0.1, 0.2, 0] fails at i = 0, j = 1, and a nonzero
    // diagonal entry fails at i == j.
    for (int i = 0; i < p.n; ++i)
        for (int j = 0; j < p.n; ++j) {
            const double kij = p.kij[static_cast<std::size_t>(i * p.n + j)];
            if ((i == j && kij != 0.0) || kij != p.kij[static_cast<std::size_t>(j * p.n + i)]) {
                value_error("kij", "the matrix must be symmetric with a zero diagonal");
                return nullptr;
            }
        }
    // Scheme codes arrive as floats and must be exactly one of the integers 0 to 4 before the cast
    // to AssocScheme, so 2.5 or NaN is rejected.
    for (int i = 0; i < p.n; ++i) {
        const double s = scheme[static_cast<std::size_t>(i)];
        if (!(s == 0.0 || s == 1.0 || s == 2.0 || s == 3.0 || s == 4.0)) {
            value_error("scheme", "unknown scheme code " + show(s));
            return nullptr;
        }
        p.scheme.push_back(static_cast<AssocScheme>(static_cast<int>(s)));
        // A component may carry a dipole or a quadrupole, but not both nonzero.
        if (p.dipole[static_cast<std::size_t>(i)] != 0.0 && p.quadrupole[static_cast<std::size_t>(i)] != 0.0) {
            value_error("dipole", "component " + std::to_string(i) + " has a dipole and a quadrupole; give it one of them");
            return nullptr;
        }
    }
    // cross is a flat list of (i, j, kappa_ab, epsilon_ab) groups. For n = 3, [0, 2, 0.03, 1500]
    // gives one pair between components 0 and 2.
    if (cross.size() % 4 != 0) {
        value_error("cross", "expected groups of four values (i, j, kappa_ab, epsilon_ab)");
        return nullptr;
    }
    for (std::size_t k = 0; k < cross.size(); k += 4) {
        const double i = cross[k], j = cross[k + 1];
        // Indices must be whole numbers in [0, n) and must differ. The test is negated, so any
        // comparison that comes out false rejects the group, and NaN, failing every comparison, is
        // rejected too.
        if (!(i >= 0 && i < p.n && j >= 0 && j < p.n && i != j && i == std::floor(i) && j == std::floor(j)) ||
            !non_negative_finite(cross[k + 2]) || !non_negative_finite(cross[k + 3])) {
            value_error("cross", "a pair is two different component indices with kappa_ab >= 0 and epsilon_ab >= 0");
            return nullptr;
        }
        p.cross.push_back(CrossAssociation{static_cast<int>(i), static_cast<int>(j), cross[k + 2], cross[k + 3]});
    }
    // cp has either 0 or 5 * n values, so this loop adds either nothing or one AlyLee per
    // component, in order.
    for (std::size_t k = 0; k < cp.size(); k += 5) p.ideal_gas_cp.push_back(AlyLee{cp[k], cp[k + 1], cp[k + 2], cp[k + 3], cp[k + 4]});
    // The new model is built before the old one is touched, so any failed check or allocation
    // above leaves the previous model in place.
    Mixture* model = nullptr;
    try {
        model = new Mixture(std::move(p));
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    auto* obj = reinterpret_cast<MixtureObject*>(self);
    // Deleting a null model is harmless on the first build; on a rebuild the old model is
    // replaced.
    delete obj->model;
    obj->model = model;
    Py_RETURN_NONE;
}

// ---- single states ----

// (T, rho, x): the model at composition x, rho as a number density; nullptr on bad input.
Mixture* at_density(PyObject* self, const Arguments& a, double& T, double& rho) {
    // model_of sets a RuntimeError when _build has not run yet.
    Mixture* model = model_of(self);
    if (!model) return nullptr;
    double x[kMaxComponents];
    double rho_molar;
    // The density must be non-negative, so rho = 0 is accepted. x is checked against the model's
    // component count.
    if (!a.temperature(0, T) || !a.non_negative(1, rho_molar) || !a.fractions(2, model->components(), x)) return nullptr;
    // Converts the molar density to the number density the model works in; density() and the
    // batches divide by the same factor to go back.
    rho = rho_molar * MOL_M3_TO_NUM;
    // The composition is stored in the shared model, so each call sets it afresh before
    // evaluating.
    model->set_composition(x);
    return model;
}

// (T, p, x, phase): the model at composition x and the density of the phase (number density,
// NaN when no root is found).
Mixture* at_pressure(PyObject* self, const Arguments& a, double& T, double& p, double& rho, Phase& phase) {
    Mixture* model = model_of(self);
    if (!model) return nullptr;
    double x[kMaxComponents];
    if (!a.temperature(0, T) || !a.positive(1, p) || !a.fractions(2, model->components(), x) ||
        !a.phase(3, phase, Phase::stable))
        return nullptr;
    model->set_composition(x);
    // density_of_phase picks the root for the phase. The polish step runs only on a finite root,
    // so NaN passes through for the caller to turn into SolverError.
    rho = density_of_phase(*model, T, p, phase);
    if (std::isfinite(rho)) rho = polish_dilute_root(*model, T, p, rho);
    return model;
}

PyObject* pressure(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.pressure()", {"T", "rho", "x"}, 3, args, nargs, kwnames);
    double T, rho;
    Mixture* model = a ? at_density(self, a, T, rho) : nullptr;
    if (!model) return nullptr;
    return PyFloat_FromDouble(qv::pressure(*model, T, rho));
}

PyObject* compressibility(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.compressibility()", {"T", "rho", "x"}, 3, args, nargs, kwnames);
    double T, rho;
    Mixture* model = a ? at_density(self, a, T, rho) : nullptr;
    if (!model) return nullptr;
    // The ideal-gas part of Z is 1; the term added comes from the model's first-order Jet at (T,
    // rho).
    return PyFloat_FromDouble(1.0 + model->members<WithoutValue<Jet<1>>>(T, rho).scaled(0, 1));
}

PyObject* ln_phi(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.ln_phi()", {"T", "rho", "x"}, 3, args, nargs, kwnames);
    double T, rho;
    Mixture* model = a ? at_density(self, a, T, rho) : nullptr;
    if (!model) return nullptr;
    double out[kMaxComponents];
    PhaseOutputs o;
    o.ln_phi = out;
    // Only ln_phi is requested. The pressure is given as 0.0 because the state is fixed by
    // density, the same value state() and _states() pass for density inputs.
    fugacity_at(*model, T, rho, 0.0, o);
    return array_of(out, model->components());
}

PyObject* density(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.density()", {"T", "p", "x", "phase"}, 3, args, nargs, kwnames);
    double T, p, rho;
    Phase phase;
    Mixture* model = a ? at_pressure(self, a, T, p, rho, phase) : nullptr;
    if (!model) return nullptr;
    if (!std::isfinite(rho)) return no_root(T, p);
    // Converts the number density back to mol/m3.
    return PyFloat_FromDouble(rho / MOL_M3_TO_NUM);
}

PyObject* state(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.state()", {"T", "x", "rho", "p", "phase"}, 2, args, nargs, kwnames, 1);
    if (!a) return nullptr;
    Mixture* model = model_of(self);
    if (!model) return nullptr;
    // Exactly one of rho and p must be given. The test compares "rho missing" with "p missing", so
    // both missing or both present make the two sides equal and raise TypeError.
    if ((a.get(2) == nullptr || a.get(2) == Py_None) == (a.get(3) == nullptr || a.get(3) == Py_None)) {
        PyErr_SetString(PyExc_TypeError, "Mixture.state() takes exactly one of rho (mol/m3) and p (Pa)");
        return nullptr;
    }
    // v holds whichever of p and rho was given, and its check differs: a pressure must be
    // positive, a density only non-negative.
    const bool by_pressure = a.get(3) != nullptr && a.get(3) != Py_None;
    double T, v, x[kMaxComponents];
    Phase phase;
    if (!a.temperature(0, T) || !a.fractions(1, model->components(), x) ||
        !(by_pressure ? a.positive(3, v) : a.non_negative(2, v)) || !a.phase(4, phase, Phase::stable))
        return nullptr;
    model->set_composition(x);
    // By pressure, the root is solved and polished as in at_pressure; by density, the value is
    // just converted.
    double rho = by_pressure ? density_of_phase(*model, T, v, phase) : v * MOL_M3_TO_NUM;
    if (by_pressure && std::isfinite(rho)) rho = polish_dilute_root(*model, T, v, rho);
    if (!std::isfinite(rho)) return no_root(T, v);
    double row[STATE_FIELD_COUNT], lp[kMaxComponents];
    // The pressure passed is the given one when known, and 0.0 otherwise.
    state_row(*model, T, rho, row, lp, by_pressure ? v : 0.0);
    return make_state(*model, row, lp);
}

PyObject* ln_phi_derivatives(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture.ln_phi_derivatives()", {"T", "p", "x", "phase"}, 3, args, nargs, kwnames);
    double T, p, rho;
    Phase phase;
    Mixture* model = a ? at_pressure(self, a, T, p, rho, phase) : nullptr;
    if (!model) return nullptr;
    if (!std::isfinite(rho)) return no_root(T, p);
    const int n = model->components();
    double lp[kMaxComponents], dt[kMaxComponents], dp[kMaxComponents], dn[kMaxComponents * kMaxComponents];
    // The PhaseOutputs members are in the order ln_phi, d/dn, d/dT, d/dp, so dn comes second here
    // even though it is last in make_fugacity.
    fugacity_at(*model, T, rho, p, PhaseOutputs{lp, dn, dt, dp});
    // dn holds n x n values, and make_fugacity receives the density back in mol/m3.
    return make_fugacity(n, rho / MOL_M3_TO_NUM, lp, dt, dp, dn);
}

// ---- batches ----

// The inputs of a batch: count states, temperatures and a second variable (density in mol/m3
// or pressure in Pa) per state, and count x n mole fractions, as bytes of float64 arrays the
// Python layer has broadcast; checked here before any work starts.
struct BatchInputs {
    // T and v hold count values each, and x holds count x n fractions with row k starting at x[k *
    // n]. For count = 3 and n = 2, x has 6 values and row 1 is x[2..3].
    std::vector<double> T, v, x;
    // Set from the length of T, which fixes the lengths required of v and x.
    std::size_t count = 0;
};

// Validates every row before any state is computed, stopping at the first bad row and naming it in
// the message. The name used for v follows by_pressure.
bool batch_inputs(const Arguments& a, const Mixture& model, bool by_pressure, BatchInputs& in) {
    const int n = model.components();
    if (!doubles_of(a.get(0), "T", -1, in.T)) return false;
    in.count = in.T.size();
    const Py_ssize_t count = static_cast<Py_ssize_t>(in.count);
    if (!doubles_of(a.get(1), by_pressure ? "p" : "rho", count, in.v) || !doubles_of(a.get(2), "x", count * n, in.x))
        return false;
    for (std::size_t k = 0; k < in.count; ++k) {
        if (!(std::isfinite(in.T[k]) && in.T[k] > 0.0)) {
            value_error("T", "temperatures must be finite and positive (K), got " + show(in.T[k]) + " in row " + std::to_string(k));
            return false;
        }
        const double v = in.v[k];
        // Same rule as the single-state methods: pressures must be positive, while densities may
        // be zero.
        if (!(std::isfinite(v) && (by_pressure ? v > 0.0 : v >= 0.0))) {
            value_error(by_pressure ? "p" : "rho",
                        std::string("must be finite and ") + (by_pressure ? "positive" : "non-negative") + ", got " +
                            show(v) + " in row " + std::to_string(k));
            return false;
        }
        // The fractions of row k are checked in place inside the flat x array, with k passed for
        // the error message.
        if (!check_fractions("x", in.x.data() + k * static_cast<std::size_t>(n), n, static_cast<long>(k))) return false;
    }
    return true;
}

// States of many (T, rho or p, x) on several threads: (rows, ln_phi), float64 arrays of count x
// fields and count x n; a state without a density root is a row of NaN.
PyObject* states(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture._states()", {"T", "v", "x", "by_pressure", "phase", "threads"}, 4, args, nargs, kwnames);
    if (!a) return nullptr;
    Mixture* model = model_of(self);
    if (!model) return nullptr;
    // PyObject_IsTrue returns -1 on error, and this is checked before by_pressure is used as a
    // flag.
    const int by_pressure = PyObject_IsTrue(a.get(3));
    Phase phase;
    int threads;
    BatchInputs in;
    if (by_pressure < 0 || !a.phase(4, phase, Phase::stable) || !a.threads(5, threads) ||
        !batch_inputs(a, *model, by_pressure, in))
        return nullptr;
    const int n = model->components();
    double *rows = nullptr, *lp = nullptr;
    // Output arrays are allocated before the threads start. Each allocation is tried only if the
    // previous one succeeded, so one null check covers both.
    Ref rows_a(new_array(static_cast<Py_ssize_t>(in.count) * STATE_FIELD_COUNT, &rows));
    Ref lp_a(rows_a ? new_array(static_cast<Py_ssize_t>(in.count) * n, &lp) : nullptr);
    if (!lp_a) return nullptr;
    try {
        // Batch spreads the count indices over up to threads workers. Each call receives a Mixture
        // m from the batch and uses it instead of model, since the composition is set per state.
        Batch<Mixture> batch(*model, in.count, threads);
        // The interpreter lock is released for the whole run, so the lambda only reads the input
        // vectors and writes through the raw output pointers. Call k writes only its own slices,
        // so workers never overlap.
        Py_BEGIN_ALLOW_THREADS batch.run([&](Mixture& m, std::size_t k) {
            double* row = rows + k * STATE_FIELD_COUNT;
            double* phi = lp + k * static_cast<std::size_t>(n);
            m.set_composition(in.x.data() + k * static_cast<std::size_t>(n));
            const double T = in.T[k];
            double rho = by_pressure ? density_of_phase(m, T, in.v[k], phase) : in.v[k] * MOL_M3_TO_NUM;
            if (by_pressure && std::isfinite(rho)) rho = polish_dilute_root(m, T, in.v[k], rho);
            if (std::isfinite(rho)) {
                state_row(m, T, rho, row, phi, by_pressure ? in.v[k] : 0.0);
            } else {
                // A state without a density root fills its row and its ln phi with NaN instead of
                // failing the batch.
                for (int f = 0; f < STATE_FIELD_COUNT; ++f) row[f] = std::nan("");
                for (int i = 0; i < n; ++i) phi[i] = std::nan("");
            }
        });
        Py_END_ALLOW_THREADS
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // PyTuple_Pack adds its own references to the arrays, so the tuple keeps them after the Refs
    // go out of scope.
    return PyTuple_Pack(2, rows_a.get(), lp_a.get());
}

// ln phi and its derivatives of many phases at (T, p, x) on several threads: (rho, ln_phi,
// d_ln_phi_dT, d_ln_phi_dp, d_ln_phi_dn) as arrays of count, count x n (three) and count x n x n.
PyObject* ln_phi_derivatives_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Arguments a("Mixture._ln_phi_derivatives_many()", {"T", "p", "x", "phase", "threads"}, 3, args, nargs,
                      kwnames);
    if (!a) return nullptr;
    Mixture* model = model_of(self);
    if (!model) return nullptr;
    Phase phase;
    int threads;
    BatchInputs in;
    // The second variable is always a pressure here, so batch_inputs is called with by_pressure
    // true.
    if (!a.phase(3, phase, Phase::stable) || !a.threads(4, threads) || !batch_inputs(a, *model, true, in)) return nullptr;
    const int n = model->components();
    const Py_ssize_t count = static_cast<Py_ssize_t>(in.count);
    double *rho = nullptr, *lp = nullptr, *dt = nullptr, *dp = nullptr, *dn = nullptr;
    // The five arrays are chained as in _states: each allocation is tried only if the one before
    // succeeded, so a null a4 means one of them failed.
    Ref a0(new_array(count, &rho));
    Ref a1(a0 ? new_array(count * n, &lp) : nullptr);
    Ref a2(a1 ? new_array(count * n, &dt) : nullptr);
    Ref a3(a2 ? new_array(count * n, &dp) : nullptr);
    Ref a4(a3 ? new_array(count * n * n, &dn) : nullptr);
    if (!a4) return nullptr;
    try {
        Batch<Mixture> batch(*model, in.count, threads);
        Py_BEGIN_ALLOW_THREADS batch.run([&](Mixture& m, std::size_t k) {
            // v is the offset of row k in the count x n arrays. dn rows are n x n long, so dn's
            // offset is v * n = k * n * n.
            const std::size_t v = k * static_cast<std::size_t>(n);
            PhaseRequest request{in.T[k], in.v[k], in.x.data() + v,
                                 phase == Phase::vapour ? Root::vapour : Root::liquid};
            PhaseOutputs out{lp + v, dn + v * static_cast<std::size_t>(n), dt + v, dp + v};
            double r;
            // The stable phase is found by stable_density and polished as on the single-state
            // path; fugacity_at runs only on a finite density.
            if (phase == Phase::stable) {
                m.set_composition(request.x);
                r = stable_density(m, request.T, request.p);
                if (std::isfinite(r)) {
                    r = polish_dilute_root(m, request.T, request.p, r);
                    fugacity_at(m, request.T, r, request.p, out);
                }
            } else {
                const Result<double> got = m.phase(request, out);
                // The density from m.phase is scaled by MOL_M3_TO_NUM to match the stable branch
                // before the shared division below. A failed result becomes NaN.
                r = got ? got.value() * MOL_M3_TO_NUM : std::nan("");
            }
            rho[k] = r / MOL_M3_TO_NUM;
            // When no density was found, the outputs may be unwritten or partly written, so every
            // value of the row is set to NaN.
            if (!std::isfinite(r)) {
                for (int i = 0; i < n; ++i) lp[v + static_cast<std::size_t>(i)] = dt[v + static_cast<std::size_t>(i)] =
                    dp[v + static_cast<std::size_t>(i)] = std::nan("");
                for (int i = 0; i < n * n; ++i) dn[v * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = std::nan("");
            }
        });
        Py_END_ALLOW_THREADS
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return PyTuple_Pack(5, a0.get(), a1.get(), a2.get(), a3.get(), a4.get());
}

// ---- the table ----

PyMethodDef methods[] = {
    {"_build", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(build)), METH,
     "_build($self, m, sigma, epsilon_k, kij, scheme, kappa_ab, epsilon_ab, cross, dipole, quadrupole, molar_mass, "
     "ideal_gas_cp)\n--\n\nBuilds the model from checked, flattened parameters (quorvanel_mix.Mixture does this)."},
    {"pressure", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pressure)), METH,
     "pressure($self, T, rho, x)\n--\n\nPressure in Pa at temperature T (K), molar density rho (mol/m3) and mole fractions x."},
    {"compressibility", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(compressibility)), METH,
     "compressibility($self, T, rho, x)\n--\n\nCompressibility factor Z = p/(rho R T) at T (K), rho (mol/m3), x."},
    {"ln_phi", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ln_phi)), METH,
     "ln_phi($self, T, rho, x)\n--\n\nln of the fugacity coefficient of each component (ndarray (N,)) at T (K), rho "
     "(mol/m3), x."},
    {"density", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(density)), METH,
     "density($self, T, p, x, phase='stable')\n--\n\nMolar density in mol/m3 at T (K), p (Pa) and mole fractions x: the "
     "liquid-like root ('liquid'), the vapour-like root ('vapour'), or the one of lower Gibbs energy ('stable'). "
     "Where only one root exists every phase gives it. Raises SolverError when no root is found."},
    {"state", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(state)), METH,
     "state($self, T, *, x, rho=None, p=None, phase='stable')\n--\n\nThe properties of one phase (a State) at temperature T "
     "(K) and mole fractions x, given either the molar density rho (mol/m3) or the pressure p (Pa); at a pressure, "
     "phase picks the root: 'liquid', 'vapour' or 'stable' (the lower Gibbs energy). Raises SolverError when no "
     "density root is found."},
    {"ln_phi_derivatives", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ln_phi_derivatives)), METH,
     "ln_phi_derivatives($self, T, p, x, phase='stable')\n--\n\nln phi of one phase at T (K), p (Pa) and x with its "
     "derivatives in T, p and the mole numbers (a FugacityDerivatives). Raises SolverError when no density root is "
     "found."},
    {"_states", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(states)), METH,
     "_states($self, T, v, x, by_pressure, phase='stable', threads=None)\n--\n\nState fields and ln phi of many states."},
    {"_ln_phi_derivatives_many", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ln_phi_derivatives_many)),
     METH,
     "_ln_phi_derivatives_many($self, T, p, x, phase='stable', threads=None)\n--\n\nln phi and its derivatives of many "
     "phases."},
    {"_stability", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(stability_call)), METH,
     "_stability($self, T, p, z)\n--\n\nTangent-plane stability of z at T (K), p (Pa): (stable, tpd, trial, rho_trial, "
     "rho_feed)."},
    {"_flash", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(flash_call)), METH,
     "_flash($self, T, p, z)\n--\n\nTwo-phase flash at T (K), p (Pa), z: (phases, beta, x, y, rho_x, rho_y)."},
    {"_bubble_point", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(bubble_call)), METH,
     "_bubble_point($self, x, T=None, p=None)\n--\n\nBubble point of liquid x at T (K) or p (Pa): (T, p, x, y, "
     "rho_liquid, rho_vapour)."},
    {"_dew_point", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dew_call)), METH,
     "_dew_point($self, y, T=None, p=None)\n--\n\nDew point of vapour y at T (K) or p (Pa): (T, p, x, y, "
     "rho_liquid, rho_vapour)."},
    {"_flash_many", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(flash_many)), METH,
     "_flash_many($self, T, p, z, threads=None)\n--\n\nFlashes of many states: (status, beta, x, y, rho_x, rho_y)."},
    {"_saturation_many", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(saturation_many)), METH,
     "_saturation_many($self, kind, c, v, by_pressure, threads=None)\n--\n\nBubble or dew points of many states: "
     "(status, T, p, x, y, rho_liquid, rho_vapour)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Gives module.cpp the method table, which has static storage and ends with the all-null sentinel
// entry Python requires.
PyMethodDef* mixture_methods() { return methods; }

}  // namespace qv::mix::py
