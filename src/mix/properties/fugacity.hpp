#pragma once
// Fugacity coefficients of one phase and their derivatives, from the reduced Helmholtz energy
// density Psi(T, rho_1..rho_N) = rho a (1/Å³) and its derivatives, with mu_i = dPsi/drho_i,
// H_ij = d2Psi/drho_i drho_j and P = p/(kT) = rho + sum_i rho_i mu_i - Psi:
//
//   ln phi_i = mu_i - ln Z,  Z = P/rho
//   q_i = dP/drho_i = 1 + sum_k rho_k H_ik,  Q = sum_i rho_i q_i = rho (dP/drho at fixed x)
//   n d ln phi_i/dn_j (T, p) = rho (H_ij - q_i q_j/Q) + 1          (symmetric; sum_j x_j ... = 0)
//   d ln phi_i/dT (p, x)     = dmu_i/dT - q_i (P + T dP/dT)/(T Q) + 1/T
//   d ln phi_i/dp (T, x)     = q_i/(kT Q) - 1/p = v_i/(RT) - 1/p    (v_i the partial molar volume)
//
// The first follows from d rho_k/dn_j = (delta_kj - rho_k v_j)/V at constant T and p, with the
// partial molecular volume v_j = q_j/Q; the others from d rho/dT and d rho/dp at constant
// composition through dP/drho = Q/rho. A phase of 1 mol in all: n d/dn_j is d/dn_j in 1/mol.

#include <cmath>
#include <limits>

#include "core/constants.hpp"
#include "core/eos_error.hpp"
#include "core/jet.hpp"
#include "mix/fugacity_model.hpp"
#include "mix/model/parameters.hpp"
#include "mix/properties/density.hpp"

namespace qv::mix {

// What Psi and its derivatives in (rho_1..rho_N, T) give at one state, per component i:
// mu_i = dPsi/drho_i, mu_t_i = d2Psi/drho_i dT, hessian_ij = d2Psi/drho_i drho_j. Psi in 1/Å³,
// rho in 1/Å³, T in K.
struct DensityDerivatives {
    double psi = 0.0, psi_t = 0.0;
    double* mu = nullptr;
    double* mu_t = nullptr;
    double* hessian = nullptr;  // n x n, row-major
};

// ln phi and whichever derivatives `out` asks for, at (T, rho) and the model's composition;
// p is the pressure of the state (Pa), used by d ln phi/dp.
template <class Model>
void fugacity_at(Model& model, double T, double rho, double p, const PhaseOutputs& out) {
    const int n = model.components();
    const double* x = model.composition().data();
    // ln Z: at a given pressure from that pressure, Z = p / (rho k T), so that ln(x_i phi_i p) =
    // ln(x_i rho k T) + mu_i is the fugacity of the state rho itself. A liquid at low pressure
    // has dp/drho so large that its density cannot resolve p to better than about 1e-7 Pa (at
    // 0.4 Pa, a part in 1e6): Z from the members would carry that into ln phi, while the
    // fugacities of the solved state do not depend on it. Without a pressure (p = 0), Z from
    // the members.
    const double ln_z = p > 0.0 ? std::log(p / (K_PRESSURE * T * rho))
                                : std::log1p(model.template members<WithoutValue<Jet<1>>>(T, rho).scaled(0, 1));
    double mu[kMaxComponents];
    const bool second = out.d_ln_phi_dn || out.d_ln_phi_dT || out.d_ln_phi_dp;
    if (!second) {
        if (!out.ln_phi) return;
        model.chemical_potentials(T, rho, mu);
        for (int i = 0; i < n; ++i) out.ln_phi[i] = mu[i] - ln_z;
        return;
    }
    double mu_t[kMaxComponents], hessian[kMaxComponents * kMaxComponents];
    DensityDerivatives d;
    d.mu = mu;
    d.mu_t = mu_t;
    d.hessian = hessian;
    model.density_derivatives(T, rho, d);
    double q[kMaxComponents];
    double Q = 0.0, P = rho - d.psi, P_t = -d.psi_t;
    for (int i = 0; i < n; ++i) {
        const double ri = x[i] * rho;
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += x[k] * rho * hessian[i * n + k];
        q[i] = 1.0 + s;
        Q += ri * q[i];
        P += ri * mu[i];
        P_t += ri * mu_t[i];
    }
    if (out.ln_phi)
        for (int i = 0; i < n; ++i) out.ln_phi[i] = mu[i] - ln_z;
    if (out.d_ln_phi_dn)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                out.d_ln_phi_dn[i * n + j] = rho * (hessian[i * n + j] - q[i] * q[j] / Q) + 1.0;
    if (out.d_ln_phi_dT) {
        const double w = (P + T * P_t) / (T * Q);
        for (int i = 0; i < n; ++i) out.d_ln_phi_dT[i] = mu_t[i] - q[i] * w + 1.0 / T;
    }
    if (out.d_ln_phi_dp) {
        const double kt_q = K_PRESSURE * T * Q;
        for (int i = 0; i < n; ++i) out.d_ln_phi_dp[i] = q[i] / kt_q - 1.0 / p;
    }
}

// One phase at (T, p, x): the density of the requested root and ln phi with the derivatives
// asked for (the FugacityModel operation). Fails with NotConvForTP when no root is found.
// The density solve ends once a Newton step is below 2^-52 in number density (1/Å³): in a
// vapour below some hundred pascals (number densities below 1e-7) that leaves up to 1e-6 of
// the density, and of the pressure, unresolved. Newton's steps on p(rho) = p continue there
// until they reach the rounding of the density itself.
template <class Model>
double polish_dilute_root(Model& model, double T, double p, double rho) {
    constexpr double DILUTE = 1e-7;  // 1/Å³
    constexpr int STEPS = 4;
    if (!(rho < DILUTE)) return rho;
    const double k = K_PRESSURE * T;
    for (int step = 0; step < STEPS; ++step) {
        const auto j = model.template members<NewtonJet>(T, rho);
        const double slope = k * (1.0 + 2.0 * j.scaled(0, 1) + j.scaled(0, 2));
        if (!(slope > 0.0)) return rho;
        const double delta = (k * rho * (1.0 + j.scaled(0, 1)) - p) / slope;
        rho -= delta;
        if (!(std::fabs(delta) > 4.0 * 2.220446049250313e-16 * rho)) break;
    }
    return rho;
}

template <class Model>
Result<double> fugacity_phase(Model& model, const PhaseRequest& request, const PhaseOutputs& out) {
    model.set_composition(request.x);
    double rho = std::numeric_limits<double>::quiet_NaN();
    if (request.guess > 0.0) {
        const double start = request.guess * MOL_M3_TO_NUM;
        rho = solve_density(model, request.T, request.p, start);
        if (!(std::fabs(rho - start) < 0.5 * start)) rho = std::numeric_limits<double>::quiet_NaN();
    }
    if (!std::isfinite(rho))
        rho = request.root == Root::stable ? stable_density(model, request.T, request.p)
                                           : density_root(model, request.T, request.p, request.root);
    if (!std::isfinite(rho)) return EosError::NotConvForTP;
    rho = polish_dilute_root(model, request.T, request.p, rho);
    fugacity_at(model, request.T, rho, request.p, out);
    return rho / MOL_M3_TO_NUM;
}

}  // namespace qv::mix
