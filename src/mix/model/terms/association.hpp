#pragma once
// Wertheim association of N components, any number of them associating, with
// cross-association. Each associating component carries sites of three kinds: A and B bond with
// each other, C with itself (the schemes 1, 2B, 3B, 4C are counts of these; parameters.hpp).
// Sites of one kind on one molecule are equivalent, so one fraction per kind and component is
// unknown; where every associating component has as many A as B sites (2B, 4C), A and B are
// equivalent too (the system is the same with A and B exchanged), and one fraction per
// component is left. With P_ab = rho x_b Delta_ab, the mass-action law of a site s of component a is
//
//   X_s = 1 / (1 + sum_{t bonding s} n_t P_a,b(t) X_t),
//
// Delta_ab = (kappa sigma^3)_ab (exp(eps_ab/T) - 1) g_ab with g_ab the BMCSL contact value of
// segments of diameter d_a d_b/(d_a + d_b), and the share of a per molecule is
//
//   a_assoc = sum_s x_a(s) n_s (ln X_s - X_s/2 + 1/2).
//
// Cross pairs follow the combining rules eps_ab = (eps_a + eps_b)/2 and
// (kappa sigma^3)_ab = sqrt(kappa_a sigma_a^3 kappa_b sigma_b^3), that is kappa_ab =
// sqrt(kappa_a kappa_b) (sqrt(sigma_a sigma_b)/sigma_ab)^3 of Wolbach and Sandler, unless the
// user gives the pair's own parameters.
//
// A single associating component has the closed forms of the pure fluid (assoc_term.hpp). Else
// the site fractions are solved by Newton's method to rounding, and their derivatives follow
// by the implicit function theorem in the arithmetic of the evaluation: starting from the
// converged values, each step X <- X - J0^-1 F(X), with F evaluated on derivative numbers and J0
// the Jacobian at the solution, makes one more order of derivatives exact.

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/jet.hpp"
#include "core/memo.hpp"
#include "core/state_context.hpp"
#include "mix/arithmetic/lu.hpp"
#include "mix/model/parameters.hpp"
#include "mix/model/workspace.hpp"
#include "model/terms/assoc_term.hpp"
#include "model/terms/mix_hard_chain.hpp"

namespace qv::mix {

// The coefficients of a derivative number (a jet, Grad or Hess: plain records of doubles, the
// value first) as one array.
template <class S>
inline double* coefficients(S& s) {
    if constexpr (std::is_same_v<S, double>)
        return &s;
    else
        return reinterpret_cast<double*>(&s);
}
template <class S>
inline constexpr int coefficient_count = static_cast<int>(sizeof(S) / sizeof(double));

class AssociationTerm {
public:
    // One kind of site of one associating component.
    struct Site {
        int comp;       // the component (0..n-1)
        int local;      // its position among the associating components
        int kind;       // 0 A, 1 B, 2 C, 3 A and B of equal fraction
        double mult;    // sites of this kind per molecule
        double partner; // sites per molecule that a site of the other side bonds with: mult, or
                        // for A and B together the B (= A) sites alone
    };

    AssociationTerm() = default;

