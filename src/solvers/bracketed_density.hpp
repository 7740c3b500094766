#pragma once
// The density at (T, p) where Newton's method fails from both fixed starts. Next to a critical
// point dp/drho is nearly zero over a wide range of densities: both iterations can step onto the
// sliver of negative slope and give up, although p(rho) crosses p. A bracketing search on
// p(rho) - p between the dilute start and close packing finds the crossing, and the density
// solver, restarted there, confirms it as a mechanically stable root.

#include <cmath>
#include <limits>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv {

namespace bracketed_density_detail {
inline constexpr int PASS_LIMIT = 400;
}  // namespace bracketed_density_detail

// A mechanically stable root of p(rho) = p at T between the dilute start and close packing,
// or NaN.
template <class Model>
double bracketed_density(Model& model, double T, double p) {
    using namespace bracketed_density_detail;
    const double zeta = model.zeta(T);
    const double lo = VAPOUR_START_ETA / zeta, hi = CLOSE_PACKING_ETA / zeta;
    auto excess = [&](double rho) { return pressure(model, T, rho) - p; };
    if (!(excess(lo) < 0.0 && excess(hi) > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double rho = brent_zero(
        lo, hi, excess, [](double b) { return 1e-15 * std::fabs(b); }, PASS_LIMIT);
    if (!std::isfinite(rho)) return rho;
    return solve_density(model, T, p, rho);
}

// Settles the fluid in the stable single phase at (T, p): the two Newton solves from their
// fixed starts first, and only where both fail the bracketed root.
template <class Model>
Status tp_flash(Model& model, double T, double p) {
    const Status searched = stable_phase_search(model, T, p);
    if (searched.ok()) return searched;
    const double rho = bracketed_density(model, T, p);
    if (!std::isfinite(rho)) return searched;
    model.state.temp = T;
    model.state.rho_num = rho;
    model.state.single_phase = true;
    return success();
}

}  // namespace qv
