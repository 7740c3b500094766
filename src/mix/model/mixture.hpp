#pragma once
// The PC-SAFT model of N components: hard chain (BMCSL), dispersion with the one-fluid van der
// Waals mixing rules, association with cross-association, and the multipolar terms.
//
// The model holds one composition at a time. At it, it offers what the generic solvers of the
// core take (the members tXdY in jets, zeta(T)), so that densities are solved by the same
// Newton iteration as for the six classes. Beside that it gives the reduced Helmholtz energy
// density Psi = rho a as a function of the partial number densities (and of the temperature):
// in Grad arithmetic for the chemical potentials dPsi/drho_i, in Hess arithmetic for their
// density and temperature derivatives as well. Both run the same terms; the contexts differ.

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/jet.hpp"
#include "core/member_cache.hpp"
#include "core/named_members.hpp"
#include "core/state_context.hpp"
#include "mix/arithmetic/density_context.hpp"
#include "mix/arithmetic/hessian.hpp"
#include "mix/equilibria/phase_state.hpp"
#include "mix/model/parameters.hpp"
#include "mix/model/terms/association.hpp"
#include "mix/model/terms/bmcsl_hard_chain.hpp"
#include "mix/model/terms/dispersion_mixture.hpp"
#include "mix/model/terms/multipole.hpp"
#include "mix/model/workspace.hpp"
#include "mix/properties/fugacity.hpp"
#include "model/terms/dispersion.hpp"
#include "model/terms/hard_chain.hpp"
#include "model/terms/mix_hard_chain.hpp"
#include "model/terms/polar_term.hpp"
#include "model/state.hpp"

namespace qv::mix {

// The capacity of a derivative type that holds `vars` variables.
inline int capacity_for(int vars) { return vars <= 4 ? 4 : vars <= 8 ? 8 : vars <= 16 ? 16 : 32; }

class Mixture : public NamedMembers<Mixture> {
public:
    static constexpr bool is_mixture = true;
    static constexpr bool has_all_members = false;
    using SmallJet = Jet<2>;
    using LargeJet = Jet<3>;
    using FullJet = Jet<2, 1, 0>;

    explicit Mixture(Parameters p) : p_(std::move(p)), n_(p_.n), assoc_(p_), polar_(p_) {
        const std::size_t n = static_cast<std::size_t>(n_);
        grad_cap_ = capacity_for(n_);
        hess_cap_ = capacity_for(n_ + 1);
        a_pair_.assign(n * n, 0.0);
        b_pair_.assign(n * n, 0.0);
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j) {
                const std::size_t ij = static_cast<std::size_t>(i * n_ + j);
                const double mm = p_.m[static_cast<std::size_t>(i)] * p_.m[static_cast<std::size_t>(j)];
                if (i == j) {
                    const double s = p_.sigma[static_cast<std::size_t>(i)];
                    const double e = p_.epsilon[static_cast<std::size_t>(i)];
                    a_pair_[ij] = mm * e * (s * s * s);
                    b_pair_[ij] = mm * e * e * (s * s * s);
                } else {
                    const double e = p_.epsilon_ij(i, j);
                    a_pair_[ij] = mm * e * p_.sigma_ij3(i, j);
                    b_pair_[ij] = mm * e * e * p_.sigma_ij3(i, j);
                }
            }
        ones_.assign(n, 1.0);
        chain_.assign(n, 0.0);
        x_.assign(n, 0.0);
        for (auto* v : {&td_.d, &td_.d_t, &td_.d_tt}) v->assign(n, 0.0);
        for (int k = 0; k < 3; ++k)
            for (auto* v : {&td_.p[k], &td_.p_t[k], &td_.p_tt[k]}) v->assign(n, 0.0);
        // The association term takes its arrays of derivative numbers from the arena, at most
        // of the largest type the model runs on.
        const std::size_t per = sizeof(double) * static_cast<std::size_t>(hess_size_doubles());
        arena_ = Arena(AssociationTerm::arena_numbers(assoc_.associating(), assoc_.site_count()) * per / sizeof(double));
        std::vector<double> equal(n, 1.0 / n_);
        set_composition(equal.data());
    }

    // The settled state the pure-fluid solvers write (solvers/pure_solvers.hpp: saturation_search,
    // c_flash): at a composition of one component (N = 1, or a unit vector) the model is that
    // pure fluid, and those searches give its saturation and critical point. It is no part of
    // the mixture's own operations, which keep no state.
    FluidState state;

