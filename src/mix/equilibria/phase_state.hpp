#pragma once
// What every equilibrium algorithm here shares: the per-component data of Wilson's K-factors,
// one evaluated phase, the tolerances that decide convergence and acceptance, and a few
// small vector helpers. Everything lives in fixed arrays of kMaxComponents: no evaluation
// allocates.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/eos_error.hpp"
#include "mix/fugacity_model.hpp"
#include "mix/model/parameters.hpp"

namespace qv::mix {

inline constexpr int NMAX = kMaxComponents;

// The equations are solved until the largest residual of ln f_i^V - ln f_i^L is below
// SOLVE_TOLERANCE; an answer is returned only when it is below ACCEPT_TOLERANCE (the residuals
// are differences of logarithms, so these are relative tolerances on the fugacities).
inline constexpr double SOLVE_TOLERANCE = 1e-11;
inline constexpr double ACCEPT_TOLERANCE = 1e-9;
// A trial phase whose tangent-plane distance is below -TPD_TOLERANCE proves the phase unstable.
// Above it, the distance is within what the rounding of ln phi (some 1e-12 at a liquid density)
// and an incompletely converged trial can leave.
inline constexpr double TPD_TOLERANCE = 1e-8;
// Two phases are distinct when their compositions differ by more than this (sum of absolute
// differences) or their densities by more than DISTINCT_DENSITY relatively.
inline constexpr double DISTINCT_COMPOSITION = 1e-7;
inline constexpr double DISTINCT_DENSITY = 1e-6;

// Critical temperature (K), critical pressure (Pa) and acentric factor of every component of
// the model, as its own pure fluid (see pure_estimates.hpp); they seed Wilson's K-factors,
//   ln K_i = ln(pc_i / p) + 5.373 (1 + omega_i)(1 - Tc_i / T),
// a vapour-pressure curve through the critical point and 0.7 Tc.
struct PureEstimates {
    bool ready = false;
    double Tc[NMAX] = {}, pc[NMAX] = {}, omega[NMAX] = {};

    double ln_k(int i, double T, double p) const {
        return std::log(pc[i] / p) + 5.373 * (1.0 + omega[i]) * (1.0 - Tc[i] / T);
    }
    // d ln K_i / d(1/T)
    double ln_k_inverse_T(int i) const { return -5.373 * (1.0 + omega[i]) * Tc[i]; }
};

// One phase evaluated at (T, p, x): its density (mol/m3) and ln phi, with the derivatives in
// mole numbers (n d ln phi_i/dn_j for the phase's own amount), T and p where asked for.
struct PhaseValues {
    double rho = std::numeric_limits<double>::quiet_NaN();
    double ln_phi[NMAX];
    double dn[NMAX * NMAX];
    double dT[NMAX];
    double dp[NMAX];
};

enum Wants : unsigned { LN_PHI = 0, WITH_DN = 1, WITH_DT = 2, WITH_DP = 4 };

// `guess` (mol/m3, 0 for none): the density to solve from first (see PhaseRequest).
template <FugacityModel M>
bool evaluate(M& model, double T, double p, const double* x, Root root, PhaseValues& out, unsigned wants = LN_PHI,
              double guess = 0.0) {
    PhaseOutputs o;
    o.ln_phi = out.ln_phi;
    if (wants & WITH_DN) o.d_ln_phi_dn = out.dn;
    if (wants & WITH_DT) o.d_ln_phi_dT = out.dT;
    if (wants & WITH_DP) o.d_ln_phi_dp = out.dp;
    const Result<double> r = model.phase(PhaseRequest{T, p, x, root, guess}, o);
    if (!r) return false;
    out.rho = r.value();
    const int n = model.components();
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(out.ln_phi[i])) return false;
    return true;
}

// Scales v (n values, non-negative with a positive sum) to sum 1 into out; returns the sum.
inline double normalise(const double* v, int n, double* out) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += v[i];
    for (int i = 0; i < n; ++i) out[i] = v[i] / s;
    return s;
}

inline double composition_distance(const double* a, const double* b, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::fabs(a[i] - b[i]);
    return s;
}

inline bool distinct_phases(const double* x, double rho_x, const double* y, double rho_y, int n) {
    return composition_distance(x, y, n) > DISTINCT_COMPOSITION ||
           std::fabs(rho_x - rho_y) > DISTINCT_DENSITY * std::max(rho_x, rho_y);
}

}  // namespace qv::mix
