#pragma once
// PcSaftGlyMix2: the binary mixture with the Gly association variant (the three terms of the
// BMCSL contact value scaled by c0, c1, c2) and Gly pure models for the pure-component work.

#include "model/pc_saft_mix2.hpp"

namespace qv {

struct PcSaftGlyMix2Traits {
    using Pure = PcSaftGlyPureModel;
    static constexpr double state_tag = 205.0;
    static constexpr bool simplified = false;
    static constexpr bool has_terms = true;
};

using PcSaftGlyMix2Model = MixModel<PcSaftGlyMix2Traits>;

}  // namespace qv
