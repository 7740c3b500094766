#pragma once
// Two independent computations of the same shape side by side, one in each half of a register.
// Every lane sees exactly the operations it would see alone, in the same order (no fused
// multiply-adds, no reassociation), so a result computed in a lane is bit for bit the result of
// the scalar code; what changes is that two chains of dependent operations cost the latency of
// one. Used where a Horner scheme or a synthetic division runs the same recurrence on two sets of
// coefficients.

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
inline Lanes operator*(const Lanes& a, const Lanes& b) { return Lanes{{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
#endif

}  // namespace qv
