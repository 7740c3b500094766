#!/usr/bin/env python3
"""Cross-check quorvanel against other PC-SAFT packages, then time what agrees.

For every operation and every fluid the script

1. builds the same model in quorvanel and in each installed peer (teqp, feos, thermopack),
2. confirms that the peer's model *is* the same model: its pressure at a few (T, rho)
   probe states must agree with quorvanel's; a peer whose association or polar variant
   differs is reported with the numbers and its rows are left unmatched,
3. runs the operation once in each package and checks that the results agree
   (relative 1e-6 on pressures, densities, temperatures and derivatives; absolute 1e-6
   on mole fractions) -- only then is a time taken,
4. prints a table of the median time per call and the ratio to the fastest package, and
   lists every disagreement with its exact inputs and values.

Run:  python bench/compare.py [--quick] [--markdown FILE] [--fluid NAME] [--op KEY] [--clock cpu|wall]

The model is PC-SAFT of Gross and Sadowski (2001) with Wertheim association (2B here) and
the dipolar term of Gross and Vrabec (2006) / quadrupolar term of Gross (2005).  Units in
this file are SI with molar densities in mol/m³; quorvanel's number densities (1/Å³) are
converted at the call.

Adding rows: an operation is an `Operation` (its key, the quantities it returns with their
tolerances, and a function giving its inputs for a case); each package offers it by
defining a method `op_<key>(model, case, inputs, ref)` that returns a zero-argument
callable computing the quantities.  Packages that do not define the method show "—".
Binary mixtures are `BinaryCase`s (kind "binary") with their own operations: density at
(T, p), bubble and dew points, the two-phase flash and whole p-x-y diagrams.  Diagrams
are traced differently by every package (other points, other spacing), so they are not
compared point by point: every point a peer returns must lie on quorvanel's phase
boundary (its bubble point at the peer's x1), and quorvanel's own points are checked
against the peers' bubble points in turn.
"""

from __future__ import annotations

import argparse
import dataclasses
import importlib.metadata
import itertools
import math
import os
import platform
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Any, Callable, Sequence

import quorvanel

MOL_M3_TO_NUM = 6.02214076e-7  # molecules/Å³ per mol/m³
R_GAS = 8.314462618  # J/(mol K)
K_B = 1.380649e-23  # J/K

# A peer that needs a starting point gets one this close to the answer (its best case).
GUESS_OFFSET = 0.01


class Unmatched(Exception):
    """The package cannot run this operation on the same model (reason in the message)."""


UNATTENDED = """\
An unattended run (it asks nothing; exit status 0 unless quorvanel itself fails on a row):

  python3 -m venv .venv-bench
  .venv-bench/bin/pip install . -r bench/requirements.txt     # after a change: pip install --no-deps .
  uptime
  .venv-bench/bin/python bench/compare.py --markdown bench/results/compare-latest.md \\
      > compare-run.log 2>&1
  uptime

The whole table takes 10 to 20 minutes (longer on a busy machine); the rows of one fluid or
operation: --fluid SO2 --op sat_06 (both repeatable).  Operation keys: p_td lnphi_td p_t1d1
p_t0d3 p_t1d2 rho_tp_liquid rho_tp_vapour rho_guess_liquid rho_guess_vapour saturation sat_06
sat_08 sat_095 critical sweep_tp sweep_ps mix_rho_tp_liquid mix_rho_tp_vapour
mix_rho_guess_liquid mix_rho_guess_vapour bubble_p dew_p tpz_flash pxy_sub pxy_crit.
Fluids: SO2 methanol acetone CO2 methane+ethane CO2+methanol.  Times are the process's CPU
time unless --clock wall; the load average before and after the run is printed with the table.
"""


# --------------------------------------------------------------------------------------
# Cases and operations
# --------------------------------------------------------------------------------------


@dataclass
class Case:
    """One fluid (or, later, one binary system) with the states its rows are run at."""

    name: str
    m: float
    sigma: float  # Å
    epsilon_k: float  # K
    molar_mass: float  # g/mol, only for packages that insist on one
    assoc_2b: tuple[float, float] | None = None  # (kappa_AB, epsilon_AB/k in K)
    dipole: float | None = None  # D
    quadrupole: float | None = None  # D·Å
    state: tuple[float, float] = (300.0, 20000.0)  # (T, rho) for the derivative rows
    liquid_tp: tuple[float, float] = (300.0, 1e7)  # (T, p) on the liquid side
    vapour_tp: tuple[float, float] = (350.0, 1e5)  # (T, p) on the vapour side
    sat_T: float = 300.0
    sweep_T: tuple[float, float] = (250.0, 450.0)
    kind: str = "pure"
    notes: list[str] = field(default_factory=list)

    @property
    def label(self) -> str:
        terms = []
        if self.assoc_2b:
            terms.append("2B")
        if self.dipole:
            terms.append("DD")
        if self.quadrupole:
            terms.append("QQ")
        return self.name + (f" ({'+'.join(terms)})" if terms else "")

    def probe_states(self) -> list[tuple[float, float]]:
        """(T, rho) states at which a peer's model must reproduce quorvanel's pressure:
        the dense state of the derivative rows, a dilute gas and a supercritical gas."""
        T, rho = self.state
        return [(T, rho), (T, 50.0), (600.0, 3000.0)]


CASES = [
    Case("SO2", 2.8611, 2.6826, 205.35, 64.066,
         state=(300.0, 22000.0), liquid_tp=(300.0, 1e7), vapour_tp=(350.0, 1e5),
         sat_T=298.15, sweep_T=(250.0, 450.0)),
    Case("methanol", 1.5255, 3.23, 188.9, 32.042, assoc_2b=(0.035176, 2899.5),
         state=(350.0, 24000.0), liquid_tp=(300.0, 1e7), vapour_tp=(350.0, 1e5),
         sat_T=400.0, sweep_T=(300.0, 560.0)),
    Case("acetone", 2.7447, 3.2742, 232.99, 58.08, dipole=2.88,
         state=(350.0, 12800.0), liquid_tp=(300.0, 1e7), vapour_tp=(350.0, 1e5),
         sat_T=350.0, sweep_T=(300.0, 560.0)),
    Case("CO2", 1.5131, 3.1869, 163.33, 44.01, quadrupole=4.4,
         state=(250.0, 25000.0), liquid_tp=(250.0, 5e6), vapour_tp=(250.0, 1e6),
         sat_T=250.0, sweep_T=(220.0, 350.0)),
]


@dataclass
class Quantity:
    name: str
    unit: str
    tol: float = 1e-6
    absolute: bool = False  # mole fractions: absolute tolerance

    def agrees(self, ref: float, val: float) -> bool:
        if math.isnan(ref) or math.isnan(val):
            return False
        err = abs(val - ref) if self.absolute else abs(val - ref) / max(abs(ref), 1e-300)
        return err <= self.tol

    def error(self, ref: float, val: float) -> float:
        return abs(val - ref) if self.absolute else abs(val - ref) / max(abs(ref), 1e-300)


VARIANTS = 8


@dataclass
class Operation:
    key: str
    title: str
    quantities: list[Quantity]
    inputs: Callable[[Case], dict[str, Any]]
    kind: str = "pure"
    vector: bool = False  # the result is one list per quantity (a sweep)
    seed_from: str | None = None  # quorvanel's answer to this operation seeds the guesses
    variants: int = VARIANTS
    # A comparison of its own, for results that are not one value per quantity (diagrams):
    # check(case, inputs, ref, got) -> (agrees, why not, notes on what could not be checked).
    check: Callable[..., tuple[bool, str, list[str]]] | None = None
    # quorvanel's own points are also checked with each agreeing peer's bubble point.
    review_with_bubble: bool = False
    # For a sweep: why quorvanel's value at point i cannot be right on physical grounds
    # (None if it may be), so that a peer that differs only there is not blamed.
    unphysical: Callable[[Any, dict[str, Any], int, float], str | None] | None = None

    def applies(self, case: Any) -> bool:
        return self.kind == case.kind and self.inputs(case) is not None

    def variant_inputs(self, case: Any) -> list[dict[str, Any]]:
        """The inputs, moved by a few parts in 10⁴ per variant.  Timing cycles through the
        variants so that no package ever sees the same arguments twice in a row: quorvanel
        memoises the temperature- and density-dependent parts of its model, and a
        benchmark that repeated one state would time those memo hits, not the model."""
        base = self.inputs(case)
        out = []
        for k in range(self.variants):
            f = 1.0 + 1e-4 * k
            out.append({key: (v * f if isinstance(v, float) else v) for key, v in base.items()})
        return out

    def describe_inputs(self, inputs: dict[str, Any]) -> str:
        parts = []
        for k, v in inputs.items():
            if isinstance(v, (list, tuple)) and len(v) > 4:
                parts.append(f"{k}=<{len(v)} values>")
            else:
                parts.append(f"{k}={v}")
        return ", ".join(parts)


def sweep_points(case: Case, n: int) -> dict[str, list[float]]:
    """`n` (T, p) pairs over the fluid's range: a T × p grid with log-spaced pressures.

    Points within 2 % of the saturation pressure, and near the critical point, are left
    out: there both roots are (nearly) as stable, and which one a package keeps is a tie
    break rather than a property of the model.  quorvanel supplies the saturation curve
    and the critical point used for this filter; the same list goes to every package.
    """
    ref = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k)
    configure_quorvanel(ref, case)
    ref.c_flash()
    Tc, pc = ref.T(), ref.p()
    side = int(math.ceil(math.sqrt(n * 1.4)))
    T_lo, T_hi = case.sweep_T
    Ts = [T_lo + (T_hi - T_lo) * i / (side - 1) for i in range(side)]
    ps = [10 ** (4 + (math.log10(3e7) - 4) * j / (side - 1)) for j in range(side)]
    keep: list[tuple[float, float]] = []
    for T in Ts:
        p_sat = None
        if T < Tc:
            try:
                ref.t_flash(T)
                p_sat = ref.p_s()
            except RuntimeError:
                p_sat = None
        for p in ps:
            if p_sat is not None and abs(p / p_sat - 1.0) < 0.02:
                continue
            if abs(T / Tc - 1.0) < 0.03 and abs(p / pc - 1.0) < 0.2:
                continue
            keep.append((T, p))
    if len(keep) < n:
        raise ValueError(f"sweep grid for {case.name} too small: {len(keep)} < {n}")
    step = (len(keep) - 1) / (n - 1)
    chosen = [keep[round(i * step)] for i in range(n)]
    return {"T": [t for t, _ in chosen], "p": [p for _, p in chosen]}


def saturation_sweep_points(case: Case, n: int) -> dict[str, list[float]]:
    """`n` temperatures evenly spaced from 0.55 Tc to 0.97 Tc of the model (quorvanel's
    critical point), where every package's saturation solver has a two-phase answer."""
    ref = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k)
    configure_quorvanel(ref, case)
    ref.c_flash()
    lo, hi = 0.55 * ref.T(), 0.97 * ref.T()
    return {"T": [lo + (hi - lo) * i / (n - 1) for i in range(n)]}


_TC: dict[str, float] = {}


