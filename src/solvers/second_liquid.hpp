#pragma once
// Bubble points whose incipient phase is a second liquid.
//
// Where the liquids of a binary split (methane + n-decane at 180 K), the bubble curve that
// starts at the pure volatile component turns back in composition before it reaches the
// liquids of the other side, and their bubble points lie on another branch: above the
// three-phase pressure the liquid x is in equilibrium with a liquid rich in the volatile
// component, at pressures that climb steeply with x. Neither the successive substitution
// (which looks for a vapour) nor the path from the pure component reaches it.
//
// Such a bubble point is where the liquid x stops being unstable against that second liquid.
// At a pressure p, the stationary point of the tangent-plane distance of x towards a trial
// phase on its dense root is found by successive substitution, W_i = x_i phi_i(x) / phi_i(w),
// w = W / S: below the branch S > 1 (a second liquid would lower the Gibbs energy), above it
// S < 1 or the trial falls back onto x itself. Stepping up in pressure from the turn of the
// envelope brackets the change of sign; regula falsi in ln p narrows it until ln S is small, and
// Newton's method on the full conditions (vle_newton.hpp) gives the bubble point, returned only
// as a verified equilibrium.

#include <cmath>
#include <limits>

#include "core/constants.hpp"
#include "core/interrupt.hpp"
#include "model/pc_saft_mix2.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/pure_solvers.hpp"
#include "solvers/vle_check.hpp"
#include "solvers/vle_newton.hpp"

