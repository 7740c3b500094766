"""Types of the extension under quorvanel_mix (see src/mix/binding in the source tree)."""

from collections.abc import Sequence
from typing import Any, Final, Literal, final

from _typeshed import structseq

import numpy as np
from numpy.typing import NDArray

PhaseName = Literal["liquid", "vapour", "vapor", "stable"]

STATE_FIELDS: tuple[str, ...]
MAX_COMPONENTS: int
FRACTION_SUM_TOLERANCE: float

class SolverError(RuntimeError): ...

@final
class State(structseq[Any], tuple[float, float, float, float, float, float, float, float, float, float, float, float, float, float | None, float | None, float | None, float | None, float | None, NDArray[np.float64], NDArray[np.float64]]):
    """One homogeneous phase at temperature, density and composition (SI units); residual
    properties are relative to the ideal gas at the same temperature and density."""

    __match_args__: Final = ("T", "rho", "p", "Z", "a_res", "u_res", "h_res", "s_res", "g_res", "cv_res", "cp_res", "dp_drho", "dp_dT", "cv", "cp", "h", "s", "speed_of_sound", "x", "ln_phi")
    @property
    def T(self) -> float:
        """Temperature, K."""
    @property
    def rho(self) -> float:
        """Molar density, mol/m³."""
    @property
    def p(self) -> float:
        """Pressure, Pa."""
    @property
    def Z(self) -> float:
        """Compressibility factor p/(ρRT)."""
    @property
    def a_res(self) -> float:
        """Residual molar Helmholtz energy, J/mol."""
    @property
    def u_res(self) -> float:
        """Residual molar internal energy, J/mol."""
    @property
    def h_res(self) -> float:
        """Residual molar enthalpy, J/mol."""
    @property
    def s_res(self) -> float:
        """Residual molar entropy, J/(mol·K)."""
    @property
    def g_res(self) -> float:
        """Residual molar Gibbs energy a_res + p/ρ − RT, J/mol (RT Σ xᵢ ln φᵢ is the one at the same T and p)."""
    @property
    def cv_res(self) -> float:
        """Residual isochoric heat capacity, J/(mol·K)."""
    @property
    def cp_res(self) -> float:
        """Residual isobaric heat capacity, J/(mol·K)."""
    @property
    def dp_drho(self) -> float:
        """∂p/∂ρ at constant T and composition, Pa·m³/mol."""
    @property
    def dp_dT(self) -> float:
        """∂p/∂T at constant density and composition, Pa/K."""
    @property
    def cv(self) -> float | None:
        """Isochoric heat capacity, J/(mol·K); None without ideal-gas heat capacities."""
    @property
    def cp(self) -> float | None:
        """Isobaric heat capacity, J/(mol·K); None without ideal-gas heat capacities."""
    @property
    def h(self) -> float | None:
        """Molar enthalpy, J/mol, from the pure ideal gases at 298.15 K; None without ideal-gas heat capacities."""
    @property
    def s(self) -> float | None:
        """Molar entropy, J/(mol·K), from the pure ideal gases at 298.15 K and 1 bar; None without ideal-gas heat capacities."""
    @property
    def speed_of_sound(self) -> float | None:
        """Speed of sound, m/s; None without ideal-gas heat capacities and molar masses."""
    @property
    def x(self) -> NDArray[np.float64]:
        """Mole fractions, (N,)."""
    @property
    def ln_phi(self) -> NDArray[np.float64]:
        """ln of the fugacity coefficients, (N,)."""

@final
class FugacityDerivatives(structseq[Any], tuple[float, NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64]]):
    """ln φ of one phase at (T, p, x) with the derivatives a Newton method or a fit needs."""

    __match_args__: Final = ("rho", "ln_phi", "d_ln_phi_dT", "d_ln_phi_dp", "d_ln_phi_dn")
    @property
    def rho(self) -> float:
        """Molar density of the phase, mol/m³."""
    @property
    def ln_phi(self) -> NDArray[np.float64]:
        """ln φᵢ, (N,)."""
    @property
    def d_ln_phi_dT(self) -> NDArray[np.float64]:
        """∂ ln φᵢ/∂T at constant p and composition, 1/K, (N,)."""
    @property
    def d_ln_phi_dp(self) -> NDArray[np.float64]:
        """∂ ln φᵢ/∂p at constant T and composition, 1/Pa, (N,)."""
    @property
    def d_ln_phi_dn(self) -> NDArray[np.float64]:
        """∂ ln φᵢ/∂nⱼ at constant T and p for 1 mol of the phase (nⱼ = xⱼ), 1/mol, (N, N); symmetric, and Σⱼ xⱼ ∂ ln φᵢ/∂nⱼ = 0 (Gibbs–Duhem)."""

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
    def state(
        self,
        T: float,
        *,
        x: Sequence[float] | NDArray[np.float64],
        rho: float | None = None,
        p: float | None = None,
        phase: PhaseName = "stable",
    ) -> State: ...
    def ln_phi_derivatives(
        self, T: float, p: float, x: Sequence[float] | NDArray[np.float64], phase: PhaseName = "stable"
    ) -> FugacityDerivatives: ...
    def _states(
        self, T: bytes, v: bytes, x: bytes, by_pressure: bool, phase: PhaseName = "stable", threads: int | None = None
    ) -> tuple[NDArray[np.float64], NDArray[np.float64]]: ...
    def _ln_phi_derivatives_many(
        self, T: bytes, p: bytes, x: bytes, phase: PhaseName = "stable", threads: int | None = None
    ) -> tuple[
        NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64]
    ]: ...
    def _stability(
        self, T: float, p: float, z: Sequence[float] | NDArray[np.float64]
    ) -> tuple[bool, float, NDArray[np.float64], float, float]: ...
    def _flash(
        self, T: float, p: float, z: Sequence[float] | NDArray[np.float64]
    ) -> tuple[int, float, NDArray[np.float64], NDArray[np.float64], float, float]: ...
    def _bubble_point(
        self, x: Sequence[float] | NDArray[np.float64], T: float | None = None, p: float | None = None
    ) -> tuple[float, float, NDArray[np.float64], NDArray[np.float64], float, float]: ...
    def _dew_point(
        self, y: Sequence[float] | NDArray[np.float64], T: float | None = None, p: float | None = None
    ) -> tuple[float, float, NDArray[np.float64], NDArray[np.float64], float, float]: ...
    def _flash_many(
        self, T: bytes, p: bytes, z: bytes, threads: int | None = None
    ) -> tuple[
        NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64],
        NDArray[np.float64],
    ]: ...
    def _saturation_many(
        self, kind: Literal["bubble", "dew"], c: bytes, v: bytes, by_pressure: bool, threads: int | None = None
    ) -> tuple[
        NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64], NDArray[np.float64],
        NDArray[np.float64], NDArray[np.float64],
    ]: ...
