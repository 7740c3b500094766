#pragma once
// What the N-component equilibrium algorithms (stability, flash, bubble and dew points) ask of a
// mixture model: the fugacity coefficients of one phase at temperature, pressure and
// composition, with the derivatives their Newton steps need. The algorithms are written against
// this concept only, so they know nothing of how a model sums its contributions.

#include <concepts>
#include <cstdint>

#include "core/eos_error.hpp"

namespace qv::mix {

// Which density root of p(T, rho, x) = p a phase takes: the densest (liquid), the lightest
// (vapour), or the one of lower Gibbs energy of the two (stable). Where only one root exists
// every request gives it. A stability test asks for the stable root of each trial phase (a
// trial's distance is least there), and asking for it costs no search for a root that may not
// exist: the two solves from the fixed starts decide.
enum class Root : std::uint8_t { liquid, vapour, stable };

// One phase at (T, p, x). The model writes through every non-null pointer; a null pointer asks
// for nothing there, so a caller pays only for the derivatives it uses.
struct PhaseRequest {
    double T;          // K
    double p;          // Pa
    const double* x;   // N mole fractions, non-negative, summing to 1 (a zero fraction gives the
                       // infinitely dilute ln phi of that component)
    Root root;
    // mol/m^3; where positive, the root is first sought from this density: the branch of the
    // phase in the previous step of an iteration, a few Newton steps away. Only where that
    // solve fails or moves far (another branch) does the request fall back to `root`.
    double guess = 0.0;
};

struct PhaseOutputs {
    double* ln_phi = nullptr;       // N: ln of the fugacity coefficients
    double* d_ln_phi_dn = nullptr;  // N x N, row-major: d ln phi_i / d n_j at constant T and p,
                                    // for a phase of 1 mol in total (n_j = x_j); symmetric
    double* d_ln_phi_dT = nullptr;  // N, 1/K, at constant p and x
    double* d_ln_phi_dp = nullptr;  // N, 1/Pa, at constant T and x
};

// The molar density of the root the model settled on, mol/m^3, or the failure that stopped it
// (no density root found). The density tells the algorithms whether two phases are distinct.
template <class M>
concept FugacityModel = requires(M& model, const PhaseRequest& request, const PhaseOutputs& out) {
    { model.components() } -> std::same_as<int>;
    { model.phase(request, out) } -> std::same_as<Result<double>>;
};

}  // namespace qv::mix
