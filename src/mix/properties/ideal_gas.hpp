#pragma once
// The ideal-gas part of the caloric properties from the Aly-Lee heat capacity of each component,
//   cp0 = B + C [(D/T)/sinh(D/T)]^2 + E [(F/T)/cosh(F/T)]^2,
// and its integrals
//   h0(T) = B T + C D coth(D/T) - E F tanh(F/T)
//   s0(T) = B ln T + C [(D/T) coth(D/T) - ln sinh(D/T)] - E [(F/T) tanh(F/T) - ln cosh(F/T)],
// taken relative to the pure ideal gas at T0 = 298.15 K and p0 = 1 bar (h0 = s0 = 0 there).
// Every term is even in D and in F; D = 0 leaves the constant C (the limit of the ratio is 1),
// F = 0 removes the E term.

#include <cmath>

#include "core/constants.hpp"
#include "mix/model/parameters.hpp"

namespace qv::mix {

inline constexpr double REFERENCE_T = 298.15;    // K
inline constexpr double REFERENCE_P = 1e5;       // Pa

struct IdealGasProperties {
    double cp;  // J/(mol K)
    double h;   // J/mol, relative to T0
    double s;   // J/(mol K), at p0, relative to T0
};

namespace ideal_gas_detail {
inline constexpr double LN2 = 0.6931471805599453;
// ln sinh y and ln cosh y for y >= 0 without overflow.
inline double log_sinh(double y) { return y + std::log1p(-std::exp(-2.0 * y)) - LN2; }
inline double log_cosh(double y) { return y + std::log1p(std::exp(-2.0 * y)) - LN2; }

// h0 and s0 at T from the integrals above (without the reference).
inline void integrals(const AlyLee& c, double T, double& h, double& s) {
    h = c.B * T;
    s = c.B * std::log(T);
    const double D = std::fabs(c.D), F = std::fabs(c.F);
    if (D == 0.0) {
        h += c.C * T;
        s += c.C * std::log(T);
    } else {
        const double y = D / T;
        const double coth = 1.0 / std::tanh(y);
        h += c.C * D * coth;
        s += c.C * (y * coth - log_sinh(y));
    }
    if (F != 0.0) {
        const double y = F / T;
        const double th = std::tanh(y);
        h -= c.E * F * th;
        s -= c.E * (y * th - log_cosh(y));
    }
}
}  // namespace ideal_gas_detail

inline IdealGasProperties aly_lee(const AlyLee& c, double T) {
    const double D = std::fabs(c.D), F = std::fabs(c.F);
    double cp = c.B;
    if (D == 0.0) {
        cp += c.C;
    } else {
        const double y = D / T;
        const double r = y / std::sinh(y);
        cp += c.C * r * r;
    }
    if (F != 0.0) {
        const double y = F / T;
        const double r = y / std::cosh(y);
        cp += c.E * r * r;
    }
    double h, s, h0, s0;
    ideal_gas_detail::integrals(c, T, h, s);
    ideal_gas_detail::integrals(c, REFERENCE_T, h0, s0);
    return IdealGasProperties{cp, h - h0, s - s0};
}

}  // namespace qv::mix
