"""The parameter records and the published tables they are read from.

Each publication is one JSON file in `data/`: its citation and DOI once, then one record per
substance. The binary interaction parameters are a file of their own, each pair naming the
two records it was fitted with.
"""

from __future__ import annotations

import json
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


def _record(entry: dict[str, Any], table: dict[str, Any]) -> Record:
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
        aliases=tuple(entry.get("aliases", ())),
    )


@cache
def tables() -> Tables:
    """All records and published kij, read from the package data on first use."""
    records: list[Record] = []
    for parameter_set in PARAMETER_SETS:
        table = _read(f"{parameter_set}.json")
        records.extend(_record(entry, table) for entry in table["records"])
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
