"""Fluids and mixtures by substance name, with the published PC-SAFT parameters.

quorvanel_params holds the parameter tables of Gross and Sadowski (2001, 2002), Gross (2005)
and Gross and Vrabec (2006) and builds quorvanel objects from them with every term of the
record switched on: association, a dipole or a quadrupole. The script prints, for a few
pure fluids, where their parameters come from, the model's critical point and the density
at 298.15 K and 0.1 MPa; then bubble points of two mixtures, ethanol + butane with the
published kij and carbon dioxide (quadrupolar) + methanol (associating).

    .venv/bin/python examples/by_name.py          # the full tables
    .venv/bin/python examples/by_name.py --small  # one fluid, one bubble point
    .venv/bin/python examples/by_name.py --fluid toluene --fluid "n-heptane" --fluid 7732-18-5

Only the quorvanel package is needed (quorvanel_params comes with it).
"""

from __future__ import annotations

import argparse

import quorvanel_params as qp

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


def print_pure_fluids(names: list[str]) -> None:
    print(f"Pure fluids by name: critical point; density at {T_ROOM} K and {P_ROOM / 1e6} MPa")
    print(f"{'fluid':>16} {'set':>20} {'m':>7} {'sigma/Å':>8} {'eps/K':>7} {'terms':>31} "
          f"{'Tc/K':>7} {'pc/MPa':>7} {'rho/(mol/m3)':>12}")
    for name in names:
        rec = qp.record(name)
        fluid = qp.pure(rec)
        fluid.c_flash()
        tc, pc = fluid.T(), fluid.p()
        fluid.tp_flash(T_ROOM, P_ROOM)
        print(f"{rec.name:>16} {rec.parameter_set:>20} {rec.m:7g} {rec.sigma:8g} {rec.epsilon_k:7g} "
              f"{terms(rec):>31} {tc:7.2f} {pc / 1e6:7.3f} {fluid.rho():12.1f}")
    print()


def print_bubble_points(first: str, second: str, temp: float, liquid_fractions: list[float]) -> None:
    mixture = qp.mixture([first, second], [0.5, 0.5])
    print(f"Bubble points of {first} (1) + {second} (2) at {temp} K, kij = {qp.kij([first, second]):g}")
    print(f"{'x1':>5} {'p/MPa':>9} {'y1':>8}")
    for x in liquid_fractions:
        p, y = mixture.tx_flash(temp, x)
        print(f"{x:5.2f} {p / 1e6:9.5f} {y:8.5f}")
    print()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--small", action="store_true", help="one fluid and one bubble point")
    parser.add_argument(
        "--fluid", action="append", metavar="NAME", help="a substance by name, CAS number or formula (repeatable)"
    )
    args = parser.parse_args()

    try:
        print_pure_fluids(args.fluid or (FLUIDS[:1] if args.small else FLUIDS))
    except KeyError as exc:
        parser.error(exc.args[0])
    for (first, second), temp, xs in MIXTURES[:1] if args.small else MIXTURES:
        print_bubble_points(first, second, temp, [0.5] if args.small else xs)
    for text in ("propanol", "C4H10"):
        print(f"search({text!r}): {', '.join(qp.search(text))}")


if __name__ == "__main__":
    main()
