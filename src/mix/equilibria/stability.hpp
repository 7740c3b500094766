#pragma once
// Stability of a phase by Michelsen's tangent-plane distance. A phase z at (T, p) is stable
// when no trial composition w lies below the tangent plane of its Gibbs energy:
//   tpd(w) = sum_i w_i (ln w_i + ln phi_i(w) - d_i) >= 0,   d_i = ln z_i + ln phi_i(z).
// The search minimises the modified distance of unnormalised mole numbers W,
//   tm(W) = 1 + sum_i W_i (ln W_i + ln phi_i(W) - d_i - 1),
// whose stationary points are those of tpd (with tm = 1 - exp(-tpd)), from several trials:
// Wilson's vapour-like (W = z K) and liquid-like (W = z / K) phases and one trial rich in each
// component (these find the liquid-liquid splits of water and hydrocarbons, which Wilson's
// K-factors do not suggest). Each trial is iterated by successive substitution,
// ln W_i <- d_i - ln phi_i(w), then by Newton's method in alpha_i = 2 sqrt(W_i), where the
// Hessian of tm, I + sqrt(W_i W_j) d ln phi_i/dW_j, is symmetric and positive definite near
// a minimum. Every trial phase takes its root of lower Gibbs energy.

#include <cmath>

#include "mix/arithmetic/lu.hpp"
#include "mix/equilibria/phase_state.hpp"

