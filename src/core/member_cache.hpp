#pragma once
// Memo of the summed members at the last state, one slot per jet shape. The named members use
// three of them: a small density jet, a deeper density jet and the full jet with the temperature
// members. The solvers ask for shapes themselves, so that each step evaluates the members it
// uses and no more: a Newton step t0d1 and t0d2, a spinodal step t0d1..t0d3, a critical-point
// update the density and first temperature rows, none of them the value t0d0 (WithoutValue).
// A request at the last state is served from any slot filled there that holds its coefficients,
// or from derivatives held without the value and the value alone (Jet<0>); a request for a shape
// that has no slot of its own fills the cheapest slot that holds it; a request at another state
// empties every slot. Every shape gives the same value for a
// coefficient it holds, so where a member comes from never shows in the result. A NaN state
// never matches, so it always recomputes.
//
// Apart from these, two entries keep t0d1 and t0d2 at the fixed starts of Newton solves (the
// vapour and the liquid start): a search that solves again and again at one temperature begins
// every solve with the same evaluation.

#include <cstddef>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/jet.hpp"

namespace qv {

namespace member_cache_detail {
// Shape D holds every coefficient of shape Q.
template <class D, class Q>
inline constexpr bool holds = [] {
    using DJ = typename ShapeOf<D>::Jet;
    using QJ = typename ShapeOf<Q>::Jet;
    return DJ::n0 >= QJ::n0 && DJ::n1 >= QJ::n1 && DJ::n2 >= QJ::n2 && (ShapeOf<D>::value || !ShapeOf<Q>::value);
}();

template <class J, class D>
inline J restrict_to(const D& d) {
    J r;
    for (int y = 0; y <= J::n0; ++y) r.c[y] = d.c[y];
    for (int y = 0; y <= J::n1; ++y) r.c[J::off(1) + y] = d.c[D::off(1) + y];
    for (int y = 0; y <= J::n2; ++y) r.c[J::off(2) + y] = d.c[D::off(2) + y];
    return r;
}

template <class Q, class... S>
constexpr int index_of() {
    int i = 0, found = -1;
    ((std::is_same_v<Q, S> && found < 0 ? (found = i, ++i) : ++i), ...);
    return found;
}

// The slot that serves Q when it is not held: Q's own, or else the smallest shape holding it.
template <class Q, class... S>
constexpr int slot_for() {
    const int own = index_of<Q, S...>();
    if (own >= 0) return own;
    int i = 0, best = -1, best_size = 1 << 20;
    ((holds<S, Q> && ShapeOf<S>::Jet::size < best_size ? (best = i, best_size = ShapeOf<S>::Jet::size, ++i) : ++i),
     ...);
    return best;
}
}  // namespace member_cache_detail

template <class Small, class Large, class Full, class... Extra>
class MemberCache {
    using Shapes = std::tuple<Small, Large, Full, Extra...>;
    template <std::size_t I>
    using JetAt = typename ShapeOf<std::tuple_element_t<I, Shapes>>::Jet;

public:
    template <class Model>
    double member(Model& model, int x, int y, double T, double rho) {
        if (x == 0 && y <= Small::n0) return get<Small>(model, T, rho).scaled(0, y);
        if (x == 0 && y <= Large::n0) return get<Large>(model, T, rho).scaled(0, y);
        return get<Full>(model, T, rho).scaled(x, y);
    }