def model_critical_temperature(case: Case) -> float:
    """quorvanel's critical temperature of the case's model (computed once per fluid)."""
    if case.label not in _TC:
        ref = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k)
        configure_quorvanel(ref, case)
        ref.c_flash()
        _TC[case.label] = ref.T()
    return _TC[case.label]


def _saturation_at(fraction: float) -> Callable[[Case], dict[str, Any]]:
    return lambda c: {"T": fraction * model_critical_temperature(c)}


P = Quantity("p", "Pa")
RHO = Quantity("rho", "mol/m³")
SATURATION = [Quantity("p_s", "Pa"), Quantity("rho_v", "mol/m³"), Quantity("rho_l", "mol/m³")]


def _state(case: Case) -> dict[str, Any]:
    return {"T": case.state[0], "rho": case.state[1]}


OPERATIONS = [
    Operation("p_td", "p at (T, rho)", [P], _state),
    Operation("lnphi_td", "ln phi at (T, rho)", [Quantity("ln_phi", "-")], _state),
    Operation("p_t1d1", "T d2p/dT drho at (T, rho)", [Quantity("T*d2p/dTdrho", "Pa m3/mol")], _state),
    Operation("p_t0d3", "d3p/drho3 at (T, rho)", [Quantity("d3p/drho3", "Pa m9/mol3")], _state),
    Operation("p_t1d2", "T d3p/dT drho2 at (T, rho)", [Quantity("T*d3p/dTdrho2", "Pa m6/mol2")], _state),
    Operation("rho_tp_liquid", "density at (T, p), liquid, stable phase", [RHO],
              lambda c: {"T": c.liquid_tp[0], "p": c.liquid_tp[1]}),
    Operation("rho_tp_vapour", "density at (T, p), vapour, stable phase", [RHO],
              lambda c: {"T": c.vapour_tp[0], "p": c.vapour_tp[1]}),
    Operation("rho_guess_liquid", "density at (T, p), liquid, from a guess", [RHO],
              lambda c: {"T": c.liquid_tp[0], "p": c.liquid_tp[1]}, seed_from="rho_tp_liquid"),
    Operation("rho_guess_vapour", "density at (T, p), vapour, from a guess", [RHO],
              lambda c: {"T": c.vapour_tp[0], "p": c.vapour_tp[1]}, seed_from="rho_tp_vapour"),
    Operation("saturation", "saturation at T: p_s, rho_v, rho_l", SATURATION, lambda c: {"T": c.sat_T}),
    # The same at fixed fractions of the model's critical temperature, where the pressure
    # search needs more passes and the liquid start lies farther from the root.
    Operation("sat_06", "saturation at 0.6 Tc", SATURATION, _saturation_at(0.6)),
    Operation("sat_08", "saturation at 0.8 Tc", SATURATION, _saturation_at(0.8)),
    Operation("sat_095", "saturation at 0.95 Tc", SATURATION, _saturation_at(0.95)),
    Operation("critical", "critical point: T_c, p_c, rho_c",
              [Quantity("T_c", "K"), Quantity("p_c", "Pa"), Quantity("rho_c", "mol/m³")],
              lambda c: {}, variants=1),
    Operation("sweep_tp", "10,000 densities at (T, p), stable phase", [RHO],
              lambda c: sweep_points(c, SWEEP_N), vector=True, variants=1,
              unphysical=lambda c, x, i, v: beyond_close_packing(c, x["T"][i], v)),
    Operation("sweep_ps", "10,000 saturation pressures", [Quantity("p_s", "Pa")],
              lambda c: saturation_sweep_points(c, SWEEP_N), vector=True, variants=1),
]
SWEEP_N = 10_000


def beyond_close_packing(case: Case, T: float, rho: float) -> str | None:
    """A density above that of close-packed segments (packing fraction 0.7405) is no root
    of a fluid: the hard-sphere term's pole at packing fraction 1 lies in between."""
    fluid = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k)
    rho_max = fluid.rho_max(T)
    if rho > rho_max:
        return f"{rho / rho_max:.2f} × the close-packing density {rho_max:.6g} mol/m³"
    return None


# --------------------------------------------------------------------------------------
# Binary mixtures
# --------------------------------------------------------------------------------------


@dataclass
class BinaryCase:
    """A binary system: the two components' parameters (as pure `Case`s, whose association
    carries over), kij, the composition z1 of the single-phase and flash rows, and the
    states of its rows.  Only the second component may associate (2B here), as in the
    systems below; there is no cross association."""

    name: str
    comps: tuple[Case, Case]
    kij: float = 0.0
    z1: float = 0.5  # mole fraction of component 1 in the single-phase rows and the flash feed
    probe: tuple[tuple[float, float], ...] = ()  # (T, rho) at z1 for the model check
    liquid_tp: tuple[float, float] = (300.0, 1e7)
    vapour_tp: tuple[float, float] = (350.0, 1e5)
    vle_T: float = 300.0  # bubble and dew points (at x1 = y1 = z1) and the flash
    flash_p: float = 1e6  # pressure of the two-phase flash, inside the envelope at z1
    pxy_sub_T: float | None = None  # a diagram below both critical temperatures
    pxy_crit_T: float | None = None  # a diagram above component 1's critical temperature
    thermopack_ids: str = ""  # thermopack database components that carry the parameters
    kind: str = "binary"
    notes: list[str] = field(default_factory=list)

    @property
    def label(self) -> str:
        c1, c2 = self.comps
        assoc = [c.name for c in self.comps if c.assoc_2b]
        return f"{c1.name} + {c2.name}" + (f" (2B: {', '.join(assoc)})" if assoc else "")

    def probe_states(self) -> list[tuple[float, float]]:
        return list(self.probe)

    def composition(self, x1: float | None = None) -> list[float]:
        x1 = self.z1 if x1 is None else x1
        return [x1, 1.0 - x1]

    def param(self, key: str) -> list[float]:
        return [getattr(c, key) for c in self.comps]


METHANE = Case("methane", 1.0, 3.7039, 150.03, 16.043)
ETHANE = Case("ethane", 1.6069, 3.5206, 191.42, 30.07)
CO2_NONPOLAR = Case("CO2", 2.0729, 2.7852, 169.21, 44.01)  # Gross & Sadowski, no quadrupole
METHANOL = next(c for c in CASES if c.name == "methanol")

BINARY_CASES = [
    # quorvanel's model methane has Tc = 191.4 K and ethane 309.0 K: at 150 K the p-x-y
    # diagram runs between the two vapour pressures, at 198.15 K it ends at a mixture
    # critical point.
    BinaryCase("methane+ethane", (METHANE, ETHANE),
               probe=((198.15, 18000.0), (198.15, 50.0), (600.0, 3000.0)),
               liquid_tp=(180.0, 5e6), vapour_tp=(250.0, 1e6),
               vle_T=198.15, flash_p=1.5e6, pxy_sub_T=150.0, pxy_crit_T=198.15,
               thermopack_ids="C1,C2"),
    # CO2 (Tc = 310.3 K in the model) + methanol (2B): subcritical at 298.15 K, and with
    # CO2 supercritical at 330 K.
    BinaryCase("CO2+methanol", (CO2_NONPOLAR, METHANOL),
               probe=((298.15, 20000.0), (298.15, 50.0), (600.0, 3000.0)),
               liquid_tp=(298.15, 1e7), vapour_tp=(350.0, 1e5),
               vle_T=298.15, flash_p=3e6, pxy_sub_T=298.15, pxy_crit_T=330.0,
               thermopack_ids="CO2,MEOH"),
]


def nudge_fraction(v: float) -> float:
    """A mole fraction moved by GUESS_OFFSET for a peer's starting point: the smaller of
    v and 1 - v grows by that fraction (a relative move that stays inside (0, 1))."""
    return v * (1 + GUESS_OFFSET) if v <= 0.5 else 1.0 - (1.0 - v) * (1 + GUESS_OFFSET)


X1 = Quantity("x1", "-", absolute=True)
Y1 = Quantity("y1", "-", absolute=True)


def _mix_tp(phase: str) -> Callable[[Any], dict[str, Any]]:
    def inputs(c: Any) -> dict[str, Any]:
        T, p = c.liquid_tp if phase == "liquid" else c.vapour_tp
        return {"T": T, "p": p}
    return inputs


def _pxy(attr: str) -> Callable[[Any], dict[str, Any] | None]:
    def inputs(c: Any) -> dict[str, Any] | None:
        T = getattr(c, attr)
        return None if T is None else {"T": T}
    return inputs


BINARY_OPERATIONS = [
    Operation("mix_rho_tp_liquid", "mixture density at (T, p), liquid, stable phase", [RHO],
              _mix_tp("liquid"), kind="binary"),
    Operation("mix_rho_tp_vapour", "mixture density at (T, p), vapour, stable phase", [RHO],
              _mix_tp("vapour"), kind="binary"),
    Operation("mix_rho_guess_liquid", "mixture density at (T, p), liquid, from a guess", [RHO],
              _mix_tp("liquid"), kind="binary", seed_from="mix_rho_tp_liquid"),
    Operation("mix_rho_guess_vapour", "mixture density at (T, p), vapour, from a guess", [RHO],
              _mix_tp("vapour"), kind="binary", seed_from="mix_rho_tp_vapour"),
    Operation("bubble_p", "bubble point at (T, x1): p, y1", [P, Y1],
              lambda c: {"T": c.vle_T, "x1": c.z1}, kind="binary"),
    Operation("dew_p", "dew point at (T, y1): p, x1", [P, X1],
              lambda c: {"T": c.vle_T, "y1": c.z1}, kind="binary"),
    Operation("tpz_flash", "two-phase flash at (T, p): x1, y1", [X1, Y1],
              lambda c: {"T": c.vle_T, "p": c.flash_p}, kind="binary"),
    Operation("pxy_sub", "p-x-y diagram, both components subcritical", [P, X1, Y1],
              _pxy("pxy_sub_T"), kind="binary", vector=True, variants=4,
              check=lambda *a: check_pxy(*a), review_with_bubble=True),
    Operation("pxy_crit", "p-x-y diagram up to the mixture critical point", [P, X1, Y1],
              _pxy("pxy_crit_T"), kind="binary", vector=True, variants=4,
              check=lambda *a: check_pxy(*a), review_with_bubble=True),
]
OPERATIONS += BINARY_OPERATIONS


# --------------------------------------------------------------------------------------
# quorvanel
# --------------------------------------------------------------------------------------


def configure_quorvanel(fluid: Any, case: Case) -> None:
    if case.assoc_2b:
        fluid.set_2B_assoc_term(*case.assoc_2b)
    if case.dipole:
        fluid.set_DD_polar_term(case.dipole)
    if case.quadrupole:
        fluid.set_QQ_polar_term(case.quadrupole)


