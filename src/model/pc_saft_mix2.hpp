#pragma once
// Binary mixture model. One template serves the three mixture classes: PcSaftMix2 (BMCSL hard
// chain, association, polar terms), PcSaftGlyMix2 (the same with the Gly contact value and
// set_kij) and SPcSaftMix2 (the simplified hard chain of von Solms, Michelsen and Kontogeorgis,
// nothing else switched on).
//
// MixCore is the model at one composition: what the phase-equilibrium loops copy for each
// phase. MixModel adds what the Python object owns besides: the settled state, one pure model
// per component and the cache of pure-component critical data.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "core/member_cache.hpp"
#include "core/memo.hpp"
#include "core/named_members.hpp"
#include "core/saved_state.hpp"
#include "model/pc_saft_pure.hpp"
#include "model/terms/assoc_term.hpp"
#include "model/terms/dispersion.hpp"
#include "model/terms/hard_chain.hpp"
#include "model/terms/mix_hard_chain.hpp"
#include "model/terms/polar_term.hpp"
#include "solvers/density_solver.hpp"

namespace qv {

using Pair2 = std::array<double, 2>;

// Temperature-dependent data of the two components: the segment diameters and the products
// (pi/6) m_i d_i^n (n = 1, 2, 3), each with T d/dT and T^2 d2/dT2.
struct MixTemperature {
    double d[2], d_t[2], d_tt[2];
    double p[3][2], p_t[3][2], p_tt[3][2];
};

// Everything that depends on the composition. C is double at a fixed composition and Grad when
// differentiating in the partial densities (chemical potentials).
template <class C>
struct MixComposition {
    C x[2];
    C m_mean;
    C chain[2];  // x_i (1 - m_i)
    C chain_sum;  // sum_i x_i (1 - m_i): the chain weight of the simplified model
    DispersionCoeffs<C> disp;
    PolarCoeffs<C> polar;
};

// Self-association of one component of the mixture.
struct MixAssoc {
    bool on = false;
    int index = 0;  // 0 component 1, 1 component 2
    double kappa_ab = 0.0;
    double kappa_ab_sigma3 = 0.0;
    double epsilon_ab = 0.0;
    double c0 = 1.0, c1 = 1.0, c2 = 1.0;  // factors of the contact value (Gly); 1 otherwise
    SchemeSites sites;
    mutable MemoCell<BoltzmannFactor> boltzmann;
};

struct MixState {
    double temp = 0.0;
    double rho_num = 0.0;
    bool single_phase = true;
};

struct PcSaftMix2Traits {
    using Pure = PcSaftPureModel;
    static constexpr double state_tag = 204.0;  // see PureModel::kStateTag
    static constexpr bool simplified = false;
    static constexpr bool has_terms = true;
};

template <class Traits>
class MixCore : public NamedMembers<MixCore<Traits>> {
public:
    static constexpr bool is_mixture = true;
    static constexpr bool has_all_members = Traits::simplified;
    using SmallJet = Jet<2>;
    using LargeJet = std::conditional_t<Traits::simplified, Jet<4>, Jet<3>>;
    using FullJet = std::conditional_t<Traits::simplified, Jet<4, 3, 0>, Jet<3, 1, 0>>;

    MixCore(const Pair2& x, const Pair2& m, const Pair2& sigma, const Pair2& epsilon, double kij)
        : kij_constructed_(kij) {
        for (int i = 0; i < 2; ++i) {
            x_[i] = x[i];
            m_[i] = m[i];
            sigma_[i] = sigma[i];
            epsilon_[i] = epsilon[i];
            const double s3 = sigma[i] * sigma[i] * sigma[i];
            a_pair_[i] = m[i] * m[i] * epsilon[i] * s3;
            b_pair_[i] = m[i] * m[i] * epsilon[i] * epsilon[i] * s3;
        }
        set_cross_pair(kij);
        comp_ = prepare(x_);
    }

    // ---- members ----

