#pragma once
// Hard-chain reference term of a pure fluid (and of the simplified mixture model): m tangent
// hard spheres per chain with a temperature-dependent diameter, the Carnahan-Starling
// hard-sphere term weighted by m and the chain term weighted by (1 - m).

#include <cmath>
#include <type_traits>

#include "pc_saft/constants.hpp"
#include "pc_saft/jet.hpp"
#include "pc_saft/memo.hpp"
#include "pc_saft/state_context.hpp"

namespace qv {

// Taylor coefficients (f^(k)/k!) at eta of the Carnahan-Starling free energy
// A(eta) = eta (4 - 3 eta)/(1 - eta)^2.
template <int K>
inline void hard_sphere_taylor(double eta, double* t) {
    const double u = 1.0 / (1.0 - eta);
    const double u2 = u * u;
    t[0] = eta * (4.0 - 3.0 * eta) * u2;
    if (K >= 1) t[1] = (4.0 - 2.0 * eta) * u2 * u;
    if (K >= 2) t[2] = (10.0 - 4.0 * eta) * u2 * u2 / 2.0;
    if (K >= 3) t[3] = (36.0 - 12.0 * eta) * u2 * u2 * u / 6.0;
    if (K >= 4) t[4] = (168.0 - 48.0 * eta) * u2 * u2 * u2 / 24.0;
}

// Taylor coefficients at eta of L = ln g, g(eta) = (1 - eta/2)/(1 - eta)^3 the contact value;
// without `value`, t[0] is left out (0).
template <int K>
inline void log_contact_taylor(double eta, double* t, bool value) {
    // g - 1 = eta (2.5 - 3 eta + eta^2)/(1 - eta)^3, so one log1p keeps ln g accurate at low density.
    const double u = 1.0 / (1.0 - eta);
    t[0] = value ? std::log1p(eta * (2.5 - 3.0 * eta + eta * eta) * (u * u * u)) : 0.0;
    const double w = 1.0 / ((1.0 - eta) * (2.0 - eta));
    const double e2 = eta * eta;
    if (K >= 1) t[1] = (5.0 - 2.0 * eta) * w;
    if (K >= 2) t[2] = (11.0 - 10.0 * eta + 2.0 * e2) * w * w / 2.0;
    if (K >= 3) t[3] = (46.0 - 66.0 * eta + 30.0 * e2 - 4.0 * e2 * eta) * w * w * w / 6.0;
    if (K >= 4)
        t[4] = (282.0 - 552.0 * eta + 396.0 * e2 - 120.0 * e2 * eta + 12.0 * e2 * e2) * (w * w) * (w * w) / 24.0;
}

// Share of the hard-chain term, m_hs A(eta) + w_chain ln g(eta).
template <class S, class C>
inline S hard_chain_share(const Ctx<S>& ctx, const C& m_hs, const C& w_chain) {
    constexpr int K = order_of<S>;
    double a[5], l[5];
    hard_sphere_taylor<K>(ctx.eta_value(), a);
    log_contact_taylor<K>(ctx.eta_value(), l, ctx.wants_value());
    C t[5];
    for (int k = 0; k <= K; ++k) t[k] = m_hs * a[k] + w_chain * l[k];
    return ctx.eta_fn(t);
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

    void clear() { zeta_.clear(); }

private:
    double m_, sigma3_, epsilon_;
    MemoCell<Zeta> zeta_;
};

}  // namespace qv
