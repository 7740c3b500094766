#!/usr/bin/env python3
"""Cross-check sweep of the phase equilibria: failures where an equilibrium exists, and
answers that are no equilibrium.

Runs saturation of pure fluids (from 0.4 Tc to within 1e-9 of Tc) and bubble points, dew points,
two-phase flashes and p-x-y diagrams of binary pairs (non-polar, associating, polar; light and
heavy) over their envelopes, and sorts every call:

  verified      an answer that passes an independent check
  unconfirmed   an answer the independent check can neither confirm nor refute (no peer, and
                the flash does not converge from it)
  silent        an answer that is no equilibrium (one phase found twice, a composition outside
                (0, 1), unequal fugacities): the worst kind, the caller gets no signal
  missed        an exception where a peer finds the equilibrium (or, for a flash halfway between
                the verified dew and bubble pressures of a feed, where it splits by construction)
  none          an exception where the peer finds none either, or (without a peer) at a
                composition beyond the envelope of the p-x-y diagram
  unknown       an exception with no peer to ask (the simplified class) inside the compositions
                of the envelope its own p-x-y diagram traced

The independent check of a pure saturation state is equal pressure and equal ln phi of the two
stored densities and a gap between them. A mixture answer is checked with feos when it is
installed (per-component ln phi of both phases at the answer's pressure), and otherwise, and for
the classes feos does not model, by handing it to tpz_with_initialization: a genuine equilibrium
is a fixed point of the flash. A diagram is checked point by point the same way; the flash is run halfway between the dew
and the bubble pressure of one feed, where two phases exist. Peers are used
as black boxes: feos (pip install feos==0.10.5) in a separate environment, never a dependency.

    python bench/vle_sweep.py                      # quorvanel as installed
    python bench/vle_sweep.py --json out.json      # also write every call
    python bench/vle_sweep.py --quick              # a subset (seconds)

To compare two builds, run it once with each (PYTHONPATH pointing at the other build's
extension module).
"""

from __future__ import annotations

import argparse
import json
import math
import sys
import time
from collections import Counter
from typing import Any, Callable

import quorvanel as qv

try:  # a peer, used as a black box
    import feos
    import numpy as np
    import si_units as si
except ImportError:  # pragma: no cover - the sweep runs without it
    feos = None

# (m, sigma, epsilon/k, terms): terms are ("2B"/"4C", kappa, eps) or ("DD", u) / ("QQ", Q)
FLUIDS: dict[str, tuple[float, float, float, list[tuple[Any, ...]]]] = {
    "methane": (1.0, 3.7039, 150.03, []),
    "ethane": (1.6069, 3.5206, 191.42, []),
    "propane": (2.002, 3.6184, 208.11, []),
    "n-butane": (2.3316, 3.7086, 222.88, []),
    "n-hexane": (3.0576, 3.7983, 236.77, []),
    "n-decane": (4.6627, 3.8384, 243.87, []),
    "SO2": (2.8611, 2.6826, 205.35, []),
    "CO2": (2.0729, 2.7852, 169.21, []),
    "CO2(QQ)": (1.5131, 3.1869, 163.33, [("QQ", 4.4)]),
    "acetone(DD)": (2.7447, 3.2742, 232.99, [("DD", 2.88)]),
    "DME(DD)": (2.2634, 3.2723, 210.29, [("DD", 1.3)]),
    "methanol(2B)": (1.5255, 3.23, 188.9, [("2B", 0.035176, 2899.5)]),
    "ethanol(2B)": (2.3827, 3.1771, 198.24, [("2B", 0.032384, 2653.4)]),
    "water(4C)": (1.0656, 3.0007, 366.51, [("4C", 0.034868, 2500.7)]),
}

