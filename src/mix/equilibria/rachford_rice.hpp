#pragma once
// The Rachford-Rice equation of a two-phase split of z with K-factors K_i = y_i / x_i:
//   f(beta) = sum_i z_i (K_i - 1) / (1 + beta (K_i - 1)) = 0,
// decreasing in beta between its poles 1/(1 - K_max) < beta < 1/(1 - K_min). The root is
// found on that whole interval (a negative flash: the successive substitution of a flash may
// pass through K-factors whose split lies outside [0, 1]) by Newton's method kept inside a
// shrinking bracket, bisecting where a step would leave it.

#include <cmath>

#include "mix/equilibria/phase_state.hpp"

namespace qv::mix {

// The root beta, or NaN when no split exists (all K_i on one side of 1). Absent components
// (z_i = 0) do not count.
inline double rachford_rice(const double* z, const double* K, int n) {
    double k_min = std::numeric_limits<double>::infinity(), k_max = 0.0;
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0) {
            k_min = std::min(k_min, K[i]);
            k_max = std::max(k_max, K[i]);
        }
    if (!(k_max > 1.0 && k_min < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    double lo = 1.0 / (1.0 - k_max), hi = 1.0 / (1.0 - k_min);
    auto f = [&](double beta, double& df) {
        double s = 0.0, d = 0.0;
        for (int i = 0; i < n; ++i) {
            if (!(z[i] > 0.0)) continue;
            const double c = K[i] - 1.0, t = 1.0 / (1.0 + beta * c);
            s += z[i] * c * t;
            d -= z[i] * c * c * t * t;
        }
        df = d;
        return s;
    };
    // Start inside [0, 1] where that is inside the bracket (the usual case), else mid-bracket.
    double beta = std::clamp(0.5, lo, hi);
    if (!(beta > lo && beta < hi)) beta = 0.5 * (lo + hi);
    for (int it = 0; it < 200; ++it) {
        double df;
        const double v = f(beta, df);
        if (v == 0.0) return beta;
        if (v > 0.0) lo = beta; else hi = beta;
        double next = beta - v / df;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - beta) <= 1e-15 * (1.0 + std::fabs(beta))) return next;
        beta = next;
    }
    return beta;
}

// The phase compositions of the split: x_i = z_i / (1 + beta (K_i - 1)), y_i = K_i x_i,
// each normalised.
inline void split_compositions(const double* z, const double* K, double beta, int n, double* x, double* y) {
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < n; ++i) {
        x[i] = z[i] / (1.0 + beta * (K[i] - 1.0));
        y[i] = K[i] * x[i];
        sx += x[i];
        sy += y[i];
    }
    for (int i = 0; i < n; ++i) {
        x[i] /= sx;
        y[i] /= sy;
    }
}

}  // namespace qv::mix
