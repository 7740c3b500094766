"""quorvanel_mix's phase equilibria over many mixtures: every answer re-verified, every failure
asked whether an equilibrium exists. Not a timing.

    python bench/mix_equilibria_sweep.py             # with feos (as a black box) where installed
    python bench/mix_equilibria_sweep.py --quick     # fewer states

Mixtures by name from quorvanel_params: binaries, ternaries and quaternaries, with and without
association and multipoles. Per mixture: bubble and dew points of one composition at a grid
of temperatures and of pressures, and flashes on a (T, p) grid through and around the
two-phase region. Counted per operation:

- returned: answers given;
- failed where an equilibrium exists: no answer, while feos finds one that passes the same
  independent check (for a bubble or dew point, with the liquid the denser phase) (fugacities through this library's ln_phi, both phases stable by its
  tangent-plane test); without feos, a flash failure on a feed the stability test finds
  unstable counts here too;
- not equilibria: answers that fail the check done here in Python: each density a root at
  p, |ln f_i^L - ln f_i^V| <= 1e-8 from ln_phi at the returned densities, two distinct phases,
  the material balance, and (for a single phase) no two-phase answer of feos that passes the
  check (a missed split).
- agreement with feos where both answer: the largest relative difference of p (or T) and the
  largest difference of a mole fraction.
"""

from __future__ import annotations

import argparse
import math
import sys
import time

import numpy as np

import quorvanel_mix as qm

MIXTURES = [
    (["methane", "ethane"], [0.5, 0.5]),
    (["carbon dioxide", "n-butane"], [0.4, 0.6]),
    (["water", "n-butane"], [0.5, 0.5]),
    (["ethanol", "n-hexane"], [0.4, 0.6]),
    (["1-propanol", "water"], [0.3, 0.7]),
    (["dimethyl ether", "propane"], [0.5, 0.5]),
    (["methane", "ethane", "propane"], [0.5, 0.3, 0.2]),
    (["carbon dioxide", "acetone", "n-pentane"], [0.3, 0.3, 0.4]),
    (["water", "methanol", "ethanol"], [0.5, 0.3, 0.2]),
    (["acetone", "methanol", "water"], [0.3, 0.3, 0.4]),
    (["benzene", "toluene", "cyclohexane"], [0.3, 0.3, 0.4]),
    (["methane", "n-butane", "n-decane"], [0.5, 0.3, 0.2]),
    (["nitrogen", "methane", "ethane", "propane"], [0.1, 0.5, 0.25, 0.15]),
    (["n-hexane", "n-heptane", "n-octane", "n-nonane"], [0.25, 0.25, 0.25, 0.25]),
    (["carbon dioxide", "methane", "n-butane", "water"], [0.2, 0.4, 0.3, 0.1]),
]
SITES = {"1": (0, 0, 1), "2B": (1, 1, 0), "3B": (2, 1, 0), "4C": (2, 2, 0)}


def feos_eos(mix: qm.Mixture):
    """The same model in feos, or None (feos not installed, or pair parameters feos is not given)."""
    try:
        import feos
    except ImportError:
        return None
    p = mix.parameters
    if p["cross_association"]:
        return None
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
        mm = p["molar_mass"][i] if p["molar_mass"] else 0.1
        records.append(feos.PureRecord(feos.Identifier(name=name), mm * 1000.0, **kw))
    n = len(records)
    binary = [feos.BinaryRecord(feos.Identifier(name=p["names"][i]), feos.Identifier(name=p["names"][j]),
                                k_ij=p["kij"][i][j]) for i in range(n) for j in range(i + 1, n) if p["kij"][i][j]]
    return feos.EquationOfState.pcsaft(feos.Parameters.from_records(records, binary))


def ln_f(mix, T, rho, x, p, phase):
    """ln f_i of the state (T, rho, x) itself, with the pressure of that density; where a liquid
    at a pressure of some 1e-8 Pa has a pressure below the rounding of its terms, ln phi at
    the given pressure instead (its density must be rho)."""
    x = np.asarray(x, dtype=float)
    own = mix.pressure(T, rho, x)
    with np.errstate(divide="ignore"):
        if own > 1e-6 * p:
            return np.log(x) + mix.ln_phi(T, rho, x) + math.log(own)
        d = mix.ln_phi_derivatives(T, p, x, phase)
        if abs(d.rho / rho - 1) > 1e-9:
            return np.full(len(x), np.nan)
        return np.log(x) + d.ln_phi + math.log(p)