namespace qv {

namespace second_liquid_detail {
inline constexpr int SUBSTITUTION_ROUNDS = 1000;
inline constexpr double SUBSTITUTION_TOL = 1e-8;  // on ln W_i, far below NEAR_BUBBLE
// A trial within this (relative, as compositions_within) of x has fallen back onto x.
inline constexpr double SAME_PHASE = 1e-3;
inline constexpr double PRESSURE_FACTOR = 1.25;  // of the steps up from the turn of the envelope
inline constexpr double CLIMB = 2e9;             // Pa above the turn, as far as the diagram climbs
inline constexpr int NARROWING_ROUNDS = 60;
// |ln S| below which Newton's method on the full conditions starts from the stationary point.
inline constexpr double NEAR_BUBBLE = 1e-4;

// The liquid x at p and the stationary point of its tangent-plane distance towards a dense
// trial phase: ln S, the trial composition w and its density.
struct Stationary {
    double ln_s, w, rho_x, rho_w;
};

// Successive substitution of the trial from w0 at (T, p); false where a density is not found or
// the substitution does not settle.
template <class Model>
bool dense_stationary_point(const Model& model, double T, double p, double x, double w0, Stationary& out) {
    auto given = model.with_composition({x, 1.0 - x});
    out.rho_x = solve_density(given, T, p, LIQUID_START_ETA / given.zeta(T));
    if (!std::isfinite(out.rho_x)) return false;
    const auto mu_x = given.chemical_potentials(T, out.rho_x);
    // ln of the fugacity of each component in x, up to a function of T.
    const double d[2] = {std::log(x * out.rho_x) + mu_x[0], std::log((1.0 - x) * out.rho_x) + mu_x[1]};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double w = w0, last[2] = {nan, nan};
    auto trial = model.with_composition({w, 1.0 - w});
    for (int round = 0; round < SUBSTITUTION_ROUNDS; ++round) {
        if (interrupted()) return false;
        trial.set_composition({w, 1.0 - w});
        const double rho = solve_density(trial, T, p, LIQUID_START_ETA / trial.zeta(T));
        if (!std::isfinite(rho)) return false;
        const auto mu = trial.chemical_potentials(T, rho);
        const double ln_w[2] = {d[0] - mu[0] - std::log(rho), d[1] - mu[1] - std::log(rho)};
        const double top = std::fmax(ln_w[0], ln_w[1]);
        out.ln_s = top + std::log(std::exp(ln_w[0] - top) + std::exp(ln_w[1] - top));
        out.rho_w = rho;
        const double change = std::fmax(std::fabs(ln_w[0] - last[0]), std::fabs(ln_w[1] - last[1]));
        last[0] = ln_w[0];
        last[1] = ln_w[1];
        w = std::exp(ln_w[0] - out.ln_s);
        if (!(w > 0.0 && w < 1.0)) return false;
        if (change < SUBSTITUTION_TOL) {
            out.w = w;
            return true;
        }
    }
    return false;
}

// The bubble point of x at the stationary point s by Newton's method on the full conditions.
template <class Model>
bool polish(const Model& model, double T, double x, const Stationary& s, Pair2& answer) {
    using namespace vle_newton_detail;
    Unknowns u = {std::log(s.rho_x), std::log(s.w * s.rho_w), std::log((1.0 - s.w) * s.rho_w)};
    Conditions<Model> f(model, T, {x, 1.0 - x});
    if (!newton<3>(f, u, FIRST_CORRECTOR_STEPS)) return false;
    const Split q = split(u);
    if (!phases_distinct(q.rho_given, q.rho_other, x, q.w1)) return false;
    auto given = model.with_composition({x, 1.0 - x});
    const double p = K_PRESSURE * T * q.rho_given * (1.0 + given.t0d1(T, q.rho_given));
    if (!is_vle(model, T, p, x, q.w1, q.rho_given, q.rho_other, Given::liquid)) return false;
    answer = {p, q.w1};
    return true;
}
}  // namespace second_liquid_detail

// The bubble point of the liquid x at T whose incipient phase is a second liquid, searched
// upwards in pressure from where the envelope followed from a pure component turned back
// (`fold`, whose other phase seeds the trial). The answer is (p, y1), verified, or false.
template <class Model>
bool bubble_point_with_second_liquid(const Model& model, double T, double x, const EnvelopeFold& fold, Pair2& answer) {
    using namespace second_liquid_detail;
    if (!(fold.found && fold.p > 0.0 && x > 0.0 && x < 1.0)) return false;
    auto apart = [x](const Stationary& s) { return !compositions_within(s.w, x, SAME_PHASE); };
    Stationary a;
    double p_a = fold.p;
    if (!dense_stationary_point(model, T, p_a, x, fold.other, a) || !apart(a) || !(a.ln_s > 0.0)) return false;
    // Up in pressure until x is no longer unstable against the trial.
    double p_b = p_a, ln_s_b = 0.0;
    bool b_apart = false;
    for (;;) {
        p_b = PRESSURE_FACTOR * p_a;
        if (p_b - fold.p > CLIMB) return false;
        Stationary b;
        if (!dense_stationary_point(model, T, p_b, x, a.w, b)) return false;
        b_apart = apart(b);
        if (!b_apart || !(b.ln_s > 0.0)) {
            ln_s_b = b_apart ? b.ln_s : 0.0;
            break;
        }
        a = b;
        p_a = p_b;
    }
    // Regula falsi on ln S in ln p; bisection where the upper end fell back onto x, whose
    // ln S of zero says nothing of where the second liquid's changes sign.
    for (int round = 0; round < NARROWING_ROUNDS; ++round) {
        const double la = std::log(p_a), lb = std::log(p_b);
        const double t = b_apart ? a.ln_s / (a.ln_s - ln_s_b) : 0.5;
        const double p = std::exp(la + std::fmin(std::fmax(t, 0.05), 0.95) * (lb - la));
        Stationary m;
        if (!dense_stationary_point(model, T, p, x, a.w, m)) return false;
        const bool m_apart = apart(m);
        if (m_apart && std::fabs(m.ln_s) < NEAR_BUBBLE && polish(model, T, x, m, answer)) return true;
        if (m_apart && m.ln_s > 0.0) {
            a = m;
            p_a = p;
        } else {
            p_b = p;
            b_apart = m_apart;
            ln_s_b = m_apart ? m.ln_s : 0.0;
        }
    }
    return false;
}

}  // namespace qv
