#pragma once
// Multipolar terms of N components: dipole-dipole (Gross and Vrabec 2006), quadrupole-
// quadrupole (Gross 2005) and the dipole-quadrupole cross term, over any number of dipolar and
// quadrupolar components. The constants, J polynomials and the Pade evaluation are those of
// the pure fluids and binaries (model/terms/polar_term.hpp); what is general here is the
// collapse of the pair and triplet sums into the three polynomials of each sub-term,
//
//   Pa_n = sum_ij x_i x_j M_ij Ja_ij,n     Pb_n = sum_ij x_i x_j M_ij eps_ij Jb_ij,n
//   Pc_n = sum_ijl x_i x_j x_l T_ijl Jc_ijl,n,
//
// kept as symmetric quadratic and cubic forms in the mole fractions, so that they and their
// derivatives in the partial densities are sums over the polar components only.

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/constants.hpp"
#include "mix/arithmetic/density_context.hpp"
#include "mix/model/parameters.hpp"
#include "model/terms/polar_term.hpp"

namespace qv::mix {

class MultipoleTerm {
public:
    MultipoleTerm() = default;

    explicit MultipoleTerm(const Parameters& p) {
        std::vector<int> quad, dip, polar;
        for (int i = 0; i < p.n; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            if (p.quadrupole[u] != 0.0) quad.push_back(i);
            if (p.dipole[u] != 0.0) dip.push_back(i);
            if (p.quadrupole[u] != 0.0 || p.dipole[u] != 0.0) polar.push_back(i);
        }
        namespace pc = polar_constants;
        // Sub-terms in the order quadrupole-quadrupole, dipole-dipole, dipole-quadrupole.
        if (!quad.empty()) like(p, quad, p.quadrupole, pc::QQ_C2, 7, pc::QQ_C3, 3, pc::qq_a, pc::qq_b, pc::qq_c);
        if (!dip.empty()) like(p, dip, p.dipole, pc::DD_C2, 3, pc::DD_C3, 1, pc::dd_a, pc::dd_b, pc::dd_c);
        if (!quad.empty() && !dip.empty()) cross(p, polar);
    }

    bool on() const { return nsub_ > 0; }

    // The collapsed polynomials at mole fractions x (all components).
    PolarCoeffs<double> coeffs(const double* x) const {
        PolarCoeffs<double> r;
        r.n = nsub_;
        for (int s = 0; s < nsub_; ++s) {
            const Sub& t = sub_[s];
            const int k = t.k;
            double xl[kMaxComponents];
            for (int a = 0; a < k; ++a) xl[a] = x[t.comps[static_cast<std::size_t>(a)]];
            MultipoleCoeffs<double>& out = r.sub[s];
            for (int n = 0; n < 5; ++n) out.pa[n] = out.pb[n] = out.pc[n] = 0.0;
            for (int n = 0; n < t.na; ++n) out.pa[n] = quadratic(xl, t.a[n], k);
            for (int n = 0; n < t.nb; ++n) out.pb[n] = quadratic(xl, t.b[n], k);
            for (int n = 0; n < t.nc; ++n) out.pc[n] = cubic(xl, t.c[n], k);
        }
        return r;
    }

    // The same as functions of the partial densities rho[0..n-1] (the variables of S):
    // quadratic forms over rho^2 and cubic forms over rho^3.
    template <class S>
    PolarCoeffs<S> coeffs(const double* rho, const S& inv_rho2, const S& inv_rho3) const {
        PolarCoeffs<S> r;
        r.n = nsub_;
        for (int s = 0; s < nsub_; ++s) {
            const Sub& t = sub_[s];
            const int k = t.k;
            double rl[kMaxComponents];
            for (int a = 0; a < k; ++a) rl[a] = rho[t.comps[static_cast<std::size_t>(a)]];
            MultipoleCoeffs<S>& out = r.sub[s];
            for (int n = 0; n < 5; ++n) out.pa[n] = out.pb[n] = out.pc[n] = constant_of<S>(0.0);
            S f;
            for (int n = 0; n < t.na; ++n) {
                quadratic_form(f, rl, t.a[n].data(), k, t.comps.data());
                out.pa[n] = f * inv_rho2;
            }
            for (int n = 0; n < t.nb; ++n) {
                quadratic_form(f, rl, t.b[n].data(), k, t.comps.data());
                out.pb[n] = f * inv_rho2;
            }
            for (int n = 0; n < t.nc; ++n) {
                cubic_form(f, rl, t.c[n].data(), k, t.comps.data());
                out.pc[n] = f * inv_rho3;
            }
        }
        return r;
    }

private:
    // One sub-term over k components: per coefficient of its J polynomials the symmetric
    // matrix (k x k) or tensor (k x k x k) of the form.
    struct Sub {
        std::vector<int> comps;
        int k = 0, na = 0, nb = 0, nc = 0;
        std::vector<double> a[5], b[3], c[4];
    };

