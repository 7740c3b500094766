#pragma once
// Saturation next to the critical point. There the two spinodals, and with them the bracket of
// the pressure search, close in on each other, and the density solves from the fixed starts can
// no longer tell the two roots apart: the search fails, or ends on one root found twice. The
// coexisting pair is then found directly: equal pressure and equal chemical potential in the two
// densities, by Newton's method from the critical point with the mean-field width of the
// coexistence curve, and kept only when it is a verified pair of distinct, stable phases.

#include <cmath>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "model/state.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv {

namespace near_critical_detail {
// Relative distance below T_c within which the direct solve is tried. The pressure search fails
// only within some 1e-5 of T_c; the start from the critical point is good far beyond that.
inline constexpr double WINDOW = 1e-2;
// Two densities closer than this (relative) are one phase, not coexistence.
inline constexpr double DISTINCT = 1e-6;
// Coexistence holds when p and mu/kT agree to these (relative pressure, absolute mu/kT).
inline constexpr double PRESSURE_TOL = 1e-12;
inline constexpr double MU_TOL = 1e-12;
// A verified pair is a fixed point of the coexistence conditions, and fixed by the model's
// rounding, to this fraction of its gap (the pressure search itself, where it works next to the
// critical point, places the pair to about 1e-2 of the gap).
inline constexpr double CONVERGED = 1e-2;
// Relative rounding of a pressure or chemical potential of the model: sums of many terms.
inline constexpr double MODEL_ROUNDING = 2.220446049250313e-16;
inline constexpr int REFINE_STEPS = 30;
inline constexpr int NEWTON_STEPS = 100;
// The saturation pressure search never looks below 1 Pa; neither does this.
inline constexpr double LOWEST_PRESSURE = 1.0;
}  // namespace near_critical_detail

// c_flash stops once |dp/drho| < 1000 Pa Å³, which leaves T_c uncertain by some 1e-7 relative;
// within that distance of it the side of T_c decides whether coexistence exists. A few undamped
// Newton steps with the exact temperature derivatives, from c_flash's point, settle it to
// rounding. The result is kept in the model's memo.
template <class Model>
const CriticalMemo& refined_critical_point(Model& model) {
    using namespace near_critical_detail;
    CriticalMemo& memo = model.critical;
    if (memo.known) return memo;
    memo = CriticalMemo{};
    memo.known = true;
    Model walker = model;
    if (!c_flash(walker).ok()) {
        // A walk abandoned on the host's request found nothing: the next call looks again.
        if (interrupt_requested()) memo.known = false;
        return memo;
    }
    double T = walker.state.temp, rho = walker.state.rho_num;
    double A = 0.0, C = 0.0;
    for (int step = 0; step < REFINE_STEPS; ++step) {
        const CriticalConditions c = critical_conditions(model.template members<CriticalJet>(T, rho), T, rho);
        const double f0 = c.f0, f1 = c.f1, B = c.B;
        A = c.A;
        C = c.C;
        // [df0/drho df0/dT; df1/drho df1/dT] = [f1 A/T; C B/T]
        const double det = f1 * B / T - A * C / T;
        const double d_rho = (-f0 * B / T + A / T * f1) / det;
        const double d_T = (-f1 * f1 + C * f0) / det;
        if (!std::isfinite(d_rho) || !std::isfinite(d_T)) return memo;
        rho += d_rho;
        T += d_T;
        if (std::fabs(d_T) <= 1e-15 * T && std::fabs(d_rho) <= 1e-14 * rho) break;
    }
    if (!(T > 0.0 && rho > 0.0 && A > 0.0 && C > 0.0)) return memo;
    memo.found = true;
    memo.temp = T;
    memo.rho_num = rho;
    memo.p_rho_t = A;
    memo.p_rho3 = C;
    return memo;
}

namespace near_critical_detail {
// Pressure and chemical potential over kT, and their slopes in rho, at one density.
struct Branch {
    double p, mu, dp, dmu;
};
template <class Model>
Branch branch(Model& model, double T, double rho) {
    const double z0 = model.t0d0(T, rho), z1 = model.t0d1(T, rho), z2 = model.t0d2(T, rho);
    const double slope = 1.0 + 2.0 * z1 + z2;
    // Gibbs-Duhem at constant T: dmu = dp/rho.
    return {rho * (1.0 + z1), z0 + z1 + std::log(rho), slope, slope / rho};
}

// The coexistence conditions at rho_v = m - d, rho_l = m + d, and the Newton step (dm, dd) that
// solves their linearisation. Both plain conditions (pressure and chemical potential, liquid
// minus vapour) hold on the trivial line d = 0 as well, and next to the critical point they
// agree to leading order in d (dmu = dp/rho): the half-differences R_p = dP/(2d) and
// R_mu = dmu/(2d) remove the trivial line, and (m R_mu - R_p)/d^2, of order one, is the
// equal-area condition that is left. Returns false where they cannot be evaluated.
struct Step {
    double dm, dd;
    double spread;  // how far rounding in the model alone could move (m, d)
};
template <class Model>
bool coexistence_step(Model& model, double T, double m, double d, Step& step) {
    if (!(d > 0.0) || !(m - d > 0.0) || !std::isfinite(m)) return false;
    const Branch v = branch(model, T, m - d), l = branch(model, T, m + d);
    const double h = 0.5 / d;
    const double rp = (l.p - v.p) * h, rmu = (l.mu - v.mu) * h;
    const double rp_m = (l.dp - v.dp) * h, rp_d = (l.dp + v.dp) * h - rp / d;
    const double rmu_m = (l.dmu - v.dmu) * h, rmu_d = (l.dmu + v.dmu) * h - rmu / d;
    const double d2 = d * d;
    const double g[2] = {rp, (m * rmu - rp) / d2};
    const double J[2][2] = {{rp_m, rp_d}, {(rmu + m * rmu_m - rp_m) / d2, (m * rmu_d - rp_d) / d2 - 2.0 * g[1] / d}};
    const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    step.dm = -(g[0] * J[1][1] - J[0][1] * g[1]) / det;
    step.dd = -(J[0][0] * g[1] - g[0] * J[1][0]) / det;
    // The conditions are differences of nearly equal pressures and chemical potentials; their
    // rounding, carried through the same linear solve, bounds how well the model fixes the pair.
    const double noise_p = MODEL_ROUNDING * (std::fabs(l.p) + std::fabs(v.p)) * h;
    const double noise_mu = MODEL_ROUNDING * (std::fabs(l.mu) + std::fabs(v.mu)) * h;
    const double noise[2] = {noise_p, (m * noise_mu + noise_p) / d2};
    step.spread = std::fmax((std::fabs(J[1][1]) * noise[0] + std::fabs(J[0][1]) * noise[1]) / std::fabs(det),
                            (std::fabs(J[0][0]) * noise[1] + std::fabs(J[1][0]) * noise[0]) / std::fabs(det));
    return std::isfinite(step.dm) && std::isfinite(step.dd) && std::isfinite(step.spread);
}
}  // namespace near_critical_detail

