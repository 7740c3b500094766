#pragma once
// Hard-sphere and hard-chain terms of a mixture: the Boublik-Mansoori-Carnahan-Starling-Leland
// (BMCSL) free energy weighted by the mean segment number, and the chain term from the BMCSL
// contact values of like segments. Written in zeta_n = rho s_n(T, x), so that every member is an
// exact derivative by Taylor composition.

#include <cmath>
#include <type_traits>

#include "core/jet.hpp"
#include "core/lanes.hpp"
#include "core/state_context.hpp"

namespace qv {

inline constexpr int kPhiTerms = 24;
struct PhiSeries {
    double c[5][kPhiTerms + 1];
    // Rows 2i and 2i + 1 interleaved, (c[2i][k], c[2i + 1][k]) side by side, for two lanes.
    alignas(16) double pairs[2][kPhiTerms + 1][2];
    constexpr PhiSeries() : c{}, pairs{} {
        for (int j = 0; j <= 4; ++j)
            for (int k = j; k <= kPhiTerms; ++k) {
                double binom = 1.0;
                for (int i = 0; i < j; ++i) binom = binom * (k - i) / (i + 1);
                c[j][k] = binom * ((k + 1.0) * (k + 3.0) / (k + 2.0));
            }
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k <= kPhiTerms; ++k) {
                pairs[i][k][0] = c[2 * i][k];
                pairs[i][k][1] = c[2 * i + 1][k];
            }
    }
};
inline constexpr PhiSeries kPhiSeries{};

// phi(z) = (z/(1 - z)^2 + ln(1 - z))/z^2, analytic at z = 0 where both terms cancel to O(z^2);
// it carries the zeta3-dependence of the BMCSL free energy without a division by zeta3.
// Taylor coefficients at z0, orders 0..K.
// ln_u is ln(1 - z0), which the caller has at hand.
template <int K>
inline void bmcsl_phi_taylor(double z0, double ln_u, double* t) {
    if (std::fabs(z0) < 0.1) {
        // phi(z) = sum_k a_k z^k with a_k = (k + 1)(k + 3)/(k + 2), so its j-th Taylor
        // coefficient at z0 is sum_k C(k, j) a_k z0^(k - j); 24 terms reach double precision.
        // Two rows at a time, one per lane: rows j and j + 1 share the steps k = 24 .. j + 1,
        // and row j takes one step more. Each row's Horner chain is unchanged.
        const Lanes z = splat(z0);
        int j = 0;
        for (; j + 1 <= K; j += 2) {
            Lanes sum = splat(0.0);
            for (int k = kPhiTerms; k > j; --k) sum = sum * z + load_lanes(kPhiSeries.pairs[j / 2][k]);
            t[j] = sum[0] * z0 + kPhiSeries.c[j][j];
            t[j + 1] = sum[1];
        }
        for (; j <= K; ++j) {
            double sum = 0.0;
            for (int k = kPhiTerms; k >= j; --k) sum = sum * z0 + kPhiSeries.c[j][k];
            t[j] = sum;
        }
        return;
    }
    // phi = N/z^2 with N = z u^2 + ln(1 - z), u = 1/(1 - z): the Taylor coefficients of N at z0
    // are z0 (k + 1) u^(k + 2) + k u^(k + 1) and -u^k/k (log term), and dividing by the series
    // of z^2 = z0^2 + 2 z0 t + t^2 is a short recursion.
    const double u = 1.0 / (1.0 - z0);
    double n[5];
    double uk = 1.0;  // u^k
    for (int k = 0; k <= K; ++k) {
        const double log_term = k == 0 ? ln_u : -uk / k;
        n[k] = z0 * (k + 1.0) * (uk * u * u) + k * (uk * u) + log_term;
        uk *= u;
    }
    const double d0 = z0 * z0, d1 = 2.0 * z0;
    const double inv_d0 = 1.0 / d0;
    for (int k = 0; k <= K; ++k) {
        double r = n[k];
        if (k >= 1) r -= d1 * t[k - 1];
        if (k >= 2) r -= t[k - 2];
        t[k] = r * inv_d0;
    }
}