    // The members of shape Q at (T, rho).
    template <class Q, class Model>
    typename ShapeOf<Q>::Jet get(Model& model, double T, double rho) {
        using J = typename ShapeOf<Q>::Jet;
        constexpr int slot = member_cache_detail::slot_for<Q, Small, Large, Full, Extra...>();
        static_assert(slot >= 0, "no slot of the member cache holds this shape");
        using SlotShape = std::tuple_element_t<slot, Shapes>;
        if (T == T_ && rho == rho_) {
            if constexpr (std::is_same_v<SlotShape, Q>) {
                if (held_ & (1u << slot)) return std::get<slot>(jets_);
            }
            J r;
            if (from_held<Q>(r, std::index_sequence_for<Small, Large, Full, Extra...>{})) return r;
            // The derivatives held without the value (the last Newton step at a root): the
            // value alone completes them.
            if constexpr (ShapeOf<Q>::value && has_value_slot && !std::is_same_v<Q, Jet<0>>) {
                if (from_held<WithoutValue<J>>(r, std::index_sequence_for<Small, Large, Full, Extra...>{})) {
                    r.c[0] = get<Jet<0>>(model, T, rho).c[0];
                    return r;
                }
            }
        } else {
            T_ = T;
            rho_ = rho;
            held_ = 0;
        }
        fill<slot>(model, T, rho);
        return member_cache_detail::restrict_to<J>(std::get<slot>(jets_));
    }

    // The members of shape Q at two densities of one temperature, from one evaluation of the
    // model at both (residual_pair); the memo is neither read nor filled, as each state would
    // replace the other.
    template <class Q, class Model>
    void get_pair(Model& model, double T, double rho_a, double rho_b, typename ShapeOf<Q>::Jet& a,
                  typename ShapeOf<Q>::Jet& b) {
        model.template residual_pair<typename ShapeOf<Q>::Jet>(T, rho_a, rho_b, ShapeOf<Q>::value, a, b);
        if constexpr (!ShapeOf<Q>::value) a.c[0] = b.c[0] = std::numeric_limits<double>::quiet_NaN();
    }

    // t0d1 and t0d2 (no value) at a fixed start of a Newton solve.
    template <class Model>
    Small get_start(Model& model, double T, double rho) {
        for (Start& s : starts_)
            if (s.T == T && s.rho == rho) return s.jet;
        Start& s = starts_[next_start_];
        next_start_ ^= 1;
        s.jet = evaluate<WithoutValue<Small>>(model, T, rho);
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
    static constexpr bool has_value_slot =
        member_cache_detail::index_of<Jet<0>, Small, Large, Full, Extra...>() >= 0;

    template <class Q, class Model>
    static typename ShapeOf<Q>::Jet evaluate(Model& model, double T, double rho) {
        auto j = model.template residual<typename ShapeOf<Q>::Jet>(T, rho, ShapeOf<Q>::value);
        if constexpr (!ShapeOf<Q>::value) j.c[0] = std::numeric_limits<double>::quiet_NaN();
        return j;
    }

    template <int I, class Model>
    void fill(Model& model, double T, double rho) {
        std::get<I>(jets_) = evaluate<std::tuple_element_t<I, Shapes>>(model, T, rho);
        held_ |= 1u << I;
    }

    template <class Q, std::size_t... I>
    bool from_held(typename ShapeOf<Q>::Jet& out, std::index_sequence<I...>) const {
        return (take_if_held<Q, I>(out) || ...);
    }

    template <class Q, std::size_t I>
    bool take_if_held(typename ShapeOf<Q>::Jet& out) const {
        if constexpr (member_cache_detail::holds<std::tuple_element_t<I, Shapes>, Q>) {
            if (held_ & (1u << I)) {
                out = member_cache_detail::restrict_to<typename ShapeOf<Q>::Jet>(std::get<I>(jets_));
                return true;
            }
        }
        return false;
    }

    template <std::size_t... I>
    static auto storage(std::index_sequence<I...>) -> std::tuple<JetAt<I>...>;

    struct Start {
        double T = std::numeric_limits<double>::quiet_NaN();
        double rho = std::numeric_limits<double>::quiet_NaN();
        Small jet;
    };

    double T_ = std::numeric_limits<double>::quiet_NaN();
    double rho_ = std::numeric_limits<double>::quiet_NaN();
    unsigned held_ = 0;
    decltype(storage(std::index_sequence_for<Small, Large, Full, Extra...>{})) jets_;
    Start starts_[2];
    unsigned next_start_ = 0;
};

}  // namespace qv
