#pragma once
// Exact derivative arithmetic for the Helmholtz energy.
//
// A Jet is the truncated Taylor expansion of a quantity in the relative changes a = dT/T and
// b = drho/rho around one state:  f(T(1 + a), rho(1 + b)) = sum c(x, y) a^x b^y.
// Then T^x rho^y d^(x+y) f / dT^x drho^y = x! y! c(x, y), which is the tXdY notation of the
// model. Row x (the temperature order) holds y = 0 .. N_x. Products are truncated Taylor
// products, and a smooth function of a jet is evaluated from its own Taylor coefficients
// (Faa di Bruno by Horner's scheme), so every member of every contribution is an exact
// derivative of the contribution's closed form.
//
// Grad<N> carries a value and N first partial derivatives (for chemical potentials), and plain
// double is the value-only case; generic model code is written once for all three.

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/lanes.hpp"

namespace qv {

namespace jet_detail {

constexpr int max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

struct Triple {
    int t, i, j;
};

template <int N0, int N1, int N2>
struct Layout {
    static constexpr int rows[3] = {N0, N1, N2};
    static constexpr int size = N0 + N1 + N2 + 3;
    static constexpr int off(int x) { return x == 0 ? 0 : (x == 1 ? N0 + 1 : N0 + N1 + 2); }

    // Number of (target, left, right) index triples of the truncated product; with
    // skip_const the right factor has no constant term.
    static constexpr int count(bool skip_const) {
        int n = 0;
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y <= rows[x]; ++y)
                for (int a = 0; a <= x; ++a)
                    for (int b = 0; b <= y; ++b)
                        if (!(skip_const && a == x && b == y)) ++n;
        return n;
    }

    template <bool SkipConst>
    struct Table {
        static constexpr int n = count(SkipConst);
        Triple e[n > 0 ? n : 1];
        constexpr Table() : e{} {
            int k = 0;
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y <= rows[x]; ++y)
                    for (int a = 0; a <= x; ++a)
                        for (int b = 0; b <= y; ++b)
                            if (!(SkipConst && a == x && b == y))
                                e[k++] = Triple{off(x) + y, off(a) + b, off(x - a) + (y - b)};
        }
    };
};

}  // namespace jet_detail

template <int N0, int N1 = -1, int N2 = -1>
struct Jet {
    static_assert(N0 >= N1 && N1 >= N2 && N2 >= -1 && N0 <= 4 && N0 >= 0, "jet rows must shrink");
    using L = jet_detail::Layout<N0, N1, N2>;
    static constexpr int n0 = N0, n1 = N1, n2 = N2;
    static constexpr int order = jet_detail::max3(N0, N1 + 1, N2 + 2);
    static constexpr int size = L::size;
    static constexpr int off(int x) { return L::off(x); }
    static constexpr bool has(int x, int y) { return x >= 0 && x < 3 && y >= 0 && y <= L::rows[x]; }

    double c[size];

    static Jet constant(double v) {
        Jet r;
        r.c[0] = v;
        for (int k = 1; k < size; ++k) r.c[k] = 0.0;
        return r;
    }

    double value() const { return c[0]; }
    // Taylor coefficient c(x, y); 0 outside the jet.
    double coef(int x, int y) const { return has(x, y) ? c[off(x) + y] : 0.0; }
    // The scaled derivative T^x rho^y d^(x+y)/dT^x drho^y.
    double scaled(int x, int y) const {
        constexpr double fact[5] = {1.0, 1.0, 2.0, 6.0, 24.0};
        return has(x, y) ? fact[x] * fact[y] * c[off(x) + y] : 0.0;
    }

    Jet& operator+=(const Jet& o) {
        for (int k = 0; k < size; ++k) c[k] += o.c[k];
        return *this;
    }
    Jet& operator-=(const Jet& o) {
        for (int k = 0; k < size; ++k) c[k] -= o.c[k];
        return *this;
    }
    Jet& operator*=(double s) {
        for (int k = 0; k < size; ++k) c[k] *= s;
        return *this;
    }
    Jet& operator+=(double s) {
        c[0] += s;
        return *this;
    }
    Jet& operator-=(double s) {
        c[0] -= s;
        return *this;
    }
};

