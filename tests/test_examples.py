"""The examples run as a user runs them: in a fresh interpreter, in their small mode.

Their printed numbers are checked against values the library is known to give, their
pictures for being real PNGs with something drawn on them, and the Dask screening for giving
exactly what a serial run of the same points gives.
"""

from __future__ import annotations

import csv
import math
import struct
import subprocess
import sys
from pathlib import Path

import pytest

from quorvanel import PcSaftGlyMix2

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


def run_example(name, *args, cwd):
    result = subprocess.run(
        [sys.executable, str(EXAMPLES / name), *map(str, args)],
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def table_row(output, first_cell):
    """The numbers of the printed table row that starts with `first_cell`."""
    for line in output.splitlines():
        cells = line.split()
        if cells and cells[0] == first_cell:
            return [float(c) for c in cells[1:]]
    raise AssertionError(f"no row {first_cell!r} in:\n{output}")


def assert_png_with_a_drawing(path, width, height):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert data[12:16] == b"IHDR"
    assert struct.unpack(">II", data[16:24]) == (width, height)
    import matplotlib.image

    pixels = matplotlib.image.imread(str(path))
    # Lines, labels and legends in several colours, not a blank canvas.
    colours = {tuple(p) for p in pixels.reshape(-1, pixels.shape[-1])[::7].round(2).tolist()}
    assert len(colours) > 50


@pytest.mark.parametrize("small", [True, False], ids=["small", "full"])
def test_quickstart(tmp_path, small):
    out = run_example("quickstart.py", *(["--small"] if small else []), cwd=tmp_path)
    tc, pc, rho_c, p_sat, rho_v, rho_l, rho, cp, w = table_row(out, "SO2")
    assert (round(p_sat * 1e3), round(rho_v), round(rho_l), round(rho)) == (396865, 169, 21115, 41)
    assert round(tc) == 438 and 8e6 < pc * 1e6 < 1e7 and rho_v < rho_c < rho_l
    # Ideal-gas cp of SO2 near 39.9 J/(mol K) plus a small residual part at 0.1 MPa.
    assert 39.9 < cp < 41.5 and 200 < w < 230
    p, y = table_row(out, "0.50")
    assert round(y, 5) == 0.92057 and 2.4 < p < 2.7
    if not small:
        assert round(table_row(out, "methanol")[6]) == 24676
        assert round(table_row(out, "acetone")[6]) == 13337
        bubble = [table_row(out, f"{x:.2f}") for x in (0.1, 0.25, 0.5, 0.75, 0.9)]
        assert [b[0] for b in bubble] == sorted(b[0] for b in bubble), "bubble pressure rises with x1"


def test_saturation_curve(tmp_path):
    out = run_example("saturation_curve.py", "--small", "--output", "sat.png", cwd=tmp_path)
    assert_png_with_a_drawing(tmp_path / "sat.png", 1100, 450)
    assert "methanol: Tc = 531.53 K" in out and "SO2: Tc = 437.60 K" in out
    so2 = out.split("SO2:")[1]
    rows = [[float(c) for c in line.split()] for line in so2.splitlines()[2:] if line.strip()[:1].isdigit()]
    temps, pressures = [r[0] for r in rows], [r[1] for r in rows]
    assert len(rows) >= 5 and temps == sorted(temps) and pressures == sorted(pressures)
    assert all(rho_v < rho_l for _, _, rho_v, rho_l in rows)
    assert 0.6 * 437.6 - 0.01 < temps[0] and temps[-1] < 437.6


def test_pxy_diagram(tmp_path):
    out = run_example("pxy_diagram.py", "--small", "--output", "pxy.png", cwd=tmp_path)
    assert_png_with_a_drawing(tmp_path / "pxy.png", 1200, 500)
    lines = {line.split(" K:")[0].strip(): line for line in out.splitlines() if " K:" in line and "points" in line}
    # Grid mode (both components subcritical): 89 points ending at pure component 1.
    assert "89 points" in lines["150.00"] and "x1 = 1.0000, y1 = 1.0000" in lines["150.00"]
    assert "89 points" in lines["273.00"]
    # Stepping mode: the envelope climbs towards the mixture critical point and closes with
    # an extrapolation to it, where the two phases coincide.
    assert "61 points" in lines["198.15"]
    x1, y1 = (float(v) for v in lines["198.15"].split("x1 = ")[1].rstrip(" there)").split(", y1 = "))
    assert 0.9 < x1 == y1 < 1.0
    assert "points" in lines["170.00"] and "points" in lines["473.00"]


def test_ternary_bubble(tmp_path):
    out = run_example("ternary_bubble.py", "--small", "--output", "bubble.png", cwd=tmp_path)
    assert_png_with_a_drawing(tmp_path / "bubble.png", 1200, 500)
    # The path's ends are the pure components' normal boiling points in the model, and the
    # water + methanol mixture boils below both.
    water, mixed, ethanol = table_row(out, "1.0000"), table_row(out, "0.5000"), table_row(out, "0.0000")
    assert 372.0 < water[2] < 374.5 and 350.0 < ethanol[2] < 353.0
    assert mixed[2] < ethanol[2] and mixed[4] > mixed[3]  # the vapour is richer in methanol
    assert "15 of 15 bubble points" in out


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_screening_on_dask_equals_a_serial_run(tmp_path):
    out = run_example("screening_dask.py", "--small", "--workers", 2, "--output", "dask.csv", cwd=tmp_path)
    run_example("screening_dask.py", "--small", "--serial", "--output", "serial.csv", cwd=tmp_path)
    assert (tmp_path / "dask.csv").read_bytes() == (tmp_path / "serial.csv").read_bytes()

    rows = read_rows(tmp_path / "dask.csv")
    assert len(rows) == 48 and "48 bubble and dew points" in out
    # The cluster's start-up is reported apart from the computation.
    assert "2 Dask workers ready in" in out and "computed in" in out
    statuses = {r["status"] for r in rows}
    assert "ok" in statuses and statuses <= {"ok", "tx_flash diverge", "ty_flash diverge"} | {
        s for s in statuses if s.startswith("InternalFault: ")
    }
    for r in rows:
        # x1 is given for a bubble point and y1 computed, the reverse for a dew point; a failed
        # point has no computed values (empty CSV fields).
        given, found = ("x1", "y1") if r["kind"] == "bubble" else ("y1", "x1")
        assert r[given] in {"0.25", "0.5", "0.75"}
        for column in ("p_Pa", found):
            assert (r["status"] == "ok") == math.isfinite(float(r[column] or "nan"))

    # The workers' numbers are the library's: recompute a few points here.
    by_name = {"methane": (1.0, 3.7039, 150.03), "ethane": (1.6069, 3.5206, 191.42), "CO2": (2.0729, 2.7852, 169.21)}
    checked = 0
    for r in rows:
        given, found = ("x1", "y1") if r["kind"] == "bubble" else ("y1", "x1")
        if r["mixture"] != "methane + ethane" or r["status"] != "ok" or r[given] != "0.5":
            continue
        params = list(zip(by_name["methane"], by_name["ethane"]))
        fluid = PcSaftGlyMix2([0.5, 0.5], *params, 0.0)
        fluid.set_kij(float(r["kij"]))
        method = fluid.tx_flash if r["kind"] == "bubble" else fluid.ty_flash
        p, other = method(float(r["T_K"]), 0.5)
        assert (repr(p), repr(other)) == (r["p_Pa"], r[found])
        checked += 1
    assert checked >= 4
    assert "converged" in out and "methane + ethane" in out.split("Per mixture")[1]


@pytest.mark.parametrize("small", [True, False], ids=["small", "full"])
def test_by_name(tmp_path, small):
    out = run_example("by_name.py", *(["--small"] if small else []), cwd=tmp_path)
    # SO2 from the name alone: the same critical point as quickstart's hand-typed parameters.
    row = out.split("sulfur dioxide", 1)[1].split()
    assert row[:4] == ["gross2001", "2.8611", "2.6826", "205.35"] and row[5:7] == ["437.60", "9.099"]
    assert "ethanol (1) + butane (2) at 323.15 K, kij = 0.028" in out
    assert table_row(out, "0.50")[1] == 0.05133
    if not small:
        assert "2B assoc. (0.035176, 2899.5 K)  531.53" in out and "dipole 2.88 D  521.58" in out
        assert "quadrupole 4.4 D·Å  305.00" in out
        assert table_row(out, "0.20") == [4.07777, 0.99499]


def test_by_name_names_the_closest_for_an_unknown_fluid(tmp_path):
    result = subprocess.run(
        [sys.executable, str(EXAMPLES / "by_name.py"), "--fluid", "tolune"], cwd=tmp_path, capture_output=True,
        text=True, timeout=60,
    )
    assert result.returncode == 2 and "closest: toluene" in result.stderr
