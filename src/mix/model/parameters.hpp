#pragma once
// The molecular parameters of an N-component mixture, as the Python layer hands them over
// after checking them, and the combining rules that turn them into pair parameters.

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/terms/assoc_term.hpp"

namespace qv::mix {

// The partial-density derivatives carry the temperature as one more variable in a capacity of
// at most 32 (see Hess), which bounds the number of components.
inline constexpr int kMaxComponents = 31;

// Explicit association parameters of one pair of associating components, in place of the
// combining rules: kappa_AB (with sigma_ij = (sigma_i + sigma_j)/2) and eps_AB/k in K.
struct CrossAssociation {
    int i = 0, j = 0;
    double kappa_ab = 0.0;
    double epsilon_ab = 0.0;
};

// Aly-Lee ideal-gas heat capacity of one component,
// cp0 = B + C [(D/T)/sinh(D/T)]^2 + E [(F/T)/cosh(F/T)]^2, B, C, E in J/(mol K), D, F in K.
struct AlyLee {
    double B = 0.0, C = 0.0, D = 0.0, E = 0.0, F = 0.0;
};

struct Parameters {
    int n = 0;
    std::vector<double> m, sigma, epsilon;  // segment number, Å, K
    std::vector<double> kij;                // n x n, symmetric, zero diagonal
    // Association per component (NoAssoc where it has none); kappa_AB, eps_AB/k in K.
    std::vector<AssocScheme> scheme;
    std::vector<double> kappa_ab, epsilon_ab;
    std::vector<CrossAssociation> cross;
    // Multipole moments: dipole in D, quadrupole in D Å; 0 where a component has none.
    std::vector<double> dipole, quadrupole;
    // Optional: molar masses in kg/mol (speed of sound) and ideal-gas heat capacities (total
    // caloric properties); empty when not given, else one per component.
    std::vector<double> molar_mass;
    std::vector<AlyLee> ideal_gas_cp;

    bool has_molar_mass() const { return !molar_mass.empty(); }
    bool has_ideal_gas_cp() const { return !ideal_gas_cp.empty(); }

    // Berthelot-Lorentz: sigma_ij = (sigma_i + sigma_j)/2, eps_ij = sqrt(eps_i eps_j)(1 - k_ij).
    double sigma_ij3(int i, int j) const {
        const double s = sigma[i] + sigma[j];
        return s * s * s * 0.125;
    }
    double epsilon_ij(int i, int j) const {
        return std::sqrt(epsilon[i] * epsilon[j]) * (1.0 - kij[static_cast<std::size_t>(i * n + j)]);
    }
};

// The numbers of sites of the two kinds that bond with each other (A with B) and of the kind
// that bonds with itself (C), per scheme: 1 is one self-bonding site; 2B one A and one B; 3B
// two A and one B (the two sites of equal fraction and the third); 4C two A and two B.
struct SiteCounts {
    int a = 0, b = 0, c = 0;
};

inline SiteCounts site_counts(AssocScheme s) {
    switch (s) {
        case AssocScheme::One: return {0, 0, 1};
        case AssocScheme::TwoB: return {1, 1, 0};
        case AssocScheme::ThreeB: return {2, 1, 0};
        case AssocScheme::FourC: return {2, 2, 0};
        case AssocScheme::NoAssoc: break;
    }
    return {};
}

}  // namespace qv::mix
