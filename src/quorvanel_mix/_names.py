"""Mixtures by substance name, from the quorvanel_params tables."""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any

import numpy as np
from numpy.typing import NDArray

import quorvanel_params as qp
from quorvanel_params._records import Record, tables


def _records(names: Sequence[str], parameter_sets: Sequence[str | None] | None) -> list[Record]:
    """The record of each component: the one of its parameter set where one is named; else the
    record that the published kij of this component with another of the mixture was fitted with,
    where those agree; else the substance's default record."""
    if isinstance(names, str) or len(names) == 0:
        raise ValueError("names: expected a sequence of substance names")
    if parameter_sets is None:
        sets: list[str | None] = [None] * len(names)
    else:
        if isinstance(parameter_sets, str) or len(parameter_sets) != len(names):
            raise ValueError(f"parameter_sets: expected None or {len(names)} entries, one per name")
        sets = list(parameter_sets)
    records = [qp.record(name, s) for name, s in zip(names, sets)]
    cas = [r.cas for r in records]
    for i in range(len(records)):
        for j in range(i):
            if cas[i] == cas[j]:
                raise ValueError(f"names: {names[j]!r} and {names[i]!r} are the same substance")
    for i, record in enumerate(records):
        if sets[i] is not None:
            continue
        fitted = set()
        for entry in tables().kij:
            for own, other in ((entry.first, entry.second), (entry.second, entry.first)):
                if own.cas != record.cas:
                    continue
                for j in range(len(records)):
                    if j != i and other.cas == cas[j] and (sets[j] is None or other == records[j]):
                        fitted.add(own)
        if len(fitted) == 1:
            records[i] = fitted.pop()
    return records


def published_kij(records: Sequence[Record]) -> list[list[float]]:
    """The published kij of each pair whose two records it was fitted with, else 0."""
    n = len(records)
    k = [[0.0] * n for _ in range(n)]
    for entry in tables().kij:
        for i, a in enumerate(records):
            for j, b in enumerate(records):
                if i != j and a == entry.first and b == entry.second:
                    k[i][j] = k[j][i] = entry.kij
    return k


def mixture_arguments(
    names: Sequence[str],
    parameter_sets: Sequence[str | None] | None,
    kij: Sequence[Sequence[float]] | NDArray[np.float64] | None,
) -> dict[str, Any]:
    """The keyword arguments of Mixture for the named substances."""
    records = _records(names, parameter_sets)
    # Another part of the tables may carry ideal-gas heat capacities; they are used when every
    # component has them.
    cp = [getattr(r, "ideal_gas_cp", None) for r in records]
    return {
        "m": [r.m for r in records],
        "sigma": [r.sigma for r in records],
        "epsilon_k": [r.epsilon_k for r in records],
        "kij": published_kij(records) if kij is None else kij,
        "association": [r.association for r in records],
        "dipole": [r.dipole for r in records],
        "quadrupole": [r.quadrupole for r in records],
        "molar_mass": [r.molar_mass for r in records],
        "ideal_gas_cp": cp if all(c is not None for c in cp) else None,
        "names": [r.name for r in records],
    }
