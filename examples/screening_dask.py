"""Screen binary mixtures for vapour-liquid equilibrium on a Dask cluster.

Every pair of a small set of fluids is taken at several temperatures and several binary
interaction parameters kij, and bubble points (`tx_flash`) and dew points (`ty_flash`) are
computed over a grid of compositions: 144,144 points, spread over the workers of a
`dask.distributed` cluster with a progress bar, written to CSV (or Parquet) and summarised.

One task is one mixture: every temperature, kij and composition of it, 6,864 points and 0.1
to 5 s of work, so that what Dask spends on a task (a few milliseconds of scheduling,
pickling the mixture and the results) is small beside it, and each worker finds the pure
components' critical data, which seed the bubble and dew points, once per mixture. The
mixture object is built here, with its association term, and travels to the worker by
pickling; the worker sets each kij with `PcSaftGlyMix2.set_kij` and computes the points. A
point that fails is recorded with its failure message ("tx_flash diverge", ...) and the
screening goes on.

The time printed is that of the computation; starting a LocalCluster takes seconds more and
is printed apart. A cluster pays off for jobs that are long beside its start-up: the default
job takes about 35 seconds of CPU, three quarters of it in the points that fail (a point
beyond the mixture's critical composition is followed along the envelope before it is
reported as failed, about 1 ms each against 60 µs for a converged point). For a job of a few seconds, use --serial.

Columns of the output: mixture, T_K, kij, kind ("bubble" or "dew"), x1 and y1 (the liquid and
vapour mole fractions of component 1: x1 is given and y1 computed for a bubble point, y1 given
and x1 computed for a dew point), p_Pa (the bubble or dew pressure) and status ("ok" or the
failure; a failed point has no computed values).

    .venv/bin/python examples/screening_dask.py           # LocalCluster, all cores
    .venv/bin/python examples/screening_dask.py --workers 4 --output vle.parquet
    .venv/bin/python examples/screening_dask.py --scheduler tcp://127.0.0.1:8786
    .venv/bin/python examples/screening_dask.py --serial  # no Dask, same results
    .venv/bin/python examples/screening_dask.py --small   # a handful of points

With --scheduler (a cluster started by `.venv/bin/dask scheduler` and `.venv/bin/dask worker`,
see the README) the workers of that cluster need quorvanel installed. Needs
.venv/bin/python -m pip install ".[dask]" (Parquet output also needs pyarrow).
"""

from __future__ import annotations

import argparse
import itertools
import math
import os
import time
from collections.abc import Iterable
from typing import NamedTuple, cast

import pandas as pd

from quorvanel import PcSaftGlyMix2, PcSaftPure


class Component(NamedTuple):
    name: str
    m: float  # segment number
    sigma: float  # segment diameter, Å
    epsilon: float  # dispersion energy ε/k, K
    assoc: tuple[float, float] | None = None  # 2B association: kappa_AB, epsilon_AB/k (K)


COMPONENTS = [
    Component("methane", 1.0000, 3.7039, 150.03),
    Component("ethane", 1.6069, 3.5206, 191.42),
    Component("propane", 2.0020, 3.6184, 208.11),
    Component("n-butane", 2.3316, 3.7086, 222.88),
    Component("n-pentane", 2.6896, 3.7729, 231.20),
    Component("CO2", 2.0729, 2.7852, 169.21),
    Component("methanol", 1.5255, 3.2300, 188.90, (0.035176, 2899.5)),
]
SMALL_PAIRS = [("methane", "ethane"), ("CO2", "methanol")]

# Of the heavier component's critical temperature: 0.55, 0.6, ..., 0.9.
TEMPERATURE_FRACTIONS = [round(0.55 + 0.05 * i, 2) for i in range(8)]
KIJ_VALUES = [round(0.01 * i, 2) for i in range(-5, 6)]  # -0.05, -0.04, ..., 0.05
# Mole fraction of component 1 in the given phase: 0.025, 0.05, ..., 0.975.
COMPOSITIONS = [round(0.025 * i, 3) for i in range(1, 40)]

