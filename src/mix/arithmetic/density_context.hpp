#pragma once
// The state as the contributions see it when they are differentiated in the partial number
// densities rho_1..rho_N (and, with Hess, in the temperature too): the context of
// core/state_context.hpp for the N-component model, and the sums over components every term
// builds from (linear, quadratic and cubic forms in the partial densities), formed with their
// exact derivatives directly instead of through products of derivative numbers.
//
// Ctx<Grad<N>> (core/state_context.hpp) serves the chemical potentials at fixed temperature;
// Ctx<Hess<N>> below serves their density and temperature derivatives.

#include <type_traits>

#include "core/jet.hpp"
#include "core/state_context.hpp"
#include "mix/arithmetic/hessian.hpp"

namespace qv {

// Variables: the partial densities at positions 0..n-1 and the temperature at position t_var
// (or none: t_var < 0, every function of temperature a constant).
template <int N>
class Ctx<Hess<N>> {
public:
    using S = Hess<N>;
    using Factor = Hess<N>;

    Ctx(double T, int t_var, const S& rho, const S& eta) : T_(T), t_var_(t_var), rho_(rho), eta_(eta) {}

    double T() const { return T_; }
    double rho() const { return rho_.v; }
    bool wants_value() const { return true; }
    double eta_value() const { return eta_.v; }
    const S& eta() const { return eta_; }

    // f(eta; c) from its Taylor coefficients t[0..2] in eta at the current packing fraction,
    // where the coefficients may themselves depend on the variables (through the composition).
    template <class C>
    S eta_fn(const C* t) const {
        if constexpr (std::is_same_v<C, double>) {
            return compose(eta_, t);
        } else {
            // f = t0 + t1 (eta - eta0) + t2 (eta - eta0)^2 with t_k functions of the variables.
            S r;
            r.v = t[0].v;
            for (int k = 0; k < N; ++k) r.g[k] = t[0].g[k] + t[1].v * eta_.g[k];
            const double t2 = 2.0 * t[2].v;
            int k = 0;
            for (int i = 0; i < N; ++i)
                for (int j = i; j < N; ++j, ++k)
                    r.h[k] = t[0].h[k] + t[1].v * eta_.h[k] + (t[1].g[i] * eta_.g[j] + eta_.g[i] * t[1].g[j]) +
                             t2 * (eta_.g[i] * eta_.g[j]);
            return r;
        }
    }

    S times_rho(const S& x) const { return rho_ * x; }

    // A function of temperature from f, T df/dT and T^2 d2f/dT2 (the variable is T itself).
    Factor factor(double v, double v_t = 0.0, double v_tt = 0.0) const {
        S r = S::constant(v);
        if (t_var_ >= 0) {
            r.g[t_var_] = v_t / T_;
            r.h[S::at(t_var_, t_var_)] = v_tt / (T_ * T_);
        }
        return r;
    }
    // 1/T^power.
    Factor inv_t(int power) const {
        double v = 1.0;
        for (int i = 0; i < power; ++i) v /= T_;
        const double p = power;
        return factor(v, -p * v, p * (p + 1.0) * v);
    }

private:
    double T_;
    int t_var_;
    S rho_, eta_;
};

// ---- sums over the components with their derivatives in the partial densities ----
//
// rho[0..n-1] are the partial densities; a temperature-dependent coefficient comes with its
// scaled derivatives T dc/dT and T^2 d2c/dT2 (only Hess with a temperature variable uses them).

// sum_i rho_i c_i
template <int N>
inline void linear_form(Grad<N>& r, const double* rho, const double* c, int n, double = 0.0, int = -1,
                        const double* = nullptr, const double* = nullptr) {
    r = Grad<N>::constant(0.0);
    for (int i = 0; i < n; ++i) {
        r.v += rho[i] * c[i];
        r.d[i] = c[i];
    }
}
template <int N>
inline void linear_form(Hess<N>& r, const double* rho, const double* c, int n, double T = 0.0, int t_var = -1,
                        const double* c_t = nullptr, const double* c_tt = nullptr) {
    r = Hess<N>::constant(0.0);
    for (int i = 0; i < n; ++i) {
        r.v += rho[i] * c[i];
        r.g[i] = c[i];
    }
    if (t_var >= 0 && c_t) {
        double s_t = 0.0, s_tt = 0.0;
        for (int i = 0; i < n; ++i) {
            s_t += rho[i] * c_t[i];
            s_tt += rho[i] * c_tt[i];
            // d2/drho_i dT = c_i'
            r.h[Hess<N>::at(i, t_var)] = c_t[i] / T;
        }
        r.g[t_var] = s_t / T;
        r.h[Hess<N>::at(t_var, t_var)] = s_tt / (T * T);
    }
}

// sum_ij rho_i rho_j M_ij over n of the components, M symmetric, n x n row-major; rho[i] is
// the partial density of the component whose variable is idx[i] (idx null: i itself).
template <int N>
inline void quadratic_form(Grad<N>& r, const double* rho, const double* M, int n, const int* idx = nullptr) {
    r = Grad<N>::constant(0.0);
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) row += M[i * n + j] * rho[j];
        r.v += rho[i] * row;
        r.d[idx ? idx[i] : i] = 2.0 * row;
    }
}
template <int N>
inline void quadratic_form(Hess<N>& r, const double* rho, const double* M, int n, const int* idx = nullptr) {
    r = Hess<N>::constant(0.0);
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) row += M[i * n + j] * rho[j];
        r.v += rho[i] * row;
        const int vi = idx ? idx[i] : i;
        r.g[vi] = 2.0 * row;
        for (int j = 0; j < n; ++j) {
            const int vj = idx ? idx[j] : j;
            if (vi <= vj) r.h[Hess<N>::at(vi, vj)] = 2.0 * M[i * n + j];
        }
    }
}

// sum_ijl rho_i rho_j rho_l T_ijl, T symmetric, n x n x n; rho and idx as above.
template <int N>
inline void cubic_form(Grad<N>& r, const double* rho, const double* T3, int n, const int* idx = nullptr) {
    r = Grad<N>::constant(0.0);
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) {
            double inner = 0.0;
            for (int l = 0; l < n; ++l) inner += T3[(i * n + j) * n + l] * rho[l];
            row += inner * rho[j];
        }
        r.v += rho[i] * row;
        r.d[idx ? idx[i] : i] = 3.0 * row;
    }
}
template <int N>
inline void cubic_form(Hess<N>& r, const double* rho, const double* T3, int n, const int* idx = nullptr) {
    r = Hess<N>::constant(0.0);
    for (int i = 0; i < n; ++i) {
        const int vi = idx ? idx[i] : i;
        double row = 0.0;
        for (int j = 0; j < n; ++j) {
            double inner = 0.0;
            for (int l = 0; l < n; ++l) inner += T3[(i * n + j) * n + l] * rho[l];
            row += inner * rho[j];
            const int vj = idx ? idx[j] : j;
            if (vi <= vj) r.h[Hess<N>::at(vi, vj)] = 6.0 * inner;
        }
        r.v += rho[i] * row;
        r.g[vi] = 3.0 * row;
    }
}

}  // namespace qv