    // Without `value`, t0d0 is not wanted (see WithoutValue).
    template <class J>
    J residual(double T, double rho, bool value = true) {
        const MixTemperature& td = temperature(T);
        using F = typename Ctx<J>::Factor;
        F s[3], d[2];
        double s3[3];
        for (int n = 0; n < 3; ++n) {
            const double sv = x_[0] * td.p[n][0] + x_[1] * td.p[n][1];
            const double st = x_[0] * td.p_t[n][0] + x_[1] * td.p_t[n][1];
            const double stt = x_[0] * td.p_tt[n][0] + x_[1] * td.p_tt[n][1];
            s[n] = F::of(sv, st, stt);
            if (n == 2) s3[0] = sv, s3[1] = st, s3[2] = stt;
        }
        for (int i = 0; i < 2; ++i) d[i] = F::of(td.d[i], td.d_t[i], td.d_tt[i]);
        const Ctx<J> ctx(T, rho, Packing{s3[0] * rho, s3[1] * rho, s3[2] * rho}, value);
        return helmholtz(ctx, comp_, s, d);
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
    double zeta(double T) {
        const MixTemperature& td = temperature(T);
        return x_[0] * td.p[2][0] + x_[1] * td.p[2][1];
    }

    // Residual chemical potentials mu_k/(kT) = d(rho a)/d(rho_k) at constant T and the other
    // partial density, exact by differentiation in the two partial densities.
    std::array<double, 2> chemical_potentials(double T, double rho) {
        using G = Grad<2>;
        const MixTemperature& td = temperature(T);
        const G r[2] = {G::variable(x_[0] * rho, 0), G::variable(x_[1] * rho, 1)};
        const G rho_g = r[0] + r[1];
        const G inv_rho = inv(rho_g);
        const G xg[2] = {r[0] * inv_rho, r[1] * inv_rho};
        const MixComposition<G> comp = prepare(xg);
        G s[3], d[2];
        for (int n = 0; n < 3; ++n) s[n] = xg[0] * td.p[n][0] + xg[1] * td.p[n][1];
        for (int i = 0; i < 2; ++i) d[i] = G::constant(td.d[i]);
        const Ctx<G> ctx(T, rho_g, s[2] * rho_g);
        const G A = rho_g * helmholtz(ctx, comp, s, d);
        return {A.d[0], A.d[1]};
    }

    // The same model at another composition; the temperature data carry over.
    MixCore with_composition(const Pair2& x) const {
        MixCore c(*this);
        c.set_composition(x);
        return c;
    }

    // Moves this model to another composition; the temperature data stay.
    void set_composition(const Pair2& x) {
        x_[0] = x[0];
        x_[1] = x[1];
        comp_ = prepare(x_);
        cache_.clear();
    }

    const double* x() const { return x_; }
    const double* m() const { return m_; }
    const double* sigma() const { return sigma_; }
    const double* epsilon() const { return epsilon_; }

protected:
    void set_cross_pair(double kij) {
        kij_ = kij;
        const double eps12 = std::sqrt(epsilon_[0] * epsilon_[1]) * (1.0 - kij);
        const double s = sigma_[0] + sigma_[1];
        const double sigma12_3 = s * s * s * 0.125;
        a_pair_[2] = 2.0 * m_[0] * m_[1] * eps12 * sigma12_3;
        b_pair_[2] = 2.0 * m_[0] * m_[1] * eps12 * eps12 * sigma12_3;
    }

    template <class C>
    MixComposition<C> prepare(const C* x) const {
        MixComposition<C> c;
        c.x[0] = x[0];
        c.x[1] = x[1];
        c.m_mean = x[0] * m_[0] + x[1] * m_[1];
        c.chain[0] = x[0] * (1.0 - m_[0]);
        c.chain[1] = x[1] * (1.0 - m_[1]);
        c.chain_sum = -(x[0] * (m_[0] - 1.0) + x[1] * (m_[1] - 1.0));
        const C m2es3 = x[0] * x[0] * a_pair_[0] + x[1] * x[1] * a_pair_[1] + x[0] * x[1] * a_pair_[2];
        const C m2e2s3 = x[0] * x[0] * b_pair_[0] + x[1] * x[1] * b_pair_[1] + x[0] * x[1] * b_pair_[2];
        c.disp = make_dispersion(c.m_mean, m2es3, m2e2s3);
        if (has_polar_) c.polar = polar_.coeffs(x);
        return c;
    }

    template <class S, class F, class C>
    S helmholtz(const Ctx<S>& ctx, const MixComposition<C>& comp, const F* s, const F* d) const {
        if constexpr (Traits::simplified) {
            return hard_chain_share(ctx, comp.m_mean, comp.chain_sum) + dispersion_share(ctx, comp.disp);
        } else {
            const InversePowers<S> ip(ctx);
            S a = bmcsl_hard_chain_share(ctx, ip, s, d, comp.m_mean, comp.chain);
            a += dispersion_share(ctx, comp.disp);
            if constexpr (Traits::has_terms) {
                if (assoc_.on) {
                    const int k = assoc_.index;
                    const S g = bmcsl_contact(ctx, ip, d[k] * s[1], assoc_.c0, assoc_.c1, assoc_.c2);
                    const S strength = ctx.times_rho(
                        ((comp.x[k] * assoc_.kappa_ab_sigma3) * boltzmann_factor_minus_one(ctx, assoc_.epsilon_ab, assoc_.boltzmann)) * g);
                    a += comp.x[k] * site_sum(assoc_.sites, strength, ctx.wants_value());
                }
                if (has_polar_) a += PolarTerm::share(ctx, comp.polar);
            }
            return a;
        }
    }

    const MixTemperature& temperature(double T) {
        return temperature_.get(T, [this](double t) {
            MixTemperature td;
            constexpr double n_pi_6[3] = {PI_6, PI_3, PI_2};
            for (int i = 0; i < 2; ++i) {
                const Diameter dd = segment_diameter(sigma_[i], epsilon_[i], t);
                td.d[i] = dd.d;
                td.d_t[i] = dd.d_t;
                td.d_tt[i] = dd.d_tt;
                const double pw[4] = {1.0, dd.d, dd.d * dd.d, dd.d * dd.d * dd.d};
                for (int n = 1; n <= 3; ++n) {
                    td.p[n - 1][i] = PI_6 * m_[i] * pw[n];
                    td.p_t[n - 1][i] = n_pi_6[n - 1] * m_[i] * pw[n - 1] * dd.d_t;
                    // (d^n)'' T^2 = n (n - 1) d^(n-2) (T d')^2 + n d^(n-1) T^2 d''
                    const double second = (n >= 2 ? (n - 1) * pw[n - 2] * dd.d_t * dd.d_t : 0.0) + pw[n - 1] * dd.d_tt;
                    td.p_tt[n - 1][i] = n_pi_6[n - 1] * m_[i] * second;
                }
            }
            return td;
        });
    }

    double kij_constructed_;
    double kij_ = 0.0;
    double x_[2], m_[2], sigma_[2], epsilon_[2];
    double a_pair_[3], b_pair_[3];  // m_i m_j eps_ij sigma_ij^3 and with eps_ij^2; the cross term doubled
    MixComposition<double> comp_;
    MixAssoc assoc_;
    bool has_polar_ = false;
    PolarTerm polar_;
    MemoCell<MixTemperature> temperature_;
    // Besides the shapes of the named members: the value alone and what a Newton step uses.
    MemberCache<SmallJet, LargeJet, FullJet, Jet<0>, WithoutValue<Jet<2>>> cache_;
};

// The pure-component critical data the phase-equilibrium estimates start from.
struct PureCritCache {
    bool filled = false;
    double tc[2] = {0, 0}, pc[2] = {0, 0}, slope[2] = {0, 0};
};

template <class Traits>
class MixModel : public MixCore<Traits> {
    using Core = MixCore<Traits>;

public:
    using Pure = typename Traits::Pure;

