"""Cross-check of the parameter tables in quorvanel_params against thermopack's built-in
PC-SAFT database, used as a black box through its Python interface.

thermopack lives in a throwaway virtual environment of its own (it is no dependency of this
project); this script runs in the project's environment and asks that interpreter, one
component at a time in a child process, for the parameters its database holds:

    python3 -m venv /tmp/thermopack-venv
    /tmp/thermopack-venv/bin/pip install thermopack==2.2.3 numpy
    .venv/bin/python bench/check_params_thermopack.py --thermopack-python /tmp/thermopack-venv/bin/python

Each substance of the tables that thermopack knows (matched by CAS number to the component
identifiers of thermopack's documentation) is loaded twice, without and with the polar
terms (thermopack then picks its polar parameter set where it has one), and every one of
our records of that substance is compared with both:

- "same": m, sigma and epsilon/k agree to the printed digits, and so do kappa_AB and
  epsilon_AB/k of an associating record; for a polar record thermopack's pressure at two
  states also agrees with quorvanel's fluid built from our record to 1e-6, which confirms
  the moment (thermopack has no call that reports it; a moment 1 % off moves the pressure
  by far more);
- "moment": the three agree, the pressure does not: thermopack holds another moment;
- "other set": thermopack holds another of our records of the substance, not this one;
- "close": thermopack's numbers are none of ours, but within 2 % of this record's;
- "different": thermopack holds another parameterisation of the substance;
- "absent": thermopack has no PC-SAFT record of the substance.

A child process that aborts (thermopack stops the process on a component without PC-SAFT
parameters) counts as no record.
"""

from __future__ import annotations

import argparse
import json
import math
import subprocess
import sys
from dataclasses import dataclass

import quorvanel_params as qp

# thermopack's component identifiers (from its documented list), by CAS number, for the
# substances of our tables that it names.
THERMOPACK_IDS = {
    "74-82-8": "C1", "74-84-0": "C2", "74-98-6": "C3", "106-97-8": "NC4", "109-66-0": "NC5",
    "110-54-3": "NC6", "142-82-5": "NC7", "111-65-9": "NC8", "111-84-2": "NC9", "124-18-5": "NC10",
    "1120-21-4": "NC11", "112-40-3": "NC12", "629-50-5": "NC13", "629-59-4": "NC14",
    "629-62-9": "NC15", "544-76-3": "NC16", "629-78-7": "NC17", "593-45-3": "NC18",
    "629-92-5": "NC19", "112-95-8": "NC20", "75-28-5": "IC4", "78-78-4": "IC5",
    "591-76-4": "2MHX", "96-14-0": "3MP", "96-37-7": "MTC5", "110-82-7": "CYCLOHEX",
    "74-85-1": "C2_1", "115-07-1": "PRLN", "74-86-2": "ACETYLENE", "71-43-2": "BENZENE",
    "108-88-3": "TOLU", "100-41-4": "EBZN", "108-38-3": "MXYL", "95-47-6": "OXYL",
    "106-42-3": "PXYL", "630-08-0": "CO", "7727-37-9": "N2", "7440-37-1": "AR",
    "124-38-9": "CO2", "7446-09-5": "SO2", "7782-50-5": "CL2", "115-10-6": "DME",
    "67-64-1": "ACETONE", "123-72-8": "BUTANAL", "67-56-1": "MEOH", "64-17-5": "ETOH",
    "71-23-8": "PROP1OL", "71-36-3": "BUT1OL", "71-41-0": "PENT1OL", "111-27-3": "HEX1OL",
    "7732-18-5": "H2O",
}

# (T in K, molar density in mol/m3): a dense liquid-like state and a moderately dense gas,
# as multiples of the record's own scale so every substance sits in a sensible region.
PROBE = """
import json, sys
from thermopack.pcsaft import pcsaft
ident, polar, states = sys.argv[1], sys.argv[2] == "1", json.loads(sys.argv[3])
eos = pcsaft(ident, polar=polar)
m, sigma, eps_k, eps_assoc, beta = eos.get_pure_fluid_param(1)
pressures = [eos.pressure_tv(T, 1.0 / rho, [1.0])[0] for T, rho in states]
print(json.dumps({"m": m, "sigma": sigma * 1e10, "epsilon_k": eps_k,
                  "epsilon_AB": eps_assoc / eos.Rgas if eps_assoc > 0 else 0.0,
                  "kappa_AB": beta if beta > 0 else 0.0, "p": pressures}))
"""


@dataclass
class Held:
    m: float
    sigma: float
    epsilon_k: float
    kappa_AB: float
    epsilon_AB: float
    p: list[float]
    polar: bool


