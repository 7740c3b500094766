#pragma once
// One property over a list of states in one call. A failing element prints a line on standard
// output and becomes NaN; the sweep goes on. Between elements the sweep polls for a request to
// abandon the call.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/interrupt.hpp"
#include "core/output.hpp"
#include "properties/caloric.hpp"
#include "properties/residual_properties.hpp"
#include "solvers/bracketed_density.hpp"
#include "solvers/near_critical_saturation.hpp"

namespace qv {

using Sweep = Result<std::vector<double>>;

namespace sweep_detail {
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline Failure write_fault() { return Failure::internal("writing a diagnostic line to standard output failed"); }

// Runs `element(i, lines)` for i = 0 .. n-1, each giving its value or a failure of the whole
// sweep. A sweep that fails, or is abandoned on the host's request, leaves the fluid in the
// state it found it in.
template <class Model, class Element>
Sweep each(Model& model, size_t n, Element&& element) {
    const auto before = model.state;
    std::vector<double> out;
    out.reserve(n);
    StdoutLines lines;
    for (size_t i = 0; i < n; ++i) {
        Result<double> r = interrupted() ? Result<double>(abandoned()) : element(i, lines);
        if (!r.ok()) {
            model.state = before;
            return interrupt_requested() ? abandoned() : r.failure();
        }
        out.push_back(*r);
    }
    return out;
}

// A failed element: its line, then NaN in its place (unless the failure was an abandonment).
inline Result<double> diverged(StdoutLines& lines, const std::string& line) {
    if (interrupt_requested()) return abandoned();
    if (!lines.write(line)) return write_fault();
    return NaN;
}

template <class Model, class Pick>
Sweep saturation(Model& model, const std::vector<double>& temps, const char* label, Pick&& pick) {
    return each(model, temps.size(), [&](size_t i, StdoutLines& lines) -> Result<double> {
        if (t_flash(model, temps[i]).ok()) return pick();
        return diverged(lines, std::string(label) + "::t_flash diverge in " + format_plain(temps[i]) + " K\n");
    });
}

template <class Model, class Pick>
Sweep temperature_pressure(Model& model, const std::vector<double>& temps, const std::vector<double>& pres,
                           Pick&& pick) {
    return each(model, std::min(temps.size(), pres.size()), [&](size_t i, StdoutLines& lines) -> Result<double> {
        if (tp_flash(model, temps[i], pres[i]).ok()) return pick();
        return diverged(lines,
                        "tp_flash diverge in " + format_plain(temps[i]) + " K " + format_plain(pres[i]) + " Pa\n");
    });
}

template <class Model, class Pick>
Sweep temperature_density(Model& model, const std::vector<double>& temps, const std::vector<double>& dens,
                          Pick&& pick) {
    return each(model, std::min(temps.size(), dens.size()), [&](size_t i, StdoutLines&) -> Result<double> {
        td_unchecked(model, temps[i], dens[i]);
        return pick();
    });
}
}  // namespace sweep_detail

template <class Model>
Sweep vec_ps(Model& model, const std::vector<double>& vec_temp) {
    return sweep_detail::saturation(model, vec_temp, "vec_ps", [&] { return saturation_pressure(model); });
}

template <class Model>
Sweep vec_rhol(Model& model, const std::vector<double>& vec_temp) {
    return sweep_detail::saturation(model, vec_temp, "vec_rhol",
                                    [&] { return model.state.rho_l_num / MOL_M3_TO_NUM; });
}

template <class Model>
Sweep vec_rhov(Model& model, const std::vector<double>& vec_temp) {
    return sweep_detail::saturation(model, vec_temp, "vec_rhov",
                                    [&] { return model.state.rho_v_num / MOL_M3_TO_NUM; });
}

template <class Model>
Sweep vec_tp_rho(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_pres) {
    return sweep_detail::temperature_pressure(model, vec_temp, vec_pres,
                                              [&] { return model.state.rho_num / MOL_M3_TO_NUM; });
}

template <class Model>
Sweep vec_tp_cv(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_pres) {
    return sweep_detail::temperature_pressure(model, vec_temp, vec_pres,
                                              [&] { return cv_at(model, model.state.temp, model.state.rho_num); });
}

template <class Model>
Sweep vec_tp_cp(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_pres) {
    return sweep_detail::temperature_pressure(model, vec_temp, vec_pres,
                                              [&] { return cp_at(model, model.state.temp, model.state.rho_num); });
}

template <class Model>
Sweep vec_tp_w(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_pres,
               double molar_mass) {
    return sweep_detail::temperature_pressure(
        model, vec_temp, vec_pres, [&] { return w_at(model, model.state.temp, model.state.rho_num, molar_mass); });
}

template <class Model>
Sweep vec_td_cv(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_dens) {
    return sweep_detail::temperature_density(model, vec_temp, vec_dens,
                                             [&] { return cv_at(model, model.state.temp, model.state.rho_num); });
}

template <class Model>
Sweep vec_td_cp(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_dens) {
    return sweep_detail::temperature_density(model, vec_temp, vec_dens,
                                             [&] { return cp_at(model, model.state.temp, model.state.rho_num); });
}

template <class Model>
Sweep vec_td_w(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_dens,
               double molar_mass) {
    return sweep_detail::temperature_density(
        model, vec_temp, vec_dens, [&] { return w_at(model, model.state.temp, model.state.rho_num, molar_mass); });
}

}  // namespace qv