template <int A, int B, int C>
inline Jet<A, B, C> operator+(Jet<A, B, C> p, const Jet<A, B, C>& q) { return p += q; }
template <int A, int B, int C>
inline Jet<A, B, C> operator-(Jet<A, B, C> p, const Jet<A, B, C>& q) { return p -= q; }
template <int A, int B, int C>
inline Jet<A, B, C> operator-(Jet<A, B, C> p) {
    for (int k = 0; k < Jet<A, B, C>::size; ++k) p.c[k] = -p.c[k];
    return p;
}
template <int A, int B, int C>
inline Jet<A, B, C> operator+(Jet<A, B, C> p, double s) { return p += s; }
template <int A, int B, int C>
inline Jet<A, B, C> operator+(double s, Jet<A, B, C> p) { return p += s; }
template <int A, int B, int C>
inline Jet<A, B, C> operator-(Jet<A, B, C> p, double s) { return p -= s; }
template <int A, int B, int C>
inline Jet<A, B, C> operator-(double s, const Jet<A, B, C>& p) { return -p + s; }
template <int A, int B, int C>
inline Jet<A, B, C> operator*(Jet<A, B, C> p, double s) { return p *= s; }
template <int A, int B, int C>
inline Jet<A, B, C> operator*(double s, Jet<A, B, C> p) { return p *= s; }

namespace jet_detail {
template <int A, int B, int C, bool SkipConst>
inline constexpr typename Layout<A, B, C>::template Table<SkipConst> kMul{};

// The truncated product with every index a compile-time constant.
template <class J, const auto& Tab, std::size_t... K>
inline void mul_terms(J& r, const J& p, const J& q, std::index_sequence<K...>) {
    ((r.c[Tab.e[K].t] += p.c[Tab.e[K].i] * q.c[Tab.e[K].j]), ...);
}

template <bool SkipConst, int A, int B, int C>
inline Jet<A, B, C> mul(const Jet<A, B, C>& p, const Jet<A, B, C>& q) {
    using J = Jet<A, B, C>;
    constexpr const auto& tab = kMul<A, B, C, SkipConst>;
    J r;
    for (int k = 0; k < J::size; ++k) r.c[k] = 0.0;
    mul_terms<J, kMul<A, B, C, SkipConst>>(r, p, q, std::make_index_sequence<static_cast<std::size_t>(tab.n)>{});
    return r;
}
}  // namespace jet_detail

template <int A, int B, int C>
inline Jet<A, B, C> operator*(const Jet<A, B, C>& p, const Jet<A, B, C>& q) {
    return jet_detail::mul<false>(p, q);
}

// The quotient n/d by forward substitution in n = q d: each coefficient of q follows from the
// lower ones, q_t = (n_t - sum of q_i d_j over the non-constant d_j that reach t)/d_0. The same
// truncated product table drives it, in the order of its targets.
namespace jet_detail {
// Where the entries of each target start in a product table (entries are in target order).
template <int A, int B, int C>
struct TargetStarts {
    int start[Jet<A, B, C>::size + 1];
    constexpr TargetStarts() : start{} {
        constexpr const auto& tab = kMul<A, B, C, true>;
        int e = 0;
        for (int t = 0; t <= Jet<A, B, C>::size; ++t) {
            while (e < tab.n && tab.e[e].t < t) ++e;
            start[t] = e;
        }
    }
};
template <int A, int B, int C>
inline constexpr TargetStarts<A, B, C> kStarts{};

template <int A, int B, int C, int T, std::size_t... E>
inline double quotient_sum(const Jet<A, B, C>& q, const Jet<A, B, C>& d, std::index_sequence<E...>) {
    constexpr const auto& tab = kMul<A, B, C, true>;
    constexpr int first = kStarts<A, B, C>.start[T];
    return (0.0 + ... + (q.c[tab.e[first + E].i] * d.c[tab.e[first + E].j]));
}

template <int A, int B, int C, int... T>
inline void quotient_targets(Jet<A, B, C>& q, const Jet<A, B, C>& n, const Jet<A, B, C>& d, double inv_d0,
                             std::integer_sequence<int, T...>) {
    ((q.c[T] = (n.c[T] - quotient_sum<A, B, C, T>(
                              q, d,
                              std::make_index_sequence<static_cast<std::size_t>(kStarts<A, B, C>.start[T + 1] -
                                                                                kStarts<A, B, C>.start[T])>{})) *
               inv_d0),
     ...);
}
}  // namespace jet_detail

