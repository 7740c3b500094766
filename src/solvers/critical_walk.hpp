#pragma once
// The damped walk to a pure fluid's critical point and the conditions it solves.

#include <cmath>

#include "core/constants.hpp"
#include "core/interrupt.hpp"
#include "core/jet.hpp"

namespace qv {

namespace critical_detail {
inline constexpr double START_T = 1000.0;
inline constexpr double START_RHO = 0.001;
inline constexpr int BUDGET = 99999;
inline constexpr double SLOPE_BOUND = 1000.0;  // |dp/drho|, Pa Å³
inline constexpr double CURVATURE_BOUND = 1e6;  // |d2p/drho2|, Pa Å⁶
}  // namespace critical_detail

// What the search for the critical point needs at one (T, rho), from the members t0d1..t0d4 and
// t1d1..t1d3 (jet j): f0 = dp/drho and f1 = d2p/drho2, their temperature derivatives times T
// (A = T d(f0)/dT, B = T d(f1)/dT) and C = d(f1)/drho, in Pa and Å.
struct CriticalConditions {
    double f0, f1, A, B, C;
};
// The isotherm's slope and curvature over kT from the members t0d1..t0d3 of jet j:
// (dp/drho)/(kT) = 1 + 2 t0d1 + t0d2 and (rho/kT) d2p/drho2 = 2 t0d1 + 4 t0d2 + t0d3.
template <class J>
double reduced_slope(const J& j) {
    return 1.0 + 2.0 * j.scaled(0, 1) + j.scaled(0, 2);
}
template <class J>
double reduced_curvature(const J& j) {
    return 2.0 * j.scaled(0, 1) + 4.0 * j.scaled(0, 2) + j.scaled(0, 3);
}

template <class J>
CriticalConditions critical_conditions(const J& j, double T, double rho) {
    const double k = K_PRESSURE * T;
    const double z1 = j.scaled(0, 1), z2 = j.scaled(0, 2), z3 = j.scaled(0, 3), z4 = j.scaled(0, 4);
    const double y1 = j.scaled(1, 1), y2 = j.scaled(1, 2), y3 = j.scaled(1, 3);
    return {k * reduced_slope(j), (k / rho) * reduced_curvature(j),
            k * (1.0 + 2.0 * z1 + z2 + 2.0 * y1 + y2), (k / rho) * (2.0 * z1 + 4.0 * z2 + z3 + 2.0 * y1 + 4.0 * y2 + y3),
            (k / (rho * rho)) * (6.0 * z2 + 6.0 * z3 + z4)};
}
// The members critical_conditions reads (t2d0 is never used), from one evaluation per point.
using CriticalJet = WithoutValue<Jet<4, 3>>;

// Where the damped walk ends for one model: converged at (temp, rho_num), or not.
struct CriticalWalk {
    bool converged = false;
    double temp = 0.0, rho_num = 0.0;
};

// The walk to the critical point, dp/drho = d2p/drho2 = 0, from a fixed start. The Jacobian
// holds T d/dT in its temperature column and the temperature correction so obtained is added to
// T directly: a damped step (1/T of Newton's) that walks down from 1000 K, where the undamped
// step lands on a non-physical point. It reads nothing but the model's members.
template <class Model>
CriticalWalk critical_walk(Model& model) {
    using namespace critical_detail;
    double T = START_T, rho = START_RHO;
    auto at_point = [&] { return critical_conditions(model.template members<CriticalJet>(T, rho), T, rho); };
    CriticalConditions c = at_point();
    for (int update = 0; update < BUDGET && !interrupted(); ++update) {
        const double det = c.f1 * c.B - c.A * c.C;
        const double rho_new = rho - (c.f0 * c.B - c.A * c.f1) / det;
        const double T_new = T + (c.f0 * c.C - c.f1 * c.f1) / det;
        rho = rho_new;
        T = T_new;
        // Once T or rho is NaN every later update keeps it so, and f0 (a multiple of T) or f1
        // (a multiple of T/rho) is NaN: the iteration can no longer converge.
        if (std::isnan(T) || std::isnan(rho)) return {};
        c = at_point();
        if (std::fabs(c.f0) < SLOPE_BOUND && std::fabs(c.f1) < CURVATURE_BOUND) return {true, T, rho};
    }
    return {};
}

}  // namespace qv