    explicit AssociationTerm(const Parameters& p) {
        for (int i = 0; i < p.n; ++i)
            if (p.scheme[static_cast<std::size_t>(i)] != AssocScheme::NoAssoc) comps_.push_back(i);
        na_ = static_cast<int>(comps_.size());
        if (na_ == 0) return;
        bool symmetric = true;
        for (const int i : comps_) {
            const SiteCounts c = site_counts(p.scheme[static_cast<std::size_t>(i)]);
            symmetric = symmetric && c.a == c.b;
        }
        const std::size_t pairs = static_cast<std::size_t>(na_ * na_);
        kappa_sigma3_.assign(pairs, 0.0);
        epsilon_ab_.assign(pairs, 0.0);
        bonds_.assign(pairs, 0);
        for (int a = 0; a < na_; ++a) {
            const int i = comps_[static_cast<std::size_t>(a)];
            const double si = p.sigma[static_cast<std::size_t>(i)];
            const double ki = p.kappa_ab[static_cast<std::size_t>(i)] * (si * si * si);
            const SiteCounts ci = site_counts(p.scheme[static_cast<std::size_t>(i)]);
            if (symmetric && ci.a > 0) {
                sites_.push_back(Site{i, a, 3, static_cast<double>(ci.a + ci.b), static_cast<double>(ci.b)});
            } else {
                if (ci.a > 0) sites_.push_back(Site{i, a, 0, static_cast<double>(ci.a), static_cast<double>(ci.a)});
                if (ci.b > 0) sites_.push_back(Site{i, a, 1, static_cast<double>(ci.b), static_cast<double>(ci.b)});
            }
            if (ci.c > 0) sites_.push_back(Site{i, a, 2, static_cast<double>(ci.c), static_cast<double>(ci.c)});
            for (int b = 0; b < na_; ++b) {
                const int j = comps_[static_cast<std::size_t>(b)];
                const double sj = p.sigma[static_cast<std::size_t>(j)];
                const double kj = p.kappa_ab[static_cast<std::size_t>(j)] * (sj * sj * sj);
                const SiteCounts cj = site_counts(p.scheme[static_cast<std::size_t>(j)]);
                const std::size_t ab = static_cast<std::size_t>(a * na_ + b);
                kappa_sigma3_[ab] = i == j ? ki : std::sqrt(ki * kj);
                epsilon_ab_[ab] = i == j ? p.epsilon_ab[static_cast<std::size_t>(i)]
                                         : 0.5 * (p.epsilon_ab[static_cast<std::size_t>(i)] +
                                                  p.epsilon_ab[static_cast<std::size_t>(j)]);
                bonds_[ab] = (ci.a > 0 && cj.b > 0) || (ci.b > 0 && cj.a > 0) || (ci.c > 0 && cj.c > 0);
            }
        }
        for (const CrossAssociation& c : p.cross) {
            const int a = local_of(c.i), b = local_of(c.j);
            if (a < 0 || b < 0) continue;
            const double s3 = p.sigma_ij3(c.i, c.j);
            for (const std::size_t ab : {static_cast<std::size_t>(a * na_ + b), static_cast<std::size_t>(b * na_ + a)}) {
                kappa_sigma3_[ab] = c.kappa_ab * s3;
                epsilon_ab_[ab] = c.epsilon_ab;
            }
        }
        if (na_ == 1) single_.scheme = p.scheme[static_cast<std::size_t>(comps_[0])];
        const std::size_t ns = sites_.size();
        jacobian_.assign(ns * ns, 0.0);
        strength_.assign(ns * ns, 0.0);
        pivots_.assign(ns, 0);
        x_.assign(ns, 1.0);
        step_.assign(ns, 0.0);
        boltzmann_.assign(pairs, BoltzmannFactor{});
        pair_diameter_.assign(pairs, Diameter3{});
    }

    bool on() const { return na_ > 0; }
    int associating() const { return na_; }
    int site_count() const { return static_cast<int>(sites_.size()); }
    int component(int a) const { return comps_[static_cast<std::size_t>(a)]; }
    const std::vector<Site>& sites() const { return sites_; }

    // Derivative numbers the general solution takes from the arena, per evaluation.
    static std::size_t arena_numbers(int associating, int sites) {
        return static_cast<std::size_t>(associating * associating + 3 * sites);
    }

    // The contact diameter of a pair with its scaled temperature derivatives.
    struct Diameter3 {
        double v = 0.0, v_t = 0.0, v_tt = 0.0;
    };

    // Brings the temperature-dependent pair data to T: the Boltzmann factors exp(eps_ab/T) - 1
    // and the diameters d_a d_b/(d_a + d_b) (stored doubled, the diameter of the like pair),
    // from the components' diameters d, T d' and T^2 d''.
    void set_temperature(double T, const double* d, const double* d_t, const double* d_tt) {
        if (T == temperature_) return;
        for (int a = 0; a < na_; ++a) {
            const int i = comps_[static_cast<std::size_t>(a)];
            for (int b = 0; b < na_; ++b) {
                const int j = comps_[static_cast<std::size_t>(b)];
                const std::size_t ab = static_cast<std::size_t>(a * na_ + b);
                const double tau = epsilon_ab_[ab] / T;
                const double em1 = std::expm1(tau);
                const double E = em1 + 1.0;
                boltzmann_[ab] = BoltzmannFactor{em1, -tau * E, tau * (tau + 2.0) * E};
                if (i == j) {
                    pair_diameter_[ab] = Diameter3{d[i], d_t[i], d_tt[i]};
                    continue;
                }
                // R = P/Q with P = d_i d_j, Q = d_i + d_j; the product rule holds for the scaled
                // derivatives T f' and T^2 f'' as for plain ones.
                const double P = d[i] * d[j], P1 = d_t[i] * d[j] + d[i] * d_t[j];
                const double P2 = d_tt[i] * d[j] + 2.0 * d_t[i] * d_t[j] + d[i] * d_tt[j];
                const double Q = d[i] + d[j], Q1 = d_t[i] + d_t[j], Q2 = d_tt[i] + d_tt[j];
                const double R = P / Q;
                const double R1 = (P1 - R * Q1) / Q;
                const double R2 = (P2 - 2.0 * R1 * Q1 - R * Q2) / Q;
                pair_diameter_[ab] = Diameter3{2.0 * R, 2.0 * R1, 2.0 * R2};
            }
        }
        temperature_ = T;
    }
    void forget_temperature() { temperature_ = std::numeric_limits<double>::quiet_NaN(); }

