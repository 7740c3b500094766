#pragma once
// Attractive perturbation term of PC-SAFT (Gross and Sadowski 2001), for a pure fluid or for a
// mixture through its one-fluid averages.

#include <type_traits>

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "core/lanes.hpp"
#include "core/state_context.hpp"

namespace qv {

namespace dispersion_constants {
// Universal model constants, Gross and Sadowski (2001), Table 1.
inline constexpr double a0[7] = {0.9105631445, 0.6361281449, 2.6861347891, -26.547362491,
                                 97.759208784, -159.59154087, 91.297774084};
inline constexpr double a1[7] = {-0.3084016918, 0.1860531159, -2.5030047259, 21.419793629,
                                 -65.255885330, 83.318680481, -33.746922930};
inline constexpr double a2[7] = {-0.0906148351, 0.4527842806, 0.5962700728, -1.7241829131,
                                 -4.1302112531, 13.776631870, -8.6728470368};
inline constexpr double b0[7] = {0.7240946941, 2.2382791861, -4.0025849485, -21.003576815,
                                 26.855641363, 206.55133841, -355.60235612};
inline constexpr double b1[7] = {-0.5755498075, 0.6995095521, 3.8925673390, -17.215471648,
                                 192.67226447, -161.82646165, -165.20769346};
inline constexpr double b2[7] = {0.0976883116, -0.2557574982, -9.1558561530, 20.642075974,
                                 -38.804430052, 93.626774077, -29.666905585};
}  // namespace dispersion_constants

// The composition-dependent part of the term: the (mean) segment number, the two energy
// averages m^2 eps sigma^3 and m^2 eps^2 sigma^3, and the integral coefficients a_i(m), b_i(m).
// C is double for a fixed composition, or Grad when differentiating in the composition.
template <class C>
struct DispersionCoeffs {
    C m{}, m2es3{}, m2e2s3{};
    C a[7]{}, b[7]{};
};

template <class C>
DispersionCoeffs<C> make_dispersion(const C& m, const C& m2es3, const C& m2e2s3) {
    namespace dc = dispersion_constants;
    DispersionCoeffs<C> k;
    k.m = m;
    k.m2es3 = m2es3;
    k.m2e2s3 = m2e2s3;
    const C f1 = div(m - 1.0, m);
    const C f2 = f1 * div(m - 2.0, m);
    for (int i = 0; i < 7; ++i) {
        k.a[i] = dc::a0[i] + f1 * dc::a1[i] + f2 * dc::a2[i];
        k.b[i] = dc::b0[i] + f1 * dc::b1[i] + f2 * dc::b2[i];
    }
    return k;
}

// The compressibility factor of the hard chains, c(eta) = 1 + m (8 eta - 2 eta^2)/(1 - eta)^4
// + (1 - m)(20 eta - 27 eta^2 + 12 eta^3 - 2 eta^4)/((1 - eta)(2 - eta))^2, enters through its
// reciprocal C1 = 1/c. In partial fractions, with u = 1/(1 - eta) and v = 1/(2 - eta),
//   c = 1 + m (6 u^4 - 4 u^3 - 2 u^2) + (1 - m)(3 u^2 - 4 v^2 - 2),
// whose derivatives are plain powers: the k-th Taylor coefficient of u^n is C(n + k - 1, k) u^(n + k).
// Taylor coefficients of C1 at eta, k = 0..K; m may be double or Grad, and eta two states in
// lanes (with m a double).
template <int K, class C, class V, class R>
inline void dispersion_c1_taylor(const C& m, V eta, R* t) {
    const V u = 1.0 / (1.0 - eta);
    const V v = 1.0 / (2.0 - eta);
    R c[5];
    V pu2 = u * u, pu3 = pu2 * u, pu4 = pu2 * pu2, pv2 = v * v;
    for (int k = 0; k <= K; ++k) {
        const double b2 = k + 1.0;
        const double b3 = (k + 1.0) * (k + 2.0) / 2.0;
        const double b4 = (k + 1.0) * (k + 2.0) * (k + 3.0) / 6.0;
        c[k] = m * (6.0 * b4 * pu4 - 4.0 * b3 * pu3 - 2.0 * b2 * pu2) + (1.0 - m) * (3.0 * b2 * pu2 - 4.0 * b2 * pv2);
        pu2 *= u;
        pu3 *= u;
        pu4 *= u;
        pv2 *= v;
    }
    c[0] = c[0] + (1.0 - 2.0 * (1.0 - m));
    // Reciprocal of a series: r0 = 1/c0, r_k = -(sum_{j=1..k} c_j r_{k-j})/c0.
    const R r0 = inv(c[0]);
    t[0] = r0;
    for (int k = 1; k <= K; ++k) {
        R sum{};
        for (int j = 1; j <= k; ++j) sum = sum + c[j] * t[k - j];
        t[k] = -(sum * r0);
    }
}

// The two functions of the packing fraction of the dispersion term, I1(eta) and m C1(eta)
// I2(eta), as Taylor series at eta (one state, or two in lanes). The product m C1 I2 is formed
// on the series.
template <int K, class C, class V, class R>
inline void dispersion_taylor(const DispersionCoeffs<C>& k, V eta, R* i1, R* f2) {
    R i2[5], c1[5];
    if constexpr (std::is_same_v<C, double> && std::is_same_v<V, double>) {
        poly_taylor_pair<K, 7>(k.a, k.b, eta, i1, i2);
    } else {
        poly_taylor<K, 7>(k.a, eta, i1);
        poly_taylor<K, 7>(k.b, eta, i2);
    }
    dispersion_c1_taylor<K>(k.m, eta, c1);
    for (int j = 0; j <= K; ++j) {
        R sum{};
        for (int i = 0; i <= j; ++i) sum = sum + c1[i] * i2[j - i];
        f2[j] = k.m * sum;
    }
}

// The share from the two series:
//   -rho [ 2 pi m2es3 / T I1(eta) + pi m2e2s3 / T^2 m C1(eta) I2(eta) ],
// each function of the packing fraction weighted by a function of temperature.
template <class S, class C>
inline S dispersion_from_taylor(const Ctx<S>& ctx, const DispersionCoeffs<C>& k, const C* i1, const C* f2) {
    const auto a1 = (TWO_PI * k.m2es3) * ctx.inv_t(1);
    const auto a2 = (PI * k.m2e2s3) * ctx.inv_t(2);
    return -ctx.times_rho(a1 * ctx.eta_fn(i1) + a2 * ctx.eta_fn(f2));
}

// Share of the dispersion term.
template <class S, class C>
inline S dispersion_share(const Ctx<S>& ctx, const DispersionCoeffs<C>& k) {
    constexpr int K = order_of<S>;
    C i1[5], f2[5];
    dispersion_taylor<K>(k, ctx.eta_value(), i1, f2);
    return dispersion_from_taylor(ctx, k, i1, f2);
}

// The same at two states of one temperature, the series evaluated in lanes: each result is bit
// for bit dispersion_share at its state.
template <class S>
inline void dispersion_share_pair(const Ctx<S>& a, const Ctx<S>& b, const DispersionCoeffs<double>& k, S& ra,
                                  S& rb) {
    constexpr int K = order_of<S>;
    Lanes i1[5], f2[5];
    dispersion_taylor<K>(k, lanes(a.eta_value(), b.eta_value()), i1, f2);
    double i1a[5], f2a[5], i1b[5], f2b[5];
    split_lanes(i1, K + 1, i1a, i1b);
    split_lanes(f2, K + 1, f2a, f2b);
    ra = dispersion_from_taylor(a, k, i1a, f2a);
    rb = dispersion_from_taylor(b, k, i1b, f2b);
}

}  // namespace qv
