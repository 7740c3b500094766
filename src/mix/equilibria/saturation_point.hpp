#pragma once
// Bubble and dew points: the pressure at a given temperature, or the temperature at a given
// pressure, at which a phase of given composition (the liquid x of a bubble point, the vapour
// y of a dew point) is in equilibrium with an incipient phase of another composition.
//
// Unknowns: ln K_i = ln(y_i/x_i) and ln p (or ln T). Equations:
//   F_i = ln K_i + ln phi_i^V(y) - ln phi_i^L(x) = 0,   F_n = sum_i n_i - 1 = 0,
// with the incipient phase's mole numbers n_i = x_i K_i (bubble) or y_i / K_i (dew), whose
// fugacity coefficients are taken at n / sum(n). The start is Wilson's K-factors with the
// pressure (or temperature) at which they sum to one; successive substitution refines K and
// moves p (T) by the sum of n; Newton's method on all n + 1 unknowns with the exact
// derivatives in mole numbers, T and p ends it:
//   dF_i/d ln K_j = delta_ij + Phi^inc_ij n_j / sum(n),   dF_i/d ln p = p (d ln phi^V_i/dp - d ln phi^L_i/dp)
// (likewise T d/dT for ln T). Where that does not converge (an azeotrope, association far from
// Wilson's picture), the given phase is tested for stability along a bracket of pressures
// (temperatures) around the estimate: the bubble (dew) point lies between a pressure where
// the phase is stable and one where it is not, and the trial phase found there is the
// incipient phase that restarts the iteration.

#include <cmath>

#include "mix/arithmetic/lu.hpp"
#include "mix/equilibria/phase_state.hpp"
#include "mix/equilibria/stability.hpp"
#include "mix/equilibria/verify.hpp"

namespace qv::mix {

enum class SaturationKind : std::uint8_t { bubble, dew };

struct SaturationPoint {
    double T = 0.0, p = 0.0;
    double x[NMAX] = {}, y[NMAX] = {};  // liquid and vapour
    double rho_liquid = 0.0, rho_vapour = 0.0;
};

namespace saturation_detail {
inline constexpr int SUBSTITUTION_STEPS = 12;
inline constexpr int NEWTON_STEPS = 40;
inline constexpr double MAX_LN_P_STEP = 0.5;
inline constexpr double MAX_LN_T_STEP = 0.05;
inline constexpr double MAX_LN_K_STEP = 2.0;
// Newton's method takes over once substitution has settled this far (sum of squared changes
// of ln K, and |ln sum(n)|): from there it converges in a few steps.
inline constexpr double NEWTON_FROM_CHANGE = 1e-6;
inline constexpr double NEWTON_FROM_SUM = 1e-4;
inline constexpr double TRIVIAL_LN_K = 1e-4;    // mean |ln K_i|
inline constexpr double TRIVIAL_DENSITY = 1e-3;
// The fallback's probes: ln p moves from the estimate by +-0.01, 0.0125, ... (a factor 1.25
// between probes, up to some 1e3 in p), ln T by a tenth of that: close steps first, where a
// saturation point next to a critical point lies, wide ones for a poor estimate.
inline constexpr int BRACKET_POINTS = 30;  // per side
inline constexpr double BRACKET_FIRST_LN_P = 0.01;
inline constexpr double BRACKET_FIRST_LN_T = 0.001;
inline constexpr double BRACKET_GROWTH = 1.25;
inline constexpr int BISECTIONS = 10;
}  // namespace saturation_detail

// The problem of one saturation point: the given phase c, what is given (T or p) and the
// current estimate of the unknowns.
struct SaturationProblem {
    SaturationKind kind;
    bool pressure_given;
    const double* c;  // given composition
    double T, p;
    double lnK[NMAX];
};

// Wilson's estimate: the p (or T) at which the K-factors sum to one over the given phase.
inline void wilson_start(SaturationProblem& s, int n, const PureEstimates& est) {
    const bool bubble = s.kind == SaturationKind::bubble;
    auto ln_sum = [&](double T, double p) {
        double acc = 0.0;
        for (int i = 0; i < n; ++i)
            if (s.c[i] > 0.0) acc += s.c[i] * std::exp(bubble ? est.ln_k(i, T, p) : -est.ln_k(i, T, p));
        return std::log(acc);
    };
    if (!s.pressure_given) {
        // At fixed T, K_i is proportional to 1/p: the sum is one at a closed-form pressure.
        s.p = 1.0;
        const double l = ln_sum(s.T, 1.0);
        s.p = std::exp(bubble ? l : -l);
    } else {
        // The bubble sum rises with T, the dew sum falls: bisect ln T.
        double lo = std::log(10.0), hi = std::log(5000.0);
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (lo + hi);
            const double v = ln_sum(std::exp(mid), s.p);
            if ((v < 0.0) == bubble) lo = mid; else hi = mid;
        }
        s.T = std::exp(0.5 * (lo + hi));
    }
    for (int i = 0; i < n; ++i) s.lnK[i] = est.ln_k(i, s.T, s.p);
}

