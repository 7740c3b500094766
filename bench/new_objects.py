#!/usr/bin/env python3
"""What a new object costs: the first bubble point of a new mixture object and c_flash of a new
pure fluid, with components the process has seen before and with components it has not.

The critical point of a pure model (the damped walk from 1000 K, milliseconds) is kept
process-wide per set of parameters; a mixture's first equilibrium call needs it for both
components, and then the saturation at 0.7 Tc of each. Rows:

- unseen: a new object whose parameters differ from every earlier one (epsilon moved by a few
  parts in 1e12 per call), so every call walks;
- seen: a new object with the parameters of the first one, answered from the memo;
- reused: the same object again (its own cache of the pure-component data).

Run:  python bench/new_objects.py [--calls 200]
Times are the process's CPU time per call, median of 5 batches.
"""

from __future__ import annotations

import argparse
import itertools
import statistics
import time
from collections.abc import Callable

import quorvanel as qv

ISOBUTANE = (2.2616, 3.7574, 216.53)
BUTANE = (2.3316, 3.7086, 222.88)
SO2 = (2.8611, 2.6826, 205.35)


def mixture(scale: float) -> qv.PcSaftMix2:
    return qv.PcSaftMix2([0.5, 0.5], [ISOBUTANE[0], BUTANE[0]], [ISOBUTANE[1], BUTANE[1]],
                         [ISOBUTANE[2] * scale, BUTANE[2] * scale], 0.0)


def per_call(work: Callable[[], object], calls: int) -> float:
    runs = []
    for _ in range(5):
        start = time.process_time_ns()
        for _ in range(calls):
            work()
        runs.append((time.process_time_ns() - start) / calls)
    return statistics.median(runs)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--calls", type=int, default=200)
    args = parser.parse_args()
    unseen = itertools.count(1)

    def scale() -> float:
        return 1.0 + 3e-12 * next(unseen)

    reused = mixture(1.0)
    reused.tx_flash(300.0, 0.5)
    rows = [
        ("isobutane + n-butane tx_flash(300 K, 0.5), new object, unseen components",
         lambda: mixture(scale()).tx_flash(300.0, 0.5), args.calls // 10),
        ("isobutane + n-butane tx_flash(300 K, 0.5), new object, seen components",
         lambda: mixture(1.0).tx_flash(300.0, 0.5), args.calls),
        ("isobutane + n-butane tx_flash(300 K, 0.5), the same object", lambda: reused.tx_flash(300.0, 0.5),
         args.calls),
        ("SO2 c_flash, new object, unseen parameters",
         lambda: qv.PcSaftPure(SO2[0], SO2[1], SO2[2] * scale()).c_flash(), args.calls // 10),
        ("SO2 c_flash, new object, seen parameters", lambda: qv.PcSaftPure(*SO2).c_flash(), args.calls),
    ]
    for name, work, calls in rows:
        print(f"{name:76s} {per_call(work, max(calls, 1)) / 1e3:10.1f} µs")


if __name__ == "__main__":
    main()
