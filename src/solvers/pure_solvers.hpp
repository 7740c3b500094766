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
#include "solvers/brent_zero.hpp"
#include "solvers/critical_search.hpp"
#include "solvers/critical_walk.hpp"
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
    auto slope = [&](double rho) { return k * reduced_slope(model.template members<WithoutValue<Jet<3>>>(T, rho)); };
    auto curvature = [&](double rho) {
        return (k / rho) * reduced_curvature(model.template members<WithoutValue<Jet<3>>>(T, rho));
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
        // The walk's end is taken as it is wherever it is the critical point; where the walk
        // failed or ended on a point of a subcritical isotherm, the bracketing search looks.
        if (!walk.converged || !is_critical_point(model, walk.temp, walk.rho_num)) {
            walk = critical_search(model);
            if (interrupt_requested()) return EosError::NotConvForC;
        }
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
