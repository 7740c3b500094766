"""Regenerate src/quorvanel_params/data/ideal_gas_cp.json: the ideal-gas heat capacity of every
substance of the parameter tables that a published correlation covers, refitted to the
Aly-Lee form that `set_aly_lee_cp0` takes,

    cp0 = B + C·[(D/T)/sinh(D/T)]² + E·[(F/T)/cosh(F/T)]²    (B, C, E in J/(mol·K); D, F in K).

The correlations come from the tables the `chemicals` library packages with their sources:
first the TRC gas-state correlations (Frenkel, Kabo, Marsh, Roganov, Wilhoit, Thermodynamics of
Organic Compounds in the Gas State, TRC, 1994), then, for substances TRC lacks, the polynomials
of Poling, Prausnitz and O'Connell (The Properties of Gases and Liquids, 5th ed., 2001,
Appendix A). Each fit minimises the largest relative deviation from the correlation over its
stated temperature range or, where five coefficients cannot follow it that far, over the widest
of a few narrower ranges (down to 200-1000 K) on which they do to within MAX_REL_ERROR. The
fitted range and the largest relative deviation on it are stored with the coefficients.

Not a runtime dependency: the package reads only the JSON. Needs `chemicals` and `scipy`:

    python3 -m venv /tmp/fit && /tmp/fit/bin/pip install chemicals scipy
    /tmp/fit/bin/python scripts/fit_ideal_gas_cp.py            # rewrites the JSON
    /tmp/fit/bin/python scripts/fit_ideal_gas_cp.py --check    # exits 1 if it would change
"""

from __future__ import annotations

import argparse
import json
import math
import sys
from pathlib import Path

import numpy as np
from chemicals.heat_capacity import Cp_data_Poling, Poling, TRC_gas_data, TRCCp
from scipy.optimize import least_squares

DATA = Path(__file__).resolve().parent.parent / "src" / "quorvanel_params" / "data"
OUTPUT = DATA / "ideal_gas_cp.json"
# The refit may add no more than the two compilations differ by where both hold: TRC and
# Poling give propane 73.62 and 73.76 J/(mol K) at 298.15 K (0.2 %), 48.97 and 47.54 at 150 K
# (3 %). Half a per cent keeps every refit below the spread of the sources at room temperature
# and above.
MAX_REL_ERROR = 0.005
SIGNIFICANT = 8  # digits stored per coefficient
BOUNDS = ([-np.inf, -np.inf, 1.0, -np.inf, 1.0], [np.inf, np.inf, 2e4, np.inf, 2e4])  # D, F in K

SOURCES = {
    "TRC1994": "M. Frenkel, G. J. Kabo, K. N. Marsh, G. N. Roganov, R. C. Wilhoit, Thermodynamics of "
    "Organic Compounds in the Gas State, Thermodynamics Research Center, College Station, 1994",
    "Poling2001": "B. E. Poling, J. M. Prausnitz, J. P. O'Connell, The Properties of Gases and Liquids, "
    "5th ed., McGraw-Hill, New York, 2001, Appendix A",
}


def aly_lee(p: np.ndarray, t: np.ndarray) -> np.ndarray:
    b, c, d, e, f = p
    x = d / t
    y = f / t
    # x/sinh(x) and y/cosh(y), written so that large arguments give 0, not inf/inf.
    s = np.where(x > 350.0, 0.0, x / np.sinh(np.minimum(x, 350.0)))
    h = np.where(y > 350.0, 0.0, y / np.cosh(np.minimum(y, 350.0)))
    return b + c * s**2 + e * h**2


def correlation(cas: str):
    """(source key, t_min, t_max, cp0 as a function of T in J/(mol·K)) or None."""
    if cas in TRC_gas_data.index:
        row = TRC_gas_data.loc[cas]
        coeffs = [float(row[f"a{i}"]) for i in range(8)]
        return "TRC1994", float(row.Tmin), float(row.Tmax), lambda t: np.array([TRCCp(x, *coeffs) for x in t])
    if cas in Cp_data_Poling.index:
        row = Cp_data_Poling.loc[cas]
        coeffs = [float(row[f"a{i}"]) for i in range(5)]
        if all(math.isfinite(c) for c in coeffs) and math.isfinite(float(row.Tmin)):
            return "Poling2001", float(row.Tmin), float(row.Tmax), lambda t: np.array([Poling(x, *coeffs) for x in t])
    return None


def rounded(x: float) -> float:
    return float(f"{x:.{SIGNIFICANT - 1}e}") if x else 0.0


