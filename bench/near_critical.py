#!/usr/bin/env python3
"""Saturation next to the critical point: quorvanel against feos, and the limit in 1 - T/Tc.

Within about 1e-5 of the critical temperature the pressure search of t_flash can no longer
separate the two roots, and the coexisting pair is solved for directly from the critical point.
This script checks the pairs it returns against feos (run as a black box) and measures how close
to Tc a pair can still be resolved.

1. The critical temperature of each library, its own: feos' critical point; for quorvanel the
   temperature at which the gap closes, from the pairs themselves: next to Tc the squared gap
   (rho_l - rho_v)^2 is linear in T (mean field), so a line through it at 1 - T/Tc of a few
   1e-10 meets zero at Tc to about 1e-14 relative.  (c_flash stops once |dp/drho| < 1000 Pa Å³,
   which leaves its Tc some 1e-8 to 2e-7 above the critical point; t_flash refines it.)
2. Saturation at the same 1 - T/Tc relative to each library's own Tc, from 1e-8 to 1e-6: the
   densities of both, the ratio rho_v/rho_l, and how far apart they are in units of the gap.
   Where the libraries' critical temperatures differ (the polar terms: 5e-9 to 7e-9), comparing
   at equal T would compare different distances from Tc.
3. The limit: the smallest 1 - T/Tc at which t_flash still returns a pair (a scan by factors of
   10^(1/20) down from 1e-11); below it the call raises "t_flash diverge".
4. The cases of the issue: nitrogen (QQ) above its critical temperature, n-pentane where the
   pressure search returned its two densities the wrong way round.

Run (quorvanel and feos in one environment; bench/requirements.txt lists the peers):

    python bench/near_critical.py [--markdown FILE] [--fluid NAME]
"""

from __future__ import annotations

import argparse
import math
import sys
from dataclasses import dataclass, field
from typing import Any

import quorvanel

TAUS = [1e-8, 2e-8, 3e-8, 4e-8, 5.6e-8, 1e-7, 1.5e-7, 1e-6]


@dataclass
class Fluid:
    name: str
    m: float
    sigma: float
    epsilon_k: float
    setter: tuple[str, tuple[float, ...]] | None = None
    cls: str = "PcSaftPure"
    # feos' association sites for the scheme, or None where feos has no counterpart
    feos: bool = True
    notes: list[str] = field(default_factory=list)

    @property
    def label(self) -> str:
        extra = "" if self.setter is None else f" {self.setter[0]}{self.setter[1]}"
        return f"{self.cls}[{self.name}{extra}]"


WATER = (1.0656, 3.0007, 366.51)
WATER_ASSOC = (0.034868, 2500.7)
FLUIDS = [
    Fluid("methane", 1.0, 3.7039, 150.03),
    Fluid("n-hexane", 3.0576, 3.7983, 236.77),
    Fluid("n-eicosane", 7.9849, 3.9869, 257.75),
    Fluid("CO2", 2.0729, 2.7852, 169.21),
    Fluid("SO2", 2.8611, 2.6826, 205.35),
    Fluid("methanol", 1.5255, 3.23, 188.9, ("set_2B_assoc_term", (0.035176, 2899.5))),
    Fluid("water", *WATER, ("set_2B_assoc_term", WATER_ASSOC)),
    Fluid("water", *WATER, ("set_1_assoc_term", WATER_ASSOC)),
    Fluid("water", *WATER, ("set_3B_assoc_term", WATER_ASSOC)),
    Fluid("water", *WATER, ("set_4C_assoc_term", WATER_ASSOC)),
    Fluid("acetone", 2.7447, 3.2742, 232.99, ("set_DD_polar_term", (2.88,))),
    Fluid("CO2", 1.5131, 3.1869, 163.33, ("set_QQ_polar_term", (4.4,))),
    Fluid("nitrogen", 1.1879, 3.3353, 90.99, ("set_QQ_polar_term", (1.1151,))),
    Fluid("n-pentane", 2.6896, 3.7729, 231.2),
    Fluid("water", *WATER, ("set_4C_assoc_term", (*WATER_ASSOC, 1.1, 0.9, 1.3)), cls="PcSaftGlyPure", feos=False),
    Fluid("CO2", 1.5131, 3.1869, 163.33, ("set_QQ_polar_term", (4.4,)), cls="PcSaftGlyPure"),
    Fluid("methanol", 1.5255, 3.23, 188.9, ("set_ygl_assoc_term", (0.035176, 2899.5, 0.5)), cls="PcSaftYglPure",
          feos=False),
    Fluid("water", *WATER, ("set_ygl_assoc_term", (*WATER_ASSOC, 1.0)), cls="PcSaftYglPure", feos=False),
]


