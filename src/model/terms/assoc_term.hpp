#pragma once
// Wertheim first-order association. The fraction X of non-bonded A sites has a closed form in
// the reduced association strength D = kappa_AB sigma^3 rho g (exp(eps_AB/T) - 1) for every
// scheme, and its derivatives dX/dD are functions of X alone (implicit differentiation of the
// mass-action law). The contribution is composed twice: X(D) over the state derivatives of D,
// then the per-molecule site sum A(X) over those of X; both by exact Taylor composition.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>
// libc++ reads floating-point numbers with from_chars only from version 20 on (Apple's
// toolchains ship older ones); a stream in the classic locale reads them there instead.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
#define QV_FROM_CHARS_DOUBLE 0
#include <locale>
#include <sstream>
#include <string>
#else
#define QV_FROM_CHARS_DOUBLE 1
#endif

#include "core/jet.hpp"
#include "core/memo.hpp"
#include "core/state_context.hpp"

namespace qv {

enum class AssocScheme : std::uint8_t { One, TwoB, ThreeB, FourC, NoAssoc };

// Taylor coefficients (/k!) in x of the per-site function F(x) = ln x - x/2 + 1/2, scaled by
// the chain factor s^k when the site fraction is an affine function of X with slope s; without
// `value`, t[0] is left alone.
template <int K>
inline void add_site_taylor(double x, double slope, double weight, double* t, bool value) {
    if (value) t[0] += weight * (std::log(x) - 0.5 * x + 0.5);
    if (K >= 1) t[1] += weight * slope * (1.0 / x - 0.5);
    double r = 1.0 / x, p = r * slope;
    double pk = p;
    for (int k = 2; k <= K; ++k) {
        pk *= p;
        t[k] += weight * ((k & 1) ? pk : -pk) / k;
    }
}

// The four fixed site schemes.
struct SchemeSites {
    AssocScheme scheme = AssocScheme::NoAssoc;

    bool on() const { return scheme != AssocScheme::NoAssoc; }

    // X(D) and its Taylor coefficients in D; `xc` receives the fraction of the third site of
    // 3B, 2X - 1, computed without cancellation (it tends to 0 as association grows strong).
    template <int K>
    void x_taylor(double D, double* t, double& xc) const {
        xc = 1.0;
        switch (scheme) {
            case AssocScheme::One:
            case AssocScheme::TwoB:
                two_b<K>(D, 1.0, t);
                return;
            case AssocScheme::FourC:
                // Four sites at strength D have the site fraction of 2B at strength 2D.
                two_b<K>(2.0 * D, 2.0, t);
                return;
            case AssocScheme::ThreeB:
                three_b<K>(D, t, xc);
                return;
            case AssocScheme::NoAssoc:
                break;
        }
        t[0] = 1.0;
        for (int k = 1; k <= K; ++k) t[k] = 0.0;
    }

    // The per-molecule site sum A(X) and its Taylor coefficients in X (without its value t[0]
    // unless `value`).
    template <int K>
    void a_taylor(double X, double xc, double* t, bool value) const {
        for (int k = 0; k <= K; ++k) t[k] = 0.0;
        switch (scheme) {
            case AssocScheme::One: add_site_taylor<K>(X, 1.0, 1.0, t, value); return;
            case AssocScheme::TwoB: add_site_taylor<K>(X, 1.0, 2.0, t, value); return;
            case AssocScheme::ThreeB:
                add_site_taylor<K>(X, 1.0, 2.0, t, value);
                add_site_taylor<K>(xc, 2.0, 1.0, t, value);
                return;
            case AssocScheme::FourC: add_site_taylor<K>(X, 1.0, 4.0, t, value); return;
            case AssocScheme::NoAssoc: return;
        }
    }

private:
    // X = 1/(1 + D X) in the cancellation-free form 2/(1 + sqrt(1 + 4D)), which is exactly 1 at
    // D = 0. `scale` is dD'/dD when the argument is a multiple of the strength.
    template <int K>
    static void two_b(double D, double scale, double* t) {
        const double X = 2.0 / (1.0 + std::sqrt(1.0 + 4.0 * D));
        t[0] = X;
        if (K == 0) return;
        const double q = 1.0 / (X - 2.0);
        const double X2 = X * X;
        const double X3 = X2 * X;
        const double d1 = X3 * q;
        const double d2 = 2.0 * X3 * X2 * (X - 3.0) * q * q * q;
        const double d3 = 6.0 * X3 * X3 * X * (X2 - 6.0 * X + 10.0) * (q * q) * (q * q) * q;
        const double d4 = 24.0 * X3 * X3 * X3 * (X3 - 9.0 * X2 + 29.0 * X - 35.0) * (q * q) * (q * q) * (q * q) * q;
        const double s2 = scale * scale;
        t[1] = scale * d1;
        if (K >= 2) t[2] = s2 * d2 / 2.0;
        if (K >= 3) t[3] = s2 * scale * d3 / 6.0;
        if (K >= 4) t[4] = s2 * s2 * d4 / 24.0;
    }

