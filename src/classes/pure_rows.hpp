#pragma once
// The methods every pure-fluid class has; the classes add their own setters.

#include <vector>

#include "classes/fluid_rows.hpp"
#include "properties/caloric.hpp"
#include "properties/vector_sweeps.hpp"

namespace qv::classes {

template <class M>
std::vector<py::MethodRow> pure_rows() {
    using namespace py;
    auto rows = fluid_rows<M>();
    append(rows, virial_rows<M>());
    append(rows, {
        exclusive<M, "calc_p_t0d3", &calc_p_t0d3<M>, "temp", "rho_num">(),
        exclusive<M, "calc_p_t1d1", &calc_p_t1d1<M>, "temp", "rho_num">(),
        exclusive<M, "calc_p_t1d2", &calc_p_t1d2<M>, "temp", "rho_num">(),
        exclusive<M, "t_flash", &t_flash<M>, "temp">(),
        exclusive<M, "p_s", &get_p_s<M>>(),
        shared<M, "T_s", &get_T_s<M>>(),
        shared<M, "rho_v", &get_rho_v<M>>(),
        shared<M, "rho_l", &get_rho_l<M>>(),
        exclusive<M, "c_flash", &c_flash<M>>(),
        exclusive<M, "set_aly_lee_cp0", &set_aly_lee_cp0<M>, "B", "C", "D", "E", "F">(),
        exclusive<M, "cv", &get_cv<M>>(),
        exclusive<M, "cp", &get_cp<M>>(),
        exclusive<M, "w", &get_w<M>, "molar_mass">(),
        exclusive<M, "vec_ps", &vec_ps<M>, "vec_temp">(),
        exclusive<M, "vec_rhov", &vec_rhov<M>, "vec_temp">(),
        exclusive<M, "vec_rhol", &vec_rhol<M>, "vec_temp">(),
        exclusive<M, "vec_tp_rho", &vec_tp_rho<M>, "vec_temp", "vec_pres">(),
        exclusive<M, "vec_tp_cv", &vec_tp_cv<M>, "vec_temp", "vec_pres">(),
        exclusive<M, "vec_tp_cp", &vec_tp_cp<M>, "vec_temp", "vec_pres">(),
        exclusive<M, "vec_tp_w", &vec_tp_w<M>, "vec_temp", "vec_pres", "molar_mass">(),
        exclusive<M, "vec_td_cv", &vec_td_cv<M>, "vec_temp", "vec_dens">(),
        exclusive<M, "vec_td_cp", &vec_td_cp<M>, "vec_temp", "vec_dens">(),
        exclusive<M, "vec_td_w", &vec_td_w<M>, "vec_temp", "vec_dens", "molar_mass">(),
    });
    return rows;
}

template <class M>
void set_dd_polar(M& model, double u) {
    model.set_polar(u, 2);
}
template <class M>
void set_qq_polar(M& model, double Q) {
    model.set_polar(Q, 4);
}

}  // namespace qv::classes
