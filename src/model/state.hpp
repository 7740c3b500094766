#pragma once

namespace qv {

// Molecular parameters of one pure fluid, fixed at construction.
struct ModelParams {
    double m;        // segment number
    double sigma3;   // segment diameter cubed, Å³
    double epsilon;  // dispersion energy eps/k, K
};

// The settled state of a pure fluid object. Only the settling operations write it.
struct FluidState {
    double temp = 1.0;
    double rho_num = 1.0;    // single-phase number density, 1/Å³
    double rho_v_num = 0.0;  // saturated vapour, 1/Å³
    double rho_l_num = 0.0;  // saturated liquid, 1/Å³
    bool single_phase = true;
};

// The critical point as the near-critical saturation needs it, found once per model: T_c and
// rho_c with dp/drho = d2p/drho2 = 0 to rounding, and the two derivatives that set the width
// of the coexistence curve next to it, T dp2/drhodT and d3p/drho3. `known` says it was looked
// for, `found` that it exists.
struct CriticalMemo {
    bool known = false;
    bool found = false;
    double temp = 0.0, rho_num = 0.0;
    double p_rho_t = 0.0;  // T d2p/(drho dT), Pa Å³
    double p_rho3 = 0.0;   // d3p/drho3, Pa Å⁹
};

}  // namespace qv
