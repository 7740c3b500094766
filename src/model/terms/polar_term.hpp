#pragma once
// Multipolar perturbation terms: dipole-dipole (Gross and Vrabec 2006), quadrupole-quadrupole
// (Gross 2005) and the dipole-quadrupole cross term, each a second- and third-order term
// combined by the Pade form A2^2/(A2 - A3).
//
// A sub-term is a sum over pairs and triplets of its components with composition-free
// prefactors and J polynomials in the packing fraction. For a given composition the weighted
// sums collapse into three polynomials per sub-term,
//   A2 = rho/T^2 [Pa(eta) + Pb(eta)/T],   A3 = rho^2/T^3 Pc(eta),
// so an evaluation costs three polynomial compositions per sub-term, whatever the number of
// components.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/constants.hpp"
#include "core/jet.hpp"
#include "core/state_context.hpp"

namespace qv {

namespace polar_constants {
// Dipole-dipole, Gross and Vrabec (2006), Table 1.
inline constexpr double dd_a[3][5] = {{0.3043504, -0.1358588, 1.4493329, 0.3556977, -2.0653308},
                                      {0.9534641, -1.8396383, 2.0131180, -7.3724958, 8.2374135},
                                      {-1.1610080, 4.5258607, 0.9751222, -12.281038, 5.9397575}};
inline constexpr double dd_b[3][3] = {{0.2187939, -1.1896431, 1.1626889},
                                      {-0.5873164, 1.2489132, -0.5085280},
                                      {3.4869576, -14.915974, 15.372022}};
inline constexpr double dd_c[3][4] = {{-0.0646774, 0.1975882, -0.8087562, 0.6902849},
                                      {-0.9520876, 2.9924258, -2.3802636, -0.2701261},
                                      {-0.6260979, 1.2924686, 1.6542783, -3.4396744}};
// Quadrupole-quadrupole, Gross (2005), Table 1; the b block as used by the model.
inline constexpr double qq_a[3][5] = {{1.2378308, 2.4355031, 1.6330905, -1.6118152, 6.9771185},
                                      {1.2854109, -11.465615, 22.086893, 7.4691383, -17.197772},
                                      {1.7942954, 0.7695103, 7.2647923, 94.486699, -77.148458}};
inline constexpr double qq_b[3][3] = {{0.4542718, -4.5016264, 3.5858868},
                                      {-0.813734, 10.06403, -10.876631},
                                      {6.8682675, -5.1732238, -17.240207}};
inline constexpr double qq_c[3][4] = {{-0.5000437, 6.5318692, -16.01478, 14.42597},
                                      {2.0002094, -6.7838658, 20.383246, -10.895984},
                                      {3.1358271, 7.2475888, 3.0759478, 0.0}};
// Dipole-quadrupole cross term.
inline constexpr double dq_a[3][4] = {{0.697095, -0.6335541, 2.945509, -1.4670273},
                                      {-0.6734593, -1.4258991, 4.1944139, 1.0266216},
                                      {0.6703408, -4.3384718, 7.2341684, 0.0}};
inline constexpr double dq_b[3][3] = {{-0.4840383, 1.9704055, -2.1185727},
                                      {0.6765101, -3.0138675, 0.4674266},
                                      {-1.1675601, 2.1348843, 0.0}};
inline constexpr double dq_c[3][3] = {{7.846431, 33.427, 4.689111},
                                      {-20.72202, -58.63904, -1.764887},
                                      {0.0, 0.0, 0.0}};

// Prefactors: the pair matrix is omega_i C2 omega_j/(sigma_i + sigma_j)^e2 and the triplet
// tensor omega_i C3 omega_j omega_l/[(s_l + s_j)(s_i + s_j)(s_l + s_i)]^e3.
inline constexpr double DD_C2 = -25.132741228718345;  // -8 pi
inline constexpr double DD_C3 = -105.27578027828648;  // -32 pi^2 / 3
inline constexpr double QQ_C2 = -226.1946710584651;   // -72 pi
inline constexpr double QQ_C3 = 2842.446067513735;    // 288 pi^2
inline constexpr double DQ_C2 = -226.1946710584651;   // -72 pi
inline constexpr double DQ_T1 = 64.0;
inline constexpr double DQ_T2 = 76.39936;
}  // namespace polar_constants

// A J polynomial of one pair or triplet: c_n(m) = q0n + q1n (m - 1)/m + q2n (m - 1)(m - 2)/m^2.
struct JPolynomial {
    int n = 0;
    double coef[5] = {0, 0, 0, 0, 0};