class Quorvanel:
    name = "quorvanel"

    def version(self) -> str:
        return importlib.metadata.version("quorvanel")

    def build(self, case: Any) -> Any:
        if case.kind == "binary":
            return build_quorvanel_mixture(case)
        fluid = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k)
        configure_quorvanel(fluid, case)
        return fluid

    # Derivative rows.  quorvanel's calc_p_* take and return number-density units
    # (1/Å³); a density derivative of order Y is converted to molar units by MOL^Y.
    def op_p_td(self, f, case, x, ref):
        T, rho = x["T"], x["rho"]
        def run():
            f.td_unchecked(T, rho)
            return (f.p(),)
        return run

    def op_lnphi_td(self, f, case, x, ref):
        T, r = x["T"], x["rho"] * MOL_M3_TO_NUM
        return lambda: (f.calc_lnphi(T, r),)

    def op_p_t1d1(self, f, case, x, ref):
        T, r = x["T"], x["rho"] * MOL_M3_TO_NUM
        return lambda: (f.calc_p_t1d1(T, r) * MOL_M3_TO_NUM,)

    def op_p_t0d3(self, f, case, x, ref):
        T, r = x["T"], x["rho"] * MOL_M3_TO_NUM
        return lambda: (f.calc_p_t0d3(T, r) * MOL_M3_TO_NUM**3,)

    def op_p_t1d2(self, f, case, x, ref):
        T, r = x["T"], x["rho"] * MOL_M3_TO_NUM
        return lambda: (f.calc_p_t1d2(T, r) * MOL_M3_TO_NUM**2,)

    def _tp(self, f, x):
        T, p = x["T"], x["p"]
        def run():
            f.tp_flash(T, p)
            return (f.rho(),)
        return run

    op_rho_tp_liquid = lambda self, f, case, x, ref: self._tp(f, x)
    op_rho_tp_vapour = lambda self, f, case, x, ref: self._tp(f, x)

    def _guess(self, f, x, ref):
        # The same guess every other package gets: the answer, moved by GUESS_OFFSET.
        T, p = x["T"], x["p"]
        guess = ref[0] * (1 + GUESS_OFFSET) * MOL_M3_TO_NUM
        return lambda: (f.calc_density(T, p, guess) / MOL_M3_TO_NUM,)

    op_rho_guess_liquid = lambda self, f, case, x, ref: self._guess(f, x, ref)
    op_rho_guess_vapour = lambda self, f, case, x, ref: self._guess(f, x, ref)

    def op_saturation(self, f, case, x, ref):
        T = x["T"]
        def run():
            f.t_flash(T)
            return (f.p_s(), f.rho_v(), f.rho_l())
        return run

    op_sat_06 = op_sat_08 = op_sat_095 = op_saturation

    def op_critical(self, f, case, x, ref):
        # c_flash keeps where its walk ends per set of parameters, process-wide, and would
        # answer every call after the first from that memo. Each call is therefore made on a
        # new fluid whose epsilon differs from all before by a few parts in 1e12 (which moves
        # T_c, p_c and rho_c by about as much): every call times the walk.
        unseen = itertools.count(1)

        def run():
            fluid = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k * (1.0 + 3e-12 * next(unseen)))
            configure_quorvanel(fluid, case)
            fluid.c_flash()
            return (fluid.T(), fluid.p(), fluid.rho())
        return run

    def op_sweep_tp(self, f, case, x, ref):
        Ts, ps = x["T"], x["p"]
        return lambda: (f.vec_tp_rho(Ts, ps),)

    def op_sweep_ps(self, f, case, x, ref):
        Ts = x["T"]
        return lambda: (f.vec_ps(Ts),)

    # Mixture rows.  The object's own composition (z1) is that of the single-phase rows;
    # bubble, dew, flash and diagram take theirs as arguments.
    op_mix_rho_tp_liquid = lambda self, f, case, x, ref: self._tp(f, x)
    op_mix_rho_tp_vapour = lambda self, f, case, x, ref: self._tp(f, x)
    op_mix_rho_guess_liquid = lambda self, f, case, x, ref: self._guess(f, x, ref)
    op_mix_rho_guess_vapour = lambda self, f, case, x, ref: self._guess(f, x, ref)

    def op_bubble_p(self, f, case, x, ref):
        T, x1 = x["T"], x["x1"]
        return lambda: f.tx_flash(T, x1)

    def op_dew_p(self, f, case, x, ref):
        T, y1 = x["T"], x["y1"]
        return lambda: f.ty_flash(T, y1)

    def op_tpz_flash(self, f, case, x, ref):
        T, p = x["T"], x["p"]
        return lambda: f.tpz_flash(T, p)

    def _pxy(self, f, x):
        T = x["T"]
        def run():
            points = f.t2pxy_phase_diagram(T)
            return ([q[0] for q in points], [q[1] for q in points], [q[2] for q in points])
        return run

    op_pxy_sub = lambda self, f, case, x, ref: self._pxy(f, x)
    op_pxy_crit = lambda self, f, case, x, ref: self._pxy(f, x)


def build_quorvanel_mixture(case: BinaryCase, x1: float | None = None) -> Any:
    mix = quorvanel.PcSaftMix2(case.composition(x1), case.param("m"), case.param("sigma"),
                               case.param("epsilon_k"), case.kij)
    for n, comp in enumerate(case.comps):
        if comp.dipole or comp.quadrupole:
            raise ValueError("polar mixtures are not benchmarked here")
        if comp.assoc_2b:
            mix.set_2B_assoc_term(n, *comp.assoc_2b)
    return mix


# A failure deep inside quorvanel's phase equilibria raises InternalFault, a BaseException.
QUORVANEL_FAILURES: tuple[type[BaseException], ...] = (RuntimeError,) + tuple(
    t for t in [getattr(quorvanel, "InternalFault", None)] if isinstance(t, type))


def is_quorvanel_failure(exc: BaseException) -> bool:
    return isinstance(exc, QUORVANEL_FAILURES) or type(exc).__name__ == "InternalFault"


class PhaseDensities:
    """Densities of a phase of composition x1 at (T, p) from quorvanel, for peers that
    start their phase equilibria from density vectors: the vapour from the ideal gas, the
    liquid from a packing fraction of about 0.44 (0.6 of close packing)."""

    def __init__(self, case: BinaryCase):
        self.case = case

    def __call__(self, T: float, p: float, x1: float, phase: str) -> float:
        mix = build_quorvanel_mixture(self.case, x1)
        if phase == "vapour":
            guess = p / (K_B * T) * 1e-30
        else:
            guess = 0.6 * mix.rho_max(T) * MOL_M3_TO_NUM
        rho = mix.calc_density(T, p, guess) / MOL_M3_TO_NUM
        if not math.isfinite(rho):
            raise Unmatched(f"no {phase} density from quorvanel at T={T} K, p={p} Pa, x1={x1}")
        return rho


class PhaseBoundary:
    """quorvanel's phase boundary at one temperature, for checking another package's
    diagram point by point.  A point (p, x1, y1) lies on it when quorvanel's bubble point
    at x1 gives p and y1; where that search does not converge (near a mixture critical
    point), when quorvanel's two-phase flash at (T, p), started from the point's x1 and y1,
    stays at x1 and y1.  (The dew point at y1 is no check: past the maximum of y1 along
    the boundary a dew composition has two dew pressures.)  The pure-component ends are
    checked against the vapour pressures."""

    def __init__(self, case: BinaryCase, T: float):
        self.T = T
        self.mix = build_quorvanel_mixture(case)
        self.p_sat = []
        for comp in case.comps:
            pure = quorvanel.PcSaftPure(comp.m, comp.sigma, comp.epsilon_k)
            configure_quorvanel(pure, comp)
            try:
                pure.t_flash(T)
                self.p_sat.append(pure.p_s())
            except RuntimeError:
                self.p_sat.append(None)  # supercritical at T

    def locate(self, p: float, x1: float, y1: float) -> tuple[str, str | None, bool]:
        """("ok" | "differs" | "unchecked", description, whether tx_flash failed)."""
        # A point within 1e-9 of a pure component is that component's vapour pressure.
        ends = {0: (x1 <= 1e-9 and y1 <= 1e-9), 1: (x1 >= 1.0 - 1e-9 and y1 >= 1.0 - 1e-9)}
        for which, at_end in ends.items():
            if at_end:
                p_ref = self.p_sat[1 - which]
                if p_ref is None:
                    return ("differs", f"pure component {2 - which} is supercritical, "
                            f"point ({p}, {x1}, {y1})", False)
                if P.agrees(p_ref, p):
                    return "ok", None, False
                return "differs", (f"pure component {2 - which}: quorvanel p_s = {p_ref!r} Pa, "
                                   f"peer ({p!r}, {x1!r}, {y1!r})"), False
        try:
            pq, yq = self.mix.tx_flash(self.T, x1)
            if P.agrees(pq, p) and Y1.agrees(yq, y1):
                return "ok", None, False
            return "differs", (f"at x1 = {x1!r}: peer p = {p!r} Pa, y1 = {y1!r}; quorvanel "
                               f"tx_flash p = {pq!r} Pa (rel. diff {P.error(pq, p):.2e}), "
                               f"y1 = {yq!r} (diff {Y1.error(yq, y1):.2e})"), False
        except BaseException as exc:  # noqa: BLE001 - InternalFault is a BaseException
            if not is_quorvanel_failure(exc):
                raise
        try:
            xq, yq = self.mix.tpz_with_initialization(self.T, p, x1, y1)
            if X1.agrees(xq, x1) and Y1.agrees(yq, y1):
                return "ok", None, True
            return "differs", (f"at p = {p!r} Pa: peer x1 = {x1!r}, y1 = {y1!r}; quorvanel "
                               f"tpz_with_initialization x1 = {xq!r} (diff {X1.error(xq, x1):.2e}), "
                               f"y1 = {yq!r} (diff {Y1.error(yq, y1):.2e})"), True
        except BaseException as exc:  # noqa: BLE001
            if not is_quorvanel_failure(exc):
                raise
        return "unchecked", f"({p!r} Pa, {x1!r}, {y1!r})", True


_BOUNDARIES: dict[tuple[str, float], PhaseBoundary] = {}


def check_pxy(case: BinaryCase, inputs: dict[str, Any], ref: Sequence[Any],
              got: Sequence[Any]) -> tuple[bool, str, list[str]]:
    """Every point of a peer's diagram must lie on quorvanel's phase boundary.  Points
    where neither quorvanel's bubble nor its dew point converges are counted, not judged."""
    key = (case.name, inputs["T"])
    if key not in _BOUNDARIES:
        _BOUNDARIES[key] = PhaseBoundary(case, inputs["T"])
    boundary = _BOUNDARIES[key]
    ps, xs, ys = got
    differs, unchecked, tx_failed = [], [], []
    for i, (p, x1, y1) in enumerate(zip(ps, xs, ys)):
        status, what, no_tx = boundary.locate(p, x1, y1)
        if no_tx:
            tx_failed.append(x1)
        if status == "differs":
            differs.append(f"#{i} {what}")
        elif status == "unchecked":
            unchecked.append((p, x1, y1))
    why = ""
    if differs:
        why = (f"{len(differs)} of {len(ps)} points off quorvanel's phase boundary: "
               + "; ".join(differs[:3]))
    notes = []
    if unchecked:
        p_lo, p_hi = min(u[0] for u in unchecked), max(u[0] for u in unchecked)
        x_lo, x_hi = min(u[1] for u in unchecked), max(u[1] for u in unchecked)
        crit = sum(1 for u in unchecked if abs(u[1] - u[2]) < 1e-6)
        notes.append(f"T = {inputs['T']} K: {len(unchecked)} of {len(ps)} points not checked, "
                     f"quorvanel's tx_flash and tpz_with_initialization both fail there "
                     f"(p {p_lo:.7g}–{p_hi:.7g} Pa, x1 {x_lo:.6f}–{x_hi:.6f}"
                     + (f"; {crit} of them the critical end, x1 = y1" if crit else "") + ")")
    if tx_failed:
        notes.append(f"T = {inputs['T']} K: quorvanel's tx_flash did not converge at "
                     f"{len(tx_failed)} of the {len(ps)} points (x1 {min(tx_failed):.6f}–"
                     f"{max(tx_failed):.6f}); those were checked with tpz_with_initialization")
    return not differs, why, notes


