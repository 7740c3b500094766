#pragma once
// The two-phase flash at (T, p, z). The stability test of z decides first: a stable feed is
// one phase. Otherwise the trial phase that proved it unstable seeds the K-factors (the trial
// is the incipient phase: K = w/z for a lighter trial, z/w for a denser one), and the split is
// converged by successive substitution,
//   beta from Rachford-Rice, then ln K_i <- ln phi_i(x) - ln phi_i(y),
// accelerated every few steps by the dominant eigenvalue of the iteration (Crowe and Nishio),
// then by Newton's method on the vapour-side mole numbers v (l = z - v) with the exact Hessian
// of the Gibbs energy,
//   dg_i/dv_j = delta_ij (1/v_i + 1/l_i) - 1/V - 1/L + Phi^V_ij / V + Phi^L_ij / L,
//   g_i = ln f_i^V - ln f_i^L,  Phi_ij = n d ln phi_i/dn_j.
// A complete stability test (every trial converged) and Wilson's K-factors are further starts
// where the first does not converge. Each phase takes its root of lower Gibbs energy.
//
// Names of the phases: of two phases the denser is x ("liquid") and the lighter y ("vapour"),
// also for two liquids; beta is the mole fraction of the lighter phase. A single phase is
// reported with x = y = z and beta = 0 when it is liquid-like, 1 when vapour-like: liquid-like
// when its packing fraction is at least LIQUID_LIKE_ETA (about twice the critical packing
// fraction of PC-SAFT fluids). A model without a packing fraction calls every single phase
// liquid-like.

#include <cmath>

#include "mix/arithmetic/lu.hpp"
#include "mix/equilibria/phase_state.hpp"
#include "mix/equilibria/rachford_rice.hpp"
#include "mix/equilibria/stability.hpp"
#include "mix/equilibria/verify.hpp"

