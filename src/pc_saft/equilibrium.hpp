#pragma once
// Vapour-liquid equilibrium of binary mixtures: fugacity coefficients, bubble and dew points,
// the isothermal flash and the isothermal p-x-y diagram. Written once for the three mixtures.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "algorithms.hpp"
#include "pc_saft/constants.hpp"
#include "pc_saft/density_solver.hpp"
#include "pc_saft/eos_error.hpp"
#include "pc_saft/pure_solvers.hpp"
#include "pc_saft/pc_saft_mix2.hpp"
#include "pc_saft/residual_properties.hpp"

namespace qv {

using Point = std::array<double, 3>;  // (p, x1, y1)

namespace equilibrium_detail {
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double TOL = 1e-9;
inline constexpr int BUBBLE_ROUNDS = 100;
inline constexpr int FLASH_ROUNDS = 1000;
// The stepping phase diagram ends at this many points whatever the model does: at its first
// step of 102.4 kPa that is a climb of about 400 MPa, beyond the critical curve of any real
// binary (the longest closed envelope found, an associating mixture at 621 K, has 2868 points);
// an envelope that never closes (a critical curve running to infinite pressure) is cut there.
inline constexpr std::size_t MAX_STEPPING_POINTS = 4000;

// max of the three changes, where a NaN counts as smaller than any number.
inline double nan_ignoring_max(double a, double b, double c) { return std::fmax(std::fmax(a, b), c); }
}  // namespace equilibrium_detail

// ln phi of both components in one phase at T, at the root a density solve reached at the
// phase's pressure (from the phase's start). NaN when the density solve failed.
template <class Core>
std::array<double, 2> ln_phi_at_root(Core& model, double T, const DensityNewton<Core>& solve) {
    const std::array<double, 2> mu = model.chemical_potentials(T, solve.root());
    const double ln_z = std::log(1.0 + solve.t0d1());
    return {mu[0] - ln_z, mu[1] - ln_z};
}

// ln K_i = ln phi_i(liquid x) - ln phi_i(vapour y), the two phases' densities solved side by side.
template <class Model>
std::array<double, 2> ln_k(const Model& model, double T, double p, const Pair2& x, const Pair2& y) {
    auto& liquid = model.phase_model(0, x);
    auto& vapour = model.phase_model(1, y);
    using Core = std::remove_reference_t<decltype(liquid)>;
    DensityNewton<Core> l_solve(liquid, T, p, LIQUID_START_ETA / liquid.zeta(T));
    DensityNewton<Core> v_solve(vapour, T, p, VAPOUR_START_ETA / vapour.zeta(T));
    run_side_by_side(l_solve, v_solve);
    const auto l = ln_phi_at_root(liquid, T, l_solve);
    const auto v = ln_phi_at_root(vapour, T, v_solve);
    return {l[0] - v[0], l[1] - v[1]};
}

// Short-cut vapour pressures of both components from their critical points and the slope
// a_i = -log10(p_sat(0.7 Tc)/pc): P_i = pc 10^(7/3 a (1 - Tc/T)). The pure-component data are
// computed once per object.
template <class Model>
Result<Pair2> psat_estimate(Model& model, double T) {
    PureCritCache& c = model.crit;
    if (!c.filled) {
        PureCritCache fresh;
        static const char* const crit_fault[2] = {
            "the critical point of component 1 was not found (c_flash of its pure model failed)",
            "the critical point of component 2 was not found (c_flash of its pure model failed)"};
        static const char* const sat_fault[2] = {
            "the vapour pressure of component 1 at 0.7 Tc was not found (t_flash of its pure model failed)",
            "the vapour pressure of component 2 at 0.7 Tc was not found (t_flash of its pure model failed)"};
        for (int i = 0; i < 2; ++i)
            if (!c_flash(model.pure[i]).ok()) return Failure::internal(crit_fault[i]);
        for (int i = 0; i < 2; ++i) {
            auto& pure = model.pure[i];
            fresh.tc[i] = pure.state.temp;
            fresh.pc[i] = pressure(pure, pure.state.temp, pure.state.rho_num);
        }
        for (int i = 0; i < 2; ++i)
            if (!t_flash(model.pure[i], 0.7 * fresh.tc[i]).ok()) return Failure::internal(sat_fault[i]);
        for (int i = 0; i < 2; ++i)
            fresh.slope[i] = -std::log10(saturation_pressure(model.pure[i]) / fresh.pc[i]);
        fresh.filled = true;
        c = fresh;
    }
    Pair2 P;
    for (int i = 0; i < 2; ++i)
        P[i] = c.pc[i] * std::pow(10.0, (1.0 - c.tc[i] / T) * c.slope[i] * 2.3333333333333335);
    return P;
}

// Bubble point: the pressure and the vapour in equilibrium with the liquid (x, 1 - x). The mean
// ln K is modelled as b + C ln p with C fixed from a 10 Pa step at the Raoult start; the
// intercept and the composition parts of ln K are updated by successive substitution.
template <class Model>
Result<Pair2> tx_flash(Model& model, double temp, double x) {
    using namespace equilibrium_detail;
    if (x <= 0.0 || x >= 1.0) return EosError::NotConvForTX;
    const auto est = psat_estimate(model, temp);
    if (!est.ok()) return est.failure();
    const Pair2& P = *est;
    const Pair2 xl = {x, 1.0 - x};
    const double p0 = xl[0] * P[0] + xl[1] * P[1];
    Pair2 y = {xl[0] * P[0] / p0, xl[1] * P[1] / p0};
    const auto l0 = ln_k(model, temp, p0, xl, y);
    const auto l10 = ln_k(model, temp, p0 + 10.0, xl, y);
    const double E = y[0] * l0[0] + y[1] * l0[1];
    const double C = (E - (y[0] * l10[0] + y[1] * l10[1])) / std::log(p0 / (p0 + 10.0));
    double b = E - C * std::log(p0);
    Pair2 G = {l0[0] - E, l0[1] - E};
    for (int round = 0; round < BUBBLE_ROUNDS; ++round) {
        const double e0 = std::exp(G[0]), e1 = std::exp(G[1]);
        const double S = xl[0] * e0 + xl[1] * e1;
        const double ln_s = std::log(S);
        const double p = std::exp((-ln_s - b) / C);
        y = {xl[0] * e0 / S, xl[1] * e1 / S};
        const auto L = ln_k(model, temp, p, xl, y);
        const Pair2 R = {ln_s + L[0], ln_s + L[1]};
        if (std::isnan(R[0]) || std::isnan(R[1]) || std::fabs(x - y[0]) < TOL) return EosError::NotConvForTX;
        const double b_new = -ln_s - C * std::log(p);
        if (nan_ignoring_max(std::fabs(b_new - b), std::fabs(R[0] - G[0]), std::fabs(R[1] - G[1])) < TOL)
            return Pair2{p, y[0]};
        G = R;
        b = b_new;
    }
    return EosError::NotConvForTX;
}

// Dew point: the mirror image of the bubble point for the vapour (y, 1 - y).
template <class Model>
Result<Pair2> ty_flash(Model& model, double temp, double y) {
    using namespace equilibrium_detail;
    if (y <= 0.0 || y >= 1.0) return EosError::NotConvForTY;
    const auto est = psat_estimate(model, temp);
    if (!est.ok()) return est.failure();
    const Pair2& P = *est;
    const Pair2 yv = {y, 1.0 - y};
    const double p0 = 1.0 / (yv[0] / P[0] + yv[1] / P[1]);
    Pair2 x = {(yv[0] / P[0]) * p0, (yv[1] / P[1]) * p0};
    const auto l0 = ln_k(model, temp, p0, x, yv);
    const auto l10 = ln_k(model, temp, p0 + 10.0, x, yv);
    const double E = x[0] * l0[0] + x[1] * l0[1];
    const double C = (E - (x[0] * l10[0] + x[1] * l10[1])) / std::log(p0 / (p0 + 10.0));
    double b = E - C * std::log(p0);
    Pair2 G = {l0[0] - E, l0[1] - E};
    for (int round = 0; round < BUBBLE_ROUNDS; ++round) {
        const double q0 = yv[0] / std::exp(G[0]), q1 = yv[1] / std::exp(G[1]);
        const double S = q0 + q1;
        const double ln_s = std::log(S);
        const double p = std::exp((ln_s - b) / C);
        x = {q0 / S, q1 / S};
        const auto L = ln_k(model, temp, p, x, yv);
        const Pair2 R = {L[0] - ln_s, L[1] - ln_s};
        if (std::isnan(R[0]) || std::isnan(R[1]) || std::fabs(x[0] - y) < TOL) return EosError::NotConvForTY;
        const double b_new = ln_s - C * std::log(p);
        if (nan_ignoring_max(std::fabs(b_new - b), std::fabs(R[0] - G[0]), std::fabs(R[1] - G[1])) < TOL)
            return Pair2{p, x[0]};
        G = R;
        b = b_new;
    }
    return EosError::NotConvForTY;
}

// The overall mole fraction z at which the K-values split a feed into two phases of equal
// amount (Rachford-Rice with vapour fraction 1/2), by Brent's method on [0, 1]; NaN when the
// split function does not change sign there.
inline double brent_root(double K1, double K2) {
    const double f1 = (K1 - 1.0) / (K1 + 1.0);
    const double f2 = (K2 - 1.0) / (K2 + 1.0);
    return brent_zero(
        0.0, 1.0, [&](double z) { return z * f1 + (1.0 - z) * f2; },
        [](double b) { return (2.0 * std::fabs(b) + 10.0) * 1.4901161193847656e-8; },
        saturation_detail::BRENT_PASS_LIMIT);
}

inline Pair2 k_split(double K1, double K2) {
    const double z = brent_root(K1, K2);
    return {2.0 * z / (K1 + 1.0), 2.0 * z * K1 / (K1 + 1.0)};
}

// Successive substitution on the K-values at (T, p) from the phases (x1, y1).
template <class Model>
Result<Pair2> tpz_iterate(Model& model, double T, double p, double x1, double y1) {
    using namespace equilibrium_detail;
    Pair2 x = {x1, 1.0 - x1}, y = {y1, 1.0 - y1};
    auto L = ln_k(model, T, p, x, y);
    for (int round = 0; round < FLASH_ROUNDS; ++round) {
        const double K1 = std::exp(L[0]), K2 = std::exp(L[1]);
        const double z = brent_root(K1, K2);
        x = {2.0 * z / (K1 + 1.0), 2.0 * (1.0 - z) / (K2 + 1.0)};
        y = {K1 * x[0], K2 * x[1]};
        const auto Ln = ln_k(model, T, p, x, y);
        if (std::isnan(Ln[0]) || std::isnan(Ln[1]) || std::fabs(x[0] - y[0]) < TOL) return EosError::NotConvForTPZ;
        if (std::fmax(std::fabs(Ln[0] - L[0]), std::fabs(Ln[1] - L[1])) < TOL) return Pair2{x[0], y[0]};
        L = Ln;
    }
    return EosError::NotConvForTPZ;
}

template <class Model>
Result<Pair2> tpz_flash(Model& model, double temp, double pres) {
    const auto est = psat_estimate(model, temp);
    if (!est.ok()) return est.failure();
    const Pair2 start = k_split((*est)[0] / pres, (*est)[1] / pres);
    return tpz_iterate(model, temp, pres, start[0], start[1]);
}

template <class Model>
Result<Pair2> tpz_with_initialization(Model& model, double temp, double pres, double x, double y) {
    return tpz_iterate(model, temp, pres, x, y);
}

namespace equilibrium_detail {
// The vapour pressure of a pure model at T, or an internal fault.
template <class Pure>
Result<double> pure_vapour_pressure(Pure& pure, double T, int component) {
    static const char* const fault[2] = {
        "the vapour pressure of component 1 was not found (t_flash of its pure model failed)",
        "the vapour pressure of component 2 was not found (t_flash of its pure model failed)"};
    if (!t_flash(pure, T).ok()) return Failure::internal(fault[component]);
    return saturation_pressure(pure);
}

// The envelope closes at a mixture critical point: extrapolate from five points before the
// last run of failed steps, with p linear in x1 + y1 and quadratic in x1 - y1.
inline void close_envelope(std::vector<Point>& pts, const std::vector<std::size_t>& failed_at) {
    for (std::size_t j = failed_at.size(); j-- > 1;) {
        if (failed_at[j] - failed_at[j - 1] <= 4) continue;
        const std::size_t n = failed_at[j];
        double s[5], dl[5], p[5];
        for (int k = 0; k < 5; ++k) {
            const Point& q = pts[n - 5 + k];
            p[k] = q[0];
            s[k] = q[1] + q[2];
            dl[k] = q[1] - q[2];
        }
        const auto line = algorithms::fit_line(s, p, 5);
        const auto quad = algorithms::fit_quadratic(dl, p, 5);
        const double l = line[0], k = line[1];
        const double dn = dl[4];
        for (int i = 1; i <= 9; ++i) {
            const double d = (dn / 10.0) * (10 - i);
            const double pp = quad[2] * d * d + quad[1] * d + quad[0];
            const double ss = (pp - l) / k;
            pts.push_back({pp, (ss + d) / 2.0, (ss - d) / 2.0});
        }
        const double xc = (quad[0] - l) / k / 2.0;
        pts.push_back({quad[0], xc, xc});
        return;
    }
}
}  // namespace equilibrium_detail

// The p-x-y envelope at T: on a fixed pressure grid between the two vapour pressures when both
// components are subcritical, or stepping up in pressure from the one subcritical component
// until the envelope closes.
template <class Model>
Result<std::vector<Point>> t2pxy_phase_diagram(Model& model, double temp) {
    using namespace equilibrium_detail;
    const auto est = psat_estimate(model, temp);
    if (!est.ok()) return est.failure();
    const Pair2 P = *est;
    const bool sub1 = model.crit.tc[0] > temp;
    const bool sub2 = model.crit.tc[1] > temp;
    std::vector<Point> pts;
    if (sub1 && sub2) {
        const auto ps1 = pure_vapour_pressure(model.pure[0], temp, 0);
        if (!ps1.ok()) return ps1.failure();
        const auto ps2 = pure_vapour_pressure(model.pure[1], temp, 1);
        if (!ps2.ok()) return ps2.failure();
        const double p1 = *ps1, p2 = *ps2;
        pts.reserve(89);
        pts.push_back({p2, 0.0, 0.0});
        const double delta = p1 - p2;
        const double p_seed = p2 + 0.5 * delta;
        const Pair2 start = k_split(P[0] / p_seed, P[1] / p_seed);
        auto seed = tpz_iterate(model, temp, p_seed, start[0], start[1]);
        if (!seed.ok()) return Failure::internal("the flash at the seed of the phase diagram failed");
        Pair2 q = *seed;
        auto step = [&](double p) -> bool {
            const auto r = tpz_iterate(model, temp, p, q[0], q[1]);
            if (!r.ok()) return false;
            q = *r;
            pts.push_back({p, q[0], q[1]});
            return true;
        };
        const char* grid_fault = "the flash at a grid point of the phase diagram failed";
        for (int i = 1; i <= 19; ++i)
            if (!step(p2 + i * (delta / 1000.0))) return Failure::internal(grid_fault);
        for (int i = 1; i <= 49; ++i)
            if (!step(p2 + i * (delta / 50.0))) return Failure::internal(grid_fault);
        for (int i = 1; i <= 19; ++i)
            if (!step(p2 + (980 + i) * (delta / 1000.0))) return Failure::internal(grid_fault);
        pts.push_back({p1, 1.0, 1.0});
        return pts;
    }
    if (!sub1 && !sub2) return EosError::NotConvForT2PXY;

    const int s = sub1 ? 0 : 1;
    const double e = sub1 ? 1.0 : 0.0;
    const auto ps = pure_vapour_pressure(model.pure[s], temp, s);
    if (!ps.ok()) return ps.failure();
    const double p_sat = *ps;
    pts.push_back({p_sat, e, e});
    const double p_seed = p_sat + 102400.0;
    const Pair2 start = k_split(P[0] / p_seed, P[1] / p_seed);
    const auto seed = tpz_iterate(model, temp, p_seed, start[0], start[1]);
    if (!seed.ok()) return Failure::internal("the flash at the seed of the phase diagram failed");
    Pair2 q = *seed;
    Pair2 r = {q[0] - e, q[1] - e};
    double p_prev = p_sat;
    double dp = 102400.0;
    std::vector<std::size_t> failed_at = {0};
    while (pts.size() < MAX_STEPPING_POINTS) {
        const double p = p_prev + dp;
        const auto res = tpz_iterate(model, temp, p, q[0] + 0.96 * r[0], q[1] + 0.96 * r[1]);
        if (!res.ok()) {
            failed_at.push_back(pts.size());
            dp = 0.25 * dp;
            r = {0.25 * r[0], 0.25 * r[1]};
            if (dp < 1000.0) break;
            continue;
        }
        const Pair2 nq = *res;
        pts.push_back({p, nq[0], nq[1]});
        r = {nq[0] - q[0], nq[1] - q[1]};
        q = nq;
        p_prev = p;
    }
    close_envelope(pts, failed_at);
    return pts;
}

}  // namespace qv
