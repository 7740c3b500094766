"""quorvanel_mix against feos as a black box: the same parameters, the same states, every
property; not a timing. Prints the largest difference of each property per mixture.

    python bench/mix_feos_check.py            # needs quorvanel and feos in one environment

The mixtures: ternary and quaternary alkanes (with a kij), water + methanol + ethanol (three
associating components, cross-association by the combining rules; also with water as 4C and
ethanol as 3B), CO2 (quadrupole) + acetone (dipole) + n-pentane. Differences are relative,
except ln phi (absolute) and the pressure, whose scale is rho R T (it is a small difference of
large terms in a liquid).

feos evaluates the model with slightly other constants than the published ones this library
takes digit for digit: its gas constant (8.31446261815324 against 8.314462618) shows as 1.8e-11
in every energy, and its dispersion term differs by about 1e-10 of a_res in dense states (pure
methane at 150 K and 25000 mol/m3: a_res 9.5e-11, Z 7.3e-10 relative, while at 1e5 K, where
the hard chain is all, only the gas constant remains); its debye conversion gives the dipolar
and quadrupolar terms a difference of a few parts in 1e8 (bench/README.md). teqp takes the
published constants as this library does: for the alkanes (the mixtures teqp can express; its
association and quadrupole are other formulations) the second table compares a_res/RT and ln phi
with teqp, which agree to rounding.

The third table: phase equilibria of the same mixtures against feos' PhaseEquilibrium
(bubble_point, dew_point at a temperature, tp_flash): the largest relative difference of the
pressure and the largest difference of a mole fraction of the other phase (of both phases for
the flash) over a few temperatures, where both libraries answer.
"""

from __future__ import annotations

import argparse
import math
import sys

import numpy as np

import quorvanel_mix as qm

R = 8.314462618

ALKANES = {
    "methane": (0.016043, 1.0, 3.7039, 150.03),
    "ethane": (0.03007, 1.6069, 3.5206, 191.42),
    "propane": (0.044097, 2.002, 3.6184, 208.11),
    "n-butane": (0.058123, 2.3316, 3.7086, 222.88),
    "n-pentane": (0.07215, 2.6896, 3.7729, 231.20),
}
# scheme: (na, nb, nc)
SITES = {"1": (0, 0, 1), "2B": (1, 1, 0), "3B": (2, 1, 0), "4C": (2, 2, 0)}


class Comp:
    def __init__(self, name, M, m, sigma, eps, assoc=None, mu=0.0, q=0.0):
        self.name, self.M, self.m, self.sigma, self.eps = name, M, m, sigma, eps
        self.assoc, self.mu, self.q = assoc, mu, q


def alkane(name):
    return Comp(name, *ALKANES[name])


WATER = Comp("water", 0.018015, 1.0656, 3.0007, 366.51, ("2B", 0.034868, 2500.7))
WATER_4C = Comp("water", 0.018015, 1.0656, 3.0007, 366.51, ("4C", 0.034868, 2500.7))
METHANOL = Comp("methanol", 0.032042, 1.5255, 3.2300, 188.90, ("2B", 0.035176, 2899.5))
ETHANOL = Comp("ethanol", 0.046069, 2.3827, 3.1771, 198.24, ("2B", 0.032384, 2653.4))
ETHANOL_3B = Comp("ethanol", 0.046069, 2.3827, 3.1771, 198.24, ("3B", 0.032384, 2653.4))
CO2 = Comp("CO2", 0.04401, 1.5131, 3.1869, 163.33, q=4.4)
ACETONE = Comp("acetone", 0.05808, 2.7447, 3.2742, 232.99, mu=2.88)

