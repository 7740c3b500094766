#pragma once
// Whether a pressure and two phase compositions of a binary are a vapour-liquid equilibrium:
// the test every answer that does not come from the plain successive substitution must pass,
// and the test of a substitution result that came out suspiciously close to one phase found
// twice.

#include <cmath>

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
}  // namespace vle_check_detail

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

// Compositions that agree to DISTINCT: only then is a result of the successive substitution
// worth a closer look (its loops stop at 1e-9 of each other, far closer than that).
inline bool compositions_nearly_equal(double x1, double y1) {
    using namespace vle_check_detail;
    return std::fabs(x1 - y1) <= DISTINCT * std::fmax(std::fmin(x1, 1.0 - x1), std::fmin(y1, 1.0 - y1)) ||
           !(x1 > 0.0 && x1 < 1.0 && y1 > 0.0 && y1 < 1.0);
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

// Whether (p, x1, y1) at T is a vapour-liquid equilibrium: mole fractions strictly inside
// (0, 1); a finite positive pressure; a liquid and a vapour density, each a mechanically stable
// root at p (the density solver accepts no other), polished from the given guesses; the liquid
// the more closely packed; the two phases distinct; and equal fugacities of both components from the exact
// chemical potentials. Where a fixed start of the loops reaches a root, it must be this one:
// otherwise the phase is not the one the rest of the library calls liquid or vapour there.
template <class Model>
bool is_vle(const Model& model, double T, double p, double x1, double y1, double rho_l_guess, double rho_v_guess) {
    using namespace vle_check_detail;
    if (!(x1 > 0.0 && x1 < 1.0 && y1 > 0.0 && y1 < 1.0)) return false;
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
    const double ln_f[2] = {std::log(x1 * rho_l) + mu_l[0] - std::log(y1 * rho_v) - mu_v[0],
                            std::log((1.0 - x1) * rho_l) + mu_l[1] - std::log((1.0 - y1) * rho_v) - mu_v[1]};
    return std::fabs(ln_f[0]) <= FUGACITY_TOL && std::fabs(ln_f[1]) <= FUGACITY_TOL;
}

// is_vle with the densities the equilibrium loops would find.
template <class Model>
bool is_vle(const Model& model, double T, double p, double x1, double y1) {
    auto liquid = model.with_composition({x1, 1.0 - x1});
    auto vapour = model.with_composition({y1, 1.0 - y1});
    return is_vle(model, T, p, x1, y1, LIQUID_START_ETA / liquid.zeta(T), VAPOUR_START_ETA / vapour.zeta(T));
}

// A result of successive substitution that is one phase found twice: compositions equal to
// DISTINCT, and at its pressure the two fixed starts reach the same density (or none).
template <class Model>
bool is_trivial_result(const Model& model, double T, double p, double x1, double y1) {
    if (!compositions_nearly_equal(x1, y1)) return false;
    if (!(x1 > 0.0 && x1 < 1.0 && y1 > 0.0 && y1 < 1.0)) return true;
    const Pair2 rho = phase_densities(model, T, p, x1, y1);
    if (!(std::isfinite(rho[0]) && std::isfinite(rho[1]))) return true;
    return !phases_distinct(rho[0], rho[1], x1, y1);
}

}  // namespace qv