    // Each component's critical point and acentric factor as a pure fluid, for the starting
    // K-factors of the phase equilibria: found once per model (equilibria/pure_estimates.hpp)
    // by the binding, on the thread that holds the interpreter, before any batch copies it.
    PureEstimates estimates;

    int components() const { return n_; }
    const Parameters& parameters() const { return p_; }
    const std::vector<double>& composition() const { return x_; }

    // Moves the model to mole fractions x (n of them, non-negative, summing to 1: the binding
    // checks). The temperature data stay; every member evaluated before is dropped.
    void set_composition(const double* x) {
        bool same = true;
        for (int i = 0; i < n_; ++i) same = same && x_[static_cast<std::size_t>(i)] == x[i];
        if (same && composition_set_) return;
        composition_set_ = true;
        double m_mean = 0.0;
        for (int i = 0; i < n_; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            x_[u] = x[i];
            m_mean += x[i] * p_.m[u];
            chain_[u] = x[i] * (1.0 - p_.m[u]);
        }
        double m2es3 = 0.0, m2e2s3 = 0.0;
        for (int i = 0; i < n_; ++i) {
            double ra = 0.0, rb = 0.0;
            for (int j = 0; j < n_; ++j) {
                ra += a_pair_[static_cast<std::size_t>(i * n_ + j)] * x[j];
                rb += b_pair_[static_cast<std::size_t>(i * n_ + j)] * x[j];
            }
            m2es3 += x[i] * ra;
            m2e2s3 += x[i] * rb;
        }
        m_mean_ = m_mean;
        disp_ = make_dispersion(m_mean, m2es3, m2e2s3);
        if (polar_.on()) polar_coeffs_ = polar_.coeffs(x);
        sums_T_ = std::numeric_limits<double>::quiet_NaN();
        cache_.clear();
    }

    // ---- members at the current composition (the generic solvers' interface) ----

    // Without `value`, t0d0 is not wanted (see WithoutValue).
    template <class J>
    J residual(double T, double rho, bool value = true) {
        const Sums& sm = sums(T);
        const ComponentTemperature& td = td_;
        const Ctx<J> ctx(T, rho, Packing{sm.s[2] * rho, sm.s_t[2] * rho, sm.s_tt[2] * rho}, value);
        const InversePowers<J> ip(ctx);
        const auto s1 = ctx.factor(sm.s[0], sm.s_t[0], sm.s_tt[0]);
        const auto s2 = ctx.factor(sm.s[1], sm.s_t[1], sm.s_tt[1]);
        J a = hard_sphere_share(ctx, ip, s1, s2, m_mean_);
        a += chain_share(
            ctx, ip, s2, n_, [&](int i) { return chain_[static_cast<std::size_t>(i)]; },
            [&](int i) {
                const std::size_t u = static_cast<std::size_t>(i);
                return ctx.factor(td.d[u], td.d_t[u], td.d_tt[u]);
            });
        a += dispersion_share(ctx, disp_);
        if (assoc_.on()) {
            assoc_.set_temperature(T, td.d.data(), td.d_t.data(), td.d_tt.data());
            a += assoc_.share(ctx, ip, s2, [&](int i) { return x_[static_cast<std::size_t>(i)]; }, arena_);
        }
        if (polar_.on()) a += PolarTerm::share(ctx, polar_coeffs_);
        return a;
    }

    double member(int x, int y, double T, double rho) { return cache_.member(*this, x, y, T, rho); }

    // The members of jet shape Q at once: coefficient (x, y) is tXdY/(x! y!).
    template <class Q>
    auto members(double T, double rho) {
        return cache_.template get<Q>(*this, T, rho);
    }
    // t0d1 and t0d2 at a fixed start of a Newton solve on the density.
    Jet<2> start_members(double T, double rho) { return cache_.get_start(*this, T, rho); }

    // sum_i x_i (pi/6) m_i d_i^3: the packing fraction per unit number density (Å³).
    double zeta(double T) { return sums(T).s[2]; }

    // ---- derivatives in the partial densities rho_i = x_i rho ----

    // mu_i = dPsi/drho_i at (T, rho), the residual chemical potential over kT.
    void chemical_potentials(double T, double rho, double* mu) {
        // The mole fractions are the partial densities over the density: at zero density the
        // chemical potentials take their limit, the ideal gas's 0.
        if (rho == 0.0) {
            for (int i = 0; i < n_; ++i) mu[i] = 0.0;
            return;
        }
        switch (grad_cap_) {
            case 4: return gradient<4>(T, rho, mu);
            case 8: return gradient<8>(T, rho, mu);
            case 16: return gradient<16>(T, rho, mu);
            default: return gradient<32>(T, rho, mu);
        }
    }