    MixModel(const Pair2& x, const Pair2& m, const Pair2& sigma, const Pair2& epsilon, double kij)
        : Core(x, m, sigma, epsilon, kij),
          pure{{Pure(m[0], sigma[0], epsilon[0]), Pure(m[1], sigma[1], epsilon[1])}} {}

    MixState state;
    std::array<Pure, 2> pure;
    PureCritCache crit;

    // The model at the composition of one phase of a K-value evaluation (0 the liquid, 1 the
    // vapour). A bubble point keeps its liquid through all its rounds and a dew point its
    // vapour, and that phase's model is kept with them, memo cells and all: the temperature
    // data and the members at the fixed start of its density solve. Every setter drops both.
    // Otherwise the kept model moves to the new composition, which costs no copy either.
    Core& phase_model(int phase, const Pair2& x) const {
        PhaseModel& held = phases_[phase];
        if (!held.model) {
            held.model.emplace(static_cast<const Core&>(*this));
        } else if (held.x[0] == x[0] && held.x[1] == x[1]) {
            return *held.model;
        }
        held.model->set_composition(x);
        held.x = x;
        return *held.model;
    }

    // Self-association of component `n` (1 selects component 2, any other value component 1),
    // also switched on in that component's pure model.
    void set_assoc(std::uint64_t n, AssocScheme scheme, double kappa_ab, double epsilon_ab, double c0 = 1.0,
                   double c1 = 1.0, double c2 = 1.0, bool gly = false)
        requires Traits::has_terms
    {
        const int k = n == 1 ? 1 : 0;
        set_mixture_assoc(k, scheme, kappa_ab, epsilon_ab, c0, c1, c2);
        forget_pure_critical_data();
        if (gly)
            pure[k].set_assoc(scheme, kappa_ab, epsilon_ab, ContactValue::from_factors(c0, c1, c2));
        else
            pure[k].set_assoc(scheme, kappa_ab, epsilon_ab);
    }