# --------------------------------------------------------------------------------------
# teqp (NIST): residual Helmholtz derivatives, pure VLE and critical point; no (T, p) solver
# --------------------------------------------------------------------------------------


class Teqp:
    """teqp's Ar_nm are tau^n delta^m d^(n+m) alpha_r / d tau^n d delta^m with tau = 1/T,
    so a first temperature derivative changes sign: T d/dT = -tau d/dtau."""

    name = "teqp"

    def __init__(self):
        import numpy
        import teqp
        self.teqp = teqp
        self.np = numpy
        self.z = numpy.array([1.0])

    def version(self) -> str:
        return importlib.metadata.version("teqp")

    def _z(self, case: Any, x1: float | None = None) -> Any:
        return self.z if case.kind == "pure" else self.np.array(case.composition(x1))

    def build(self, case: Any) -> Any:
        if case.kind == "binary":
            return self._build_binary(case)
        if case.assoc_2b:
            # teqp's association ("genericSAFT" with the CR1 rule) takes the contact value
            # at a packing fraction made from a constant covolume, as in CPA; PC-SAFT uses
            # the segment packing fraction with the temperature-dependent diameter.
            raise Unmatched("teqp's association strength is the CPA form (packing fraction "
                            "from a constant covolume), not PC-SAFT's segment packing fraction")
        coeff = {"name": case.name, "m": case.m, "sigma_Angstrom": case.sigma,
                 "epsilon_over_k": case.epsilon_k, "BibTeXKey": "bench"}
        # teqp takes reduced squared moments: mu*² = mu²/(m eps sigma³), Q*² = Q²/(m eps sigma⁵),
        # with 1 D² = 1e-49 J m³ (so 1e-19 J Å³), one polar site per molecule.
        if case.dipole:
            coeff["(mu^*)^2"] = case.dipole**2 * 1e-19 / (case.m * case.epsilon_k * K_B * case.sigma**3)
            coeff["nmu"] = 1
        if case.quadrupole:
            coeff["(Q^*)^2"] = case.quadrupole**2 * 1e-19 / (case.m * case.epsilon_k * K_B * case.sigma**5)
            coeff["nQ"] = 1
        model = self.teqp.make_model({"kind": "PCSAFT", "model": {"coeffs": [coeff]}})
        self.R = model.get_R(self.z)
        return model

    def op_p_td(self, mdl, case, x, ref):
        T, rho, z, R = x["T"], x["rho"], self._z(case), self.R
        return lambda: (rho * R * T * (1.0 + mdl.get_Ar01(T, rho, z)),)

    def op_lnphi_td(self, mdl, case, x, ref):
        T, rho, z = x["T"], x["rho"], self.z
        def run():
            a = mdl.get_Ar01n(T, rho, z)  # [alpha_r, rho d(alpha_r)/d rho]
            return (a[0] + a[1] - math.log(1.0 + a[1]),)
        return run

    def op_p_t1d1(self, mdl, case, x, ref):
        T, rho, z, R = x["T"], x["rho"], self.z, self.R
        def run():
            a = mdl.get_Ar02n(T, rho, z)
            return (R * T * (1 + 2 * a[1] + a[2] - 2 * mdl.get_Ar11(T, rho, z)
                             - mdl.get_Ar12(T, rho, z)),)
        return run

    def op_p_t0d3(self, mdl, case, x, ref):
        T, rho, z, R = x["T"], x["rho"], self.z, self.R
        def run():
            a = mdl.get_Ar04n(T, rho, z)
            return (R * T / rho**2 * (6 * a[2] + 6 * a[3] + a[4]),)
        return run

    def op_p_t1d2(self, mdl, case, x, ref):
        T, rho, z, R = x["T"], x["rho"], self.z, self.R
        def run():
            a = mdl.get_Ar03n(T, rho, z)
            a11, a12, a13 = mdl.get_Ar11(T, rho, z), mdl.get_Ar12(T, rho, z), mdl.get_Ar13(T, rho, z)
            return (R * T / rho * (2 * a[1] + 4 * a[2] + a[3] - 2 * a11 - 4 * a12 - a13),)
        return run

    def op_saturation(self, mdl, case, x, ref):
        T, z, R = x["T"], self.z, self.R
        rhoL0 = ref[2] * (1 + GUESS_OFFSET)
        rhoV0 = ref[1] * (1 - GUESS_OFFSET)
        def run():
            rhoL, rhoV = mdl.pure_VLE_T(T, rhoL0, rhoV0, 100)
            p = rhoV * R * T * (1.0 + mdl.get_Ar01(T, rhoV, z))
            return (p, rhoV, rhoL)
        return run

    op_sat_06 = op_sat_08 = op_sat_095 = op_saturation

    def op_sweep_ps(self, mdl, case, x, ref):
        # teqp's pure_VLE_T needs both densities: quorvanel's saturated densities at each
        # temperature, moved by GUESS_OFFSET, prepared outside the timed call.
        T_list, z, R = x["T"], self.z, self.R
        fluid = quorvanel.PcSaftPure(case.m, case.sigma, case.epsilon_k)
        configure_quorvanel(fluid, case)
        guesses = list(zip(T_list, [r * (1 + GUESS_OFFSET) for r in fluid.vec_rhol(T_list)],
                           [r * (1 - GUESS_OFFSET) for r in fluid.vec_rhov(T_list)]))
        def run():
            out = []
            for T, rhoL0, rhoV0 in guesses:
                try:
                    rhoL, rhoV = mdl.pure_VLE_T(T, rhoL0, rhoV0, 100)
                    out.append(rhoV * R * T * (1.0 + mdl.get_Ar01(T, rhoV, z)))
                except Exception:  # noqa: BLE001 - a failed point is NaN, as in vec_ps
                    out.append(math.nan)
            return (out,)
        return run

    def op_critical(self, mdl, case, x, ref):
        z, R = self.z, self.R
        T0, rho0 = ref[0] * (1 + GUESS_OFFSET), ref[2] * (1 + GUESS_OFFSET)
        def run():
            Tc, rhoc = mdl.solve_pure_critical(T0, rho0)
            return (Tc, rhoc * R * Tc * (1.0 + mdl.get_Ar01(Tc, rhoc, z)), rhoc)
        return run

    # Mixtures: teqp works with molar density vectors and has no (T, p) density solver.
    # Its phase equilibria start from both phases' density vectors, which are made here
    # from quorvanel's answer (compositions nudged by GUESS_OFFSET, densities from
    # quorvanel at those compositions, moved by GUESS_OFFSET).

    def _build_binary(self, case: BinaryCase) -> Any:
        if any(c.assoc_2b for c in case.comps):
            raise Unmatched("teqp's association (genericSAFT, canonical form) is built from a "
                            "covolume b, beta and epsilon with a CPA-style contact value; "
                            "PC-SAFT's sigma³·kappa_AB with the segment packing fraction and "
                            "d(T) cannot be given to it")
        coeffs = [{"name": c.name, "m": c.m, "sigma_Angstrom": c.sigma,
                   "epsilon_over_k": c.epsilon_k, "BibTeXKey": "bench"} for c in case.comps]
        kmat = [[0.0, case.kij], [case.kij, 0.0]]
        model = self.teqp.make_model({"kind": "PCSAFT", "model": {"coeffs": coeffs, "kmat": kmat}})
        self.R = model.get_R(self._z(case))
        self.densities = PhaseDensities(case)
        return model

    def _rhovec(self, case, T, p, x1, phase):
        rho = self.densities(T, p, nudge_fraction(x1), phase) * (1 + GUESS_OFFSET)
        return self.np.array(case.composition(nudge_fraction(x1))) * rho

    def _p_x1(self, mdl, T, rhovec):
        rho = float(rhovec.sum())
        z = rhovec / rho
        return rho * self.R * T * (1.0 + mdl.get_Ar01(T, rho, z)), float(z[0])

    def op_bubble_p(self, mdl, case, x, ref):
        T, x1 = x["T"], x["x1"]
        p0, y0 = ref
        rhoL0 = self._rhovec(case, T, p0, x1, "liquid")
        rhoV0 = self._rhovec(case, T, p0, y0, "vapour")
        xspec = self._z(case, x1)
        def run():
            code, rhoL, rhoV = mdl.mix_VLE_Tx(T, rhoL0, rhoV0, xspec, 1e-10, 1e-10, 1e-10, 1e-10, 50)
            return self._p_x1(mdl, T, rhoV)
        return run

    def op_dew_p(self, mdl, case, x, ref):
        # mix_VLE_Tx fixes the composition of its first phase; the equilibrium conditions
        # do not care which phase is called liquid, so the vapour goes first for a dew point.
        T, y1 = x["T"], x["y1"]
        p0, x0 = ref
        rhoV0 = self._rhovec(case, T, p0, y1, "vapour")
        rhoL0 = self._rhovec(case, T, p0, x0, "liquid")
        yspec = self._z(case, y1)
        def run():
            code, rhoV, rhoL = mdl.mix_VLE_Tx(T, rhoV0, rhoL0, yspec, 1e-10, 1e-10, 1e-10, 1e-10, 50)
            p, _ = self._p_x1(mdl, T, rhoV)
            return (p, float(rhoL[0] / rhoL.sum()))
        return run

    def op_tpz_flash(self, mdl, case, x, ref):
        T, p = x["T"], x["p"]
        x0, y0 = ref
        rhoL0 = self._rhovec(case, T, p, x0, "liquid")
        rhoV0 = self._rhovec(case, T, p, y0, "vapour")
        def run():
            res = mdl.mix_VLE_Tp(T, p, rhoL0, rhoV0)
            return (float(res.rhovecL[0] / res.rhovecL.sum()), float(res.rhovecV[0] / res.rhovecV.sum()))
        return run

    def _pxy(self, mdl, case, x):
        # The trace starts from pure component 2 at saturation (densities from quorvanel's
        # t_flash, outside the timed call) and stops at the mixture critical point
        # (calc_criticality) or at pure component 1.
        T = x["T"]
        c2 = case.comps[1]
        pure = quorvanel.PcSaftPure(c2.m, c2.sigma, c2.epsilon_k)
        configure_quorvanel(pure, c2)
        pure.t_flash(T)
        rhoL0 = self.np.array([0.0, pure.rho_l()])
        rhoV0 = self.np.array([0.0, pure.rho_v()])
        opt = self.teqp.TVLEOptions()
        opt.calc_criticality = True
        def run():
            trace = mdl.trace_VLE_isotherm_binary(T, rhoL0, rhoV0, opt)
            return ([pt["pL / Pa"] for pt in trace], [pt["xL_0 / mole frac."] for pt in trace],
                    [pt["xV_0 / mole frac."] for pt in trace])
        return run

    op_pxy_sub = lambda self, mdl, case, x, ref: self._pxy(mdl, case, x)
    op_pxy_crit = lambda self, mdl, case, x, ref: self._pxy(mdl, case, x)


