#!/usr/bin/env python3
"""The solver loops of two (or more) builds of the extension, timed side by side in one process.

On a shared machine the time of one call drifts by tens of percent from minute to minute, far
more than most changes to the evaluation move it.  Loading the builds into one interpreter and
letting them take turns, batch by batch, exposes them to the same drift; the minimum over
many rounds is then a fair comparison.

Run (each argument a name and the directory holding a built ``quorvanel.abi3.so``, for example
a ``cmake --build`` tree of each commit):

    python bench/ab_builds.py before=/tmp/build-a after=/tmp/build-b [--rounds 25] [--cases sat06,bp]

Cases: SO2 saturation at 0.6 / 0.8 / 0.95 Tc (``t_flash`` with the three getters, cycling
through 8 nearby temperatures), methanol (2B) saturation at 0.6 Tc, the methane + ethane
bubble point at 198.15 K (8 nearby compositions) and ``c_flash`` of SO2 and methanol.  The
times are process CPU time per call, in µs.

A build may keep the end of the critical-point walk per set of parameters, process-wide; every
``c_flash`` here is therefore made on a new object whose epsilon differs from all before by a
few parts in 1e12, so that each call walks.
"""

from __future__ import annotations

import argparse
import importlib.util
import itertools
import time
from collections.abc import Callable
from types import ModuleType
from typing import Any


def load(directory: str) -> ModuleType:
    """The extension built in `directory`, as a module of its own (a build per file path)."""
    spec = importlib.util.spec_from_file_location("quorvanel", f"{directory}/quorvanel.abi3.so")
    if spec is None or spec.loader is None:
        raise SystemExit(f"no quorvanel.abi3.so in {directory}")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


Runner = Callable[[int], None]


def so2(q: ModuleType, scale: float = 1.0) -> Any:
    return q.PcSaftPure(2.8611, 2.6826, 205.35 * scale)


def methanol(q: ModuleType, scale: float = 1.0) -> Any:
    fluid = q.PcSaftPure(1.5255, 3.23, 188.9 * scale)
    fluid.set_2B_assoc_term(0.035176, 2899.5)
    return fluid


def saturation(make: Callable[[ModuleType], Any], fraction: float) -> Callable[[ModuleType], Runner]:
    def build(q: ModuleType) -> Runner:
        fluid = make(q)
        fluid.c_flash()
        temps = [fraction * fluid.T() * (1.0 + 0.001 * i) for i in range(8)]

        def run(n: int) -> None:
            for i in range(n):
                fluid.t_flash(temps[i & 7])
                fluid.p_s(), fluid.rho_v(), fluid.rho_l()

        return run

    return build


def bubble(q: ModuleType) -> Runner:
    mix = q.PcSaftMix2([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)
    xs = [0.5 * (1.0 + 0.002 * i) for i in range(8)]

    def run(n: int) -> None:
        for i in range(n):
            mix.tx_flash(198.15, xs[i & 7])

    return run


def critical(make: Callable[[ModuleType, float], Any]) -> Callable[[ModuleType], Runner]:
    def build(q: ModuleType) -> Runner:
        unseen = itertools.count(1)

        def run(n: int) -> None:
            for _ in range(n):
                make(q, 1.0 + 3e-12 * next(unseen)).c_flash()

        return run

    return build


# name, builder, calls per batch
CASES: list[tuple[str, Callable[[ModuleType], Runner], int]] = [
    ("sat06", saturation(so2, 0.6), 400),
    ("sat08", saturation(so2, 0.8), 400),
    ("sat095", saturation(so2, 0.95), 300),
    ("methanol_sat06", saturation(methanol, 0.6), 300),
    ("bubble", bubble, 300),
    ("c_flash_SO2", critical(so2), 3),
    ("c_flash_methanol", critical(methanol), 2),
]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("builds", nargs="+", help="name=directory of a build")
    parser.add_argument("--rounds", type=int, default=25)
    parser.add_argument("--cases", help="comma-separated case names (default: all)")
    args = parser.parse_args()
    builds = dict(b.split("=", 1) for b in args.builds)
    modules = {name: load(path) for name, path in builds.items()}
    cases = CASES
    if args.cases:
        wanted = set(args.cases.split(","))
        cases = [c for c in CASES if c[0] in wanted]
    runs = {(case, name): build(module) for case, build, _ in cases for name, module in modules.items()}
    best: dict[tuple[str, str], float] = {}
    for _ in range(args.rounds):
        for case, _, n in cases:
            for name in modules:
                start = time.process_time()
                runs[(case, name)](n)
                elapsed = (time.process_time() - start) / n
                best[(case, name)] = min(best.get((case, name), float("inf")), elapsed)
    for case, _, _ in cases:
        print(f"{case:18s} " + "  ".join(f"{name} {best[(case, name)] * 1e6:9.2f} µs" for name in modules))


if __name__ == "__main__":
    main()
