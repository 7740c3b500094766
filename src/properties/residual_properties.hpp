#pragma once
// What follows directly from the members at the settled state or at given arguments, for every
// fluid: pressure, residual caloric properties, ln phi and pressure derivatives.

#include <cmath>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/jet.hpp"
#include "solvers/density_solver.hpp"

namespace qv {

template <class Model>
void td_unchecked(Model& model, double temp, double dens) {
    model.state.temp = temp;
    model.state.rho_num = dens * MOL_M3_TO_NUM;
    model.state.single_phase = true;
}

// The single-phase getters fail in a two-phase state.
template <class Model>
Result<double> get_T(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    return model.state.temp;
}

template <class Model>
Result<double> get_rho(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    return model.state.rho_num / MOL_M3_TO_NUM;
}

template <class Model>
Result<double> get_p(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    return pressure(model, model.state.temp, model.state.rho_num);
}

// R T (t0d0 + t1d0), J/mol: -T times the residual molar entropy.
template <class Model>
Result<double> s_res(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    const double T = model.state.temp, rho = model.state.rho_num;
    const auto j = model.template members<Jet<0, 0>>(T, rho);
    return R_GAS * T * (j.scaled(0, 0) + j.scaled(1, 0));
}

template <class Model>
Result<double> u_res(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    const double T = model.state.temp, rho = model.state.rho_num;
    return -R_GAS * T * model.t1d0(T, rho);
}

template <class Model>
Result<double> h_res(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    const double T = model.state.temp, rho = model.state.rho_num;
    const auto j = model.template members<Jet<1, 0>>(T, rho);
    return R_GAS * T * (j.scaled(0, 1) - j.scaled(1, 0));
}

template <class Model>
Result<double> cv_res(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    const double T = model.state.temp, rho = model.state.rho_num;
    return -R_GAS * (2.0 * model.t1d0(T, rho) + model.t2d0(T, rho));
}

template <class Model>
Result<double> cp_res(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    const double T = model.state.temp, rho = model.state.rho_num;
    const auto j = model.template members<Jet<2, 1, 0>>(T, rho);
    const double z1 = j.scaled(0, 1), z2 = j.scaled(0, 2);
    const double y0 = j.scaled(1, 0), y1 = j.scaled(1, 1), x0 = j.scaled(2, 0);
    const double n = 1.0 + z1 + y1;
    return R_GAS * (n * n / (1.0 + 2.0 * z1 + z2) - 1.0 - 2.0 * y0 - x0);
}

template <class Model>
double calc_lnphi(Model& model, double temp, double rho_num) {
    return ln_phi(model, temp, rho_num);
}

// The pressure derivatives take their members from one evaluation each, without the value.

// d3p/drho3, Pa Å⁹.
template <class Model>
double calc_p_t0d3(Model& model, double T, double rho) {
    const auto j = model.template members<WithoutValue<Jet<4>>>(T, rho);
    return K_PRESSURE * T / (rho * rho) * (6.0 * j.scaled(0, 2) + 6.0 * j.scaled(0, 3) + j.scaled(0, 4));
}

// T d2p/dT drho, Pa Å³.
template <class Model>
double calc_p_t1d1(Model& model, double T, double rho) {
    const auto j = model.template members<WithoutValue<Jet<2, 2>>>(T, rho);
    return K_PRESSURE * T * (1.0 + 2.0 * j.scaled(0, 1) + j.scaled(0, 2) + 2.0 * j.scaled(1, 1) + j.scaled(1, 2));
}

// T d3p/dT drho2, Pa Å⁶.
template <class Model>
double calc_p_t1d2(Model& model, double T, double rho) {
    const auto j = model.template members<WithoutValue<Jet<3, 3>>>(T, rho);
    return K_PRESSURE * T / rho *
           (2.0 * j.scaled(0, 1) + 4.0 * j.scaled(0, 2) + j.scaled(0, 3) + 2.0 * j.scaled(1, 1) + 4.0 * j.scaled(1, 2) +
            j.scaled(1, 3));
}

// ---- saturation getters: only in the two-phase state ----

template <class Model>
Result<double> get_T_s(Model& model) {
    if (model.state.single_phase) return EosError::OnlyInDoublePhase;
    return model.state.temp;
}

// The mean of the pressures of the two stored phases, evaluated afresh.
template <class Model>
double saturation_pressure(Model& model) {
    const double T = model.state.temp;
    return 0.5 * pressure(model, T, model.state.rho_l_num) + 0.5 * pressure(model, T, model.state.rho_v_num);
}

template <class Model>
Result<double> get_p_s(Model& model) {
    if (model.state.single_phase) return EosError::OnlyInDoublePhase;
    return saturation_pressure(model);
}

template <class Model>
Result<double> get_rho_v(Model& model) {
    if (model.state.single_phase) return EosError::OnlyInDoublePhase;
    return model.state.rho_v_num / MOL_M3_TO_NUM;
}

template <class Model>
Result<double> get_rho_l(Model& model) {
    if (model.state.single_phase) return EosError::OnlyInDoublePhase;
    return model.state.rho_l_num / MOL_M3_TO_NUM;
}

}  // namespace qv
