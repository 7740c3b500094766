"""Typical use of quorvanel_mix with the types a checker must infer from its annotations and
the stub of its extension.

test_typing.py runs mypy --strict over this file (every assert_type must hold) and runs it,
so the inferred types are the types the package returns.
"""

from __future__ import annotations

import numpy as np
from numpy.typing import NDArray
from typing_extensions import assert_type

import quorvanel_mix as qm

mix = qm.Mixture(m=[1.0, 1.6069, 2.002], sigma=[3.7039, 3.5206, 3.6184], epsilon_k=[150.03, 191.42, 208.11],
                 kij=np.zeros((3, 3)))
x = [0.5, 0.3, 0.2]
assert_type(mix.pressure(250.0, 15000.0, x), float)
assert_type(mix.compressibility(250.0, 15000.0, np.array(x)), float)
assert_type(mix.ln_phi(250.0, 15000.0, x), NDArray[np.float64])
rho = mix.density(250.0, 3e6, x, phase="liquid")
assert_type(rho, float)

state = mix.state(250.0, p=3e6, x=x)
assert_type(state, qm.State)
assert_type(state.h_res, float)
assert_type(state.cp, "float | None")
assert_type(state.ln_phi, NDArray[np.float64])
T, rho2, *rest = state
assert_type(T, float)

d = mix.ln_phi_derivatives(250.0, 3e6, x, "liquid")
assert_type(d, qm.FugacityDerivatives)
assert_type(d.d_ln_phi_dn, NDArray[np.float64])

batch = mix.state_batch(np.linspace(250.0, 300.0, 5), p=3e6, x=x, threads=2)
assert_type(batch, qm.StateBatch)
assert_type(batch.p, NDArray[np.float64])
assert_type(batch.speed_of_sound, "NDArray[np.float64] | None")
many = mix.ln_phi_derivatives_batch([250.0, 260.0], 3e6, x)
assert_type(many, qm.FugacityDerivativesBatch)

named = qm.Mixture.from_names(["water", "methanol", "ethanol"])
assert_type(named, qm.Mixture)
assert_type(named.n_components, int)
assert_type(named.names, "list[str] | None")

try:
    mix.density(250.0, 3e6, x)
except qm.SolverError as error:
    assert_type(error, qm.SolverError)