// The coexisting densities at T below the critical temperature, or false: Newton's method on
// the coexistence conditions from the mean-field pair next to the critical point.
template <class Model>
bool coexisting_densities(Model& model, double T, double& rho_v, double& rho_l) {
    using namespace near_critical_detail;
    const CriticalMemo& c = refined_critical_point(model);
    if (!c.found || !(T < c.temp) || c.temp - T > WINDOW * c.temp) return false;
    // p - p_c ~ p_rho_t (dT/T) drho + p_rho3 drho^3/6 next to the critical point: equal pressures
    // on both sides at drho = +-sqrt(6 p_rho_t (T_c - T)/(T_c p_rho3)).
    double m = c.rho_num;
    double d = std::sqrt(6.0 * c.p_rho_t * (c.temp - T) / (c.temp * c.p_rho3));
    for (int n = 0; n < NEWTON_STEPS; ++n) {
        Step step;
        if (!coexistence_step(model, T, m, d, step)) return false;
        // Steps of at most half the gap keep both densities positive and on their own side.
        const double size = std::fmax(std::fabs(step.dm), std::fabs(step.dd));
        const double scale = size > 0.5 * d ? 0.5 * d / size : 1.0;
        m += scale * step.dm;
        d += scale * step.dd;
        if (scale == 1.0 && size <= 1e-12 * d) break;
    }
    rho_v = m - d;
    rho_l = m + d;
    return true;
}

// Whether (rho_v, rho_l) is a saturation state at T: two distinct, mechanically stable phases
// at one pressure of at least 1 Pa with equal chemical potentials, and a fixed point of the
// coexistence conditions. Next to the critical point any pair close to the coexisting one has
// pressures and chemical potentials equal to many digits; the Newton step measures how far it
// is from the solution in units of its own gap, and a pair that the rounding of the model
// cannot pin down within CONVERGED of the gap is none.
template <class Model>
bool is_coexistence(Model& model, double T, double rho_v, double rho_l) {
    using namespace near_critical_detail;
    if (!(std::isfinite(rho_v) && std::isfinite(rho_l) && rho_v > 0.0 && rho_l > rho_v)) return false;
    if (!(rho_l - rho_v > DISTINCT * rho_l)) return false;
    const Branch v = branch(model, T, rho_v), l = branch(model, T, rho_l);
    if (!(v.dp > 0.0 && l.dp > 0.0)) return false;
    if (!(std::fabs(l.p - v.p) <= PRESSURE_TOL * std::fabs(l.p))) return false;
    if (!(std::fabs(l.mu - v.mu) <= MU_TOL)) return false;
    const double p = K_PRESSURE * T * (0.5 * l.p + 0.5 * v.p);
    if (!(std::isfinite(p) && p >= LOWEST_PRESSURE)) return false;
    const double m = 0.5 * (rho_l + rho_v), d = 0.5 * (rho_l - rho_v);
    Step step;
    return coexistence_step(model, T, m, d, step) && std::fmax(std::fabs(step.dm), std::fabs(step.dd)) <= CONVERGED * d &&
           step.spread <= CONVERGED * d;
}

// Settles the fluid in vapour-liquid coexistence at T. The pressure search runs first; where it
// fails, or ends on one phase found twice, the pair is solved for directly next to the critical
// point. Anything that is not a verified coexistence is "t_flash diverge" and leaves the state
// as it was.
template <class Model>
Status t_flash(Model& model, double T) {
    using namespace near_critical_detail;
    const FluidState before = model.state;
    const Status searched = saturation_search(model, T);
    if (searched.ok() && std::fabs(model.state.rho_l_num - model.state.rho_v_num) >
                             DISTINCT * std::fmax(model.state.rho_l_num, model.state.rho_v_num))
        return searched;
    model.state = before;
    double rho_v = 0.0, rho_l = 0.0;
    if (!coexisting_densities(model, T, rho_v, rho_l) || !is_coexistence(model, T, rho_v, rho_l))
        return EosError::NotConvForT;
    model.state.single_phase = false;
    model.state.temp = T;
    model.state.rho_v_num = rho_v;
    model.state.rho_l_num = rho_l;
    return success();
}

}  // namespace qv
