#pragma once
// Vapour-liquid equilibrium of binary mixtures: fugacity coefficients, bubble and dew points,
// the isothermal flash and the isothermal p-x-y diagram. Written once for the three mixtures.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/algorithms.hpp"
#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/interrupt.hpp"
#include "model/pc_saft_mix2.hpp"
#include "properties/residual_properties.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/near_critical_saturation.hpp"
#include "solvers/pure_critical_data.hpp"
#include "solvers/pure_solvers.hpp"
#include "solvers/second_liquid.hpp"
#include "solvers/vle_check.hpp"
#include "solvers/vle_newton.hpp"

namespace qv {

using Point = std::array<double, 3>;  // (p, x1, y1)

namespace equilibrium_detail {
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double TOL = 1e-9;
inline constexpr int BUBBLE_ROUNDS = 100;
inline constexpr int FLASH_ROUNDS = 1000;
// The stepping phase diagram climbs until its step fails four times in a row. Where the critical
// curve runs to high pressure it takes long (methane + water at 300 K closes 169 MPa above the
// water vapour pressure, after 6602 points) or never gets there: the walk ends without
// extrapolation once it has climbed 2 GPa, far beyond where the model means anything, or has
// made 100000 points (about a second).
inline constexpr double STEPPING_CLIMB = 2e9;
inline constexpr std::size_t STEPPING_POINTS = 100000;
// Liquid mole fraction of the bubble point next to a pure component from which a flash that
// found nothing else follows the envelope in pressure.
inline constexpr double ENVELOPE_START = 1e-3;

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
        const auto found = find_pure_critical_data(model.pure);
        if (!found.ok()) return found.failure();
        c = *found;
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
Result<Pair2> bubble_point_substitution(Model& model, double temp, double x) {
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
    for (int round = 0; round < BUBBLE_ROUNDS && !interrupted(); ++round) {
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
Result<Pair2> dew_point_substitution(Model& model, double temp, double y) {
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
    for (int round = 0; round < BUBBLE_ROUNDS && !interrupted(); ++round) {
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

// Bubble and dew points: the successive substitution first. Where it fails, or ends on a result
// that is no equilibrium (is_false_result), the point is followed along the envelope from the
// pure subcritical component by Newton's method (vle_newton.hpp), and a bubble point is looked
// for on the branch of two liquids where that path turned back (second_liquid.hpp); an answer
// is returned only as a verified equilibrium. A given composition outside (0, 1) and the
// internal faults of the vapour-pressure estimate stay as they are.
namespace equilibrium_detail {
template <class Model>
Result<Pair2> mended_saturation_point(Model& model, double temp, double given, bool bubble, Result<Pair2> first,
                                      EosError failure) {
    if (first.ok()) {
        const double x1 = bubble ? given : (*first)[1], y1 = bubble ? (*first)[1] : given;
        if (!is_false_result(model, temp, (*first)[0], x1, y1, bubble ? Given::liquid : Given::vapour)) return first;
    } else if (first.failure().is_internal() || !(given > 0.0 && given < 1.0)) {
        return first;
    }
    Pair2 answer;
    EnvelopeFold fold;
    if (saturation_point_by_continuation(model, temp, given, bubble, answer, &fold)) return answer;
    // Where the path from a pure component met a turn of the envelope, a bubble point may lie
    // on the branch of the liquids above a three-phase line.
    if (bubble && bubble_point_with_second_liquid(model, temp, given, fold, answer)) return answer;
    return failure;
}
}  // namespace equilibrium_detail

template <class Model>
Result<Pair2> tx_flash(Model& model, double temp, double x) {
    return equilibrium_detail::mended_saturation_point(model, temp, x, true, bubble_point_substitution(model, temp, x),
                                                       EosError::NotConvForTX);
}

template <class Model>
Result<Pair2> ty_flash(Model& model, double temp, double y) {
    return equilibrium_detail::mended_saturation_point(model, temp, y, false, dew_point_substitution(model, temp, y),
                                                       EosError::NotConvForTY);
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
    for (int round = 0; round < FLASH_ROUNDS && !interrupted(); ++round) {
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

namespace equilibrium_detail {
// A flash result that is no equilibrium: a failure, or a result is_false_result refuses.
template <class Model>
bool missed(const Model& model, double T, double p, const Result<Pair2>& r) {
    return !r.ok() || is_false_result(model, T, p, (*r)[0], (*r)[1]);
}

// The flash at (T, p) from each pure component in turn, `end` first (1 for component 1, 0 for
// component 2): the first verified equilibrium, or a failure.
template <class Model>
Result<Pair2> flash_from_pure_ends(Model& model, double T, double p, double end) {
    for (const double e : {end, 1.0 - end}) {
        const auto r = tpz_iterate(model, T, p, e, e);
        if (r.ok() && is_vle(model, T, p, (*r)[0], (*r)[1])) return r;
    }
    return EosError::NotConvForTPZ;
}

// A point of the diagram that the flash from its neighbour missed, or that came out as one
// phase found twice: the flash again from the K-values of the vapour-pressure estimate, then
// from the pure component at the nearer end (`end`) and at the other end (with a
// pressure-maximum azeotrope the grid pressures next to one vapour pressure can have their
// equilibrium next to the other component), each kept only as a verified equilibrium. Last,
// Newton's method on the full two-phase conditions, followed in pressure from the last
// equilibrium of the walk (p_near, near), where there is one.
template <class Model>
Result<Pair2> retry_diagram_point(Model& model, double T, double p, const Pair2& P, double end, double p_near = NaN,
                                  const Pair2& near = {NaN, NaN}) {
    const Pair2 start = k_split(P[0] / p, P[1] / p);
    auto r = tpz_iterate(model, T, p, start[0], start[1]);
    if (r.ok() && is_vle(model, T, p, (*r)[0], (*r)[1])) return r;
    r = flash_from_pure_ends(model, T, p, end);
    if (r.ok()) return r;
    Pair2 answer;
    if (std::isfinite(p_near) && flash_from_neighbour(model, T, p, p_near, near[0], near[1], answer)) return answer;
    return EosError::NotConvForTPZ;
}
}  // namespace equilibrium_detail

// The two-phase flash from the vapour-pressure estimate. Where it fails (for instance above both
// estimated vapour pressures, next to a pressure-maximum azeotrope) or ends on one phase found
// twice, it is run again from each pure component, then followed in pressure along the
// envelope from each pure component's end, and an answer is kept only when verified.
template <class Model>
Result<Pair2> tpz_flash(Model& model, double temp, double pres) {
    using namespace equilibrium_detail;
    const auto est = psat_estimate(model, temp);
    if (!est.ok()) return est.failure();
    const Pair2 start = k_split((*est)[0] / pres, (*est)[1] / pres);
    const auto first = tpz_iterate(model, temp, pres, start[0], start[1]);
    if (!missed(model, temp, pres, first)) return first;
    // The component whose estimated vapour pressure is nearer the pressure first.
    const double end = std::fabs(std::log((*est)[0] / pres)) < std::fabs(std::log((*est)[1] / pres)) ? 1.0 : 0.0;
    const auto again = flash_from_pure_ends(model, temp, pres, end);
    if (again.ok()) return again;
    // Last, along the envelope in pressure from a bubble point next to each subcritical pure
    // component: that reaches every pressure of the branch it starts on.
    for (const double e : {end, 1.0 - end}) {
        const double x1 = e == 1.0 ? 1.0 - ENVELOPE_START : ENVELOPE_START;
        Pair2 bubble, answer;
        if (saturation_point_by_continuation(model, temp, x1, true, bubble) &&
            flash_from_neighbour(model, temp, pres, bubble[0], x1, bubble[1], answer))
            return answer;
    }
    return EosError::NotConvForTPZ;
}

// The flash from the caller's start; an answer with one phase found twice is a failure.
template <class Model>
Result<Pair2> tpz_with_initialization(Model& model, double temp, double pres, double x, double y) {
    const auto r = tpz_iterate(model, temp, pres, x, y);
    if (equilibrium_detail::missed(model, temp, pres, r)) return EosError::NotConvForTPZ;
    return r;
}

namespace equilibrium_detail {
// A closing point that can be: a finite positive pressure and mole fractions in [0, 1].
inline bool possible_closing(const Point& q) {
    return std::isfinite(q[0]) && q[0] > 0.0 && q[1] >= 0.0 && q[1] <= 1.0 && q[2] >= 0.0 && q[2] <= 1.0;
}

// The first point of a stepping diagram when the flash at 102.4 kPa above the vapour pressure
// missed it (an envelope narrower than that, or a poor start): the same offset from the pure
// component's end, then offsets a quarter as large each time down to 1 kPa, where the stepping
// itself would stop. `dp` becomes the offset that worked, the walk's first step.
template <class Model>
Result<Pair2> stepping_seed(Model& model, double T, double p_sat, const Pair2& P, double end, double& dp) {
    for (double offset = dp; offset >= 1000.0; offset *= 0.25) {
        const auto r = retry_diagram_point(model, T, p_sat + offset, P, end);
        if (r.ok()) {
            dp = offset;
            return r;
        }
    }
    return EosError::NotConvForTPZ;
}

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
// last run of failed steps, with p linear in x1 + y1 and quadratic in x1 - y1. The five points
// can lie some steps before the last converged one, so the closing points may start below its
// pressure. Where the walk did not end at a critical point the fit can put them anywhere
// (negative pressures, mole fractions far outside [0, 1]): a closing point that cannot be is
// left out.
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
        Point closing[10];
        for (int i = 1; i <= 9; ++i) {
            const double d = (dn / 10.0) * (10 - i);
            const double pp = quad[2] * d * d + quad[1] * d + quad[0];
            const double ss = (pp - l) / k;
            closing[i - 1] = {pp, (ss + d) / 2.0, (ss - d) / 2.0};
        }
        const double xc = (quad[0] - l) / k / 2.0;
        closing[9] = {quad[0], xc, xc};
        for (const Point& q : closing)
            if (possible_closing(q)) pts.push_back(q);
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
        // Without a seed the first grid point, next to pure component 2, starts from there.
        const bool seeded = !missed(model, temp, p_seed, seed);
        Pair2 q = seeded ? *seed : Pair2{0.0, 0.0};
        double p_last = p_seed;  // the pressure of q, when q is an equilibrium
        bool q_known = seeded;
        // Newton's method follows the envelope in pressure only from the grid point just before
        // (or the seed): across a stretch of grid pressures without two phases it could not
        // reach the next piece, and each try would cost some 20 ms.
        bool q_adjacent = seeded;
        auto step = [&](double p) -> bool {
            auto r = tpz_iterate(model, temp, p, q[0], q[1]);
            if (missed(model, temp, p, r))
                r = retry_diagram_point(model, temp, p, P, std::fabs(p - p1) < std::fabs(p - p2) ? 1.0 : 0.0,
                                        q_known && q_adjacent ? p_last : NaN, q);
            q_adjacent = r.ok();
            if (!r.ok()) return false;
            q = *r;
            p_last = p;
            q_known = true;
            pts.push_back({p, q[0], q[1]});
            return true;
        };
        // Near the critical temperatures the envelope can come in two pieces, one from each
        // vapour pressure, each closing at a mixture critical point, with one phase between
        // them (CO2 + ethane at 302 K): a grid pressure where nothing was found is left out,
        // and the list holds the points of the pieces in the grid's order.
        for (int i = 1; i <= 19; ++i) {
            if (interrupted()) return abandoned();
            step(p2 + i * (delta / 1000.0));
        }
        for (int i = 1; i <= 49; ++i) {
            if (interrupted()) return abandoned();
            step(p2 + i * (delta / 50.0));
        }
        for (int i = 1; i <= 19; ++i) {
            if (interrupted()) return abandoned();
            step(p2 + (980 + i) * (delta / 1000.0));
        }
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
    double dp = 102400.0;
    const double p_seed = p_sat + dp;
    const Pair2 start = k_split(P[0] / p_seed, P[1] / p_seed);
    auto seed = tpz_iterate(model, temp, p_seed, start[0], start[1]);
    double p_prev = p_sat;
    if (missed(model, temp, p_seed, seed)) {
        seed = stepping_seed(model, temp, p_sat, P, e, dp);
        if (!seed.ok()) return Failure::internal("the flash at the seed of the phase diagram failed");
        // A seed found this way is a verified point of the envelope, and the walk goes on from
        // it: a step from the pure component's end would land where the first seed failed.
        p_prev = p_sat + dp;
        pts.push_back({p_prev, (*seed)[0], (*seed)[1]});
    }
    Pair2 q = *seed;
    Pair2 r = {q[0] - e, q[1] - e};
    std::vector<std::size_t> failed_at = {0};
    bool bounded = false;
    for (;;) {
        if (interrupted()) return abandoned();
        if (p_prev + dp - p_sat > STEPPING_CLIMB || pts.size() >= STEPPING_POINTS) {
            bounded = true;
            break;
        }
        const double p = p_prev + dp;
        const auto res = tpz_iterate(model, temp, p, q[0] + 0.96 * r[0], q[1] + 0.96 * r[1]);
        if (missed(model, temp, p, res)) {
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
    if (!bounded) close_envelope(pts, failed_at);
    return pts;
}

}  // namespace qv
