#pragma once
// Second-order forward derivatives in N independent variables: a value, its gradient and its
// (symmetric) Hessian. The N-component model runs on it, with the partial number densities
// and the temperature as the variables, to give the chemical potentials together with their
// density and temperature derivatives: what ln phi, its derivatives at constant T and p and the
// Newton Jacobians of the equilibrium solvers are made of.
//
// N is a capacity known to the compiler; a mixture of fewer variables leaves the last entries
// zero, and they stay zero through every operation (each is linear in the derivative parts of
// its arguments). The loops run over the capacity, so they unroll and vectorise, and the model
// picks the smallest capacity that holds its variables.
//
// It plugs into the generic layer of core/jet.hpp (order_of, value_of, constant_of, compose,
// apply, inv, set_value, quotient), so every term written for jets runs on it unchanged.

#include "core/jet.hpp"

namespace qv {

template <int N>
struct Hess {
    static constexpr int order = 2;
    static constexpr int vars = N;
    static constexpr int packed = N * (N + 1) / 2;
    // Position of (i, j), i <= j, in the packed upper triangle, row by row.
    static constexpr int at(int i, int j) { return i * N - i * (i - 1) / 2 + (j - i); }

    double v;
    double g[N];
    double h[packed];

    static Hess constant(double x) {
        Hess r{};
        r.v = x;
        return r;
    }
    static Hess variable(double x, int k) {
        Hess r{};
        r.v = x;
        r.g[k] = 1.0;
        return r;
    }
    double value() const { return v; }
    // d2/dx_i dx_j, in either order.
    double second(int i, int j) const { return i <= j ? h[at(i, j)] : h[at(j, i)]; }

    Hess& operator+=(const Hess& o) {
        v += o.v;
        for (int k = 0; k < N; ++k) g[k] += o.g[k];
        for (int k = 0; k < packed; ++k) h[k] += o.h[k];
        return *this;
    }
    Hess& operator-=(const Hess& o) {
        v -= o.v;
        for (int k = 0; k < N; ++k) g[k] -= o.g[k];
        for (int k = 0; k < packed; ++k) h[k] -= o.h[k];
        return *this;
    }
    Hess& operator*=(double s) {
        v *= s;
        for (int k = 0; k < N; ++k) g[k] *= s;
        for (int k = 0; k < packed; ++k) h[k] *= s;
        return *this;
    }
    Hess& operator+=(double s) {
        v += s;
        return *this;
    }
    Hess& operator-=(double s) {
        v -= s;
        return *this;
    }
};

template <int N>
inline Hess<N> operator+(Hess<N> p, const Hess<N>& q) { return p += q; }
template <int N>
inline Hess<N> operator-(Hess<N> p, const Hess<N>& q) { return p -= q; }
template <int N>
inline Hess<N> operator-(Hess<N> p) { return p *= -1.0; }
template <int N>
inline Hess<N> operator+(Hess<N> p, double s) { return p += s; }
template <int N>
inline Hess<N> operator+(double s, Hess<N> p) { return p += s; }
template <int N>
inline Hess<N> operator-(Hess<N> p, double s) { return p -= s; }
template <int N>
inline Hess<N> operator-(double s, const Hess<N>& p) { return -p + s; }
template <int N>
inline Hess<N> operator*(Hess<N> p, double s) { return p *= s; }
template <int N>
inline Hess<N> operator*(double s, Hess<N> p) { return p *= s; }

// (pq)'' = p'' q + p q'' + p' q'^T + q' p'^T
template <int N>
inline Hess<N> operator*(const Hess<N>& p, const Hess<N>& q) {
    Hess<N> r;
    r.v = p.v * q.v;
    for (int k = 0; k < N; ++k) r.g[k] = p.g[k] * q.v + p.v * q.g[k];
    int k = 0;
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N; ++j, ++k)
            r.h[k] = (p.h[k] * q.v + p.v * q.h[k]) + (p.g[i] * q.g[j] + q.g[i] * p.g[j]);
    return r;
}

// f(u) from the Taylor coefficients t[0..2] of f at the value of u (t[2] = f''/2).
template <int N>
inline Hess<N> compose(const Hess<N>& u, const double* t) {
    Hess<N> r;
    r.v = t[0];
    const double t2 = 2.0 * t[2];
    for (int k = 0; k < N; ++k) r.g[k] = t[1] * u.g[k];
    int k = 0;
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N; ++j, ++k) r.h[k] = t[1] * u.h[k] + t2 * (u.g[i] * u.g[j]);
    return r;
}

template <int N>
inline void set_value(Hess<N>& u, double v) {
    u.v = v;
}

template <int N>
inline Hess<N> quotient(const Hess<N>& n, const Hess<N>& d) {
    return n * inv(d);
}

}  // namespace qv
