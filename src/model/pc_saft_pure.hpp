#pragma once
// The pure-fluid model: hard chain + dispersion + optional association + optional polar term.
// One template serves the three pure classes; they differ only in their association sites
// (and PcSaftYglPure has no polar term).

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/jet.hpp"
#include "core/member_cache.hpp"
#include "core/named_members.hpp"
#include "core/saved_state.hpp"
#include "core/state_context.hpp"
#include "model/state.hpp"
#include "model/terms/aly_lee.hpp"
#include "model/terms/assoc_term.hpp"
#include "model/terms/dispersion.hpp"
#include "model/terms/hard_chain.hpp"
#include "model/terms/polar_term.hpp"

namespace qv {

struct PlainAssocFlavor {};
struct GlyAssocFlavor {};
struct YglAssocFlavor {};

template <class Sites, bool HasPolar, class Flavor>
class PureModel : public NamedMembers<PureModel<Sites, HasPolar, Flavor>> {
public:
    // t0d0..t0d4, t1d0..t1d3 and t2d0.
    using FullJet = Jet<4, 3, 0>;
    static constexpr bool has_polar = HasPolar;
    static constexpr bool is_mixture = false;
    static constexpr bool has_all_members = true;

    PureModel(double m, double sigma, double epsilon)
        : params_{m, sigma * sigma * sigma, epsilon},
          sigma_(sigma),
          hc_(m, params_.sigma3, epsilon),
          disp_(make_dispersion(m, m * m * epsilon * params_.sigma3, m * m * epsilon * epsilon * params_.sigma3)) {}

    const ModelParams& params() const { return params_; }
    FluidState state;
    AlyLeeParams cp0;
    // Filled by the near-critical saturation; every setter of a term empties it.
    CriticalMemo critical;

    // ---- the model: reduced residual Helmholtz energy and its members ----

    // Without `value`, t0d0 is not wanted (see WithoutValue).
    template <class J>
    J residual(double T, double rho, bool value = true) {
        const Ctx<J> ctx(T, rho, hc_.packing(T, rho), value);
        J r = hc_.share(ctx);
        r += dispersion_share(ctx, disp_);
        add_site_and_polar_shares(ctx, r);
        return r;
    }

    // The same at two densities of one temperature: the hard chain and the dispersion term
    // evaluate their functions of the packing fraction for both states at once (see lanes.hpp),
    // the other terms state by state. Each jet is bit for bit residual<J>(T, rho_x, value).
    template <class J>
    void residual_pair(double T, double rho_a, double rho_b, bool value, J& ra, J& rb) {
        const Ctx<J> a(T, rho_a, hc_.packing(T, rho_a), value), b(T, rho_b, hc_.packing(T, rho_b), value);
        hc_.share_pair(a, b, ra, rb);
        J da, db;
        dispersion_share_pair(a, b, disp_, da, db);
        ra += da;
        rb += db;
        add_site_and_polar_shares(a, ra);
        add_site_and_polar_shares(b, rb);
    }

    double member(int x, int y, double T, double rho) { return cache_.member(*this, x, y, T, rho); }

    // The members of jet shape Q at once: coefficient (x, y) is tXdY/(x! y!).
    template <class Q>
    auto members(double T, double rho) {
        return cache_.template get<Q>(*this, T, rho);
    }
    // t0d1 and t0d2 at a fixed start of a Newton solve on the density.
    Jet<2> start_members(double T, double rho) { return cache_.get_start(*this, T, rho); }
    // The members of shape Q at two densities of one temperature, evaluated together.
    template <class Q>
    void members_pair(double T, double rho_a, double rho_b, typename ShapeOf<Q>::Jet& a, typename ShapeOf<Q>::Jet& b) {
        cache_.template get_pair<Q>(*this, T, rho_a, rho_b, a, b);
    }

    // Packing fraction per unit number density at T (Å³).
    double zeta(double T) { return hc_.zeta(T).zeta; }

    // ---- setters: each replaces its whole contribution ----

