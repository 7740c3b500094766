#pragma once
// The state as the contributions see it: temperature, number density and packing fraction in
// the arithmetic of one evaluation, with the three operations every term is built from.
//
//  - eta_fn(t): a function of the packing fraction alone, given its Taylor coefficients t at the
//    current packing fraction. The packing fraction is proportional to the density, so for jets
//    each such function costs about one multiplication per coefficient.
//  - times_rho(x): multiplication by the number density; for jets a shift of the density rows.
//  - Factor: a function of temperature (and, when differentiating in composition, of the
//    partial densities) that multiplies a jet by a cheap product over the temperature rows.
//
// Ctx<Jet<...>> serves the members tXdY at fixed composition; Ctx<Grad<2>> serves the chemical
// potentials, where the partial densities vary at fixed temperature.

#include <type_traits>

#include "core/jet.hpp"

namespace qv {

// A function of temperature alone as a Taylor series in a = dT/T up to order D (0..2).
template <int D>
struct TSeries {
    double t[D + 1];

    static TSeries constant(double v) {
        TSeries r;
        r.t[0] = v;
        for (int k = 1; k <= D; ++k) r.t[k] = 0.0;
        return r;
    }
    // From f, T df/dT and T^2 d2f/dT2.
    static TSeries of(double v, double v_t, double v_tt) {
        TSeries r;
        r.t[0] = v;
        if constexpr (D >= 1) r.t[1] = v_t;
        if constexpr (D >= 2) r.t[2] = 0.5 * v_tt;
        return r;
    }
    double value() const { return t[0]; }
};

template <int D>
inline TSeries<D> operator+(TSeries<D> a, const TSeries<D>& b) {
    for (int k = 0; k <= D; ++k) a.t[k] += b.t[k];
    return a;
}
template <int D>
inline TSeries<D> operator-(TSeries<D> a, const TSeries<D>& b) {
    for (int k = 0; k <= D; ++k) a.t[k] -= b.t[k];
    return a;
}
template <int D>
inline TSeries<D> operator*(double s, TSeries<D> a) {
    for (int k = 0; k <= D; ++k) a.t[k] *= s;
    return a;
}
template <int D>
inline TSeries<D> operator*(TSeries<D> a, double s) {
    return s * a;
}
template <int D>
inline TSeries<D> operator*(const TSeries<D>& a, const TSeries<D>& b) {
    TSeries<D> r;
    for (int k = 0; k <= D; ++k) {
        double s = 0.0;
        for (int j = 0; j <= k; ++j) s += a.t[j] * b.t[k - j];
        r.t[k] = s;
    }
    return r;
}

namespace ctx_detail {
template <class S>
struct JetInfo : std::false_type {};
template <int A, int B, int C>
struct JetInfo<Jet<A, B, C>> : std::true_type {
    static constexpr int depth = C >= 0 ? 2 : (B >= 0 ? 1 : 0);
};

// (temperature series) x jet, every index a compile-time constant.
template <int A, int B, int C, int D, int X, int Y>
inline void tmul_entry(Jet<A, B, C>& r, const TSeries<D>& f, const Jet<A, B, C>& p) {
    using J = Jet<A, B, C>;
    double s = 0.0;
    for (int a = 0; a <= X && a <= D; ++a) s += f.t[a] * p.c[J::off(X - a) + Y];
    r.c[J::off(X) + Y] = s;
}
template <int A, int B, int C, int D, int X, int... Y>
inline void tmul_row(Jet<A, B, C>& r, const TSeries<D>& f, const Jet<A, B, C>& p, std::integer_sequence<int, Y...>) {
    (tmul_entry<A, B, C, D, X, Y>(r, f, p), ...);
}
}  // namespace ctx_detail

template <int A, int B, int C, int D>
inline Jet<A, B, C> operator*(const TSeries<D>& f, const Jet<A, B, C>& p) {
    Jet<A, B, C> r;
    ctx_detail::tmul_row<A, B, C, D, 0>(r, f, p, std::make_integer_sequence<int, A + 1>{});
    if constexpr (B >= 0) ctx_detail::tmul_row<A, B, C, D, 1>(r, f, p, std::make_integer_sequence<int, B + 1>{});
    if constexpr (C >= 0) ctx_detail::tmul_row<A, B, C, D, 2>(r, f, p, std::make_integer_sequence<int, C + 1>{});
    return r;
}

template <class S>
class Ctx;

// The packing fraction at one state, eta = zeta(T) rho, with eta_t = T d(eta)/dT and
// eta_tt = T^2 d2(eta)/dT2 at fixed density.
struct Packing {
    double eta, eta_t, eta_tt;
};

// Members at fixed composition.
template <int A, int B, int C>
class Ctx<Jet<A, B, C>> {
    static_assert(C <= 0, "no temperature row beyond t2d0");

public:
    using S = Jet<A, B, C>;
    static constexpr int K = S::order;
    using Factor = TSeries<ctx_detail::JetInfo<S>::depth>;

    // Without `value` the value coefficient (t0d0) of the result is not wanted, and the terms may
    // leave out what only it needs.
    Ctx(double T, double rho, const Packing& eta, bool value = true)
        : T_(T), rho_(rho), eta_(eta.eta), value_(value) {
        // The packing fraction is proportional to the density, so every function of it has a
        // Taylor expansion in b = drho/rho built from the powers eta^y alone, and its temperature
        // rows follow from T d(eta)/dT = eta_t.
        q_[0] = 1.0;
        for (int y = 1; y <= A; ++y) q_[y] = q_[y - 1] * eta_;
        if constexpr (B >= 0)
            for (int y = 0; y <= B; ++y) qt_[y] = q_[y] * eta.eta_t;
        if constexpr (C >= 0) {
            half_eta_tt_ = 0.5 * eta.eta_tt;
            eta_t2_ = eta.eta_t * eta.eta_t;
        }
    }