def build(fluid: Fluid) -> Any:
    obj = getattr(quorvanel, fluid.cls)(fluid.m, fluid.sigma, fluid.epsilon_k)
    if fluid.setter is not None:
        getattr(obj, fluid.setter[0])(*fluid.setter[1])
    return obj


def saturation(obj: Any, T: float) -> tuple[float, float, float] | None:
    try:
        obj.t_flash(T)
    except RuntimeError:
        return None
    return obj.p_s(), obj.rho_v(), obj.rho_l()


def critical_temperature(obj: Any) -> float:
    """Where the gap closes: the largest T with a pair, then a line through gap^2 below it."""
    obj.c_flash()
    lo, hi = obj.T() * (1 - 1e-5), obj.T() * (1 + 1e-5)
    if saturation(obj, lo) is None:
        raise RuntimeError("no saturation 1e-5 below c_flash's Tc")
    while hi - lo > 1e-15 * hi:
        mid = 0.5 * (lo + hi)
        if saturation(obj, mid) is None:
            hi = mid
        else:
            lo = mid
    temps = [lo * (1 - k * 1e-10) for k in (1, 2, 3, 4)]
    gaps2 = []
    for T in temps:
        _, rho_v, rho_l = saturation(obj, T)  # type: ignore[misc]
        gaps2.append((rho_l - rho_v) ** 2)
    # least-squares line gap^2 = a (Tc - T)
    n = len(temps)
    mt, mg = sum(temps) / n, sum(gaps2) / n
    slope = sum((t - mt) * (g - mg) for t, g in zip(temps, gaps2)) / sum((t - mt) ** 2 for t in temps)
    return mt - mg / slope


def limit(obj: Any, tc: float) -> float:
    """The smallest 1 - T/Tc (on a grid of factors 10^(1/20)) above which every t_flash succeeds."""
    last_ok = math.inf
    k = 0
    while True:
        tau = 1e-11 * 10 ** (-k / 20)
        if saturation(obj, tc * (1 - tau)) is None:
            return last_ok
        last_ok = tau
        k += 1
        if tau < 1e-17:
            return last_ok


SCATTER_TAUS = [1e-8, 2e-8, 3e-8, 5.6e-8]
FIT_TAUS = [1e-7, 2e-7, 4e-7, 7e-7, 1e-6, 1.5e-6]


def solve3(rows: list[list[float]], values: list[float]) -> list[float]:
    """Least squares with three unknowns, by the normal equations."""
    a = [[sum(r[i] * r[j] for r in rows) for j in range(3)] for i in range(3)]
    b = [sum(r[i] * v for r, v in zip(rows, values)) for i in range(3)]
    for c in range(3):
        for r in range(c + 1, 3):
            f = a[r][c] / a[c][c]
            a[r] = [x - f * y for x, y in zip(a[r], a[c])]
            b[r] -= f * b[c]
    x = [0.0, 0.0, 0.0]
    for r in (2, 1, 0):
        x[r] = (b[r] - sum(a[r][q] * x[q] for q in range(r + 1, 3))) / a[r][r]
    return x


