#pragma once
// Checks shared by the models' load_state: a pickled state is a list of numbers that anyone can
// edit, and a model loads it only if its own methods could have produced it.

#include <cmath>

#include "core/constants.hpp"

namespace qv::saved_state {

// The same number, NaN counting as equal to NaN (a setter stores a NaN argument as it is).
inline bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A stored bool: exactly 0 or 1.
inline bool is_flag(double v) { return v == 0.0 || v == 1.0; }

// A stored 32-bit integer: integral and in range (NaN is neither).
inline bool is_int32(double v) { return v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v); }

// A number density a settling operation can store: td_unchecked stores dens * MOL_M3_TO_NUM for
// any double dens (NaN, the infinities, zero and negative values included), the solvers a root
// at a finite pressure. A finite number beyond the largest double times MOL_M3_TO_NUM is neither.
inline bool is_settled_density(double rho_num) {
    return !std::isfinite(rho_num) || std::isfinite(rho_num / MOL_M3_TO_NUM);
}

// Saturated densities as only t_flash stores them: both still 0 (never saturated), or a pair of
// finite non-zero densities at a finite pressure scale K_PRESSURE T rho. A two-phase state holds
// such a pair at a finite positive temperature.
inline bool is_saturation(double temp, double rho_v, double rho_l, bool single_phase) {
    if (rho_v == 0.0 && rho_l == 0.0) return single_phase;
    auto finite_pressure_scale = [&](double t, double rho) {
        return rho != 0.0 && std::isfinite(K_PRESSURE * t * rho);
    };
    if (single_phase) return std::isfinite(rho_v) && std::isfinite(rho_l) && rho_v != 0.0 && rho_l != 0.0;
    return std::isfinite(temp) && temp > 0.0 && finite_pressure_scale(temp, rho_v) && finite_pressure_scale(temp, rho_l);
}

// The settled point of a mixture's embedded pure model, which only c_flash (the critical point)
// and the initial state (T = 1, rho = 1) put there: a finite non-zero temperature and density at
// a finite pressure scale. (The walk's end lies at a negative density for some non-physical
// parameters, m < 0 for one, so the sign is not checked.)
inline bool is_embedded_point(double temp, double rho_num) {
    return temp != 0.0 && rho_num != 0.0 && std::isfinite(K_PRESSURE * temp * rho_num);
}

}  // namespace qv::saved_state
