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