    template <int Rows, int Cols>
    static JPolynomial make(const double (&q)[Rows][Cols], int n, double m) {
        JPolynomial j;
        j.n = n;
        const double f1 = (m - 1.0) / m;
        const double f2 = f1 * (m - 2.0) / m;
        for (int i = 0; i < n; ++i) j.coef[i] = q[0][i] + f1 * q[1][i] + f2 * q[2][i];
        return j;
    }
};

inline constexpr int kMaxPolarComponents = 2;

// One sub-term over its components. Indices refer to the fluid's components, so that the
// weights follow the fluid's composition: a pair weight is factor * x_i x_j, a triplet weight
// factor * x_i x_j x_l.
struct MultipoleTerm {
    struct Pair {
        int i, j;
        double factor;
        double eps;
        JPolynomial ja, jb;
    };
    struct Triplet {
        int i, j, l;
        double factor;
        JPolynomial jc;
    };
    int npairs = 0, ntriplets = 0;
    Pair pairs[4];
    Triplet triplets[6];
};

// The collapsed polynomials of one sub-term at one composition.
template <class C>
struct MultipoleCoeffs {
    C pa[5]{}, pb[5]{}, pc[5]{};
};

template <class C>
struct PolarCoeffs {
    int n = 0;
    MultipoleCoeffs<C> sub[3];
};

class PolarTerm {
public:
    PolarTerm() = default;
    // Per-component mole fractions (unused here: weights are formed per composition), segment
    // numbers, diameters (Å), dispersion energies (K), moments (D or D Å) and multipole types
    // (2 dipole, 4 quadrupole, anything else nonpolar).
    PolarTerm(int nc, const double* m, const double* sigma, const double* epsilon, const double* moment,
              const int* type) {
        int quad[kMaxPolarComponents], dip[kMaxPolarComponents];
        int nq = 0, nd = 0;
        for (int i = 0; i < nc; ++i) {
            if (type[i] == 4) quad[nq++] = i;
            if (type[i] == 2) dip[nd++] = i;
        }
        double omega[kMaxPolarComponents], mcap[kMaxPolarComponents];
        for (int i = 0; i < nc; ++i) {
            omega[i] = moment[i] * moment[i] * DEBYE2_TO_J_A3 / m[i] / K_BOLTZMANN;
            mcap[i] = std::fmin(m[i], 2.0);
        }
        namespace pc = polar_constants;
        if (nq > 0)
            add(like_term(nq, quad, omega, mcap, sigma, epsilon, pc::QQ_C2, 7, pc::QQ_C3, 3, pc::qq_a, pc::qq_b,
                          pc::qq_c));
        if (nd > 0)
            add(like_term(nd, dip, omega, mcap, sigma, epsilon, pc::DD_C2, 3, pc::DD_C3, 1, pc::dd_a, pc::dd_b,
                          pc::dd_c));
        if (nq > 0 && nd > 0) add(cross_term(nd, dip, nq, quad, omega, mcap, sigma, epsilon));
    }

    int size() const { return nsub_; }

    // The collapsed polynomials for composition x.
    template <class C>
    PolarCoeffs<C> coeffs(const C* x) const {
        PolarCoeffs<C> k;
        k.n = nsub_;
        for (int s = 0; s < nsub_; ++s) {
            const MultipoleTerm& t = sub_[s];
            MultipoleCoeffs<C>& out = k.sub[s];
            for (int n = 0; n < 5; ++n) out.pa[n] = out.pb[n] = out.pc[n] = constant_c<C>(0.0);
            for (int p = 0; p < t.npairs; ++p) {
                const auto& e = t.pairs[p];
                const C w = (x[e.i] * x[e.j]) * e.factor;
                for (int n = 0; n < e.ja.n; ++n) out.pa[n] += w * e.ja.coef[n];
                for (int n = 0; n < e.jb.n; ++n) out.pb[n] += w * (e.eps * e.jb.coef[n]);
            }
            for (int q = 0; q < t.ntriplets; ++q) {
                const auto& e = t.triplets[q];
                const C w = (x[e.i] * x[e.j] * x[e.l]) * e.factor;
                for (int n = 0; n < e.jc.n; ++n) out.pc[n] += w * e.jc.coef[n];
            }
        }
        return k;
    }

