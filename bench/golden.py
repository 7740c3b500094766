"""Golden comparison: record the results of many calls, then compare two recordings.

A change to a solver or to the model's evaluation must leave every genuine result as it was.
This script runs a broad, fixed set of calls over all six classes and every term (association
schemes and variants, dipoles, quadrupoles, the cross term), covering the settling methods, the
stateless calculations, the sweeps and every mixture equilibrium in both diagram modes, and
records each result bit for bit (float.hex) or the exception it raised.

    python bench/golden.py record before.json          # on the old build
    python bench/golden.py record after.json           # on the new build
    python bench/golden.py compare before.json after.json [--rel 1e-12]

`compare` sorts every call into: identical (bit for bit), changed within --rel, changed beyond
it, mended (an exception before, a result after), lost (a result before, an exception after)
and a different exception; it lists all but the identical ones and exits with 1 when a result
changed beyond --rel or was lost. `--quick` records a subset (seconds instead of minutes).
"""

from __future__ import annotations

import argparse
import json
import math
import os
import sys
import time
from contextlib import contextmanager
from typing import Any, Callable, Iterator

import quorvanel as qv

# name: (m, sigma, epsilon) and the terms of the published parameter sets
FLUIDS: dict[str, tuple[tuple[float, float, float], list[tuple[str, tuple[float, ...]]]]] = {
    "methane": ((1.0, 3.7039, 150.03), []),
    "ethane": ((1.6069, 3.5206, 191.42), []),
    "propane": ((2.002, 3.6184, 208.11), []),
    "n-butane": ((2.3316, 3.7086, 222.88), []),
    "n-hexane": ((3.0576, 3.7983, 236.77), []),
    "n-decane": ((4.6627, 3.8384, 243.87), []),
    "SO2": ((2.8611, 2.6826, 205.35), []),
    "CO2": ((2.0729, 2.7852, 169.21), []),
    "CO2(QQ)": ((1.5131, 3.1869, 163.33), [("QQ", (4.4,))]),
    "acetone(DD)": ((2.7447, 3.2742, 232.99), [("DD", (2.88,))]),
    "DME(DD)": ((2.2634, 3.2723, 210.29), [("DD", (1.3,))]),
    "methanol(2B)": ((1.5255, 3.23, 188.9), [("2B", (0.035176, 2899.5))]),
    "ethanol(2B)": ((2.3827, 3.1771, 198.24), [("2B", (0.032384, 2653.4))]),
    "water(1)": ((1.0656, 3.0007, 366.51), [("1", (0.034868, 2500.7))]),
    "water(2B)": ((1.0656, 3.0007, 366.51), [("2B", (0.034868, 2500.7))]),
    "water(3B)": ((1.0656, 3.0007, 366.51), [("3B", (0.034868, 2500.7))]),
    "water(4C)": ((1.0656, 3.0007, 366.51), [("4C", (0.034868, 2500.7))]),
}

# Gly factors (c0, c1, c2): the plain contact value and a distorted one.
GLY = [(1.0, 1.0, 1.0), (1.1, 0.9, 1.3)]

PURE_CASES: list[tuple[str, str, tuple[float, ...]]] = [
    # (class, fluid, extra): extra is the Gly factors or the Ygl weight
    *[("PcSaftPure", name, ()) for name in FLUIDS],
    ("PcSaftGlyPure", "water(2B)", GLY[0]),
    ("PcSaftGlyPure", "water(4C)", GLY[1]),
    ("PcSaftGlyPure", "methanol(2B)", GLY[1]),
    ("PcSaftGlyPure", "acetone(DD)", ()),
    ("PcSaftGlyPure", "CO2(QQ)", ()),
    ("PcSaftYglPure", "water(2B)", (0.5,)),
    ("PcSaftYglPure", "methanol(2B)", (0.0,)),
    ("PcSaftYglPure", "ethanol(2B)", (1.0,)),
    ("PcSaftYglPure", "n-hexane", ()),
]