def is_equilibrium(mix, T, p, x, y, rho_l, rho_v, z=None, beta=None, tolerance=1e-8) -> str | None:
    """None, or what is wrong with the two-phase answer. feos' answers are judged with a looser
    tolerance (1e-6): its constants differ from this library's by some 1e-9 to 1e-7."""
    x, y = np.asarray(x), np.asarray(y)
    for rho, c in ((rho_l, x), (rho_v, y)):
        # A liquid at a low pressure resolves p only to some 1e-13 of its scale rho R T.
        if not (rho > 0 and abs(mix.pressure(T, rho, c) - p) < 10 * tolerance * p + 1e-12 * rho * 8.314462618 * T):
            return "a density is not a root at p"
    present = (x > 0) | (y > 0)
    difference = ln_f(mix, T, rho_l, x, p, "liquid")[present] - ln_f(mix, T, rho_v, y, p, "vapour")[present]
    if not np.max(np.abs(difference)) <= tolerance:
        return "fugacities differ"
    if np.abs(x - y).sum() <= 1e-7 and abs(rho_l - rho_v) <= 1e-6 * rho_l:
        return "trivial"
    if z is not None and not (0 < beta < 1 and np.max(np.abs(beta * y + (1 - beta) * x - z)) < 0.1 * tolerance):
        return "material balance"
    for c in (x, y):
        if not mix.stability(T, p, c).stable:
            return "unstable"
    return None


class Counts:
    def __init__(self):
        self.total = self.returned = self.failed = self.failed_exists = self.wrong = 0
        self.missed_split = 0
        self.agree_value = 0.0
        self.agree_fraction = 0.0
        self.compared = 0
        self.other_solution = 0
        self.notes: list[str] = []

    def row(self, name):
        agree = f"{self.agree_value:.1e} / {self.agree_fraction:.1e} ({self.compared})" if self.compared else "-"
        return (f"| {name} | {self.total} | {self.returned} | {self.failed} | {self.failed_exists} | "
                f"{self.wrong} | {agree} | {self.other_solution} |")


def feos_saturation(eos, kind, c, T=None, p=None, T_init=None):
    """feos's bubble or dew point; at a given pressure it asks for a starting temperature."""
    import feos
    import si_units as si

    given = T * si.KELVIN if T is not None else p * si.PASCAL
    f = feos.PhaseEquilibrium.bubble_point if kind == "bubble" else feos.PhaseEquilibrium.dew_point
    init = None if T is not None else T_init * si.KELVIN
    pe = f(eos, given, np.asarray(c, dtype=float), tp_init=init)
    dens = si.MOL / si.METER**3
    return (pe.liquid.temperature / si.KELVIN, pe.liquid.pressure() / si.PASCAL, np.asarray(pe.liquid.molefracs),
            np.asarray(pe.vapor.molefracs), pe.liquid.density / dens, pe.vapor.density / dens)


def feos_flash(eos, T, p, z):
    import feos
    import si_units as si

    pe = feos.PhaseEquilibrium.tp_flash(eos, T * si.KELVIN, p * si.PASCAL, np.asarray(z, dtype=float))
    dens = si.MOL / si.METER**3
    x, y = np.asarray(pe.liquid.molefracs), np.asarray(pe.vapor.molefracs)
    rl, rv = pe.liquid.density / dens, pe.vapor.density / dens
    if rl < rv:
        x, y, rl, rv = y, x, rv, rl
    return x, y, rl, rv


def sweep_saturation(mix, eos, kind, z, given, values, counts: Counts, T_init=None):
    for v in values:
        counts.total += 1
        kw = {given: float(v)}
        point = mix.bubble_point if kind == "bubble" else mix.dew_point
        try:
            r = point(z, **kw)
        except qm.SolverError:
            r = None
        ref = None
        if eos is not None:
            try:
                ref = feos_saturation(eos, kind, z, T_init=r.T if r is not None else T_init, **kw)
                # A bubble or dew point here has the liquid as the denser phase; past a critical
                # point feos may return the other kind of point under the name.
                if not ref[4] > ref[5] or is_equilibrium(mix, ref[0], ref[1], *ref[2:], tolerance=1e-6) is not None:
                    ref = None
            except Exception:
                ref = None
        if r is None:
            counts.failed += 1
            if ref is not None:
                counts.failed_exists += 1
                counts.notes.append(f"{kind} {given}={v:.6g}: feos finds T={ref[0]:.6g} p={ref[1]:.6g}")
            continue
        counts.returned += 1
        problem = is_equilibrium(mix, r.T, r.p, r.x, r.y, r.rho_liquid, r.rho_vapour)
        if problem:
            counts.wrong += 1
            counts.notes.append(f"{kind} {given}={v:.6g}: {problem}")
        if ref is not None:
            value, other = (r.p, ref[1]) if given == "T" else (r.T, ref[0])
            if abs(value / other - 1) > 1e-4:
                # Both are equilibria: several saturation points of one phase (a liquid's
                # bubble point with a vapour, and with a second liquid at a high pressure).
                counts.other_solution += 1
                continue
            counts.compared += 1
            counts.agree_value = max(counts.agree_value, abs(value / other - 1))
            incipient, ref_incipient = (r.y, ref[3]) if kind == "bubble" else (r.x, ref[2])
            counts.agree_fraction = max(counts.agree_fraction, float(np.max(np.abs(incipient - ref_incipient))))


