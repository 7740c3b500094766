"""Finding a substance's records by any of its identifiers.

A substance is its CAS number; every record of it, from whichever publication, is found by
its name, IUPAC name, aliases, CAS number, its molecular formula when no other substance in
the tables shares that formula, or its SMILES. Names are compared after folding case,
dropping spaces, hyphens and a leading "n-" (so "n-Hexane", "hexane" and "HEXANE" agree) and
reading the British "sulph" as "sulf"; formulas are compared by their element counts (so
"SO2", "so2" and "O2S" agree); SMILES by the molecule they describe (so "c1ccccc1" and
"C1=CC=CC=C1" agree). A text is tried in that order: "CO" is carbon monoxide's formula
before it is methanol's SMILES.
"""

from __future__ import annotations

import difflib
import re
from collections import Counter, defaultdict
from dataclasses import dataclass
from functools import cache

from ._records import PARAMETER_SETS, Record, tables
from ._smiles import Molecule, SmilesError, parse

# "n-" for a normal (unbranched) chain, dropped: "n-hexane" is "hexane". Not before the carbon
# number of a natural-gas analysis, where the n is the name: "n-C6" is "nC6". The pattern begins
# with its letter, so that the search skips to each "n" at once; the look behind then asks for no
# letter or digit before it.
_NORMAL_PREFIX = re.compile(r"n(?<![a-z0-9]n)[-\s\u2010-\u2015]+(?=[a-z])(?!c\d)")
# Characters a name does not have and SMILES has: where one is present, a failure to read the
# text as SMILES is worth telling. Looked for in the first _SMILES_HINT_SPAN characters only: a
# text far longer than any molecule of the tables is told apart by its length, and scanning it
# whole would cost time in proportion to it.
_SMILES_ONLY = re.compile(r"[=#$()\[\]@/\\%]|[A-Za-z]\d")
# Besides white space (which str.split drops): hyphens, underscores and the Unicode dashes.
_SMILES_HINT_SPAN = 1000
_SEPARATORS = {ord(c): None for c in "-_\u2010\u2011\u2012\u2013\u2014\u2015"}
_DIGITS = re.compile(r"\d*")


def name_key(text: str) -> str:
    """The form in which names are compared."""
    if not isinstance(text, str):
        raise TypeError(f"a substance is named by a str, not {type(text).__name__}")
    folded = "".join(_NORMAL_PREFIX.sub("", text.strip().lower()).split()).translate(_SEPARATORS)
    return folded.replace("sulph", "sulf")


def hill_formula(counts: Counter[str]) -> str:
    """Carbon, hydrogen, then the other elements alphabetically; without carbon, all
    alphabetically."""
    order = sorted(counts)
    if "C" in counts:
        order = ["C", *(["H"] if "H" in counts else []), *(e for e in order if e not in ("C", "H"))]
    return "".join(e + (str(counts[e]) if counts[e] > 1 else "") for e in order)


def parse_formula(text: str, elements: frozenset[str], max_atoms: int | None = None) -> Counter[str] | None:
    """Element counts of a formula written in any case, or None if `text` is not one.

    Case cannot separate the symbols of "co2", so only the symbols the tables use are
    recognised, and a two-letter symbol wins over its first letter ("hcl" is H and Cl).
    With `max_atoms`, a formula of more atoms than that is None too, found out without
    reading the rest of it: no substance of the tables has one.
    """
    by_lower = {e.lower(): e for e in elements}
    rest = "".join(text.split()).lower()
    counts: Counter[str] = Counter()
    atoms = 0
    position = 0
    while position < len(rest):
        symbol = by_lower.get(rest[position : position + 2]) or by_lower.get(rest[position])
        if symbol is None:
            return None
        position += len(symbol)
        digits = _DIGITS.match(rest, position)
        number = digits.group() if digits else ""
        position += len(number)
        significant = number.lstrip("0")
        if number and not significant:
            return None
        if max_atoms is not None and len(significant) > len(str(max_atoms)):
            return None
        count = int(significant) if significant else 1
        atoms += count
        if max_atoms is not None and atoms > max_atoms:
            return None
        counts[symbol] += count
    return counts or None