def scatter(saturation: Any, tc: float) -> list[float | None]:
    """How far the pairs at SCATTER_TAUS lie from the smooth curve through those at FIT_TAUS,
    in units of the gap: m = c0 + c1 t + c2 t^2 and d = b1 t^(1/2) + b3 t^(3/2) + b5 t^(5/2)."""
    m, d = [], []
    for t in FIT_TAUS:
        pair = saturation(tc * (1 - t))
        if pair is None:
            return [None] * len(SCATTER_TAUS)
        m.append(0.5 * (pair[1] + pair[2]))
        d.append(0.5 * (pair[2] - pair[1]))
    m0 = m[0]
    cm = solve3([[1.0, t, t * t] for t in FIT_TAUS], [x - m0 for x in m])
    cd = solve3([[t**0.5, t**1.5, t**2.5] for t in FIT_TAUS], d)
    out: list[float | None] = []
    for t in SCATTER_TAUS:
        pair = saturation(tc * (1 - t))
        if pair is None:
            out.append(None)
            continue
        pm = m0 + cm[0] + cm[1] * t + cm[2] * t * t
        pd = cd[0] * t**0.5 + cd[1] * t**1.5 + cd[2] * t**2.5
        out.append(max(abs(pair[1] - (pm - pd)), abs(pair[2] - (pm + pd))) / (pair[2] - pair[1]))
    return out


class Feos:
    def __init__(self) -> None:
        import feos
        import si_units as si

        self.feos, self.si = feos, si
        self.molar = si.MOL / si.METER**3

    def build(self, fluid: Fluid) -> Any:
        feos = self.feos
        p: dict[str, Any] = {"m": fluid.m, "sigma": fluid.sigma, "epsilon_k": fluid.epsilon_k}
        if fluid.setter is not None:
            name, args = fluid.setter
            sites = {"set_1_assoc_term": {"nc": 1.0}, "set_2B_assoc_term": {"na": 1.0, "nb": 1.0},
                     "set_3B_assoc_term": {"na": 2.0, "nb": 1.0}, "set_4C_assoc_term": {"na": 2.0, "nb": 2.0}}
            if name in sites:
                p["association_sites"] = [dict(sites[name], kappa_ab=args[0], epsilon_k_ab=args[1])]
            elif name == "set_DD_polar_term":
                p["mu"] = args[0]
            elif name == "set_QQ_polar_term":
                p["q"] = args[0]
        record = feos.PureRecord(feos.Identifier(name=fluid.name), 0.02, **p)
        return feos.EquationOfState.pcsaft(feos.Parameters.new_pure(record))

    def critical_temperature(self, eos: Any) -> float:
        return self.feos.State.critical_point(eos).temperature / self.si.KELVIN

    def saturation(self, eos: Any, T: float) -> tuple[float, float, float] | None:
        si = self.si
        try:
            vle = self.feos.PhaseEquilibrium.pure(eos, T * si.KELVIN)
        except Exception:  # noqa: BLE001 - no pair is a row of its own
            return None
        return vle.vapor.pressure() / si.PASCAL, vle.vapor.density / self.molar, vle.liquid.density / self.molar


