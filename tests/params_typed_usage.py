"""Typical use of quorvanel_params with the types a checker must infer from its inline
annotations.

test_typing.py runs mypy --strict over this file (every assert_type must hold) and runs it,
so the inferred types are the types the package returns.
"""

from __future__ import annotations

import dataclasses

import numpy as np
from typing_extensions import assert_type

import quorvanel_params as qp
from quorvanel import PcSaftGlyMix2, PcSaftGlyPure, PcSaftMix2, PcSaftPure, PcSaftYglPure, SPcSaftMix2

so2 = qp.pure("sulfur dioxide")
assert_type(so2, PcSaftPure)
assert_type(qp.pure("water", None, PcSaftGlyPure), PcSaftGlyPure)
assert_type(qp.pure("ethanol", cls=PcSaftYglPure), PcSaftYglPure)
assert_type(qp.pure("CO2", "gross2005_fit"), PcSaftPure)

rec = qp.record("methanol")
assert_type(rec, qp.Record)
assert_type(rec.molar_mass, float)
assert_type(rec.association, "qp.Association | None")
if rec.association is not None:
    assert_type(rec.association.kappa_AB, float)
assert_type(qp.records("CO2"), "tuple[qp.Record, ...]")
assert_type(qp.names(), "list[str]")
assert_type(qp.search("propanol"), "list[str]")
assert_type(qp.PARAMETER_SETS, "tuple[str, ...]")
assert_type(qp.pure(dataclasses.replace(rec, epsilon_k=190.0)), PcSaftPure)

mix = qp.mixture(["ethanol", "butane"], [0.5, 0.5])
assert_type(mix, PcSaftMix2)
assert_type(qp.mixture(["CO2", "methanol"], (0.3, 0.7), 0.01, ["gross2001", None], PcSaftGlyMix2), PcSaftGlyMix2)
assert_type(qp.mixture([qp.record("methane"), "ethane"], [0.5, 0.5], cls=SPcSaftMix2), SPcSaftMix2)
# NumPy arrays and scalars where numbers or names go.
assert_type(qp.mixture(["methane", "ethane"], np.array([0.5, 0.5])), PcSaftMix2)
assert_type(qp.mixture(np.array(["methane", "ethane"]), np.linspace(0.2, 0.8, 2), np.float32(0.01)), PcSaftMix2)
assert_type(qp.kij(np.array(["ethanol", "butane"])), float)

cp = qp.record("water").ideal_gas_cp
assert_type(cp, "qp.IdealGasCp | None")
if cp is not None:
    assert_type(cp.cp0(300.0), float)
    assert_type((cp.B, cp.C, cp.D, cp.E, cp.F, cp.max_rel_error), "tuple[float, float, float, float, float, float]")
assert_type(qp.__version__, str)

so2.tp_flash(298.15, 0.1e6)
speed: float = so2.w(qp.record("SO2").molar_mass)
p, y = mix.tx_flash(300.0, 0.5)
print(f"SO2: {speed:.1f} m/s; ethanol + butane at 300 K: p = {p:.0f} Pa, y1 = {y:.4f}")