def probe_states(rec: qp.Record) -> list[tuple[float, float]]:
    # Around 1.3 and 0.9 times the characteristic temperature epsilon/k, at a packing
    # fraction near 0.35 and a dilute 0.02.
    rho_packed = 0.35 / (math.pi / 6 * rec.m * rec.sigma**3) / 6.02214076e-7
    return [(1.3 * rec.epsilon_k + 100.0, 0.06 * rho_packed), (0.9 * rec.epsilon_k + 150.0, rho_packed)]


def held_by_thermopack(python: str, ident: str, polar: bool, states: list[tuple[float, float]]) -> Held | None:
    run = subprocess.run(
        [python, "-c", PROBE, ident, "1" if polar else "0", json.dumps(states)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    lines = [line for line in run.stdout.splitlines() if line.startswith("{")]
    if run.returncode != 0 or not lines:
        return None
    data = json.loads(lines[-1])
    return Held(polar=polar, **data)


def same_digits(ours: float, theirs: float) -> bool:
    return math.isclose(ours, theirs, rel_tol=1e-9, abs_tol=1e-12)


def quorvanel_pressures(rec: qp.Record, states: list[tuple[float, float]]) -> list[float]:
    fluid = qp.pure(rec)
    out = []
    for T, rho in states:
        fluid.td_unchecked(T, rho)
        out.append(fluid.p())
    return out


def holds(rec: qp.Record, h: Held) -> bool:
    """Whether thermopack's numbers are those of our record (its moment aside)."""
    kappa = rec.association.kappa_AB if rec.association else 0.0
    energy = rec.association.epsilon_AB if rec.association else 0.0
    core = all(same_digits(a, b) for a, b in ((rec.m, h.m), (rec.sigma, h.sigma), (rec.epsilon_k, h.epsilon_k)))
    # thermopack stores the association energy in J/mol: compare to its last digit.
    return core and same_digits(kappa, h.kappa_AB) and math.isclose(energy, h.epsilon_AB, rel_tol=1e-6, abs_tol=1e-9)


def verdict(
    rec: qp.Record, others: tuple[qp.Record, ...], held: list[Held], states: list[tuple[float, float]]
) -> tuple[str, str]:
    if not held:
        return "absent", "no PC-SAFT record"
    polar_record = bool(rec.dipole or rec.quadrupole)
    for h in held:
        if not holds(rec, h) or (polar_record and not h.polar):
            continue
        if polar_record:
            ours = quorvanel_pressures(rec, states)
            worst = max(abs(a / b - 1) for a, b in zip(ours, h.p))
            if worst > 1e-6:
                return "moment", f"m, sigma, epsilon agree but the pressure is {worst:.1e} off: another moment"
            return "same", f"pressure agrees to {worst:.0e} (moment confirmed)"
        return "same", ""
    theirs = [o.parameter_set for o in others if o is not rec and any(holds(o, h) for h in held)]
    if theirs:
        return "other set", f"thermopack holds our {', '.join(theirs)} record"

    def spread(h: Held) -> float:
        return max(abs(a / b - 1) for a, b in ((rec.m, h.m), (rec.sigma, h.sigma), (rec.epsilon_k, h.epsilon_k)))

    closest = min(held, key=spread)
    text = (
        f"thermopack{' (polar)' if closest.polar else ''}: m={closest.m:g} sigma={closest.sigma:.6g} "
        f"epsilon_k={closest.epsilon_k:g}"
        + (f" kappa_AB={closest.kappa_AB:.6g} epsilon_AB={closest.epsilon_AB:.5g}" if closest.kappa_AB else "")
    )
    return ("close" if spread(closest) < 0.02 else "different"), text


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--thermopack-python", required=True, help="interpreter of a venv with thermopack")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()

    rows = []
    for name in qp.names():
        recs = qp.records(name)
        ident = THERMOPACK_IDS.get(recs[0].cas)
        held: list[Held] = []
        if ident is not None:
            states = probe_states(recs[0])
            for polar in (False, True):
                h = held_by_thermopack(args.thermopack_python, ident, polar, states)
                if h is not None and not any(
                    (h.m, h.sigma, h.epsilon_k, h.polar) == (o.m, o.sigma, o.epsilon_k, o.polar) for o in held
                ):
                    held.append(h)
        for rec in recs:
            if ident is None:
                rows.append((rec, "-", "not compared", "thermopack names no such component"))
                continue
            status, note = verdict(rec, recs, held, probe_states(recs[0]))
            rows.append((rec, ident, status, note))
            print(f"{rec.name:24} {rec.parameter_set:21} {ident:10} {status:10} {note}", flush=True)

    counts: dict[str, int] = {}
    for _, _, status, _ in rows:
        counts[status] = counts.get(status, 0) + 1
    print("\n" + ", ".join(f"{n} {s}" for s, n in sorted(counts.items())) + f" of {len(rows)} records")
    if args.markdown:
        lines = ["| substance | set | thermopack | result | note |", "|---|---|---|---|---|"]
        lines += [f"| {r.name} | {r.parameter_set} | {i} | {s} | {n} |" for r, i, s, n in rows]
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