namespace qv::mix {

struct Flash {
    int phases = 1;
    double beta = 0.0;                      // mole fraction of the lighter phase y
    double x[NMAX] = {}, y[NMAX] = {};      // denser and lighter phase
    double rho_x = 0.0, rho_y = 0.0;        // mol/m3
};

namespace flash_detail {
inline constexpr int SUBSTITUTION_STEPS = 100;
inline constexpr int ACCELERATE_EVERY = 5;
inline constexpr double SUBSTITUTION_DONE = 1e-8;  // sum of squared changes of ln K: Newton from there
inline constexpr int NEWTON_STEPS = 30;
inline constexpr double LIQUID_LIKE_ETA = 0.25;
}  // namespace flash_detail

// Whether one phase at (T, rho in mol/m3, x) is liquid-like (see above).
template <FugacityModel M>
bool liquid_like(M& model, double T, double rho, const double* x) {
    if constexpr (requires { model.zeta(T); model.set_composition(x); }) {
        model.set_composition(x);
        return model.zeta(T) * rho * MOL_M3_TO_NUM >= flash_detail::LIQUID_LIKE_ETA;
    } else {
        (void)T;
        (void)rho;
        (void)x;
        return true;
    }
}

// Converges a split from ln K; true with x, y, beta in `out` (not yet ordered or checked).
template <FugacityModel M>
bool converge_split(M& model, double T, double p, const double* z, double* lnK, Flash& out) {
    using namespace flash_detail;
    const int n = model.components();
    double K[NMAX], delta[NMAX], previous[NMAX] = {}, plain[NMAX];
    PhaseValues L, V;
    double beta = 0.5;
    bool have_previous = false;
    // The acceleration: an extrapolated step is taken only once the ratio of successive
    // changes has settled, and undone (with a pause) when the change after it is larger than
    // the one before: far from the solution the ratio says nothing about the remaining steps.
    bool extrapolated = false;
    int pause = 0;
    double lambda_before = -1.0, change_before = 0.0;
    // Successive substitution.
    for (int step = 0; step < SUBSTITUTION_STEPS; ++step) {
        for (int i = 0; i < n; ++i) K[i] = std::exp(lnK[i]);
        beta = rachford_rice(z, K, n);
        if (!std::isfinite(beta)) return false;
        split_compositions(z, K, beta, n, out.x, out.y);
        // Each phase stays on the branch of its previous step (its root of lower Gibbs energy at
        // the first); the answer's roots are checked at the end.
        if (!evaluate(model, T, p, out.x, Root::stable, L, LN_PHI, step ? L.rho : 0.0) ||
            !evaluate(model, T, p, out.y, Root::stable, V, LN_PHI, step ? V.rho : 0.0))
            return false;
        if (!distinct_phases(out.x, L.rho, out.y, V.rho, n)) return false;
        double change = 0.0, dot_prev = 0.0, dot_cross = 0.0;
        for (int i = 0; i < n; ++i) {
            if (!(z[i] > 0.0)) {
                delta[i] = 0.0;
                continue;
            }
            delta[i] = L.ln_phi[i] - V.ln_phi[i] - lnK[i];
            change += delta[i] * delta[i];
            dot_prev += previous[i] * previous[i];
            dot_cross += previous[i] * delta[i];
        }
        if (extrapolated && change > change_before) {
            // Back to the plain step the extrapolation started from.
            for (int i = 0; i < n; ++i) lnK[i] = plain[i];
            extrapolated = false;
            pause = 2 * ACCELERATE_EVERY;
            have_previous = false;
            lambda_before = -1.0;
            continue;
        }
        extrapolated = false;
        for (int i = 0; i < n; ++i) lnK[i] += delta[i];
        if (change < SUBSTITUTION_DONE) break;
        // The dominant eigenvalue of the linearised substitution, lambda = |d_k| / |d_k-1| in
        // its direction; the sum of the geometric series of the remaining steps extrapolates.
        const double lambda = have_previous && dot_prev > 0.0 ? dot_cross / dot_prev : -1.0;
        if (pause > 0) {
            --pause;
        } else if (step % ACCELERATE_EVERY == ACCELERATE_EVERY - 1 && lambda > 0.0 && lambda < 0.98 &&
                   std::fabs(lambda - lambda_before) < 0.05 * lambda) {
            const double factor = std::min(lambda / (1.0 - lambda), 20.0);
            for (int i = 0; i < n; ++i) {
                plain[i] = lnK[i];
                lnK[i] += factor * delta[i];
            }
            extrapolated = true;
            change_before = change;
        }
        lambda_before = lambda;
        for (int i = 0; i < n; ++i) previous[i] = delta[i];
        have_previous = true;
    }
    // The split must lie between the two phases for Newton's steps in mole numbers.
    for (int i = 0; i < n; ++i) K[i] = std::exp(lnK[i]);
    beta = rachford_rice(z, K, n);
    if (!(beta > 0.0 && beta < 1.0)) return false;
    split_compositions(z, K, beta, n, out.x, out.y);
    double v[NMAX], l[NMAX], g[NMAX], H[NMAX * NMAX], dv[NMAX];
    int idx[NMAX], piv[NMAX], m = 0;
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0) idx[m++] = i;
    for (int i = 0; i < n; ++i) {
        v[i] = beta * out.y[i];
        l[i] = (1.0 - beta) * out.x[i];
        if (v[i] < l[i]) l[i] = z[i] - v[i];
        else v[i] = z[i] - l[i];
    }
    bool converged = false;
    for (int it = 0; it <= NEWTON_STEPS; ++it) {
        double Vt = 0.0, Lt = 0.0;
        for (int i = 0; i < n; ++i) {
            Vt += v[i];
            Lt += l[i];
        }
        for (int i = 0; i < n; ++i) {
            out.x[i] = l[i] / Lt;
            out.y[i] = v[i] / Vt;
        }
        if (!evaluate(model, T, p, out.x, Root::stable, L, WITH_DN, L.rho) ||
            !evaluate(model, T, p, out.y, Root::stable, V, WITH_DN, V.rho))
            return false;
        double gmax = 0.0;
        for (int a = 0; a < m; ++a) {
            const int i = idx[a];
            g[a] = std::log(out.y[i]) + V.ln_phi[i] - std::log(out.x[i]) - L.ln_phi[i];
            gmax = std::max(gmax, std::fabs(g[a]));
        }
        if (!std::isfinite(gmax)) return false;
        if (gmax < SOLVE_TOLERANCE) {
            converged = true;
            beta = Vt / (Vt + Lt);
            break;
        }
        if (it == NEWTON_STEPS) break;
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b) {
                const int i = idx[a], j = idx[b];
                H[a * m + b] = (a == b ? 1.0 / v[i] + 1.0 / l[i] : 0.0) - 1.0 / Vt - 1.0 / Lt + V.dn[i * n + j] / Vt +
                               L.dn[i * n + j] / Lt;
            }
        if (!lu_factor(H, piv, m)) return false;
        for (int a = 0; a < m; ++a) dv[a] = -g[a];
        lu_solve(H, piv, m, dv);
        // Keep every amount positive in both phases: shorten the step to 90 % of the way to
        // the nearest bound where it would cross one.
        double s = 1.0;
        for (int a = 0; a < m; ++a) {
            const int i = idx[a];
            if (v[i] + dv[a] <= 0.0) s = std::min(s, 0.9 * v[i] / -dv[a]);
            if (l[i] - dv[a] <= 0.0) s = std::min(s, 0.9 * l[i] / dv[a]);
        }
        // The smaller of the two amounts of a component is the one stepped, the larger follows
        // from the balance: z_i - v_i would lose the digits of a trace amount v_i << z_i.
        for (int a = 0; a < m; ++a) {
            const int i = idx[a];
            if (v[i] < l[i]) {
                v[i] += s * dv[a];
                l[i] = z[i] - v[i];
            } else {
                l[i] -= s * dv[a];
                v[i] = z[i] - l[i];
            }
        }
    }
    if (!converged) return false;
    out.beta = beta;
    out.rho_x = L.rho;
    out.rho_y = V.rho;
    return true;
}