    static double quadratic(const double* x, const std::vector<double>& M, int k) {
        double sum = 0.0;
        for (int i = 0; i < k; ++i) {
            double row = 0.0;
            for (int j = 0; j < k; ++j) row += M[static_cast<std::size_t>(i * k + j)] * x[j];
            sum += x[i] * row;
        }
        return sum;
    }
    static double cubic(const double* x, const std::vector<double>& T, int k) {
        double sum = 0.0;
        for (int i = 0; i < k; ++i) {
            double row = 0.0;
            for (int j = 0; j < k; ++j) {
                double inner = 0.0;
                for (int l = 0; l < k; ++l) inner += T[static_cast<std::size_t>((i * k + j) * k + l)] * x[l];
                row += inner * x[j];
            }
            sum += x[i] * row;
        }
        return sum;
    }

    static double ipow(double x, int e) {
        double r = 1.0;
        for (int i = 0; i < e; ++i) r *= x;
        return r;
    }

    // Reduced squared moment omega = p^2 1e-19/m/k_B (K Å³ for a dipole in D, K Å⁵ for a
    // quadrupole in D Å) and the capped segment number of the J polynomials.
    static double omega(const Parameters& p, const std::vector<double>& moment, int i) {
        const std::size_t u = static_cast<std::size_t>(i);
        return moment[u] * moment[u] * DEBYE2_TO_J_A3 / p.m[u] / K_BOLTZMANN;
    }
    static double mcap(const Parameters& p, int i) { return std::fmin(p.m[static_cast<std::size_t>(i)], 2.0); }

    template <int NA, int NB, int NC>
    void like(const Parameters& p, const std::vector<int>& comps, const std::vector<double>& moment, double c2, int e2,
              double c3, int e3, const double (&qa)[3][NA], const double (&qb)[3][NB], const double (&qc)[3][NC]) {
        Sub& t = sub_[nsub_++];
        const int k = static_cast<int>(comps.size());
        t.comps = comps;
        t.k = k;
        t.na = NA;
        t.nb = NB;
        t.nc = NC;
        for (auto& v : t.a) v.assign(static_cast<std::size_t>(k * k), 0.0);
        for (auto& v : t.b) v.assign(static_cast<std::size_t>(k * k), 0.0);
        for (auto& v : t.c) v.assign(static_cast<std::size_t>(k * k * k), 0.0);
        auto sigma = [&](int a) { return p.sigma[static_cast<std::size_t>(comps[static_cast<std::size_t>(a)])]; };
        auto eps = [&](int a) { return p.epsilon[static_cast<std::size_t>(comps[static_cast<std::size_t>(a)])]; };
        auto om = [&](int a) { return omega(p, moment, comps[static_cast<std::size_t>(a)]); };
        auto mc = [&](int a) { return mcap(p, comps[static_cast<std::size_t>(a)]); };
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b) {
                const double M = om(a) * c2 * om(b) / ipow(sigma(b) + sigma(a), e2);
                const double e = a == b ? eps(a) : std::sqrt(eps(b) * eps(a));
                const double mbar = a == b ? mc(a) : std::sqrt(mc(a) * mc(b));
                const JPolynomial ja = JPolynomial::make(qa, NA, mbar), jb = JPolynomial::make(qb, NB, mbar);
                const std::size_t ab = static_cast<std::size_t>(a * k + b);
                for (int n = 0; n < NA; ++n) t.a[n][ab] = M * ja.coef[n];
                for (int n = 0; n < NB; ++n) t.b[n][ab] = M * (e * jb.coef[n]);
                for (int l = 0; l < k; ++l) {
                    const double T = om(a) * c3 * om(b) * om(l) /
                                     ipow((sigma(l) + sigma(b)) * (sigma(a) + sigma(b)) * (sigma(l) + sigma(a)), e3);
                    const double m3 = a == b && b == l ? mc(a) : std::cbrt(mc(a) * mc(b) * mc(l));
                    const JPolynomial jc = JPolynomial::make(qc, NC, m3);
                    for (int n = 0; n < NC; ++n) t.c[n][ab * static_cast<std::size_t>(k) + static_cast<std::size_t>(l)] = T * jc.coef[n];
                }
            }
    }

