"""PC-SAFT mixtures of any number of components (1 to 31), computed natively.

    >>> import quorvanel_mix as qm
    >>> mix = qm.Mixture.from_names(["water", "methanol", "ethanol"])
    >>> x = [0.5, 0.3, 0.2]
    >>> rho = mix.density(350.0, 1e5, x, phase="liquid")        # mol/m³
    >>> mix.ln_phi(350.0, rho, x)                               # ndarray (3,)
    >>> s = mix.state(350.0, p=1e5, x=x); s.h_res, s.cp_res    # J/mol, J/(mol·K)

The model: hard chain and dispersion with the one-fluid van der Waals mixing rules (kij),
Wertheim association of any number of components with cross-association (schemes 1, 2B, 3B,
4C), dipole-dipole, quadrupole-quadrupole and dipole-quadrupole terms, and an optional Aly-Lee
ideal-gas heat capacity per component. Every derivative is exact. Units are SI: K, Pa, mol/m³,
J/mol; molecular parameters as in the literature (sigma in Å, epsilon_k and epsilon_ab_k in K,
dipoles in D, quadrupoles in D·Å).

The same distribution carries `quorvanel` (pure fluids and binary mixtures) and
`quorvanel_params` (the published parameter tables).
"""

from ._mixture import SCHEMES, Mixture
from ._native import FRACTION_SUM_TOLERANCE, MAX_COMPONENTS, FugacityDerivatives, SolverError, State
from ._records import (
    Flash,
    FlashBatch,
    FugacityDerivativesBatch,
    SaturationPoint,
    SaturationPointBatch,
    Stability,
    StateBatch,
)

__all__ = [
    "FRACTION_SUM_TOLERANCE",
    "Flash",
    "FlashBatch",
    "FugacityDerivatives",
    "FugacityDerivativesBatch",
    "MAX_COMPONENTS",
    "Mixture",
    "SCHEMES",
    "SaturationPoint",
    "SaturationPointBatch",
    "SolverError",
    "Stability",
    "State",
    "StateBatch",
]
