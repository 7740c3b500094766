// Python class PcSaftGlyMix2.

#include "classes/classes.hpp"
#include "classes/mix_rows.hpp"
#include "model/pc_saft_gly_mix2.hpp"

namespace qv::classes {

namespace {
using M = PcSaftGlyMix2Model;

template <AssocScheme S>
void set_scheme(M& model, std::uint64_t n, double kappa_AB, double epsilon_AB, double c0, double c1, double c2) {
    model.set_assoc(n, S, kappa_AB, epsilon_AB, c0, c1, c2, true);
}

void set_kij(M& model, double kij) { model.set_kij(kij); }

const char* const kDoc =
    "PC-SAFT EOS :: PcSaftGlyMix2\n\n"
    "```python\n" QV_DOC_WHERE_DESCRIBED
    "from quorvanel import PcSaftGlyMix2\n"
    "# CO2 + methanol: mole fractions, m, sigma (Å), epsilon/k (K), kij\n"
    "mix = PcSaftGlyMix2([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.2300], [169.21, 188.90], 0.0)\n"
    "# component 2 (methanol) associates; c0, c1, c2 scale the contact value\n"
    "mix.set_2B_assoc_term(1, 0.035176, 2899.5, 1.0, 1.0, 1.0)\n"
    "mix.tx_flash(298.15, 0.5)  # (4853748 Pa, y1 = 0.99649)\n"
    "mix.set_kij(0.05)          # replaces kij, keeps the association\n"
    "mix.tx_flash(298.15, 0.5)  # (5849140 Pa, y1 = 0.99634)\n"
    "```";
}  // namespace

PyTypeObject* make_pc_saft_gly_mix2() {
    using namespace py;
    auto rows = mix_rows<M>();
    append(rows, virial_rows<M>());
    append(rows, {
                        exclusive<M, "set_1_assoc_term", &set_scheme<AssocScheme::One>, "n", "kappa_AB",
                                  "epsilon_AB", "c0", "c1", "c2">(),
                        exclusive<M, "set_2B_assoc_term", &set_scheme<AssocScheme::TwoB>, "n", "kappa_AB",
                                  "epsilon_AB", "c0", "c1", "c2">(),
                        exclusive<M, "set_3B_assoc_term", &set_scheme<AssocScheme::ThreeB>, "n", "kappa_AB",
                                  "epsilon_AB", "c0", "c1", "c2">(),
                        exclusive<M, "set_4C_assoc_term", &set_scheme<AssocScheme::FourC>, "n", "kappa_AB",
                                  "epsilon_AB", "c0", "c1", "c2">(),
                        exclusive<M, "set_polar_term", &mix_set_polar<M>, "p", "n">(),
                        exclusive<M, "set_kij", &set_kij, "kij">(),
                    });
    return make_class<M>("PcSaftGlyMix2", "(x, m, sigma, epsilon, kij)", kDoc, &mix_new<M>, rows);
}

}  // namespace qv::classes