    // The dipole-quadrupole term over all polar components (each either dipolar or
    // quadrupolar): pairs of one dipole and one quadrupole, triplets of two dipoles and a
    // quadrupole or one dipole and two quadrupoles, made symmetric in their indices.
    void cross(const Parameters& p, const std::vector<int>& comps) {
        namespace pc = polar_constants;
        Sub& t = sub_[nsub_++];
        const int k = static_cast<int>(comps.size());
        t.comps = comps;
        t.k = k;
        t.na = 4;
        t.nb = 3;
        t.nc = 3;
        for (auto& v : t.a) v.assign(static_cast<std::size_t>(k * k), 0.0);
        for (auto& v : t.b) v.assign(static_cast<std::size_t>(k * k), 0.0);
        std::vector<double> u[3];
        for (auto& v : u) v.assign(static_cast<std::size_t>(k * k * k), 0.0);
        for (auto& v : t.c) v.assign(static_cast<std::size_t>(k * k * k), 0.0);
        auto g = [&](int a) { return static_cast<std::size_t>(comps[static_cast<std::size_t>(a)]); };
        auto dipolar = [&](int a) { return p.dipole[g(a)] != 0.0; };
        auto sigma = [&](int a) { return p.sigma[g(a)]; };
        auto eps = [&](int a) { return p.epsilon[g(a)]; };
        auto om = [&](int a) {
            return omega(p, dipolar(a) ? p.dipole : p.quadrupole, comps[static_cast<std::size_t>(a)]);
        };
        auto mc = [&](int a) { return mcap(p, comps[static_cast<std::size_t>(a)]); };
        auto sq = [](double v) { return v * v; };
        for (int a = 0; a < k; ++a) {
            if (!dipolar(a)) continue;
            for (int b = 0; b < k; ++b) {
                if (dipolar(b)) continue;
                const double M = om(a) * pc::DQ_C2 * om(b) / ipow(sigma(b) + sigma(a), 5);
                const double mbar = std::sqrt(mc(a) * mc(b));
                const double e = std::sqrt(eps(a) * eps(b));
                const JPolynomial ja = JPolynomial::make(pc::dq_a, 4, mbar), jb = JPolynomial::make(pc::dq_b, 3, mbar);
                // Each unordered pair once in the sum, so half of it at (a, b) and at (b, a).
                for (const std::size_t ab : {static_cast<std::size_t>(a * k + b), static_cast<std::size_t>(b * k + a)}) {
                    for (int n = 0; n < 4; ++n) t.a[n][ab] = 0.5 * (M * ja.coef[n]);
                    for (int n = 0; n < 3; ++n) t.b[n][ab] = 0.5 * (M * (e * jb.coef[n]));
                }
            }
        }
        for (int i = 0; i < k; ++i) {
            if (!dipolar(i)) continue;
            for (int j = 0; j < k; ++j)
                for (int l = 0; l < k; ++l) {
                    double T;
                    if (dipolar(j) && !dipolar(l)) {  // dipoles i, j and quadrupole l
                        T = om(i) * sigma(i) * om(j) * sigma(j) * (om(l) / sigma(l)) * pc::DQ_T1 /
                            sq((sigma(i) + sigma(j)) * (sigma(i) + sigma(l)) * (sigma(j) + sigma(l)));
                    } else if (!dipolar(j) && !dipolar(l)) {  // dipole i, quadrupoles j and l
                        T = pc::DQ_T2 * om(i) * sigma(i) * (om(j) / sigma(j)) * (om(l) / sigma(l)) /
                            sq((sigma(i) + sigma(j)) * (sigma(i) + sigma(l)) * (sigma(j) + sigma(l)));
                    } else {
                        continue;
                    }
                    const JPolynomial jc = JPolynomial::make(pc::dq_c, 3, std::cbrt(mc(i) * mc(j) * mc(l)));
                    for (int n = 0; n < 3; ++n) u[n][static_cast<std::size_t>((i * k + j) * k + l)] = T * jc.coef[n];
                }
        }
        // The symmetric tensor of the same cubic form: the mean over the six orders.
        for (int n = 0; n < 3; ++n)
            for (int a = 0; a < k; ++a)
                for (int b = 0; b < k; ++b)
                    for (int c = 0; c < k; ++c) {
                        auto at = [&](int x, int y, int z) { return u[n][static_cast<std::size_t>((x * k + y) * k + z)]; };
                        t.c[n][static_cast<std::size_t>((a * k + b) * k + c)] =
                            (at(a, b, c) + at(a, c, b) + at(b, a, c) + at(b, c, a) + at(c, a, b) + at(c, b, a)) / 6.0;
                    }
    }

    int nsub_ = 0;
    Sub sub_[3];
};

}  // namespace qv::mix