    void set_assoc(AssocScheme scheme, double kappa_ab, double epsilon_ab, const ContactValue& contact = {})
        requires std::is_same_v<Sites, SchemeSites>
    {
        assoc_kappa_ab_ = kappa_ab;
        assoc_ = AssocTerm<Sites>{};
        assoc_.kappa_ab_sigma3 = kappa_ab * params_.sigma3;
        assoc_.epsilon_ab = epsilon_ab;
        assoc_.contact = contact;
        assoc_.sites.scheme = scheme;
        cache_.clear();
        critical = CriticalMemo{};
    }

    void set_ygl_assoc(double kappa_ab, double epsilon_ab, double b)
        requires std::is_same_v<Sites, YglSites>
    {
        assoc_kappa_ab_ = kappa_ab;
        assoc_ = AssocTerm<Sites>{};
        assoc_.kappa_ab_sigma3 = kappa_ab * params_.sigma3;
        assoc_.epsilon_ab = epsilon_ab;
        assoc_.sites.b = b;
        assoc_.sites.active = true;
        cache_.clear();
        critical = CriticalMemo{};
    }

    // A single dipolar (type 2) or quadrupolar (type 4) component.
    void set_polar(double moment, int type)
        requires HasPolar
    {
        const double m = params_.m;
        const double sigma = std::cbrt(params_.sigma3);
        const double eps = params_.epsilon;
        polar_ = PolarTerm(1, &m, &sigma, &eps, &moment, &type);
        polar_type_ = type;
        polar_moment_ = moment;
        const double x = 1.0;
        polar_coeffs_ = polar_.coeffs(&x);
        cache_.clear();
        critical = CriticalMemo{};
    }

    const AssocTerm<Sites>& assoc() const { return assoc_; }
    int polar_type() const { return polar_type_; }
    double polar_moment() const { return polar_moment_; }
    double assoc_kappa_ab() const { return assoc_kappa_ab_; }

    // ---- identity: everything the members depend on, as numbers ----

    // The class, the constructor arguments and the terms the setters switched on, as stored
    // (not the settled state, not the ideal-gas coefficients, not memo cells). Two models with
    // the same numbers here, bit for bit, give the same members and so the same solver results:
    // the key of the process-wide memo of results that cost milliseconds.
    static constexpr std::size_t kParameterCount = 15;
    std::array<double, kParameterCount> parameters() const {
        const std::array<double, kStateSize> s = save_state();
        const ContactValue& c = assoc_.contact;
        return {s[0], params_.m, sigma_, params_.epsilon, s[1], s[2], s[3], c.c0, c.a1, c.a2, c.c1, c.c2, s[7], s[8], s[9]};
    }

    // ---- persistence: the constructor arguments and everything the setters and settling
    // operations changed, as plain numbers; replaying them rebuilds an identical model ----

    std::array<double, 3> constructor_args() const { return {params_.m, sigma_, params_.epsilon}; }

    static constexpr std::size_t kStateSize = 20;
    // The first number names the class that saved the state and its layout: a state is loaded
    // only by the class that made it. The older layout, first number 1, named no class and held
    // the contact value as c0, a1, a2 instead of the factors c0, c1, c2; such a state loads where
    // its content is something this class's setters could have produced, where the classes'
    // models agree.
    static constexpr double kStateTag = std::is_same_v<Flavor, GlyAssocFlavor>   ? 202.0
                                        : std::is_same_v<Flavor, YglAssocFlavor> ? 203.0
                                                                                 : 201.0;
    static constexpr double kOlderLayout = 1.0;

    std::array<double, kStateSize> save_state() const {
        std::array<double, kStateSize> v{};
        v[0] = kStateTag;
        v[1] = -1.0;
        if (assoc_.on()) {
            if constexpr (std::is_same_v<Sites, SchemeSites>)
                v[1] = static_cast<double>(assoc_.sites.scheme);
            else
                v[1] = 10.0;
        }
        v[2] = assoc_kappa_ab_;
        v[3] = assoc_.epsilon_ab;
        v[4] = assoc_.contact.c0;
        v[5] = assoc_.contact.c1;
        v[6] = assoc_.contact.c2;
        if constexpr (std::is_same_v<Sites, YglSites>) v[7] = assoc_.sites.b;
        v[8] = polar_type_;
        v[9] = polar_moment_;
        v[10] = cp0.b_reduced;
        v[11] = cp0.c_reduced;
        v[12] = cp0.d_kelvin;
        v[13] = cp0.e_reduced;
        v[14] = cp0.f_kelvin;
        v[15] = state.temp;
        v[16] = state.rho_num;
        v[17] = state.rho_v_num;
        v[18] = state.rho_l_num;
        v[19] = state.single_phase ? 1.0 : 0.0;
        return v;
    }