    // Moments p (D or D Å) and multipole types n (2 dipole, 4 quadrupole, otherwise nonpolar).
    void set_polar(const Pair2& p, const std::array<std::int32_t, 2>& n)
        requires Traits::has_terms
    {
        set_mixture_polar(p, n);
        for (int i = 0; i < 2; ++i)
            if (n[i] == 2 || n[i] == 4) pure[i].set_polar(p[i], n[i]);
        forget_pure_critical_data();
    }

    // Replaces kij in the cross energy; everything else stays as constructed.
    void set_kij(double kij) {
        this->set_cross_pair(kij);
        this->comp_.disp = this->prepare(this->x_).disp;
        forget_evaluations();
    }

    // ---- persistence (see PureModel) ----

    std::tuple<Pair2, Pair2, Pair2, Pair2, double> constructor_args() const {
        return {Pair2{this->x_[0], this->x_[1]}, Pair2{this->m_[0], this->m_[1]},
                Pair2{this->sigma_[0], this->sigma_[1]}, Pair2{this->epsilon_[0], this->epsilon_[1]},
                this->kij_constructed_};
    }

    static constexpr std::size_t kPureSize = Pure::kStateSize;
    static constexpr std::size_t kStateSize = 25 + 2 * kPureSize;

    std::array<double, kStateSize> save_state() const {
        std::array<double, kStateSize> v{};
        v[0] = Traits::state_tag;
        v[1] = this->kij_;
        const MixAssoc& a = this->assoc_;
        v[2] = a.on ? 1.0 : 0.0;
        v[3] = a.index;
        v[4] = static_cast<double>(a.sites.scheme);
        v[5] = a.kappa_ab;
        v[6] = a.epsilon_ab;
        v[7] = a.c0;
        v[8] = a.c1;
        v[9] = a.c2;
        v[10] = this->has_polar_ ? 1.0 : 0.0;
        v[11] = polar_p_[0];
        v[12] = polar_p_[1];
        v[13] = polar_n_[0];
        v[14] = polar_n_[1];
        // v[15..21] held the pure-component critical data in earlier builds. They follow from the
        // pure models' parameters alone and are found again (at once, from the process-wide memo
        // of the critical-point walk, in a process that has seen these components) by the first
        // equilibrium call after loading, so a state carries them no longer: a number a state
        // carries is a number an edited state can falsify.
        v[22] = state.temp;
        v[23] = state.rho_num;
        v[24] = state.single_phase ? 1.0 : 0.0;
        for (int i = 0; i < 2; ++i) {
            const auto p = pure[i].save_state();
            for (std::size_t k = 0; k < kPureSize; ++k) v[25 + i * kPureSize + k] = p[k];
        }
        return v;
    }

