"""quorvanel_mix's phase equilibria timed side by side with feos and thermopack on the same
parameters: flashes (two-phase and single-phase states), bubble and dew points at a given
temperature and at a given pressure. Not a test; prints a table (Markdown with --markdown).

    python bench/mix_equilibria_speed.py           # quorvanel_mix and the peers in one environment
    python bench/mix_equilibria_speed.py --quick

Each row is checked first: a peer's answer must agree with quorvanel_mix's (pressure or
temperature to 1e-6 relative, mole fractions to 1e-6) on every state of the row before it is
timed; "-" where a peer lacks the operation or cannot express the model (thermopack's
association is another variant), "x" where its answers disagree or it fails. Every call starts
from nothing: no initial guesses, except that feos's bubble and dew points at a given pressure
require a starting temperature, which gets the answer rounded to 10 K. teqp is not timed: its
phase equilibria (mix_VLE_Tx and friends) trace from given starting points and have no flash.

Each call cycles over four states (the same operation at slightly different conditions), so
that no library answers from a cache of the previous call. Times are the median over rounds of
the process's CPU time per call, in microseconds; the last column is the fastest peer's time
over quorvanel_mix's.
"""

from __future__ import annotations

import argparse
import statistics
import sys
import time
from collections.abc import Callable
from typing import Any

import numpy as np

import quorvanel_mix as qm

SITES = {"1": (0, 0, 1), "2B": (1, 1, 0), "3B": (2, 1, 0), "4C": (2, 2, 0)}
THERMOPACK_NAMES = {"methane": "C1", "ethane": "C2", "propane": "C3", "n-butane": "NC4", "n-pentane": "NC5"}

# name, components (quorvanel_params names), composition, flash (T, p) inside the envelope, a
# single-phase (T, p), bubble/dew temperature, bubble/dew pressure
SYSTEMS = [
    ("methane+ethane+propane", ["methane", "ethane", "propane"], [0.5, 0.3, 0.2], (230.0, 3e6), (300.0, 2e6),
     230.0, 2e6),
    ("methane+ethane+propane+n-butane", ["methane", "ethane", "propane", "n-butane"], [0.4, 0.3, 0.2, 0.1],
     (250.0, 3e6), (350.0, 2e6), 250.0, 2e6),
    ("water+methanol+ethanol", ["water", "methanol", "ethanol"], [0.5, 0.3, 0.2], (352.0, 101325.0),
     (300.0, 101325.0), 350.0, 101325.0),
    ("CO2+acetone+n-pentane", ["carbon dioxide", "acetone", "n-pentane"], [0.3, 0.3, 0.4], (330.0, 1e6),
     (450.0, 1e6), 330.0, 1e6),
]
OPS = ["flash, two phases", "flash, one phase", "bubble point at T", "dew point at T", "bubble point at p",
       "dew point at p"]
SPREAD = (1.0, 1.0005, 1.001, 1.0015)  # the four states of a row: the condition times these


def states(op, s):
    _, _, z, two, one, T, p = s
    if op.startswith("flash"):
        T0, p0 = two if "two" in op else one
        return [(T0 * f, p0) for f in SPREAD]
    if op.endswith("at T"):
        return [(T * f, None) for f in SPREAD]
    return [(None, p * f) for f in SPREAD]


def ours_call(mix, op, z):
    """(call(T, p) -> comparable tuple)."""
    def call(T, p):
        if op.startswith("flash"):
            r = mix.flash(T, p, z)
            return (r.phases, *r.x, *r.y)
        point = mix.bubble_point if op.startswith("bubble") else mix.dew_point
        r = point(z, T=T) if T is not None else point(z, p=p)
        other = r.y if op.startswith("bubble") else r.x
        return (r.p if T is not None else r.T, *other)
    return call


class Unmatched(Exception):
    pass


def feos_call(mix, op, z, reference):
    import feos
    import si_units as si

    p = mix.parameters
    records = []
    for i, name in enumerate(p["names"]):
        kw = {"m": p["m"][i], "sigma": p["sigma"][i], "epsilon_k": p["epsilon_k"][i]}
        if p["dipole"][i]:
            kw["mu"] = p["dipole"][i]
        if p["quadrupole"][i]:
            kw["q"] = p["quadrupole"][i]
        if p["association"][i]:
            scheme, kappa, eps = p["association"][i]
            na, nb, nc = SITES[scheme]
            kw["association_sites"] = [{"na": na, "nb": nb, "nc": nc, "kappa_ab": kappa, "epsilon_k_ab": eps}]
        records.append(feos.PureRecord(feos.Identifier(name=name), p["molar_mass"][i] * 1000.0, **kw))
    n = len(records)
    binary = [feos.BinaryRecord(feos.Identifier(name=p["names"][i]), feos.Identifier(name=p["names"][j]),
                                k_ij=p["kij"][i][j]) for i in range(n) for j in range(i + 1, n) if p["kij"][i][j]]
    eos = feos.EquationOfState.pcsaft(feos.Parameters.from_records(records, binary))
    zs = np.asarray(z)
    K, PA = si.KELVIN, si.PASCAL

    def call(T, pr):
        if op.startswith("flash"):
            try:
                pe = feos.PhaseEquilibrium.tp_flash(eos, T * K, pr * PA, zs)
            except RuntimeError:
                # feos reports a stable feed as a failure of the flash: that is its answer.
                return (1, *zs, *zs)
            x, y = np.asarray(pe.liquid.molefracs), np.asarray(pe.vapor.molefracs)
            if pe.liquid.density < pe.vapor.density:
                x, y = y, x
            return (2, *x, *y)
        f = feos.PhaseEquilibrium.bubble_point if op.startswith("bubble") else feos.PhaseEquilibrium.dew_point
        if T is not None:
            pe = f(eos, T * K, zs)
            value = pe.liquid.pressure() / PA
        else:
            init = round(reference[(T, pr)][0] / 10.0) * 10.0
            pe = f(eos, pr * PA, zs, tp_init=init * K)
            value = pe.liquid.temperature / K
        other = pe.vapor.molefracs if op.startswith("bubble") else pe.liquid.molefracs
        return (value, *np.asarray(other))
    return call