    // The share of a per molecule. `x(i)` is the mole fraction of component i as a function of
    // the variables; s2 = zeta2/rho likewise. set_temperature(T) must have run.
    template <class S, class F, class X>
    S share(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& s2, X&& x, Arena& arena) {
        if (na_ == 1) {
            const auto xa = x(comps_[0]);
            const S strength = ctx.times_rho(((xa * kappa_sigma3_[0]) * boltzmann(ctx, 0)) * contact(ctx, ip, s2, 0));
            return xa * site_sum(single_, strength, ctx.wants_value());
        }
        return general_share(ctx, ip, s2, x, arena);
    }

    // The converged site fractions of the last general evaluation (for tests and diagnostics).
    const std::vector<double>& site_fractions() const { return x_; }

private:
    int local_of(int comp) const {
        for (int a = 0; a < na_; ++a)
            if (comps_[static_cast<std::size_t>(a)] == comp) return a;
        return -1;
    }
    bool bonds(const Site& s, const Site& t) const {
        if (!bonds_[static_cast<std::size_t>(s.local * na_ + t.local)]) return false;
        return (s.kind == 0 && t.kind == 1) || (s.kind == 1 && t.kind == 0) || (s.kind == 2 && t.kind == 2) ||
               (s.kind == 3 && t.kind == 3);
    }

    template <class S>
    typename Ctx<S>::Factor boltzmann(const Ctx<S>& ctx, std::size_t ab) const {
        const BoltzmannFactor& b = boltzmann_[ab];
        return ctx.factor(b.v, b.v_t, b.v_tt);
    }
    template <class S, class F>
    S contact(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& s2, std::size_t ab) const {
        const Diameter3& d = pair_diameter_[ab];
        return bmcsl_contact(ctx, ip, ctx.factor(d.v, d.v_t, d.v_tt) * s2);
    }

    // The site fractions at the value of the state by Newton's method on
    // F_s = 1/X_s - 1 - sum_t K_st X_t. A step that would leave (0, 1] is replaced by
    // one of successive substitution, X_s <- 1/(1 + sum_t K_st X_t), which stays inside. On
    // return the LU factors of the Jacobian at the solution are held for the derivatives.
    bool solve_values(int ns) {
        double* X = x_.data();
        double* dx = step_.data();
        const double* K = strength_.data();
        // Start from the fractions each site would have if every site it bonds with had its own
        // fraction: the closed form of one self-associating site, exact for a pure 2B fluid and
        // close for any mixture, inside (0, 1].
        for (int s = 0; s < ns; ++s) {
            double sum = 0.0;
            for (int t = 0; t < ns; ++t) sum += K[s * ns + t];
            X[s] = 2.0 / (1.0 + std::sqrt(1.0 + 4.0 * sum));
        }
        // Newton converges quadratically: once a step changes the fractions by less than this,
        // one more step leaves them at rounding.
        constexpr double CLOSE = 1e-10;
        bool last = false;
        for (int iteration = 0; iteration < 200; ++iteration) {
            jacobian_at(ns);
            for (int s = 0; s < ns; ++s) {
                double sum = 0.0;
                for (int t = 0; t < ns; ++t) sum += K[s * ns + t] * X[t];
                dx[s] = -(1.0 / X[s] - 1.0 - sum);
            }
            bool newton = lu_factor(jacobian_.data(), pivots_.data(), ns);
            if (newton) {
                lu_solve(jacobian_.data(), pivots_.data(), ns, dx);
                // The solution lies in (0, 1]; beyond 1 only by rounding.
                for (int s = 0; s < ns; ++s)
                    if (!(X[s] + dx[s] > 0.0 && X[s] + dx[s] <= 1.0 + 1e-12)) newton = false;
            }
            double change = 0.0;
            if (newton) {
                for (int s = 0; s < ns; ++s) {
                    change = std::fmax(change, std::fabs(dx[s]) / X[s]);
                    X[s] += dx[s];
                }
            } else {
                for (int s = 0; s < ns; ++s) {
                    double sum = 0.0;
                    for (int t = 0; t < ns; ++t) sum += K[s * ns + t] * X[t];
                    dx[s] = 1.0 / (1.0 + sum);
                }
                for (int s = 0; s < ns; ++s) {
                    change = std::fmax(change, std::fabs(dx[s] - X[s]) / X[s]);
                    X[s] = dx[s];
                }
                last = false;
            }
            if (!(change == change)) return false;
            if (last) break;
            if (newton && change < CLOSE) last = true;
        }
        // The factors of the last step's Jacobian stay for the derivatives: it was taken where the
        // fractions were already within rounding squared of the solution.
        return last;
    }