template <FugacityModel M>
Result<Flash> flash(M& model, double T, double p, const double* z, const PureEstimates& est) {
    const int n = model.components();
    Flash out;
    const Result<Stability> st = stability(model, T, p, z, est, true);
    if (!st) return st.failure();
    const Stability& s = st.value();
    if (s.stable) {
        out.phases = 1;
        for (int i = 0; i < n; ++i) out.x[i] = out.y[i] = z[i];
        out.rho_x = out.rho_y = s.rho_feed;
        out.beta = liquid_like(model, T, s.rho_feed, z) ? 0.0 : 1.0;
        return out;
    }
    // Starts: the trial that proved z unstable; the least-distance trial of a complete test (its
    // trials converged); Wilson's K-factors.
    double lnK[NMAX];
    bool done = false;
    Stability full;
    for (int start = 0; start < 3 && !done; ++start) {
        const Stability* seed = &s;
        if (start == 1) {
            const Result<Stability> all = stability(model, T, p, z, est);
            if (!all || all.value().stable) continue;
            full = all.value();
            seed = &full;
        }
        for (int i = 0; i < n; ++i) {
            if (!(z[i] > 0.0)) {
                lnK[i] = 0.0;
            } else if (start < 2) {
                // The trial is the incipient phase: lighter (y = w) or denser (x = w) than the feed.
                const double r = std::log(std::max(seed->trial[i], 1e-300)) - std::log(z[i]);
                lnK[i] = seed->rho_trial < seed->rho_feed ? r : -r;
            } else {
                lnK[i] = est.ln_k(i, T, p);
            }
        }
        done = converge_split(model, T, p, z, lnK, out);
    }
    if (!done) return Failure::internal("the flash did not converge from the stability test's trial phases or Wilson's K");
    // The denser phase is x.
    if (out.rho_x < out.rho_y) {
        for (int i = 0; i < n; ++i) std::swap(out.x[i], out.y[i]);
        std::swap(out.rho_x, out.rho_y);
        out.beta = 1.0 - out.beta;
    }
    const Status ok = verify_two_phase(model, T, p, out.x, out.y, est, out.rho_x, out.rho_y);
    if (!ok) return ok.failure();
    out.phases = 2;
    return out;
}

}  // namespace qv::mix
