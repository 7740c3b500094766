#pragma once
// The properties of one phase at (T, rho) and the model's composition, as one row of numbers:
// the fields below, in this order, then ln phi of each component. The Python records read the
// names from `STATE_FIELDS`, so a new property is a new field here and a line in state_row().
//
// Residual properties are relative to the ideal gas at the same temperature and density (not
// the same pressure): a_res = R T t0d0, u_res = -R T t1d0, h_res = R T (t0d1 - t1d0),
// s_res = -R (t0d0 + t1d0), g_res = R T (t0d0 + t0d1). The totals cv, cp, h, s and the speed of
// sound need the ideal-gas heat capacities (and the speed of sound the molar masses); without
// them they are NaN.

#include <cmath>
#include <limits>

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "mix/properties/ideal_gas.hpp"

namespace qv::mix {

enum StateField : int {
    F_T,               // K
    F_RHO,             // mol/m3
    F_P,               // Pa
    F_Z,               // compressibility factor
    F_A_RES,           // J/mol
    F_U_RES,           // J/mol
    F_H_RES,           // J/mol
    F_S_RES,           // J/(mol K)
    F_G_RES,           // J/mol
    F_CV_RES,          // J/(mol K)
    F_CP_RES,          // J/(mol K)
    F_DP_DRHO,         // Pa m3/mol, at constant T and x
    F_DP_DT,           // Pa/K, at constant density and x
    F_CV,              // J/(mol K)
    F_CP,              // J/(mol K)
    F_H,               // J/mol
    F_S,               // J/(mol K)
    F_SPEED_OF_SOUND,  // m/s
    STATE_FIELD_COUNT
};

// Name and meaning (with the unit) of each field, in the order of StateField.
struct FieldInfo {
    const char* name;
    const char* doc;
};
inline constexpr FieldInfo STATE_FIELDS[STATE_FIELD_COUNT] = {
    {"T", "temperature, K"},
    {"rho", "molar density, mol/m3"},
    {"p", "pressure, Pa"},
    {"Z", "compressibility factor p/(rho R T)"},
    {"a_res", "residual molar Helmholtz energy, J/mol"},
    {"u_res", "residual molar internal energy, J/mol"},
    {"h_res", "residual molar enthalpy, J/mol"},
    {"s_res", "residual molar entropy, J/(mol K)"},
    {"g_res", "residual molar Gibbs energy a_res + p/rho - R T, J/mol (R T sum x_i ln phi_i is the one at "
              "the same T and p)"},
    {"cv_res", "residual isochoric heat capacity, J/(mol K)"},
    {"cp_res", "residual isobaric heat capacity, J/(mol K)"},
    {"dp_drho", "dp/drho at constant T and composition, Pa m3/mol"},
    {"dp_dT", "dp/dT at constant density and composition, Pa/K"},
    {"cv", "isochoric heat capacity, J/(mol K); None without ideal-gas heat capacities"},
    {"cp", "isobaric heat capacity, J/(mol K); None without ideal-gas heat capacities"},
    {"h", "molar enthalpy, J/mol, from the pure ideal gases at 298.15 K; None without ideal-gas heat "
          "capacities"},
    {"s", "molar entropy, J/(mol K), from the pure ideal gases at 298.15 K and 1 bar; None without ideal-gas "
          "heat capacities"},
    {"speed_of_sound", "speed of sound, m/s; None without ideal-gas heat capacities and molar masses"},
};

// Fills row[0..STATE_FIELD_COUNT) and ln_phi[0..n) at (T, rho) (rho in 1/Å³). For a state
// solved at a pressure p (else 0), ln phi is taken at that pressure, as fugacity_at does.
template <class Model>
void state_row(Model& model, double T, double rho, double* row, double* ln_phi, double p = 0.0) {
    const auto j = model.template members<Jet<2, 1, 0>>(T, rho);
    const double a = j.scaled(0, 0), z1 = j.scaled(0, 1), z2 = j.scaled(0, 2);
    const double y0 = j.scaled(1, 0), y1 = j.scaled(1, 1), x0 = j.scaled(2, 0);
    const double RT = R_GAS * T;
    const double rho_molar = rho / MOL_M3_TO_NUM;
    const double n = 1.0 + z1 + y1;
    const double d = 1.0 + 2.0 * z1 + z2;
    const double cv_res = -R_GAS * (2.0 * y0 + x0);
    row[F_T] = T;
    row[F_RHO] = rho_molar;
    row[F_P] = K_PRESSURE * T * rho * (1.0 + z1);
    row[F_Z] = 1.0 + z1;
    row[F_A_RES] = RT * a;
    row[F_U_RES] = -RT * y0;
    row[F_H_RES] = RT * (z1 - y0);
    row[F_S_RES] = -R_GAS * (a + y0);
    row[F_G_RES] = RT * (a + z1);
    row[F_CV_RES] = cv_res;
    row[F_CP_RES] = R_GAS * (n * n / d - 1.0) + cv_res;
    row[F_DP_DRHO] = RT * d;
    row[F_DP_DT] = R_GAS * rho_molar * n;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int f : {F_CV, F_CP, F_H, F_S, F_SPEED_OF_SOUND}) row[f] = nan;

    const auto& params = model.parameters();
    const auto& x = model.composition();
    const int nc = model.components();
    if (params.has_ideal_gas_cp()) {
        double cp0 = 0.0, h0 = 0.0, s0 = 0.0;
        for (int i = 0; i < nc; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            const IdealGasProperties ig = aly_lee(params.ideal_gas_cp[u], T);
            cp0 += x[u] * ig.cp;
            h0 += x[u] * ig.h;
            s0 += x[u] * ig.s;
            if (x[u] > 0.0) s0 -= R_GAS * x[u] * std::log(x[u]);
        }
        // The ideal gas at the same temperature and density has the pressure rho R T.
        s0 -= R_GAS * std::log(rho_molar * RT / REFERENCE_P);
        const double cv0 = cp0 - R_GAS;
        row[F_CV] = cv0 + cv_res;
        row[F_CP] = cp0 + row[F_CP_RES];
        row[F_H] = h0 + row[F_H_RES];
        row[F_S] = s0 + row[F_S_RES];
        if (params.has_molar_mass()) {
            double M = 0.0;
            for (int i = 0; i < nc; ++i) M += x[static_cast<std::size_t>(i)] * params.molar_mass[static_cast<std::size_t>(i)];
            const double cv_r = cv0 / R_GAS - 2.0 * y0 - x0;
            row[F_SPEED_OF_SOUND] = std::sqrt(RT * (d + n * n / cv_r) / M);
        }
    }
    if (ln_phi) {
        double mu[kMaxComponents];
        model.chemical_potentials(T, rho, mu);
        const double ln_z = p > 0.0 ? std::log(p / (K_PRESSURE * T * rho)) : std::log1p(z1);
        for (int i = 0; i < nc; ++i) ln_phi[i] = mu[i] - ln_z;
    }
}

}  // namespace qv::mix