    // Psi, dPsi/dT and, where the pointers are set, mu, dmu/dT and the Hessian in the partial
    // densities at (T, rho).
    void density_derivatives(double T, double rho, DensityDerivatives& out) {
        switch (hess_cap_) {
            case 4: return second<4>(T, rho, out);
            case 8: return second<8>(T, rho, out);
            case 16: return second<16>(T, rho, out);
            default: return second<32>(T, rho, out);
        }
    }

    // Psi as a function of the partial densities, rho_i = rho r_i, with the variables of S the
    // scaled densities r_i (at the state r_i = x_i) and, with t_var >= 0, the temperature
    // (variable t_var): the derivatives in rho_i are those in r_i over rho (over rho^2 for the
    // second). In these variables the composition x_i = r_i/sum r carries no power of the density,
    // so the mole-fraction averages neither overflow nor lose digits at any density.
    template <class S>
    S helmholtz_density(double T, double rho, int t_var) {
        const ComponentTemperature& td = temperature(T);
        const int n = n_;
        const double* r = x_.data();
        S total, y[3], mm, qa, qb;
        linear_form(total, r, ones_.data(), n);
        for (int k = 0; k < 3; ++k)
            linear_form(y[k], r, td.p[k].data(), n, T, t_var, td.p_t[k].data(), td.p_tt[k].data());
        linear_form(mm, r, p_.m.data(), n);
        quadratic_form(qa, r, a_pair_.data(), n);
        quadratic_form(qb, r, b_pair_.data(), n);
        const S inv_total = inv(total);
        const S inv_total2 = inv_total * inv_total;
        // s_n = zeta_n/rho = sum_i x_i p_{i,n}; zeta3 = rho s3 the packing fraction.
        const S s1 = y[0] * inv_total, s2 = y[1] * inv_total, m_mean = mm * inv_total;
        const S rho_s = rho * total;
        const Ctx<S> ctx = context(T, t_var, rho_s, rho * y[2]);
        const InversePowers<S> ip(ctx);
        auto x = [&](int i) { return S::variable(r[i], i) * inv_total; };
        S a = hard_sphere_share(ctx, ip, s1, s2, m_mean);
        a += chain_share(
            ctx, ip, s2, n, [&](int i) { return x(i) * (1.0 - p_.m[static_cast<std::size_t>(i)]); },
            [&](int i) {
                const std::size_t u = static_cast<std::size_t>(i);
                return ctx.factor(td.d[u], td.d_t[u], td.d_tt[u]);
            });
        a += dispersion_share_mixture(ctx, m_mean, qa * inv_total2, qb * inv_total2);
        if (assoc_.on()) {
            assoc_.set_temperature(T, td.d.data(), td.d_t.data(), td.d_tt.data());
            a += assoc_.share(ctx, ip, s2, x, arena_);
        }
        if (polar_.on()) a += PolarTerm::share(ctx, polar_.coeffs(r, inv_total2, inv_total2 * inv_total));
        return rho_s * a;
    }

    const AssociationTerm& association() const { return assoc_; }

    // ---- the interface of the equilibrium algorithms (fugacity_model.hpp) ----

    Result<double> phase(const PhaseRequest& request, const PhaseOutputs& out) {
        return fugacity_phase(*this, request, out);
    }

private:
    struct ComponentTemperature {
        double T = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> d, d_t, d_tt;              // segment diameters, T d', T^2 d''
        std::vector<double> p[3], p_t[3], p_tt[3];     // (pi/6) m d^n, n = 1, 2, 3
    };
    // s_n = sum_i x_i p_{i,n} at the current composition, with T d/dT and T^2 d2/dT2.
    struct Sums {
        double s[3], s_t[3], s_tt[3];
    };

