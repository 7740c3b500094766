"""Types of the extension under quorvanel_mix (see src/mix/binding in the source tree)."""

from collections.abc import Sequence
from typing import Literal, NamedTuple

import numpy as np
from numpy.typing import NDArray

PhaseName = Literal["liquid", "vapour", "vapor", "stable"]

STATE_FIELDS: tuple[str, ...]
MAX_COMPONENTS: int
FRACTION_SUM_TOLERANCE: float

class SolverError(RuntimeError): ...

class State(NamedTuple):
    """One homogeneous phase at temperature, density and composition (SI units). Residual
    properties are relative to the ideal gas at the same temperature and density."""

    T: float
    """Temperature, K."""
    rho: float
    """Molar density, mol/m³."""
    p: float
    """Pressure, Pa."""
    Z: float
    """Compressibility factor p/(ρRT)."""
    a_res: float
    """Residual molar Helmholtz energy, J/mol."""
    u_res: float
    """Residual molar internal energy, J/mol."""
    h_res: float
    """Residual molar enthalpy, J/mol."""
    s_res: float
    """Residual molar entropy, J/(mol·K)."""
    g_res: float
    """Residual molar Gibbs energy a_res + p/ρ − RT, J/mol (RT Σ xᵢ ln φᵢ is the one at the same
    T and p)."""
    cv_res: float
    """Residual isochoric heat capacity, J/(mol·K)."""
    cp_res: float
    """Residual isobaric heat capacity, J/(mol·K)."""
    dp_drho: float
    """∂p/∂ρ at constant T and composition, Pa·m³/mol."""
    dp_dT: float
    """∂p/∂T at constant density and composition, Pa/K."""
    cv: float | None
    """Isochoric heat capacity, J/(mol·K); None without ideal-gas heat capacities."""
    cp: float | None
    """Isobaric heat capacity, J/(mol·K); None without ideal-gas heat capacities."""
    h: float | None
    """Molar enthalpy, J/mol, from the pure ideal gases at 298.15 K; None without ideal-gas heat
    capacities."""
    s: float | None
    """Molar entropy, J/(mol·K), from the pure ideal gases at 298.15 K and 1 bar; None without
    ideal-gas heat capacities."""
    speed_of_sound: float | None
    """Speed of sound, m/s; None without ideal-gas heat capacities and molar masses."""
    x: NDArray[np.float64]
    """Mole fractions, (N,)."""
    ln_phi: NDArray[np.float64]
    """ln of the fugacity coefficients, (N,)."""

class FugacityDerivatives(NamedTuple):
    """ln φ of one phase at (T, p, x) with the derivatives a Newton method or a fit needs."""

    rho: float
    """Molar density of the phase, mol/m³."""
    ln_phi: NDArray[np.float64]
    """ln φᵢ, (N,)."""
    d_ln_phi_dT: NDArray[np.float64]
    """∂ ln φᵢ/∂T at constant p and composition, 1/K, (N,)."""
    d_ln_phi_dp: NDArray[np.float64]
    """∂ ln φᵢ/∂p at constant T and composition, 1/Pa, (N,)."""
    d_ln_phi_dn: NDArray[np.float64]
    """∂ ln φᵢ/∂nⱼ at constant T and p for 1 mol of the phase (nⱼ = xⱼ), 1/mol, (N, N);
    symmetric, and Σⱼ xⱼ ∂ ln φᵢ/∂nⱼ = 0 (Gibbs–Duhem)."""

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
