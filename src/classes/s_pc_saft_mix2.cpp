// Python class SPcSaftMix2 (its docstring is empty).

#include "classes/classes.hpp"
#include "classes/mix_rows.hpp"
#include "model/s_pc_saft_mix2.hpp"

namespace qv::classes {

PyTypeObject* make_s_pc_saft_mix2() {
    using M = SPcSaftMix2Model;
    return make_class<M>("SPcSaftMix2", "(x, m, sigma, epsilon, kij)", "", &mix_new<M>, mix_rows<M>());
}

}  // namespace qv::classes
