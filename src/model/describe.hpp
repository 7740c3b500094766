/*
 * Builds the one-line text repr() shows for a fluid: the constructor parameters in shortest
 * round-trip form, then each term switched on. Both describe overloads start from
 * constructor_args() and append association before polar terms. The mixture overload uses a join
 * lambda so the first appended term opens with " with " and later ones with ", ".
 */
#pragma once
// A one-line description of a fluid for repr(): its parameters and the terms switched on.

#include <charconv>
#include <string>

#include "model/pc_saft_mix2.hpp"
#include "model/pc_saft_pure.hpp"

namespace qv {

// Shortest round-trip form, as Python's repr of a float.
inline std::string short_number(double v) {
    // 64 bytes is more than the shortest form of any double needs, so r.ptr marks the end of the
    // written digits.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

inline const char* scheme_name(AssocScheme s) {
    switch (s) {
        case AssocScheme::One: return "1";
        case AssocScheme::TwoB: return "2B";
        case AssocScheme::ThreeB: return "3B";
        case AssocScheme::FourC: return "4C";
        // NoAssoc leaves the switch and falls through to "none", as does any value outside the
        // listed enumerators.
        case AssocScheme::NoAssoc: break;
    }
    return "none";
}

template <class Sites, bool HasPolar, class Flavor>
std::string describe(const PureModel<Sites, HasPolar, Flavor>& f, const char* name) {
    const auto a = f.constructor_args();
    std::string s = std::string(name) + "(m=" + short_number(a[0]) + ", sigma=" + short_number(a[1]) +
                    ", epsilon=" + short_number(a[2]) + ")";
    const auto& assoc = f.assoc();
    if (assoc.on()) {
        // Models with YglSites describe association by b_assoc rather than by a site scheme.
        if constexpr (std::is_same_v<Sites, YglSites>)
            s += " with association b_assoc=" + short_number(assoc.sites.b);
        else
            s += std::string(" with ") + scheme_name(assoc.sites.scheme) + " association";
        s += " (kappa_AB=" + short_number(f.assoc_kappa_ab()) + ", epsilon_AB=" + short_number(assoc.epsilon_ab);
        // Only the Gly flavour carries contact-value factors, so only it prints c0, c1 and c2.
        if constexpr (std::is_same_v<Flavor, GlyAssocFlavor>)
            s += ", c0=" + short_number(assoc.contact.c0) + ", c1=" + short_number(assoc.contact.c1) +
                 ", c2=" + short_number(assoc.contact.c2);
        s += ")";
    }
    // "," continues the association text already written, while " with" starts the term list.
    // Polar types other than 2 and 4 print nothing.
    if (f.polar_type() == 2) s += std::string(assoc.on() ? "," : " with") + " dipole u=" + short_number(f.polar_moment()) + " D";
    if (f.polar_type() == 4)
        s += std::string(assoc.on() ? "," : " with") + " quadrupole Q=" + short_number(f.polar_moment()) + " D Å";
    return s;
}

template <class Traits>
std::string describe(const MixModel<Traits>& f, const char* name) {
    // kij is printed from current_kij() rather than the constructed value in the tuple, so a later
    // set_kij shows.
    const auto [x, m, sigma, epsilon, kij] = f.constructor_args();
    auto pair = [](const Pair2& p) { return "[" + short_number(p[0]) + ", " + short_number(p[1]) + "]"; };
    std::string s = std::string(name) + "(x=" + pair(x) + ", m=" + pair(m) + ", sigma=" + pair(sigma) +
                    ", epsilon=" + pair(epsilon) + ", kij=" + short_number(f.current_kij()) + ")";
    bool first = true;
    auto join = [&] {
        const char* sep = first ? " with " : ", ";
        first = false;
        return std::string(sep);
    };
    const MixAssoc& a = f.mixture_assoc();
    if (a.on) {
        // The index is 0-based, so adding 1 prints component 1 or 2.
        s += join() + scheme_name(a.sites.scheme) + " association of component " + std::to_string(a.index + 1) +
             " (kappa_AB=" + short_number(a.kappa_ab) + ", epsilon_AB=" + short_number(a.epsilon_ab);
        // The factors are printed only when one differs from 1, the value the non-Gly setters
        // leave.
        if (a.c0 != 1.0 || a.c1 != 1.0 || a.c2 != 1.0)
            s += ", c0=" + short_number(a.c0) + ", c1=" + short_number(a.c1) + ", c2=" + short_number(a.c2);
        s += ")";
    }
    if (f.has_polar()) {
        s += join() + "polar term p=" + pair(f.polar_moments()) + " n=[" + std::to_string(f.polar_types()[0]) + ", " +
             std::to_string(f.polar_types()[1]) + "]";
    }
    return s;
}

}  // namespace qv
