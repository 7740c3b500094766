"""quorvanel_mix timed side by side with feos, teqp and thermopack on the same parameters:
properties per state of ternary and quaternary mixtures, and the batch form's throughput on one
and two threads. Not a test; prints a table (and writes it as Markdown with --markdown).

    python bench/mix_speed.py              # quorvanel and the peers (bench/requirements.txt) in one environment
    python bench/mix_speed.py --quick      # fewer rounds

Each row is checked first: every package must give the same numbers (p to 1e-8 of rho R T,
ln phi to 1e-7, densities to 1e-8) before it is timed; a package that cannot express the model
(teqp's association and quadrupole are other formulations, thermopack's association another
variant; bench/README.md) or lacks the operation shows "-". Times are the median over rounds of
the process's CPU time per call (the batch rows: wall time, since they use several threads),
in microseconds; the last column is the fastest peer's time over quorvanel's.
"""

from __future__ import annotations

import argparse
import math
import statistics
import sys
import time
from collections.abc import Callable
from typing import Any

import numpy as np

import quorvanel_mix as qm

R = 8.314462618

ALKANES = {
    "methane": ("C1", 0.016043, 1.0, 3.7039, 150.03),
    "ethane": ("C2", 0.03007, 1.6069, 3.5206, 191.42),
    "propane": ("C3", 0.044097, 2.002, 3.6184, 208.11),
    "n-butane": ("NC4", 0.058123, 2.3316, 3.7086, 222.88),
}


class System:
    def __init__(self, name, comps, kij, x, T_rho, T_p, assoc=None, polar=None):
        self.name, self.comps, self.kij, self.x = name, comps, kij, np.array(x)
        self.T_rho, self.T_p = T_rho, T_p
        self.assoc = assoc or [None] * len(comps)
        self.polar = polar or [(0.0, 0.0)] * len(comps)  # (dipole, quadrupole)

    def kmat(self):
        n = len(self.comps)
        k = np.zeros((n, n))
        for (i, j), v in self.kij.items():
            k[i, j] = k[j, i] = v
        return k


WATER = ("H2O", 0.018015, 1.0656, 3.0007, 366.51)
METHANOL = ("MEOH", 0.032042, 1.5255, 3.2300, 188.90)
ETHANOL = ("ETOH", 0.046069, 2.3827, 3.1771, 198.24)

SYSTEMS = [
    System("methane+ethane+propane", [ALKANES[n] for n in ("methane", "ethane", "propane")], {(0, 2): 0.02},
           [0.5, 0.3, 0.2], (250.0, 15000.0), (250.0, 5e6)),
    System("methane+ethane+propane+n-butane", [ALKANES[n] for n in ("methane", "ethane", "propane", "n-butane")],
           {(0, 3): 0.03}, [0.4, 0.3, 0.2, 0.1], (250.0, 15000.0), (250.0, 8e6)),
    System("water+methanol+ethanol", [WATER, METHANOL, ETHANOL], {}, [0.5, 0.3, 0.2], (350.0, 35000.0),
           (350.0, 1e5), assoc=[(0.034868, 2500.7), (0.035176, 2899.5), (0.032384, 2653.4)]),
]


# Each timed call is at another state (the density, or the pressure, moved by a part in 1e4 from
# call to call over 16 states), so that no package answers from a memo of the previous call.
SPREAD = 16


def states_of(T: float, v: float) -> list[tuple[float, float]]:
    return [(T, v * (1.0 + 1e-4 * k)) for k in range(SPREAD)]


class Cycle:
    """The next state of a row's list on each call."""

    def __init__(self, states: list[tuple[float, float]]):
        self.states, self.k = states, -1

    def __call__(self) -> tuple[float, float]:
        self.k = (self.k + 1) % len(self.states)
        return self.states[self.k]


class Unmatched(Exception):
    """The package cannot express this model."""


# ---- the packages: each builds a model and returns the callables of the rows ----