@dataclass(frozen=True)
class Index:
    by_cas: dict[str, tuple[Record, ...]]
    """Each substance's records, the default (first of `PARAMETER_SETS`) first."""
    by_key: dict[str, str]
    """Name key of every name, IUPAC name, alias and CAS number -> CAS number."""
    by_formula: dict[str, tuple[str, ...]]
    """Hill formula -> CAS numbers of the substances with that formula."""
    elements: frozenset[str]
    max_atoms: int
    """The most atoms in a molecule of the tables."""

    def display_name(self, cas: str) -> str:
        return self.by_cas[cas][0].name


@cache
def index() -> Index:
    grouped: defaultdict[str, list[Record]] = defaultdict(list)
    for r in tables().records:
        grouped[r.cas].append(r)
    by_cas = {
        cas: tuple(sorted(group, key=lambda r: PARAMETER_SETS.index(r.parameter_set))) for cas, group in grouped.items()
    }
    by_key: dict[str, str] = {}
    formulas: defaultdict[str, set[str]] = defaultdict(set)
    elements: set[str] = set()
    max_atoms = 0
    for r in tables().records:
        for identifier in (r.name, r.iupac_name, r.cas, *r.aliases):
            key = name_key(identifier)
            if by_key.setdefault(key, r.cas) != r.cas:
                raise RuntimeError(f"the parameter tables give {identifier!r} to two substances")
        counts = Counter({e: int(n) if n else 1 for e, n in re.findall(r"([A-Z][a-z]?)(\d*)", r.formula)})
        elements.update(counts)
        max_atoms = max(max_atoms, sum(counts.values()))
        formulas[hill_formula(counts)].add(r.cas)
    by_formula = {f: tuple(sorted(c)) for f, c in formulas.items()}
    return Index(
        by_cas=by_cas, by_key=by_key, by_formula=by_formula, elements=frozenset(elements), max_atoms=max_atoms
    )


_CLOSENESS = 0.6


@cache
def _molecules() -> dict[object, tuple[tuple[Molecule, str], ...]]:
    """The molecule of every substance by its invariant, read from the records' SMILES on the
    first lookup by SMILES."""
    grouped: defaultdict[object, list[tuple[Molecule, str]]] = defaultdict(list)
    for cas, recs in index().by_cas.items():
        molecule = parse(recs[0].smiles)
        grouped[molecule.invariant()].append((molecule, cas))
    return {key: tuple(group) for key, group in grouped.items()}


def find_smiles(smiles: str) -> str | None:
    """The CAS number of the substance with the molecule `smiles` describes, or None.
    SmilesError if `smiles` cannot be read."""
    molecule = parse(smiles)
    for candidate, cas in _molecules().get(molecule.invariant(), ()):
        if candidate.same_as(molecule):
            return cas
    return None


def _closest(key: str, idx: Index) -> list[str]:
    # Two strings of lengths a and b have a similarity ratio of at most 2 min(a, b)/(a + b):
    # a key much longer than every name cannot come close to one, and comparing it would cost
    # time in proportion to its length.
    longest = max(len(k) for k in idx.by_key)
    if len(key) * _CLOSENESS > (2.0 - _CLOSENESS) * longest:
        return []
    matches = difflib.get_close_matches(key, list(idx.by_key), n=12, cutoff=_CLOSENESS)
    names = dict.fromkeys(idx.display_name(idx.by_key[m]) for m in matches)
    return list(names)[:3]


_SHOWN = 80
# "[H]" and a bond or a branch around it: more than a SMILES spends on any atom of a molecule.
_CHARACTERS_PER_ATOM = 8


