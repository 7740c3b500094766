#pragma once
// The check every two-phase answer passes before it is returned: the fugacity of every
// component equal in both phases (each phase in its root of lower Gibbs energy), two distinct
// phases (not the trivial solution x = y at one density), and no phase split of lower Gibbs
// energy: the tangent plane the two phases share lies below the Gibbs energy surface
// everywhere (the stability test of one phase tests both, since the plane is common to them).

#include <cmath>

#include "core/eos_error.hpp"
#include "mix/equilibria/phase_state.hpp"
#include "mix/equilibria/stability.hpp"

namespace qv::mix {

// The two phases' densities (mol/m3) in rho_x, rho_y, from the check's own evaluations.
template <FugacityModel M>
Status verify_two_phase(M& model, double T, double p, const double* x, const double* y, const PureEstimates& est,
                        double& rho_x, double& rho_y) {
    const int n = model.components();
    PhaseValues a, b;
    if (!evaluate(model, T, p, x, Root::stable, a) || !evaluate(model, T, p, y, Root::stable, b))
        return Failure::internal("no density root of a phase at the answer");
    for (int i = 0; i < n; ++i) {
        if (x[i] == 0.0 && y[i] == 0.0) continue;
        if (!(x[i] > 0.0 && y[i] > 0.0)) return Failure::internal("a component is present in one phase only");
        const double r = (std::log(x[i]) + a.ln_phi[i]) - (std::log(y[i]) + b.ln_phi[i]);
        if (!(std::fabs(r) <= ACCEPT_TOLERANCE))
            return Failure::internal(
                "the fugacities of the two phases differ in their roots of lower Gibbs energy (no convergence, or a "
                "phase converged in a metastable root)");
    }
    if (!distinct_phases(x, a.rho, y, b.rho, n))
        return Failure::internal("the two phases are the same (the trivial solution)");
    const Result<Stability> s = stability(model, T, p, x, est, false, y, b.rho);
    if (!s) return s.failure();
    if (!s.value().stable)
        return Failure::internal("the phases are unstable: the tangent-plane test finds a split of lower Gibbs energy");
    rho_x = a.rho;
    rho_y = b.rho;
    return success();
}

}  // namespace qv::mix