// The quotient n/d by forward substitution in n = q d: each coefficient of q follows from the
// lower ones, q_t = (n_t - sum of q_i d_j over the non-constant d_j that reach t)/d_0. The
// product table drives it, in the order of its targets; one product's work, not the four of a
// reciprocal followed by a product.
template <int A, int B, int C>
inline Jet<A, B, C> quotient(const Jet<A, B, C>& n, const Jet<A, B, C>& d) {
    using J = Jet<A, B, C>;
    J q;
    jet_detail::quotient_targets(q, n, d, 1.0 / d.c[0], std::make_integer_sequence<int, J::size>{});
    return q;
}

// A request for the members of jet shape J except t0d0. The evaluation skips what only the value
// needs (the logarithms of contact values and site fractions, which a Newton step never uses),
// and the value coefficient of the result is NaN.
template <class J>
struct WithoutValue {
    using Jet = J;
};

template <class S>
struct ShapeOf {
    using Jet = S;
    static constexpr bool value = true;
};
template <class J>
struct ShapeOf<WithoutValue<J>> {
    using Jet = J;
    static constexpr bool value = false;
};

// First partial derivatives in N independent directions.
template <int N>
struct Grad {
    static constexpr int order = 1;
    double v;
    double d[N];

    static Grad constant(double x) {
        Grad r;
        r.v = x;
        for (int k = 0; k < N; ++k) r.d[k] = 0.0;
        return r;
    }
    static Grad variable(double x, int k) {
        Grad r = constant(x);
        r.d[k] = 1.0;
        return r;
    }
    double value() const { return v; }

    Grad& operator+=(const Grad& o) {
        v += o.v;
        for (int k = 0; k < N; ++k) d[k] += o.d[k];
        return *this;
    }
    Grad& operator-=(const Grad& o) {
        v -= o.v;
        for (int k = 0; k < N; ++k) d[k] -= o.d[k];
        return *this;
    }
    Grad& operator*=(double s) {
        v *= s;
        for (int k = 0; k < N; ++k) d[k] *= s;
        return *this;
    }
    Grad& operator+=(double s) {
        v += s;
        return *this;
    }
    Grad& operator-=(double s) {
        v -= s;
        return *this;
    }
};

template <int N>
inline Grad<N> operator+(Grad<N> p, const Grad<N>& q) { return p += q; }
template <int N>
inline Grad<N> operator-(Grad<N> p, const Grad<N>& q) { return p -= q; }
template <int N>
inline Grad<N> operator-(Grad<N> p) { return p *= -1.0; }
template <int N>
inline Grad<N> operator+(Grad<N> p, double s) { return p += s; }
template <int N>
inline Grad<N> operator+(double s, Grad<N> p) { return p += s; }
template <int N>
inline Grad<N> operator-(Grad<N> p, double s) { return p -= s; }
template <int N>
inline Grad<N> operator-(double s, const Grad<N>& p) { return -p + s; }
template <int N>
inline Grad<N> operator*(Grad<N> p, double s) { return p *= s; }
template <int N>
inline Grad<N> operator*(double s, Grad<N> p) { return p *= s; }
template <int N>
inline Grad<N> operator*(const Grad<N>& p, const Grad<N>& q) {
    Grad<N> r;
    r.v = p.v * q.v;
    for (int k = 0; k < N; ++k) r.d[k] = p.d[k] * q.v + p.v * q.d[k];
    return r;
}

// ---- generic layer: the same model code runs on double, Jet and Grad ----

template <class S>
struct Traits {
    static constexpr int order = S::order;
};
template <>
struct Traits<double> {
    static constexpr int order = 0;
};
template <class S>
inline constexpr int order_of = Traits<S>::order;

inline double value_of(double x) { return x; }
template <class S>
inline double value_of(const S& x) {
    return x.value();
}

template <class S>
inline S constant_of(double v) {
    if constexpr (std::is_same_v<S, double>)
        return v;
    else
        return S::constant(v);
}