    template <int K>
    static void three_b(double D, double* t, double& xc) {
        const double w = 1.0 - D;
        const double r = std::sqrt(w * w + 8.0 * D);
        // Rationalised where 1 - D > 0, as written where the root and D - 1 add. The third
        // site, 2X - 1 = (r - 1 - D)/(2D) = 2/(r + 1 + D), is formed without cancellation.
        const double X = D < 1.0 ? 2.0 / (w + r) : (r - w) / (4.0 * D);
        xc = 2.0 / (r + 1.0 + D);
        t[0] = X;
        if (K == 0) return;
        const double X2 = X * X, X3 = X2 * X;
        const double P = 2.0 * X2 - 4.0 * X + 1.0;
        const double Q = xc * X;
        const double iP = 1.0 / P;
        const double Q2 = Q * Q;
        t[1] = Q2 * iP;
        if (K >= 2) t[2] = (4.0 * X3 - 12.0 * X2 + 6.0 * X - 1.0) * Q2 * Q * (iP * iP * iP);
        if (K >= 3) {
            const double X6 = X3 * X3;
            t[3] = (16.0 * X6 - 96.0 * X3 * X2 + 200.0 * X2 * X2 - 160.0 * X3 + 62.0 * X2 - 12.0 * X + 1.0) *
                   (Q2 * Q2) * (iP * iP) * (iP * iP) * iP;
        }
        if (K >= 4) {
            const double X4 = X2 * X2, X5 = X4 * X, X6 = X3 * X3, X7 = X6 * X, X8 = X4 * X4, X9 = X8 * X;
            t[4] = (64.0 * X9 - 576.0 * X8 + 2080.0 * X7 - 3808.0 * X6 + 3696.0 * X5 - 2084.0 * X4 + 716.0 * X3 -
                    150.0 * X2 + 18.0 * X - 1.0) *
                   (Q2 * Q2 * Q) * (iP * iP) * (iP * iP) * (iP * iP) * iP;
        }
    }
};

// Three sites A, B, C with site B weighted by b: b = 0 is the 2B scheme, b = 1 the 3B scheme.
struct YglSites {
    double b = 0.0;
    bool active = false;

    bool on() const { return active; }

