#pragma once
// Memo of the summed members at the last states, one slot per jet shape. The named members use
// three of them: a small density jet (what a Newton step needs), a deeper density jet and the
// full jet with the temperature members. A solver may also ask for any listed shape itself, so
// that each step evaluates the members it uses and no more: the spinodal search t0d1..t0d3, the
// critical-point walk the density and first temperature rows. A request is served from any slot
// that holds its coefficients at that exact (T, rho), or fills its own slot; a NaN never matches.
// Every shape gives the same value for a coefficient it holds, so where a member comes from
// never shows in the result.

#include <limits>
#include <tuple>
#include <type_traits>

namespace qv {

namespace member_cache_detail {
// D holds every coefficient of J.
template <class D, class J>
inline constexpr bool holds = D::n0 >= J::n0 && D::n1 >= J::n1 && D::n2 >= J::n2;

template <class J, class D>
inline J restrict_to(const D& d) {
    J r;
    for (int y = 0; y <= J::n0; ++y) r.c[y] = d.c[y];
    for (int y = 0; y <= J::n1; ++y) r.c[J::off(1) + y] = d.c[D::off(1) + y];
    for (int y = 0; y <= J::n2; ++y) r.c[J::off(2) + y] = d.c[D::off(2) + y];
    return r;
}
}  // namespace member_cache_detail

template <class Small, class Large, class Full, class... Extra>
class MemberCache {
public:
    template <class Model>
    double member(Model& model, int x, int y, double T, double rho) {
        if (x == 0 && y <= Small::n0) return get<Small>(model, T, rho).scaled(0, y);
        if (x == 0 && y <= Large::n0) return get<Large>(model, T, rho).scaled(0, y);
        return get<Full>(model, T, rho).scaled(x, y);
    }

    // The members of shape J at (T, rho).
    template <class J, class Model>
    J get(Model& model, double T, double rho) {
        Slot<J>& own = std::get<Slot<J>>(slots_);
        if (own.hit(T, rho)) return own.jet;
        J r;
        if (std::apply([&](const auto&... s) { return (from_deeper(s, T, rho, r) || ...); }, slots_)) return r;
        own.jet = model.template residual<J>(T, rho);
        own.T = T;
        own.rho = rho;
        return own.jet;
    }

    void clear() {
        std::apply([](auto&... s) { (s.clear(), ...); }, slots_);
    }

private:
    template <class J>
    struct Slot {
        using Jet = J;
        double T = std::numeric_limits<double>::quiet_NaN();
        double rho = std::numeric_limits<double>::quiet_NaN();
        J jet;
        bool hit(double t, double r) const { return t == T && r == rho; }
        void clear() { T = rho = std::numeric_limits<double>::quiet_NaN(); }
    };

    template <class D, class J>
    static bool from_deeper(const Slot<D>& s, double T, double rho, J& out) {
        if constexpr (!std::is_same_v<D, J> && member_cache_detail::holds<D, J>) {
            if (s.hit(T, rho)) {
                out = member_cache_detail::restrict_to<J>(s.jet);
                return true;
            }
        }
        return false;
    }

    std::tuple<Slot<Small>, Slot<Large>, Slot<Full>, Slot<Extra>...> slots_;
};

}  // namespace qv
