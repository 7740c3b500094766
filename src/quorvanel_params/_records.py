"""The parameter records and the published tables they are read from.

Each publication is one JSON file in `data/`: its citation and DOI once, then one record per
substance. The binary interaction parameters are a file of their own, each pair naming the
two records it was fitted with. What belongs to a substance rather than to a parameter fit
is kept by CAS number in two more files: its further names (`synonyms.json`) and its
ideal-gas heat capacity (`ideal_gas_cp.json`, written by scripts/fit_ideal_gas_cp.py).
"""

from __future__ import annotations

import json
import math
from collections.abc import Callable
from dataclasses import dataclass
from functools import cache
from importlib import resources
from typing import Any

# The order in which a substance's records are offered when no parameter set is named: the
# most complete model first. Association and the polar terms carry physics that the plain
# three-parameter fit folds into m, sigma and epsilon; a quadrupole moment taken from
# experiment (literature) leaves only those three adjusted, so it comes before the fit
# that also adjusts the moment.
PARAMETER_SETS: tuple[str, ...] = (
    "gross2002",
    "gross2006",
    "gross2005_literature",
    "gross2005_fit",
    "gross2001",
)

ASSOCIATION_SCHEMES: tuple[str, ...] = ("1", "2B", "3B", "4C")


@dataclass(frozen=True, slots=True)
class Association:
    """Wertheim association of a self-associating molecule."""

    scheme: str
    """Site scheme: "1", "2B", "3B" or "4C" (every published record here is 2B)."""
    kappa_AB: float
    """Association volume, dimensionless."""
    epsilon_AB: float
    """Association energy divided by Boltzmann's constant, K."""


@dataclass(frozen=True, slots=True)
class IdealGasCp:
    """Ideal-gas heat capacity in the Aly-Lee form, the coefficients in the order
    `set_aly_lee_cp0` takes them:

        cp0 = B + C·[(D/T)/sinh(D/T)]² + E·[(F/T)/cosh(F/T)]²

    fitted to a published correlation between `t_min` and `t_max`.
    """

    B: float
    """The low-temperature limit of cp0, where both hyperbolic terms vanish; J/(mol·K)."""
    C: float
    """Weight of the sinh term; J/(mol·K)."""
    D: float
    """Characteristic temperature of the sinh term; K."""
    E: float
    """Weight of the cosh term; J/(mol·K)."""
    F: float
    """Characteristic temperature of the cosh term; K."""
    source: str
    """Citation of the correlation the coefficients were fitted to."""
    t_min: float
    """Lower end of the fitted range, K."""
    t_max: float
    """Upper end of the fitted range, K."""
    max_rel_error: float
    """Largest relative deviation from the correlation on the fitted range."""

    def cp0(self, temp: float) -> float:
        """The ideal-gas isobaric heat capacity at `temp` (K), J/(mol·K)."""
        return self.B + self.C * _ratio(self.D / temp, math.sinh) + self.E * _ratio(self.F / temp, math.cosh)


def _ratio(x: float, hyperbolic: Callable[[float], float]) -> float:
    """[x/sinh(x)]² or [x/cosh(x)]², taking x/sinh(x) = 1 at x = 0 and 0 where sinh or cosh
    overflows."""
    if x == 0.0:
        return 1.0 if hyperbolic is math.sinh else 0.0
    if abs(x) > 700.0:
        return 0.0
    return (x / hyperbolic(x)) ** 2


