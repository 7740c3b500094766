// Python class PcSaftMix2.

#include "classes/classes.hpp"
#include "classes/mix_rows.hpp"
#include "model/pc_saft_mix2.hpp"

namespace qv::classes {

namespace {
using M = PcSaftMix2Model;

template <AssocScheme S>
void set_scheme(M& model, std::uint64_t n, double kappa_AB, double epsilon_AB) {
    model.set_assoc(n, S, kappa_AB, epsilon_AB);
}

const char* const kDoc =
    "PC-SAFT EOS :: PcSaftMix2\n\n"
    "```python\n" QV_DOC_WHERE_DESCRIBED
    "from quorvanel import PcSaftMix2\n"
    "# methane + ethane: mole fractions, m, sigma (Å), epsilon/k (K), kij\n"
    "mix = PcSaftMix2([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)\n"
    "mix.tp_flash(298.15, 0.1e6)\n"
    "mix.rho()                  # 40.514 mol/m3\n"
    "mix.tx_flash(198.15, 0.5)  # (2559208 Pa, y1 = 0.92057): bubble point of the liquid x1 = 0.5\n"
    "co2_methanol = PcSaftMix2([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.2300], [169.21, 188.90], 0.0)\n"
    "co2_methanol.set_2B_assoc_term(1, 0.035176, 2899.5)  # component 2 associates\n"
    "co2_methanol.tx_flash(298.15, 0.5)  # (4853748 Pa, y1 = 0.99649)\n"
    "```";
}  // namespace

PyTypeObject* make_pc_saft_mix2() {
    using namespace py;
    auto rows = mix_rows<M>();
    append(rows, virial_rows<M>());
    append(rows, {
                        exclusive<M, "set_1_assoc_term", &set_scheme<AssocScheme::One>, "n", "kappa_AB",
                                  "epsilon_AB">(),
                        exclusive<M, "set_2B_assoc_term", &set_scheme<AssocScheme::TwoB>, "n", "kappa_AB",
                                  "epsilon_AB">(),
                        exclusive<M, "set_3B_assoc_term", &set_scheme<AssocScheme::ThreeB>, "n", "kappa_AB",
                                  "epsilon_AB">(),
                        exclusive<M, "set_4C_assoc_term", &set_scheme<AssocScheme::FourC>, "n", "kappa_AB",
                                  "epsilon_AB">(),
                        exclusive<M, "set_polar_term", &mix_set_polar<M>, "p", "n">(),
                    });
    return make_class<M>("PcSaftMix2", "(x, m, sigma, epsilon, kij)", kDoc, &mix_new<M>, rows);
}

}  // namespace qv::classes
