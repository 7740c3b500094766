#pragma once
// Newton iteration for the density at given temperature and pressure, shared by every pure
// fluid and mixture operation that needs one.

#include <cmath>
#include <limits>
#include <type_traits>

#include "core/constants.hpp"
#include "core/jet.hpp"

namespace qv {

inline constexpr double DENSITY_TOLERANCE = 2.220446049250313e-16;  // 2^-52, Pa and 1/Å³
inline constexpr int DENSITY_BUDGET = 9999;
// What a Newton step on the density uses: t0d1 and t0d2.
using NewtonJet = WithoutValue<Jet<2>>;

// Steps after which a Newton iteration that has stopped contracting at the rounding level of the
// density counts as converged (see below). Newton reaches the root in far fewer steps.
inline constexpr int DENSITY_STALL_AFTER = 32;
inline constexpr double DENSITY_STALL_RELATIVE = 1e-10;

// Newton's method for the root of K T rho (1 + t0d1) = p from a start, one step at a time; the
// root is NaN when the solve fails. The iteration gives up on a negative slope (it never follows
// the mechanically unstable branch) and on a negative density. Taking one step at a time lets
// two independent solves advance side by side (run_side_by_side): each step waits for the
// evaluation before it, but not for the other solve's, so the processor overlaps the two.
template <class Model>
class DensityNewton {
public:
    DensityNewton(Model& model, double T, double p, double rho_start)
        : model_(&model), T_(T), p_(p), k_(K_PRESSURE * T), zeta_(model.zeta(T)), rho_(rho_start) {}

    // One Newton step; false once the solve has ended.
    bool step() {
        if (steps_ == DENSITY_BUDGET) return fail();
        // The first step, at the start, is the same in every solve from that start.
        return step_with(steps_ == 0 ? model_->start_members(T_, rho_)
                                     : model_->template members<NewtonJet>(T_, rho_));
    }

    // Whether the next step evaluates the model at density() (neither the start nor the end of
    // the budget), so that it may take those members from an evaluation shared with another
    // solve at the same temperature (step_with).
    bool evaluates_next() const { return steps_ != 0 && steps_ != DENSITY_BUDGET; }
    double density() const { return rho_; }
    double temperature() const { return T_; }
    Model* model() const { return model_; }

    // The step with the members t0d1, t0d2 at density(), evaluated elsewhere.
    bool step_with(const Jet<2>& j) {
        z1_ = j.scaled(0, 1);
        const double r = k_ * rho_ * (1.0 + z1_) - p_;
        if (std::fabs(r) < DENSITY_TOLERANCE) return converged();
        const double slope = k_ * (1.0 + 2.0 * z1_ + j.scaled(0, 2));
        if (std::signbit(slope)) return fail();
        const double delta = r / slope;
        if (std::fabs(delta) < DENSITY_TOLERANCE) return converged();
        // Where the slope is small (near a spinodal) or the pressure is a small difference of
        // large terms (a liquid at low pressure), the rounding noise of the pressure divided by
        // the slope can stay above the absolute step tolerance: Newton then wanders among
        // neighbouring densities through its whole budget and would report no root. A step
        // that no longer contracts and is already at the rounding level of the density means
        // the root is found.
        if (steps_ >= DENSITY_STALL_AFTER && std::fabs(delta) >= 0.5 * previous_ &&
            std::fabs(delta) < DENSITY_STALL_RELATIVE * std::fabs(rho_))
            return converged();
        previous_ = std::fabs(delta);
        rho_ -= delta;
        ++steps_;
        // A NaN density without its sign bit would otherwise run out the budget: it stays NaN.
        if (std::signbit(rho_) || std::isnan(rho_)) return fail();
        return true;
    }