# (name, component 1, component 2, kij, temperatures for the equilibrium calls)
MIXTURES: list[tuple[str, str, str, float, list[float]]] = [
    ("methane+ethane", "methane", "ethane", 0.0, [130.0, 153.0, 170.0, 180.0, 190.0, 191.0, 198.15, 240.0]),
    ("methane+ethane kij=0.2", "methane", "ethane", 0.2, [170.0, 200.0]),
    ("methane+n-decane", "methane", "n-decane", 0.0, [310.0, 444.0]),
    ("CO2+n-butane", "CO2", "n-butane", 0.12, [250.0, 344.0]),
    ("ethane+propane", "ethane", "propane", 0.0, [250.0, 320.0]),
    ("propane+DME(DD)", "propane", "DME(DD)", 0.0, [250.0, 320.0]),
    ("n-hexane+ethanol(2B)", "n-hexane", "ethanol(2B)", 0.0, [330.0, 400.0, 520.0]),
    ("CO2+methanol(2B)", "CO2", "methanol(2B)", 0.0, [273.0, 300.0, 305.0, 373.0, 473.0]),
    ("CO2(QQ)+acetone(DD)", "CO2(QQ)", "acetone(DD)", 0.0, [260.0, 320.0]),
    ("methane+water(4C)", "methane", "water(4C)", 0.0, [300.0]),
    ("acetone(DD)+methanol(2B)", "acetone(DD)", "methanol(2B)", 0.0, [330.0]),
]
MIX_CLASSES = ["PcSaftMix2", "PcSaftGlyMix2", "SPcSaftMix2"]
X_GRID = [0.001, 0.01, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.62, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 0.99, 0.999]
T_FRACTIONS = [0.3, 0.45, 0.6, 0.7, 0.8, 0.9, 0.95, 0.99, 0.999, 0.9999, 1 - 1e-5, 1 - 1e-6, 1 - 1e-7, 1.0, 1.01]


def encode(value: Any) -> Any:
    if isinstance(value, float):
        return value.hex()
    if isinstance(value, (list, tuple)):
        return [encode(v) for v in value]
    return value


def capture(fn: Callable[[], Any]) -> Any:
    try:
        return encode(fn())
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as exc:  # InternalFault derives from BaseException
        return ["!", type(exc).__name__, str(exc)]


@contextmanager
def quiet_stdout() -> Iterator[None]:
    """The sweeps write their divergence lines to file descriptor 1; keep them out of the way."""
    sys.stdout.flush()
    saved = os.dup(1)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    try:
        yield
    finally:
        os.dup2(saved, 1)
        os.close(saved)
        os.close(devnull)


def build_pure(cls_name: str, fluid: str, extra: tuple[float, ...]) -> Any:
    params, terms = FLUIDS[fluid]
    obj = getattr(qv, cls_name)(*params)
    for kind, args in terms:
        if kind == "DD":
            obj.set_DD_polar_term(*args)
        elif kind == "QQ":
            obj.set_QQ_polar_term(*args)
        elif cls_name == "PcSaftYglPure":
            if extra:
                obj.set_ygl_assoc_term(*args, *extra)
        elif cls_name == "PcSaftGlyPure":
            getattr(obj, f"set_{kind}_assoc_term")(*args, *(extra or GLY[0]))
        else:
            getattr(obj, f"set_{kind}_assoc_term")(*args)
    return obj


def build_mix(cls_name: str, one: str, two: str, kij: float, x: float = 0.5) -> Any:
    (p1, t1), (p2, t2) = FLUIDS[one], FLUIDS[two]
    mix = getattr(qv, cls_name)([x, 1.0 - x], [p1[0], p2[0]], [p1[1], p2[1]], [p1[2], p2[2]], kij)
    if cls_name == "SPcSaftMix2":
        return mix
    moments, types = [0.0, 0.0], [0, 0]
    for n, terms in enumerate((t1, t2)):
        for kind, args in terms:
            if kind in ("DD", "QQ"):
                moments[n], types[n] = args[0], 2 if kind == "DD" else 4
            elif cls_name == "PcSaftGlyMix2":
                getattr(mix, f"set_{kind}_assoc_term")(n, *args, *GLY[1])
            else:
                getattr(mix, f"set_{kind}_assoc_term")(n, *args)
    if any(types):
        mix.set_polar_term(moments, types)
    return mix