def sweep_flash(mix, eos, z, states, counts: Counts):
    for T, p in states:
        counts.total += 1
        try:
            r = mix.flash(T, p, z)
        except qm.SolverError:
            r = None
        ref = None
        if eos is not None:
            try:
                ref = feos_flash(eos, T, p, z)
                beta = (z[0] - ref[0][0]) / (ref[1][0] - ref[0][0])
                if is_equilibrium(mix, T, p, *ref, z=np.asarray(z), beta=beta, tolerance=1e-6) is not None:
                    ref = None
            except Exception:
                ref = None
        if r is None:
            counts.failed += 1
            exists = ref is not None or (eos is None and not mix.stability(T, p, z).stable)
            if exists:
                counts.failed_exists += 1
                counts.notes.append(f"flash T={T:.6g} p={p:.6g}: failed where a split exists")
            continue
        counts.returned += 1
        if r.phases == 1:
            if ref is not None:
                counts.wrong += 1
                counts.missed_split += 1
                counts.notes.append(f"flash T={T:.6g} p={p:.6g}: one phase, feos finds a stable split")
            continue
        problem = is_equilibrium(mix, T, p, r.x, r.y, r.rho_liquid, r.rho_vapour, z=np.asarray(z),
                                 beta=r.vapour_fraction)
        if problem:
            counts.wrong += 1
            counts.notes.append(f"flash T={T:.6g} p={p:.6g}: {problem}")
        if ref is not None:
            counts.compared += 1
            counts.agree_fraction = max(counts.agree_fraction, float(np.max(np.abs(r.x - ref[0]))),
                                        float(np.max(np.abs(r.y - ref[1]))))
            counts.agree_value = max(counts.agree_value, abs(r.rho_liquid / ref[2] - 1))


def grids(mix, z, quick):
    """Temperatures around the bubble and dew temperatures at 1 bar and 20 bar, pressures
    from 0.1 bar to 200 bar, and a (T, p) grid for flashes."""
    anchors = []
    for point in (mix.bubble_point, mix.dew_point):
        for p in (1e5, 2e6):
            try:
                anchors.append(point(z, p=p).T)
            except qm.SolverError:
                pass
    if not anchors:
        anchors = [300.0]
    lo, hi = min(anchors), max(anchors)
    k = 4 if quick else 8
    temperatures = np.linspace(0.85 * lo, 1.1 * hi, k)
    pressures = np.geomspace(1e4, 2e7, k)
    flashes = [(T, p) for T in np.linspace(0.9 * lo, 1.05 * hi, k) for p in np.geomspace(3e4, 1e7, k + 2)]
    return temperatures, pressures, flashes, 0.5 * (lo + hi)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--notes", action="store_true", help="list every failure and wrong answer")
    args = parser.parse_args()
    ops = {key: Counts() for key in ("bubble at T", "bubble at p", "dew at T", "dew at p", "flash")}
    started = time.perf_counter()
    feos_used = 0
    for names, z in MIXTURES:
        mix = qm.Mixture.from_names(names)
        eos = feos_eos(mix)
        feos_used += eos is not None
        temperatures, pressures, flashes, T_mid = grids(mix, z, args.quick)
        before = {k: (c.failed_exists, c.wrong) for k, c in ops.items()}
        sweep_saturation(mix, eos, "bubble", z, "T", temperatures, ops["bubble at T"])
        sweep_saturation(mix, eos, "bubble", z, "p", pressures, ops["bubble at p"], T_mid)
        sweep_saturation(mix, eos, "dew", z, "T", temperatures, ops["dew at T"])
        sweep_saturation(mix, eos, "dew", z, "p", pressures, ops["dew at p"], T_mid)
        sweep_flash(mix, eos, z, flashes, ops["flash"])
        bad = {k: (c.failed_exists - before[k][0], c.wrong - before[k][1]) for k, c in ops.items()}
        print(f"{' + '.join(names)}: " + ", ".join(f"{k} {a}/{b}" for k, (a, b) in bad.items() if a or b), flush=True)
    print()
    print(f"{len(MIXTURES)} mixtures ({feos_used} checked against feos), {time.perf_counter() - started:.0f} s")
    print()
    print("| operation | states | returned | failed | failed where an equilibrium exists | not equilibria | "
          "agreement with feos: value / mole fraction (compared) | another equilibrium than feos's |")
    print("|---|---|---|---|---|---|---|---|")
    for key, c in ops.items():
        print(c.row(key))
    if args.notes:
        for key, c in ops.items():
            for note in c.notes:
                print(f"{key}: {note}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