    void jacobian_at(int ns) {
        const double* X = x_.data();
        for (int s = 0; s < ns; ++s)
            for (int t = 0; t < ns; ++t)
                jacobian_[static_cast<std::size_t>(s * ns + t)] =
                    -strength_[static_cast<std::size_t>(s * ns + t)] - (s == t ? 1.0 / (X[s] * X[s]) : 0.0);
    }

    template <class S, class F, class X>
    S general_share(const Ctx<S>& ctx, const InversePowers<S>& ip, const F& s2, X&& x, Arena& arena) {
        const int ns = static_cast<int>(sites_.size());
        const Arena::Scope scope(arena);
        S* P = arena.take<S>(static_cast<std::size_t>(na_ * na_));
        S* Xs = arena.take<S>(static_cast<std::size_t>(ns));
        S* Fs = arena.take<S>(static_cast<std::size_t>(ns));
        S* W = arena.take<S>(static_cast<std::size_t>(ns));
        if (!P || !Xs || !Fs || !W) return constant_of<S>(std::numeric_limits<double>::quiet_NaN());
        // P_ab = rho x_b Delta_ab for the bonding pairs.
        for (int a = 0; a < na_; ++a)
            for (int b = 0; b < na_; ++b) {
                const std::size_t ab = static_cast<std::size_t>(a * na_ + b);
                if (!bonds_[ab]) continue;
                const auto xb = x(comps_[static_cast<std::size_t>(b)]);
                P[ab] = ctx.times_rho(((xb * kappa_sigma3_[ab]) * boltzmann(ctx, ab)) * contact(ctx, ip, s2, ab));
            }
        for (int s = 0; s < ns; ++s)
            for (int t = 0; t < ns; ++t) {
                const Site& a = sites_[static_cast<std::size_t>(s)];
                const Site& b = sites_[static_cast<std::size_t>(t)];
                strength_[static_cast<std::size_t>(s * ns + t)] =
                    bonds(a, b) ? b.partner * value_of(P[a.local * na_ + b.local]) : 0.0;
            }
        if (!solve_values(ns)) return constant_of<S>(std::numeric_limits<double>::quiet_NaN());

        constexpr int K = order_of<S>;
        constexpr int nc = coefficient_count<S>;
        for (int s = 0; s < ns; ++s) Xs[s] = constant_of<S>(x_[static_cast<std::size_t>(s)]);
        double* column = step_.data();
        for (int round = 0; round < K; ++round) {
            for (int s = 0; s < ns; ++s) {
                const Site& a = sites_[static_cast<std::size_t>(s)];
                S sum = constant_of<S>(0.0);
                for (int t = 0; t < ns; ++t) {
                    const Site& b = sites_[static_cast<std::size_t>(t)];
                    if (!bonds(a, b)) continue;
                    sum += (b.partner * P[a.local * na_ + b.local]) * Xs[t];
                }
                W[s] = sum;
            }
            for (int s = 0; s < ns; ++s) Fs[s] = inv(Xs[s]) - 1.0 - W[s];
            for (int c = 0; c < nc; ++c) {
                for (int s = 0; s < ns; ++s) column[s] = coefficients(Fs[s])[c];
                lu_solve(jacobian_.data(), pivots_.data(), ns, column);
                for (int s = 0; s < ns; ++s) coefficients(Xs[s])[c] -= column[s];
            }
        }
        S a = constant_of<S>(0.0);
        for (int s = 0; s < ns; ++s) {
            const Site& site = sites_[static_cast<std::size_t>(s)];
            double t[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
            add_site_taylor<K>(value_of(Xs[s]), 1.0, site.mult, t, ctx.wants_value());
            a += x(site.comp) * compose(Xs[s], t);
        }
        return a;
    }

    std::vector<int> comps_;
    int na_ = 0;
    std::vector<double> kappa_sigma3_, epsilon_ab_;  // na x na, Å³ and K
    std::vector<char> bonds_;                        // na x na: some site of a bonds some site of b
    std::vector<Site> sites_;
    SchemeSites single_;
    // Scratch of the value solve, sized for the sites.
    std::vector<double> jacobian_, strength_, x_, step_;
    std::vector<int> pivots_;
    double temperature_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<BoltzmannFactor> boltzmann_;
    std::vector<Diameter3> pair_diameter_;
};

}  // namespace qv::mix
