"""Fluids and mixtures by substance name, with the published PC-SAFT parameters.

quorvanel_params holds the parameter tables of Gross and Sadowski (2001, 2002), Gross (2005)
and Gross and Vrabec (2006) and builds quorvanel objects from them with every term of the
record switched on: association, a dipole or a quadrupole. The script prints, for a few
pure fluids, where their parameters come from, the model's critical point and the density
at 298.15 K and 0.1 MPa; then bubble points of two mixtures, ethanol + butane with the
published kij and carbon dioxide (quadrupolar) + methanol (associating).

    python3 examples/by_name.py                               # the full tables
    python3 examples/by_name.py --small                       # one fluid, one bubble point
    python3 examples/by_name.py --fluid toluene --fluid "n-heptane" --fluid 7732-18-5

Only the quorvanel package is needed (quorvanel_params comes with it).
"""

from __future__ import annotations

import argparse

import quorvanel_params as qp
from quorvanel import PcSaftMix2

T_ROOM = 298.15  # K
P_ROOM = 0.1e6  # Pa
FLUIDS = ["sulfur dioxide", "methanol", "acetone", "CO2", "n-decane"]
# (components, temperature in K, liquid mole fractions of component 1)
MIXTURES = [
    (("ethanol", "butane"), 323.15, [0.1, 0.25, 0.5, 0.75, 0.9]),
    (("carbon dioxide", "methanol"), 298.15, [0.05, 0.1, 0.2, 0.3]),
]


def terms(rec: qp.Record) -> str:
    """The contributions beyond hard chain and dispersion that the record carries."""
    if rec.association is not None:
        a = rec.association
        return f"{a.scheme} assoc. ({a.kappa_AB:g}, {a.epsilon_AB:g} K)"
    if rec.dipole:
        return f"dipole {rec.dipole:g} D"
    if rec.quadrupole:
        return f"quadrupole {rec.quadrupole:g} D·Å"
    return "-"


def pure_fluid_rows(names: list[str]) -> list[tuple[str, ...]]:
    rows: list[tuple[str, ...]] = []
    for name in names:
        rec = qp.record(name)
        fluid = qp.pure(name)
        fluid.c_flash()
        tc, pc = fluid.T(), fluid.p()
        fluid.tp_flash(T_ROOM, P_ROOM)
        rows.append(
            (
                rec.name,
                rec.parameter_set,
                f"{rec.m:g}",
                f"{rec.sigma:g}",
                f"{rec.epsilon_k:g}",
                terms(rec),
                f"{tc:.2f}",
                f"{pc / 1e6:.3f}",
                f"{fluid.rho():.1f}",
            )
        )
    return rows


def bubble_point_rows(mixture: PcSaftMix2, temp: float, liquid_fractions: list[float]) -> list[tuple[str, ...]]:
    rows: list[tuple[str, ...]] = []
    for x in liquid_fractions:
        p, y = mixture.tx_flash(temp, x)
        rows.append((f"{x:.2f}", f"{p / 1e6:.5f}", f"{y:.5f}"))
    return rows


def print_table(title: str, header: list[tuple[str, ...]], rows: list[tuple[str, ...]]) -> None:
    """Right-aligned columns under header lines (names, then units)."""
    lines = header + rows
    widths = [max(len(line[i]) for line in lines) for i in range(len(lines[0]))]
    print(title)
    for line in lines:
        print("  ".join(cell.rjust(width) for cell, width in zip(line, widths)))
    print()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--small", action="store_true", help="one fluid and one bubble point")
    parser.add_argument(
        "--fluid", action="append", metavar="NAME", help="a substance by name, CAS number or formula (repeatable)"
    )
    args = parser.parse_args()

    names = args.fluid or (FLUIDS[:1] if args.small else FLUIDS)
    try:
        rows = pure_fluid_rows(names)
    except KeyError as exc:
        parser.error(exc.args[0])
    print_table(
        f"Pure fluids by name: critical point; density at {T_ROOM} K and {P_ROOM / 1e6} MPa",
        [
            ("fluid", "set", "m", "sigma", "eps/k", "terms", "Tc", "pc", "rho"),
            ("", "", "", "Å", "K", "", "K", "MPa", "mol/m3"),
        ],
        rows,
    )

    for (first, second), temp, xs in MIXTURES[:1] if args.small else MIXTURES:
        mixture = qp.mixture([first, second], [0.5, 0.5])
        print_table(
            f"Bubble points of {first} (1) + {second} (2) at {temp} K, kij = {qp.kij([first, second]):g}",
            [("x1", "p", "y1"), ("", "MPa", "")],
            bubble_point_rows(mixture, temp, [0.5] if args.small else xs),
        )
    for text in ("propanol", "C4H10"):
        print(f"search({text!r}): {', '.join(qp.search(text))}")


if __name__ == "__main__":
    main()