# name, components, kij pairs, composition, (T, rho) states, (T, p) states
MIXTURES = [
    ("methane+ethane+propane", [alkane("methane"), alkane("ethane"), alkane("propane")], {(0, 2): 0.02},
     [0.5, 0.3, 0.2], [(200.0, 18000.0), (300.0, 500.0), (450.0, 6000.0)], [(200.0, 5e6), (300.0, 1e6)]),
    ("methane+ethane+propane+n-butane",
     [alkane("methane"), alkane("ethane"), alkane("propane"), alkane("n-butane")], {(0, 3): 0.03, (1, 2): -0.01},
     [0.4, 0.3, 0.2, 0.1], [(250.0, 15000.0), (300.0, 400.0), (500.0, 5000.0)], [(250.0, 8e6), (350.0, 2e6)]),
    ("water+methanol+ethanol", [WATER, METHANOL, ETHANOL], {}, [0.5, 0.3, 0.2],
     [(350.0, 35000.0), (350.0, 40.0), (500.0, 5000.0)], [(320.0, 1e5), (420.0, 1e5)]),
    ("water 4C+methanol+ethanol 3B", [WATER_4C, METHANOL, ETHANOL_3B], {}, [0.4, 0.3, 0.3],
     [(350.0, 30000.0), (400.0, 60.0), (550.0, 5000.0)], [(320.0, 1e5), (450.0, 1e5)]),
    ("CO2+acetone+n-pentane", [CO2, ACETONE, alkane("n-pentane")], {(0, 2): 0.1}, [0.3, 0.3, 0.4],
     [(280.0, 11000.0), (350.0, 300.0), (500.0, 4000.0)], [(280.0, 3e6), (400.0, 1e6)]),
]


def build_ours(comps, kij):
    n = len(comps)
    k = [[0.0] * n for _ in range(n)]
    for (i, j), v in kij.items():
        k[i][j] = k[j][i] = v
    return qm.Mixture(m=[c.m for c in comps], sigma=[c.sigma for c in comps], epsilon_k=[c.eps for c in comps], kij=k,
                      association=[c.assoc for c in comps], dipole=[c.mu for c in comps],
                      quadrupole=[c.q for c in comps], names=[c.name for c in comps])


def build_feos(comps, kij):
    import feos

    records = []
    for c in comps:
        params = {"m": c.m, "sigma": c.sigma, "epsilon_k": c.eps}
        if c.mu:
            params["mu"] = c.mu
        if c.q:
            params["q"] = c.q
        if c.assoc:
            scheme, kappa, eps = c.assoc
            na, nb, nc = SITES[scheme]
            params["association_sites"] = [{"na": na, "nb": nb, "nc": nc, "kappa_ab": kappa, "epsilon_k_ab": eps}]
        records.append(feos.PureRecord(feos.Identifier(name=c.name), c.M, **params))
    binary = [feos.BinaryRecord(feos.Identifier(name=comps[i].name), feos.Identifier(name=comps[j].name), k_ij=v)
              for (i, j), v in kij.items()]
    return feos.EquationOfState.pcsaft(feos.Parameters.from_records(records, binary))


def feos_state(eos, x, T, rho=None, p=None, phase=None):
    import feos
    import si_units as si

    kw = {"temperature": T * si.KELVIN, "composition": np.array(x)}
    if rho is not None:
        kw["density"] = rho * si.MOL / si.METER**3
    else:
        kw["pressure"] = p * si.PASCAL
        if phase:
            kw["density_initialization"] = "liquid" if phase == "liquid" else "vapor"
    return feos.State(eos, **kw)


def feos_values(st):
    import feos
    import si_units as si

    res = feos.Contributions.Residual
    J, JK = si.JOULE / si.MOL, si.JOULE / si.MOL / si.KELVIN
    return {
        "p": st.pressure() / si.PASCAL,
        "rho": st.density / (si.MOL / si.METER**3),
        "ln_phi": np.asarray(st.ln_phi()),
        "a_res": st.molar_helmholtz_energy(res) / J,
        "h_res": st.molar_enthalpy(res) / J,
        "s_res": st.molar_entropy(res) / JK,
        "cv_res": st.molar_isochoric_heat_capacity(res) / JK,
        "cp_res": st.molar_isobaric_heat_capacity(res) / JK,
        "d_ln_phi_dT": np.asarray(st.dln_phi_dt() * si.KELVIN),
        "d_ln_phi_dp": np.asarray(st.dln_phi_dp() * si.PASCAL),
        "d_ln_phi_dn": np.asarray(st.n_dln_phi_dnj()),
    }


