#pragma once
// The critical point and acentric factor of each component as its own pure fluid, for Wilson's
// K-factors. Each component is a model of one component with its own parameters (all of its
// terms: association, multipoles); its critical point is where dp/drho and d2p/drho2 vanish
// (the walk of the pure solvers), and omega = -log10(p_sat(0.7 Tc)/pc) - 1 from its vapour
// pressure at 0.7 Tc. These are estimates for starting values only: every answer is converged
// on the full model afterwards.
//
// The searches poll the host's interrupt check, so they run on the thread that holds the
// interpreter (once per mixture object, before any batch copies the model).

#include <cmath>

#include "mix/equilibria/phase_state.hpp"
#include "mix/model/mixture.hpp"
#include "solvers/density_solver.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv::mix {

inline Parameters component_parameters(const Parameters& all, int i) {
    const std::size_t u = static_cast<std::size_t>(i);
    Parameters q;
    q.n = 1;
    q.m = {all.m[u]};
    q.sigma = {all.sigma[u]};
    q.epsilon = {all.epsilon[u]};
    q.kij = {0.0};
    q.scheme = {all.scheme[u]};
    q.kappa_ab = {all.kappa_ab[u]};
    q.epsilon_ab = {all.epsilon_ab[u]};
    q.dipole = {all.dipole[u]};
    q.quadrupole = {all.quadrupole[u]};
    return q;
}

inline PureEstimates pure_estimates(const Parameters& all) {
    PureEstimates e;
    for (int i = 0; i < all.n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        Mixture pure(component_parameters(all, i));
        const CriticalWalk walk = critical_walk(pure);
        double Tc = 0.0, pc = 0.0, omega = 0.0;
        if (walk.converged && walk.temp > 0.0) {
            Tc = walk.temp;
            pc = pressure(pure, Tc, walk.rho_num);
            if (saturation_search(pure, 0.7 * Tc)) {
                const double ps = pressure(pure, 0.7 * Tc, pure.state.rho_v_num);
                if (ps > 0.0 && pc > 0.0) omega = -std::log10(ps / pc) - 1.0;
            }
        }
        if (!(Tc > 0.0 && pc > 0.0 && std::isfinite(omega))) {
            // Corresponding states of the segment fluid, a rough stand-in: Tc of a chain rises
            // with its length; pc from the segment volume.
            const double m = all.m[u], s = all.sigma[u], eps = all.epsilon[u];
            Tc = eps * (1.3 + 0.6 * std::log(m));
            pc = 0.13 * 1.380649e-23 * eps / (s * s * s * 1e-30) / std::sqrt(m);
            omega = 0.1 * (m - 1.0);
        }
        e.Tc[i] = Tc;
        e.pc[i] = pc;
        e.omega[i] = omega;
    }
    e.ready = true;
    return e;
}

}  // namespace qv::mix