# --------------------------------------------------------------------------------------
# feos: states with SI units (si-units package); every call builds a State
# --------------------------------------------------------------------------------------


class Feos:
    name = "feos"

    def __init__(self):
        import feos
        import numpy
        import si_units as si
        self.feos = feos
        self.np = numpy
        self.si = si
        self.MOLAR = si.MOL / si.METER**3

    def version(self) -> str:
        return importlib.metadata.version("feos")

    def _record(self, case: Case) -> Any:
        feos = self.feos
        params: dict[str, Any] = {"m": case.m, "sigma": case.sigma, "epsilon_k": case.epsilon_k}
        if case.dipole:
            params["mu"] = case.dipole
        if case.quadrupole:
            params["q"] = case.quadrupole
        if case.assoc_2b:
            kappa, eps = case.assoc_2b
            params["association_sites"] = [{"na": 1.0, "nb": 1.0, "kappa_ab": kappa, "epsilon_k_ab": eps}]
        return feos.PureRecord(feos.Identifier(name=case.name), case.molar_mass, **params)

    def build(self, case: Any) -> Any:
        feos = self.feos
        if case.kind == "binary":
            params = feos.Parameters.new_binary([self._record(c) for c in case.comps], k_ij=case.kij)
        else:
            params = feos.Parameters.new_pure(self._record(case))
        return feos.EquationOfState.pcsaft(params)

    def _comp(self, case: Any) -> dict[str, Any]:
        """The composition keyword of a State: none for a pure fluid."""
        return {} if case.kind == "pure" else {"composition": self.np.array(case.composition())}

    # Inputs are turned into SI quantities once, outside the timed call (feos' best case);
    # turning the results back into floats is part of the call.
    def op_p_td(self, eos, case, x, ref):
        State, si = self.feos.State, self.si
        T, rho, PA, comp = x["T"] * si.KELVIN, x["rho"] * self.MOLAR, si.PASCAL, self._comp(case)
        return lambda: (State(eos, temperature=T, density=rho, **comp).pressure() / PA,)

    def op_lnphi_td(self, eos, case, x, ref):
        State, si = self.feos.State, self.si
        T, rho = x["T"] * si.KELVIN, x["rho"] * self.MOLAR
        return lambda: (float(State(eos, temperature=T, density=rho).ln_phi()[0]),)

    def _tp(self, eos, x, init):
        State, si, MOLAR = self.feos.State, self.si, self.MOLAR
        T, p = x["T"] * si.KELVIN, x["p"] * si.PASCAL
        if init is None:  # both roots tried, the lower Gibbs energy kept
            return lambda: (State(eos, temperature=T, pressure=p).density / MOLAR,)
        return lambda: (State(eos, temperature=T, pressure=p, density_initialization=init).density / MOLAR,)

    op_rho_tp_liquid = lambda self, eos, case, x, ref: self._tp(eos, x, None)
    op_rho_tp_vapour = lambda self, eos, case, x, ref: self._tp(eos, x, None)
    op_rho_guess_liquid = lambda self, eos, case, x, ref: self._tp(
        eos, x, ref[0] * (1 + GUESS_OFFSET) * self.MOLAR)
    op_rho_guess_vapour = lambda self, eos, case, x, ref: self._tp(
        eos, x, ref[0] * (1 + GUESS_OFFSET) * self.MOLAR)

    def op_saturation(self, eos, case, x, ref):
        PE, si, MOLAR = self.feos.PhaseEquilibrium, self.si, self.MOLAR
        T, PA = x["T"] * si.KELVIN, si.PASCAL
        def run():
            vle = PE.pure(eos, T)
            return (vle.vapor.pressure() / PA, vle.vapor.density / MOLAR, vle.liquid.density / MOLAR)
        return run

    op_sat_06 = op_sat_08 = op_sat_095 = op_saturation

    def op_sweep_ps(self, eos, case, x, ref):
        PE, si = self.feos.PhaseEquilibrium, self.si
        Ts, PA = [T * si.KELVIN for T in x["T"]], si.PASCAL
        def run():
            out = []
            for T in Ts:
                try:
                    out.append(PE.pure(eos, T).vapor.pressure() / PA)
                except Exception:  # noqa: BLE001 - a failed point is NaN, as in vec_ps
                    out.append(math.nan)
            return (out,)
        return run

    def op_critical(self, eos, case, x, ref):
        State, si, MOLAR = self.feos.State, self.si, self.MOLAR
        T0, K, PA = ref[0] * (1 + GUESS_OFFSET) * si.KELVIN, si.KELVIN, si.PASCAL
        def run():
            cp = State.critical_point(eos, initial_temperature=T0)
            return (cp.temperature / K, cp.pressure() / PA, cp.density / MOLAR)
        return run

    # Mixtures.  Bubble and dew points get a starting pressure and incipient-phase
    # composition (quorvanel's answer nudged by GUESS_OFFSET); tp_flash takes the feed and
    # finds its own start; binary_vle traces its default 51 points.
    def _mix_tp(self, eos, case, x, init):
        State, si, MOLAR = self.feos.State, self.si, self.MOLAR
        T, p, comp = x["T"] * si.KELVIN, x["p"] * si.PASCAL, self._comp(case)
        if init is None:
            return lambda: (State(eos, temperature=T, pressure=p, **comp).density / MOLAR,)
        return lambda: (State(eos, temperature=T, pressure=p, density_initialization=init,
                              **comp).density / MOLAR,)

    op_mix_rho_tp_liquid = lambda self, eos, case, x, ref: self._mix_tp(eos, case, x, None)
    op_mix_rho_tp_vapour = lambda self, eos, case, x, ref: self._mix_tp(eos, case, x, None)
    op_mix_rho_guess_liquid = lambda self, eos, case, x, ref: self._mix_tp(
        eos, case, x, ref[0] * (1 + GUESS_OFFSET) * self.MOLAR)
    op_mix_rho_guess_vapour = lambda self, eos, case, x, ref: self._mix_tp(
        eos, case, x, ref[0] * (1 + GUESS_OFFSET) * self.MOLAR)

    def op_bubble_p(self, eos, case, x, ref):
        PE, si, np = self.feos.PhaseEquilibrium, self.si, self.np
        T, PA, xs = x["T"] * si.KELVIN, si.PASCAL, np.array(case.composition(x["x1"]))
        p0 = ref[0] * (1 + GUESS_OFFSET) * si.PASCAL
        y0 = np.array(case.composition(nudge_fraction(ref[1])))
        def run():
            vle = PE.bubble_point(eos, T, xs, tp_init=p0, vapor_molefracs=y0)
            return (vle.vapor.pressure() / PA, float(vle.vapor.molefracs[0]))
        return run

    def op_dew_p(self, eos, case, x, ref):
        PE, si, np = self.feos.PhaseEquilibrium, self.si, self.np
        T, PA, ys = x["T"] * si.KELVIN, si.PASCAL, np.array(case.composition(x["y1"]))
        p0 = ref[0] * (1 + GUESS_OFFSET) * si.PASCAL
        x0 = np.array(case.composition(nudge_fraction(ref[1])))
        def run():
            vle = PE.dew_point(eos, T, ys, tp_init=p0, liquid_molefracs=x0)
            return (vle.vapor.pressure() / PA, float(vle.liquid.molefracs[0]))
        return run

    def op_tpz_flash(self, eos, case, x, ref):
        PE, si = self.feos.PhaseEquilibrium, self.si
        T, p, feed = x["T"] * si.KELVIN, x["p"] * si.PASCAL, self.np.array(case.composition())
        def run():
            vle = PE.tp_flash(eos, T, p, feed)
            return (float(vle.liquid.molefracs[0]), float(vle.vapor.molefracs[0]))
        return run

    def _pxy(self, eos, x):
        PD, si = self.feos.PhaseDiagram, self.si
        T, PA = x["T"] * si.KELVIN, si.PASCAL
        def run():
            dia = PD.binary_vle(eos, T)
            return (list(dia.vapor.pressure / PA), [float(v) for v in dia.liquid.molefracs[:, 0]],
                    [float(v) for v in dia.vapor.molefracs[:, 0]])
        return run

    op_pxy_sub = lambda self, eos, case, x, ref: self._pxy(eos, x)
    op_pxy_crit = lambda self, eos, case, x, ref: self._pxy(eos, x)

    def op_sweep_tp(self, eos, case, x, ref):
        State, si, MOLAR = self.feos.State, self.si, self.MOLAR
        pairs = [(T * si.KELVIN, p * si.PASCAL) for T, p in zip(x["T"], x["p"])]
        def run():
            out = []
            for T, p in pairs:
                try:
                    out.append(State(eos, temperature=T, pressure=p).density / MOLAR)
                except Exception:
                    out.append(math.nan)
            return (out,)
        return run


# --------------------------------------------------------------------------------------
# thermopack (SINTEF): Fortran core; parameters are set on a database component
# --------------------------------------------------------------------------------------


