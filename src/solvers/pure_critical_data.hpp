#pragma once
// The pure-component data that seed a binary mixture's equilibrium calculations: each
// component's critical temperature and pressure and the slope a = -log10(p_sat(0.7 Tc)/pc) of
// its vapour-pressure curve, found with c_flash and t_flash on the mixture's embedded pure
// models, which keep the states those calls leave.
//
// Both calls depend on the pure model's parameters alone. c_flash keeps its result process-wide
// (pure_solvers.hpp); so is the saturation at 0.7 Tc kept here, so that a new mixture object
// with components seen before gets its data, and its pure models their states, at once and
// bit for bit as the calls would give them.

#include <array>
#include <cmath>

#include "core/bounded_memo.hpp"
#include "core/eos_error.hpp"
#include "core/interrupt.hpp"
#include "model/pc_saft_mix2.hpp"
#include "model/state.hpp"
#include "properties/residual_properties.hpp"
#include "solvers/near_critical_saturation.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv {

// Where t_flash at one temperature ends for one model: the saturated densities, or no
// coexistence.
struct SaturationEnd {
    bool found = false;
    double rho_v_num = 0.0, rho_l_num = 0.0;
};

// Keyed by the model's parameters and the temperature; sized as the memo of c_flash.
template <class Model>
inline BoundedMemo<Model::kParameterCount + 1, SaturationEnd> seed_saturations;

// t_flash at T through the memo. A saturation search abandoned on the host's request ended
// nowhere and is not kept.
template <class Model>
Status remembered_t_flash(Model& model, double T) {
    auto& memo = seed_saturations<Model>;
    std::array<double, Model::kParameterCount + 1> numbers;
    const auto parameters = model.parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i) numbers[i] = parameters[i];
    numbers[parameters.size()] = T;
    const auto key = BitKey<Model::kParameterCount + 1>::of(numbers);
    SaturationEnd end;
    if (!memo.find(key, end)) {
        const Status s = t_flash(model, T);
        if (interrupt_requested()) return s;
        end = {s.ok(), model.state.rho_v_num, model.state.rho_l_num};
        memo.store(key, end);
        return s;
    }
    if (!end.found) return EosError::NotConvForT;
    model.state.single_phase = false;
    model.state.temp = T;
    model.state.rho_v_num = end.rho_v_num;
    model.state.rho_l_num = end.rho_l_num;
    return success();
}

// The data of both components, in this order: the critical point of component 1, then of
// component 2; the pressure at each; the saturation at 0.7 Tc of component 1, then of
// component 2. A failure of a pure-model operation is an internal fault; the pure models then
// keep the states the calls left. A call abandoned on the host's request puts them back as they
// were.
template <class Pure>
Result<PureCritCache> find_pure_critical_data(std::array<Pure, 2>& pure) {
    static const char* const crit_fault[2] = {
        "the critical point of component 1 was not found (c_flash of its pure model failed)",
        "the critical point of component 2 was not found (c_flash of its pure model failed)"};
    static const char* const sat_fault[2] = {
        "the vapour pressure of component 1 at 0.7 Tc was not found (t_flash of its pure model failed)",
        "the vapour pressure of component 2 at 0.7 Tc was not found (t_flash of its pure model failed)"};
    const FluidState before[2] = {pure[0].state, pure[1].state};
    auto abandon = [&](const char* fault) -> Result<PureCritCache> {
        if (interrupt_requested()) {
            pure[0].state = before[0];
            pure[1].state = before[1];
            return abandoned();
        }
        return Failure::internal(fault);
    };
    PureCritCache data;
    for (int i = 0; i < 2; ++i)
        if (!c_flash(pure[i]).ok()) return abandon(crit_fault[i]);
    for (int i = 0; i < 2; ++i) {
        data.tc[i] = pure[i].state.temp;
        data.pc[i] = pressure(pure[i], pure[i].state.temp, pure[i].state.rho_num);
    }
    for (int i = 0; i < 2; ++i)
        if (!remembered_t_flash(pure[i], 0.7 * data.tc[i]).ok()) return abandon(sat_fault[i]);
    for (int i = 0; i < 2; ++i) data.slope[i] = -std::log10(saturation_pressure(pure[i]) / data.pc[i]);
    data.filled = true;
    return data;
}

}  // namespace qv
