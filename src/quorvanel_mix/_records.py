"""The records of batch results: immutable, typed, picklable.

The records of single results, `State` and `FugacityDerivatives`, are made by the extension
(named sequences, see _native.pyi); these hold the same fields as arrays over many states.
Units are SI throughout: K, Pa, mol/m³, J/mol, J/(mol·K), m/s. Residual properties are
relative to the ideal gas at the same temperature and molar density (not at the same pressure).
"""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np
from numpy.typing import NDArray

FloatArray = NDArray[np.float64]


@dataclass(frozen=True, slots=True)
class StateBatch:
    """Many states at once: each field of `State` as an array over the K states (a state for
    which no density root was found is NaN throughout). The totals are None, not arrays, for a
    mixture without ideal-gas heat capacities (speed_of_sound also without molar masses)."""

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
class FugacityDerivativesBatch:
    """Many `FugacityDerivatives` at once: the same fields with a leading axis over the K phases
    (NaN where no density root was found)."""

    rho: FloatArray
    ln_phi: FloatArray
    d_ln_phi_dT: FloatArray
    d_ln_phi_dp: FloatArray
    d_ln_phi_dn: FloatArray
    """(K, N, N)."""

    def __len__(self) -> int:
        return int(self.rho.shape[0])


@dataclass(frozen=True, slots=True)
class Stability:
    """The tangent-plane stability test of one phase z at (T, p).

    ``stable`` is False when a trial phase w has a negative tangent-plane distance
    tpd(w) = Σ wᵢ (ln wᵢ + ln φᵢ(w) − ln zᵢ − ln φᵢ(z)) (dimensionless, per mole of the trial,
    in units of RT); ``tpd`` is the least distance found (0 when every trial went to z itself)
    and ``trial`` its composition. Each phase takes its density root of lower Gibbs energy."""

    stable: bool
    tpd: float
    trial: FloatArray
    """(N,) mole fractions of the trial phase of least distance."""
    rho_trial: float
    """Molar density of that trial phase, mol/m³ (NaN when no trial left the feed)."""
    rho_feed: float
    """Molar density of the tested phase, mol/m³."""


@dataclass(frozen=True, slots=True)
class Flash:
    """A flash at (T, p, z): one phase, or two phases in equilibrium.

    Two phases: ``x`` is the denser ("liquid") and ``y`` the lighter ("vapour") phase, also for
    two liquids; ``vapour_fraction`` is the mole fraction of the lighter phase. One phase
    (``phases`` 1): x = y = z, both densities that of the phase, and vapour_fraction 0 for a
    liquid-like phase or 1 for a vapour-like one (liquid-like: packing fraction at least 0.25)."""

    T: float
    """K."""
    p: float
    """Pa."""
    phases: int
    vapour_fraction: float
    x: FloatArray
    """(N,) liquid (denser phase) mole fractions."""
    y: FloatArray
    """(N,) vapour (lighter phase) mole fractions."""
    rho_liquid: float
    """mol/m³."""
    rho_vapour: float
    """mol/m³."""


@dataclass(frozen=True, slots=True)
class SaturationPoint:
    """A bubble point (liquid ``x`` given, incipient vapour ``y``) or a dew point (vapour ``y``
    given, incipient liquid ``x``): the temperature and pressure with both phases' densities."""

    T: float
    """K."""
    p: float
    """Pa."""
    x: FloatArray
    """(N,) liquid mole fractions."""
    y: FloatArray
    """(N,) vapour mole fractions."""
    rho_liquid: float
    """mol/m³."""
    rho_vapour: float
    """mol/m³."""


@dataclass(frozen=True, slots=True)
class FlashBatch:
    """Many flashes: the fields of `Flash` over K states. ``ok`` is False where no answer was
    found (then ``phases`` is 0 and every other field NaN)."""

    T: FloatArray
    p: FloatArray
    ok: NDArray[np.bool_]
    phases: NDArray[np.int64]
    vapour_fraction: FloatArray
    x: FloatArray
    """(K, N)."""
    y: FloatArray
    """(K, N)."""
    rho_liquid: FloatArray
    rho_vapour: FloatArray

    def __len__(self) -> int:
        return int(self.T.shape[0])


@dataclass(frozen=True, slots=True)
class SaturationPointBatch:
    """Many bubble or dew points: the fields of `SaturationPoint` over K states. ``ok`` is False
    where no answer was found (every other field NaN there, the given one included)."""

    T: FloatArray
    p: FloatArray
    ok: NDArray[np.bool_]
    x: FloatArray
    """(K, N)."""
    y: FloatArray
    """(K, N)."""
    rho_liquid: FloatArray
    rho_vapour: FloatArray

    def __len__(self) -> int:
        return int(self.T.shape[0])
