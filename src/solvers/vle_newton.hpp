#pragma once
// Bubble and dew points of a binary by Newton's method on the full set of equilibrium
// conditions, followed along the phase envelope from the pure component where it starts.
//
// The successive substitution of the bubble and dew loops slows down towards a mixture critical
// point (the K-values change by a factor close to one per round) and can end on the trivial
// solution. Here the unknowns are the densities themselves: the total density of the phase of
// given composition (the liquid of a bubble point, the vapour of a dew point) and the two
// partial densities of the other phase, in logarithms; the conditions are equal chemical
// potentials of both components and equal pressures. Written in densities, the conditions need
// no density solve at a given pressure, which is what fails next to a critical point. The
// solution is followed from the pure subcritical component (where it is the pure saturation
// state) to the requested composition in adaptive steps, each step predicted from the last two
// and corrected by Newton's method. The same iteration at fixed temperature and pressure, in the
// four partial densities, follows a two-phase state in pressure (flash_from_neighbour). The
// conditions are exact (chemical potentials by exact differentiation); their Jacobian is taken
// by central differences, which is all Newton's method needs to reach them to rounding. Every
// answer is checked by is_vle before it is returned.

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/constants.hpp"
#include "model/pc_saft_mix2.hpp"
#include "solvers/near_critical_saturation.hpp"
#include "solvers/vle_check.hpp"

namespace qv {

namespace vle_newton_detail {
inline constexpr int CORRECTOR_STEPS = 12;
// The first point next to the pure component starts from the infinite-dilution estimate.
inline constexpr int FIRST_CORRECTOR_STEPS = 60;
inline constexpr double CONVERGED = 1e-12;  // on the Newton step in ln rho
inline constexpr double SATISFIED = 1e-13;  // on the conditions (mu/kT and the pressure term)
inline constexpr double MAX_NEWTON_STEP = 1.0;  // in ln rho
inline constexpr double DIFF_STEP = 1e-6;  // central differences of the exact conditions in ln rho
inline constexpr double FIRST_OFFSET = 1e-4;  // first composition away from the pure component
inline constexpr double FIRST_STEP = 0.02;
inline constexpr double LARGEST_STEP = 0.1;
inline constexpr double SMALLEST_STEP = 1e-9;
inline constexpr int PATH_STEPS = 2000;
// A path that stops with its phases this far apart (relative, as compositions_within) has met
// a turn of the envelope, not its critical point.
inline constexpr double FOLD_APART = 0.1;

// ln rho of the phase of given composition, and ln of the two partial densities of the other.
using Unknowns = std::array<double, 3>;

// mu_i/kT up to a function of T, and p/kT, of one phase.
struct PhaseValues {
    double mu[2];
    double p;
};

template <class Core>
bool phase_values(Core& phase, double T, double rho, const double* x, PhaseValues& out) {
    if (!(rho > 0.0 && std::isfinite(rho)) || !(rho * phase.zeta(T) < CLOSE_PACKING_ETA)) return false;
    const auto mu = phase.chemical_potentials(T, rho);
    out.mu[0] = mu[0] + std::log(x[0] * rho);
    out.mu[1] = mu[1] + std::log(x[1] * rho);
    out.p = rho * (1.0 + phase.t0d1(T, rho));
    return std::isfinite(out.mu[0]) && std::isfinite(out.mu[1]) && std::isfinite(out.p);
}

// One phase's values and its total density.
struct PhaseAt {
    PhaseValues v;
    double rho;
};

// Conditions whose unknowns split between two phases: the first NA unknowns are phase a's, the
// rest phase b's. Moving an unknown of one phase leaves the other phase's values as they are, so
// each central difference of the Jacobian evaluates one phase only, against the other phase's
// values at the point where the conditions were last evaluated. Derived supplies phase_a,
// phase_b and combine.
template <class Derived, int N, int NA>
struct TwoPhaseConditions {
    PhaseAt last_a, last_b;

    bool operator()(const std::array<double, N>& u, std::array<double, N>& r) {
        auto& self = static_cast<Derived&>(*this);
        if (!self.phase_a(u, last_a) || !self.phase_b(u, last_b)) return false;
        r = self.combine(last_a, last_b);
        return true;
    }

