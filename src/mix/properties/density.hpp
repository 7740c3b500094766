#pragma once
// The density of a mixture at temperature, pressure and composition: the liquid-like root,
// the vapour-like root, or the one of lower Gibbs energy. Newton's method of the core from
// its two fixed starts first; where it fails (next to a critical point dp/drho nearly vanishes
// and both starts can step onto the unstable branch), the roots are bracketed on a grid of
// packing fractions and refined.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "mix/fugacity_model.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv::mix {

enum class Phase : std::uint8_t { liquid, vapour, stable };

namespace density_detail {
// The grid: packing fractions geometric from the dilute start to 0.01, then in steps of 0.005
// to close packing; fine enough that two mechanically stable roots are never in one cell.
inline constexpr int GEOMETRIC_POINTS = 17;
inline constexpr double LINEAR_START = 0.01;
inline constexpr double LINEAR_STEP = 0.005;
inline constexpr int REFINE_STEPS = 200;

inline double grid_eta(int k) {
    if (k < GEOMETRIC_POINTS) return VAPOUR_START_ETA * std::pow(LINEAR_START / VAPOUR_START_ETA, double(k) / GEOMETRIC_POINTS);
    return LINEAR_START + LINEAR_STEP * (k - GEOMETRIC_POINTS);
}
inline int grid_size() {
    return GEOMETRIC_POINTS + static_cast<int>((CLOSE_PACKING_ETA - LINEAR_START) / LINEAR_STEP) + 1;
}
}  // namespace density_detail

// The lightest (densest = false) or densest mechanically stable root of p(rho) = p at T found
// by bracketing, or NaN.
template <class Model>
double bracketed_root(Model& model, double T, double p, bool densest) {
    using namespace density_detail;
    const double zeta = model.zeta(T);
    auto excess = [&](double eta) { return pressure(model, T, eta / zeta) - p; };
    const int n = grid_size();
    double found = std::numeric_limits<double>::quiet_NaN();
    double a = grid_eta(0), fa = excess(a);
    for (int k = 1; k < n; ++k) {
        const double b = grid_eta(k), fb = excess(b);
        // A root of rising pressure: the stable side of a loop.
        if (fa < 0.0 && fb >= 0.0) {
            // Regula falsi, with the Illinois halving of the retained end's value.
            double lo = a, flo = fa, hi = b, fhi = fb;
            int side = 0;
            for (int step = 0; step < REFINE_STEPS && hi - lo > 1e-15 * hi; ++step) {
                const double c = (lo * fhi - hi * flo) / (fhi - flo);
                const double fc = excess(c);
                if (!std::isfinite(fc)) break;
                if (fc < 0.0) {
                    lo = c;
                    flo = fc;
                    if (side == -1) fhi *= 0.5;
                    side = -1;
                } else {
                    hi = c;
                    fhi = fc;
                    if (side == 1) flo *= 0.5;
                    side = 1;
                }
            }
            const double rho = solve_density(model, T, p, 0.5 * (lo + hi) / zeta);
            if (std::isfinite(rho)) {
                found = rho;
                if (!densest) return found;
            }
        }
        a = b;
        fa = fb;
    }
    return found;
}

// One root: the liquid-like or vapour-like one, from its own start, else from the other start,
// else bracketed. Where only one root exists both requests give it. NaN when none is found.
template <class Model>
double density_root(Model& model, double T, double p, Root root) {
    const double zeta = model.zeta(T);
    const bool liquid = root == Root::liquid;
    const double own = (liquid ? LIQUID_START_ETA : VAPOUR_START_ETA) / zeta;
    const double other = (liquid ? VAPOUR_START_ETA : LIQUID_START_ETA) / zeta;
    double rho = solve_density(model, T, p, own);
    if (std::isfinite(rho)) return rho;
    rho = bracketed_root(model, T, p, liquid);
    if (std::isfinite(rho)) return rho;
    return solve_density(model, T, p, other);
}

// The root of lower Gibbs energy: both solves side by side from their fixed starts, the
// vapour-like root only when its ln phi is finite and lower (ties keep the liquid), as for the
// binary mixtures; bracketed roots where both solves fail. NaN when none is found.
template <class Model>
double stable_density(Model& model, double T, double p) {
    const double zeta = model.zeta(T);
    const double inf = std::numeric_limits<double>::infinity();
    DensityNewton<Model> vapour(model, T, p, VAPOUR_START_ETA / zeta), liquid(model, T, p, LIQUID_START_ETA / zeta);
    run_side_by_side(vapour, liquid);
    double rho_v = vapour.root(), rho_l = liquid.root();
    double g_v = std::isnan(rho_v) ? inf : ln_phi(model, T, vapour);
    double g_l = std::isnan(rho_l) ? inf : ln_phi(model, T, liquid);
    if (std::isinf(g_v) && std::isinf(g_l)) {
        rho_v = bracketed_root(model, T, p, false);
        rho_l = bracketed_root(model, T, p, true);
        g_v = std::isnan(rho_v) ? inf : ln_phi(model, T, rho_v);
        g_l = std::isnan(rho_l) ? inf : ln_phi(model, T, rho_l);
        if (std::isinf(g_v) && std::isinf(g_l)) return std::numeric_limits<double>::quiet_NaN();
    }
    return std::isfinite(g_v) && (std::isinf(g_l) || g_v < g_l) ? rho_v : rho_l;
}

template <class Model>
double density_of_phase(Model& model, double T, double p, Phase phase) {
    switch (phase) {
        case Phase::liquid: return density_root(model, T, p, Root::liquid);
        case Phase::vapour: return density_root(model, T, p, Root::vapour);
        case Phase::stable: break;
    }
    return stable_density(model, T, p);
}

}  // namespace qv::mix
