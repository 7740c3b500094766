#pragma once
// The records of single results, State and FugacityDerivatives: named, immutable sequences
// made in C (struct sequences), so that a call that returns one pays no Python frame for it.
// Their field names and docs come from the tables of the properties (state.hpp) and below; the
// Python package exports the types as quorvanel_mix.State and quorvanel_mix.FugacityDerivatives.

#include "binding/python.hpp"
#include "mix/model/mixture.hpp"

namespace qv::mix::py {

// Creates the two types once per process; false with the error set on failure.
bool make_record_types();
PyTypeObject* state_type();
PyTypeObject* fugacity_type();

// A State from a row of state_row() and ln phi at the model's composition; the totals that the
// model cannot give (no ideal-gas heat capacities or molar masses) are None.
PyObject* make_state(const Mixture& model, const double* row, const double* ln_phi);

// A FugacityDerivatives: rho in mol/m3 and the arrays of fugacity_at().
PyObject* make_fugacity(int n, double rho, const double* ln_phi, const double* d_ln_phi_dT, const double* d_ln_phi_dp,
                        const double* d_ln_phi_dn);

}  // namespace qv::mix::py