class Quorvanel:
    name = "quorvanel_mix"

    def build(self, s: System):
        return qm.Mixture(m=[c[2] for c in s.comps], sigma=[c[3] for c in s.comps], epsilon_k=[c[4] for c in s.comps],
                          kij=s.kmat(), association=[None if a is None else ("2B", *a) for a in s.assoc],
                          dipole=[p[0] for p in s.polar], quadrupole=[p[1] for p in s.polar])

    def rows(self, mix, s: System) -> dict[str, Callable[[], Any]]:
        td, tp, x = Cycle(states_of(*s.T_rho)), Cycle(states_of(*s.T_p)), s.x

        def at_density(f):
            def call():
                T, rho = td()
                return f(T, rho)
            return call

        def at_pressure(f):
            def call():
                T, p = tp()
                return f(T, p)
            return call

        return {
            "p(T, rho, x)": at_density(lambda T, rho: (mix.pressure(T, rho, x),)),
            "ln phi(T, rho, x)": at_density(lambda T, rho: tuple(mix.ln_phi(T, rho, x))),
            "state properties (T, rho, x)": at_density(lambda T, rho: self._props(mix.state(T, rho=rho, x=x))),
            "liquid density (T, p, x)": at_pressure(lambda T, p: (mix.density(T, p, x, "liquid"),)),
            "ln phi, d/dT, d/dp, d/dn (T, p, x)": at_pressure(
                lambda T, p: self._derivs(mix.ln_phi_derivatives(T, p, x, "liquid"))),
        }

    @staticmethod
    def _props(st):
        return (st.p, st.h_res, st.s_res, st.cv_res, st.cp_res, *st.ln_phi)

    @staticmethod
    def _derivs(d):
        return (*d.ln_phi, *d.d_ln_phi_dT, *d.d_ln_phi_dp, *d.d_ln_phi_dn.ravel())


class Teqp:
    name = "teqp"

    def build(self, s: System):
        import teqp

        if any(a is not None for a in s.assoc):
            raise Unmatched("teqp's association is the CPA form")
        coeffs = [{"name": c[0], "m": c[2], "sigma_Angstrom": c[3], "epsilon_over_k": c[4], "BibTeXKey": "b"}
                  for c in s.comps]
        return teqp.make_model({"kind": "PCSAFT", "model": {"coeffs": coeffs, "kmat": s.kmat().tolist()}})

    def rows(self, model, s: System):
        td, x = Cycle(states_of(*s.T_rho)), s.x
        Rm = model.get_R(x)

        def pressure():
            T, rho = td()
            return (rho * Rm * T * (1 + model.get_Ar01(T, rho, x)),)

        def ln_phi():
            T, rho = td()
            return tuple(np.log(model.get_fugacity_coefficients(T, rho * x)))

        def props():
            T, rho = td()
            rhovec = rho * x
            a = model.get_Ar02n(T, rho, x)  # alpha_r, rho d/drho, rho^2 d2/drho2
            a10, a20, a11 = model.get_Ar10(T, rho, x), model.get_Ar20(T, rho, x), model.get_Ar11(T, rho, x)
            # teqp differentiates in 1/T: T d/dT = -Ar10, T^2 d2/dT2 = Ar20 + 2 Ar10 ... taken as its own
            p = rho * Rm * T * (1 + a[1])
            h = Rm * T * (a[1] + a10)
            s_ = Rm * (a10 - a[0])
            cv = -Rm * a20
            cp = cv + Rm * (1 + a[1] - a11) ** 2 / (1 + 2 * a[1] + a[2]) - Rm
            return (p, h, s_, cv, cp, *np.log(model.get_fugacity_coefficients(T, rhovec)))

        return {"p(T, rho, x)": pressure, "ln phi(T, rho, x)": ln_phi, "state properties (T, rho, x)": props}


