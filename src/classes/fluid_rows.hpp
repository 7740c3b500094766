#pragma once
// The methods every class has, pure fluid or mixture: the settled state and its residual
// properties, the density solver, ln phi, the virial coefficients (except SPcSaftMix2) and the
// derivative self-check. The class kinds add their own rows.

#include <vector>

#include "binding/binding.hpp"
#include "binding/protocols.hpp"
#include "properties/derivative_check.hpp"
#include "properties/residual_properties.hpp"
#include "properties/virial.hpp"
#include "solvers/bracketed_density.hpp"
#include "solvers/pure_solvers.hpp"

namespace qv::classes {

template <class M>
double calc_density(M& model, double temp, double p, double rho_num_guess) {
    return solve_density(model, temp, p, rho_num_guess);
}

template <class M>
std::vector<py::MethodRow> fluid_rows() {
    using namespace py;
    return {
        exclusive<M, "td_unchecked", &td_unchecked<M>, "temp", "dens">(),
        shared<M, "T", &get_T<M>>(),
        shared<M, "rho", &get_rho<M>>(),
        exclusive<M, "p", &get_p<M>>(),
        exclusive<M, "s_res", &s_res<M>>(),
        exclusive<M, "u_res", &u_res<M>>(),
        exclusive<M, "h_res", &h_res<M>>(),
        exclusive<M, "cv_res", &cv_res<M>>(),
        exclusive<M, "cp_res", &cp_res<M>>(),
        exclusive<M, "calc_lnphi", &calc_lnphi<M>, "temp", "rho_num">(),
        exclusive<M, "tp_flash", &tp_flash<M>, "temp", "pres">(),
        exclusive<M, "calc_density", &calc_density<M>, "temp", "p", "rho_num_guess">(),
        exclusive<M, "rho_max", &rho_max<M>, "temp">(),
        exclusive<M, "print_derivatives", &print_derivatives<M>>(),
    };
}

template <class M>
std::vector<py::MethodRow> virial_rows() {
    using namespace py;
    return {
        exclusive<M, "B", &virial_b<M>, "temp">(),
        exclusive<M, "C", &virial_c<M>, "temp">(),
        exclusive<M, "D", &virial_d<M>, "temp">(),
    };
}

inline void append(std::vector<py::MethodRow>& rows, std::vector<py::MethodRow> more) {
    for (auto& r : more) rows.push_back(std::move(r));
}

}  // namespace qv::classes