@dataclass(frozen=True, slots=True)
class Record:
    """One published PC-SAFT parameter record of one substance."""

    name: str
    iupac_name: str
    cas: str
    """CAS registry number, e.g. "67-56-1"."""
    formula: str
    """Molecular formula in Hill order (C, H, then the other elements alphabetically)."""
    smiles: str
    molar_mass: float
    """kg/mol, as `w(molar_mass)` and the speed-of-sound sweeps take it."""
    m: float
    """Segment number."""
    sigma: float
    """Segment diameter, Å."""
    epsilon_k: float
    """Dispersion energy divided by Boltzmann's constant, K."""
    association: Association | None
    """None for a substance that does not associate."""
    dipole: float
    """Dipole moment in D; 0 for a substance without a dipolar term."""
    quadrupole: float
    """Quadrupole moment in D·Å; 0 for a substance without a quadrupolar term."""
    parameter_set: str
    """The publication's key, one of `PARAMETER_SETS`."""
    source: str
    """Citation of the publication."""
    doi: str
    aliases: tuple[str, ...] = ()
    """Further names the substance is found by."""
    ideal_gas_cp: IdealGasCp | None = None
    """The substance's ideal-gas heat capacity, which `pure()` sets; None where no published
    correlation covers it (the fluid then keeps the default cp0 = 2.5 R)."""


@dataclass(frozen=True, slots=True)
class PublishedKij:
    """A binary interaction parameter and the two records it was fitted with."""

    first: Record
    second: Record
    kij: float
    source: str
    doi: str


@dataclass(frozen=True, slots=True)
class Tables:
    records: tuple[Record, ...]
    kij: tuple[PublishedKij, ...]


def _read(filename: str) -> Any:
    text = (resources.files("quorvanel_params") / "data" / filename).read_text(encoding="utf-8")
    return json.loads(text)


@dataclass(frozen=True, slots=True)
class Substance:
    """What the tables know of a substance apart from its parameter fits."""

    aliases: tuple[str, ...]
    ideal_gas_cp: IdealGasCp | None


def _substances() -> dict[str, Substance]:
    synonyms = _read("synonyms.json")["substances"]
    heat = _read("ideal_gas_cp.json")
    cps = {
        cas: IdealGasCp(
            B=fit["B"],
            C=fit["C"],
            D=fit["D"],
            E=fit["E"],
            F=fit["F"],
            source=heat["sources"][fit["source"]],
            t_min=fit["t_min"],
            t_max=fit["t_max"],
            max_rel_error=fit["max_rel_error"],
        )
        for cas, fit in heat["substances"].items()
    }
    return {
        cas: Substance(aliases=tuple(synonyms.get(cas, {}).get("aliases", ())), ideal_gas_cp=cps.get(cas))
        for cas in synonyms.keys() | cps.keys()
    }


_NOTHING_MORE = Substance(aliases=(), ideal_gas_cp=None)


def _record(entry: dict[str, Any], table: dict[str, Any], substance: Substance) -> Record:
    association = entry.get("association")
    return Record(
        name=entry["name"],
        iupac_name=entry["iupac_name"],
        cas=entry["cas"],
        formula=entry["formula"],
        smiles=entry["smiles"],
        molar_mass=entry["molar_mass"],
        m=entry["m"],
        sigma=entry["sigma"],
        epsilon_k=entry["epsilon_k"],
        association=None if association is None else Association(**association),
        dipole=entry.get("dipole", 0.0),
        quadrupole=entry.get("quadrupole", 0.0),
        parameter_set=table["parameter_set"],
        source=table["source"],
        doi=table["doi"],
        aliases=(*entry.get("aliases", ()), *substance.aliases),
        ideal_gas_cp=substance.ideal_gas_cp,
    )


@cache
def tables() -> Tables:
    """All records and published kij, read from the package data on first use."""
    substances = _substances()
    records: list[Record] = []
    for parameter_set in PARAMETER_SETS:
        table = _read(f"{parameter_set}.json")
        records.extend(
            _record(entry, table, substances.get(entry["cas"], _NOTHING_MORE)) for entry in table["records"]
        )
    by_set_and_cas = {(r.parameter_set, r.cas): r for r in records}
    table = _read("kij_gross2002.json")
    kij = tuple(
        PublishedKij(
            first=by_set_and_cas[pair["parameter_set1"], pair["cas1"]],
            second=by_set_and_cas[pair["parameter_set2"], pair["cas2"]],
            kij=pair["kij"],
            source=table["source"],
            doi=table["doi"],
        )
        for pair in table["pairs"]
    )
    return Tables(records=tuple(records), kij=kij)
