#pragma once
// The dispersion term differentiated in the composition. The term is that of
// model/terms/dispersion.hpp, a function of the packing fraction, the mean segment number m and
// the two energy averages; written there with the coefficients a_i(m), b_i(m) as numbers of the
// composition arithmetic, which costs fourteen coefficients and two polynomials in it. Here the
// same function is arranged so that the composition enters last: with f1 = (m - 1)/m and
// f2 = f1 (m - 2)/m,
//
//   I(eta; m) = P0(eta) + f1 P1(eta) + f2 P2(eta)          (P_r the polynomials of a_r, b_r)
//   c(eta; m) = 1 + m U(eta) + (1 - m) V(eta)              (the partial fractions of c)
//
// so the series in eta are plain numbers and only their few combinations are derivative numbers.

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "core/state_context.hpp"
#include "model/terms/dispersion.hpp"

namespace qv::mix {

// Share of the dispersion term; m, m2es3 and m2e2s3 are functions of the variables of S.
template <class S, class C>
inline S dispersion_share_mixture(const Ctx<S>& ctx, const C& m, const C& m2es3, const C& m2e2s3) {
    namespace dc = dispersion_constants;
    constexpr int K = order_of<S>;
    const double eta = ctx.eta_value();
    double pa[3][5], pb[3][5];
    poly_taylor_pair<K, 7>(dc::a0, dc::b0, eta, pa[0], pb[0]);
    poly_taylor_pair<K, 7>(dc::a1, dc::b1, eta, pa[1], pb[1]);
    poly_taylor_pair<K, 7>(dc::a2, dc::b2, eta, pa[2], pb[2]);
    // U and V of c = 1 + m U + (1 - m) V with u = 1/(1 - eta), v = 1/(2 - eta):
    // U = 6u^4 - 4u^3 - 2u^2, V = 3u^2 - 4v^2 - 2; the k-th Taylor coefficient of u^n is
    // C(n + k - 1, k) u^(n + k).
    double U[5], V[5];
    {
        const double u = 1.0 / (1.0 - eta), v = 1.0 / (2.0 - eta);
        double pu2 = u * u, pu3 = pu2 * u, pu4 = pu2 * pu2, pv2 = v * v;
        for (int k = 0; k <= K; ++k) {
            const double b2 = k + 1.0;
            const double b3 = (k + 1.0) * (k + 2.0) / 2.0;
            const double b4 = (k + 1.0) * (k + 2.0) * (k + 3.0) / 6.0;
            U[k] = 6.0 * b4 * pu4 - 4.0 * b3 * pu3 - 2.0 * b2 * pu2;
            V[k] = 3.0 * b2 * pu2 - 4.0 * b2 * pv2;
            pu2 *= u;
            pu3 *= u;
            pu4 *= u;
            pv2 *= v;
        }
        V[0] -= 2.0;
    }
    const C f1 = div(m - 1.0, m);
    const C f2 = f1 * div(m - 2.0, m);
    const C one_minus_m = 1.0 - m;
    C i1[5], i2[5], c[5], c1[5], mi2[5];
    for (int k = 0; k <= K; ++k) {
        i1[k] = pa[0][k] + (f1 * pa[1][k] + f2 * pa[2][k]);
        i2[k] = pb[0][k] + (f1 * pb[1][k] + f2 * pb[2][k]);
        c[k] = m * U[k] + one_minus_m * V[k];
    }
    c[0] += 1.0;
    // C1 = 1/c as a series: r0 = 1/c0, r_k = -(sum_{j=1..k} c_j r_{k-j})/c0.
    const C r0 = inv(c[0]);
    c1[0] = r0;
    for (int k = 1; k <= K; ++k) {
        C sum = constant_of<C>(0.0);
        for (int j = 1; j <= k; ++j) sum += c[j] * c1[k - j];
        c1[k] = -(sum * r0);
    }
    for (int j = 0; j <= K; ++j) {
        C sum = constant_of<C>(0.0);
        for (int i = 0; i <= j; ++i) sum += c1[i] * i2[j - i];
        mi2[j] = m * sum;
    }
    const auto a1 = (TWO_PI * m2es3) * ctx.inv_t(1);
    const auto a2 = (PI * m2e2s3) * ctx.inv_t(2);
    return -ctx.times_rho(a1 * ctx.eta_fn(i1) + a2 * ctx.eta_fn(mi2));
}

}  // namespace qv::mix