class Thermopack:
    name = "thermopack"

    def __init__(self):
        from thermopack.pcsaft import pcsaft
        self.pcsaft = pcsaft
        self.n = [1.0]

    def version(self) -> str:
        return importlib.metadata.version("thermopack")

    def _n(self, case: Any) -> list[float]:
        return self.n if case.kind == "pure" else case.composition()

    def _build_binary(self, case: BinaryCase) -> Any:
        # The database components named in the case carry our parameters (the carrier of
        # an associating component must have a two-site scheme: MEOH).
        # A component whose stored parameters are ours already is left alone: in thermopack
        # 2.2.3, set_pure_fluid_param on the non-associating component of a mixture with an
        # associating one (CO2 in "CO2,MEOH") reads past an array in setactiveassocparams
        # and corrupts the heap ("free(): invalid pointer" at exit under glibc's malloc
        # check, an occasional "malloc(): unaligned fastbin chunk detected" in a long run).
        eos = self.pcsaft(case.thermopack_ids)
        for i, comp in enumerate(case.comps, start=1):
            if comp.dipole or comp.quadrupole:
                raise Unmatched("polar mixtures are not set up for thermopack here")
            kappa, eps = comp.assoc_2b if comp.assoc_2b else (0.0, 0.0)
            stored = eos.get_pure_fluid_param(i)
            same = (abs(stored[0] / comp.m - 1) < 1e-12 and abs(stored[1] / (comp.sigma * 1e-10) - 1) < 1e-12
                    and abs(stored[2] / comp.epsilon_k - 1) < 1e-12 and not comp.assoc_2b
                    and stored[3] <= 0.0 and stored[4] <= 0.0)
            if not same:
                eos.set_pure_fluid_param(i, comp.m, comp.sigma * 1e-10, comp.epsilon_k, eps * R_GAS, kappa)
            got = eos.get_pure_fluid_param(i)
            if abs(got[0] / comp.m - 1) > 1e-12 or abs(got[2] / comp.epsilon_k - 1) > 1e-12:
                raise Unmatched(f"thermopack kept other parameters for component {i}: {got}")
        # set_kij sets one entry of the matrix: with only (1, 2) set, the dispersion sum
        # sees the average of kij and 0.  Both entries make it Berthelot's (1 - kij).
        eos.set_kij(1, 2, case.kij)
        eos.set_kij(2, 1, case.kij)
        eos.redefine_critical_parameters()
        return eos

    def build(self, case: Any) -> Any:
        if case.kind == "binary":
            return self._build_binary(case)
        # thermopack reads dipole and quadrupole moments from its component database and
        # has no call to set them, so a polar fluid must be the database component with our
        # parameters; the pressure probe then confirms that the stored moment is ours.
        # Non-polar fluids use any non-polar component as a carrier for the parameters.
        if case.dipole or case.quadrupole:
            comp = {"acetone": "ACETONE", "CO2": "CO2"}.get(case.name)
            if comp is None:
                raise Unmatched("no thermopack database component carries this polar moment")
            eos = self.pcsaft(comp, polar=True)
        elif case.assoc_2b:
            eos = self.pcsaft("MEOH")  # a 2B component, so the scheme is two sites
        else:
            eos = self.pcsaft("C1")
        if case.assoc_2b:
            kappa, eps = case.assoc_2b
            eos.set_pure_fluid_param(1, case.m, case.sigma * 1e-10, case.epsilon_k, eps * R_GAS, kappa)
        else:
            eos.set_pure_fluid_param(1, case.m, case.sigma * 1e-10, case.epsilon_k, 0.0, 0.0)
        got = eos.get_pure_fluid_param(1)
        if abs(got[0] / case.m - 1) > 1e-12 or abs(got[2] / case.epsilon_k - 1) > 1e-12:
            raise Unmatched(f"thermopack kept other parameters: {got}")
        # The saturation and critical solvers check against the component's stored critical
        # point, which still belongs to the carrier: recompute it for our parameters.
        eos.redefine_critical_parameters()
        return eos

    def op_p_td(self, eos, case, x, ref):
        T, v, n = x["T"], 1.0 / x["rho"], self._n(case)
        return lambda: (eos.pressure_tv(T, v, n)[0],)

    def op_lnphi_td(self, eos, case, x, ref):
        # fugacity_tv gives ln f (f in Pa); ln phi = ln f - ln p for a pure fluid.
        T, v, n = x["T"], 1.0 / x["rho"], self.n
        return lambda: (eos.fugacity_tv(T, v, n)[0][0] - math.log(eos.pressure_tv(T, v, n)[0]),)

    def _stable_volume(self, eos, n=None):
        """v(T, p) of the stable phase.  specific_volume with the MINGIBBSPH flag returns
        the liquid root even where the vapour is stable (SO2 at 350 K and 0.1 MPa gives
        18620.7 mol/m³ instead of 34.65), so the phase is taken from thermopack's own
        isothermal flash first; one root only (SINGLEPH) may be read on either side."""
        n, SINGLE, LIQ = n or self.n, eos.SINGLEPH, eos.LIQPH

        def volume(T, p):
            phase = eos.two_phase_tpflash(T, p, n).phase
            return eos.specific_volume(T, p, n, LIQ if phase == SINGLE else phase)[0]
        return volume

    def _tp(self, eos, x):
        T, p, volume = x["T"], x["p"], self._stable_volume(eos)
        return lambda: (1.0 / volume(T, p),)

    def _phase(self, eos, x, phase):
        T, p, n = x["T"], x["p"], self.n
        return lambda: (1.0 / eos.specific_volume(T, p, n, phase)[0],)

    op_rho_tp_liquid = lambda self, eos, case, x, ref: self._tp(eos, x)
    op_rho_tp_vapour = lambda self, eos, case, x, ref: self._tp(eos, x)
    # thermopack takes no density guess; the phase flag is its starting information.
    op_rho_guess_liquid = lambda self, eos, case, x, ref: self._phase(eos, x, eos.LIQPH)
    op_rho_guess_vapour = lambda self, eos, case, x, ref: self._phase(eos, x, eos.VAPPH)

    def op_saturation(self, eos, case, x, ref):
        T, n, LIQ, VAP = x["T"], self.n, eos.LIQPH, eos.VAPPH
        def run():
            p = eos.bubble_pressure(T, n)[0]
            return (p, 1.0 / eos.specific_volume(T, p, n, VAP)[0], 1.0 / eos.specific_volume(T, p, n, LIQ)[0])
        return run

    op_sat_06 = op_sat_08 = op_sat_095 = op_saturation

    def op_sweep_ps(self, eos, case, x, ref):
        Ts, n = x["T"], self.n
        def run():
            out = []
            for T in Ts:
                try:
                    out.append(eos.bubble_pressure(T, n)[0])
                except Exception:  # noqa: BLE001 - a failed point is NaN, as in vec_ps
                    out.append(math.nan)
            return (out,)
        return run

    def op_critical(self, eos, case, x, ref):
        n = self.n
        T0, v0 = ref[0] * (1 + GUESS_OFFSET), 1.0 / (ref[2] * (1 + GUESS_OFFSET))
        def run():
            Tc, vc, pc = eos.critical(n, temp=T0, v=v0)
            return (Tc, pc, 1.0 / vc)
        return run

    def op_sweep_tp(self, eos, case, x, ref):
        pairs, volume = list(zip(x["T"], x["p"])), self._stable_volume(eos)
        return lambda: ([1.0 / volume(T, p) for T, p in pairs],)

    # Mixtures.  thermopack's bubble and dew pressures and its flash take no starting
    # point; get_binary_pxy traces with its default steps.
    def _mix_tp(self, eos, case, x):
        T, p, n = x["T"], x["p"], case.composition()
        if eos.two_phase_tpflash(T, p, n).phase == eos.TWOPH:
            raise RuntimeError(f"thermopack splits the feed {n} into two phases at T={T} K, p={p} Pa")
        volume = self._stable_volume(eos, n)
        return lambda: (1.0 / volume(T, p),)

    op_mix_rho_tp_liquid = lambda self, eos, case, x, ref: self._mix_tp(eos, case, x)
    op_mix_rho_tp_vapour = lambda self, eos, case, x, ref: self._mix_tp(eos, case, x)

    def _mix_phase(self, eos, case, x, phase):
        T, p, n = x["T"], x["p"], case.composition()
        return lambda: (1.0 / eos.specific_volume(T, p, n, phase)[0],)

    op_mix_rho_guess_liquid = lambda self, eos, case, x, ref: self._mix_phase(eos, case, x, eos.LIQPH)
    op_mix_rho_guess_vapour = lambda self, eos, case, x, ref: self._mix_phase(eos, case, x, eos.VAPPH)

    def op_bubble_p(self, eos, case, x, ref):
        T, z = x["T"], case.composition(x["x1"])
        def run():
            p, y = eos.bubble_pressure(T, z)
            return (p, float(y[0]))
        return run

    def op_dew_p(self, eos, case, x, ref):
        T, z = x["T"], case.composition(x["y1"])
        def run():
            p, xl = eos.dew_pressure(T, z)
            return (p, float(xl[0]))
        return run

    def op_tpz_flash(self, eos, case, x, ref):
        T, p, z = x["T"], x["p"], case.composition()
        def run():
            res = eos.two_phase_tpflash(T, p, z)
            return (float(res.x[0]), float(res.y[0]))
        return run

    def _pxy(self, eos, x):
        T = x["T"]
        def run():
            lve = eos.get_binary_pxy(T).l1ve
            return (list(lve.p), list(lve.x), list(lve.y))
        return run

    op_pxy_sub = lambda self, eos, case, x, ref: self._pxy(eos, x)
    op_pxy_crit = lambda self, eos, case, x, ref: self._pxy(eos, x)


PEERS = [Teqp, Feos, Thermopack]

# --------------------------------------------------------------------------------------
# Timing and comparison
# --------------------------------------------------------------------------------------


# The clock of the timings: the process's CPU time (the default) leaves out the time the
# process waits for a CPU on a busy machine; wall time includes it.
CLOCKS = {"cpu": time.process_time_ns, "wall": time.perf_counter_ns}
CLOCK = "cpu"


class Timer:
    """Times one package's calls on one row.  A pass calls every function of `fns` once,
    in order; a batch is as many passes as fill about `target` seconds (at least one)."""

    def __init__(self, fns: Sequence[Callable[[], Any]], target: float):
        self.fns = fns
        once = self._passes(1)
        self.passes = max(1, int(target / max(once, 1e-9)))
        if self.passes > 1:  # a second estimate from a short batch: the first pass may be cold
            trial = min(self.passes, 200)
            once = self._passes(trial) / trial
            self.passes = max(1, int(target / max(once, 1e-9)))
        self.batch_seconds = once * self.passes
        self.samples: list[float] = []

    def _passes(self, n: int) -> float:
        fns, perf = self.fns, CLOCKS[CLOCK]
        t0 = perf()
        for _ in range(n):
            for fn in fns:
                fn()
        return (perf() - t0) * 1e-9

    def batch(self) -> None:
        self.samples.append(self._passes(self.passes) / (self.passes * len(self.fns)))


def time_row(calls: dict[str, Sequence[Callable[[], Any]]], repeats: int, target: float) -> dict[str, float]:
    """Median seconds per call for each package of a row.  The batches of the packages
    take turns (one batch of each, then the next round), so that a change in the machine's
    load during the row falls on all of them alike rather than on whoever ran last."""
    timers = {name: Timer(fns, target) for name, fns in calls.items()}
    # Rows with long calls (the sweeps of the slower packages) get fewer rounds: at least
    # three, and about half a minute per row at most.
    round_seconds = sum(t.batch_seconds for t in timers.values())
    rounds = max(3, min(repeats, int(30.0 / max(round_seconds, 1e-9))))
    for _ in range(rounds):
        for timer in timers.values():
            timer.batch()
    return {name: statistics.median(t.samples) for name, t in timers.items()}


@dataclass
class Cell:
    status: str  # "ok", "n/a" (not offered), "model" (model differs), "disagree", "error"
    seconds: float | None = None
    values: Any = None
    detail: str = ""
    flag: bool = False  # timed, but some of its results disagree with a peer (listed)