def compare(name, comps, kij, x, td_states, tp_states):
    ours, eos = build_ours(comps, kij), build_feos(comps, kij)
    worst: dict[str, float] = {}

    def note(key, value):
        worst[key] = max(worst.get(key, 0.0), value)

    def rel(a, b):
        return float(np.max(np.abs(np.asarray(a) - np.asarray(b)) / np.maximum(np.abs(b), 1e-300)))

    for T, rho in td_states:
        f = feos_values(feos_state(eos, x, T, rho=rho))
        st = ours.state(T, rho=rho, x=x)
        note("p / (rho R T)", abs(st.p - f["p"]) / (rho * R * T))
        if math.isfinite(st.ln_phi[0]):
            note("ln phi (abs)", float(np.max(np.abs(st.ln_phi - f["ln_phi"]))))
        for key in ("a_res", "h_res", "s_res", "cv_res", "cp_res"):
            note(key, rel(getattr(st, key), f[key]))
    for T, p in tp_states:
        for phase in ("liquid", "vapour"):
            f = feos_values(feos_state(eos, x, T, p=p, phase=phase))
            d = ours.ln_phi_derivatives(T, p, x, phase)
            if abs(d.rho / f["rho"] - 1.0) > 1e-6:
                continue  # one root only: the two libraries may settle on different sides
            note("rho (T, p)", rel(d.rho, f["rho"]))
            note("ln phi (abs)", float(np.max(np.abs(d.ln_phi - f["ln_phi"]))))
            note("d ln phi/dT", rel(d.d_ln_phi_dT, f["d_ln_phi_dT"]))
            note("d ln phi/dp", rel(d.d_ln_phi_dp, f["d_ln_phi_dp"]))
            note("n d ln phi/dn (abs)", float(np.max(np.abs(d.d_ln_phi_dn - f["d_ln_phi_dn"]))))
    return worst


def teqp_rows():
    """a_res/RT and ln phi against teqp for the mixtures without association and polar terms."""
    try:
        import teqp
    except ImportError:
        return []
    rows = []
    for name, comps, kij, x, td, _ in MIXTURES:
        if any(c.assoc or c.mu or c.q for c in comps):
            continue
        n = len(comps)
        k = [[0.0] * n for _ in range(n)]
        for (i, j), v in kij.items():
            k[i][j] = k[j][i] = v
        coeffs = [{"name": c.name, "m": c.m, "sigma_Angstrom": c.sigma, "epsilon_over_k": c.eps, "BibTeXKey": "b"}
                  for c in comps]
        model = teqp.make_model({"kind": "PCSAFT", "model": {"coeffs": coeffs, "kmat": k}})
        ours, xs = build_ours(comps, kij), np.array(x)
        worst_a = worst_phi = 0.0
        for T, rho in td:
            st = ours.state(T, rho=rho, x=x)
            worst_a = max(worst_a, abs(st.a_res / (R * T) - model.get_Ar00(T, rho, xs)))
            phi = np.log(model.get_fugacity_coefficients(T, rho * xs))
            worst_phi = max(worst_phi, float(np.max(np.abs(st.ln_phi - phi))))
        rows.append((name, worst_a, worst_phi))
    return rows


# Per mixture: the temperatures of bubble and dew points (of the mixture's composition) and
# the (T, p) of a flash inside its two-phase region.
EQUILIBRIA = {
    "methane+ethane+propane": ([200.0, 230.0], (230.0, 3e6)),
    "methane+ethane+propane+n-butane": ([250.0, 300.0], (250.0, 3e6)),
    "water+methanol+ethanol": ([340.0, 360.0], (352.0, 101325.0)),
    "water 4C+methanol+ethanol 3B": ([340.0, 360.0], (355.0, 101325.0)),
    "CO2+acetone+n-pentane": ([300.0, 350.0], (330.0, 1e6)),
}