    // Replays a saved state on a model fresh from the constructor (see PureModel::load_state).
    bool load_state(const double* v, std::size_t n) {
        using saved_state::is_flag;
        using saved_state::is_int32;
        if (n != kStateSize || v[0] != Traits::state_tag) return false;
        // A mixture's own state is always single-phase.
        if (!is_flag(v[2]) || !is_flag(v[10]) || !is_flag(v[15]) || v[24] != 1.0) return false;
        if constexpr (gly) {
            if (!saved_state::same(v[1], this->kij_)) set_kij(v[1]);
        } else if (!saved_state::same(v[1], this->kij_)) {
            return false;  // only PcSaftGlyMix2 can change kij after construction
        }
        if (v[2] == 0.0) {
            const MixAssoc none;
            if (!(v[3] == none.index && v[4] == static_cast<double>(none.sites.scheme) && v[5] == 0.0 && v[6] == 0.0 &&
                  v[7] == 1.0 && v[8] == 1.0 && v[9] == 1.0))
                return false;
        } else {
            if constexpr (Traits::has_terms) {
                const double scheme = v[4];
                if (!(v[3] == 0.0 || v[3] == 1.0) || !(scheme == 0.0 || scheme == 1.0 || scheme == 2.0 || scheme == 3.0))
                    return false;
                // The factors of the contact value come only from the Gly setters.
                if (!gly && !(v[7] == 1.0 && v[8] == 1.0 && v[9] == 1.0)) return false;
                set_mixture_assoc(static_cast<int>(v[3]), static_cast<AssocScheme>(static_cast<int>(scheme)), v[5],
                                  v[6], v[7], v[8], v[9]);
            } else {
                return false;
            }
        }
        if (v[10] == 0.0) {
            if (!(v[11] == 0.0 && v[12] == 0.0 && v[13] == 0.0 && v[14] == 0.0)) return false;
        } else {
            if constexpr (Traits::has_terms) {
                if (!is_int32(v[13]) || !is_int32(v[14])) return false;
                set_mixture_polar(Pair2{v[11], v[12]}, {static_cast<std::int32_t>(v[13]), static_cast<std::int32_t>(v[14])});
            } else {
                return false;
            }
        }
        // Critical data stored by an earlier build (flag 1) are not taken: they are found again.
        if (v[15] == 0.0) {
            for (int k = 16; k < 22; ++k)
                if (v[k] != 0.0) return false;
        }
        if (!saved_state::is_settled_density(v[23])) return false;
        state.temp = v[22];
        state.rho_num = v[23];
        state.single_phase = true;
        for (int i = 0; i < 2; ++i) {
            if (!pure[i].load_state(v + 25 + i * kPureSize, kPureSize)) return false;
            // Only the equilibrium methods settle the embedded models, with c_flash and t_flash.
            if (!saved_state::is_embedded_point(pure[i].state.temp, pure[i].state.rho_num)) return false;
        }
        return pures_agree();
    }

