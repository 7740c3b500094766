#pragma once
// Shortest round-trip decimal forms of a double, for the printed diagnostic lines.

#include <string>

namespace qv {

// Plain positional notation, no exponent: 298.15, 100000, 0.0000001, -0. "NaN", "inf", "-inf".
std::string format_plain(double v);

// Scientific notation with a bare exponent: 1.2345e3, -2.5e-7, 1e0, 0e0. "NaN", "inf", "-inf".
std::string format_sci(double v);

}  // namespace qv