    // The root, or NaN.
    double root() const { return rho_; }
    // t0d1 at the root, from the last step (NaN when the solve failed).
    double t0d1() const { return z1_; }

private:
    bool converged() {
        // The equation of state has formal roots past the hard-sphere pole at packing fraction 1
        // (Newton from a dilute start can step across the pole to one); they are no phase.
        return rho_ * zeta_ < 1.0 ? false : fail();
    }
    bool fail() {
        rho_ = z1_ = std::numeric_limits<double>::quiet_NaN();
        return false;
    }

    Model* model_;
    double T_, p_, k_, zeta_, rho_;
    double previous_ = std::numeric_limits<double>::infinity();
    double z1_ = std::numeric_limits<double>::quiet_NaN();
    int steps_ = 0;
};

// Models that evaluate the members at two densities of one temperature together.
template <class Model>
concept PairedMembers = requires(Model& m, double x, Jet<2>& j) { m.template members_pair<NewtonJet>(x, x, x, j, j); };

// Two solves, each to its end, one step of each in turn. Where both solve one model at one
// temperature and the model can, the two evaluations of a round are made together; the steps
// and their results are the same as one after the other.
template <class A, class B>
void run_side_by_side(A& a, B& b) {
    bool run_a = true, run_b = true;
    while (run_a || run_b) {
        if constexpr (std::is_same_v<A, B> && PairedMembers<std::remove_pointer_t<decltype(a.model())>>) {
            if (run_a && run_b && a.evaluates_next() && b.evaluates_next() && a.model() == b.model() &&
                a.temperature() == b.temperature()) {
                Jet<2> ja, jb;
                a.model()->template members_pair<NewtonJet>(a.temperature(), a.density(), b.density(), ja, jb);
                run_a = a.step_with(ja);
                run_b = b.step_with(jb);
                continue;
            }
        }
        if (run_a) run_a = a.step();
        if (run_b) run_b = b.step();
    }
}

template <class Model>
double solve_density(Model& model, double T, double p, double rho) {
    DensityNewton<Model> newton(model, T, p, rho);
    while (newton.step()) {
    }
    return newton.root();
}

// ln phi from t0d0 and t0d1.
inline double ln_phi_of(double t0d0, double t0d1) { return t0d0 + t0d1 - std::log(1.0 + t0d1); }

// ln of the fugacity coefficient of the model's own composition: t0d0 + t0d1 - ln(1 + t0d1).
template <class Model>
double ln_phi(Model& model, double T, double rho) {
    const auto j = model.template members<Jet<1>>(T, rho);
    return ln_phi_of(j.scaled(0, 0), j.scaled(0, 1));
}

// The same at the root of a finished solve (NaN when it failed): t0d1 is at hand from its last
// step, and only the value is evaluated.
template <class Model>
double ln_phi(Model& model, double T, const DensityNewton<Model>& solve) {
    const double rho = solve.root(), z1 = solve.t0d1();
    if (std::isnan(rho)) return rho;
    return ln_phi_of(model.template members<Jet<0>>(T, rho).scaled(0, 0), z1);
}

// The same at the roots of two finished solves of one model at one temperature; where the model
// can and both solves found their root, the two values come from one evaluation.
template <class Model>
void ln_phi_pair(Model& model, double T, const DensityNewton<Model>& a, const DensityNewton<Model>& b, double& ln_phi_a,
                 double& ln_phi_b) {
    if constexpr (PairedMembers<Model>) {
        if (!std::isnan(a.root()) && !std::isnan(b.root())) {
            Jet<0> ja, jb;
            model.template members_pair<Jet<0>>(T, a.root(), b.root(), ja, jb);
            ln_phi_a = ln_phi_of(ja.scaled(0, 0), a.t0d1());
            ln_phi_b = ln_phi_of(jb.scaled(0, 0), b.t0d1());
            return;
        }
    }
    ln_phi_a = ln_phi(model, T, a);
    ln_phi_b = ln_phi(model, T, b);
}

template <class Model>
double pressure(Model& model, double T, double rho) {
    return K_PRESSURE * T * rho * (1.0 + model.template members<WithoutValue<Jet<1>>>(T, rho).scaled(0, 1));
}

}  // namespace qv
