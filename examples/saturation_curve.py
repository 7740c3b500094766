"""Vapour pressure and coexisting densities of methanol and sulfur dioxide, drawn to a PNG.

For each fluid the model's critical point is found first (`c_flash`); then `t_flash`
settles vapour-liquid saturation at temperatures from 0.6 Tc up to just below Tc, and the
saturation pressure and the two coexisting densities are read. The left panel shows the
vapour pressure on a logarithmic axis, the right one the coexistence curve (temperature
against molar density) closing at the critical point.

    .venv/bin/python examples/saturation_curve.py          # saturation_curve.png
    .venv/bin/python examples/saturation_curve.py --output sat.png --points 120
    .venv/bin/python examples/saturation_curve.py --small  # a few points

Needs matplotlib: .venv/bin/python -m pip install ".[plot]".
"""

from __future__ import annotations

import argparse
import math
from collections.abc import Callable
from dataclasses import dataclass, field

import matplotlib

matplotlib.use("Agg")  # draw to a file, no display needed
import matplotlib.pyplot as plt  # noqa: E402

from quorvanel import PcSaftPure  # noqa: E402


@dataclass
class Curve:
    name: str
    tc: float  # K
    pc: float  # Pa
    rho_c: float  # mol/m3
    temps: list[float] = field(default_factory=list)  # K
    p_sat: list[float] = field(default_factory=list)  # Pa
    rho_v: list[float] = field(default_factory=list)  # mol/m3
    rho_l: list[float] = field(default_factory=list)  # mol/m3
    failed: list[float] = field(default_factory=list)  # K, where t_flash found no saturation


def methanol() -> PcSaftPure:
    fluid = PcSaftPure(1.5255, 3.23, 188.9)  # m, sigma (Å), epsilon/k (K)
    fluid.set_2B_assoc_term(0.035176, 2899.5)  # kappa_AB, epsilon_AB/k (K)
    return fluid


def sulfur_dioxide() -> PcSaftPure:
    return PcSaftPure(2.8611, 2.6826, 205.35)


FLUIDS: dict[str, Callable[[], PcSaftPure]] = {"methanol": methanol, "SO2": sulfur_dioxide}


def saturation_curve(name: str, make: Callable[[], PcSaftPure], points: int) -> Curve:
    fluid = make()
    fluid.c_flash()
    curve = Curve(name, fluid.T(), fluid.p(), fluid.rho())
    # Denser towards Tc, where the densities change fastest: T/Tc = 1 - 0.4 (1 - s)^2.
    for i in range(points):
        s = i / (points - 1)
        temp = curve.tc * (1.0 - 0.4 * (1.0 - s) ** 2 - 0.001 * s)
        try:
            fluid.t_flash(temp)
        except RuntimeError:  # "t_flash diverge"
            curve.failed.append(temp)
            continue
        p_s, rho_v, rho_l = fluid.p_s(), fluid.rho_v(), fluid.rho_l()
        if not all(math.isfinite(v) for v in (p_s, rho_v, rho_l)):
            curve.failed.append(temp)
            continue
        curve.temps.append(temp)
        curve.p_sat.append(p_s)
        curve.rho_v.append(rho_v)
        curve.rho_l.append(rho_l)
    return curve


def plot(curves: list[Curve], output: str) -> None:
    fig, (ax_p, ax_rho) = plt.subplots(1, 2, figsize=(11, 4.5), constrained_layout=True)
    for curve, color in zip(curves, ("tab:blue", "tab:red")):
        ax_p.semilogy(curve.temps, [p / 1e6 for p in curve.p_sat], color=color, label=curve.name)
        ax_p.semilogy([curve.tc], [curve.pc / 1e6], "o", color=color)
        ax_rho.plot(curve.rho_l, curve.temps, color=color, label=f"{curve.name}, liquid")
        ax_rho.plot(curve.rho_v, curve.temps, "--", color=color, label=f"{curve.name}, vapour")
        ax_rho.plot([curve.rho_c], [curve.tc], "o", color=color)
    ax_p.set(xlabel="T / K", ylabel="p_sat / MPa", title="Vapour pressure (dots: critical points)")
    ax_rho.set(xlabel="molar density / (mol/m³)", ylabel="T / K", title="Coexisting densities")
    for ax in (ax_p, ax_rho):
        ax.grid(True, which="both", alpha=0.3)
        ax.legend()
    fig.suptitle("PC-SAFT saturation curves from 0.6 Tc to Tc")
    fig.savefig(output, dpi=100)
    plt.close(fig)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", default="saturation_curve.png", help="PNG file to write")
    parser.add_argument("--points", type=int, default=80, help="temperatures per fluid")
    parser.add_argument("--small", action="store_true", help="only 8 temperatures per fluid")
    args = parser.parse_args()
    points = 8 if args.small else max(args.points, 2)

    curves = [saturation_curve(name, make, points) for name, make in FLUIDS.items()]
    for curve in curves:
        print(f"{curve.name}: Tc = {curve.tc:.2f} K, pc = {curve.pc / 1e6:.4f} MPa, rho_c = {curve.rho_c:.1f} mol/m3")
        print(f"  {'T/K':>8} {'p_sat/Pa':>12} {'rho_v/(mol/m3)':>15} {'rho_l/(mol/m3)':>15}")
        step = max(1, len(curve.temps) // 6)
        for i in list(range(0, len(curve.temps), step))[:6] + [len(curve.temps) - 1]:
            print(f"  {curve.temps[i]:8.2f} {curve.p_sat[i]:12.1f} {curve.rho_v[i]:15.2f} {curve.rho_l[i]:15.2f}")
        if curve.failed:
            print(f"  no saturation found at {len(curve.failed)} temperature(s)")
    plot(curves, args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