    // Replays a saved state on a model fresh from the constructor. False, leaving the model
    // half-loaded, for a state that this class's own methods could not have produced.
    bool load_state(const double* v, std::size_t n) {
        if (n != kStateSize || !(v[0] == kStateTag || v[0] == kOlderLayout) || !saved_state::is_flag(v[19]))
            return false;
        const double kind = v[1];
        const bool assoc_on = kind != -1.0;
        // Without association the association numbers keep their initial values; the factors
        // of the contact value come only from the Gly setters, b only from the Ygl setter.
        if (!assoc_on && !(v[2] == 0.0 && v[3] == 0.0)) return false;
        const ContactValue contact = v[0] == kOlderLayout ? ContactValue::from_coefficients(v[4], v[5], v[6])
                                                          : ContactValue::from_factors(v[4], v[5], v[6]);
        const ContactValue plain;
        const bool is_plain = contact.c0 == plain.c0 && contact.a1 == plain.a1 && contact.a2 == plain.a2 &&
                              contact.c1 == plain.c1 && contact.c2 == plain.c2;
        if (!(assoc_on && std::is_same_v<Flavor, GlyAssocFlavor>) && !is_plain) return false;
        if (!(assoc_on && std::is_same_v<Sites, YglSites>) && v[7] != 0.0) return false;
        if (assoc_on) {
            if constexpr (std::is_same_v<Sites, SchemeSites>) {
                if (!(kind == 0.0 || kind == 1.0 || kind == 2.0 || kind == 3.0)) return false;
                set_assoc(static_cast<AssocScheme>(static_cast<int>(kind)), v[2], v[3], contact);
            } else {
                if (kind != 10.0) return false;
                set_ygl_assoc(v[2], v[3], v[7]);
            }
        }
        if (v[8] == 0.0) {
            if (v[9] != 0.0) return false;
        } else {
            if constexpr (HasPolar) {
                if (!(v[8] == 2.0 || v[8] == 4.0)) return false;
                set_polar(v[9], static_cast<int>(v[8]));
            } else {
                return false;
            }
        }
        cp0 = AlyLeeParams{v[10], v[11], v[12], v[13], v[14]};
        if (!saved_state::is_settled_density(v[16]) || !saved_state::is_saturation(v[15], v[17], v[18], v[19] != 0.0))
            return false;
        state.temp = v[15];
        state.rho_num = v[16];
        state.rho_v_num = v[17];
        state.rho_l_num = v[18];
        state.single_phase = v[19] != 0.0;
        return true;
    }

private:
    // The association and polar shares, added after the hard chain and the dispersion term.
    template <class J>
    void add_site_and_polar_shares(const Ctx<J>& ctx, J& r) {
        if (assoc_.on()) r += assoc_.share(ctx);
        if constexpr (HasPolar) {
            if (polar_coeffs_.n > 0) r += PolarTerm::share(ctx, polar_coeffs_);
        }
    }

    ModelParams params_;
    double sigma_;
    double assoc_kappa_ab_ = 0.0;
    int polar_type_ = 0;
    double polar_moment_ = 0.0;
    HardChainTerm hc_;
    DispersionCoeffs<double> disp_;
    AssocTerm<Sites> assoc_;
    PolarTerm polar_;
    PolarCoeffs<double> polar_coeffs_;
    // Besides the shapes of the named members: the value alone (ln phi at a root), and what a
    // Newton step, a spinodal step and a critical-point update use.
    MemberCache<Jet<2>, Jet<4>, FullJet, Jet<0>, WithoutValue<Jet<2>>, WithoutValue<Jet<3>>, WithoutValue<Jet<4, 3>>>
        cache_;
};

using PcSaftPureModel = PureModel<SchemeSites, true, PlainAssocFlavor>;
using PcSaftGlyPureModel = PureModel<SchemeSites, true, GlyAssocFlavor>;
using PcSaftYglPureModel = PureModel<YglSites, false, YglAssocFlavor>;

}  // namespace qv