# (component 1, component 2, kij, temperatures)
PAIRS: list[tuple[str, str, float, list[float]]] = [
    ("methane", "ethane", 0.0, [150.0, 170.0, 185.0, 191.0, 198.15, 220.0, 240.0]),
    ("methane", "ethane", 0.2, [170.0, 200.0]),
    ("methane", "n-decane", 0.0, [310.0, 380.0, 444.0, 510.0]),
    ("CO2", "n-butane", 0.12, [250.0, 300.0, 344.0, 400.0]),
    ("ethane", "propane", 0.0, [250.0, 300.0, 320.0, 350.0]),
    ("CO2", "methanol(2B)", 0.0, [273.0, 300.0, 330.0, 373.0, 473.0]),
    ("n-hexane", "ethanol(2B)", 0.0, [330.0, 400.0, 480.0, 520.0]),
    ("propane", "DME(DD)", 0.0, [250.0, 320.0, 360.0]),
    ("CO2(QQ)", "acetone(DD)", 0.0, [260.0, 320.0, 400.0]),
    ("methane", "water(4C)", 0.0, [300.0, 450.0]),
]
CLASSES = ["PcSaftMix2", "PcSaftGlyMix2", "SPcSaftMix2"]
X_GRID = [0.001] + [round(0.02 + 0.04 * k, 2) for k in range(25)] + [0.999]
# T/Tc, and distances 1 - T/Tc below the critical temperature that c_flash reports (which lies
# up to some 1e-7 above the exact one)
PURE_FRACTIONS = [0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.99, 0.999]
PURE_DISTANCES = [1e-4, 1e-5, 6e-6, 3e-6, 1e-6, 6e-7, 3e-7, 1e-7]
MOL_M3_TO_NUM = 6.02214076e-7
# Phases the peer reports count as an equilibrium only when they differ by this (relative
# density, and mole fraction); quorvanel's own answers are held to 1e-6.
DISTINCT_PEER = 1e-4


def pure(name: str) -> Any:
    m, s, e, terms = FLUIDS[name]
    f = qv.PcSaftPure(m, s, e)
    for t in terms:
        if t[0] == "DD":
            f.set_DD_polar_term(t[1])
        elif t[0] == "QQ":
            f.set_QQ_polar_term(t[1])
        else:
            getattr(f, f"set_{t[0]}_assoc_term")(t[1], t[2])
    return f


def mixture(cls: str, one: str, two: str, kij: float) -> Any:
    (m1, s1, e1, t1), (m2, s2, e2, t2) = FLUIDS[one], FLUIDS[two]
    mix = getattr(qv, cls)([0.5, 0.5], [m1, m2], [s1, s2], [e1, e2], kij)
    if cls == "SPcSaftMix2":
        return mix
    moments, types = [0.0, 0.0], [0, 0]
    for n, terms in enumerate((t1, t2)):
        for t in terms:
            if t[0] in ("DD", "QQ"):
                moments[n], types[n] = t[1], 2 if t[0] == "DD" else 4
            elif cls == "PcSaftGlyMix2":
                getattr(mix, f"set_{t[0]}_assoc_term")(n, t[1], t[2], 1.0, 1.0, 1.0)
            else:
                getattr(mix, f"set_{t[0]}_assoc_term")(n, t[1], t[2])
    if any(types):
        mix.set_polar_term(moments, types)
    return mix


def attempt(fn: Callable[[], Any]) -> tuple[bool, Any]:
    try:
        return True, fn()
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as exc:  # InternalFault derives from BaseException
        return False, f"{type(exc).__name__}: {exc}"


# ---- the peer ---------------------------------------------------------------------------

def feos_record(name: str) -> Any:
    m, s, e, terms = FLUIDS[name]
    params: dict[str, Any] = {"m": m, "sigma": s, "epsilon_k": e}
    for t in terms:
        if t[0] == "DD":
            params["mu"] = t[1]
        elif t[0] == "QQ":
            params["q"] = t[1]
        else:
            sites = 1.0 if t[0] == "2B" else 2.0
            params["association_sites"] = [{"na": sites, "nb": sites, "kappa_ab": t[1], "epsilon_k_ab": t[2]}]
    return feos.PureRecord(feos.Identifier(name=name), 50.0, **params)