    template <int K>
    void x_taylor(double D, double* t, double& xc) const {
        const double B = 1.0 + b;
        const double bd = b * D;
        const double w = 1.0 - bd;
        const double r = std::sqrt(w * w + 4.0 * B * D);
        const double X = bd < 1.0 ? 2.0 / (w + r) : (r - w) / (2.0 * B * D);
        // X_C = 1 - B (1 - X) = (r - 1 - bD)/(2D) = 2/(r + 1 + bD), without cancellation as it
        // tends to 0 in strong association.
        xc = 2.0 / (r + 1.0 + bd);
        t[0] = X;
        if (K == 0) return;
        const double P = B * X * X - 2.0 * B * X + b;
        const double R = X * xc;
        const double iP = 1.0 / P;
        const double R2 = R * R;
        const double X2 = X * X, X3 = X2 * X, X4 = X2 * X2, X5 = X4 * X, X6 = X3 * X3;
        const double b2 = b * b, b3 = b2 * b, B2 = B * B, B3 = B2 * B, B4 = B2 * B2;
        t[1] = R2 * iP;
        if (K >= 2) t[2] = (B2 * X3 - 3.0 * B2 * X2 + 3.0 * b * B * X - b2) * R2 * R * (iP * iP * iP);
        if (K >= 3)
            t[3] = (B4 * X6 - 6.0 * B4 * X5 + 5.0 * (3.0 * b + 2.0) * B3 * X4 - 20.0 * b * B3 * X3 +
                    (15.0 * b + 16.0) * b2 * B * X2 - 6.0 * b3 * B * X + b2 * b2) *
                   (R2 * R2) * (iP * iP) * (iP * iP) * iP;
        if (K >= 4) {
            const double X7 = X6 * X, X8 = X4 * X4, X9 = X8 * X;
            const double B5 = B4 * B, B6 = B3 * B3;
            const double b4 = b2 * b2, b5 = b4 * b, b6 = b3 * b3;
            t[4] = (B6 * X9 - 9.0 * B6 * X8 + (36.0 * b + 29.0) * B5 * X7 - 7.0 * (12.0 * b + 5.0) * B5 * X6 +
                    21.0 * b * (6.0 * b + 5.0) * B4 * X5 - (126.0 * b2 + 260.0 * b + 135.0) * b2 * B2 * X4 +
                    (84.0 * b + 95.0) * b3 * B2 * X3 - 3.0 * (12.0 * b + 13.0) * b4 * B * X2 + 9.0 * b5 * B * X -
                    b6) *
                   (R2 * R2 * R) * (iP * iP) * (iP * iP) * (iP * iP) * iP;
        }
    }

    template <int K>
    void a_taylor(double X, double xc, double* t, bool value) const {
        for (int k = 0; k <= K; ++k) t[k] = 0.0;
        add_site_taylor<K>(X, 1.0, 1.0, t, value);
        add_site_taylor<K>(1.0 - b * (1.0 - X), b, 1.0, t, value);
        add_site_taylor<K>(xc, 1.0 + b, 1.0, t, value);
    }
};

// The contact value of the hard-sphere pair correlation in the form
// g(eta) = (c0 + a1 eta + a2 eta^2)/(1 - eta)^3: the three terms of the Boublik-Mansoori-
// Carnahan-Starling-Leland contact value of a pure fluid with factors c0, c1, c2
// (a1 = 1.5 c1 - 2 c0, a2 = c0 - 1.5 c1 + 0.5 c2). Factors 1 give Carnahan-Starling.
struct ContactValue {
    double c0 = 1.0, a1 = -0.5, a2 = 0.0;
    // The factors as the user gave them. The model reads only c0, a1 and a2; these two let a
    // fluid be described and pickled with the numbers that built it.
    double c1 = 1.0, c2 = 1.0;

    static ContactValue from_factors(double c0, double c1, double c2) {
        return ContactValue{c0, 1.5 * c1 - 2.0 * c0, c0 - 1.5 * c1 + 0.5 * c2, c1, c2};
    }

    // A contact value known only by c0, a1 and a2 (states pickled before the factors were
    // kept). a1 and a2 are kept exactly; for c1 and c2, of the doubles next to the algebraic
    // inverse, the one that from_factors maps back onto a1 (then a2) and that has the shortest
    // decimal form is taken: most likely the number that was typed.
    static ContactValue from_coefficients(double c0, double a1, double a2) {
        const double c1 = nearby_factor((a1 + 2.0 * c0) / 1.5, [&](double c) { return 1.5 * c - 2.0 * c0 == a1; });
        const double rest = c0 - 1.5 * c1;
        const double c2 = nearby_factor(2.0 * (a2 - rest), [&](double c) { return rest + 0.5 * c == a2; });
        return ContactValue{c0, a1, a2, c1, c2};
    }

