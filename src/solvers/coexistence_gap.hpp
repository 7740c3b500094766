#pragma once
// The coexistence conditions of two close densities, in a form that rounding does not swamp.
//
// Next to the critical point the coexisting densities rho_v = m - d and rho_l = m + d differ by
// a small fraction of either, and so do their pressures and chemical potentials: the plain
// differences p(rho_l) - p(rho_v) and mu(rho_l) - mu(rho_v) keep only the digits of the gap, and
// the condition that fixes the mean density m, a combination of both of order d^3, keeps none
// once d is below about 1e-3 of m. Both differences are integrals of dp/drho over the gap,
//
//   p_l - p_v = int dp/drho drho,        mu_l - mu_v = int (dp/drho)/rho drho,
//
// and dp/drho = kT (1 + 2 t0d1 + t0d2) is itself small there (of order d^2) while its rounding
// is set by kT alone, so these integrals keep their digits where the differences of the end
// values lose them. With rho = m + d s and P = 1 + 2 t0d1 + t0d2, the two conditions are
//
//   G = 1/2 int P ds = 0                                (equal pressures, over 2 d kT)
//   H = m/(2 d) int s P / rho ds = 0                    (m (mu_l - mu_v) - (p_l - p_v), over
//                                                        -2 d^3 kT/m)
//
// over s in [-1, 1]. G is the mean of P over the gap; H is of order one as d -> 0, where it
// tends to (dP/drho - P/m)/3 at m: the condition of the rectilinear diameter. Both are evaluated
// by Gauss-Legendre quadrature, whose nodes pair up as m +- d s: the even and odd parts of the
// integrands are formed node pair by node pair. dp/drho is a smooth function of rho far beyond
// the gap (its nearest singularities, the hard-sphere pole and the branch points of the site
// fractions, lie a sizeable fraction of rho away), so six nodes make the quadrature error of
// order (d/m)^12 of the integrals: below their rounding for gaps of a few percent of m.

#include <cmath>

#include "core/jet.hpp"

namespace qv {

namespace coexistence_gap_detail {
// Gauss-Legendre on [-1, 1] with six nodes: the positive nodes and their weights.
inline constexpr double NODE[3] = {0.2386191860831969, 0.6612093864662645, 0.932469514203152};
inline constexpr double WEIGHT[3] = {0.46791393457269104, 0.3607615730481386, 0.17132449237917036};
// Bound on the rounding error of P = 1 + 2 t0d1 + t0d2 as a fraction of 1 + 2|t0d1| + |t0d2|:
// the members are sums of many terms, and P scatters by up to 12 units in the last place of that
// magnitude next to the critical point of n-eicosane (3 to 7 for the smaller and the associating
// and polar fluids); the bound takes 32.
inline constexpr double P_ROUNDING = 32.0 * 2.220446049250313e-16;
}  // namespace coexistence_gap_detail

// The Newton step (dm, dd) towards G = H = 0 at (m, d), and how far the rounding of P alone
// could move the solution in each density (spread, 1/Å³): the correction that the conditions,
// evaluated as they are, still ask for, and the size below which they cannot tell.
struct GapStep {
    double dm = 0.0, dd = 0.0;
    double spread = 0.0;
};

// False where the conditions cannot be formed (a non-positive density, a non-finite value).
template <class Model>
bool gap_step(Model& model, double T, double m, double d, GapStep& step) {
    using namespace coexistence_gap_detail;
    if (!(d > 0.0) || !(m - d > 0.0) || !std::isfinite(m + d)) return false;
    // Sums over the node pairs: G and its derivatives in m and d; the sum in H and its
    // derivatives (q = P/rho, dq/drho = P'/rho - P/rho^2 with P' = dP/drho); the rounding of both.
    double g = 0.0, g_m = 0.0, g_d = 0.0, h = 0.0, h_m = 0.0, h_d = 0.0, noise_g = 0.0, noise_h = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double s = NODE[i], w = WEIGHT[i];
        const double rho_a = m + d * s, rho_b = m - d * s;
        using Shape = WithoutValue<Jet<3>>;
        typename ShapeOf<Shape>::Jet a, b;
        model.template members_pair<Shape>(T, rho_a, rho_b, a, b);
        const double a1 = a.scaled(0, 1), a2 = a.scaled(0, 2), a3 = a.scaled(0, 3);
        const double b1 = b.scaled(0, 1), b2 = b.scaled(0, 2), b3 = b.scaled(0, 3);
        // rho dP/drho = 2 t0d1 + 4 t0d2 + t0d3.
        const double p_a = 1.0 + 2.0 * a1 + a2, p_b = 1.0 + 2.0 * b1 + b2;
        const double dp_a = (2.0 * a1 + 4.0 * a2 + a3) / rho_a, dp_b = (2.0 * b1 + 4.0 * b2 + b3) / rho_b;
        const double q_a = p_a / rho_a, q_b = p_b / rho_b;
        const double dq_a = (dp_a - q_a) / rho_a, dq_b = (dp_b - q_b) / rho_b;
        g += 0.5 * w * (p_a + p_b);
        g_m += 0.5 * w * (dp_a + dp_b);
        g_d += 0.5 * w * s * (dp_a - dp_b);
        h += w * s * (q_a - q_b);
        h_m += w * s * (dq_a - dq_b);
        h_d += w * s * s * (dq_a + dq_b);
        const double n_a = P_ROUNDING * (1.0 + 2.0 * std::fabs(a1) + std::fabs(a2));
        const double n_b = P_ROUNDING * (1.0 + 2.0 * std::fabs(b1) + std::fabs(b2));
        noise_g += 0.5 * w * (n_a + n_b);
        noise_h += w * s * (n_a / rho_a + n_b / rho_b);
    }
    const double f = m / (2.0 * d);
    const double H = f * h;
    const double H_m = H / m + f * h_m;
    const double H_d = -H / d + f * h_d;
    noise_h *= f;
    const double det = g_m * H_d - g_d * H_m;
    step.dm = -(g * H_d - g_d * H) / det;
    step.dd = -(g_m * H - g * H_m) / det;
    // Each density is m -+ d: its error is bounded by the sum of those of m and d.
    const double spread_m = (std::fabs(H_d) * noise_g + std::fabs(g_d) * noise_h) / std::fabs(det);
    const double spread_d = (std::fabs(H_m) * noise_g + std::fabs(g_m) * noise_h) / std::fabs(det);
    step.spread = spread_m + spread_d;
    return std::isfinite(step.dm) && std::isfinite(step.dd) && std::isfinite(step.spread);
}

}  // namespace qv