def feos_eos(names: list[str], kij: float = 0.0) -> Any:
    if len(names) == 1:
        return feos.EquationOfState.pcsaft(feos.Parameters.new_pure(feos_record(names[0])))
    return feos.EquationOfState.pcsaft(feos.Parameters.new_binary([feos_record(n) for n in names], k_ij=kij))


def feos_saturation(eos: Any, T: float) -> bool:
    ok, vle = attempt(lambda: feos.PhaseEquilibrium.pure(eos, T * si.KELVIN))
    if not ok:
        return False
    rv, rl = vle.vapor.density / (si.MOL / si.METER**3), vle.liquid.density / (si.MOL / si.METER**3)
    return abs(rl - rv) > DISTINCT_PEER * rl


def feos_fugacities_equal(eos: Any, T: float, p: float, x1: float, y1: float) -> bool | None:
    """Equal fugacities of both components at the answer, by feos; None when feos cannot find
    the two phase densities there."""
    phases = []
    for z, init in ((x1, "liquid"), (y1, "vapor")):
        ok, st = attempt(lambda z=z, init=init: feos.State(
            eos, temperature=T * si.KELVIN, pressure=p * si.PASCAL, composition=np.array([z, 1 - z]),
            density_initialization=init))
        if not ok:
            return None
        phases.append(st)
    ln_f = [np.log([x1, 1 - x1]) + phases[0].ln_phi(), np.log([y1, 1 - y1]) + phases[1].ln_phi()]
    rho = [ph.density / (si.MOL / si.METER**3) for ph in phases]
    if abs(rho[0] - rho[1]) <= 1e-6 * max(rho) and abs(x1 - y1) < 1e-6:
        return False
    diff = ln_f[0] - ln_f[1]
    # The libraries agree to about 1e-6 in ln phi where polar terms enter (their debye constants
    # differ). An equal offset of both components is a pressure the two libraries' liquid
    # densities place differently (at a few Pa the liquid's pressure is a tiny difference of
    # large terms).
    return bool(np.max(np.abs(diff)) < 1e-5 or (abs(diff[0] - diff[1]) < 1e-6 and np.max(np.abs(diff)) < 1e-4))


def feos_saturation_point(eos: Any, T: float, z: float, bubble: bool, guess: tuple[float, float] | None) -> bool:
    PE = feos.PhaseEquilibrium
    comp = np.array([z, 1 - z])
    tries: list[dict[str, Any]] = [{}]
    if guess is not None:
        other = np.array([guess[1], 1 - guess[1]])
        tries.append({"tp_init": guess[0] * si.PASCAL, ("vapor_molefracs" if bubble else "liquid_molefracs"): other})
    for kw in tries:
        f = PE.bubble_point if bubble else PE.dew_point
        ok, vle = attempt(lambda kw=kw: f(eos, T * si.KELVIN, comp, **kw))
        if ok:
            rl, rv = (ph.density / (si.MOL / si.METER**3) for ph in (vle.liquid, vle.vapor))
            xl, yv = float(vle.liquid.molefracs[0]), float(vle.vapor.molefracs[0])
            # Next to a mixture critical point the peer also ends on nearly one phase found
            # twice (densities 1e-5 apart); only clearly distinct phases count.
            if abs(rl - rv) > DISTINCT_PEER * max(rl, rv) and abs(xl - yv) > DISTINCT_PEER:
                return True
    return False


# ---- the sweep ----------------------------------------------------------------------------

def check_saturation(f: Any, T: float) -> bool:
    rv, rl = f.rho_v(), f.rho_l()
    if not (math.isfinite(rv) and math.isfinite(rl) and rl - rv > 1e-6 * rl):
        return False
    lnphi = [f.calc_lnphi(T, r * MOL_M3_TO_NUM) for r in (rv, rl)]
    f.td_unchecked(T, rv)
    pv = f.p()
    f.td_unchecked(T, rl)
    pl = f.p()
    # The liquid's pressure is a small difference of large terms: its scale is rho_l R T.
    return abs(pv - pl) <= 1e-7 * (abs(pl) + 1e-4 * rl * 8.314462618 * T) and abs(lnphi[0] - lnphi[1]) <= 1e-6


