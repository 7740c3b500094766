#pragma once
// Two independent computations of the same shape side by side, one in each half of a register.
// Every lane sees exactly the operations it would see alone, in the same order (no fused
// multiply-adds, no reassociation), so a result computed in a lane is bit for bit the result of
// the scalar code; what changes is that two chains of dependent operations cost the latency of
// one, and two evaluations the instructions of one. Used where a Horner scheme or a synthetic
// division runs the same recurrence on two sets of coefficients, and where the functions of the
// packing fraction are evaluated at two states at once (the two roots of a saturation search).

#include <cmath>
#include <type_traits>

namespace qv {

#if defined(__GNUC__)
typedef double Lanes __attribute__((vector_size(16)));
inline Lanes lanes(double a, double b) { return Lanes{a, b}; }
inline Lanes splat(double a) { return Lanes{a, a}; }
// Two adjacent doubles (the first at p) as one register.
inline Lanes load_lanes(const double* p) {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
#else
struct Lanes {
    double v[2];
    double operator[](int i) const { return v[i]; }
};
inline Lanes lanes(double a, double b) { return Lanes{{a, b}}; }
inline Lanes splat(double a) { return Lanes{{a, a}}; }
inline Lanes load_lanes(const double* p) { return Lanes{{p[0], p[1]}}; }
inline Lanes operator+(const Lanes& a, const Lanes& b) { return Lanes{{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
inline Lanes operator-(const Lanes& a, const Lanes& b) { return Lanes{{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
inline Lanes operator*(const Lanes& a, const Lanes& b) { return Lanes{{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
inline Lanes operator/(const Lanes& a, const Lanes& b) { return Lanes{{a.v[0] / b.v[0], a.v[1] / b.v[1]}}; }
inline Lanes operator-(const Lanes& a) { return Lanes{{-a.v[0], -a.v[1]}}; }
inline Lanes operator+(double a, const Lanes& b) { return splat(a) + b; }
inline Lanes operator+(const Lanes& a, double b) { return a + splat(b); }
inline Lanes operator-(double a, const Lanes& b) { return splat(a) - b; }
inline Lanes operator-(const Lanes& a, double b) { return a - splat(b); }
inline Lanes operator*(double a, const Lanes& b) { return splat(a) * b; }
inline Lanes operator*(const Lanes& a, double b) { return a * splat(b); }
inline Lanes operator/(double a, const Lanes& b) { return splat(a) / b; }
inline Lanes operator/(const Lanes& a, double b) { return a / splat(b); }
inline Lanes& operator+=(Lanes& a, const Lanes& b) { return a = a + b; }
inline Lanes& operator-=(Lanes& a, const Lanes& b) { return a = a - b; }
inline Lanes& operator*=(Lanes& a, const Lanes& b) { return a = a * b; }
inline Lanes& operator/=(Lanes& a, const Lanes& b) { return a = a / b; }
inline Lanes& operator+=(Lanes& a, double b) { return a = a + b; }
inline Lanes& operator-=(Lanes& a, double b) { return a = a - b; }
inline Lanes& operator*=(Lanes& a, double b) { return a = a * b; }
inline Lanes& operator/=(Lanes& a, double b) { return a = a / b; }
#endif

// A value of the coefficient type C as the type R of the results it enters (R = C, or Lanes
// holding the same double twice).
template <class R, class C>
inline R as(const C& c) {
    if constexpr (std::is_same_v<R, C>)
        return c;
    else
        return splat(c);
}

// The lanes of t[0..n-1], each to an array of its own.
inline void split_lanes(const Lanes* t, int n, double* a, double* b) {
    for (int k = 0; k < n; ++k) {
        a[k] = t[k][0];
        b[k] = t[k][1];
    }
}

// log1p of each lane.
inline double log1p_each(double x) { return std::log1p(x); }
inline Lanes log1p_each(Lanes x) { return lanes(std::log1p(x[0]), std::log1p(x[1])); }

}  // namespace qv
