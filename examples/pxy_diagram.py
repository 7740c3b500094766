"""Isothermal p-x-y phase diagrams of two binary mixtures, drawn to a PNG.

`t2pxy_phase_diagram(T)` returns the vapour-liquid envelope at one temperature as a list of
(p, x1, y1): the pressure with the liquid and vapour mole fractions of component 1.

* Below the critical temperatures of both components the envelope runs between the two
  vapour pressures on a fixed pressure grid (methane + ethane at 130, 150 and 170 K, CO2 +
  methanol at 273 K); grid pressures where no two phases are found are left out. Should a
  pure component's critical point or vapour pressure not be found, the method raises
  InternalFault; the script then traces the envelope with bubble points, `tx_flash(T, x1)`,
  which give (p, y1) for each x1.
* Above the critical temperature of one component it climbs from the other one's vapour
  pressure towards the mixture's critical point (methane + ethane at 198.15 and 210 K, above
  methane's Tc of about 191.4 K; CO2 + methanol at 373 and 473 K). The last ten points are an
  extrapolation to the critical point itself (x1 = y1) from five points before the climb's
  last failed steps; where that cannot be made, the list ends at the last converged point
  just below it.

The bubble line (p against x1) is drawn solid, the dew line (p against y1) dashed.

    .venv/bin/python examples/pxy_diagram.py          # pxy_diagram.png
    .venv/bin/python examples/pxy_diagram.py --output pxy.png
    .venv/bin/python examples/pxy_diagram.py --small  # two temperatures per mixture

Needs matplotlib: .venv/bin/python -m pip install ".[plot]".
"""

from __future__ import annotations

import argparse
from collections.abc import Callable

import matplotlib

matplotlib.use("Agg")  # draw to a file, no display needed
import matplotlib.pyplot as plt  # noqa: E402

from quorvanel import PcSaftMix2  # noqa: E402

Diagram = list[tuple[float, float, float]]


def methane_ethane() -> PcSaftMix2:
    # mole fractions (not used by the diagram), m, sigma (Å), epsilon/k (K), kij
    return PcSaftMix2([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)


def co2_methanol() -> PcSaftMix2:
    mixture = PcSaftMix2([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.2300], [169.21, 188.90], 0.0)
    # Methanol (component 2, index 1) associates with two sites.
    mixture.set_2B_assoc_term(1, 0.035176, 2899.5)
    return mixture


# name, builder, temperatures (K) of the full run, temperatures of the small run
MIXTURES: list[tuple[str, Callable[[], PcSaftMix2], list[float], list[float]]] = [
    ("methane (1) + ethane (2)", methane_ethane, [130.0, 150.0, 170.0, 198.15, 210.0], [150.0, 170.0, 198.15]),
    ("CO2 (1) + methanol (2)", co2_methanol, [273.0, 373.0, 473.0], [273.0, 473.0]),
]


def bubble_points(mixture: PcSaftMix2, temp: float, steps: int = 50) -> Diagram:
    """The envelope as (p, x1, y1) from bubble points at x1 = 1/steps ... 1 - 1/steps."""
    points = []
    for i in range(1, steps):
        x = i / steps
        try:
            p, y = mixture.tx_flash(temp, x)
        except RuntimeError:  # "tx_flash diverge", e.g. above the mixture critical pressure
            continue
        points.append((p, x, y))
    return points


def diagrams(make: Callable[[], PcSaftMix2], temps: list[float]) -> dict[float, Diagram]:
    mixture = make()
    out: dict[float, Diagram] = {}
    for temp in temps:
        try:
            out[temp] = mixture.t2pxy_phase_diagram(temp)
        except RuntimeError as exc:  # "t2pxy_flash diverge": both components supercritical
            print(f"  {temp} K: {exc}")
        except BaseException as exc:
            # InternalFault is deliberately not an Exception; it is not a module attribute,
            # so it is recognised by name. Anything else (KeyboardInterrupt, ...) goes on.
            if type(exc).__name__ != "InternalFault":
                raise
            print(f"  {temp} K: {exc}; traced with bubble points instead")
            out[temp] = bubble_points(mixture, temp)
    return out


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", default="pxy_diagram.png", help="PNG file to write")
    parser.add_argument("--small", action="store_true", help="two temperatures per mixture")
    args = parser.parse_args()

    fig, axes = plt.subplots(1, len(MIXTURES), figsize=(12, 5), constrained_layout=True)
    for ax, (name, make, full, small) in zip(axes, MIXTURES):
        print(name)
        results = diagrams(make, small if args.small else full)
        colors = plt.get_cmap("viridis")
        for k, (temp, points) in enumerate(results.items()):
            p = [pt[0] / 1e6 for pt in points]
            color = colors(k / max(1, len(results) - 1))
            ax.plot([pt[1] for pt in points], p, "-", color=color, label=f"{temp:g} K")
            ax.plot([pt[2] for pt in points], p, "--", color=color)
            top = max(points)
            print(
                f"  {temp:7.2f} K: {len(points):3d} points, p from {points[0][0] / 1e6:.4f} to {top[0] / 1e6:.4f} MPa"
                f" (x1 = {top[1]:.4f}, y1 = {top[2]:.4f} there)"
            )
        ax.set(xlabel="mole fraction of component 1 (x1 solid, y1 dashed)", ylabel="p / MPa", title=name, xlim=(0, 1))
        ax.set_ylim(bottom=0)
        ax.grid(True, alpha=0.3)
        ax.legend(title="T")
    fig.suptitle("PC-SAFT p-x-y diagrams")
    fig.savefig(args.output, dpi=100)
    plt.close(fig)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
