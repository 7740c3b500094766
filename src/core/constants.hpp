#pragma once

namespace qv {

// Molar gas constant, J/(mol K).
inline constexpr double R_GAS = 8.314462618;
// Number density in 1/Å³ of one mol/m³.
inline constexpr double MOL_M3_TO_NUM = 6.02214076e-7;
// R_GAS / MOL_M3_TO_NUM in double precision: p = K_PRESSURE T rho (1 + t0d1), Pa with rho in 1/Å³.
inline constexpr double K_PRESSURE = 13806489.99974554;

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double PI_6 = 0.5235987755982989;
inline constexpr double PI_3 = 1.0471975511965979;
inline constexpr double PI_2 = 1.5707963267948966;

// Boltzmann constant in J/K, and 1 D² = 1e-19 J Å³ (1 D² Å² = 1e-19 J Å⁵).
inline constexpr double K_BOLTZMANN = 1.380649e-23;
inline constexpr double DEBYE2_TO_J_A3 = 1e-19;

// Packing fraction of the closest packing of equal spheres, pi/sqrt(18) to four digits: no
// phase lies beyond it.
inline constexpr double CLOSE_PACKING_ETA = 0.7405;

}  // namespace qv
