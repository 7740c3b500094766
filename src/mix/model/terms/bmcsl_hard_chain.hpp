#pragma once
// Hard-sphere and hard-chain terms of N components: the BMCSL free energy of the segment
// mixture weighted by the mean segment number, and the chain term from the BMCSL contact
// values of like segments, one per component. The functions of the packing fraction are those
// of the binary mixture (model/terms/mix_hard_chain.hpp); here the chain sum runs over any
// number of components.
//
// With zeta_n = rho s_n (s_n = sum_i x_i (pi/6) m_i d_i^n):
//   hs    = (6/pi) [3 s1 s2 rho u + s2^3 rho^2 phi(zeta3)] - m_mean ln(1 - zeta3)
//   chain = sum_i x_i (1 - m_i) ln g_ii

#include <cmath>
#include <type_traits>

#include "core/jet.hpp"
#include "core/state_context.hpp"
#include "model/terms/mix_hard_chain.hpp"

namespace qv::mix {

// s1, s2 are functions of temperature (and of the partial densities when differentiating in
// them); m_mean likewise of the composition.
template <class S, class F, class C>
inline S hard_sphere_share(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& s1, const F& s2,
                           const C& m_mean) {
    constexpr double SIX_OVER_PI = 1.909859317102744;
    constexpr int K = order_of<S>;
    const double eta = ctx.eta_value();
    double l[5];
    // ln(1 - zeta3) enters the value, and phi where it is not summed as a series.
    l[0] = ctx.wants_value() || !(std::fabs(eta) < 0.1) ? std::log1p(-eta) : 0.0;
    double t[5];
    bmcsl_phi_taylor<K>(eta, l[0], t);
    const S phi = ctx.eta_fn(t);
    S a = SIX_OVER_PI * ctx.times_rho((3.0 * (s1 * s2)) * ip.u1 + ctx.times_rho((s2 * s2 * s2) * phi));
    const double r = 1.0 / (1.0 - eta);
    double p = r;
    for (int k = 1; k <= K; ++k) {
        l[k] = -p / k;
        p *= r;
    }
    a -= m_mean * ctx.eta_fn(l);
    return a;
}

// sum_i chain(i) ln g_ii, with chain(i) = x_i (1 - m_i) and diameter(i) = d_i(T) as functions
// of the variables; components of zero weight are left out.
template <class S, class F, class Chain, class Diameter>
inline S chain_share(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& s2, int n, Chain&& chain,
                     Diameter&& diameter) {
    S a = constant_of<S>(0.0);
    for (int i = 0; i < n; ++i) {
        const auto c = chain(i);
        if (value_of(c) == 0.0 && order_of<std::decay_t<decltype(c)>> == 0) continue;
        a += c * bmcsl_log_contact(ctx, ip, diameter(i) * s2);
    }
    return a;
}

}  // namespace qv::mix