def thermopack_call(mix, op, z, reference):
    from thermopack.pcsaft import pcsaft

    p = mix.parameters
    if any(a is not None for a in p["association"]) or any(p["dipole"]) or any(p["quadrupole"]):
        raise Unmatched
    names = p["names"]
    if not all(nm in THERMOPACK_NAMES for nm in names):
        raise Unmatched
    eos = pcsaft(",".join(THERMOPACK_NAMES[nm] for nm in names))
    for i in range(len(names)):
        eos.set_pure_fluid_param(i + 1, p["m"][i], p["sigma"][i] * 1e-10, p["epsilon_k"][i], 0.0, 0.0)
        for j in range(len(names)):
            if i != j:
                eos.set_kij(i + 1, j + 1, p["kij"][i][j])
    zs = np.asarray(z)

    def call(T, pr):
        if op.startswith("flash"):
            r = eos.two_phase_tpflash(T, pr, zs)
            x, y, beta = np.asarray(r[0]), np.asarray(r[1]), r[2]
            if not (0.0 < beta < 1.0):
                return (1, *zs, *zs)
            return (2, *x, *y)
        if op.startswith("bubble"):
            v, other = eos.bubble_pressure(T, zs) if T is not None else eos.bubble_temperature(pr, zs)
        else:
            v, other = eos.dew_pressure(T, zs) if T is not None else eos.dew_temperature(pr, zs)
        return (v, *np.asarray(other))
    return call


def agrees(a, b) -> bool:
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and abs(a[0] / b[0] - 1) <= 1e-6 and bool(np.all(np.abs(a[1:] - b[1:]) <= 1e-6))


def cpu_time_per_call(fn: Callable[[], Any], rounds: int, target: float) -> float:
    fn()
    n = 1
    while True:
        t0 = time.process_time()
        for _ in range(n):
            fn()
        if time.process_time() - t0 > target / 10 or n > 1 << 16:
            break
        n *= 2
    samples = []
    for _ in range(rounds):
        t0 = time.process_time()
        for _ in range(n):
            fn()
        samples.append((time.process_time() - t0) / n)
    return statistics.median(samples) * 1e6


def cycling(call, sts):
    k = [0]

    def fn():
        T, p = sts[k[0] % len(sts)]
        k[0] += 1
        return call(T, p)
    return fn


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--markdown")
    args = parser.parse_args()
    rounds, target = (3, 0.2) if args.quick else (7, 0.5)
    peers = [("feos", feos_call), ("thermopack", thermopack_call)]
    lines = ["| mixture | operation | quorvanel_mix µs | feos µs | thermopack µs | fastest peer / quorvanel_mix |",
             "|---|---|---|---|---|---|"]
    for s in SYSTEMS:
        name, names, z = s[0], s[1], s[2]
        mix = qm.Mixture.from_names(names)
        for op in OPS:
            sts = states(op, s)
            ours = ours_call(mix, op, z)
            try:
                reference = {st: ours(*st) for st in sts}
            except qm.SolverError as e:
                print(f"{name} {op}: quorvanel_mix fails ({e})", file=sys.stderr)
                continue
            t_ours = cpu_time_per_call(cycling(ours, sts), rounds, target)
            cells, best = [], None
            for peer, make in peers:
                try:
                    call = make(mix, op, z, reference)
                except (Unmatched, ImportError):
                    cells.append("-")
                    continue
                try:
                    ok = all(agrees(call(*st), reference[st]) for st in sts)
                except Exception:
                    ok = False
                if not ok:
                    cells.append("x")
                    continue
                t = cpu_time_per_call(cycling(call, sts), rounds, target)
                cells.append(f"{t:.0f}")
                best = t if best is None else min(best, t)
            ratio = f"{best / t_ours:.1f}" if best is not None else "-"
            lines.append(f"| {name} | {op} | {t_ours:.0f} | {cells[0]} | {cells[1]} | {ratio} |")
            print(lines[-1], flush=True)
    text = "\n".join(lines)
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
