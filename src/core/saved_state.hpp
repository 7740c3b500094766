#pragma once
// Checks shared by the models' load_state: a pickled state is a list of numbers that anyone can
// edit, and a model loads it only if its own methods could have produced it.

#include <cmath>

namespace qv::saved_state {

// The same number, NaN counting as equal to NaN (a setter stores a NaN argument as it is).
inline bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A stored bool: exactly 0 or 1.
inline bool is_flag(double v) { return v == 0.0 || v == 1.0; }

// A stored 32-bit integer: integral and in range (NaN is neither).
inline bool is_int32(double v) { return v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v); }

}  // namespace qv::saved_state
