#pragma once
// Is a point a pure fluid's critical point, and where is it when the damped walk from 1000 K
// does not find it.
//
// The walk starts at a fixed temperature. For fluids whose critical temperature lies well above
// it (long chains, strong dispersion: m = 20 with epsilon/k = 400 K, T_c near 1470 K) it can end
// on a point that satisfies both of its conditions, dp/drho = 0 and d2p/drho2 = 0, on a
// subcritical isotherm (an inflection inside the van der Waals loop, at negative pressure or at
// a density no fluid reaches), or it spends its budget. The critical isotherm is the one on
// which the loop just closes: dp/drho >= 0 at every density, with the minimum 0 at rho_c. That
// property, not the two local conditions alone, marks the point, and a bisection in temperature
// on the sign of the isotherm's lowest slope finds it from any start.

#include <cmath>

#include "core/constants.hpp"
#include "core/interrupt.hpp"
#include "core/jet.hpp"
#include "solvers/critical_walk.hpp"

namespace qv {

namespace critical_search_detail {
// The isotherm's slope is sampled at the packing fractions 0.7 (i/SAMPLES)^2: dense where long
// chains have their critical point (eta_c falls as m^-1/2, to some 0.005 at m = 1000), about
// 0.004 apart at the eta_c near 0.13 of small molecules. Between the spinodals of a subcritical
// isotherm lie several samples except within about 1e-3 of T_c, where the lowest sample still
// brackets the one minimum of the slope.
inline constexpr int SAMPLES = 160;
inline constexpr double SAMPLE_ETA_MAX = 0.7;
// Reduced slope (dp/drho)/(kT) below which an isotherm counts as subcritical. The walk stops
// within about 1e-7 of T_c, where the loop is of that depth; on the isotherms of the points it
// wrongly accepts the loop is of order one.
inline constexpr double LOOP_DEPTH = 1e-5;
// Bisection steps on the sign of the curvature within one sample interval (to rounding).
inline constexpr int MINIMUM_STEPS = 60;
// Temperatures tried when bracketing the critical one: doubling or halving from 1000 K.
inline constexpr double BRACKET_START_T = 1000.0;
inline constexpr int BRACKET_STEPS = 40;
inline constexpr int BISECTION_STEPS = 200;
}  // namespace critical_search_detail

// The lowest reduced slope (dp/drho)/(kT) of the isotherm at T and the density where it lies.
struct LowestSlope {
    double slope = 0.0, rho = 0.0;
};

template <class Model>
LowestSlope lowest_slope(Model& model, double T) {
    using namespace critical_search_detail;
    const double zeta = model.zeta(T);
    // Both from one evaluation of t0d1..t0d3.
    auto slope_at = [&](double rho, double& curvature) {
        const auto j = model.template members<WithoutValue<Jet<3>>>(T, rho);
        curvature = reduced_curvature(j);
        return reduced_slope(j);
    };
    auto rho_of = [&](int i) {
        const double u = static_cast<double>(i) / SAMPLES;
        return SAMPLE_ETA_MAX * u * u / zeta;
    };
    int best = 0;
    double best_slope = NAN, curvature;
    for (int i = 1; i <= SAMPLES; ++i) {
        const double s = slope_at(rho_of(i), curvature);
        if (s < best_slope || std::isnan(best_slope)) {
            if (std::isnan(s)) continue;
            best = i;
            best_slope = s;
        }
    }
    if (best == 0) return {NAN, NAN};
    // The minimum lies where the curvature changes sign from negative to positive, between the
    // neighbouring samples.
    double lo = best == 1 ? 0.5 * rho_of(1) : rho_of(best - 1), hi = rho_of(best + 1 <= SAMPLES ? best + 1 : best);
    double c_lo, c_hi;
    slope_at(lo, c_lo);
    slope_at(hi, c_hi);
    if (!(c_lo < 0.0 && c_hi > 0.0)) return {best_slope, rho_of(best)};
    // Located by the curvature's sign, not by the least sampled slope: the slope is flat there
    // and its rounding would leave the density uncertain by some 1e-8.
    for (int step = 0; step < MINIMUM_STEPS; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        double c_mid;
        slope_at(mid, c_mid);
        if (c_mid < 0.0)
            lo = mid;
        else
            hi = mid;
    }
    const double rho = 0.5 * (lo + hi);
    return {slope_at(rho, curvature), rho};
}

// Whether (T, rho) is the fluid's critical point: a physical state (positive temperature,
// density and pressure, below close packing) on an isotherm without a loop.
template <class Model>
bool is_critical_point(Model& model, double T, double rho) {
    using namespace critical_search_detail;
    if (!(T > 0.0 && rho > 0.0 && std::isfinite(T) && std::isfinite(rho))) return false;
    if (!(model.zeta(T) * rho < CLOSE_PACKING_ETA)) return false;
    if (!(rho * (1.0 + model.t0d1(T, rho)) > 0.0)) return false;
    const LowestSlope low = lowest_slope(model, T);
    return low.slope > -LOOP_DEPTH;
}

// The critical point by bisection in temperature between an isotherm with a loop and one
// without, the density at the lowest slope of the latter. It is accepted only where the walk's
// own test holds there (|dp/drho| and |d2p/drho2| within its bounds) and the point is critical
// by the test above.
template <class Model>
CriticalWalk critical_search(Model& model) {
    using namespace critical_search_detail;
    auto subcritical = [&](double T) {
        const double s = lowest_slope(model, T).slope;
        return std::isnan(s) ? -1 : (s < 0.0 ? 1 : 0);
    };
    // Doubling from a subcritical start, or halving from a supercritical one, until the side
    // changes.
    double t_lo = BRACKET_START_T, t_hi = BRACKET_START_T;
    const int start = subcritical(BRACKET_START_T);
    if (start < 0) return {};
    bool bracketed = false;
    for (int step = 0; step < BRACKET_STEPS && !bracketed; ++step) {
        if (interrupted()) return {};
        int side;
        if (start == 1) {
            t_lo = t_hi;
            t_hi = 2.0 * t_hi;
            side = subcritical(t_hi);
        } else {
            t_hi = t_lo;
            t_lo = 0.5 * t_lo;
            side = subcritical(t_lo);
        }
        if (side < 0) return {};
        bracketed = side != start;
    }
    if (!bracketed) return {};
    for (int step = 0; step < BISECTION_STEPS; ++step) {
        if (interrupted()) return {};
        const double mid = 0.5 * (t_lo + t_hi);
        if (mid == t_lo || mid == t_hi) break;
        const int s = subcritical(mid);
        if (s < 0) return {};
        if (s == 1)
            t_lo = mid;
        else
            t_hi = mid;
    }
    const double T = t_hi, rho = lowest_slope(model, T).rho;
    const CriticalConditions c = critical_conditions(model.template members<CriticalJet>(T, rho), T, rho);
    if (!(std::fabs(c.f0) < critical_detail::SLOPE_BOUND && std::fabs(c.f1) < critical_detail::CURVATURE_BOUND)) return {};
    if (!is_critical_point(model, T, rho)) return {};
    return {true, T, rho};
}

}  // namespace qv