    // The Jacobian at the u of the last evaluation, by central differences in the unknowns.
    bool jacobian(const std::array<double, N>& u, double (&J)[N][N]) {
        auto& self = static_cast<Derived&>(*this);
        for (int k = 0; k < N; ++k) {
            std::array<double, N> up = u, down = u, ru, rd;
            up[k] += DIFF_STEP;
            down[k] -= DIFF_STEP;
            PhaseAt pu, pd;
            if (k < NA) {
                if (!self.phase_a(up, pu) || !self.phase_a(down, pd)) return false;
                ru = self.combine(pu, last_b);
                rd = self.combine(pd, last_b);
            } else {
                if (!self.phase_b(up, pu) || !self.phase_b(down, pd)) return false;
                ru = self.combine(last_a, pu);
                rd = self.combine(last_a, pd);
            }
            for (int i = 0; i < N; ++i) J[i][k] = (ru[i] - rd[i]) / (2.0 * DIFF_STEP);
        }
        return true;
    }
};

// A phase of partial densities exp(l1), exp(l2).
template <class Model>
bool phase_of_partial_densities(const Model& model, double T, double l1, double l2, PhaseAt& out) {
    const double a = std::exp(l1), b = std::exp(l2);
    out.rho = a + b;
    const double w[2] = {a / out.rho, b / out.rho};
    auto phase = model.with_composition({w[0], w[1]});
    return phase_values(phase, T, out.rho, w, out.v);
}

// The equilibrium conditions at the unknowns u, for the given phase of composition z: the
// differences of the two chemical potentials and the relative difference of the pressures.
template <class Model>
struct Conditions : TwoPhaseConditions<Conditions<Model>, 3, 1> {
    using Core = decltype(std::declval<const Model&>().with_composition(Pair2{}));
    const Model& model;
    double T;
    Pair2 z;
    Core given;

    Conditions(const Model& m, double temp, const Pair2& comp)
        : model(m), T(temp), z(comp), given(m.with_composition(comp)) {}

    bool phase_a(const std::array<double, 3>& u, PhaseAt& out) {
        out.rho = std::exp(u[0]);
        return phase_values(given, T, out.rho, z.data(), out.v);
    }
    bool phase_b(const std::array<double, 3>& u, PhaseAt& out) const {
        return phase_of_partial_densities(model, T, u[1], u[2], out);
    }
    // The pressure condition in p/kT per unit of the given phase's density: linear in the
    // pressures, which a dense phase changes by orders of magnitude with its density.
    static std::array<double, 3> combine(const PhaseAt& a, const PhaseAt& b) {
        return {b.v.mu[0] - a.v.mu[0], b.v.mu[1] - a.v.mu[1], (b.v.p - a.v.p) / a.rho};
    }
};

// The solution of the n x n system A v = b by Gaussian elimination with partial pivoting; false
// when a pivot vanishes.
template <int N>
bool solve_linear(double (&A)[N][N], std::array<double, N>& b) {
    for (int i = 0; i < N; ++i) {
        int best = i;
        for (int r = i + 1; r < N; ++r)
            if (std::fabs(A[r][i]) > std::fabs(A[best][i])) best = r;
        if (!(std::fabs(A[best][i]) > 0.0)) return false;
        if (best != i) {
            for (int c = 0; c < N; ++c) std::swap(A[i][c], A[best][c]);
            std::swap(b[i], b[best]);
        }
        for (int r = i + 1; r < N; ++r) {
            const double f = A[r][i] / A[i][i];
            for (int c = i; c < N; ++c) A[r][c] -= f * A[i][c];
            b[r] -= f * b[i];
        }
    }
    for (int i = N - 1; i >= 0; --i) {
        double v = b[i];
        for (int c = i + 1; c < N; ++c) v -= A[i][c] * b[c];
        b[i] = v / A[i][i];
    }
    return true;
}

// Newton's method on the conditions f (exact values, Jacobian by central differences in the
// logarithmic unknowns, f.jacobian) from u; true when it converged.
template <int N, class F>
bool newton(F& f, std::array<double, N>& u, int steps = CORRECTOR_STEPS) {
    for (int step = 0; step < steps; ++step) {
        std::array<double, N> r;
        if (!f(u, r)) return false;
        // Next to a critical point the Jacobian is nearly singular and the step at the solution
        // is rounding noise magnified: conditions met to rounding are converged as they stand.
        double worst = 0.0;
        for (double v : r) worst = std::fmax(worst, std::fabs(v));
        if (step > 0 && worst <= SATISFIED) return true;
        double J[N][N];
        if (!f.jacobian(u, J)) return false;
        for (int i = 0; i < N; ++i) r[i] = -r[i];
        if (!solve_linear<N>(J, r)) return false;
        double size = 0.0;
        for (double d : r) size = std::fmax(size, std::fabs(d));
        if (!std::isfinite(size)) return false;
        const double scale = size > MAX_NEWTON_STEP ? MAX_NEWTON_STEP / size : 1.0;
        for (int k = 0; k < N; ++k) u[k] += scale * r[k];
        if (scale == 1.0 && size <= CONVERGED) return true;
    }
    return false;
}

// The two-phase conditions at fixed T and p in the logarithms of the four partial densities
// (liquid 1, 2, vapour 1, 2): equal chemical potentials, and both pressures equal to p (in p/kT
// per unit of each phase's density).
template <class Model>
struct FlashConditions : TwoPhaseConditions<FlashConditions<Model>, 4, 2> {
    const Model& model;
    double T, p_kt;