# One row per point. x1 and y1 are the liquid and vapour mole fractions of component 1: a
# bubble point is given x1 and finds y1, a dew point the reverse.
COLUMNS = ["mixture", "T_K", "kij", "kind", "x1", "y1", "p_Pa", "status"]
Columns = dict[str, list[object]]


class Task(NamedTuple):
    pair: str
    temps: list[float]  # K
    fluid: PcSaftGlyMix2  # pickled on its way to the worker
    kij_values: list[float]
    compositions: list[float]

    def points(self) -> int:
        return len(self.temps) * len(self.kij_values) * len(self.compositions) * 2


def critical_temperature(c: Component) -> float:
    fluid = PcSaftPure(c.m, c.sigma, c.epsilon)
    if c.assoc:
        fluid.set_2B_assoc_term(*c.assoc)
    fluid.c_flash()
    return fluid.T()


def mixture(c1: Component, c2: Component) -> PcSaftGlyMix2:
    # The composition given here is not used by bubble and dew points; kij is set per point.
    fluid = PcSaftGlyMix2([0.5, 0.5], [c1.m, c2.m], [c1.sigma, c2.sigma], [c1.epsilon, c2.epsilon], 0.0)
    for index, c in enumerate((c1, c2)):
        if c.assoc:
            # Contact-value factors 1, 1, 1: plain PC-SAFT association.
            fluid.set_2B_assoc_term(index, *c.assoc, 1.0, 1.0, 1.0)
    return fluid


def make_tasks(small: bool) -> list[Task]:
    if small:
        by_name = {c.name: c for c in COMPONENTS}
        pairs = [(by_name[a], by_name[b]) for a, b in SMALL_PAIRS]
        fractions, kijs, xs = [0.65, 0.85], [0.0, 0.03], [0.25, 0.5, 0.75]
    else:
        pairs = list(itertools.combinations(COMPONENTS, 2))
        fractions, kijs, xs = TEMPERATURE_FRACTIONS, KIJ_VALUES, COMPOSITIONS
    # A mixture with an associating component takes two to three times as long as the others.
    # Handed out first, the long tasks do not come last, when one worker would run on alone.
    pairs.sort(key=lambda pair: not any(c.assoc for c in pair))
    tc = {c.name: critical_temperature(c) for pair in pairs for c in pair}
    tasks = []
    for c1, c2 in pairs:
        t_heavy = max(tc[c1.name], tc[c2.name])
        temps = [round(fraction * t_heavy, 2) for fraction in fractions]
        tasks.append(Task(f"{c1.name} + {c2.name}", temps, mixture(c1, c2), kijs, xs))
    return tasks


def screen(task: Task) -> Columns:
    """Bubble and dew points of one mixture at every temperature, kij and composition."""
    fluid = task.fluid
    rows = []
    for temp, kij in itertools.product(task.temps, task.kij_values):
        fluid.set_kij(kij)
        for kind, method in (("bubble", fluid.tx_flash), ("dew", fluid.ty_flash)):
            for given in task.compositions:
                p = other = math.nan
                try:
                    p, other = method(temp, given)
                    status = "ok"
                except RuntimeError as exc:  # a model failure: "tx_flash diverge", ...
                    status = str(exc)
                except BaseException as exc:
                    # InternalFault (a pure component's critical point or vapour pressure was
                    # not found) is a BaseException; record it too, let anything else through.
                    if type(exc).__name__ != "InternalFault":
                        raise
                    status = f"InternalFault: {exc}"
                x1, y1 = (given, other) if kind == "bubble" else (other, given)
                rows.append((task.pair, temp, kij, kind, x1, y1, p, status))
    # Sent back as columns: Dask serializes each item of a list on its own, which for several
    # hundred row tuples took longer than computing them.
    return {name: [row[i] for row in rows] for i, name in enumerate(COLUMNS)}


Results = list[Columns]