// The incipient phase's mole numbers from the given composition and ln K.
inline double incipient(const SaturationProblem& s, int n, double* nv, double* w) {
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        nv[i] = s.c[i] > 0.0 ? s.c[i] * std::exp(s.kind == SaturationKind::bubble ? s.lnK[i] : -s.lnK[i]) : 0.0;
        total += nv[i];
    }
    for (int i = 0; i < n; ++i) w[i] = nv[i] / total;
    return total;
}

// Successive substitution then Newton's method from the problem's estimate; true when the
// equations are solved.
template <FugacityModel M>
bool converge_saturation(M& model, SaturationProblem& s, const PureEstimates& est) {
    using namespace saturation_detail;
    const int n = model.components();
    const bool bubble = s.kind == SaturationKind::bubble;
    const Root given_root = bubble ? Root::liquid : Root::vapour;
    const Root other_root = bubble ? Root::vapour : Root::liquid;
    double nv[NMAX], w[NMAX];
    PhaseValues G, I;
    int idx[NMAX], m = 0;
    for (int i = 0; i < n; ++i)
        if (s.c[i] > 0.0) idx[m++] = i;
    // The iteration heads for the trivial solution (both phases the given one) where the
    // K-factors go to one and the densities meet; there the equations are singular.
    auto trivial = [&] {
        double a = 0.0;
        for (int q = 0; q < m; ++q) a += std::fabs(s.lnK[idx[q]]);
        return a < TRIVIAL_LN_K * m && std::fabs(G.rho - I.rho) < TRIVIAL_DENSITY * G.rho;
    };
    // Successive substitution; the sum of n moves p (T).
    for (int step = 0; step < SUBSTITUTION_STEPS; ++step) {
        const double total = incipient(s, n, nv, w);
        if (!std::isfinite(total) || !(total > 0.0)) return false;
        // After the first step each phase continues on the branch of its previous one.
        if (!evaluate(model, s.T, s.p, s.c, given_root, G, LN_PHI, step ? G.rho : 0.0) ||
            !evaluate(model, s.T, s.p, w, other_root, I, LN_PHI, step ? I.rho : 0.0))
            return false;
        if (trivial()) return false;
        double change = 0.0;
        for (int q = 0; q < m; ++q) {
            const int i = idx[q];
            const double next = bubble ? G.ln_phi[i] - I.ln_phi[i] : I.ln_phi[i] - G.ln_phi[i];
            change += (next - s.lnK[i]) * (next - s.lnK[i]);
            s.lnK[i] = next;
        }
        // The sum of n with the K-factors of this pressure (temperature) moves it: with the
        // K-factors of the previous one the two updates chase each other.
        const double l = std::log(incipient(s, n, nv, w));
        if (!std::isfinite(l)) return false;
        const double move = bubble ? l : -l;  // > 0: the given phase is past its saturation point
        if (!s.pressure_given) {
            // ln sum(n) falls (bubble) or rises (dew) with ln p at a slope of about one.
            s.p *= std::exp(std::clamp(move, -MAX_LN_P_STEP, MAX_LN_P_STEP));
        } else {
            // Wilson's temperature dependence of ln K gives the slope of ln sum(n) in 1/T.
            double slope = 0.0;
            for (int q = 0; q < m; ++q) slope += w[idx[q]] * est.ln_k_inverse_T(idx[q]);
            if (!(slope < 0.0)) return false;
            const double d_inv_T = -l / (bubble ? slope : -slope);
            const double lnT_step = std::clamp(-std::log1p(d_inv_T * s.T), -MAX_LN_T_STEP, MAX_LN_T_STEP);
            if (!std::isfinite(lnT_step)) return false;
            s.T *= std::exp(lnT_step);
        }
        if (change < NEWTON_FROM_CHANGE && std::fabs(l) < NEWTON_FROM_SUM) break;
    }
    // Newton's method.
    double F[NMAX + 1], J[(NMAX + 1) * (NMAX + 1)], du[NMAX + 1];
    int piv[NMAX + 1];
    const int size = m + 1;
    const unsigned wants = s.pressure_given ? WITH_DT : WITH_DP;
    for (int it = 0; it <= NEWTON_STEPS; ++it) {
        const double total = incipient(s, n, nv, w);
        if (!std::isfinite(total) || !(total > 0.0)) return false;
        if (!evaluate(model, s.T, s.p, s.c, given_root, G, wants, G.rho) ||
            !evaluate(model, s.T, s.p, w, other_root, I, wants | WITH_DN, I.rho))
            return false;
        if (trivial()) return false;
        const PhaseValues& V = bubble ? I : G;
        const PhaseValues& L = bubble ? G : I;
        double fmax = std::fabs(total - 1.0);
        for (int q = 0; q < m; ++q) {
            const int i = idx[q];
            F[q] = s.lnK[i] + V.ln_phi[i] - L.ln_phi[i];
            fmax = std::max(fmax, std::fabs(F[q]));
        }
        F[m] = total - 1.0;
        if (!std::isfinite(fmax)) return false;
        if (fmax < SOLVE_TOLERANCE) return true;
        if (it == NEWTON_STEPS) break;
        const double sign = bubble ? 1.0 : -1.0;
        for (int a = 0; a < m; ++a) {
            const int i = idx[a];
            for (int b = 0; b < m; ++b) {
                const int j = idx[b];
                J[a * size + b] = (a == b ? 1.0 : 0.0) + I.dn[i * n + j] * nv[j] / total;
            }
            J[a * size + m] = s.pressure_given ? s.T * (V.dT[i] - L.dT[i]) : s.p * (V.dp[i] - L.dp[i]);
        }
        for (int b = 0; b < m; ++b) J[m * size + b] = sign * nv[idx[b]];
        J[m * size + m] = 0.0;
        if (!lu_factor(J, piv, size)) return false;
        for (int a = 0; a < size; ++a) du[a] = -F[a];
        lu_solve(J, piv, size, du);
        double scale = 1.0;
        const double limit = s.pressure_given ? MAX_LN_T_STEP : MAX_LN_P_STEP;
        if (std::fabs(du[m]) > limit) scale = limit / std::fabs(du[m]);
        for (int a = 0; a < m; ++a)
            if (std::fabs(du[a]) * scale > MAX_LN_K_STEP) scale = MAX_LN_K_STEP / std::fabs(du[a]);
        for (int a = 0; a < m; ++a) s.lnK[idx[a]] += scale * du[a];
        if (s.pressure_given) s.T *= std::exp(scale * du[m]);
        else s.p *= std::exp(scale * du[m]);
        if (!(s.T > 0.0 && s.p > 0.0 && std::isfinite(s.T) && std::isfinite(s.p))) return false;
    }
    return false;
}

