"""quorvanel fluids and mixtures built from records, with every term of the record switched on."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from typing import Any, Protocol, SupportsFloat, SupportsIndex, TypeVar, Union, overload

from quorvanel import PcSaftGlyMix2, PcSaftGlyPure, PcSaftMix2, PcSaftPure, PcSaftYglPure, SPcSaftMix2

from ._lookup import find_cas, record
from ._records import ASSOCIATION_SCHEMES, Association, PublishedKij, Record, tables

AnyPure = Union[PcSaftPure, PcSaftGlyPure, PcSaftYglPure]
AnyMixture = Union[PcSaftMix2, PcSaftGlyMix2, SPcSaftMix2]
Pure = TypeVar("Pure", bound=AnyPure)
Mixture = TypeVar("Mixture", bound=AnyMixture)
_T_co = TypeVar("_T_co", covariant=True)


class ArrayLike(Protocol[_T_co]):
    """An array such as a NumPy array, read by its length and items. The type checkers do not
    take it for a `Sequence`, hence this protocol beside it."""

    def __array__(self) -> object: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> _T_co: ...


Number = Union[SupportsFloat, SupportsIndex]
"""A float, an int, or a NumPy scalar."""
Numbers = Union[Sequence[Number], ArrayLike[Number]]
"""Two numbers, one per component: a list, a tuple or a NumPy array."""
Names = Union[Sequence[Union[str, Record]], ArrayLike[str]]
"""Two components, each a name or a `Record`: a list, a tuple or a NumPy array of names."""
SetNames = Union[Sequence[Union[str, None]], ArrayLike[str]]
"""A parameter set per component, None for the default."""

# c0, c1, c2 of the Gly contact value that give back the Carnahan-Starling one, the value
# the published association parameters were fitted with.
_CARNAHAN_STARLING = (1.0, 1.0, 1.0)
# Weight of the third site of the Ygl scheme: none is 2B, a full one 3B.
_YGL_THIRD_SITE = {"2B": 0.0, "3B": 1.0}
# Polar types of set_polar_term.
_DIPOLAR, _QUADRUPOLAR, _NONPOLAR = 2, 4, 0


def _label(rec: Record) -> str:
    return f"{rec.name} ({rec.parameter_set})"


def _polar(rec: Record) -> tuple[float, int]:
    """The moment and polar type of a record: a dipole in D, a quadrupole in D·Å, or none."""
    if rec.dipole and rec.quadrupole:
        raise ValueError(
            f"{_label(rec)} has a dipole and a quadrupole; quorvanel carries one polar term per component"
        )
    if rec.dipole:
        return rec.dipole, _DIPOLAR
    if rec.quadrupole:
        return rec.quadrupole, _QUADRUPOLAR
    return 0.0, _NONPOLAR


def _describe_polar(rec: Record) -> str:
    moment, kind = _polar(rec)
    return f"a dipole of {moment:g} D" if kind == _DIPOLAR else f"a quadrupole of {moment:g} D·Å"


def _require_terms(cls_name: str, rec: Record, association: bool, polar: bool, instead: str) -> None:
    """ValueError if the record carries a term the class cannot express."""
    if rec.association is not None and not association:
        raise ValueError(
            f"{cls_name} has no association term, and {_label(rec)} associates ({rec.association.scheme}); "
            f"use {instead}"
        )
    if _polar(rec)[1] != _NONPOLAR and not polar:
        raise ValueError(f"{cls_name} has no polar term, and {_label(rec)} has {_describe_polar(rec)}; use {instead}")


def _checked(rec: Record) -> Record:
    """A record made or changed by the caller, whose association is what the builders read."""
    if rec.association is not None and not isinstance(rec.association, Association):
        raise TypeError(
            f"the association of a Record is an Association or None, not {type(rec.association).__name__}"
        )
    return rec


def _resolve(name: str | Record, parameter_set: str | None) -> Record:
    if isinstance(name, Record):
        if parameter_set is not None:
            raise ValueError("give a parameter set with a name, not with a record")
        return _checked(name)
    return record(name, parameter_set)


def _association_setter(fluid: object, assoc: Association) -> Callable[..., None]:
    """The setter of the record's site scheme; the Gly classes take the contact-value
    factors after the usual arguments."""
    if assoc.scheme not in ASSOCIATION_SCHEMES:
        raise ValueError(f"unknown association scheme {assoc.scheme!r}; quorvanel has {', '.join(ASSOCIATION_SCHEMES)}")
    setter: Callable[..., None] = getattr(fluid, f"set_{assoc.scheme}_assoc_term")
    if isinstance(fluid, (PcSaftGlyPure, PcSaftGlyMix2)):
        return lambda *args: setter(*args, *_CARNAHAN_STARLING)
    return setter


def _associate_pure(fluid: AnyPure, assoc: Association) -> None:
    if isinstance(fluid, PcSaftYglPure):
        weight = _YGL_THIRD_SITE.get(assoc.scheme)
        if weight is None:
            raise ValueError(f"PcSaftYglPure has no {assoc.scheme} association scheme, only 2B and 3B")
        fluid.set_ygl_assoc_term(assoc.kappa_AB, assoc.epsilon_AB, weight)
    else:
        _association_setter(fluid, assoc)(assoc.kappa_AB, assoc.epsilon_AB)


@overload
def pure(name: str | Record, parameter_set: str | None = None) -> PcSaftPure: ...
@overload
def pure(name: str | Record, parameter_set: str | None, cls: type[Pure]) -> Pure: ...
@overload
def pure(name: str | Record, parameter_set: str | None = None, *, cls: type[Pure]) -> Pure: ...
def pure(
    name: str | Record,
    parameter_set: str | None = None,
    cls: Any = PcSaftPure,  # the overloads type it: mypy matches no type[...] here against them
) -> AnyPure:
    """A pure fluid of class `cls` with the record's m, sigma, epsilon and every further term
    it carries: association, a dipole or a quadrupole, and its ideal-gas heat capacity
    (`Record.ideal_gas_cp`, through `set_aly_lee_cp0`; where the record has none the fluid
    keeps the default cp0 = 2.5 R, so `cp()`, `cv()` and `w()` hold only the residual part
    correctly).

    `name` is anything `record` takes, or a `Record` (for example one changed with
    `dataclasses.replace`). `PcSaftGlyPure` gets the association with c0 = c1 = c2 = 1, the
    contact value the parameters were fitted with; `PcSaftYglPure` gets a 2B scheme as
    b_assoc = 0. Call the association setter again to change these factors.

    Raises:
        KeyError: no such substance or record (the message names the closest).
        ValueError: the record has a term `cls` lacks (`PcSaftYglPure` has no polar term).
        TypeError: `cls` is not one of the three pure classes.
    """
    if cls not in (PcSaftPure, PcSaftGlyPure, PcSaftYglPure):
        raise TypeError(f"cls must be PcSaftPure, PcSaftGlyPure or PcSaftYglPure, not {cls!r}")
    rec = _resolve(name, parameter_set)
    _require_terms(cls.__name__, rec, True, cls is not PcSaftYglPure, "PcSaftPure or PcSaftGlyPure")
    moment, kind = _polar(rec)
    fluid: AnyPure = cls(rec.m, rec.sigma, rec.epsilon_k)
    if rec.association is not None:
        _associate_pure(fluid, rec.association)
    if not isinstance(fluid, PcSaftYglPure):
        if kind == _DIPOLAR:
            fluid.set_DD_polar_term(moment)
        elif kind == _QUADRUPOLAR:
            fluid.set_QQ_polar_term(moment)
    cp = rec.ideal_gas_cp
    if cp is not None:
        fluid.set_aly_lee_cp0(cp.B, cp.C, cp.D, cp.E, cp.F)
    return fluid


def _two(values: Names | SetNames, what: str) -> tuple[object, object]:
    if isinstance(values, (str, Record)) or len(values) != 2:
        raise ValueError(f"{what} must be a sequence of two entries, one per component")
    return values[0], values[1]


def _component(value: object) -> str | Record:
    if not isinstance(value, (str, Record)):
        raise TypeError(f"a component is a name or a Record, not {type(value).__name__}")
    return _checked(value) if isinstance(value, Record) else value


def _set_name(value: object) -> str | None:
    if value is not None and not isinstance(value, str):
        raise TypeError(f"a parameter set is a name or None, not {type(value).__name__}")
    return value


def _fits(given: str | Record, parameter_set: str | None, published: Record) -> bool:
    """Whether a component as asked for is the record a published kij was fitted with."""
    if isinstance(given, Record):
        return given == published
    return find_cas(given) == published.cas and parameter_set in (None, published.parameter_set)


def _published_pair(
    components: tuple[str | Record, str | Record], sets: tuple[str | None, str | None]
) -> tuple[PublishedKij, bool] | None:
    """The published kij whose two records are the components asked for, and whether its
    first record is the second component."""
    for entry in tables().kij:
        for swapped, (first, second) in ((False, (entry.first, entry.second)), (True, (entry.second, entry.first))):
            if _fits(components[0], sets[0], first) and _fits(components[1], sets[1], second):
                return entry, swapped
    return None


def _associate_mixture(mix: PcSaftMix2 | PcSaftGlyMix2, component: int, assoc: Association) -> None:
    # The mixtures take the component as n: 1 is the second, any other the first.
    _association_setter(mix, assoc)(1 if component == 1 else 0, assoc.kappa_AB, assoc.epsilon_AB)


def _pair_records(
    names: Names, parameter_sets: SetNames | None
) -> tuple[tuple[Record, Record], float]:
    """The records of a binary mixture and its published kij (0 if none).

    A published kij belongs to the two records it was fitted with, so where the pair has
    one, those records are taken for the components that name no set.
    """
    first, second = _two(names, "names")
    set1, set2 = (None, None) if parameter_sets is None else _two(parameter_sets, "parameter_sets")
    components = (_component(first), _component(second))
    sets = (_set_name(set1), _set_name(set2))
    published = _published_pair(components, sets)
    if published is None:
        return (_resolve(components[0], sets[0]), _resolve(components[1], sets[1])), 0.0
    entry, swapped = published
    return ((entry.second, entry.first) if swapped else (entry.first, entry.second)), entry.kij


def kij(names: Names, parameter_sets: SetNames | None = None) -> float:
    """The kij `mixture` gives these two components when it is given none: the published
    one where the components are the records it was fitted with, else 0."""
    return _pair_records(names, parameter_sets)[1]


@overload
def mixture(
    names: Names,
    x: Numbers,
    kij: Number | None = None,
    parameter_sets: SetNames | None = None,
) -> PcSaftMix2: ...
@overload
def mixture(
    names: Names,
    x: Numbers,
    kij: Number | None,
    parameter_sets: SetNames | None,
    cls: type[Mixture],
) -> Mixture: ...
@overload
def mixture(
    names: Names,
    x: Numbers,
    kij: Number | None = None,
    parameter_sets: SetNames | None = None,
    *,
    cls: type[Mixture],
) -> Mixture: ...
def mixture(
    names: Names,
    x: Numbers,
    kij: Number | None = None,
    parameter_sets: SetNames | None = None,
    cls: Any = PcSaftMix2,  # typed by the overloads, as in pure()
) -> AnyMixture:
    """A binary mixture of class `cls` at mole fractions `x`, with both components' terms
    switched on: association on the associating component, the polar term with each
    component's moment and type.

    `names` holds two names (anything `record` takes) or `Record`s; `parameter_sets` may
    name a set for each (None: the default). When `kij` is None and a kij was published
    for the pair, that kij is used together with the two records it was fitted with
    (unless `parameter_sets` asks for other ones); otherwise kij is 0. `kij()` tells which.
    `x` may be a list, a tuple or a NumPy array. The mixture classes have no ideal-gas heat
    capacity, so the records' `ideal_gas_cp` plays no part here.

    Raises:
        KeyError: no such substance or record.
        ValueError: both components associate ("quorvanel mixtures carry association on
            one component"), or a component has a term `cls` lacks (`SPcSaftMix2` has no
            association and no polar term).
        TypeError: `cls` is not one of the three mixture classes.
    """
    if cls not in (PcSaftMix2, PcSaftGlyMix2, SPcSaftMix2):
        raise TypeError(f"cls must be PcSaftMix2, PcSaftGlyMix2 or SPcSaftMix2, not {cls!r}")
    recs, published = _pair_records(names, parameter_sets)
    if kij is None:
        kij = published
    for r in recs:
        _require_terms(cls.__name__, r, cls is not SPcSaftMix2, cls is not SPcSaftMix2, "PcSaftMix2 or PcSaftGlyMix2")
    if recs[0].association is not None and recs[1].association is not None:
        raise ValueError(
            "quorvanel mixtures carry association on one component: "
            f"{_label(recs[0])} and {_label(recs[1])} both associate"
        )
    polar = [_polar(r) for r in recs]

    mix: AnyMixture = cls(
        x,
        [recs[0].m, recs[1].m],
        [recs[0].sigma, recs[1].sigma],
        [recs[0].epsilon_k, recs[1].epsilon_k],
        kij,
    )
    if not isinstance(mix, SPcSaftMix2):
        for i, r in enumerate(recs):
            if r.association is not None:
                _associate_mixture(mix, i, r.association)
        if any(kind != _NONPOLAR for _, kind in polar):
            mix.set_polar_term([polar[0][0], polar[1][0]], [polar[0][1], polar[1][1]])
    return mix

