#pragma once
// Whether a pressure and two phase compositions of a binary are a vapour-liquid equilibrium:
// the test every answer that does not come from the plain successive substitution must pass,
// and the test of a substitution result that came out close to one phase found twice, or with
// one phase's composition rounded to a pure component.

#include <cmath>
#include <limits>

#include "model/pc_saft_mix2.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv {

namespace vle_check_detail {
// Two phases whose densities and compositions agree to this (relative) are one phase.
inline constexpr double DISTINCT = 1e-6;
// ln of the fugacity of each component, liquid minus vapour.
inline constexpr double FUGACITY_TOL = 1e-9;
// The root a fixed start reaches must be this close to the phase's own (relative).
inline constexpr double SAME_ROOT = 1e-7;
// Phases whose compositions agree to this (relative) are close enough for one of them to lie
// just beyond a spinodal: a substitution that creeps towards one phase found twice from both
// sides of a spinodal stops with its phases some 1e-5 apart.
inline constexpr double CLOSE = 1e-2;
// x1 (d ln f1/dx1) below -STABILITY_TOL is a phase beyond its spinodal. The central difference
// that gives it is good to some 1e-9 (rounding of the fugacities, and the third derivative
// next to a critical point, where it errs towards stable); a phase on the wrong side of a
// spinodal by 1e-6 in mole fraction lies well below -1e-7.
inline constexpr double STABILITY_TOL = 1e-8;
inline constexpr double STABILITY_STEP = 1e-5;
}  // namespace vle_check_detail

// The phase whose composition the caller chose: a bubble point's liquid, a dew point's vapour,
// or neither (a flash). That phase is taken as it is; only the other is asked to be stable,
// and only the other may come out as a pure component to rounding.
enum class Given { none, liquid, vapour };

// Whether two phases of the given densities and compositions differ. The trivial solution of
// every equilibrium iteration is one phase found twice: equal density and equal composition.
inline bool phases_distinct(double rho_l, double rho_v, double x1, double y1) {
    using namespace vle_check_detail;
    const double scale = std::fmax(std::fabs(rho_l), std::fabs(rho_v));
    const bool same_density = std::fabs(rho_l - rho_v) <= DISTINCT * scale;
    const bool same_1 = std::fabs(x1 - y1) <= DISTINCT * std::fmax(std::fabs(x1), std::fabs(y1));
    const bool same_2 = std::fabs((1.0 - x1) - (1.0 - y1)) <= DISTINCT * std::fmax(std::fabs(1.0 - x1), std::fabs(1.0 - y1));
    return !(same_density && same_1 && same_2);
}

// Whether the compositions agree to `relative` of the smaller mole fraction of either phase.
inline bool compositions_within(double x1, double y1, double relative) {
    return std::fabs(x1 - y1) <= relative * std::fmax(std::fmin(x1, 1.0 - x1), std::fmin(y1, 1.0 - y1));
}

// The densities of the liquid (x1) and the vapour (y1) at (T, p) from the fixed starts of the
// equilibrium loops, as ln_k finds them.
template <class Model>
Pair2 phase_densities(const Model& model, double T, double p, double x1, double y1) {
    auto liquid = model.with_composition({x1, 1.0 - x1});
    auto vapour = model.with_composition({y1, 1.0 - y1});
    return {solve_density(liquid, T, p, LIQUID_START_ETA / liquid.zeta(T)),
            solve_density(vapour, T, p, VAPOUR_START_ETA / vapour.zeta(T))};
}