// The answer of a solved problem, checked (verify.hpp).
template <FugacityModel M>
Result<SaturationPoint> checked_answer(M& model, const SaturationProblem& s, const PureEstimates& est) {
    const int n = model.components();
    SaturationPoint out;
    double nv[NMAX], w[NMAX];
    incipient(s, n, nv, w);
    out.T = s.T;
    out.p = s.p;
    const bool bubble = s.kind == SaturationKind::bubble;
    for (int i = 0; i < n; ++i) {
        out.x[i] = bubble ? s.c[i] : w[i];
        out.y[i] = bubble ? w[i] : s.c[i];
    }
    const Status v = verify_two_phase(model, out.T, out.p, out.x, out.y, est, out.rho_liquid, out.rho_vapour);
    if (!v) return v.failure();
    // Next to a critical point the iteration can end on the other kind of point: the given
    // phase the lighter one at a bubble point (or the denser at a dew point).
    if (!(out.rho_liquid > out.rho_vapour))
        return Failure::internal(bubble ? "the point found has the given liquid as the lighter phase (a dew point)"
                                        : "the point found has the given vapour as the denser phase (a bubble point)");
    return out;
}

// The bubble point of liquid c (kind bubble) or the dew point of vapour c (kind dew), at the
// temperature `value` (K) or, with pressure_given, at the pressure `value` (Pa).
//
// Where the iteration from Wilson's estimate does not converge, or converges to a pair of
// phases that is no stable equilibrium (next to a critical point it can find a second,
// unstable solution), the given phase is tested for stability at pressures (temperatures)
// stepping away from the estimate on both sides; where a trial phase proves it unstable,
// that trial seeds ln K and the iteration restarts there. The first checked answer is returned.
template <FugacityModel M>
Result<SaturationPoint> saturation_point(M& model, SaturationKind kind, const double* c, double value,
                                         bool pressure_given, const PureEstimates& est) {
    using namespace saturation_detail;
    const int n = model.components();
    const bool bubble = kind == SaturationKind::bubble;
    SaturationProblem s{kind, pressure_given, c, pressure_given ? 0.0 : value, pressure_given ? value : 0.0, {}};
    wilson_start(s, n, est);
    if (!(s.T > 0.0 && s.p > 0.0 && std::isfinite(s.T) && std::isfinite(s.p)))
        return Failure::internal("no starting estimate (Wilson's K-factors give no saturation point)");
    Failure last = Failure::internal(bubble ? "the bubble point did not converge" : "the dew point did not converge");
    const SaturationProblem start = s;
    if (converge_saturation(model, s, est)) {
        const Result<SaturationPoint> r = checked_answer(model, s, est);
        if (r) return r;
        last = r.failure();
    } else {
        s = start;
    }
    const double T0 = s.T, p0 = s.p;
    auto at = [&](double offset, double& T, double& p) {
        T = pressure_given ? T0 * std::exp(BRACKET_FIRST_LN_T * offset) : T0;
        p = pressure_given ? p0 : p0 * std::exp(BRACKET_FIRST_LN_P * offset);
    };
    // The side on which the given phase is stable beyond the point sought: a liquid above its
    // bubble pressure and below its bubble temperature, a vapour below its dew pressure and
    // above its dew temperature.
    const double stable_side = (bubble ? 1.0 : -1.0) * (pressure_given ? -1.0 : 1.0);
    for (int k = 1; k <= 2 * BRACKET_POINTS; ++k) {
        const double offset = (k % 2 ? -1.0 : 1.0) * std::pow(BRACKET_GROWTH, (k - 1) / 2);
        double T, p;
        at(offset, T, p);
        Result<Stability> st = stability(model, T, p, c, est);
        if (!st || st.value().stable) continue;
        // Unstable here: step towards the stable side until the phase is stable, then bisect
        // towards that boundary, where the trial phase is close to the incipient phase.
        double inside = offset, outside = offset, step = 1.0;
        bool bracketed = false;
        for (int tries = 0; tries < BISECTIONS && !bracketed; ++tries, step *= 2.0) {
            outside = inside + stable_side * step;
            double To, po;
            at(outside, To, po);
            Result<Stability> so = stability(model, To, po, c, est);
            if (!so) break;
            if (so.value().stable) {
                bracketed = true;
            } else {
                inside = outside;
                st = so;
                T = To;
                p = po;
            }
        }
        for (int b = 0; bracketed && b < BISECTIONS; ++b) {
            const double mid = 0.5 * (inside + outside);
            double Tm, pm;
            at(mid, Tm, pm);
            Result<Stability> sm = stability(model, Tm, pm, c, est);
            if (!sm) break;
            if (sm.value().stable) {
                outside = mid;
            } else {
                inside = mid;
                st = sm;
                T = Tm;
                p = pm;
            }
        }
        // The trial phase that proves the given phase unstable is the incipient phase (next to
        // a critical point it may be the denser of the two even for a bubble point).
        const Stability& r = st.value();
        s.T = T;
        s.p = p;
        for (int i = 0; i < n; ++i)
            s.lnK[i] = c[i] > 0.0 ? (bubble ? 1.0 : -1.0) * (std::log(std::max(r.trial[i], 1e-300)) - std::log(c[i])) : 0.0;
        if (!converge_saturation(model, s, est)) continue;
        const Result<SaturationPoint> answer = checked_answer(model, s, est);
        if (answer) return answer;
        last = answer.failure();
    }
    return last;
}

}  // namespace qv::mix