// Taylor coefficients of u^n = (1 - eta)^-n: C(n + k - 1, k) u^(n + k).
template <int K>
inline void inverse_power_taylor(double eta, int n, double* t) {
    const double u = 1.0 / (1.0 - eta);
    double p = 1.0;
    for (int i = 0; i < n; ++i) p *= u;
    double binom = 1.0;
    for (int k = 0; k <= K; ++k) {
        t[k] = binom * p;
        p *= u;
        binom = binom * (n + k) / (k + 1);
    }
}

// The functions of zeta3 the BMCSL terms share at one state: u, u^2, u^3 with u = 1/(1 - zeta3),
// and u - 1 = zeta3/(1 - zeta3), which differs from u in its value alone.
template <class S>
struct InversePowers {
    S u1, u2, u3, u_minus_1;
    explicit InversePowers(const Ctx<S>& ctx) {
        constexpr int K = order_of<S>;
        double t[5];
        inverse_power_taylor<K>(ctx.eta_value(), 1, t);
        u1 = ctx.eta_fn(t);
        u_minus_1 = u1;
        set_value(u_minus_1, ctx.eta_value() / (1.0 - ctx.eta_value()));
        inverse_power_taylor<K>(ctx.eta_value(), 2, t);
        u2 = ctx.eta_fn(t);
        inverse_power_taylor<K>(ctx.eta_value(), 3, t);
        u3 = ctx.eta_fn(t);
    }
};

// The BMCSL contact value of the like pair of segments with diameter d, with factors c0, c1, c2
// on its three terms (1, 1, 1 for the plain model):
//   g = c0 u + 1.5 c1 d zeta2 u^2 + 0.5 c2 (d zeta2)^2 u^3,  u = 1/(1 - zeta3),
// where d zeta2 = rho (d s2) and d s2 is a function of temperature (and composition).
template <class S, class F>
inline S bmcsl_contact(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& d_s2, double c0 = 1.0,
                       double c1 = 1.0, double c2 = 1.0) {
    return c0 * ip.u1 + ctx.times_rho((1.5 * c1) * d_s2 * ip.u2 + ctx.times_rho((0.5 * c2) * (d_s2 * d_s2) * ip.u3));
}

// ln g of the plain BMCSL contact value, through g - 1 = (u - 1) + ..., which keeps it accurate
// at low density where g -> 1.
template <class S, class F>
inline S bmcsl_log_contact(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& d_s2) {
    const S g_minus_1 = ip.u_minus_1 + ctx.times_rho(1.5 * d_s2 * ip.u2 + ctx.times_rho(0.5 * (d_s2 * d_s2) * ip.u3));
    return log1p_of(g_minus_1, ctx.wants_value());
}

// Hard-sphere plus chain share of a binary mixture, with zeta_n = rho s_n:
//   hs    = (6/pi) [3 s1 s2 rho u + s2^3 rho^2 phi(zeta3)] - m_mean ln(1 - zeta3)
//   chain = sum_i c_i ln g_ii
// s_n and d_i are functions of temperature (and of composition for chemical potentials).
template <class S, class F, class C>
inline S bmcsl_hard_chain_share(const Ctx<S>& ctx, const InversePowers<S>& ip, const F* s, const F* d,
                                const C& m_mean, const C* chain) {
    constexpr double SIX_OVER_PI = 1.909859317102744;
    constexpr int K = order_of<S>;
    const double eta = ctx.eta_value();
    double l[5];
    // ln(1 - zeta3) enters the value, and phi where it is not summed as a series.
    l[0] = ctx.wants_value() || !(std::fabs(eta) < 0.1) ? std::log1p(-eta) : 0.0;
    double t[5];
    bmcsl_phi_taylor<K>(eta, l[0], t);
    const S phi = ctx.eta_fn(t);
    S a = SIX_OVER_PI * ctx.times_rho((3.0 * (s[0] * s[1])) * ip.u1 + ctx.times_rho((s[1] * s[1] * s[1]) * phi));
    double r = 1.0 / (1.0 - eta), p = r;
    for (int k = 1; k <= K; ++k) {
        l[k] = -p / k;
        p *= r;
    }
    a -= m_mean * ctx.eta_fn(l);
    for (int i = 0; i < 2; ++i) a += chain[i] * bmcsl_log_contact(ctx, ip, d[i] * s[1]);
    return a;
}

}  // namespace qv
