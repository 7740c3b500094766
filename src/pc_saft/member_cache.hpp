#pragma once
// Memo of the summed members at the last state, one slot per jet shape. The named members use
// three of them: a small density jet (what a Newton step needs), a deeper density jet and the
// full jet with the temperature members. A solver may also ask for any listed shape itself, so
// that each step evaluates the members it uses and no more: the spinodal search t0d1..t0d3, the
// critical-point walk the density and first temperature rows. A request at the last state is
// served from any slot filled there that holds its coefficients; a request at another state
// empties every slot. Every shape gives the same value for a coefficient it holds, so where a
// member comes from never shows in the result. A NaN state never matches, so it always
// recomputes.
//
// Apart from these, two entries keep the members at the fixed starts of Newton solves (the
// vapour and the liquid start): a search that solves again and again at one temperature begins
// every solve with the same evaluation.

#include <cstddef>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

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

template <class J, class First, class... Rest>
constexpr int index_of() {
    if constexpr (std::is_same_v<J, First>)
        return 0;
    else
        return 1 + index_of<J, Rest...>();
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
        constexpr unsigned own = bit<J>();
        J& slot = std::get<J>(jets_);
        if (T == T_ && rho == rho_) {
            if (held_ & own) return slot;
            J r;
            if (from_deeper(r, std::index_sequence_for<Small, Large, Full, Extra...>{})) return r;
        } else {
            T_ = T;
            rho_ = rho;
            held_ = 0;
        }
        slot = model.template residual<J>(T, rho);
        held_ |= own;
        return slot;
    }

    // The small jet at a fixed start of a Newton solve.
    template <class Model>
    Small get_start(Model& model, double T, double rho) {
        for (Start& s : starts_)
            if (s.T == T && s.rho == rho) return s.jet;
        Start& s = starts_[next_start_];
        next_start_ ^= 1;
        s.jet = model.template residual<Small>(T, rho);
        s.T = T;
        s.rho = rho;
        return s.jet;
    }

    void clear() {
        T_ = rho_ = std::numeric_limits<double>::quiet_NaN();
        held_ = 0;
        for (Start& s : starts_) s.T = s.rho = std::numeric_limits<double>::quiet_NaN();
    }

private:
    template <class J>
    static constexpr unsigned bit() {
        return 1u << member_cache_detail::index_of<J, Small, Large, Full, Extra...>();
    }

    template <class J, std::size_t... I>
    bool from_deeper(J& out, std::index_sequence<I...>) const {
        return (take_if_held<J, I>(out) || ...);
    }

    template <class J, std::size_t I>
    bool take_if_held(J& out) const {
        using D = std::tuple_element_t<I, std::tuple<Small, Large, Full, Extra...>>;
        if constexpr (!std::is_same_v<D, J> && member_cache_detail::holds<D, J>) {
            if (held_ & (1u << I)) {
                out = member_cache_detail::restrict_to<J>(std::get<I>(jets_));
                return true;
            }
        }
        return false;
    }

    struct Start {
        double T = std::numeric_limits<double>::quiet_NaN();
        double rho = std::numeric_limits<double>::quiet_NaN();
        Small jet;
    };

    double T_ = std::numeric_limits<double>::quiet_NaN();
    double rho_ = std::numeric_limits<double>::quiet_NaN();
    unsigned held_ = 0;
    std::tuple<Small, Large, Full, Extra...> jets_;
    Start starts_[2];
    unsigned next_start_ = 0;
};

}  // namespace qv