def run_serial(tasks: Iterable[Task]) -> tuple[Results, float]:
    start = time.perf_counter()
    results = [screen(task) for task in tasks]
    return results, time.perf_counter() - start


def run_dask(tasks: list[Task], scheduler: str | None, workers: int | None, show_progress: bool) -> tuple[Results, float]:
    import dask.config
    from dask.distributed import Client, LocalCluster, progress

    start = time.perf_counter()
    if scheduler:
        client = Client(scheduler)
        cluster = None
    else:
        n_workers = workers or os.cpu_count() or 1
        # Two diagnostics for the dashboard, which is off here: the workers' profiler samples
        # the running task every 10 ms, and every process checks its event loop every 20 ms.
        # With as many workers as cores they took about a tenth of a core; these settings
        # reach the workers as they start.
        with dask.config.set({"distributed.worker.profile.enabled": False, "distributed.admin.tick.interval": "1s"}):
            # Processes, one thread each: a call into quorvanel holds the GIL, so threads would
            # not run in parallel.
            cluster = LocalCluster(
                n_workers=n_workers,
                threads_per_worker=1,
                processes=True,
                dashboard_address=None,  # pyright: ignore[reportArgumentType]  (None: no dashboard)
            )
        client = Client(cluster)
        client.wait_for_workers(n_workers)
    try:
        n_ready = len(client.scheduler_info()["workers"])
        print(f"{n_ready} Dask workers ready in {time.perf_counter() - start:.1f} s (not counted below)")
        start = time.perf_counter()
        futures = client.map(screen, tasks, pure=False)
        if show_progress:
            progress(futures)
            print()
        results = cast(Results, client.gather(futures))
        return results, time.perf_counter() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def write(frame: pd.DataFrame, output: str) -> None:
    if output.endswith(".parquet"):
        frame.to_parquet(output, index=False)  # needs pyarrow (or fastparquet)
    else:
        frame.to_csv(output, index=False)


def summarise(frame: pd.DataFrame) -> None:
    ok = frame["status"] == "ok"
    print(f"{len(frame)} points, {ok.sum()} converged ({ok.mean():.1%})")
    failures = frame.loc[~ok, "status"].value_counts()
    for status, count in failures.items():
        print(f"  {count:6d}  {status}")
    print()
    print("Per mixture: converged points and the bubble pressure at x1 = 0.5, kij = 0 (MPa) by temperature")
    mid = frame[ok & (frame["kind"] == "bubble") & (frame["x1"] == 0.5) & (frame["kij"] == 0.0)]
    for name, group in frame.groupby("mixture", sort=False):
        share = (group["status"] == "ok").mean()
        p = mid.loc[mid["mixture"] == name].set_index("T_K")["p_Pa"]
        pressures = ", ".join(f"{t:g} K: {v / 1e6:.4g}" for t, v in p.items()) or "-"
        print(f"  {name:22s} {share:6.1%}   {pressures}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running Dask scheduler (default: a LocalCluster)")
    where.add_argument("--serial", action="store_true", help="compute in this process, without Dask")
    parser.add_argument("--workers", type=int, help="worker processes of the LocalCluster (default: all cores)")
    parser.add_argument("--output", default="screening.csv", help="results file, .csv or .parquet")
    parser.add_argument("--small", action="store_true", help="two mixtures, a handful of points")
    parser.add_argument("--no-progress", action="store_true", help="no progress bar")
    args = parser.parse_args()

    tasks = make_tasks(args.small)
    n_points = sum(task.points() for task in tasks)
    print(f"{len(tasks)} tasks (one per mixture), {n_points} bubble and dew points")
    if args.serial:
        results, elapsed = run_serial(tasks)
    else:
        results, elapsed = run_dask(tasks, args.scheduler, args.workers, not args.no_progress)

    frame = pd.DataFrame({name: [v for part in results for v in part[name]] for name in COLUMNS})
    write(frame, args.output)
    print(f"computed in {elapsed:.1f} s, wrote {args.output}")
    summarise(frame)


if __name__ == "__main__":
    main()
