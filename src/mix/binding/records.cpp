/*
 * Builds the State and FugacityDerivatives struct-sequence types once and fills them from native
 * results. make_record_types must have succeeded before make_state or make_fugacity runs, since
 * both create their record from the stored type pointers. Each filler converts values one by one,
 * hands each new reference to the record, and on any failed conversion returns nullptr while the
 * Ref frees the partly filled record.
 */
#include "mix/binding/records.hpp"

#include "mix/binding/arrays.hpp"
#include "mix/properties/state.hpp"

namespace qv::mix::py {

using qv::py::Ref;

namespace {

PyTypeObject* state_ = nullptr;
PyTypeObject* fugacity_ = nullptr;

// Room for the property fields, x, ln_phi and the null terminator; filled at run time because the
// names come from the STATE_FIELDS table.
PyStructSequence_Field state_fields[STATE_FIELD_COUNT + 3];
PyStructSequence_Field fugacity_fields[] = {
    {"rho", "molar density of the phase, mol/m3"},
    {"ln_phi", "ln of the fugacity coefficients, ndarray (N,)"},
    {"d_ln_phi_dT", "d ln phi_i/dT at constant p and composition, 1/K, ndarray (N,)"},
    {"d_ln_phi_dp", "d ln phi_i/dp at constant T and composition, 1/Pa, ndarray (N,)"},
    {"d_ln_phi_dn", "d ln phi_i/dn_j at constant T and p for 1 mol of the phase (n_j = x_j), 1/mol, ndarray (N, N); "
                    "symmetric, and sum_j x_j d ln phi_i/dn_j = 0"},
    {nullptr, nullptr},
};

PyStructSequence_Desc state_desc = {
    "quorvanel_mix.State",
    "One homogeneous phase at temperature, density and composition (SI units). Residual properties are "
    "relative to the ideal gas at the same temperature and density.",
    state_fields, STATE_FIELD_COUNT + 2};
PyStructSequence_Desc fugacity_desc = {
    "quorvanel_mix.FugacityDerivatives",
    "ln phi of one phase at (T, p, x) with the derivatives a Newton method or a fit needs.", fugacity_fields, 5};

// A new reference to v as a float, or None.
PyObject* float_or_none(double v, bool available) {
    if (!available) {
        Py_INCREF(Py_None);
        return Py_None;
    }
    return PyFloat_FromDouble(v);
}

}  // namespace

bool make_record_types() {
    // The early return keeps repeated calls cheap and the types unique per process.
    if (state_ && fugacity_) return true;
    for (int k = 0; k < STATE_FIELD_COUNT; ++k)
        state_fields[k] = PyStructSequence_Field{STATE_FIELDS[k].name, STATE_FIELDS[k].doc};
    state_fields[STATE_FIELD_COUNT] = PyStructSequence_Field{"x", "mole fractions, ndarray (N,)"};
    state_fields[STATE_FIELD_COUNT + 1] = PyStructSequence_Field{"ln_phi", "ln of the fugacity coefficients, ndarray (N,)"};
    state_fields[STATE_FIELD_COUNT + 2] = PyStructSequence_Field{nullptr, nullptr};
    // The guard keeps an already created State type when a previous call failed only on the
    // fugacity type.
    if (!state_) state_ = PyStructSequence_NewType(&state_desc);
    if (!state_) return false;
    if (!fugacity_) fugacity_ = PyStructSequence_NewType(&fugacity_desc);
    return fugacity_ != nullptr;
}

PyTypeObject* state_type() { return state_; }
PyTypeObject* fugacity_type() { return fugacity_; }

PyObject* make_state(const Mixture& model, const double* row, const double* ln_phi) {
    const Parameters& p = model.parameters();
    const int n = model.components();
    Ref s(PyStructSequence_New(state_));
    if (!s) return nullptr;
    for (int k = 0; k < STATE_FIELD_COUNT; ++k) {
        bool available = true;
        // Every field from F_CV onward needs ideal-gas heat capacities, and the speed of sound
        // also needs molar masses: a model with cp but no molar masses gives floats for those
        // fields but None for the speed of sound.
        if (k >= F_CV) available = p.has_ideal_gas_cp();
        if (k == F_SPEED_OF_SOUND) available = p.has_ideal_gas_cp() && p.has_molar_mass();
        PyObject* v = float_or_none(row[k], available);
        if (!v) return nullptr;
        // PyStructSequence_SetItem steals the reference, so v needs no release here.
        PyStructSequence_SetItem(s.get(), k, v);
    }
    PyObject* x = array_of(model.composition().data(), n);
    if (!x) return nullptr;
    PyStructSequence_SetItem(s.get(), STATE_FIELD_COUNT, x);
    PyObject* a = array_of(ln_phi, n);
    if (!a) return nullptr;
    PyStructSequence_SetItem(s.get(), STATE_FIELD_COUNT + 1, a);
    return s.release();
}

PyObject* make_fugacity(int n, double rho, const double* ln_phi, const double* d_ln_phi_dT, const double* d_ln_phi_dp,
                        const double* d_ln_phi_dn) {
    Ref s(PyStructSequence_New(fugacity_));
    if (!s) return nullptr;
    PyObject* items[5] = {PyFloat_FromDouble(rho), array_of(ln_phi, n), array_of(d_ln_phi_dT, n),
                          array_of(d_ln_phi_dp, n), nullptr};
    // The n by n derivatives come as one flat array, reshaped to (n, n): for n = 3, nine values
    // become a 3 x 3 array.
    Ref flat(array_of(d_ln_phi_dn, static_cast<Py_ssize_t>(n) * n));
    if (flat) items[4] = PyObject_CallMethod(flat.get(), "reshape", "(ii)", n, n);
    bool ok = true;
    // Successful items are still stored when another failed, so the record owns them and frees
    // them when the Ref drops it.
    for (int k = 0; k < 5; ++k) {
        if (!items[k]) {
            ok = false;
            continue;
        }
        PyStructSequence_SetItem(s.get(), k, items[k]);
    }
    return ok ? s.release() : nullptr;
}

}  // namespace qv::mix::py