    double T() const { return T_; }
    double rho() const { return rho_; }
    double eta_value() const { return eta_; }
    bool wants_value() const { return value_; }

    // f(eta) from its Taylor coefficients t[0..K] at the current packing fraction. With
    // eta - eta0 = eta0 b + eta_t a (1 + b) + (eta_tt/2) a^2 (1 + b), the power (eta - eta0)^k
    // contributes eta0^k b^k to the density row, k eta0^(k-1) eta_t (b^(k-1) + b^k) to the first
    // temperature row, and (for k <= 2) eta_tt/2 a^2 and eta_t^2 a^2 to t2d0.
    S eta_fn(const double* t) const {
        S r;
        r.c[0] = t[0];
        for (int y = 1; y <= A; ++y) r.c[y] = t[y] * q_[y];
        if constexpr (B >= 0) {
            constexpr int o = S::off(1);
            r.c[o] = t[1] * qt_[0];
            for (int y = 1; y <= B; ++y) r.c[o + y] = (y * t[y]) * qt_[y - 1] + ((y + 1) * t[y + 1]) * qt_[y];
        }
        if constexpr (C >= 0) r.c[S::off(2)] = t[1] * half_eta_tt_ + t[2] * eta_t2_;
        return r;
    }

    // x rho (1 + b): each coefficient gains its lower density neighbour.
    S times_rho(const S& x) const {
        S r;
        shift_row<0>(r, x);
        if constexpr (B >= 0) shift_row<1>(r, x);
        if constexpr (C >= 0) shift_row<2>(r, x);
        return r;
    }

    Factor factor(double v, double v_t, double v_tt) const { return Factor::of(v, v_t, v_tt); }
    Factor factor(double v) const { return Factor::constant(v); }
    // 1/T, 1/T^2, 1/T^3 with their temperature series.
    Factor inv_t(int power) const {
        double v = 1.0;
        for (int i = 0; i < power; ++i) v /= T_;
        const double p = power;
        return Factor::of(v, -p * v, p * (p + 1.0) * v);
    }

private:
    template <int X>
    void shift_row(S& r, const S& x) const {
        constexpr int n = X == 0 ? A : (X == 1 ? B : C);
        const int o = S::off(X);
        r.c[o] = rho_ * x.c[o];
        for (int y = 1; y <= n; ++y) r.c[o + y] = rho_ * (x.c[o + y] + x.c[o + y - 1]);
    }

    double T_, rho_, eta_;
    bool value_;
    double q_[A + 1];                  // eta^y
    double qt_[B >= 0 ? B + 1 : 1];    // eta^y eta_t
    double half_eta_tt_ = 0.0, eta_t2_ = 0.0;
};

// Chemical potentials: derivatives in the partial densities at fixed temperature.
template <int N>
class Ctx<Grad<N>> {
public:
    using S = Grad<N>;
    using Factor = Grad<N>;

    Ctx(double T, const S& rho, const S& eta) : T_(T), rho_(rho), eta_(eta) {}

    double T() const { return T_; }
    double rho() const { return rho_.v; }
    bool wants_value() const { return true; }
    double eta_value() const { return eta_.v; }
    const S& eta() const { return eta_; }

    // With coefficients that may themselves depend on the partial densities.
    template <class C>
    S eta_fn(const C* t) const {
        S r;
        if constexpr (std::is_same_v<C, double>) {
            r.v = t[0];
            for (int k = 0; k < N; ++k) r.d[k] = t[1] * eta_.d[k];
        } else {
            r.v = t[0].v;
            for (int k = 0; k < N; ++k) r.d[k] = t[0].d[k] + t[1].v * eta_.d[k];
        }
        return r;
    }

    S times_rho(const S& x) const { return rho_ * x; }
    Factor factor(double v, double = 0.0, double = 0.0) const { return S::constant(v); }
    Factor inv_t(int power) const {
        double v = 1.0;
        for (int i = 0; i < power; ++i) v /= T_;
        return S::constant(v);
    }

private:
    double T_;
    S rho_, eta_;
};

// Taylor coefficients (f^(k)/k!) of a function of one variable, composed from a series in the
// same variable: t_out = f(u) where u has Taylor coefficients u[0..K] and f has f[0..K] at u[0].
template <int K, class C>
inline void compose_series(const C* f, const C* u, C* out) {
    // Horner in the series of (u - u0): out = f0 + d (f1 + d (f2 + ...)).
    C acc[5], d[5];
    for (int k = 0; k <= K; ++k) d[k] = k == 0 ? C{} : u[k];
    for (int k = 0; k <= K; ++k) acc[k] = k == 0 ? f[K] : C{};
    for (int j = K - 1; j >= 0; --j) {
        C next[5];
        for (int k = 0; k <= K; ++k) {
            C s{};
            for (int i = 1; i <= k; ++i) s = s + d[i] * acc[k - i];
            next[k] = s;
        }
        next[0] = next[0] + f[j];
        for (int k = 0; k <= K; ++k) acc[k] = next[k];
    }
    for (int k = 0; k <= K; ++k) out[k] = acc[k];
}

}  // namespace qv