def fixed_point(mix: Any, T: float, p: float, x1: float, y1: float) -> bool | None:
    """Whether the flash started at the answer stays there; None when the flash does not
    converge from it (slow substitution next to a critical point, extreme dilution)."""
    if not (0.0 < x1 < 1.0 and 0.0 < y1 < 1.0) or abs(x1 - y1) <= 1e-6 * min(x1, 1 - x1, y1, 1 - y1):
        return False
    ok, r = attempt(lambda: mix.tpz_with_initialization(T, p, x1, y1))
    if not ok:
        return None
    return abs(r[0] - x1) < 1e-6 and abs(r[1] - y1) < 1e-6


def check_point(eos: Any, mix: Any, T: float, p: float, x1: float, y1: float) -> bool | None:
    """feos where it models the class, else the fixed point of the flash."""
    verdict = feos_fugacities_equal(eos, T, p, x1, y1) if eos is not None else None
    return verdict if verdict is not None else fixed_point(mix, T, p, x1, y1)


def sweep(quick: bool) -> list[dict[str, Any]]:
    rows: list[dict[str, Any]] = []

    def add(kind: str, case: str, status: str, detail: Any, seconds: float) -> None:
        rows.append({"kind": kind, "case": case, "status": status, "detail": detail, "ms": seconds * 1e3})

    fluids = list(FLUIDS)[::3] if quick else list(FLUIDS)
    for name in fluids:
        f = pure(name)
        f.c_flash()
        tc = f.T()
        eos = feos_eos([name]) if feos else None
        for T in [tc * fr for fr in PURE_FRACTIONS] + [tc * (1 - d) for d in PURE_DISTANCES]:
            t0 = time.perf_counter()
            ok, res = attempt(lambda: f.t_flash(T))
            dt = time.perf_counter() - t0
            if ok:
                status = "verified" if check_saturation(f, T) else "silent"
            elif eos is not None:
                status = "missed" if feos_saturation(eos, T) else "none"
            else:
                status = "unknown"
            add("t_flash", f"{name} T={T!r}", status, None if ok else res, dt)

    pairs = PAIRS[::3] if quick else PAIRS
    classes = CLASSES[:1] if quick else CLASSES
    for cls in classes:
        for one, two, kij, temps in pairs:
            mix = mixture(cls, one, two, kij)
            # The Gly class with contact factors 1 is the plain model.
            eos = feos_eos([one, two], kij) if (feos and cls != "SPcSaftMix2") else None
            for T in temps:
                tag = f"{cls}[{one}+{two} kij={kij}] T={T}"
                t0 = time.perf_counter()
                ok, res = attempt(lambda: mix.t2pxy_phase_diagram(T))
                dt = time.perf_counter() - t0
                if ok:
                    # The ten closing points of a stepping diagram that ends at x1 = y1 are an
                    # extrapolation to the critical point, not equilibria: only checked physical.
                    converged = res[:-10] if (len(res) > 10 and res[-1][1] == res[-1][2]) else res
                    inner = [q for q in converged if 0.0 < q[1] < 1.0 and q[1] != q[2]]
                    verdicts = [(q, check_point(eos, mix, T, *q)) for q in inner[:: max(1, len(inner) // 12)]]
                    bad = [q for q, v in verdicts if v is False]
                    impossible = [q for q in res if not (q[0] > 0 and 0 <= q[1] <= 1 and 0 <= q[2] <= 1)]
                    if bad or impossible:
                        status = "silent"
                    else:
                        status = "verified" if all(v for _, v in verdicts) else "unconfirmed"
                    detail = {"points": len(res), "not equilibria": bad[:3], "impossible": impossible[:3],
                              "unconfirmed": [q for q, v in verdicts if v is None][:3]}
                else:
                    status = "none" if "t2pxy_flash diverge" in res else "unknown"
                    detail = res
                add("t2pxy_phase_diagram", tag, status, detail, dt)
                # Without a peer, a bubble (dew) point whose x1 (y1) lies beyond every
                # composition of the traced envelope has none to find.
                span = {True: None, False: None}
                if not ok and "t2pxy_flash diverge" in res:  # both components supercritical
                    span = {True: (2.0, 2.0), False: (2.0, 2.0)}
                if ok:
                    conv = [q for q in converged if 0.0 < q[1] < 1.0]
                    if conv:
                        span = {True: (min(q[1] for q in conv), max(q[1] for q in conv)),
                                False: (min(q[2] for q in conv), max(q[2] for q in conv))}
                bubbles = []
                for x in X_GRID[::4] if quick else X_GRID:
                    for method, bubble in (("tx_flash", True), ("ty_flash", False)):
                        t0 = time.perf_counter()
                        ok, res = attempt(lambda m=method: getattr(mix, m)(T, x))
                        dt = time.perf_counter() - t0
                        if ok:
                            p, other = res
                            x1, y1 = (x, other) if bubble else (other, x)
                            verdict = check_point(eos, mix, T, p, x1, y1)
                            status = {True: "verified", False: "silent", None: "unconfirmed"}[verdict]
                            if verdict:
                                bubbles.append((method, x, p))
                        elif eos is not None:
                            status = "missed" if feos_saturation_point(eos, T, x, bubble, None) else "none"
                        elif span[bubble] is not None and not (span[bubble][0] <= x <= span[bubble][1]):
                            status = "none"
                        else:
                            status = "unknown"
                        add(method, f"{tag} {x}", status, res if not ok else list(res), dt)
                # Halfway between the verified dew and bubble pressures of one feed, the feed
                # splits into two phases.
                found = {(m, x): p for m, x, p in bubbles}
                inside = [0.5 * (found["tx_flash", x] + found["ty_flash", x])
                          for x in X_GRID if ("tx_flash", x) in found and ("ty_flash", x) in found]
                for p in inside[1::3]:
                    t0 = time.perf_counter()
                    ok, res = attempt(lambda p=p: mix.tpz_flash(T, p))
                    dt = time.perf_counter() - t0
                    if ok:
                        verdict = check_point(eos, mix, T, p, *res)
                        status = {True: "verified", False: "silent", None: "unconfirmed"}[verdict]
                    else:
                        status = "missed"
                    add("tpz_flash", f"{tag} p={p!r}", status, res if not ok else list(res), dt)
    return rows


def report(rows: list[dict[str, Any]]) -> None:
    kinds = sorted({r["kind"] for r in rows})
    statuses = ["verified", "unconfirmed", "silent", "missed", "none", "unknown"]
    print(f"{'call':22s}" + "".join(f"{s:>10s}" for s in statuses) + f"{'slowest ms':>12s}")
    for k in kinds:
        c = Counter(r["status"] for r in rows if r["kind"] == k)
        slow = max(r["ms"] for r in rows if r["kind"] == k)
        print(f"{k:22s}" + "".join(f"{c.get(s, 0):10d}" for s in statuses) + f"{slow:12.1f}")
    c = Counter(r["status"] for r in rows)
    print(f"{'all':22s}" + "".join(f"{c.get(s, 0):10d}" for s in statuses))
    for status in ("silent", "missed", "unconfirmed", "unknown"):
        listed = [r for r in rows if r["status"] == status]
        if listed:
            print(f"\n{status}: {len(listed)}")
            for r in listed[:60]:
                print(f"  {r['kind']} {r['case']}: {str(r['detail'])[:150]}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--json", help="write every call to this file")
    parser.add_argument("--quick", action="store_true", help="a subset of the calls")
    args = parser.parse_args()
    start = time.perf_counter()
    rows = sweep(args.quick)
    print(f"{len(rows)} calls in {time.perf_counter() - start:.1f} s; peer: {'feos' if feos else 'none'}\n")
    report(rows)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as fh:
            json.dump(rows, fh, indent=0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
