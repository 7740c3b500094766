#pragma once
// Newton iteration for the density at given temperature and pressure, shared by every pure
// fluid and mixture operation that needs one.

#include <cmath>
#include <limits>

#include "pc_saft/constants.hpp"
#include "pc_saft/jet.hpp"

namespace qv {

inline constexpr double DENSITY_TOLERANCE = 2.220446049250313e-16;  // 2^-52, Pa and 1/Å³
inline constexpr int DENSITY_BUDGET = 9999;
// What a Newton step on the density uses: t0d1 and t0d2.
using NewtonJet = WithoutValue<Jet<2>>;

// The root of K T rho (1 + t0d1) = p reached by Newton's method from rho, or NaN. The iteration
// gives up on a negative slope (it never follows the mechanically unstable branch) and on a
// negative density.
// Steps after which a Newton iteration that has stopped contracting at the rounding level of the
// density counts as converged (see below). Newton reaches the root in far fewer steps.
inline constexpr int DENSITY_STALL_AFTER = 32;
inline constexpr double DENSITY_STALL_RELATIVE = 1e-10;

template <class Model>
double solve_density(Model& model, double T, double p, double rho) {
    const double k = K_PRESSURE * T;
    // The equation of state has formal roots past the hard-sphere pole at packing fraction 1
    // (Newton from a dilute start can step across the pole to one); they are no phase.
    const double zeta = model.zeta(T);
    auto root = [zeta](double r) { return r * zeta < 1.0 ? r : std::numeric_limits<double>::quiet_NaN(); };
    double previous = std::numeric_limits<double>::infinity();
    for (int step = 0; step < DENSITY_BUDGET; ++step) {
        // The first step, at the start, is the same in every solve from that start.
        const Jet<2> j = step == 0 ? model.start_members(T, rho) : model.template members<NewtonJet>(T, rho);
        const double z1 = j.scaled(0, 1);
        const double r = k * rho * (1.0 + z1) - p;
        if (std::fabs(r) < DENSITY_TOLERANCE) return root(rho);
        const double slope = k * (1.0 + 2.0 * z1 + j.scaled(0, 2));
        if (std::signbit(slope)) return std::numeric_limits<double>::quiet_NaN();
        const double delta = r / slope;
        if (std::fabs(delta) < DENSITY_TOLERANCE) return root(rho);
        // Where the slope is small (near a spinodal) or the pressure is a small difference of
        // large terms (a liquid at low pressure), the rounding noise of the pressure divided by
        // the slope can stay above the absolute step tolerance: Newton then wanders among
        // neighbouring densities through its whole budget and would report no root. A step
        // that no longer contracts and is already at the rounding level of the density means
        // the root is found.
        if (step >= DENSITY_STALL_AFTER && std::fabs(delta) >= 0.5 * previous &&
            std::fabs(delta) < DENSITY_STALL_RELATIVE * std::fabs(rho))
            return root(rho);
        previous = std::fabs(delta);
        rho -= delta;
        // A NaN density without its sign bit would otherwise run out the budget: it stays NaN.
        if (std::signbit(rho) || std::isnan(rho)) return std::numeric_limits<double>::quiet_NaN();
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// ln of the fugacity coefficient of the model's own composition: t0d0 + t0d1 - ln(1 + t0d1).
template <class Model>
double ln_phi(Model& model, double T, double rho) {
    // At a root t0d1 is at hand from the last Newton step; the value is evaluated on its own.
    const double z1 = model.template members<WithoutValue<Jet<1>>>(T, rho).scaled(0, 1);
    return model.template members<Jet<0>>(T, rho).scaled(0, 0) + z1 - std::log(1.0 + z1);
}

template <class Model>
double pressure(Model& model, double T, double rho) {
    return K_PRESSURE * T * rho * (1.0 + model.template members<WithoutValue<Jet<1>>>(T, rho).scaled(0, 1));
}

}  // namespace qv