def attribute_sweep(op: Operation, case: Any, inputs: dict[str, Any], ref: Sequence[Any],
                    peer_results: dict[str, Any], suspects: dict[str, str]
                    ) -> tuple[list[str], list[str]]:
    """Who is wrong where a sweep differs.  A point is quorvanel's when at least two peers
    agree with each other there, or when quorvanel's value is unphysical (op.unphysical);
    a peer whose every differing point is quorvanel's stays timed.
    Returns the descriptions of quorvanel's off points and the peers still to blame."""
    q = op.quantities[0]
    qvals = ref[0]
    off_idx: dict[int, str] = {}
    blamed = []
    for name in suspects:
        vals = peer_results[name][0]
        for i, (a, b) in enumerate(zip(qvals, vals)):
            if q.agrees(a, b):
                continue
            others = [n for n, r in peer_results.items() if n != name and q.agrees(r[0][i], b)]
            reason = op.unphysical(case, inputs, i, a) if op.unphysical else None
            if others or reason:
                off_idx.setdefault(i, reason or f"{name} and {', '.join(others)} agree")
            elif name not in blamed:
                blamed.append(name)
    off = []
    for i in sorted(off_idx):
        at = ", ".join(f"{k}={v[i]!r}" for k, v in inputs.items() if isinstance(v, list))
        peers = ", ".join(f"{n} {r[0][i]!r}" for n, r in peer_results.items())
        off.append(f"#{i} ({at}): quorvanel {qvals[i]!r} {q.unit}, {peers} ({off_idx[i]})")
    return off, blamed


def describe_diagram(name: str, result: Sequence[Any]) -> str:
    """Point count, range and spacing of a p-x-y diagram, to show how packages differ."""
    ps, xs = list(result[0]), list(result[1])
    if not ps:
        return f"{name} none"
    dp = [abs(b - a) for a, b in zip(ps, ps[1:])]
    dx = [abs(b - a) for a, b in zip(xs, xs[1:])]
    return (f"{name} {len(ps)} (p {min(ps):.6g}–{max(ps):.6g} Pa, x1 {min(xs):.4g}–{max(xs):.4g}; "
            f"steps |Δp| {min(dp):.3g}–{max(dp):.3g} Pa, |Δx1| {min(dx):.2g}–{max(dx):.2g})"
            if dp else f"{name} 1")


def review_diagram(impls: list[Any], models: dict[str, Any], peer_results: dict[str, Any],
                   case: BinaryCase, inputs: dict[str, Any], ref: Sequence[Any]
                   ) -> tuple[list[str], list[str]]:
    """quorvanel's own diagram, point by point, against each agreeing peer's bubble point
    at the point's x1 (started from quorvanel's p and y1, nudged).  A peer that does not
    converge, or falls onto the trivial solution y1 = x1, leaves the point unjudged.  A
    point is off when every peer that converged there disagrees with it; a peer that
    disagrees where another peer agrees is the odd one out, and is noted as such.
    A diagram that ends at a mixture critical point (x1 = y1) is also compared, end to
    end, with the peers' diagrams that end there (`peer_results`, the peers' diagrams at
    the same temperature).
    Returns notes (counts, odd peers) and problems (quorvanel's points that are off)."""
    ps, xs, ys = ref
    T = inputs["T"]
    inner = [(i, p, x1, y1) for i, (p, x1, y1) in enumerate(zip(ps, xs, ys)) if 0.0 < x1 < 1.0]
    peers = [impl for impl in impls[1:]
             if getattr(impl, "op_bubble_p", None) is not None and impl.name in models]
    verdicts: dict[int, dict[str, tuple[str, str]]] = {}
    for i, p, x1, y1 in inner:
        verdicts[i] = {}
        for impl in peers:
            try:
                got = impl.op_bubble_p(models[impl.name], case, {"T": T, "x1": x1}, (p, y1))()
            except Exception:  # noqa: BLE001 - a peer that fails does not judge the point
                verdicts[i][impl.name] = ("failed", "")
                continue
            if not math.isfinite(got[0]) or abs(got[1] - x1) < 1e-9:
                verdicts[i][impl.name] = ("failed", "")
            elif P.agrees(p, got[0]) and Y1.agrees(y1, got[1]):
                verdicts[i][impl.name] = ("agree", "")
            else:
                verdicts[i][impl.name] = ("differ", (
                    f"{impl.name} p = {got[0]!r} Pa (rel. diff {P.error(p, got[0]):.2e}), "
                    f"y1 = {got[1]!r} (diff {Y1.error(y1, got[1]):.2e})"))
    notes, off, unjudged = [], [], []
    for i, p, x1, y1 in inner:
        v = verdicts[i]
        agreeing = [n for n, (st, _) in v.items() if st == "agree"]
        differing = [(n, d) for n, (st, d) in v.items() if st == "differ"]
        point = f"#{i} (p = {p!r} Pa, x1 = {x1!r}, y1 = {y1!r})"
        if differing and not agreeing:
            off.append(f"{point}: " + "; ".join(d for _, d in differing))
        elif differing:
            notes.append(f"T = {T} K: at quorvanel's point {point}, where {', '.join(agreeing)} "
                         f"agree{'s' if len(agreeing) == 1 else ''} with it: "
                         + "; ".join(d for _, d in differing))
        elif not agreeing:
            unjudged.append(i)
    for impl in peers:
        n_agree = sum(1 for i in verdicts if verdicts[i][impl.name][0] == "agree")
        failed = [i for i in verdicts if verdicts[i][impl.name][0] == "failed"]
        notes.append(f"T = {T} K: quorvanel's {len(ps)} points ({len(inner)} inside 0 < x1 < 1) "
                     f"against {impl.name}'s bubble point at their x1: {n_agree} agree, "
                     f"{len(failed)} not converged by {impl.name}"
                     + (f" (points #{failed[0]}–#{failed[-1]})" if failed else ""))
    problems = []
    if off:
        problems.append(f"quorvanel's diagram at T = {T} K: {len(off)} of {len(inner)} points are "
                        f"off every peer's bubble point that converged there: " + "; ".join(off))
    if unjudged:
        notes.append(f"T = {T} K: quorvanel's points #{', #'.join(map(str, unjudged))} are not "
                     f"judged: no peer's bubble point converged at their x1")
    # The critical end.
    if ps and 0.0 < xs[-1] < 1.0 and abs(xs[-1] - ys[-1]) < 1e-6:
        ends = {n: (float(r[0][-1]), float(r[1][-1])) for n, r in peer_results.items()
                if len(r[0]) and 0.0 < r[1][-1] < 1.0 and abs(r[1][-1] - r[2][-1]) < 1e-5}
        if ends:
            end_text = "; ".join(f"{n} ends at p = {pe!r} Pa, x1 = {xe!r} (rel. diff in p "
                                 f"{P.error(pe, ps[-1]):.2e}, diff in x1 {X1.error(xe, xs[-1]):.2e})"
                                 for n, (pe, xe) in ends.items())
            line = (f"T = {T} K: quorvanel's last point, its estimate of the mixture critical "
                    f"point, is p = {ps[-1]!r} Pa, x1 = y1 = {xs[-1]!r}; " + end_text)
            if all(not P.agrees(pe, ps[-1]) for pe, _ in ends.values()):
                problems.append(line)
            else:
                notes.append(line)
    return notes, problems


def compare_values(op: Operation, ref: Sequence[Any], got: Sequence[Any]) -> tuple[bool, str]:
    """Whether `got` agrees with `ref` quantity by quantity, and a description if not."""
    problems = []
    for q, r, g in zip(op.quantities, ref, got):
        if op.vector:
            if len(r) != len(g):
                problems.append(f"{q.name}: {len(g)} values vs {len(r)}")
                continue
            bad = [(i, a, b) for i, (a, b) in enumerate(zip(r, g)) if not q.agrees(a, b)]
            if bad:
                shown = "; ".join(f"#{i}: quorvanel {a!r}, peer {b!r}" for i, a, b in bad[:3])
                problems.append(f"{q.name}: {len(bad)} of {len(r)} points differ ({shown})")
        elif not q.agrees(r, g):
            problems.append(f"{q.name}: quorvanel {r!r} {q.unit}, peer {g!r} "
                            f"(rel. diff {q.error(r, g):.2e})")
    return not problems, "; ".join(problems)


def fmt_time(seconds: float) -> str:
    if seconds < 1e-6:
        return f"{seconds * 1e9:.0f} ns"
    if seconds < 1e-3:
        return f"{seconds * 1e6:.2f} µs"
    if seconds < 1.0:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds:.2f} s"


def machine_summary() -> list[str]:
    lines = [f"uname -a: {' '.join(platform.uname())}"]
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True, check=True).stdout
        info = dict(line.split(":", 1) for line in out.splitlines() if ":" in line)
        keep = ["Model name", "CPU(s)", "Thread(s) per core", "CPU max MHz", "L2 cache", "L3 cache"]
        cpu = ", ".join(f"{k.strip()}: {info[k].strip()}" for k in keep if k in info)
        lines.append(f"lscpu: {cpu}")
    except (OSError, subprocess.CalledProcessError):
        pass
    lines.append(f"Python {platform.python_version()} ({platform.python_implementation()})")
    return lines