def pure_calls(quick: bool) -> Iterator[tuple[str, Callable[[], Any]]]:
    cases = PURE_CASES[::4] if quick else PURE_CASES
    for cls_name, fluid, extra in cases:
        tag = f"{cls_name}[{fluid}{'' if not extra else ' ' + repr(extra)}]"
        obj = build_pure(cls_name, fluid, extra)

        def crit(obj: Any = obj) -> tuple[float, float, float]:
            obj.c_flash()
            return obj.T(), obj.rho(), obj.p()

        c = capture(crit)
        yield f"{tag} c_flash", lambda c=c: c
        tc = float.fromhex(c[0]) if c[0] != "!" else 500.0

        for f in T_FRACTIONS[::3] if quick else T_FRACTIONS:
            def sat(obj: Any = obj, T: float = tc * f) -> tuple[float, float, float]:
                obj.t_flash(T)
                return obj.p_s(), obj.rho_v(), obj.rho_l()

            yield f"{tag} t_flash({f!r} Tc)", sat

        for fT in (0.5, 0.8, 1.0, 1.5):
            for p in (1e3, 1e5, 1e6, 5e6, 3e7):
                def tp(obj: Any = obj, T: float = tc * fT, p: float = p) -> tuple[float, ...]:
                    obj.tp_flash(T, p)
                    return obj.rho(), obj.p(), obj.h_res(), obj.s_res(), obj.cp(), obj.w(0.05)

                yield f"{tag} tp_flash({fT} Tc, {p:g})", tp

        for fT in (0.6, 0.9, 1.2):
            T = tc * fT
            yield f"{tag} virial({fT} Tc)", lambda obj=obj, T=T: (obj.B(T), obj.C(T), obj.D(T))
            yield f"{tag} rho_max({fT} Tc)", lambda obj=obj, T=T: obj.rho_max(T)
            for rho_num in (1e-4, 3e-3, 8e-3):
                yield (f"{tag} stateless({fT} Tc, {rho_num})",
                       lambda obj=obj, T=T, r=rho_num: (obj.calc_lnphi(T, r), obj.calc_p_t0d3(T, r),
                                                        obj.calc_p_t1d1(T, r), obj.calc_p_t1d2(T, r)))
            for guess in (1e-8, 1e-3, 1e-2):
                yield f"{tag} calc_density({fT} Tc, 1e6, {guess})", lambda obj=obj, T=T, g=guess: obj.calc_density(T, 1e6, g)

        temps = [tc * f for f in (0.4, 0.55, 0.7, 0.85, 0.97, 1.02)]
        yield f"{tag} vec_ps", lambda obj=obj, t=temps: obj.vec_ps(t)
        yield f"{tag} vec_rhol", lambda obj=obj, t=temps: obj.vec_rhol(t)
        yield f"{tag} vec_tp_rho", lambda obj=obj, t=temps: obj.vec_tp_rho(t, [2e6] * len(t))


