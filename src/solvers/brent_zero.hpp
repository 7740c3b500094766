#pragma once
// Brent's method for a zero of a function of one variable, inside a bracket.

#include <cmath>
#include <limits>
#include <utility>

#include "core/interrupt.hpp"

namespace qv {

// Brent's zero finder on [a, b] in the classic form (bisection, secant and inverse quadratic
// interpolation). Returns NaN when f has the same sign at both ends. `tol(b)` is the absolute
// tolerance at the current best point. Every pass either steps inside the shrinking bracket
// or bisects it, so the loop ends for finite ends; the pass limit only guards against
// non-finite function values that would keep it from ending.
template <class F, class Tol>
double brent_zero(double a, double b, F&& f, Tol&& tol, int pass_limit) {
    double fa = f(a);
    double fb = f(b);
    if (fa * fb > 0.0) return std::numeric_limits<double>::quiet_NaN();
    double c = a, fc = fa;
    double d = b - a, e = d;
    for (int pass = 0; pass < pass_limit && !interrupted(); ++pass) {
        if (std::fabs(fb) > std::fabs(fc)) {
            a = b;
            fa = fb;
            std::swap(b, c);
            std::swap(fb, fc);
        }
        const double delta = tol(b);
        const double xm = (c - b) / 2.0;
        if (delta >= std::fabs(xm) || fb == 0.0) return b;
        if (delta > std::fabs(e) || std::fabs(fb) >= std::fabs(fa)) {
            d = xm;
            e = xm;
        } else {
            const double u = fb / fa;
            double P, Q;
            if (c == a) {
                P = 2.0 * xm * u;
                Q = 1.0 - u;
            } else {
                const double q = fa / fc;
                const double r = fb / fc;
                P = u * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
                Q = (q - 1.0) * (r - 1.0) * (u - 1.0);
            }
            if (P > 0.0) Q = -Q;
            P = std::fabs(P);
            if (3.0 * xm * Q - std::fabs(delta * Q) > 2.0 * P && P < std::fabs(0.5 * e * Q)) {
                e = d;
                d = P / Q;
            } else {
                d = xm;
                e = xm;
            }
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > delta)
            b += d;
        else
            b += xm > 0.0 ? delta : -delta;
        fb = f(b);
        if ((fb > 0.0 && fc > 0.0) || (std::signbit(fb) && std::signbit(fc))) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace qv
