#pragma once
// The methods every mixture class has; PcSaftMix2 and PcSaftGlyMix2 add their setters and the
// virial coefficients.

#include <vector>

#include "classes/fluid_rows.hpp"
#include "solvers/equilibrium.hpp"

namespace qv::classes {

template <class M>
std::vector<py::MethodRow> mix_rows() {
    using namespace py;
    auto rows = fluid_rows<M>();
    append(rows, {
        exclusive<M, "tx_flash", &tx_flash<M>, "temp", "x">(),
        exclusive<M, "ty_flash", &ty_flash<M>, "temp", "y">(),
        exclusive<M, "tpz_flash", &tpz_flash<M>, "temp", "pres">(),
        exclusive<M, "tpz_with_initialization", &tpz_with_initialization<M>, "temp", "pres", "x", "y">(),
        exclusive<M, "t2pxy_phase_diagram", &t2pxy_phase_diagram<M>, "temp">(),
    });
    return rows;
}

template <class M>
void mix_set_polar(M& model, const py::Pair& p, const py::IntPair& n) {
    model.set_polar(p, n);
}

template <class M>
PyObject* mix_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return py::Constructor<M, void(py::Pair, py::Pair, py::Pair, py::Pair, double), "x", "m", "sigma", "epsilon",
                           "kij">::tp_new(type, args, kwargs);
}

}  // namespace qv::classes
