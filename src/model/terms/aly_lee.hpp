#pragma once
// Ideal-gas heat capacity in the Aly-Lee form
//   cp0 = B + C [(D/T)/sinh(D/T)]^2 + E [(F/T)/cosh(F/T)]^2,
// stored divided by R and shifted from cp0 to cv0 = cp0 - R.

#include <cmath>

#include "core/constants.hpp"

namespace qv {

struct AlyLeeParams {
    // The defaults are the monatomic ideal gas: cv0 = 1.5 R.
    double b_reduced = 1.5;
    double c_reduced = 0.0;
    double d_kelvin = 1.0;
    double e_reduced = 0.0;
    double f_kelvin = 1.0;

    static AlyLeeParams from_cp0(double B, double C, double D, double E, double F) {
        return AlyLeeParams{B / R_GAS - 1.0, C / R_GAS, D, E / R_GAS, F};
    }

    // cv0/R at temperature T. (D/T)/sinh(D/T) is taken as its limit 1 at D/T = 0.
    double cv0_reduced(double T) const {
        const double x = d_kelvin / T;
        const double y = f_kelvin / T;
        const double s = x == 0.0 ? 1.0 : x / std::sinh(x);
        const double c = y / std::cosh(y);
        return b_reduced + c_reduced * (s * s) + e_reduced * (c * c);
    }
};

}  // namespace qv