// x1 (d ln f1/dx1) at constant T and p of the phase of composition x1 whose density at p is
// rho: 1 in an ideal solution, and by the Gibbs-Duhem equation the same as x2 (d ln f2/dx2).
// Where it is negative the phase lies beyond its spinodal: it lowers its Gibbs energy by
// splitting into two phases of neighbouring compositions, so it is no phase of an equilibrium.
// The fugacities come from the exact chemical potentials at densities solved at p; the
// derivative is a central difference in the mole fraction of the less abundant component, over a
// step in proportion to it where it is small. NaN where a neighbouring density is not found.
template <class Model>
double composition_stability(const Model& model, double T, double p, double x1, double rho) {
    using namespace vle_check_detail;
    const int k = x1 <= 0.5 ? 0 : 1;
    const double xk = k == 0 ? x1 : 1.0 - x1;
    const double h = std::fmin(STABILITY_STEP, 0.5 * xk);
    double w[2], ln_f[2];
    for (int s = 0; s < 2; ++s) {
        w[s] = s == 0 ? xk - h : xk + h;
        auto phase = model.with_composition(k == 0 ? Pair2{w[s], 1.0 - w[s]} : Pair2{1.0 - w[s], w[s]});
        const double r = solve_density(phase, T, p, rho);
        if (!std::isfinite(r)) return std::numeric_limits<double>::quiet_NaN();
        // ln phi_k up to a constant at fixed T and p: mu_k^res - ln Z = mu_k^res + ln rho + const.
        ln_f[s] = phase.chemical_potentials(T, r)[k] + std::log(r);
    }
    return 1.0 + xk * (ln_f[1] - ln_f[0]) / (w[1] - w[0]);
}

// Whether the phase of composition x1 at density rho is not known to lie beyond its spinodal. A
// pure component (to rounding) is stable against a change of composition.
template <class Model>
bool composition_stable(const Model& model, double T, double p, double x1, double rho) {
    if (!(x1 > 0.0 && x1 < 1.0)) return true;
    return !(composition_stability(model, T, p, x1, rho) < -vle_check_detail::STABILITY_TOL);
}

// Whether two phases at (T, p) are close in composition and one of them (not the given one) lies
// beyond its spinodal: the pair is one phase found twice from both sides of a spinodal, or on
// the way there. rho_l and rho_v are their densities at p.
template <class Model>
bool close_and_unstable(const Model& model, double T, double p, double x1, double y1, double rho_l, double rho_v,
                        Given given) {
    if (!compositions_within(x1, y1, vle_check_detail::CLOSE)) return false;
    if (given != Given::liquid && std::isfinite(rho_l) && !composition_stable(model, T, p, x1, rho_l)) return true;
    return given != Given::vapour && std::isfinite(rho_v) && !composition_stable(model, T, p, y1, rho_v);
}