    // The polar share of the reduced residual Helmholtz energy.
    template <class S, class C>
    static S share(const Ctx<S>& ctx, const PolarCoeffs<C>& k) {
        S total = constant_of<S>(0.0);
        if (k.n == 0) return total;
        constexpr int K = order_of<S>;
        const double eta = ctx.eta_value();
        const auto it2 = ctx.inv_t(2);
        const auto it3 = ctx.inv_t(3);
        for (int s = 0; s < k.n; ++s) {
            const MultipoleCoeffs<C>& c = k.sub[s];
            C ta[5], tb[5], tc[5];
            poly_taylor<K, 5>(c.pa, eta, ta);
            poly_taylor<K, 3>(c.pb, eta, tb);
            poly_taylor<K, 4>(c.pc, eta, tc);
            // A2 = rho a2 and A3 = rho a3 with a2 = [Pa + Pb/T]/T^2 and a3 = rho Pc/T^3, so that
            // A2^2/(A2 - A3) = rho a2^2/(a2 - a3): no 0/0 and no cancellation as the density
            // goes to zero, where A2 ~ rho and A3 ~ rho^2.
            const S a2 = it2 * ctx.eta_fn(ta) + it3 * ctx.eta_fn(tb);
            const S a3 = ctx.times_rho(it3 * ctx.eta_fn(tc));
            // A component declared polar with a zero moment makes both vanish identically; the
            // limit of the term is then 0.
            if (value_of(a2) == 0.0 && value_of(a3) == 0.0) continue;
            total += ctx.times_rho(quotient(a2 * a2, a2 - a3));
        }
        return total;
    }

private:
    template <class C>
    static C constant_c(double v) {
        if constexpr (std::is_same_v<C, double>)
            return v;
        else
            return C::constant(v);
    }

    static double ipow(double x, int e) {
        double r = 1.0;
        for (int i = 0; i < e; ++i) r *= x;
        return r;
    }

    template <int NA, int NB, int NC>
    static MultipoleTerm like_term(int k, const int* idx, const double* omega, const double* mcap,
                                   const double* sigma, const double* epsilon, double c2, int e2, double c3, int e3,
                                   const double (&qa)[3][NA], const double (&qb)[3][NB], const double (&qc)[3][NC]) {
        MultipoleTerm t;
        auto pair_m = [&](int i, int j) { return omega[i] * c2 * omega[j] / ipow(sigma[j] + sigma[i], e2); };
        auto trip_t = [&](int i, int j, int l) {
            return omega[i] * c3 * omega[j] * omega[l] /
                   ipow((sigma[l] + sigma[j]) * (sigma[i] + sigma[j]) * (sigma[l] + sigma[i]), e3);
        };
        auto add_pair = [&](int i, int j, double mult, double eps, double mbar) {
            t.pairs[t.npairs++] = MultipoleTerm::Pair{i, j, mult * pair_m(i, j), eps, JPolynomial::make(qa, NA, mbar),
                                                      JPolynomial::make(qb, NB, mbar)};
        };
        auto add_triplet = [&](int i, int j, int l, double mult, double mbar) {
            t.triplets[t.ntriplets++] =
                MultipoleTerm::Triplet{i, j, l, mult * trip_t(i, j, l), JPolynomial::make(qc, NC, mbar)};
        };
        for (int a = 0; a < k; ++a) {
            const int i = idx[a];
            for (int b = 0; b < a; ++b) {
                const int j = idx[b];
                add_pair(i, j, 2.0, std::sqrt(epsilon[j] * epsilon[i]), std::sqrt(mcap[i] * mcap[j]));
            }
            add_pair(i, i, 1.0, epsilon[i], mcap[i]);
        }
        for (int a = 0; a < k; ++a) {
            const int i = idx[a];
            for (int b = 0; b < a; ++b) {
                const int j = idx[b];
                for (int c = 0; c < b; ++c) {
                    const int l = idx[c];
                    add_triplet(i, j, l, 6.0, std::cbrt(mcap[i] * mcap[j] * mcap[l]));
                }
                add_triplet(i, i, j, 3.0, std::cbrt(mcap[i] * mcap[i] * mcap[j]));
                add_triplet(i, j, j, 3.0, std::cbrt(mcap[i] * mcap[j] * mcap[j]));
            }
            add_triplet(i, i, i, 1.0, mcap[i]);
        }
        return t;
    }

