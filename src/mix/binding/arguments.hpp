#pragma once
// Arguments of the companion's native methods: matched by position or keyword, converted and
// checked in one place, so that every method refuses bad input with the same kind of message,
// a ValueError that names the argument (a TypeError for a value of the wrong type).

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "binding/python.hpp"
#include "mix/properties/density.hpp"

namespace qv::mix::py {

using qv::py::Ref;

// Mole fractions must sum to 1 within this; they are then divided by their sum.
inline constexpr double FRACTION_SUM_TOLERANCE = 1e-9;

// The arguments of one call, matched to the method's parameter names. Parameters after the
// required ones are optional (absent: nullptr); those after `positional` only by keyword.
class Arguments {
public:
    Arguments(const char* function, std::initializer_list<const char*> names, int required, PyObject* const* args,
              Py_ssize_t nargs, PyObject* kwnames, int positional = -1);
    explicit operator bool() const { return ok_; }
    PyObject* get(int k) const { return values_[static_cast<std::size_t>(k)]; }
    const char* name(int k) const { return names_[static_cast<std::size_t>(k)]; }

    // Parameters a method may have; a call costs no allocation.
    static constexpr std::size_t MAX_PARAMETERS = 12;

    // Converters: false with a Python exception set.
    bool real(int k, double& out) const;                 // any finite float
    bool temperature(int k, double& out) const;          // K, finite and positive
    bool positive(int k, double& out) const;             // finite and positive (a pressure)
    bool non_negative(int k, double& out) const;         // finite and >= 0 (a density)
    bool fractions(int k, int n, double* out) const;     // n mole fractions, normalised
    bool phase(int k, Phase& out, Phase fallback) const; // "liquid" | "vapour" | "stable"
    bool threads(int k, int& out) const;                 // None or a positive int

private:
    const char* function_;
    std::array<const char*, MAX_PARAMETERS> names_{};
    std::array<PyObject*, MAX_PARAMETERS> values_{};
    std::size_t count_ = 0;
    bool ok_ = false;
};

// ValueError("<name>: <message>").
void value_error(const char* name, const std::string& message);

// Checks n mole fractions: finite, non-negative, summing to 1 within the tolerance; divides
// them by their sum. `name` and `row` (or -1) go into the message.
bool check_fractions(const char* name, double* x, int n, long row = -1);

// The shortest text of a float that reads back as it (repr of a Python float).
std::string show(double v);

}  // namespace qv::mix::py