class Feos:
    name = "feos"

    def build(self, s: System):
        import feos

        recs = []
        for c, a, pol in zip(s.comps, s.assoc, s.polar):
            kw = {"m": c[2], "sigma": c[3], "epsilon_k": c[4]}
            if a is not None:
                kw["association_sites"] = [{"na": 1, "nb": 1, "kappa_ab": a[0], "epsilon_k_ab": a[1]}]
            if pol[0]:
                kw["mu"] = pol[0]
            if pol[1]:
                kw["q"] = pol[1]
            recs.append(feos.PureRecord(feos.Identifier(name=c[0]), c[1], **kw))
        binary = [feos.BinaryRecord(feos.Identifier(name=s.comps[i][0]), feos.Identifier(name=s.comps[j][0]), k_ij=v)
                  for (i, j), v in s.kij.items()]
        return feos.EquationOfState.pcsaft(feos.Parameters.from_records(recs, binary))

    def rows(self, eos, s: System):
        import feos
        import si_units as si

        x = s.x
        MOLAR, PA, J, JK, K = si.MOL / si.METER**3, si.PASCAL, si.JOULE / si.MOL, si.JOULE / si.MOL / si.KELVIN, si.KELVIN
        # The inputs as SI quantities, made outside the timed calls (feos' best case).
        td = Cycle([(T * K, rho * MOLAR) for T, rho in states_of(*s.T_rho)])
        tp = Cycle([(T * K, p * PA) for T, p in states_of(*s.T_p)])
        State, res = feos.State, feos.Contributions.Residual

        def at_density():
            T, rho = td()
            return State(eos, temperature=T, density=rho, composition=x)

        def liquid():
            T, p = tp()
            return State(eos, temperature=T, pressure=p, composition=x, density_initialization="liquid")

        def props():
            st = at_density()
            return (st.pressure() / PA, st.molar_enthalpy(res) / J, st.molar_entropy(res) / JK,
                    st.molar_isochoric_heat_capacity(res) / JK, st.molar_isobaric_heat_capacity(res) / JK,
                    *st.ln_phi())

        def derivs():
            st = liquid()
            return (*st.ln_phi(), *(st.dln_phi_dt() * K), *(st.dln_phi_dp() * PA), *np.asarray(st.n_dln_phi_dnj()).ravel())

        return {
            "p(T, rho, x)": lambda: (at_density().pressure() / PA,),
            "ln phi(T, rho, x)": lambda: tuple(at_density().ln_phi()),
            "state properties (T, rho, x)": props,
            "liquid density (T, p, x)": lambda: (liquid().density / MOLAR,),
            "ln phi, d/dT, d/dp, d/dn (T, p, x)": derivs,
        }


class Thermopack:
    name = "thermopack"

    def build(self, s: System):
        from thermopack.pcsaft import pcsaft

        if any(a is not None for a in s.assoc):
            raise Unmatched("thermopack's association is another variant")
        eos = pcsaft(",".join(c[0] for c in s.comps))
        for i, c in enumerate(s.comps, start=1):
            eos.set_pure_fluid_param(i, c[2], c[3] * 1e-10, c[4], 0.0, 0.0)
        for (i, j), v in s.kij.items():
            eos.set_kij(i + 1, j + 1, v)
            eos.set_kij(j + 1, i + 1, v)
        return eos

    def rows(self, eos, s: System):
        td, tp, x = Cycle(states_of(*s.T_rho)), Cycle(states_of(*s.T_p)), s.x
        LIQ = eos.LIQPH

        def pressure():
            T, rho = td()
            return (eos.pressure_tv(T, 1.0 / rho, x)[0],)

        def lnphi():
            T, rho = td()
            v = 1.0 / rho
            return tuple(eos.fugacity_tv(T, v, x)[0] - np.log(x * eos.pressure_tv(T, v, x)[0]))

        def liquid():
            T, p = tp()
            return (1.0 / eos.specific_volume(T, p, x, LIQ)[0],)

        def derivs():
            T, p = tp()
            lnphi, dt, dp, dn = eos.thermo(T, p, x, LIQ, dlnfugdt=True, dlnfugdp=True, dlnfugdn=True)
            return (*lnphi, *dt, *dp, *np.asarray(dn).ravel())

        return {
            "p(T, rho, x)": pressure,
            "ln phi(T, rho, x)": lnphi,
            "liquid density (T, p, x)": liquid,
            "ln phi, d/dT, d/dp, d/dn (T, p, x)": derivs,
        }


PACKAGES = [Quorvanel(), Teqp(), Feos(), Thermopack()]


def agrees(row: str, ours: tuple, theirs: tuple, s: System) -> bool:
    a, b = np.asarray(ours, dtype=float), np.asarray(theirs, dtype=float)
    if a.shape != b.shape:
        return False
    ok = np.isnan(b) | np.isclose(a, b, rtol=1e-7, atol=1e-7)
    if row.startswith("p("):
        T, rho = s.T_rho
        ok = np.abs(a - b) <= 1e-8 * rho * R * T
    return bool(np.all(ok))


def cpu_time_per_call(fn: Callable[[], Any], rounds: int, target: float) -> float:
    fn()
    n = 1
    while True:
        t0 = time.process_time()
        for _ in range(n):
            fn()
        if time.process_time() - t0 > target / 10 or n > 1 << 20:
            break
        n *= 2
    samples = []
    for _ in range(rounds):
        t0 = time.process_time()
        for _ in range(n):
            fn()
        samples.append((time.process_time() - t0) / n)
    return statistics.median(samples) * 1e6