    static MultipoleTerm cross_term(int nd, const int* dip, int nq, const int* quad, const double* omega,
                                    const double* mcap, const double* sigma, const double* epsilon) {
        namespace pc = polar_constants;
        MultipoleTerm t;
        auto sq2 = [](double v) { return v * v; };
        auto t1 = [&](int i, int j, int k) {  // dipoles i, j and quadrupole k
            return omega[i] * sigma[i] * omega[j] * sigma[j] * (omega[k] / sigma[k]) * pc::DQ_T1 /
                   sq2((sigma[i] + sigma[j]) * (sigma[i] + sigma[k]) * (sigma[j] + sigma[k]));
        };
        auto t2 = [&](int i, int j, int k) {  // dipole i, quadrupoles j and k
            return pc::DQ_T2 * omega[i] * sigma[i] * (omega[j] / sigma[j]) * (omega[k] / sigma[k]) /
                   sq2((sigma[i] + sigma[j]) * (sigma[i] + sigma[k]) * (sigma[j] + sigma[k]));
        };
        for (int a = 0; a < nd; ++a) {
            const int i = dip[a];
            for (int b = 0; b < nq; ++b) {
                const int j = quad[b];
                const double mbar = std::sqrt(mcap[i] * mcap[j]);
                const double m_ij = omega[i] * pc::DQ_C2 * omega[j] / ipow(sigma[j] + sigma[i], 5);
                t.pairs[t.npairs++] = MultipoleTerm::Pair{i, j, m_ij, std::sqrt(epsilon[i] * epsilon[j]),
                                                          JPolynomial::make(pc::dq_a, 4, mbar),
                                                          JPolynomial::make(pc::dq_b, 3, mbar)};
            }
        }
        for (int c = 0; c < nq; ++c) {
            const int k = quad[c];
            for (int a = 0; a < nd; ++a) {
                const int i = dip[a];
                for (int b = 0; b < a; ++b) {
                    const int j = dip[b];
                    t.triplets[t.ntriplets++] = MultipoleTerm::Triplet{
                        i, j, k, 2.0 * t1(i, j, k),
                        JPolynomial::make(pc::dq_c, 3, std::cbrt(mcap[i] * mcap[j] * mcap[k]))};
                }
                t.triplets[t.ntriplets++] = MultipoleTerm::Triplet{
                    i, i, k, t1(i, i, k), JPolynomial::make(pc::dq_c, 3, std::cbrt(mcap[i] * mcap[i] * mcap[k]))};
            }
        }
        for (int a = 0; a < nd; ++a) {
            const int i = dip[a];
            for (int b = 0; b < nq; ++b) {
                const int j = quad[b];
                for (int c = 0; c < b; ++c) {
                    const int k = quad[c];
                    t.triplets[t.ntriplets++] = MultipoleTerm::Triplet{
                        i, j, k, 2.0 * t2(i, j, k),
                        JPolynomial::make(pc::dq_c, 3, std::cbrt(mcap[i] * mcap[j] * mcap[k]))};
                }
                t.triplets[t.ntriplets++] = MultipoleTerm::Triplet{
                    i, j, j, t2(i, j, j), JPolynomial::make(pc::dq_c, 3, std::cbrt(mcap[i] * mcap[j] * mcap[j]))};
            }
        }
        return t;
    }

    void add(const MultipoleTerm& t) { sub_[nsub_++] = t; }

    int nsub_ = 0;
    MultipoleTerm sub_[3];
};

}  // namespace qv