// Whether (p, x1, y1) at T is a vapour-liquid equilibrium: a finite positive pressure; a liquid
// and a vapour density, each a mechanically stable root at p (the density solver accepts no
// other), polished from the given guesses; the liquid the more closely packed; the two phases
// distinct; equal fugacities of both components from the exact chemical potentials; and each
// phase the caller did not give stable against a change of composition. Where a fixed start of
// the loops reaches a root, it must be this one: otherwise the phase is not the one the rest of
// the library calls liquid or vapour there.
//
// Mole fractions lie strictly inside (0, 1), except that the phase the caller did not give may
// be a pure component to rounding: a bubble point of a liquid with a nonvolatile component has
// a vapour of, say, y2 = 3e-19, and 1 - y2 is 1. Such a vapour must be the rounded value of the
// true one: its share of the absent component, from that component's equal fugacity in both
// phases, must vanish when added to 1 (or be 0 itself).
template <class Model>
bool is_vle(const Model& model, double T, double p, double x1, double y1, double rho_l_guess, double rho_v_guess,
            Given given = Given::none) {
    using namespace vle_check_detail;
    const auto inside = [](double v) { return v > 0.0 && v < 1.0; };
    const auto pure = [](double v) { return v == 0.0 || v == 1.0; };
    if (!(inside(x1) || (pure(x1) && given != Given::liquid && inside(y1)))) return false;
    if (!(inside(y1) || (pure(y1) && given != Given::vapour && inside(x1)))) return false;
    if (!(std::isfinite(p) && p > 0.0 && std::isfinite(T) && T > 0.0)) return false;
    auto liquid = model.with_composition({x1, 1.0 - x1});
    auto vapour = model.with_composition({y1, 1.0 - y1});
    const double rho_l = solve_density(liquid, T, p, rho_l_guess);
    const double rho_v = solve_density(vapour, T, p, rho_v_guess);
    // The liquid is the more closely packed phase; by number of molecules a vapour of small
    // molecules can be the denser one (methane + n-decane at 310 K and 33 MPa).
    if (!(std::isfinite(rho_l) && std::isfinite(rho_v) && rho_v > 0.0 && rho_l > 0.0)) return false;
    if (!(rho_l * liquid.zeta(T) > rho_v * vapour.zeta(T))) return false;
    if (!phases_distinct(rho_l, rho_v, x1, y1)) return false;
    const double from_l = solve_density(liquid, T, p, LIQUID_START_ETA / liquid.zeta(T));
    const double from_v = solve_density(vapour, T, p, VAPOUR_START_ETA / vapour.zeta(T));
    if (std::isfinite(from_l) && std::fabs(from_l - rho_l) > SAME_ROOT * rho_l) return false;
    if (std::isfinite(from_v) && std::fabs(from_v - rho_v) > SAME_ROOT * rho_v) return false;
    const auto mu_l = liquid.chemical_potentials(T, rho_l);
    const auto mu_v = vapour.chemical_potentials(T, rho_v);
    const double in_l[2] = {x1, 1.0 - x1}, in_v[2] = {y1, 1.0 - y1};
    for (int i = 0; i < 2; ++i) {
        // ln of the component's partial density times its fugacity coefficient's share, in each
        // phase: equal at equilibrium.
        if (in_l[i] > 0.0 && in_v[i] > 0.0) {
            const double ln_f = std::log(in_l[i] * rho_l) + mu_l[i] - std::log(in_v[i] * rho_v) - mu_v[i];
            if (!(std::fabs(ln_f) <= FUGACITY_TOL)) return false;
            continue;
        }
        // Absent from one phase: its true mole fraction there, from the other phase.
        const bool absent_in_v = in_v[i] == 0.0;
        const double ln_share = absent_in_v ? std::log(in_l[i] * rho_l) + mu_l[i] - mu_v[i] - std::log(rho_v)
                                            : std::log(in_v[i] * rho_v) + mu_v[i] - mu_l[i] - std::log(rho_l);
        const double share = std::exp(ln_share);
        if (!(i == 1 ? 1.0 - share == 1.0 : share == 0.0)) return false;
    }
    if (given != Given::liquid && !composition_stable(model, T, p, x1, rho_l)) return false;
    if (given != Given::vapour && !composition_stable(model, T, p, y1, rho_v)) return false;
    return true;
}

// is_vle with the densities the equilibrium loops would find.
template <class Model>
bool is_vle(const Model& model, double T, double p, double x1, double y1, Given given = Given::none) {
    auto liquid = model.with_composition({x1, 1.0 - x1});
    auto vapour = model.with_composition({y1, 1.0 - y1});
    return is_vle(model, T, p, x1, y1, LIQUID_START_ETA / liquid.zeta(T), VAPOUR_START_ETA / vapour.zeta(T), given);
}

// Whether a result of successive substitution is no equilibrium, though its loop stopped:
//  - one phase found twice: compositions equal to DISTINCT, and at its pressure the two fixed
//    starts reach the same density (or none);
//  - a composition outside (0, 1), unless it is a pure component to rounding in the phase the
//    caller did not give, and the pair an equilibrium (is_vle);
//  - two close phases, one of which (not the given one) lies beyond its spinodal: the loop crept
//    towards one phase found twice from both sides of a spinodal and stopped short of it.
// Results whose phases are not close are the loops' own and pass unexamined.
template <class Model>
bool is_false_result(const Model& model, double T, double p, double x1, double y1, Given given = Given::none) {
    using namespace vle_check_detail;
    if (!(x1 > 0.0 && x1 < 1.0 && y1 > 0.0 && y1 < 1.0)) return !is_vle(model, T, p, x1, y1, given);
    if (!compositions_within(x1, y1, CLOSE)) return false;
    const Pair2 rho = phase_densities(model, T, p, x1, y1);
    if (compositions_within(x1, y1, DISTINCT)) {
        if (!(std::isfinite(rho[0]) && std::isfinite(rho[1]))) return true;
        if (!phases_distinct(rho[0], rho[1], x1, y1)) return true;
    }
    return close_and_unstable(model, T, p, x1, y1, rho[0], rho[1], given);
}

}  // namespace qv
