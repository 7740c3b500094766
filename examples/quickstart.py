"""A first look at quorvanel: properties of pure fluids and bubble points of a mixture.

For three pure fluids (sulfur dioxide; methanol, which associates; acetone, which is
dipolar) the script prints the model's critical point, the saturation state at 298.15 K
and the density, heat capacity and speed of sound at 298.15 K and 0.1 MPa. Then it prints
bubble points of methane + ethane at 198.15 K.

    .venv/bin/python examples/quickstart.py          # the full tables
    .venv/bin/python examples/quickstart.py --small  # one fluid and one bubble point

Only the quorvanel package is needed.
"""

from __future__ import annotations

import argparse
from collections.abc import Callable
from dataclasses import dataclass

from quorvanel import PcSaftMix2, PcSaftPure

T_ROOM = 298.15  # K
P_ROOM = 0.1e6  # Pa


@dataclass
class Fluid:
    name: str
    m: float  # segment number
    sigma: float  # segment diameter, Å
    epsilon: float  # dispersion energy ε/k, K
    molar_mass: float  # kg/mol, for the speed of sound
    # Ideal-gas heat capacity, Aly-Lee form: B, C, E in J/(mol K), D, F in K.
    cp0: tuple[float, float, float, float, float]
    extra_terms: Callable[[PcSaftPure], None] = lambda fluid: None

    def build(self) -> PcSaftPure:
        fluid = PcSaftPure(self.m, self.sigma, self.epsilon)
        self.extra_terms(fluid)
        fluid.set_aly_lee_cp0(*self.cp0)
        return fluid


FLUIDS = [
    Fluid("SO2", 2.8611, 2.6826, 205.35, 0.064066, (33.375, 25.864, 932.8, 10.88, 423.7)),
    Fluid(
        "methanol",
        1.5255,
        3.23,
        188.9,
        0.032042,
        (39.252, 87.9, 1916.5, 53.654, 896.7),
        # Two association sites (OH donor and acceptor): kappa_AB, epsilon_AB/k in K.
        lambda fluid: fluid.set_2B_assoc_term(0.035176, 2899.5),
    ),
    Fluid(
        "acetone",
        2.7447,
        3.2742,
        232.99,
        0.05808,
        (57.04, 163.2, 1607.0, 96.8, 731.5),
        # Dipole moment in debye.
        lambda fluid: fluid.set_DD_polar_term(2.88),
    ),
]

# Methane + ethane: mole fractions, m, sigma (Å), epsilon/k (K); kij = 0.
METHANE_ETHANE = ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42])


def pure_fluid_rows(fluids: list[Fluid]) -> list[tuple[str, ...]]:
    rows: list[tuple[str, ...]] = []
    for entry in fluids:
        fluid = entry.build()
        fluid.c_flash()
        tc, pc, rho_c = fluid.T(), fluid.p(), fluid.rho()
        fluid.t_flash(T_ROOM)
        p_sat, rho_v, rho_l = fluid.p_s(), fluid.rho_v(), fluid.rho_l()
        fluid.tp_flash(T_ROOM, P_ROOM)
        rho, cp, w = fluid.rho(), fluid.cp(), fluid.w(entry.molar_mass)
        rows.append(
            (
                entry.name,
                f"{tc:.2f}",
                f"{pc / 1e6:.4f}",
                f"{rho_c:.1f}",
                f"{p_sat / 1e3:.3f}",
                f"{rho_v:.2f}",
                f"{rho_l:.1f}",
                f"{rho:.2f}",
                f"{cp:.2f}",
                f"{w:.1f}",
            )
        )
    return rows


def bubble_point_rows(temp: float, liquid_fractions: list[float]) -> list[tuple[str, ...]]:
    mixture = PcSaftMix2(*METHANE_ETHANE, 0.0)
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
    args = parser.parse_args()

    fluids = FLUIDS[:1] if args.small else FLUIDS
    print_table(
        f"Pure fluids: critical point; saturation at {T_ROOM} K; single phase at {T_ROOM} K and "
        f"{P_ROOM / 1e6} MPa",
        [
            ("fluid", "Tc", "pc", "rho_c", "p_sat", "rho_v", "rho_l", "rho", "cp", "w"),
            ("", "K", "MPa", "mol/m3", "kPa", "mol/m3", "mol/m3", "mol/m3", "J/(mol K)", "m/s"),
        ],
        pure_fluid_rows(fluids),
    )
    xs = [0.5] if args.small else [0.1, 0.25, 0.5, 0.75, 0.9]
    print_table(
        "Bubble points of methane (1) + ethane (2) at 198.15 K",
        [("x1", "p", "y1"), ("", "MPa", "")],
        bubble_point_rows(198.15, xs),
    )


if __name__ == "__main__":
    main()