def mixture_calls(quick: bool) -> Iterator[tuple[str, Callable[[], Any]]]:
    mixtures = MIXTURES[::3] if quick else MIXTURES
    for cls_name in MIX_CLASSES:
        for name, one, two, kij, temps in mixtures:
            tag = f"{cls_name}[{name}]"
            mix = build_mix(cls_name, one, two, kij)
            for T in temps:
                for x in X_GRID[::3] if quick else X_GRID:
                    yield f"{tag} tx_flash({T}, {x})", lambda m=mix, T=T, x=x: m.tx_flash(T, x)
                    yield f"{tag} ty_flash({T}, {x})", lambda m=mix, T=T, x=x: m.ty_flash(T, x)
                    # A flash just inside the envelope below that bubble point.
                    bubble = capture(lambda m=mix, T=T, x=x: m.tx_flash(T, x))
                    if bubble[0] != "!":
                        p = 0.99 * float.fromhex(bubble[0])
                        yield f"{tag} tpz_flash({T}, 0.99 p_bubble({x}))", lambda m=mix, T=T, p=p: m.tpz_flash(T, p)

            def diagrams(m: Any = mix, temps: list[float] = temps) -> list[Any]:
                return [capture(lambda T=T: m.t2pxy_phase_diagram(T)) for T in temps]

            # A diagram's bubble points, flashed at their own pressures, are a second check.
            d = diagrams()
            yield f"{tag} t2pxy_phase_diagram{temps}", lambda d=d: d
            # Each diagram on its own as well, so that one mended temperature shows alone.
            for T, diagram in zip(temps, d):
                yield f"{tag} t2pxy_phase_diagram({T})", lambda diagram=diagram: diagram
            for T, diagram in zip(temps, d):
                if diagram and diagram[0] == "!":
                    continue
                pts = [[float.fromhex(v) for v in q] for q in diagram]
                for q in pts[1 : len(pts) - 1 : max(1, len(pts) // (3 if quick else 8))]:
                    yield f"{tag} tpz_flash({T}, {q[0]!r})", lambda m=mix, T=T, p=q[0]: m.tpz_flash(T, p)
                    yield (f"{tag} tpz_with_initialization({T}, {q[0]!r})",
                           lambda m=mix, T=T, q=q: m.tpz_with_initialization(T, q[0], q[1], q[2]))

            for T in temps[:2]:
                for p in (1e5, 3e6, 2e7):
                    def tp(m: Any = mix, T: float = T, p: float = p) -> tuple[float, ...]:
                        m.tp_flash(T, p)
                        return m.rho(), m.p(), m.h_res(), m.s_res(), m.cp_res(), m.calc_lnphi(T, m.rho() * 6.02214076e-7)

                    yield f"{tag} tp_flash({T}, {p:g})", tp
            if cls_name != "SPcSaftMix2":
                yield f"{tag} virial", lambda m=mix, T=temps[0]: (m.B(T), m.C(T), m.D(T))


def record(path: str, quick: bool) -> None:
    results: dict[str, Any] = {}
    start = time.perf_counter()
    with quiet_stdout():
        for key, fn in [*pure_calls(quick), *mixture_calls(quick)]:
            if key in results:
                raise SystemExit(f"duplicate case name: {key}")
            results[key] = capture(fn)
    with open(path, "w", encoding="utf-8") as fh:
        json.dump(results, fh, indent=0, sort_keys=True)
    failures = sum(1 for v in results.values() if isinstance(v, list) and v[:1] == ["!"])
    print(f"{len(results)} calls recorded in {time.perf_counter() - start:.1f} s "
          f"({failures} raised) -> {path}")


def floats(value: Any) -> list[float] | None:
    """The numbers of a result, flattened; None for an exception."""
    if isinstance(value, list) and value[:1] == ["!"]:
        return None
    out: list[float] = []

    def walk(v: Any) -> None:
        if isinstance(v, list):
            if v[:1] == ["!"]:
                out.append(math.nan)  # an exception nested in a list of diagrams
            else:
                for item in v:
                    walk(item)
        else:
            out.append(float.fromhex(v))

    walk(value)
    return out


def max_relative(a: list[float], b: list[float]) -> float:
    worst = 0.0
    for u, v in zip(a, b):
        if u == v or (math.isnan(u) and math.isnan(v)):
            continue
        if math.isnan(u) or math.isnan(v) or math.isinf(u) or math.isinf(v):
            return math.inf
        worst = max(worst, abs(u - v) / max(abs(u), abs(v), 1e-300))
    return worst


def compare(before_path: str, after_path: str, rel: float) -> int:
    with open(before_path, encoding="utf-8") as fh:
        before = json.load(fh)
    with open(after_path, encoding="utf-8") as fh:
        after = json.load(fh)
    groups: dict[str, list[str]] = {k: [] for k in
                                    ("identical", "within", "changed", "mended", "lost", "other error", "missing")}
    for key, old in before.items():
        if key not in after:
            groups["missing"].append(key)
            continue
        new = after[key]
        if old == new:
            groups["identical"].append(key)
            continue
        a, b = floats(old), floats(new)
        if a is None and b is None:
            groups["other error"].append(f"{key}: {old[1:]} -> {new[1:]}")
        elif a is None:
            groups["mended"].append(f"{key}: {old[2]} -> {str(floats(new))[:160]}")
        elif b is None:
            groups["lost"].append(f"{key}: {str(a)[:120]} -> {new[1]} {new[2]}")
        elif len(a) != len(b):
            groups["changed"].append(f"{key}: {len(a)} numbers -> {len(b)}")
        else:
            worst = max_relative(a, b)
            groups["within" if worst <= rel else "changed"].append(f"{key}: max relative change {worst:.3g}")
    new_keys = [k for k in after if k not in before]
    print(f"{len(before)} calls compared: " + ", ".join(f"{len(v)} {k}" for k, v in groups.items()))
    if new_keys:
        print(f"{len(new_keys)} calls only in {after_path}")
    for name in ("changed", "lost", "other error", "missing", "mended", "within"):
        if groups[name]:
            print(f"\n## {name}")
            for line in groups[name]:
                print("  " + line)
    return 1 if groups["changed"] or groups["lost"] or groups["missing"] else 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    rec = sub.add_parser("record", help="run the calls and write their results")
    rec.add_argument("output")
    rec.add_argument("--quick", action="store_true", help="a subset of the calls")
    cmp_ = sub.add_parser("compare", help="compare two recordings")
    cmp_.add_argument("before")
    cmp_.add_argument("after")
    cmp_.add_argument("--rel", type=float, default=0.0,
                      help="relative change still counted as equal (default 0: bit for bit)")
    args = parser.parse_args()
    if args.command == "record":
        record(args.output, args.quick)
        return 0
    return compare(args.before, args.after, args.rel)


if __name__ == "__main__":
    sys.exit(main())