def _refine(params: np.ndarray, t: np.ndarray, cp: np.ndarray) -> np.ndarray:
    """Least squares of ever higher powers of the relative deviation: towards the fit with the
    smallest largest deviation, which is what the stored error bounds."""
    for power in (2, 4, 8, 16):
        result = least_squares(
            lambda p: (lambda r: np.sign(r) * np.abs(100.0 * r) ** (power / 2))(aly_lee(p, t) / cp - 1.0),
            params,
            bounds=BOUNDS,
            max_nfev=2000,
        )
        params = result.x
    return params


def fit(t: np.ndarray, cp: np.ndarray) -> tuple[list[float], float]:
    """Aly-Lee coefficients and their largest relative deviation from `cp` on the grid `t`."""
    if np.ptp(cp) <= 1e-9 * cp.mean():
        # A constant (a monatomic gas): the hyperbolic terms off, at 1 K so no ratio is 0/0.
        params = [rounded(float(cp.mean())), 0.0, 1.0, 0.0, 1.0]
        return params, float(np.max(np.abs(aly_lee(np.array(params), t) / cp - 1)))
    best: tuple[np.ndarray, float] | None = None
    rise = cp[-1] - cp[0]
    for d0 in (500.0, 1500.0, 3000.0):
        for f0 in (200.0, 700.0, 1500.0):
            start = [cp[0], 1.5 * rise, d0, rise, f0]
            result = least_squares(lambda p: aly_lee(p, t) / cp - 1.0, start, bounds=BOUNDS, max_nfev=4000)
            error = float(np.max(np.abs(result.fun)))
            if best is None or error < best[1]:
                best = (result.x, error)
    assert best is not None
    params = [rounded(float(v)) for v in _refine(best[0], t, cp)]
    return params, float(np.max(np.abs(aly_lee(np.array(params), t) / cp - 1)))


def fitted_range(t_min: float, t_max: float) -> list[tuple[float, float]]:
    """The ranges to try, widest first: the correlation's own, then cut to where PC-SAFT is
    used. Five coefficients cannot follow a correlation from 50 K to 3000 K (1-butanol: 15 %),
    and below about 200 K the vapour pressures of most of these fluids are too low to matter."""
    ranges = [(t_min, t_max)]
    for low, high in ((100.0, 1500.0), (150.0, 1500.0), (200.0, 1500.0), (150.0, 1000.0), (200.0, 1000.0)):
        cut = (max(t_min, low), min(t_max, high))
        if cut[0] < cut[1] and cut not in ranges:
            ranges.append(cut)
    return ranges


def records() -> dict[str, str]:
    """CAS number -> name of every substance of the parameter tables."""
    found: dict[str, str] = {}
    for path in sorted(DATA.glob("gross*.json")):
        for entry in json.loads(path.read_text(encoding="utf-8"))["records"]:
            found.setdefault(entry["cas"], entry["name"])
    return found


def build() -> dict[str, object]:
    fits: dict[str, object] = {}
    for cas, name in sorted(records().items(), key=lambda item: item[1]):
        found = correlation(cas)
        if found is None:
            print(f"{name:24s} no correlation", file=sys.stderr)
            continue
        source, source_t_min, source_t_max, cp0 = found
        for t_min, t_max in fitted_range(source_t_min, source_t_max):
            t = np.geomspace(t_min, t_max, 300)
            params, error = fit(t, cp0(t))
            if error <= MAX_REL_ERROR:
                break
        else:
            raise SystemExit(f"{name}: the Aly-Lee fit deviates by {error:.2%} from {source} even on {t_min}-{t_max} K")
        print(f"{name:24s} {source:10s} {t_min:6.0f}-{t_max:6.0f} K  max rel. error {error:.2e}", file=sys.stderr)
        fits[cas] = {
            "name": name,
            **dict(zip("BCDEF", params)),
            "source": source,
            "t_min": t_min,
            "t_max": t_max,
            "max_rel_error": float(f"{error:.2e}"),
            "source_t_min": source_t_min,
            "source_t_max": source_t_max,
        }
    return {
        "form": "cp0 = B + C*((D/T)/sinh(D/T))**2 + E*((F/T)/cosh(F/T))**2",
        "units": {"B": "J/(mol*K)", "C": "J/(mol*K)", "D": "K", "E": "J/(mol*K)", "F": "K",
                  "t_min": "K", "t_max": "K", "max_rel_error": "1"},
        "generated_by": "scripts/fit_ideal_gas_cp.py",
        "sources": SOURCES,
        "substances": fits,
    }


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the stored file instead of writing it")
    args = parser.parse_args()
    text = json.dumps(build(), indent=1, ensure_ascii=False) + "\n"
    if args.check:
        same = OUTPUT.exists() and OUTPUT.read_text(encoding="utf-8") == text
        print("up to date" if same else f"{OUTPUT} differs from a fresh fit", file=sys.stderr)
        return 0 if same else 1
    OUTPUT.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
