"""The result records of quorvanel_mix: immutable, typed, picklable.

Units are SI throughout: K, Pa, mol/m³, J/mol, J/(mol·K), m/s. Residual properties are
relative to the ideal gas at the same temperature and molar density (not at the same pressure).
"""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np
from numpy.typing import NDArray

FloatArray = NDArray[np.float64]


@dataclass(frozen=True, slots=True)
class State:
    """One homogeneous phase at temperature, density and composition.

    The totals ``cv``, ``cp``, ``h``, ``s`` need the ideal-gas heat capacity of every component
    (``ideal_gas_cp``) and ``speed_of_sound`` the molar masses too; without them they are None.
    ``h`` and ``s`` are relative to the pure ideal gases at 298.15 K and 1 bar.
    """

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
    """Residual molar Gibbs energy a_res + p/ρ − RT, J/mol (at the same T and ρ; at the same T
    and p it is RT Σ xᵢ ln φᵢ)."""
    cv_res: float
    """Residual isochoric heat capacity, J/(mol·K)."""
    cp_res: float
    """Residual isobaric heat capacity, J/(mol·K)."""
    dp_drho: float
    """(∂p/∂ρ) at constant T and composition, Pa·m³/mol."""
    dp_dT: float
    """(∂p/∂T) at constant ρ and composition, Pa/K."""
    cv: float | None
    """Isochoric heat capacity, J/(mol·K)."""
    cp: float | None
    """Isobaric heat capacity, J/(mol·K)."""
    h: float | None
    """Molar enthalpy, J/mol."""
    s: float | None
    """Molar entropy, J/(mol·K)."""
    speed_of_sound: float | None
    """Speed of sound, m/s."""
    x: FloatArray
    """Mole fractions, (N,)."""
    ln_phi: FloatArray
    """ln of the fugacity coefficients, (N,)."""


@dataclass(frozen=True, slots=True)
class StateBatch:
    """Many states at once: each field of `State` as an array over the states (a state for which
    no density root was found is NaN throughout)."""

    T: FloatArray
    rho: FloatArray
    p: FloatArray
    Z: FloatArray
    a_res: FloatArray
    u_res: FloatArray
    h_res: FloatArray
    s_res: FloatArray
    g_res: FloatArray
    cv_res: FloatArray
    cp_res: FloatArray
    dp_drho: FloatArray
    dp_dT: FloatArray
    cv: FloatArray | None
    cp: FloatArray | None
    h: FloatArray | None
    s: FloatArray | None
    speed_of_sound: FloatArray | None
    x: FloatArray
    """(K, N)."""
    ln_phi: FloatArray
    """(K, N)."""

    def __len__(self) -> int:
        return int(self.T.shape[0])


@dataclass(frozen=True, slots=True)
class FugacityDerivatives:
    """ln φ of one phase at (T, p, x) with the derivatives a Newton method or a fit needs."""

    rho: float
    """Molar density of the phase, mol/m³."""
    ln_phi: FloatArray
    """ln φᵢ, (N,)."""
    d_ln_phi_dT: FloatArray
    """∂ ln φᵢ/∂T at constant p and composition, 1/K, (N,)."""
    d_ln_phi_dp: FloatArray
    """∂ ln φᵢ/∂p at constant T and composition, 1/Pa, (N,)."""
    d_ln_phi_dn: FloatArray
    """∂ ln φᵢ/∂nⱼ at constant T and p for 1 mol of the phase (nⱼ = xⱼ), 1/mol, (N, N),
    symmetric; Σⱼ xⱼ ∂ ln φᵢ/∂nⱼ = 0 (Gibbs–Duhem)."""


@dataclass(frozen=True, slots=True)
class FugacityDerivativesBatch:
    """Many `FugacityDerivatives` at once: the same fields with a leading axis over the phases
    (NaN where no density root was found)."""

    rho: FloatArray
    ln_phi: FloatArray
    d_ln_phi_dT: FloatArray
    d_ln_phi_dp: FloatArray
    d_ln_phi_dn: FloatArray
    """(K, N, N)."""

    def __len__(self) -> int:
        return int(self.rho.shape[0])
