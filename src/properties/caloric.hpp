#pragma once
// Properties that need the ideal-gas heat capacity: cv, cp and the speed of sound.

#include <cmath>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/jet.hpp"
#include "model/terms/aly_lee.hpp"

namespace qv {

template <class Model>
void set_aly_lee_cp0(Model& model, double B, double C, double D, double E, double F) {
    model.cp0 = AlyLeeParams::from_cp0(B, C, D, E, F);
}

template <class Model>
double cv_at(Model& model, double T, double rho) {
    return R_GAS * (model.cp0.cv0_reduced(T) - 2.0 * model.t1d0(T, rho) - model.t2d0(T, rho));
}

// cp and w use t0d1, t0d2, t1d0, t1d1 and t2d0, taken from one evaluation.
template <class Model>
double cp_at(Model& model, double T, double rho) {
    const auto j = model.template members<Jet<2, 1, 0>>(T, rho);
    const double z1 = j.scaled(0, 1), z2 = j.scaled(0, 2);
    const double y0 = j.scaled(1, 0), y1 = j.scaled(1, 1), x0 = j.scaled(2, 0);
    const double n = 1.0 + z1 + y1;
    return R_GAS * ((model.cp0.cv0_reduced(T) + 1.0) + (-1.0 - 2.0 * y0 - x0 + n * n / (1.0 + 2.0 * z1 + z2)));
}

template <class Model>
double w_at(Model& model, double T, double rho, double molar_mass) {
    const auto j = model.template members<Jet<2, 1, 0>>(T, rho);
    const double z1 = j.scaled(0, 1), z2 = j.scaled(0, 2);
    const double y0 = j.scaled(1, 0), y1 = j.scaled(1, 1), x0 = j.scaled(2, 0);
    const double n = 1.0 + z1 + y1;
    const double cv_r = model.cp0.cv0_reduced(T) - 2.0 * y0 - x0;
    return std::sqrt(R_GAS * T * (1.0 + 2.0 * z1 + z2 + n * n / cv_r) / molar_mass);
}

template <class Model>
Result<double> get_cv(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    return cv_at(model, model.state.temp, model.state.rho_num);
}

template <class Model>
Result<double> get_cp(Model& model) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    return cp_at(model, model.state.temp, model.state.rho_num);
}

template <class Model>
Result<double> get_w(Model& model, double molar_mass) {
    if (!model.state.single_phase) return EosError::OnlyInSinglePhase;
    return w_at(model, model.state.temp, model.state.rho_num, molar_mass);
}

}  // namespace qv
