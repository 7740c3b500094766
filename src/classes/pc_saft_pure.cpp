// Python class PcSaftPure.

#include "classes/classes.hpp"
#include "classes/pure_rows.hpp"
#include "model/pc_saft_pure.hpp"

namespace qv::classes {

namespace {
using M = PcSaftPureModel;

template <AssocScheme S>
void set_scheme(M& model, double kappa_AB, double epsilon_AB) {
    model.set_assoc(S, kappa_AB, epsilon_AB);
}

const char* const kDoc =
    "PC-SAFT EOS :: PcSaftPure\n\n"
    "```python\n" QV_DOC_WHERE_DESCRIBED
    "from quorvanel import PcSaftPure\n"
    "so2 = PcSaftPure(2.8611, 2.6826, 205.35)      # m, sigma (Å), epsilon/k (K)\n"
    "so2.tp_flash(298.15, 0.1e6)                   # K, Pa\n"
    "so2.rho()                                     # 40.875 mol/m3\n"
    "so2.t_flash(298.15)\n"
    "so2.p_s(), so2.rho_v(), so2.rho_l()           # (396865 Pa, 169.17, 21114.77 mol/m3)\n"
    "methanol = PcSaftPure(1.5255, 3.23, 188.9)\n"
    "methanol.set_2B_assoc_term(0.035176, 2899.5)  # kappa_AB, epsilon_AB/k (K)\n"
    "methanol.tp_flash(298.15, 0.1e6)\n"
    "methanol.rho()                                # 24675.64 mol/m3\n"
    "```";
}  // namespace

PyTypeObject* make_pc_saft_pure() {
    using namespace py;
    auto rows = pure_rows<M>();
    append(rows, {
                        exclusive<M, "set_1_assoc_term", &set_scheme<AssocScheme::One>, "kappa_AB", "epsilon_AB">(),
                        exclusive<M, "set_2B_assoc_term", &set_scheme<AssocScheme::TwoB>, "kappa_AB", "epsilon_AB">(),
                        exclusive<M, "set_3B_assoc_term", &set_scheme<AssocScheme::ThreeB>, "kappa_AB", "epsilon_AB">(),
                        exclusive<M, "set_4C_assoc_term", &set_scheme<AssocScheme::FourC>, "kappa_AB", "epsilon_AB">(),
                        exclusive<M, "set_DD_polar_term", &set_dd_polar<M>, "u">(),
                        exclusive<M, "set_QQ_polar_term", &set_qq_polar<M>, "Q">(),
                    });
    return make_class<M>("PcSaftPure", "(m, sigma, epsilon)", kDoc,
                         &Constructor<M, void(double, double, double), "m", "sigma", "epsilon">::tp_new, rows);
}

}  // namespace qv::classes