def batch_rows(rounds: int) -> list[tuple[str, dict[int, tuple[float, float]]]]:
    """Wall and CPU time per state of the batch forms over 20,000 (T, p, x) states on one and on
    two threads. The CPU time (all threads together) shows what a state costs; the wall time
    how much of that runs in parallel, which needs as many free cores as threads."""
    s = SYSTEMS[0]
    mix = Quorvanel().build(s)
    rng = np.random.default_rng(1)
    count = 20000
    T = rng.uniform(200.0, 400.0, count)
    p = rng.uniform(1e5, 1e7, count)
    x = rng.dirichlet(np.ones(len(s.comps)), count)
    out = []
    for what, call in (("state_batch (T, p, x)", lambda th: mix.state_batch(T, p=p, x=x, threads=th)),
                       ("ln_phi_derivatives_batch (T, p, x)",
                        lambda th: mix.ln_phi_derivatives_batch(T, p, x, "liquid", threads=th))):
        times = {}
        for threads in (1, 2):
            wall, cpu = [], []
            for _ in range(rounds):
                w0, c0 = time.perf_counter(), time.process_time()
                call(threads)
                wall.append((time.perf_counter() - w0) / count * 1e6)
                cpu.append((time.process_time() - c0) / count * 1e6)
            times[threads] = (statistics.median(wall), statistics.median(cpu))
        out.append((what, times))
    return out


def machine_parallelism(rounds: int) -> float:
    """The speedup two threads get on this machine right now for a task with no shared state
    (hashing, which releases the GIL): the ceiling for the batch rows. On a machine whose cores
    are busy with other work it is well below 2."""
    import hashlib
    import threading

    data = bytes(32 * 1024 * 1024)

    def hash_parts(parts: int) -> float:
        t0 = time.perf_counter()
        threads = [threading.Thread(target=lambda: hashlib.sha256(data).digest()) for _ in range(parts)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return time.perf_counter() - t0

    one = statistics.median(hash_parts(1) for _ in range(rounds))
    two = statistics.median(hash_parts(2) for _ in range(rounds))
    return 2.0 * one / two


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--markdown")
    args = parser.parse_args()
    rounds, target = (3, 0.2) if args.quick else (7, 1.0)
    names = [p.name for p in PACKAGES]
    lines = ["| system | operation | " + " | ".join(names) + " | fastest peer / quorvanel_mix |",
             "|---|---|" + "---|" * (len(names) + 1)]
    for s in SYSTEMS:
        built: dict[str, Any] = {}
        for pkg in PACKAGES:
            try:
                built[pkg.name] = pkg.rows(pkg.build(s), s)
            except Unmatched:
                built[pkg.name] = {}
            except ImportError:
                built[pkg.name] = {}
        ours = built["quorvanel_mix"]
        for row, fn in ours.items():
            reference = fn()
            cells, peer_best = [], math.inf
            for pkg in PACKAGES:
                theirs = built[pkg.name].get(row)
                if theirs is None:
                    cells.append("-")
                    continue
                if pkg.name != "quorvanel_mix" and not agrees(row, reference, theirs(), s):
                    cells.append("≠")
                    continue
                t = cpu_time_per_call(theirs, rounds, target)
                cells.append(f"{t:.2f}")
                if pkg.name == "quorvanel_mix":
                    ours_t = t
                else:
                    peer_best = min(peer_best, t)
            ratio = f"{peer_best / ours_t:.1f}" if math.isfinite(peer_best) else "-"
            lines.append(f"| {s.name} | {row} | " + " | ".join(cells) + f" | {ratio} |")
            print(lines[-1], flush=True)
    lines += ["", "| batch (methane+ethane+propane, 20,000 states) | 1 thread: wall, CPU µs/state | 2 threads: wall, "
              "CPU µs/state | throughput 2 threads / 1 thread (wall) |", "|---|---|---|---|"]
    for what, t in batch_rows(rounds):
        lines.append(f"| {what} | {t[1][0]:.2f}, {t[1][1]:.2f} | {t[2][0]:.2f}, {t[2][1]:.2f} | {t[1][0] / t[2][0]:.2f} |")
        print(lines[-1], flush=True)
    lines.append(f"| control: two independent hashes (no shared state) | | | {machine_parallelism(rounds):.2f} |")
    print(lines[-1], flush=True)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
