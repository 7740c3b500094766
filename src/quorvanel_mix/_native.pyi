"""Types of the extension under quorvanel_mix (see src/mix/binding in the source tree)."""

from collections.abc import Sequence
from typing import Literal

import numpy as np
from numpy.typing import NDArray

PhaseName = Literal["liquid", "vapour", "vapor", "stable"]

STATE_FIELDS: tuple[str, ...]
MAX_COMPONENTS: int
FRACTION_SUM_TOLERANCE: float

class SolverError(RuntimeError): ...

class MixtureCore:
    def _build(
        self,
        m: Sequence[float],
        sigma: Sequence[float],
        epsilon_k: Sequence[float],
        kij: Sequence[float],
        scheme: Sequence[float],
        kappa_ab: Sequence[float],
        epsilon_ab: Sequence[float],
        cross: Sequence[float],
        dipole: Sequence[float],
        quadrupole: Sequence[float],
        molar_mass: Sequence[float] | None,
        ideal_gas_cp: Sequence[float] | None,
    ) -> None: ...
    def pressure(self, T: float, rho: float, x: Sequence[float] | NDArray[np.float64]) -> float: ...
    def compressibility(self, T: float, rho: float, x: Sequence[float] | NDArray[np.float64]) -> float: ...
    def ln_phi(self, T: float, rho: float, x: Sequence[float] | NDArray[np.float64]) -> NDArray[np.float64]: ...
    def density(
        self, T: float, p: float, x: Sequence[float] | NDArray[np.float64], phase: PhaseName = "stable"
    ) -> float: ...
    def _state(
        self, T: float, rho: float, x: Sequence[float] | NDArray[np.float64]
    ) -> tuple[float | NDArray[np.float64] | None, ...]: ...
    def _state_tp(
        self, T: float, p: float, x: Sequence[float] | NDArray[np.float64], phase: PhaseName = "stable"
    ) -> tuple[float | NDArray[np.float64] | None, ...]: ...
    def _ln_phi_derivatives(
        self, T: float, p: float, x: Sequence[float] | NDArray[np.float64], phase: PhaseName = "stable"
    ) -> tuple[float, NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64]]: ...
    def _states(
        self, T: bytes, v: bytes, x: bytes, by_pressure: bool, phase: PhaseName = "stable", threads: int | None = None
    ) -> tuple[NDArray[np.float64], NDArray[np.float64]]: ...
    def _ln_phi_derivatives_many(
        self, T: bytes, p: bytes, x: bytes, phase: PhaseName = "stable", threads: int | None = None
    ) -> tuple[
        NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64]
    ]: ...