namespace qv::mix {

struct Stability {
    bool stable = true;
    double tpd = 0.0;        // least tangent-plane distance found (0 with no non-trivial trial)
    double trial[NMAX] = {}; // its composition (the feed's where none was found)
    double rho_trial = std::numeric_limits<double>::quiet_NaN();  // its density, mol/m3
    double rho_feed = std::numeric_limits<double>::quiet_NaN();   // the feed's, mol/m3
};

namespace stability_detail {
inline constexpr int SUBSTITUTION_STEPS = 6;
inline constexpr int NEWTON_STEPS = 30;
inline constexpr double SUBSTITUTION_DONE = 1e-12;  // sum of squared changes of ln W
inline constexpr double GRADIENT_DONE = 1e-11;
// A trial that comes this close to the feed (composition and density) is the trivial solution.
inline constexpr double TRIVIAL_COMPOSITION = 1e-3;
inline constexpr double TRIVIAL_DENSITY = 1e-3;
// With first_unstable, a trial stops once its distance is below this (its composition then
// seeds a flash, whose own iteration converges it).
inline constexpr double PROOF = -1e-3;
inline constexpr double SEED_DISTANCE = 0.05;  // sum of |w_i - z_i|
// Pure-component-like trials: this much of the component, the rest as in the feed.
inline constexpr double RICH = 0.999;
}  // namespace stability_detail

// The feed's reference d_i = ln z_i + ln phi_i(z) (ln z_i = -inf for an absent component).
struct TangentPlane {
    double d[NMAX];
    bool present[NMAX];
    double rho = 0.0;
    int active = 0;
};

template <FugacityModel M>
bool tangent_plane(M& model, double T, double p, const double* z, TangentPlane& plane, PhaseValues& scratch) {
    const int n = model.components();
    if (!evaluate(model, T, p, z, Root::stable, scratch)) return false;
    plane.rho = scratch.rho;
    plane.active = 0;
    for (int i = 0; i < n; ++i) {
        plane.present[i] = z[i] > 0.0;
        plane.d[i] = plane.present[i] ? std::log(z[i]) + scratch.ln_phi[i] : -std::numeric_limits<double>::infinity();
        plane.active += plane.present[i];
    }
    return true;
}

// Minimises tm from the start W (ln W in lnW, absent components -inf); the trial's composition
// and density are left in w and `values`. Returns the tangent-plane distance of the last
// composition (+inf where the trial failed or went to the trivial solution).
template <FugacityModel M>
double minimise_trial(M& model, double T, double p, const double* z, const TangentPlane& plane, double* lnW, double* w,
                      PhaseValues& values, const double* known = nullptr, double rho_known = 0.0,
                      double stop_below = -std::numeric_limits<double>::infinity()) {
    using namespace stability_detail;
    const int n = model.components();
    const double inf = std::numeric_limits<double>::infinity();
    double W[NMAX];
    auto trial_composition = [&] {
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            W[i] = plane.present[i] ? std::exp(lnW[i]) : 0.0;
            s += W[i];
        }
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        for (int i = 0; i < n; ++i) w[i] = W[i] / s;
        return true;
    };
    // The trivial solution, or another phase already known to lie on the tangent plane (the
    // second phase of an equilibrium being checked): the trial has nothing more to find.
    auto trivial = [&] {
        return (composition_distance(w, z, n) < TRIVIAL_COMPOSITION &&
                std::fabs(values.rho - plane.rho) < TRIVIAL_DENSITY * plane.rho) ||
               (known && composition_distance(w, known, n) < TRIVIAL_COMPOSITION &&
                std::fabs(values.rho - rho_known) < TRIVIAL_DENSITY * rho_known);
    };
    // After the first evaluation each phase continues on the branch of its previous step (a
    // few Newton steps of the density instead of the solves from both fixed starts); the
    // distance found is checked in the root of lower Gibbs energy at the end.
    double branch = 0.0;
    auto at_trial = [&](unsigned wants) {
        if (!trial_composition() || !evaluate(model, T, p, w, Root::stable, values, wants, branch)) return false;
        branch = values.rho;
        return true;
    };
    auto distance = [&] {
        double t = 0.0;
        for (int i = 0; i < n; ++i)
            if (plane.present[i] && w[i] > 0.0) t += w[i] * (std::log(w[i]) + values.ln_phi[i] - plane.d[i]);
        return t;
    };
    // Successive substitution.
    bool converged = false;
    for (int step = 0; step < SUBSTITUTION_STEPS; ++step) {
        if (!at_trial(LN_PHI)) return inf;
        // Far enough below the plane to prove instability, and far enough from the feed to
        // seed a split: a search that only needs that ends.
        if (step > 0 && stop_below > -inf &&
            (composition_distance(w, z, n) > SEED_DISTANCE || std::fabs(values.rho - plane.rho) > 0.1 * plane.rho)) {
            const double t = distance();
            if (t < stop_below) return t;
        }
        double change = 0.0;
        for (int i = 0; i < n; ++i) {
            if (!plane.present[i]) continue;
            const double next = plane.d[i] - values.ln_phi[i];
            change += (next - lnW[i]) * (next - lnW[i]);
            lnW[i] = next;
        }
        if (trivial()) return inf;
        if (change < SUBSTITUTION_DONE) {
            converged = true;
            break;
        }
    }
    // The distance at the trial's composition, in the branch it converged on and in the root
    // of lower Gibbs energy (the lower of the two: any negative distance proves instability).
    auto final_distance = [&] {
        if (!at_trial(LN_PHI) || trivial()) return inf;
        const double on_branch = distance();
        if (!evaluate(model, T, p, w, Root::stable, values)) return on_branch;
        return trivial() ? inf : std::min(on_branch, distance());
    };
    if (converged) return final_distance();
    // Newton's method in alpha = 2 sqrt(W) on tm, with the Hessian I + sqrt(W_i W_j) dln phi_i/dW_j.
    double g[NMAX], H[NMAX * NMAX], step_[NMAX];
    int piv[NMAX], idx[NMAX], m = 0;
    for (int i = 0; i < n; ++i)
        if (plane.present[i]) idx[m++] = i;
    auto tm_of = [&](double total) {
        double t = 1.0;
        for (int a = 0; a < m; ++a) {
            const int i = idx[a];
            t += W[i] * (lnW[i] + values.ln_phi[i] - plane.d[i] - 1.0);
        }
        (void)total;
        return t;
    };
    if (!at_trial(WITH_DN)) return inf;
    for (int it = 0; it < NEWTON_STEPS; ++it) {
        double total = 0.0;
        for (int a = 0; a < m; ++a) total += W[idx[a]];
        double gmax = 0.0;
        for (int a = 0; a < m; ++a) {
            const int i = idx[a];
            g[a] = std::sqrt(W[i]) * (lnW[i] + values.ln_phi[i] - plane.d[i]);
            gmax = std::max(gmax, std::fabs(g[a]));
        }
        if (trivial()) return inf;
        if (gmax < GRADIENT_DONE) break;
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b)
                H[a * m + b] = (a == b ? 1.0 : 0.0) +
                               std::sqrt(W[idx[a]] * W[idx[b]]) * values.dn[idx[a] * n + idx[b]] / total;
        if (!lu_factor(H, piv, m)) return inf;
        for (int a = 0; a < m; ++a) step_[a] = -g[a];
        lu_solve(H, piv, m, step_);
        // Halve the step until tm decreases (at most a few times; a full step almost always does).
        const double tm0 = tm_of(total);
        double alpha0[NMAX], lnW0[NMAX];
        for (int a = 0; a < m; ++a) {
            alpha0[a] = 2.0 * std::sqrt(W[idx[a]]);
            lnW0[a] = lnW[idx[a]];
        }
        double scale = 1.0;
        bool accepted = false;
        for (int tries = 0; tries < 8 && !accepted; ++tries, scale *= 0.5) {
            for (int a = 0; a < m; ++a) {
                const double alpha = alpha0[a] + scale * step_[a];
                lnW[idx[a]] = alpha > 0.0 ? 2.0 * std::log(0.5 * alpha) : lnW0[a] - 20.0;
            }
            if (!at_trial(WITH_DN)) continue;
            accepted = tm_of(0.0) <= tm0 + 1e-14 * std::fabs(tm0) || gmax < 1e-6;
        }
        if (!accepted) return inf;
    }
    return final_distance();
}

