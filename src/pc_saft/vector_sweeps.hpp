#pragma once
// One property over a list of states in one call. A failing element prints a line on standard
// output and becomes NaN; the sweep goes on.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "pc_saft/bracketed_density.hpp"
#include "pc_saft/caloric.hpp"
#include "pc_saft/format.hpp"
#include "pc_saft/near_critical_saturation.hpp"
#include "pc_saft/output.hpp"
#include "pc_saft/residual_properties.hpp"

namespace qv {

using Sweep = Result<std::vector<double>>;

namespace sweep_detail {
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline Failure write_fault() { return Failure::internal("writing a diagnostic line to standard output failed"); }

template <class Model, class Pick>
Sweep saturation(Model& model, const std::vector<double>& temps, const char* label, Pick&& pick) {
    std::vector<double> out;
    out.reserve(temps.size());
    for (const double T : temps) {
        if (t_flash(model, T).ok()) {
            out.push_back(pick());
        } else {
            if (!write_stdout(std::string(label) + "::t_flash diverge in " + format_plain(T) + " K\n"))
                return write_fault();
            out.push_back(NaN);
        }
    }
    return out;
}

template <class Model, class Pick>
Sweep temperature_pressure(Model& model, const std::vector<double>& temps, const std::vector<double>& pres,
                           Pick&& pick) {
    const size_t n = std::min(temps.size(), pres.size());
    std::vector<double> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (tp_flash(model, temps[i], pres[i]).ok()) {
            out.push_back(pick());
        } else {
            if (!write_stdout("tp_flash diverge in " + format_plain(temps[i]) + " K " + format_plain(pres[i]) +
                              " Pa\n"))
                return write_fault();
            out.push_back(NaN);
        }
    }
    return out;
}

template <class Model, class Pick>
std::vector<double> temperature_density(Model& model, const std::vector<double>& temps,
                                        const std::vector<double>& dens, Pick&& pick) {
    const size_t n = std::min(temps.size(), dens.size());
    std::vector<double> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        td_unchecked(model, temps[i], dens[i]);
        out.push_back(pick());
    }
    return out;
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
std::vector<double> vec_td_cv(Model& model, const std::vector<double>& vec_temp,
                              const std::vector<double>& vec_dens) {
    return sweep_detail::temperature_density(model, vec_temp, vec_dens,
                                             [&] { return cv_at(model, model.state.temp, model.state.rho_num); });
}

template <class Model>
std::vector<double> vec_td_cp(Model& model, const std::vector<double>& vec_temp,
                              const std::vector<double>& vec_dens) {
    return sweep_detail::temperature_density(model, vec_temp, vec_dens,
                                             [&] { return cp_at(model, model.state.temp, model.state.rho_num); });
}

template <class Model>
std::vector<double> vec_td_w(Model& model, const std::vector<double>& vec_temp, const std::vector<double>& vec_dens,
                             double molar_mass) {
    return sweep_detail::temperature_density(
        model, vec_temp, vec_dens, [&] { return w_at(model, model.state.temp, model.state.rho_num, molar_mass); });
}

}  // namespace qv