// f(u) from the Taylor coefficients t[0..K] of f at the value of u (t[k] = f^(k)(u0) / k!).
template <int A, int B, int C>
inline Jet<A, B, C> compose(const Jet<A, B, C>& u, const double* t) {
    using J = Jet<A, B, C>;
    J delta = u;
    delta.c[0] = 0.0;
    J r = J::constant(t[J::order]);
    for (int k = J::order - 1; k >= 0; --k) {
        r = jet_detail::mul<true>(r, delta);
        r.c[0] = t[k];
    }
    return r;
}
template <int N>
inline Grad<N> compose(const Grad<N>& u, const double* t) {
    Grad<N> r;
    r.v = t[0];
    for (int k = 0; k < N; ++k) r.d[k] = t[1] * u.d[k];
    return r;
}
inline double compose(double, const double* t) { return t[0]; }

// f(u) where taylor(u0, t, K) fills the Taylor coefficients t[0..K] of f at u0.
template <class S, class F>
inline S apply(const S& u, F&& taylor) {
    constexpr int K = order_of<S>;
    double t[K + 1];
    taylor(value_of(u), t, K);
    return compose(u, t);
}

// Taylor coefficients of the polynomial sum p[i] x^i (i < N) at x0, orders 0..K (repeated
// synthetic division). The coefficients may be double or Grad, and x0 a double or two points in
// lanes (R, the type of the results, is then Lanes). With N and K known to the compiler, the
// divisions run in registers.
template <int K, int N, class C, class X, class R>
inline void poly_taylor(const C* p, X x0, R* t) {
    R q[N];
    for (int i = 0; i < N; ++i) q[i] = as<R>(p[i]);
    for (int k = 0; k <= K; ++k) {
        for (int i = N - 2; i >= k; --i) q[i] = q[i] + x0 * q[i + 1];
        t[k] = k < N ? q[k] : R{};
    }
}

// The same for two polynomials of one degree at one point, side by side (see lanes.hpp): each
// result is bit for bit what poly_taylor gives for it alone.
template <int K, int N>
inline void poly_taylor_pair(const double* p, const double* r, double x0, double* tp, double* tr) {
    Lanes pr[N], t[K + 1];
    for (int i = 0; i < N; ++i) pr[i] = lanes(p[i], r[i]);
    poly_taylor<K, N>(pr, x0, t);
    split_lanes(t, K + 1, tp, tr);
}

template <class S>
inline S inv(const S& u) {
    if constexpr (std::is_same_v<S, double> || std::is_same_v<S, Lanes>) {
        return 1.0 / u;
    } else {
        return apply(u, [](double u0, double* t, int K) {
            const double r = 1.0 / u0;
            t[0] = r;
            for (int k = 1; k <= K; ++k) t[k] = -t[k - 1] * r;
        });
    }
}

// log(1 - z), accurate for small z.
template <class S>
inline S log1m_of(const S& z) {
    if constexpr (std::is_same_v<S, double>) {
        return std::log1p(-z);
    } else {
        return apply(z, [](double z0, double* t, int K) {
            t[0] = std::log1p(-z0);
            const double r = 1.0 / (1.0 - z0);
            double p = r;
            for (int k = 1; k <= K; ++k) {
                t[k] = -p / k;
                p *= r;
            }
        });
    }
}

// log(1 + x), accurate for small x; without `value` the logarithm itself is left out (0).
template <class S>
inline S log1p_of(const S& x, bool value = true) {
    if constexpr (std::is_same_v<S, double>) {
        return std::log1p(x);
    } else {
        return apply(x, [value](double x0, double* t, int K) {
            t[0] = value ? std::log1p(x0) : 0.0;
            const double r = 1.0 / (1.0 + x0);
            double p = r;
            for (int k = 1; k <= K; ++k) {
                t[k] = ((k & 1) ? p : -p) / k;
                p *= r;
            }
        });
    }
}

// Replaces the value of a jet or gradient, keeping its derivatives.
template <int A, int B, int C>
inline void set_value(Jet<A, B, C>& j, double v) {
    j.c[0] = v;
}
template <int N>
inline void set_value(Grad<N>& g, double v) {
    g.v = v;
}

// Division through the reciprocal.
template <class S>
inline S div(const S& a, const S& b) {
    if constexpr (std::is_same_v<S, double>)
        return a / b;
    else
        return a * inv(b);
}

template <int N>
inline Grad<N> quotient(const Grad<N>& n, const Grad<N>& d) {
    return n * inv(d);
}

}  // namespace qv