def fmt(x: float | None, spec: str) -> str:
    return "—" if x is None else format(x, spec)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", help="also write the tables to this file")
    parser.add_argument("--fluid", help="only fluids whose label contains this")
    args = parser.parse_args(argv)
    try:
        peer: Feos | None = Feos()
    except ImportError:
        peer = None
        print("feos is not installed: quorvanel's pairs only", file=sys.stderr)

    fluids = [f for f in FLUIDS if args.fluid is None or args.fluid in f.label]
    out: list[str] = []

    def emit(line: str = "") -> None:
        print(line)
        out.append(line)

    emit("## Critical temperatures and the limit")
    emit()
    emit("| fluid | Tc quorvanel (gap closes), K | c_flash Tc − Tc (relative) | Tc feos, K | feos − quorvanel "
         "(relative) | smallest 1 − T/Tc with a pair |")
    emit("|---|---|---|---|---|---|")
    tcs: dict[str, tuple[float, float | None, Any]] = {}
    for fluid in fluids:
        obj = build(fluid)
        tc = critical_temperature(obj)
        obj.c_flash()
        tc_flash = obj.T()
        eos, tc_feos = None, None
        if peer is not None and fluid.feos:
            eos = peer.build(fluid)
            tc_feos = peer.critical_temperature(eos)
        tcs[fluid.label] = (tc, tc_feos, eos)
        lim = limit(obj, tc)
        emit(f"| {fluid.label} | {tc!r} | {tc_flash / tc - 1:.1e} | {fmt(tc_feos, '.10f')} | "
             f"{fmt(None if tc_feos is None else tc_feos / tc - 1, '.1e')} | {lim:.1e} |")
    emit()
    emit("## Saturation at equal 1 − T/Tc (each library's own Tc)")
    emit()
    emit("|Δρ| is the larger of the two densities' differences, in units of quorvanel's gap ρl − ρv.")
    emit()
    emit("| fluid | 1 − T/Tc | ρv, mol/m³ | ρl, mol/m³ | ρv/ρl | feos ρv/ρl | \\|Δρ\\|/gap | Δp/p |")
    emit("|---|---|---|---|---|---|---|---|")
    worst = 0.0
    for fluid in fluids:
        tc, tc_feos, eos = tcs[fluid.label]
        obj = build(fluid)
        for tau in TAUS:
            ours = saturation(obj, tc * (1 - tau))
            theirs = None if eos is None or tc_feos is None else peer.saturation(eos, tc_feos * (1 - tau))  # type: ignore[union-attr]
            if ours is None:
                emit(f"| {fluid.label} | {tau:g} | t_flash diverge | | | | | |")
                continue
            p, rv, rl = ours
            diff = dp = None
            if theirs is not None:
                diff = max(abs(rv - theirs[1]), abs(rl - theirs[2])) / (rl - rv)
                dp = theirs[0] / p - 1
                worst = max(worst, diff)
            emit(f"| {fluid.label} | {tau:g} | {rv:.6f} | {rl:.6f} | {rv / rl:.7f} | "
                 f"{fmt(None if theirs is None else theirs[1] / theirs[2], '.7f')} | {fmt(diff, '.1e')} | {fmt(dp, '.1e')} |")
    emit()
    emit(f"Largest |Δρ|/gap against feos: {worst:.1e}")
    if peer is not None:
        emit()
        emit("feos' own scatter: its pairs at 1e-8 to 5.6e-8 against the smooth curve through its pairs at "
             "1e-7 to 1.5e-6 (mean density quadratic, half gap a series in sqrt(1 - T/Tc)), in units of the gap:")
        emit()
        emit("| fluid | " + " | ".join(f"{t:g}" for t in SCATTER_TAUS) + " |")
        emit("|---|" + "---|" * len(SCATTER_TAUS))
        for fluid in fluids:
            tc, tc_feos, eos = tcs[fluid.label]
            if eos is None or tc_feos is None:
                continue
            off = scatter(lambda T: peer.saturation(eos, T), tc_feos)  # type: ignore[union-attr]
            emit(f"| {fluid.label} | " + " | ".join(fmt(x, ".1e") for x in off) + " |")
    emit()
    emit("## The cases of the issue")
    emit()
    for label, cls, params, setter, T in [
        ("nitrogen (QQ) 3e-8 below c_flash's Tc", "PcSaftPure", (1.1879, 3.3353, 90.99), ("set_QQ_polar_term", (1.1151,)),
         126.84800617972685),
        ("the same, PcSaftGlyPure", "PcSaftGlyPure", (1.1879, 3.3353, 90.99), ("set_QQ_polar_term", (1.1151,)),
         126.84800617972685),
        ("n-pentane 5e-8 below c_flash's Tc", "PcSaftPure", (2.6896, 3.7729, 231.2), None, 479.2917418033887),
    ]:
        obj = getattr(quorvanel, cls)(*params)
        if setter is not None:
            getattr(obj, setter[0])(*setter[1])
        fluid = Fluid(label, *params, setter, cls=cls)
        tc = critical_temperature(obj)
        ours = saturation(obj, T)
        line = f"- {label}: T = {T!r} K, 1 − T/Tc = {1 - T / tc:.3g}; quorvanel: "
        line += "t_flash diverge" if ours is None else f"p_s {ours[0]:.6f} Pa, ρv {ours[1]:.6f}, ρl {ours[2]:.6f}"
        if peer is not None:
            eos = peer.build(fluid)
            tcf = peer.critical_temperature(eos)
            theirs = peer.saturation(eos, tcf * (T / tc))
            line += "; feos at the same 1 − T/Tc: " + ("no pair" if theirs is None else
                                                        f"p_s {theirs[0]:.6f} Pa, ρv {theirs[1]:.6f}, ρl {theirs[2]:.6f}")
            if T > tcf:
                line += f" (and T lies above feos' own Tc {tcf!r} K)"
        emit(line)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as fh:
            fh.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
