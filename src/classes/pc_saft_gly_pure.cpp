// Python class PcSaftGlyPure: PcSaftPure with the contact value of the association strength
// scaled term by term (c0, c1, c2).

#include "classes/classes.hpp"
#include "classes/pure_rows.hpp"
#include "model/pc_saft_pure.hpp"

namespace qv::classes {

namespace {
using M = PcSaftGlyPureModel;

template <AssocScheme S>
void set_scheme(M& model, double kappa_AB, double epsilon_AB, double c0, double c1, double c2) {
    model.set_assoc(S, kappa_AB, epsilon_AB, ContactValue::from_factors(c0, c1, c2));
}

const char* const kDoc =
    "PC-SAFT EOS :: PcSaftGlyPure\n\n"
    "```python\n" QV_DOC_WHERE_DESCRIBED
    "from quorvanel import PcSaftGlyPure\n"
    "methanol = PcSaftGlyPure(1.5255, 3.23, 188.9)\n"
    "# kappa_AB, epsilon_AB/k (K), and the factors c0, c1, c2 of the contact value\n"
    "methanol.set_2B_assoc_term(0.035176, 2899.5, 1.0, 1.0, 1.0)\n"
    "methanol.tp_flash(298.15, 0.1e6)\n"
    "methanol.rho()  # 24675.64 mol/m3: factors of one give PcSaftPure's value\n"
    "```";
}  // namespace

PyTypeObject* make_pc_saft_gly_pure() {
    using namespace py;
    auto rows = pure_rows<M>();
    append(rows, {
                        exclusive<M, "set_1_assoc_term", &set_scheme<AssocScheme::One>, "kappa_AB", "epsilon_AB",
                                  "c0", "c1", "c2">(),
                        exclusive<M, "set_2B_assoc_term", &set_scheme<AssocScheme::TwoB>, "kappa_AB", "epsilon_AB",
                                  "c0", "c1", "c2">(),
                        exclusive<M, "set_3B_assoc_term", &set_scheme<AssocScheme::ThreeB>, "kappa_AB",
                                  "epsilon_AB", "c0", "c1", "c2">(),
                        exclusive<M, "set_4C_assoc_term", &set_scheme<AssocScheme::FourC>, "kappa_AB", "epsilon_AB",
                                  "c0", "c1", "c2">(),
                        exclusive<M, "set_DD_polar_term", &set_dd_polar<M>, "u">(),
                        exclusive<M, "set_QQ_polar_term", &set_qq_polar<M>, "Q">(),
                    });
    return make_class<M>("PcSaftGlyPure", "(m, sigma, epsilon)", kDoc,
                         &Constructor<M, void(double, double, double), "m", "sigma", "epsilon">::tp_new, rows);
}

}  // namespace qv::classes
