#pragma once
// Simplified PC-SAFT mixture (von Solms, Michelsen and Kontogeorgis 2003): all segments share
// one averaged diameter chosen so that the packing fraction is exact, so the hard chain keeps
// the pure-fluid Carnahan-Starling form with m replaced by its mole-fraction average. No
// association and no polar term.

#include "model/pc_saft_mix2.hpp"

namespace qv {

struct SPcSaftMix2Traits {
    using Pure = PcSaftPureModel;
    static constexpr double state_tag = 206.0;
    static constexpr bool simplified = true;
    static constexpr bool has_terms = false;
};

using SPcSaftMix2Model = MixModel<SPcSaftMix2Traits>;

}  // namespace qv
