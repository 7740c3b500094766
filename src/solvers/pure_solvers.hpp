#pragma once
// The pure-fluid settling operations: stable phase at (T, p), saturation at T and the critical
// point, written once for every pure model.

#include <cmath>
#include <limits>

#include "core/bounded_memo.hpp"
#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/interrupt.hpp"
#include "core/jet.hpp"
#include "solvers/density_solver.hpp"

namespace qv {

inline constexpr double VAPOUR_START_ETA = 1e-10;
inline constexpr double LIQUID_START_ETA = 0.5;

// Settles the fluid in the single phase of lower ln phi at (T, p), both roots solved from
// their fixed starts. (The start packing fractions refer to the model's own composition.)
// tp_flash (bracketed_density.hpp) runs this first.
template <class Model>
Status stable_phase_search(Model& model, double T, double p) {
    const double zeta = model.zeta(T);
    const double inf = std::numeric_limits<double>::infinity();
    DensityNewton<Model> vapour(model, T, p, VAPOUR_START_ETA / zeta), liquid(model, T, p, LIQUID_START_ETA / zeta);
    run_side_by_side(vapour, liquid);
    const double rho_v = vapour.root(), rho_l = liquid.root();
    const double g_v = std::isnan(rho_v) ? inf : ln_phi(model, T, vapour);
    const double g_l = std::isnan(rho_l) ? inf : ln_phi(model, T, liquid);
    double rho;
    if (std::isinf(g_v) && std::isinf(g_l)) return EosError::NotConvForTP;
    if constexpr (Model::is_mixture) {
        // The vapour-like root only when its ln phi is finite and lower.
        rho = std::isfinite(g_v) && (std::isinf(g_l) || g_v < g_l) ? rho_v : rho_l;
    } else if (std::isinf(g_v)) {
        rho = rho_l;
    } else if (std::isinf(g_l)) {
        rho = rho_v;
    } else {
        rho = g_l > g_v ? rho_v : rho_l;  // equal values and NaN keep the liquid root
    }
    model.state.temp = T;
    model.state.rho_num = rho;
    model.state.single_phase = true;
    return success();
}

namespace saturation_detail {
inline constexpr double SPINODAL_SLOPE = 10.0;  // Pa Å³
inline constexpr int SPINODAL_BUDGET = 99999;
inline constexpr double BRENT_EPS = 1.4901161193847656e-8;  // 2^-26
// Passes of the pressure search allowed; it converges in tens from any finite bracket.
inline constexpr int BRENT_PASS_LIMIT = 100000;
}  // namespace saturation_detail

// Brent's zero finder on [a, b] in the classic form (bisection, secant and inverse quadratic
// interpolation). Returns NaN when f has the same sign at both ends. `tol(b)` is the absolute
// tolerance at the current best point. Every pass either steps inside the shrinking bracket
// or bisects it, so the loop ends for finite ends; the pass limit only guards against
// non-finite function values that would keep it from ending.
template <class F, class Tol>
double brent_zero(double a, double b, F&& f, Tol&& tol, int pass_limit) {
    double fa = f(a);
    double fb = f(b);
    if (fa * fb > 0.0) return std::numeric_limits<double>::quiet_NaN();
    double c = a, fc = fa;
    double d = b - a, e = d;
    for (int pass = 0; pass < pass_limit && !interrupted(); ++pass) {
        if (std::fabs(fb) > std::fabs(fc)) {
            a = b;
            fa = fb;
            std::swap(b, c);
            std::swap(fb, fc);
        }
        const double delta = tol(b);
        const double xm = (c - b) / 2.0;
        if (delta >= std::fabs(xm) || fb == 0.0) return b;
        if (delta > std::fabs(e) || std::fabs(fb) >= std::fabs(fa)) {
            d = xm;
            e = xm;
        } else {
            const double u = fb / fa;
            double P, Q;
            if (c == a) {
                P = 2.0 * xm * u;
                Q = 1.0 - u;
            } else {
                const double q = fa / fc;
                const double r = fb / fc;
                P = u * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
                Q = (q - 1.0) * (r - 1.0) * (u - 1.0);
            }
            if (P > 0.0) Q = -Q;
            P = std::fabs(P);
            if (3.0 * xm * Q - std::fabs(delta * Q) > 2.0 * P && P < std::fabs(0.5 * e * Q)) {
                e = d;
                d = P / Q;
            } else {
                d = xm;
                e = xm;
            }
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > delta)
            b += d;
        else
            b += xm > 0.0 ? delta : -delta;
        fb = f(b);
        if ((fb > 0.0 && fc > 0.0) || (std::signbit(fb) && std::signbit(fc))) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Settles the fluid in vapour-liquid coexistence at T: the saturation pressure is bracketed by
// the two spinodal pressures and found by Brent's method on ln phi_v - ln phi_l. t_flash
// (near_critical_saturation.hpp) runs this first.
template <class Model>
Status saturation_search(Model& model, double T) {
    using namespace saturation_detail;
    const double k = K_PRESSURE * T;
    const double zeta = model.zeta(T);
    const double rho_v0 = VAPOUR_START_ETA / zeta;
    const double rho_l0 = LIQUID_START_ETA / zeta;
    // Slope and curvature at one density come from one evaluation of t0d1..t0d3.
    auto slope = [&](double rho) {
        const auto j = model.template members<WithoutValue<Jet<3>>>(T, rho);
        return k * (1.0 + 2.0 * j.scaled(0, 1) + j.scaled(0, 2));
    };
    auto curvature = [&](double rho) {
        const auto j = model.template members<WithoutValue<Jet<3>>>(T, rho);
        return (k / rho) * (2.0 * j.scaled(0, 1) + 4.0 * j.scaled(0, 2) + j.scaled(0, 3));
    };
    // Newton on dp/drho = 0 from a start; running out of steps is not a failure. A NaN density
    // is the final answer as soon as it appears (every later step keeps it), so the search
    // stops there instead of spending the rest of its budget on it.
    auto spinodal = [&](double rho) {
        double s = slope(rho);
        for (int step = 0; step < SPINODAL_BUDGET && !(std::fabs(s) < SPINODAL_SLOPE) && !std::isnan(rho) && !interrupted();
             ++step) {
            rho = rho - s / curvature(rho);
            s = slope(rho);
        }
        return rho;
    };
    const double rho_sv = spinodal(rho_v0);
    const double p_sv = k * rho_sv * (1.0 + model.t0d1(T, rho_sv));
    if (std::signbit(p_sv)) return EosError::NotConvForT;
    const double rho_sl = spinodal(rho_l0);
    if (rho_sv > rho_sl) return EosError::NotConvForT;
    const double p_sl = k * rho_sl * (1.0 + model.t0d1(T, rho_sl));
    if (p_sl > p_sv) return EosError::NotConvForT;

    const double a = p_sv - 1.0;
    const double b = p_sl > 1.0 ? p_sl : 1.0;
    // A NaN or infinite spinodal pressure passes the tests above; no bracket can be formed.
    if (!std::isfinite(a) || !std::isfinite(b)) return EosError::NotConvForT;

    double rho_v = 0.0, rho_l = 0.0;
    // The two roots are solved side by side; ln phi at each takes t0d1 from its last Newton step.
    auto objective = [&](double p) {
        DensityNewton<Model> vapour(model, T, p, rho_v0), liquid(model, T, p, rho_l0);
        run_side_by_side(vapour, liquid);
        rho_v = vapour.root();
        rho_l = liquid.root();
        double ln_phi_v, ln_phi_l;
        ln_phi_pair(model, T, vapour, liquid, ln_phi_v, ln_phi_l);
        if (std::isnan(rho_v) && std::fabs(p / p_sv - 1.0) < 0.01) {
            rho_v = rho_sv;
            ln_phi_v = ln_phi(model, T, rho_v);
        }
        const double F = ln_phi_v - ln_phi_l;
        // A failed solve makes F a NaN, and Brent's method reads its sign bit. The members at a
        // NaN density are NaNs whose sign depends on the order in which the compiled code adds
        // the contributions; the solve's own NaN (sign bit clear) keeps the search independent
        // of the build.
        return std::isnan(F) ? std::numeric_limits<double>::quiet_NaN() : F;
    };
    const double p_s = brent_zero(
        a, b, objective, [](double x) { return BRENT_EPS * (2.0 * std::fabs(x) + 10.0); }, BRENT_PASS_LIMIT);
    if (std::isnan(p_s)) return EosError::NotConvForT;
    // A pressure search can end on a point where one of the two density solves failed (for
    // example far below the triple point, where no liquid root exists at the pressures tried):
    // that is no coexistence, whatever the bracket says.
    if (std::isnan(rho_v) || std::isnan(rho_l)) return EosError::NotConvForT;
    model.state.single_phase = false;
    model.state.temp = T;
    model.state.rho_v_num = rho_v;
    model.state.rho_l_num = rho_l;
    return success();
}

namespace critical_detail {
inline constexpr double START_T = 1000.0;
inline constexpr double START_RHO = 0.001;
inline constexpr int BUDGET = 99999;
inline constexpr double SLOPE_BOUND = 1000.0;  // |dp/drho|, Pa Å³
inline constexpr double CURVATURE_BOUND = 1e6;  // |d2p/drho2|, Pa Å⁶
}  // namespace critical_detail

// What the search for the critical point needs at one (T, rho), from the members t0d1..t0d4 and
// t1d1..t1d3 (jet j): f0 = dp/drho and f1 = d2p/drho2, their temperature derivatives times T
// (A = T d(f0)/dT, B = T d(f1)/dT) and C = d(f1)/drho, in Pa and Å.
struct CriticalConditions {
    double f0, f1, A, B, C;
};
template <class J>
CriticalConditions critical_conditions(const J& j, double T, double rho) {
    const double k = K_PRESSURE * T;
    const double z1 = j.scaled(0, 1), z2 = j.scaled(0, 2), z3 = j.scaled(0, 3), z4 = j.scaled(0, 4);
    const double y1 = j.scaled(1, 1), y2 = j.scaled(1, 2), y3 = j.scaled(1, 3);
    return {k * (1.0 + 2.0 * z1 + z2), (k / rho) * (2.0 * z1 + 4.0 * z2 + z3),
            k * (1.0 + 2.0 * z1 + z2 + 2.0 * y1 + y2), (k / rho) * (2.0 * z1 + 4.0 * z2 + z3 + 2.0 * y1 + 4.0 * y2 + y3),
            (k / (rho * rho)) * (6.0 * z2 + 6.0 * z3 + z4)};
}
// The members critical_conditions reads (t2d0 is never used), from one evaluation per point.
using CriticalJet = WithoutValue<Jet<4, 3>>;

// Where the damped walk ends for one model: converged at (temp, rho_num), or not.
struct CriticalWalk {
    bool converged = false;
    double temp = 0.0, rho_num = 0.0;
};

// The walk to the critical point, dp/drho = d2p/drho2 = 0, from a fixed start. The Jacobian
// holds T d/dT in its temperature column and the temperature correction so obtained is added to
// T directly: a damped step (1/T of Newton's) that walks down from 1000 K, where the undamped
// step lands on a non-physical point. It reads nothing but the model's members.
template <class Model>
CriticalWalk critical_walk(Model& model) {
    using namespace critical_detail;
    double T = START_T, rho = START_RHO;
    auto at_point = [&] { return critical_conditions(model.template members<CriticalJet>(T, rho), T, rho); };
    CriticalConditions c = at_point();
    for (int update = 0; update < BUDGET && !interrupted(); ++update) {
        const double det = c.f1 * c.B - c.A * c.C;
        const double rho_new = rho - (c.f0 * c.B - c.A * c.f1) / det;
        const double T_new = T + (c.f0 * c.C - c.f1 * c.f1) / det;
        rho = rho_new;
        T = T_new;
        // Once T or rho is NaN every later update keeps it so, and f0 (a multiple of T) or f1
        // (a multiple of T/rho) is NaN: the iteration can no longer converge.
        if (std::isnan(T) || std::isnan(rho)) return {};
        c = at_point();
        if (std::fabs(c.f0) < SLOPE_BOUND && std::fabs(c.f1) < CURVATURE_BOUND) return {true, T, rho};
    }
    return {};
}

// The walk costs milliseconds (a failing one its whole budget) and its end depends on the
// model's parameters alone, so every end it reaches is kept process-wide: a model with the same
// parameters, in any object, settles at once where the walk would. A walk abandoned on the
// host's request ended nowhere and is not kept. One table per pure model; its 1024 entries (some
// 150 kB) hold every component of the bundled parameter tables ten times over.
template <class Model>
inline BoundedMemo<Model::kParameterCount, CriticalWalk> critical_walks;

// Settles the fluid at its critical point.
template <class Model>
Status c_flash(Model& model) {
    auto& memo = critical_walks<Model>;
    const auto key = BitKey<Model::kParameterCount>::of(model.parameters());
    CriticalWalk walk;
    if (!memo.find(key, walk)) {
        walk = critical_walk(model);
        if (interrupt_requested()) return EosError::NotConvForC;
        memo.store(key, walk);
    }
    if (!walk.converged) return EosError::NotConvForC;
    model.state.temp = walk.temp;
    model.state.rho_num = walk.rho_num;
    model.state.single_phase = true;
    return success();
}

// The molar density at which the packing fraction reaches 0.7405, mol/m³.
template <class Model>
double rho_max(Model& model, double T) {
    return (CLOSE_PACKING_ETA / model.zeta(T)) / MOL_M3_TO_NUM;
}

}  // namespace qv