def probe_models(impls: list[Any], case: Any) -> tuple[dict[str, Any], dict[str, str]]:
    """Each package's model of `case`, and why a package's model is not quorvanel's: it
    cannot be built with these parameters (Unmatched), or its pressure differs from
    quorvanel's at one of the case's probe states."""
    models: dict[str, Any] = {}
    status: dict[str, str] = {}
    for impl in impls:
        try:
            models[impl.name] = impl.build(case)
        except Unmatched as exc:
            status[impl.name] = str(exc)
    q = models["quorvanel"]
    for impl in impls[1:]:
        if impl.name not in models:
            continue
        bad = []
        for T, rho in case.probe_states():
            x = {"T": T, "rho": rho}
            ref = impls[0].op_p_td(q, case, x, None)()
            try:
                got = impl.op_p_td(models[impl.name], case, x, ref)()
            except Exception as exc:  # noqa: BLE001 - any failure means no match
                bad.append(f"(T={T} K, rho={rho} mol/m³): {type(exc).__name__}: {exc}")
                continue
            if not P.agrees(ref[0], got[0]):
                bad.append(f"(T={T} K, rho={rho} mol/m³): quorvanel p = {ref[0]!r} Pa, "
                           f"{impl.name} p = {got[0]!r} Pa (rel. diff {P.error(ref[0], got[0]):.2e})")
        if bad:
            status[impl.name] = "pressure differs at " + "; ".join(bad)
            del models[impl.name]
    return models, status


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0], formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=UNATTENDED)
    parser.add_argument("--quick", action="store_true", help="fewer repeats, shorter batches, 1,000-point sweep")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--target", type=float, default=0.1, help="seconds per timed batch")
    parser.add_argument("--fluid", action="append", help="only these fluids (repeatable)")
    parser.add_argument("--op", action="append", help="only these operation keys (repeatable)")
    parser.add_argument("--markdown", help="also write the tables as Markdown to this file")
    parser.add_argument("--clock", choices=sorted(CLOCKS), default="cpu",
                        help="time by the process's CPU time (default) or by wall time")
    args = parser.parse_args(argv)

    global SWEEP_N, CLOCK
    CLOCK = args.clock
    if args.quick:
        args.repeats, args.target, SWEEP_N = 3, 0.02, 1000
        for op in OPERATIONS:
            if op.key == "sweep_tp":
                op.title = "1,000 densities at (T, p), stable phase"
            if op.key == "sweep_ps":
                op.title = "1,000 saturation pressures"

    impls: list[Any] = [Quorvanel()]
    missing = []
    for cls in PEERS:
        try:
            impls.append(cls())
        except ImportError as exc:
            missing.append(f"{cls.name}: not installed ({exc})")
    names = [i.name for i in impls]
    cases = [c for c in CASES + BINARY_CASES if not args.fluid or c.name in args.fluid]
    ops = [o for o in OPERATIONS if not args.op or o.key in args.op]

    header = ["# quorvanel vs. peers — PC-SAFT, pure fluids and binary mixtures", ""]
    header += machine_summary()
    header.append("packages: " + ", ".join(f"{i.name} {i.version()}" for i in impls))
    header += missing
    header.append("load average before the run: " + ", ".join(f"{x:.2f}" for x in os.getloadavg())
                  + f" ({os.cpu_count()} CPUs)")
    header.append(f"median of {args.repeats} rounds of ~{args.target}s batches ({CLOCK} time), the packages "
                  f"taking turns within each round, cycling through "
                  f"{VARIANTS} nearby states per row (4 temperatures per diagram); guesses "
                  f"given to peers are the answer "
                  f"moved by {GUESS_OFFSET:.0%}")
    for line in header:
        print(line)
    print(flush=True)

    results: dict[tuple[str, str], dict[str, Cell]] = {}
    model_notes: list[str] = []
    disagreements: list[str] = []
    row_notes: list[str] = []

    for case in cases:
        # The same model?  Pressure at the probe states must match quorvanel's.  For a
        # mixture the probe is repeated with kij moved by 0.05 (built first, so that the
        # models of the rows are the last ones built), which checks the combining rule too.
        kij_status: dict[str, str] = {}
        if case.kind == "binary":
            _, kij_status = probe_models(impls, dataclasses.replace(case, kij=case.kij + 0.05))
        models, model_status = probe_models(impls, case)
        for name, why in kij_status.items():
            if name not in model_status:
                model_status[name] = f"with kij = {case.kij + 0.05:g}: {why}"
                models.pop(name, None)
        q = models["quorvanel"]
        agreeing = [i.name for i in impls[1:] if i.name in models]
        for name, why in model_status.items():
            also = (f" ({', '.join(agreeing)} reproduce{'s' if len(agreeing) == 1 else ''} "
                    f"quorvanel's pressure on this fluid)") if agreeing else ""
            model_notes.append(f"{case.label} / {name}: {why}{also}")

        for op in ops:
            if not op.applies(case):
                continue
            variants = op.variant_inputs(case)
            row: dict[str, Cell] = {}
            seeds, refs = [], []
            try:
                for inputs in variants:
                    seed = None
                    if op.seed_from:
                        seed = getattr(impls[0], f"op_{op.seed_from}")(q, case, inputs, None)()
                    seeds.append(seed)
                    refs.append(getattr(impls[0], f"op_{op.key}")(q, case, inputs, seed)())
            except BaseException as exc:  # noqa: BLE001 - InternalFault is a BaseException
                if not is_quorvanel_failure(exc):
                    raise
                row["quorvanel"] = Cell("error", detail=str(exc))
                disagreements.append(f"{op.title} / {case.label}: quorvanel failed: {exc} "
                                     f"[{op.describe_inputs(inputs)}]")
                results[(op.key, case.label)] = row
                continue
            timed: dict[str, list[Callable[[], Any]]] = {}
            first_results: dict[str, Any] = {}  # each peer's result at the first variant
            suspects: dict[str, str] = {}  # peers whose sweep differs somewhere from quorvanel's
            for impl in impls:
                method = getattr(impl, f"op_{op.key}", None)
                if method is None:
                    row[impl.name] = Cell("n/a")
                    continue
                if impl.name not in models:
                    row[impl.name] = Cell("model", detail=model_status.get(impl.name, ""))
                    continue
                fns, problem = [], None
                for k, (inputs, seed, ref) in enumerate(zip(variants, seeds, refs)):
                    try:
                        fn = method(models[impl.name], case, inputs,
                                    seed if impl.name == "quorvanel" else ref)
                        got = fn()
                    except Unmatched as exc:
                        problem = Cell("model", detail=str(exc))
                        break
                    except Exception as exc:  # noqa: BLE001 - report any peer failure
                        problem = Cell("error", detail=f"{type(exc).__name__}: {exc}")
                        disagreements.append(f"{op.title} / {case.label} / {impl.name} failed: "
                                             f"{type(exc).__name__}: {exc} [{op.describe_inputs(inputs)}]")
                        break
                    if impl.name != "quorvanel":
                        if op.check is not None:
                            ok, why, notes = op.check(case, inputs, ref, got)
                            if k == 0:  # the other variants' notes are alike
                                row_notes.extend(f"{op.title} / {case.label} / {impl.name}: {n}"
                                                 for n in notes)
                        else:
                            ok, why = compare_values(op, ref, got)
                            if not ok and op.vector and len(variants) == 1:
                                # Decided once every peer has run: where the peers agree
                                # with each other, or quorvanel's value is unphysical, the
                                # point is quorvanel's, not this peer's.
                                suspects[impl.name] = why
                                ok = True
                        if not ok:
                            problem = Cell("disagree", values=got, detail=why)
                            disagreements.append(f"{op.title} / {case.label} / {impl.name} "
                                                 f"[{op.describe_inputs(inputs)}]: {why}")
                            break
                    if k == 0 and impl.name != "quorvanel":
                        first_results[impl.name] = got
                    fns.append(fn)
                if problem is not None:
                    row[impl.name] = problem
                    continue
                row[impl.name] = Cell("ok")
                timed[impl.name] = fns
            if suspects:
                off, blamed = attribute_sweep(op, case, variants[0], refs[0], first_results, suspects)
                for name in blamed:
                    row[name] = Cell("disagree", detail=suspects[name])
                    timed.pop(name, None)
                    disagreements.append(f"{op.title} / {case.label} / {name} "
                                         f"[{op.describe_inputs(variants[0])}]: {suspects[name]}")
                if off:
                    row["quorvanel"].flag = True
                    disagreements.append(f"{op.title} / {case.label}: quorvanel's value is off at "
                                         f"{len(off)} of {len(refs[0][0])} points, where the peers "
                                         f"differ from it alike or its value is unphysical: "
                                         + "; ".join(off))
            if op.vector and op.check is not None:
                row_notes.append(f"{op.title} / {case.label}: points at T = {variants[0]['T']} K: "
                                 + "; ".join(describe_diagram(n, r) for n, r in
                                             [("quorvanel", refs[0])] + list(first_results.items())))
            if op.review_with_bubble and "quorvanel" in timed:
                notes, problems = review_diagram(impls, models, first_results, case,
                                                 variants[0], refs[0])
                row_notes.extend(f"{op.title} / {case.label}: {n}" for n in notes)
                if problems:
                    row["quorvanel"].flag = True
                    disagreements.extend(f"{op.title} / {case.label}: {pr}" for pr in problems)
            for name, seconds in time_row(timed, args.repeats, args.target).items():
                row[name].seconds = seconds
            results[(op.key, case.label)] = row
            print(f"  {op.key:<17} {case.label:<16} " + "  ".join(
                f"{n}={fmt_time(c.seconds) if c.status == 'ok' else c.status}" for n, c in row.items()),
                flush=True)

    # ---- the table
    cols = names
    table = [["operation", "fluid"] + cols + ["quorvanel / fastest peer"]]
    slow: list[tuple[float, str]] = []
    for op in ops:
        for case in cases:
            row = results.get((op.key, case.label))
            if row is None:
                continue
            times = {n: c.seconds for n, c in row.items() if c.status == "ok"}
            fastest = min(times.values()) if times else None
            cells = []
            for n in cols:
                c = row.get(n, Cell("n/a"))
                if c.status == "ok":
                    cells.append(f"{fmt_time(c.seconds)} ({c.seconds / fastest:.2f}×)"
                                 + (" ⚠" if c.flag else ""))
                else:
                    cells.append({"n/a": "—", "model": "≠ model", "disagree": "DISAGREES",
                                  "error": "failed"}[c.status])
            peer_times = [t for n, t in times.items() if n != "quorvanel"]
            if "quorvanel" in times and peer_times:
                ratio = times["quorvanel"] / min(peer_times)
                cells.append(f"{ratio:.2f}")
                slow.append((ratio, f"{op.title} / {case.label}"))
            else:
                cells.append("no peer")
            table.append([op.title, case.label] + cells)

    widths = [max(len(r[i]) for r in table) for i in range(len(table[0]))]
    print()
    for k, r in enumerate(table):
        print("  ".join(s.ljust(w) for s, w in zip(r, widths)))
        if k == 0:
            print("  ".join("-" * w for w in widths))
    legend = ("time = median per call, (×) = ratio to the fastest package on the row; "
              "— = not offered; ≠ model = the package's model differs (see notes); "
              "DISAGREES = results differ (see below), not timed; ⚠ = timed, but some of "
              "quorvanel's points differ from a peer's (see the disagreements)")
    slow.sort(reverse=True)
    behind = [f"{r:.2f}× — {what}" for r, what in slow if r > 1.0]
    ahead = [r for r, _ in slow if r <= 1.0]
    # The goal: at least 3× faster than the fastest agreeing peer, i.e. a ratio of 1/3 or less.
    goal = 1.0 / 3.0
    meets = sorted((r, w) for r, w in slow if r <= goal)
    misses = sorted(((r, w) for r, w in slow if r > goal), reverse=True)
    load_after = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    sections = [
        ("Unmatched models", model_notes or ["none"]),
        ("Disagreements (inputs and values)", disagreements or ["none"]),
        ("Notes on the checks (diagram points not checked, quorvanel's points against the peers)",
         row_notes or ["none"]),
        ("Rows where quorvanel is slower than the fastest agreeing peer", behind or ["none"]),
    ]
    if ahead:
        sections.append(("Rows where quorvanel is the fastest", [
            f"{len(ahead)} of {len(slow)} rows with a peer; quorvanel takes "
            f"{min(ahead):.2f}× to {max(ahead):.2f}× the time of the fastest peer"]))
    sections.append(("Rows with quorvanel at least 3× faster than the fastest peer (ratio ≤ 0.33)",
                     [f"{r:.2f} — {w}" for r, w in meets] or ["none"]))
    sections.append(("Rows short of 3× faster than the fastest peer (ratio > 0.33)",
                     [f"{r:.2f} — {w}" for r, w in misses] or ["none"]))
    sections.append(("Load", [f"load average after the run: {load_after} ({os.cpu_count()} CPUs)"]))
    print()
    print(legend)
    for title, items in sections:
        print()
        print(f"{title}:")
        for item in items:
            print(f"  - {item}")

    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as fh:
            fh.write(header[0] + "\n\n")
            fh.write("".join(f"- {line}\n" for line in header[2:]) + "\n")
            fh.write("| " + " | ".join(table[0]) + " |\n")
            fh.write("|" + "|".join("---" for _ in table[0]) + "|\n")
            for r in table[1:]:
                fh.write("| " + " | ".join(r) + " |\n")
            fh.write("\n" + legend + "\n")
            for title, items in sections:
                fh.write(f"\n**{title}**\n\n" + "".join(f"- {item}\n" for item in items))
    return 1 if any(c.status == "error" and n == "quorvanel"
                    for row in results.values() for n, c in row.items()) else 0


if __name__ == "__main__":
    sys.exit(main())