// The stability of z at (T, p). With `first_unstable`, the search stops at the first trial
// that proves z unstable (what a flash needs to start from); otherwise every trial runs and the
// least distance is reported. Fails only when the feed itself has no density root.
// `known` (with its density rho_known, mol/m3): another phase known to lie on the tangent
// plane of z, such as the second phase of an equilibrium being checked; trials that head
// there stop.
template <FugacityModel M>
Result<Stability> stability(M& model, double T, double p, const double* z, const PureEstimates& est,
                            bool first_unstable = false, const double* known = nullptr, double rho_known = 0.0) {
    using namespace stability_detail;
    const int n = model.components();
    Stability out;
    TangentPlane plane;
    PhaseValues values;
    if (!tangent_plane(model, T, p, z, plane, values)) return Failure::internal("no density root of the feed phase");
    out.rho_feed = plane.rho;
    for (int i = 0; i < n; ++i) out.trial[i] = z[i];
    // A single component is stable in its root of lower Gibbs energy.
    if (plane.active < 2) return out;
    double best = std::numeric_limits<double>::infinity();
    double lnW[NMAX], w[NMAX];
    const int trials = 2 + n;
    for (int t = 0; t < trials; ++t) {
        if (t >= 2) {
            const int k = t - 2;
            if (!plane.present[k]) continue;
            // Rich in component k, the rest in the feed's proportions; one substitution step
            // from that composition starts the trial.
            const double rest = 1.0 - z[k];
            for (int i = 0; i < n; ++i) w[i] = i == k ? RICH : (rest > 0.0 ? (1.0 - RICH) * z[i] / rest : 0.0);
            if (!evaluate(model, T, p, w, Root::stable, values)) continue;
            for (int i = 0; i < n; ++i) lnW[i] = plane.d[i] - values.ln_phi[i];
        } else {
            for (int i = 0; i < n; ++i) {
                const double lk = est.ln_k(i, T, p);
                lnW[i] = plane.present[i] ? std::log(z[i]) + (t == 0 ? lk : -lk) : -std::numeric_limits<double>::infinity();
            }
        }
        const double tpd = minimise_trial(model, T, p, z, plane, lnW, w, values, known, rho_known,
                                          first_unstable ? PROOF : -std::numeric_limits<double>::infinity());
        if (tpd < best) {
            best = tpd;
            for (int i = 0; i < n; ++i) out.trial[i] = w[i];
            out.rho_trial = values.rho;
        }
        if (first_unstable && best < -TPD_TOLERANCE) break;
    }
    out.tpd = std::isfinite(best) ? best : 0.0;
    out.stable = !(best < -TPD_TOLERANCE);
    return out;
}

}  // namespace qv::mix
