"""Published PC-SAFT parameters by substance name, and quorvanel fluids built from them.

    >>> import quorvanel_params as qp
    >>> methanol = qp.pure("methanol")            # PcSaftPure with its 2B association
    >>> qp.record("acetone").dipole               # 2.88 (D)
    >>> mix = qp.mixture(["ethanol", "butane"], [0.5, 0.5])   # with the published kij

The tables: Gross and Sadowski 2001 (non-associating), 2002 (associating, 2B sites, and
binary kij), Gross 2005 (quadrupolar, moment from the literature or fitted) and Gross and
Vrabec 2006 (dipolar). Where a substance has several records, the default is the most
complete model, in the order of `PARAMETER_SETS`; `parameter_set=` picks another.
"""

from ._build import kij, mixture, pure
from ._lookup import names, record, records, search
from ._records import PARAMETER_SETS, Association, Record

__all__ = [
    "PARAMETER_SETS",
    "Association",
    "Record",
    "kij",
    "mixture",
    "names",
    "pure",
    "record",
    "records",
    "search",
]
