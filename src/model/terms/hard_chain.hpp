#pragma once
// Hard-chain reference term of a pure fluid (and of the simplified mixture model): m tangent
// hard spheres per chain with a temperature-dependent diameter, the Carnahan-Starling
// hard-sphere term weighted by m and the chain term weighted by (1 - m).

#include <cmath>
#include <type_traits>

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "core/lanes.hpp"
#include "core/memo.hpp"
#include "core/state_context.hpp"

namespace qv {

// Taylor coefficients (f^(k)/k!) at eta of the Carnahan-Starling free energy
// A(eta) = eta (4 - 3 eta)/(1 - eta)^2. V is double, or Lanes for two states at once.
template <int K, class V>
inline void hard_sphere_taylor(V eta, V* t) {
    const V u = 1.0 / (1.0 - eta);
    const V u2 = u * u;
    t[0] = eta * (4.0 - 3.0 * eta) * u2;
    if (K >= 1) t[1] = (4.0 - 2.0 * eta) * u2 * u;
    if (K >= 2) t[2] = (10.0 - 4.0 * eta) * u2 * u2 / 2.0;
    if (K >= 3) t[3] = (36.0 - 12.0 * eta) * u2 * u2 * u / 6.0;
    if (K >= 4) t[4] = (168.0 - 48.0 * eta) * u2 * u2 * u2 / 24.0;
}

// Taylor coefficients at eta of L = ln g, g(eta) = (1 - eta/2)/(1 - eta)^3 the contact value;
// without `value`, t[0] is left out (0).
template <int K, class V>
inline void log_contact_taylor(V eta, V* t, bool value) {
    // g - 1 = eta (2.5 - 3 eta + eta^2)/(1 - eta)^3, so one log1p keeps ln g accurate at low density.
    const V u = 1.0 / (1.0 - eta);
    t[0] = value ? log1p_each(eta * (2.5 - 3.0 * eta + eta * eta) * (u * u * u)) : V{};
    const V w = 1.0 / ((1.0 - eta) * (2.0 - eta));
    const V e2 = eta * eta;
    if (K >= 1) t[1] = (5.0 - 2.0 * eta) * w;
    if (K >= 2) t[2] = (11.0 - 10.0 * eta + 2.0 * e2) * w * w / 2.0;
    if (K >= 3) t[3] = (46.0 - 66.0 * eta + 30.0 * e2 - 4.0 * e2 * eta) * w * w * w / 6.0;
    if (K >= 4)
        t[4] = (282.0 - 552.0 * eta + 396.0 * e2 - 120.0 * e2 * eta + 12.0 * e2 * e2) * (w * w) * (w * w) / 24.0;
}

// Taylor coefficients of the hard-chain term m_hs A(eta) + w_chain ln g(eta) at eta (one state,
// or two in lanes); the weights may be double or Grad.
template <int K, class V, class C, class R>
inline void hard_chain_taylor(V eta, const C& m_hs, const C& w_chain, bool value, R* t) {
    V a[5], l[5];
    hard_sphere_taylor<K>(eta, a);
    log_contact_taylor<K>(eta, l, value);
    for (int k = 0; k <= K; ++k) t[k] = m_hs * a[k] + w_chain * l[k];
}

// Share of the hard-chain term.
template <class S, class C>
inline S hard_chain_share(const Ctx<S>& ctx, const C& m_hs, const C& w_chain) {
    constexpr int K = order_of<S>;
    C t[5];
    hard_chain_taylor<K>(ctx.eta_value(), m_hs, w_chain, ctx.wants_value(), t);
    return ctx.eta_fn(t);
}

// The same at two states of one temperature (two densities), the functions of the packing
// fraction evaluated in lanes: each result is bit for bit hard_chain_share at its state.
template <class S>
inline void hard_chain_share_pair(const Ctx<S>& a, const Ctx<S>& b, double m_hs, double w_chain, S& ra, S& rb) {
    constexpr int K = order_of<S>;
    Lanes t[5];
    hard_chain_taylor<K>(lanes(a.eta_value(), b.eta_value()), m_hs, w_chain, a.wants_value(), t);
    double ta[5], tb[5];
    split_lanes(t, K + 1, ta, tb);
    ra = a.eta_fn(ta);
    rb = b.eta_fn(tb);
}

// Temperature-dependent segment diameter d = sigma (1 - 0.12 exp(-3 eps/T)) of one component,
// with T dd/dT and T^2 d2d/dT2.
struct Diameter {
    double d, d_t, d_tt;
};
inline Diameter segment_diameter(double sigma, double epsilon, double T) {
    const double c = 3.0 * epsilon / T;
    const double e = std::exp(-c);
    const double d_t = -0.12 * sigma * e * c;
    return Diameter{sigma * (1.0 - 0.12 * e), d_t, d_t * (c - 2.0)};
}

class HardChainTerm {
public:
    // zeta = eta/rho (Å³) and its scaled temperature derivatives T dzeta/dT, T^2 d2zeta/dT2.
    struct Zeta {
        double zeta, zeta_t, zeta_tt;
    };

    HardChainTerm(double m, double sigma3, double epsilon) : m_(m), sigma3_(sigma3), epsilon_(epsilon) {}

    double m() const { return m_; }

    const Zeta& zeta(double T) {
        return zeta_.get(T, [this](double t) {
            // s = d/sigma; zeta = (pi/6) m sigma^3 s^3. The diameter shrinks as T rises, so
            // zeta_t is negative.
            const double c = 3.0 * epsilon_ / t;
            const double e = std::exp(-c);
            const double s = 1.0 - 0.12 * e;
            const double j = -0.12 * e * c;
            const double ms3 = m_ * sigma3_;
            return Zeta{PI_6 * ms3 * s * s * s, PI_2 * ms3 * s * s * j,
                        PI_2 * ms3 * (2.0 * s * j * j + s * s * j * (c - 2.0))};
        });
    }

    // The packing fraction at (T, rho): eta = zeta(T) rho.
    Packing packing(double T, double rho) {
        const Zeta& z = zeta(T);
        return Packing{z.zeta * rho, z.zeta_t * rho, z.zeta_tt * rho};
    }

    template <class S>
    S share(const Ctx<S>& ctx) const {
        return hard_chain_share(ctx, m_, 1.0 - m_);
    }
    template <class S>
    void share_pair(const Ctx<S>& a, const Ctx<S>& b, S& ra, S& rb) const {
        hard_chain_share_pair(a, b, m_, 1.0 - m_, ra, rb);
    }

    void clear() { zeta_.clear(); }

private:
    double m_, sigma3_, epsilon_;
    MemoCell<Zeta> zeta_;
};

}  // namespace qv