    FlashConditions(const Model& m, double temp, double p_over_kt) : model(m), T(temp), p_kt(p_over_kt) {}

    bool phase_a(const std::array<double, 4>& u, PhaseAt& out) const {
        return phase_of_partial_densities(model, T, u[0], u[1], out);
    }
    bool phase_b(const std::array<double, 4>& u, PhaseAt& out) const {
        return phase_of_partial_densities(model, T, u[2], u[3], out);
    }
    std::array<double, 4> combine(const PhaseAt& l, const PhaseAt& v) const {
        return {v.v.mu[0] - l.v.mu[0], v.v.mu[1] - l.v.mu[1], (l.v.p - p_kt) / l.rho, (v.v.p - p_kt) / v.rho};
    }
};
}  // namespace vle_newton_detail

// The two phases at (T, p) by Newton's method, followed in pressure from the liquid (x1) and
// vapour (y1) of an equilibrium at p_near, whose densities the equilibrium loops' fixed starts
// reach: the answer (x1, y1), verified by is_vle, or false.
template <class Model>
bool flash_from_neighbour(const Model& model, double T, double p, double p_near, double x1, double y1, Pair2& answer) {
    using namespace vle_newton_detail;
    if (!(x1 > 0.0 && x1 < 1.0 && y1 > 0.0 && y1 < 1.0 && p_near > 0.0 && p > 0.0)) return false;
    // Where p/kT is below the smallest normal double (p below some 1e-298 Pa) a vapour's density
    // underflows, and condensed phases, whose pressures are resolved to some 1e-8 Pa, are those
    // at p = 0: no answer there is an equilibrium at p that could be verified.
    if (!(p / (K_PRESSURE * T) >= std::numeric_limits<double>::min())) return false;
    const Pair2 rho = phase_densities(model, T, p_near, x1, y1);
    const double rho_l = rho[0], rho_v = rho[1];
    if (!(rho_l > 0.0 && rho_v > 0.0)) return false;
    std::array<double, 4> u = {std::log(x1 * rho_l), std::log((1.0 - x1) * rho_l), std::log(y1 * rho_v),
                               std::log((1.0 - y1) * rho_v)};
    double at = p_near, h = p - p_near;
    for (int n = 0; n < PATH_STEPS && at != p; ++n) {
        const double next = std::fabs(p - at) <= std::fabs(h) ? p : at + h;
        FlashConditions<Model> f(model, T, next / (K_PRESSURE * T));
        std::array<double, 4> guess = u;
        bool ok = newton<4>(f, guess, FIRST_CORRECTOR_STEPS);
        if (ok) {
            // A step too long can land on one phase found twice, or next to it on a pair that
            // straddles a spinodal: a shorter step stays on the envelope.
            const double l = std::exp(guess[0]) + std::exp(guess[1]), v = std::exp(guess[2]) + std::exp(guess[3]);
            const double x = std::exp(guess[0]) / l, y = std::exp(guess[2]) / v;
            ok = phases_distinct(l, v, x, y) && !close_and_unstable(model, T, next, x, y, l, v, Given::none);
        }
        if (!ok) {
            h *= 0.5;
            // A step too small to move the pressure makes no progress; for a target pressure far
            // below the current one the relative floor lies beneath that rounding level.
            if (std::fabs(h) < SMALLEST_STEP * p || at + h == at) return false;
            continue;
        }
        u = guess;
        at = next;
        h *= 2.0;
    }
    if (at != p) return false;
    const double l1 = std::exp(u[0]), l2 = std::exp(u[1]), v1 = std::exp(u[2]), v2 = std::exp(u[3]);
    const Pair2 xy = {l1 / (l1 + l2), v1 / (v1 + v2)};
    if (is_vle(model, T, p, xy[0], xy[1], l1 + l2, v1 + v2)) {
        answer = xy;
        return true;
    }
    // The phase the path followed as the liquid can end as the less closely packed one: after a
    // step across the critical region onto the same tie line, or where the other phase packs
    // more closely only at high pressure. The tie line is the same whichever phase is which.
    if (!is_vle(model, T, p, xy[1], xy[0], v1 + v2, l1 + l2)) return false;
    answer = {xy[1], xy[0]};
    return true;
}

namespace vle_newton_detail {
// The given phase's total density, the other phase's composition and density, from u.
struct Split {
    double rho_given, rho_other, w1;
};
inline Split split(const Unknowns& u) {
    const double a = std::exp(u[1]), b = std::exp(u[2]);
    return {std::exp(u[0]), a + b, a / (a + b)};
}
}  // namespace vle_newton_detail

// Where a path along the envelope stopped because the envelope turns back in composition: the
// pressure and the other phase's composition of its last point.
struct EnvelopeFold {
    bool found = false;
    double p = 0.0, other = 0.0;
};

// The bubble point (liquid x1, given = liquid) or dew point (vapour y1, given = vapour) at T by
// continuation from the pure subcritical component(s), nearer end first. The answer is
// (p, composition of the other phase), verified by is_vle, or false. Where given, `fold`
// receives the first place where a path stopped at a turn of the envelope.
template <class Model>
bool saturation_point_by_continuation(Model& model, double T, double target, bool bubble, Pair2& answer,
                                      EnvelopeFold* fold = nullptr) {
    using namespace vle_newton_detail;
    if (!(target > 0.0 && target < 1.0) || !model.crit.filled) return false;
    const int order[2] = {target >= 0.5 ? 0 : 1, target >= 0.5 ? 1 : 0};
    for (int s : order) {
        if (!(model.crit.tc[s] > T)) continue;
        // The envelope starts at the saturation state of pure component s.
        auto pure = model.pure[s];
        if (!t_flash(pure, T).ok()) continue;
        const double rho_given = bubble ? pure.state.rho_l_num : pure.state.rho_v_num;
        const double rho_other = bubble ? pure.state.rho_v_num : pure.state.rho_l_num;
        const double end = s == 0 ? 1.0 : 0.0;
        const int j = 1 - s;  // the component that is dilute next to this end
        // The dilute component's partial density in the other phase from equal chemical
        // potentials at infinite dilution: rho_other_j / rho_given_j = exp(mu_res_given - mu_res_other).
        const Pair2 pure_comp = {end, 1.0 - end};
        auto given_pure = model.with_composition(pure_comp);
        auto other_pure = model.with_composition(pure_comp);
        const auto mu_given = given_pure.chemical_potentials(T, rho_given);
        const auto mu_other = other_pure.chemical_potentials(T, rho_other);
        const double ratio = std::exp(mu_given[j] - mu_other[j]);

        double c = end + (s == 0 ? -1.0 : 1.0) * std::fmin(FIRST_OFFSET, std::fabs(target - end));
        Unknowns u;
        {
            const double cj = s == 0 ? 1.0 - c : c;  // dilute mole fraction in the given phase
            double rho_b[2];
            rho_b[s] = (1.0 - cj) * rho_other;
            rho_b[j] = cj * ratio * rho_given;
            u = {std::log(rho_given), std::log(rho_b[0]), std::log(rho_b[1])};
        }
        Conditions<Model> f0(model, T, {c, 1.0 - c});
        if (!newton<3>(f0, u, FIRST_CORRECTOR_STEPS)) continue;

        // Packing fraction per unit number density of each pure component: a phase's packing
        // fraction is linear in its composition.
        const double zeta_pure[2] = {model.with_composition({1.0, 0.0}).zeta(T),
                                     model.with_composition({0.0, 1.0}).zeta(T)};
        auto packing = [&](double rho, double w1) { return rho * (w1 * zeta_pure[0] + (1.0 - w1) * zeta_pure[1]); };

        Unknowns previous = u;
        double c_previous = c;
        bool have_previous = false;
        double h = FIRST_STEP;
        bool reached = c == target, stalled = false;
        for (int n = 0; n < PATH_STEPS && !reached; ++n) {
            const double dir = target > c ? 1.0 : -1.0;
            const double c_next = std::fabs(target - c) <= h ? target : c + dir * h;
            Unknowns guess = u;
            if (have_previous) {
                const double t = (c_next - c) / (c - c_previous);
                for (int k = 0; k < 3; ++k) guess[k] = u[k] + t * (u[k] - previous[k]);
            }
            Conditions<Model> f(model, T, {c_next, 1.0 - c_next});
            const Split sp = split(guess);
            bool ok = std::isfinite(sp.w1) && newton<3>(f, guess);
            if (ok) {
                // Beyond the mixture critical point the only solution left is one phase found
                // twice; the path must not slide onto it, nor onto a pair next to it that
                // straddles a spinodal of the other phase.
                const Split q = split(guess);
                ok = phases_distinct(q.rho_given, q.rho_other, c_next, q.w1);
                if (ok && compositions_within(c_next, q.w1, vle_check_detail::CLOSE)) {
                    auto given_phase = model.with_composition({c_next, 1.0 - c_next});
                    const double p = K_PRESSURE * T * q.rho_given * (1.0 + given_phase.t0d1(T, q.rho_given));
                    ok = bubble ? !close_and_unstable(model, T, p, c_next, q.w1, q.rho_given, q.rho_other, Given::liquid)
                                : !close_and_unstable(model, T, p, q.w1, c_next, q.rho_other, q.rho_given, Given::vapour);
                }
            }
            if (!ok) {
                h *= 0.5;
                if (h < SMALLEST_STEP) {
                    stalled = true;
                    break;
                }
                continue;
            }
            // A step can carry the path across the mixture critical point, where the two phases
            // become one, onto the far side of the envelope: there the phase of the given
            // composition is the lighter one of a bubble point (the denser one of a dew point),
            // and the two compositions have changed places. The critical composition lies
            // between this point and the last, so the target lies beyond it: no point of the
            // kind asked for is left on this path. (A step onto another branch of the envelope,
            // far up in pressure, can swap which phase is the denser without the compositions
            // changing places; the path goes on there.)
            {
                const Split q = split(guess);
                const bool given_denser = packing(q.rho_given, c_next) > packing(q.rho_other, q.w1);
                const Split last = split(u);
                const bool compositions_swapped = std::signbit(c_next - q.w1) != std::signbit(c - last.w1);
                if (given_denser != bubble && compositions_swapped) break;
            }
            previous = u;
            c_previous = c;
            have_previous = true;
            u = guess;
            c = c_next;
            reached = c == target;
            h = std::fmin(1.5 * h, LARGEST_STEP);
        }
        if (!reached) {
            // Steps down to the floor with the two phases still far apart: the envelope turns
            // back in composition here (it does not close at a critical point, where they would
            // be close).
            const Split q = split(u);
            if (fold && !fold->found && stalled && !compositions_within(c, q.w1, FOLD_APART)) {
                auto given = model.with_composition({c, 1.0 - c});
                *fold = {true, K_PRESSURE * T * q.rho_given * (1.0 + given.t0d1(T, q.rho_given)), q.w1};
            }
            continue;
        }
        const Split q = split(u);
        auto given = model.with_composition({target, 1.0 - target});
        const double p = K_PRESSURE * T * q.rho_given * (1.0 + given.t0d1(T, q.rho_given));
        const double x1 = bubble ? target : q.w1, y1 = bubble ? q.w1 : target;
        const double rho_l = bubble ? q.rho_given : q.rho_other, rho_v = bubble ? q.rho_other : q.rho_given;
        if (!is_vle(model, T, p, x1, y1, rho_l, rho_v, bubble ? Given::liquid : Given::vapour)) continue;
        answer = {p, q.w1};
        return true;
    }
    return false;
}

}  // namespace qv