    double current_kij() const { return this->kij_; }
    const MixAssoc& mixture_assoc() const { return this->assoc_; }
    bool has_polar() const { return this->has_polar_; }
    const Pair2& polar_moments() const { return polar_p_; }
    const std::array<std::int32_t, 2>& polar_types() const { return polar_n_; }

private:
    static constexpr bool gly = std::is_same_v<Pure, PcSaftGlyPureModel>;

    // The embedded pure models get their terms only from the mixture's setters: the last
    // association and polar setters show in them, earlier ones may still show in the other
    // component, and nothing else can.
    bool pures_agree() const {
        using saved_state::same;
        const MixAssoc& a = this->assoc_;
        const AlyLeeParams ideal;
        for (int i = 0; i < 2; ++i) {
            const Pure& p = pure[i];
            if (!(p.cp0.b_reduced == ideal.b_reduced && p.cp0.c_reduced == ideal.c_reduced &&
                  p.cp0.d_kelvin == ideal.d_kelvin && p.cp0.e_reduced == ideal.e_reduced &&
                  p.cp0.f_kelvin == ideal.f_kelvin))
                return false;
            if (!a.on && p.assoc().on()) return false;
            if (a.on && a.index == i) {
                const ContactValue c = gly ? ContactValue::from_factors(a.c0, a.c1, a.c2) : ContactValue{};
                const auto& t = p.assoc();
                if (!(t.sites.scheme == a.sites.scheme && same(p.assoc_kappa_ab(), a.kappa_ab) &&
                      same(t.epsilon_ab, a.epsilon_ab) && same(t.contact.c0, c.c0) && same(t.contact.a1, c.a1) &&
                      same(t.contact.a2, c.a2)))
                    return false;
            }
            if (!this->has_polar_ && p.polar_type() != 0) return false;
            if (this->has_polar_ && (polar_n_[i] == 2 || polar_n_[i] == 4) &&
                !(p.polar_type() == polar_n_[i] && same(p.polar_moment(), polar_p_[i])))
                return false;
        }
        return true;
    }

    // The critical points and vapour-pressure slopes belong to the pure models as they were:
    // a term switched on later changes them (and with them the diagram's choice of mode), so
    // the next equilibrium call computes them afresh. kij does not enter the pure models.
    void forget_pure_critical_data() { crit = PureCritCache{}; }

    void set_mixture_assoc(int k, AssocScheme scheme, double kappa_ab, double epsilon_ab, double c0, double c1,
                           double c2) {
        const double s3 = this->sigma_[k] * this->sigma_[k] * this->sigma_[k];
        MixAssoc a;
        a.on = true;
        a.index = k;
        a.kappa_ab = kappa_ab;
        a.kappa_ab_sigma3 = kappa_ab * s3;
        a.epsilon_ab = epsilon_ab;
        a.c0 = c0;
        a.c1 = c1;
        a.c2 = c2;
        a.sites.scheme = scheme;
        this->assoc_ = a;
        forget_evaluations();
    }

    void set_mixture_polar(const Pair2& p, const std::array<std::int32_t, 2>& n) {
        const int types[2] = {n[0], n[1]};
        this->polar_ = PolarTerm(2, this->m_, this->sigma_, this->epsilon_, p.data(), types);
        this->has_polar_ = true;
        polar_p_ = p;
        polar_n_ = n;
        this->comp_.polar = this->polar_.coeffs(this->x_);
        forget_evaluations();
    }

    void forget_evaluations() {
        this->cache_.clear();
        for (PhaseModel& held : phases_) held.model.reset();
    }

    struct PhaseModel {
        Pair2 x = {0.0, 0.0};
        std::optional<Core> model;
    };

    Pair2 polar_p_ = {0.0, 0.0};
    std::array<std::int32_t, 2> polar_n_ = {0, 0};
    mutable std::array<PhaseModel, 2> phases_;
};

using PcSaftMix2Model = MixModel<PcSaftMix2Traits>;

}  // namespace qv