def _shown(value: object) -> str:
    """`value` as a message quotes it: a long string cut, with its length."""
    if isinstance(value, str) and len(value) > _SHOWN:
        return f"{value[:_SHOWN]!r}... ({len(value)} characters)"
    return repr(value)


def find_cas(name: str) -> str:
    """The CAS number of the substance `name` identifies; KeyError if none or several."""
    idx = index()
    key = name_key(name)
    cas = idx.by_key.get(key)
    if cas is not None:
        return cas
    counts = parse_formula(name, idx.elements, idx.max_atoms)
    if counts is not None:
        formula = hill_formula(counts)
        found = idx.by_formula.get(formula, ())
        if len(found) == 1:
            return found[0]
        if found:
            raise KeyError(
                f"formula {formula} fits {len(found)} substances: "
                + ", ".join(sorted(idx.display_name(c) for c in found))
                + "; give a name"
            )
    reason = ""
    try:
        # Every molecule of the tables, even with each hydrogen written out in brackets, takes
        # fewer characters than this; a longer text is none of them, and reading it as a
        # molecule would cost time far beyond its length (a chain of a million carbons).
        cas = find_smiles(name) if len(name) <= _CHARACTERS_PER_ATOM * idx.max_atoms else None
    except SmilesError as error:
        reason = f"; not a SMILES either: {error}" if _SMILES_ONLY.search(name, 0, _SMILES_HINT_SPAN) else ""
    else:
        if cas is not None:
            return cas
        if len(name) <= _CHARACTERS_PER_ATOM * idx.max_atoms:
            raise KeyError(f"no substance with the molecule of SMILES {_shown(name)} in the parameter tables")
    closest = _closest(key, idx)
    hint = f"closest: {', '.join(closest)}" if closest else "see names() and search()"
    raise KeyError(f"no substance {_shown(name)} in the parameter tables; {hint}{reason}")


def records(name: str) -> tuple[Record, ...]:
    """Every record of a substance, the default first (see `PARAMETER_SETS`)."""
    return index().by_cas[find_cas(name)]


def record(name: str, parameter_set: str | None = None) -> Record:
    """The record of a substance from one parameter set, by default the most complete model.

    `name` is a name, IUPAC name, synonym, CAS number or a formula no other substance
    shares, in any case, with or without spaces, hyphens and the "n-" prefix, or a SMILES. Raises KeyError naming the
    closest substances when nothing matches, or the sets that hold the substance when
    `parameter_set` does not.
    """
    found = records(name)
    if parameter_set is None:
        return found[0]
    for r in found:
        if r.parameter_set == parameter_set:
            return r
    if parameter_set not in PARAMETER_SETS:
        raise KeyError(f"no parameter set {_shown(parameter_set)}; the sets: {', '.join(PARAMETER_SETS)}")
    raise KeyError(
        f"{found[0].name} has no record in {parameter_set}; it has: {', '.join(r.parameter_set for r in found)}"
    )


def names(parameter_set: str | None = None) -> list[str]:
    """Names of every substance in the tables, or of those with a record in one set,
    alphabetically."""
    if parameter_set is not None and parameter_set not in PARAMETER_SETS:
        raise KeyError(f"no parameter set {_shown(parameter_set)}; the sets: {', '.join(PARAMETER_SETS)}")
    return sorted(
        (
            group[0].name
            for group in index().by_cas.values()
            if parameter_set is None or any(r.parameter_set == parameter_set for r in group)
        ),
        key=str.casefold,
    )


def search(text: str) -> list[str]:
    """Names of the substances one of whose identifiers contains `text` (compared as names
    are), or whose formula is `text`, alphabetically."""
    idx = index()
    key = name_key(text)
    hits = {cas for k, cas in idx.by_key.items() if key in k}
    counts = parse_formula(text, idx.elements, idx.max_atoms)
    if counts is not None:
        hits.update(idx.by_formula.get(hill_formula(counts), ()))
    return sorted((idx.display_name(cas) for cas in hits), key=str.casefold)