def equilibrium_rows():
    """(mixture, bubble dp/p, bubble dy, dew dp/p, dew dx, flash dx/dy, compared) against feos."""
    import feos
    import si_units as si

    rows = []
    for name, comps, kij, x, _, _ in MIXTURES:
        if name not in EQUILIBRIA:
            continue
        temperatures, (Tf, pf) = EQUILIBRIA[name]
        ours, eos = build_ours(comps, kij), build_feos(comps, kij)
        z = np.array(x)
        worst = [float("nan")] * 5  # NaN: nothing compared in that column
        compared = 0
        for T in temperatures:
            for k, (mine, theirs) in enumerate(((ours.bubble_point, feos.PhaseEquilibrium.bubble_point),
                                                (ours.dew_point, feos.PhaseEquilibrium.dew_point))):
                try:
                    r = mine(z, T=T)
                    pe = theirs(eos, T * si.KELVIN, z)
                except (qm.SolverError, RuntimeError):
                    continue
                p = pe.liquid.pressure() / si.PASCAL
                other, ref = (r.y, pe.vapor.molefracs) if k == 0 else (r.x, pe.liquid.molefracs)
                worst[2 * k] = float(np.fmax(worst[2 * k], abs(r.p / p - 1)))
                worst[2 * k + 1] = float(np.fmax(worst[2 * k + 1], np.max(np.abs(other - np.asarray(ref)))))
                compared += 1
        try:
            f = ours.flash(Tf, pf, z)
            pe = feos.PhaseEquilibrium.tp_flash(eos, Tf * si.KELVIN, pf * si.PASCAL, z)
            xs, ys = np.asarray(pe.liquid.molefracs), np.asarray(pe.vapor.molefracs)
            if pe.liquid.density < pe.vapor.density:
                xs, ys = ys, xs
            worst[4] = max(float(np.max(np.abs(f.x - xs))), float(np.max(np.abs(f.y - ys))))
            compared += 1
        except (qm.SolverError, RuntimeError):
            worst[4] = float("nan")
        rows.append((name, *worst, compared))
    return rows


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--markdown", help="also write the table as Markdown to this file")
    args = parser.parse_args()
    keys = ["p / (rho R T)", "rho (T, p)", "ln phi (abs)", "a_res", "h_res", "s_res", "cv_res", "cp_res",
            "d ln phi/dT", "d ln phi/dp", "n d ln phi/dn (abs)"]
    rows = []
    for name, comps, kij, x, td, tp in MIXTURES:
        worst = compare(name, comps, kij, x, td, tp)
        rows.append((name, [worst.get(k, float("nan")) for k in keys]))
    header = "| mixture | " + " | ".join(keys) + " |"
    lines = [header, "|" + "---|" * (len(keys) + 1)]
    for name, values in rows:
        lines.append(f"| {name} | " + " | ".join(f"{v:.1e}" for v in values) + " |")
    reference = teqp_rows()
    if reference:
        lines += ["", "| mixture | a_res/RT against teqp (abs) | ln phi against teqp (abs) |", "|---|---|---|"]
        lines += [f"| {name} | {a:.1e} | {phi:.1e} |" for name, a, phi in reference]
    equilibria = equilibrium_rows()
    if equilibria:
        lines += ["", "| mixture | bubble p (rel) | bubble y (abs) | dew p (rel) | dew x (abs) | flash x, y (abs) | "
                  "answers compared |", "|---|---|---|---|---|---|---|"]
        lines += [f"| {row[0]} | " + " | ".join("-" if math.isnan(v) else f"{v:.1e}" for v in row[1:6]) + f" | {row[6]} |"
                  for row in equilibria]
    text = "\n".join(lines)
    print(text)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