    template <int K>
    void taylor(double eta, double* t) const {
        const double u = 1.0 / (1.0 - eta);
        const double n0 = c0 + (a1 + a2 * eta) * eta;
        const double n1 = a1 + 2.0 * a2 * eta;
        const double n2 = 2.0 * a2;
        const double u2 = u * u, u3 = u2 * u, u4 = u2 * u2;
        t[0] = n0 * u3;
        if (K >= 1) t[1] = n1 * u3 + 3.0 * n0 * u4;
        if (K >= 2) t[2] = (n2 * u3 + 6.0 * n1 * u4 + 12.0 * n0 * u4 * u) / 2.0;
        if (K >= 3) t[3] = (9.0 * n2 * u4 + 36.0 * n1 * u4 * u + 60.0 * n0 * u3 * u3) / 6.0;
        if (K >= 4) t[4] = (72.0 * n2 * u4 * u + 240.0 * n1 * u3 * u3 + 360.0 * n0 * u4 * u3) / 24.0;
    }

private:
    // The shortest decimal next to `guess` that `reproduces` accepts: 0, or `guess` rounded to
    // 1, 2, ... 17 significant digits, or one unit of the last digit either side of that.
    template <class Reproduces>
    static double nearby_factor(double guess, Reproduces reproduces) {
        if (reproduces(0.0)) return 0.0;
        if (!std::isfinite(guess) || guess == 0.0) return guess;
        auto rounded = [](double x, int digits) {
            char buf[32];
            const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1).ptr;
            double r = x;
#if QV_FROM_CHARS_DOUBLE
            std::from_chars(buf, end, r);
#else
            // Correctly rounded as from_chars is; the classic locale makes '.' the decimal point
            // whatever locale the program has set.
            std::istringstream in(std::string(buf, end));
            in.imbue(std::locale::classic());
            in >> r;
#endif
            return r;
        };
        for (int digits = 1; digits <= 17; ++digits) {
            const double near = rounded(guess, digits);
            const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(near))) - (digits - 1));
            for (const double c : {near, rounded(guess - unit, digits), rounded(guess + unit, digits)})
                if (reproduces(c)) return c;
        }
        return guess;
    }
};

// exp(eps_AB/T) - 1 with T d/dT and T^2 d2/dT2.
struct BoltzmannFactor {
    double v, v_t, v_tt;
};

// A function of temperature alone: the solvers evaluate many densities at one temperature, so
// it is kept in a memo cell keyed on T (the cell belongs to the association term, and a setter
// that replaces the term starts it empty).
template <class S>
inline typename Ctx<S>::Factor boltzmann_factor_minus_one(const Ctx<S>& ctx, double epsilon_ab,
                                                          MemoCell<BoltzmannFactor>& memo) {
    const BoltzmannFactor& b = memo.get(ctx.T(), [epsilon_ab](double T) {
        const double tau = epsilon_ab / T;
        const double em1 = std::expm1(tau);
        const double E = em1 + 1.0;
        return BoltzmannFactor{em1, -tau * E, tau * (tau + 2.0) * E};
    });
    return ctx.factor(b.v, b.v_t, b.v_tt);
}

// The association share A(X(D)) of one associating molecule at strength D. X(D) and A(X) are
// first composed as series in D, then applied to the state derivatives of D once.
template <class Sites, class S>
inline S site_sum(const Sites& sites, const S& strength, bool value) {
    constexpr int K = order_of<S>;
    double x[5], a[5], t[5];
    double xc;
    sites.template x_taylor<K>(value_of(strength), x, xc);
    sites.template a_taylor<K>(x[0], xc, a, value);
    compose_series<K>(a, x, t);
    return compose(strength, t);
}

// Association of a pure fluid: the schemes of `Sites` with the contact value `contact`.
template <class Sites>
struct AssocTerm {
    double kappa_ab_sigma3 = 0.0;  // Å³
    double epsilon_ab = 0.0;       // K
    ContactValue contact;
    Sites sites;
    mutable MemoCell<BoltzmannFactor> boltzmann;

    bool on() const { return sites.on(); }

    // D = kappa_AB sigma^3 rho g(eta) (exp(eps_AB/T) - 1)
    template <class S>
    S share(const Ctx<S>& ctx) const {
        constexpr int K = order_of<S>;
        double g[5];
        contact.template taylor<K>(ctx.eta_value(), g);
        const S strength =
            ctx.times_rho((kappa_ab_sigma3 * boltzmann_factor_minus_one(ctx, epsilon_ab, boltzmann)) * ctx.eta_fn(g));
        return site_sum(sites, strength, ctx.wants_value());
    }
};

}  // namespace qv