    const ComponentTemperature& temperature(double T) {
        if (T == td_.T) return td_;
        constexpr double n_pi_6[3] = {PI_6, PI_3, PI_2};
        for (int i = 0; i < n_; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            const Diameter dd = segment_diameter(p_.sigma[u], p_.epsilon[u], T);
            td_.d[u] = dd.d;
            td_.d_t[u] = dd.d_t;
            td_.d_tt[u] = dd.d_tt;
            const double pw[4] = {1.0, dd.d, dd.d * dd.d, dd.d * dd.d * dd.d};
            for (int n = 1; n <= 3; ++n) {
                td_.p[n - 1][u] = PI_6 * p_.m[u] * pw[n];
                td_.p_t[n - 1][u] = n_pi_6[n - 1] * p_.m[u] * pw[n - 1] * dd.d_t;
                // (d^n)'' T^2 = n (n - 1) d^(n-2) (T d')^2 + n d^(n-1) T^2 d''
                const double second = (n >= 2 ? (n - 1) * pw[n - 2] * dd.d_t * dd.d_t : 0.0) + pw[n - 1] * dd.d_tt;
                td_.p_tt[n - 1][u] = n_pi_6[n - 1] * p_.m[u] * second;
            }
        }
        td_.T = T;
        return td_;
    }

    const Sums& sums(double T) {
        if (T == sums_T_) return sums_;
        const ComponentTemperature& td = temperature(T);
        for (int k = 0; k < 3; ++k) {
            double s = 0.0, st = 0.0, stt = 0.0;
            for (int i = 0; i < n_; ++i) {
                const std::size_t u = static_cast<std::size_t>(i);
                s += x_[u] * td.p[k][u];
                st += x_[u] * td.p_t[k][u];
                stt += x_[u] * td.p_tt[k][u];
            }
            sums_.s[k] = s;
            sums_.s_t[k] = st;
            sums_.s_tt[k] = stt;
        }
        sums_T_ = T;
        return sums_;
    }

    template <int N>
    static Ctx<Grad<N>> context_of(double T, int, const Grad<N>& rho, const Grad<N>& eta) {
        return Ctx<Grad<N>>(T, rho, eta);
    }
    template <int N>
    static Ctx<Hess<N>> context_of(double T, int t_var, const Hess<N>& rho, const Hess<N>& eta) {
        return Ctx<Hess<N>>(T, t_var, rho, eta);
    }
    template <class S>
    static Ctx<S> context(double T, int t_var, const S& rho, const S& eta) {
        return context_of(T, t_var, rho, eta);
    }

    int hess_size_doubles() const {
        switch (hess_cap_) {
            case 4: return static_cast<int>(sizeof(Hess<4>) / sizeof(double));
            case 8: return static_cast<int>(sizeof(Hess<8>) / sizeof(double));
            case 16: return static_cast<int>(sizeof(Hess<16>) / sizeof(double));
            default: return static_cast<int>(sizeof(Hess<32>) / sizeof(double));
        }
    }

    template <int N>
    void gradient(double T, double rho, double* mu) {
        const Grad<N> psi = helmholtz_density<Grad<N>>(T, rho, -1);
        for (int i = 0; i < n_; ++i) mu[i] = psi.d[i] / rho;
    }

    template <int N>
    void second(double T, double rho, DensityDerivatives& out) {
        const int t = n_;
        const Hess<N> psi = helmholtz_density<Hess<N>>(T, rho, t);
        out.psi = psi.v;
        out.psi_t = psi.g[t];
        for (int i = 0; i < n_; ++i) {
            if (out.mu) out.mu[i] = psi.g[i] / rho;
            if (out.mu_t) out.mu_t[i] = psi.second(i, t) / rho;
            if (out.hessian)
                for (int j = 0; j < n_; ++j) out.hessian[i * n_ + j] = psi.second(i, j) / rho / rho;
        }
    }

    Parameters p_;
    int n_;
    int grad_cap_ = 4, hess_cap_ = 4;
    std::vector<double> a_pair_, b_pair_;  // m_i m_j eps_ij sigma_ij^3 and with eps_ij^2
    std::vector<double> ones_;
    AssociationTerm assoc_;
    MultipoleTerm polar_;
    Arena arena_;

    // The current composition.
    bool composition_set_ = false;
    std::vector<double> x_, chain_;
    double m_mean_ = 0.0;
    DispersionCoeffs<double> disp_;
    PolarCoeffs<double> polar_coeffs_;

    ComponentTemperature td_;
    Sums sums_{};
    double sums_T_ = std::numeric_limits<double>::quiet_NaN();

    // Besides the shapes of the named members: the value alone, what a Newton step uses, and
    // what the saturation and critical-point searches of the pure solvers use.
    // The pressure alone (t0d1) has a shape of its own.
    MemberCache<SmallJet, LargeJet, FullJet, Jet<0>, WithoutValue<Jet<1>>, WithoutValue<Jet<2>>, WithoutValue<Jet<3>>,
                WithoutValue<Jet<4, 3>>>
        cache_;
};

}  // namespace qv::mix
