"""Bubble temperatures of water + methanol + ethanol at 1 atm over the composition triangle,
drawn to a PNG.

`quorvanel_mix.Mixture.from_names` builds the three-component mixture from the published
parameters (all three associate, 2B, and cross-associate by the combining rules);
`bubble_point(x, p=...)` gives the temperature at which the liquid x starts to boil, with the
composition of the first vapour, without any starting guess. The batch form
`bubble_point_batch` computes a whole grid of liquids on several threads.

The script prints the bubble temperature and the vapour along a path from pure water to pure
ethanol through equimolar water + methanol, then the grid of the triangle (step 0.1, or 0.25
with --small), and draws both: the bubble temperature along the path with the vapour's
composition, and the triangle coloured by the bubble temperature.

    .venv/bin/python examples/ternary_bubble.py          # ternary_bubble.png
    .venv/bin/python examples/ternary_bubble.py --output bubble.png
    .venv/bin/python examples/ternary_bubble.py --small  # coarse path and grid

Needs matplotlib: .venv/bin/python -m pip install ".[plot]".
"""

from __future__ import annotations

import argparse

import matplotlib

matplotlib.use("Agg")  # draw to a file, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import quorvanel_mix as qm  # noqa: E402

P_ATM = 101325.0  # Pa
NAMES = ["water", "methanol", "ethanol"]


def path(points: int) -> np.ndarray:
    """Liquid compositions from pure water through equimolar water + methanol to pure ethanol;
    the pure ends are kept a hair inside the triangle (every fraction positive)."""
    s = np.linspace(0.0, 1.0, points)
    first = np.outer(1 - 2 * s[s <= 0.5], [1, 0, 0]) + np.outer(2 * s[s <= 0.5], [0.5, 0.5, 0])
    second = np.outer(2 - 2 * s[s > 0.5], [0.5, 0.5, 0]) + np.outer(2 * s[s > 0.5] - 1, [0, 0, 1])
    x = np.clip(np.vstack([first, second]), 1e-6, None)
    out: np.ndarray = x / x.sum(axis=1, keepdims=True)
    return out


def grid(step: float) -> np.ndarray:
    """The triangle's liquids x1 = i step, x2 = j step, x3 = the rest, inside it."""
    k = int(round(1 / step))
    rows = [(i * step, j * step, 1 - (i + j) * step) for i in range(k + 1) for j in range(k + 1 - i)]
    x = np.clip(np.array(rows), 1e-6, None)
    out: np.ndarray = x / x.sum(axis=1, keepdims=True)
    return out


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", default="ternary_bubble.png", help="PNG file to write")
    parser.add_argument("--small", action="store_true", help="a coarse path and grid (fast)")
    args = parser.parse_args()

    mix = qm.Mixture.from_names(NAMES)
    liquids = path(5 if args.small else 21)
    print(f"Bubble points of {' + '.join(NAMES)} at {P_ATM:.0f} Pa")
    print(f"{'x_water':>8} {'x_methanol':>10} {'x_ethanol':>9} {'T/K':>8} {'y_water':>8} {'y_methanol':>10} "
          f"{'y_ethanol':>9}")
    temps, vapours = [], []
    for x in liquids:
        r = mix.bubble_point(x, p=P_ATM)
        temps.append(r.T)
        vapours.append(r.y)
        print(f"{x[0]:8.4f} {x[1]:10.4f} {x[2]:9.4f} {r.T:8.3f} {r.y[0]:8.4f} {r.y[1]:10.4f} {r.y[2]:9.4f}")

    step = 0.25 if args.small else 0.1
    xs = grid(step)
    batch = mix.bubble_point_batch(xs, p=P_ATM)
    print(f"\nTriangle, step {step}: {int(batch.ok.sum())} of {len(batch)} bubble points, "
          f"T from {np.nanmin(batch.T):.2f} K to {np.nanmax(batch.T):.2f} K")

    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5), dpi=100)
    s = np.linspace(0.0, 1.0, len(liquids))
    left.plot(s, temps, "k-", label="bubble temperature")
    left.set_xlabel("path: water → water + methanol (1:1) → ethanol")
    left.set_ylabel("T / K")
    twin = left.twinx()
    for i, name in enumerate(NAMES):
        twin.plot(s, [v[i] for v in vapours], "--", label=f"y {name}")
    twin.set_ylabel("vapour mole fraction")
    left.legend(loc="upper left")
    twin.legend(loc="upper right")
    left.set_title("1 atm, along the path")

    # The triangle: methanol to the right, ethanol to the top.
    px = batch.x[:, 1] + 0.5 * batch.x[:, 2]
    py = np.sqrt(3) / 2 * batch.x[:, 2]
    ok = batch.ok
    dots = right.scatter(px[ok], py[ok], c=batch.T[ok], cmap="viridis", s=120 if args.small else 60)
    right.plot([0, 1, 0.5, 0], [0, 0, np.sqrt(3) / 2, 0], "k-", lw=0.8)
    for (tx, ty), name in zip([(0, -0.05), (1, -0.05), (0.5, np.sqrt(3) / 2 + 0.02)], NAMES):
        right.annotate(name, (tx, ty), ha="center")
    right.set_xlim(-0.1, 1.1)
    right.set_ylim(-0.1, np.sqrt(3) / 2 + 0.1)
    right.set_aspect("equal")
    right.axis("off")
    fig.colorbar(dots, ax=right, label="bubble temperature / K")
    right.set_title("1 atm, over the triangle", pad=12)
    fig.tight_layout()
    fig.savefig(args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
