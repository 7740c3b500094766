"""Published PC-SAFT parameters by substance name, and quorvanel fluids built from them.

    >>> import quorvanel_params as qp
    >>> methanol = qp.pure("methanol")            # PcSaftPure with its 2B association
    >>> qp.record("acetone").dipole               # 2.88 (D)
    >>> mix = qp.mixture(["ethanol", "butane"], [0.5, 0.5])   # with the published kij

The tables: Gross and Sadowski 2001 (non-associating), 2002 (associating, 2B sites, and
binary kij), Gross 2005 (quadrupolar, moment from the literature or fitted) and Gross and
Vrabec 2006 (dipolar). Where a substance has several records, the default is the most
complete model, in the order of `PARAMETER_SETS`; `parameter_set=` picks another. Each
substance that a published ideal-gas heat-capacity correlation covers carries it, refitted to
the Aly-Lee form (`Record.ideal_gas_cp`), and `pure()` sets it.
"""

from importlib.metadata import PackageNotFoundError, version

from ._build import kij, mixture, pure
from ._lookup import names, record, records, search
from ._records import PARAMETER_SETS, Association, IdealGasCp, Record
from ._smiles import SmilesError

try:
    # The distribution's version, written once in its metadata (pyproject.toml).
    __version__ = version("quorvanel")
except PackageNotFoundError:  # imported from a source tree that was never installed
    __version__ = "0+unknown"

__all__ = [
    "PARAMETER_SETS",
    "Association",
    "IdealGasCp",
    "Record",
    "SmilesError",
    "kij",
    "mixture",
    "names",
    "pure",
    "record",
    "records",
    "search",
]
