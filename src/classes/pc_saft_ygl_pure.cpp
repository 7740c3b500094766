// Python class PcSaftYglPure: one three-site association scheme whose site B carries the
// weight b_assoc (0 gives 2B, 1 gives 3B); no polar term.

#include "classes/classes.hpp"
#include "classes/pure_rows.hpp"
#include "model/pc_saft_pure.hpp"

namespace qv::classes {

namespace {
using M = PcSaftYglPureModel;

void set_ygl(M& model, double kappa_AB, double epsilon_AB, double b_assoc) {
    model.set_ygl_assoc(kappa_AB, epsilon_AB, b_assoc);
}

const char* const kDoc =
    "PC-SAFT EOS :: PcSaftYglPure\n\n"
    "```python\n" QV_DOC_WHERE_DESCRIBED
    "from quorvanel import PcSaftYglPure\n"
    "methanol = PcSaftYglPure(1.5255, 3.23, 188.9)\n"
    "methanol.set_ygl_assoc_term(0.035176, 2899.5, 0.0)  # b_assoc = 0: the 2B scheme\n"
    "methanol.tp_flash(298.15, 0.1e6)\n"
    "methanol.rho()  # 24675.64 mol/m3\n"
    "```";
}  // namespace

PyTypeObject* make_pc_saft_ygl_pure() {
    using namespace py;
    auto rows = pure_rows<M>();
    append(rows, {exclusive<M, "set_ygl_assoc_term", &set_ygl, "kappa_AB", "epsilon_AB", "b_assoc">()});
    return make_class<M>("PcSaftYglPure", "(m, sigma, epsilon)", kDoc,
                         &Constructor<M, void(double, double, double), "m", "sigma", "epsilon">::tp_new, rows);
}

}  // namespace qv::classes
