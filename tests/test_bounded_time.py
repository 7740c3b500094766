"""Every solver ends in bounded time, also on the inputs that make it work longest.

The cases are the slowest inputs found for each solver (by tests/fuzz_slowest.py and by hand):
iterations that run their whole budget because the model is non-physical or the state lies just
beyond a critical point, loops that reach their round limits, sweeps over many failing elements,
and the phase diagram stepping up a long envelope. Each call runs in a child process and must
answer within a generous limit; the tests say nothing about speed, only that no input makes a
call hang.
"""

from __future__ import annotations

import math
import os
import sys

import pytest

from fuzz_client import SANITIZED, Worker

# The worker process is read through select() on a pipe, which Windows offers only for
# sockets.
pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="select() on a pipe is POSIX-only")

# Seconds. The slowest case, the phase diagram stepping close to a mixture critical point, takes
# about 7 s; a sanitized build runs several times slower.
LIMIT = float(os.environ.get("QUORVANEL_TIME_LIMIT", "30")) * (5 if SANITIZED else 1)
NAN = math.nan

SO2 = (2.8611, 2.6826, 205.35)
WATER = (1.0656, 3.0007, 366.51)
CO2_METHANOL = ([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.23], [169.21, 188.9], 0.0)
METHANE_ETHANE = ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)
WATER_TERMS = [("set_3B_assoc_term", (0.034868, 2500.7, 1.0, 1.0, 1.0)), ("set_QQ_polar_term", (2.0,))]
METHANOL_ASSOC = [("set_2B_assoc_term", (1, 0.035176, 2899.5))]


def case(cls, ctor, call, *args, setup=()):
    return {"op": "time", "cls": cls, "ctor": ctor, "setup": list(setup), "call": (call, args)}


CASES = {
    # c_flash: the whole budget of 99999 updates, or an iteration that turns NaN.
    "c_flash, NaN parameters, association and dipole": case(
        "PcSaftPure", (NAN, 3.0, 200.0), "c_flash",
        setup=[("set_3B_assoc_term", (0.03, 2000.0)), ("set_DD_polar_term", (2.0,))]),
    "c_flash, infinite association energy": case(
        "PcSaftYglPure", (5e-324, 2.77, -math.inf), "c_flash", setup=[("set_ygl_assoc_term", (math.inf, 1e-300, 0.0))]),
    "c_flash, negative dispersion energy": case("PcSaftPure", (2.8611, 2.6826, -205.35), "c_flash"),
    "c_flash, a plausible fluid it does not converge for": case(
        "PcSaftGlyPure", (5.3825, 3.0153, 435.27), "c_flash",
        setup=[("set_3B_assoc_term", (0.0001, 2460.74, 1.5, 1.3582, 0.87788)), ("set_QQ_polar_term", (1e-38,))]),
    "c_flash, weakly associating chain that never converges": case(
        "PcSaftGlyPure", (6.576930065760427, 4.147107552017792, 121.6223342085714), "c_flash",
        setup=[("set_1_assoc_term", (0.0001, 3558.7499424568005, 0.5, 0.5, 0.5))]),
    # t_flash: the spinodal searches run their 99999 steps, or Brent bisects NaN objectives.
    "t_flash just above the critical temperature": case("PcSaftPure", SO2, "t_flash", 437.7),
    "t_flash above the critical temperature of a weakly associating fluid": case(
        "PcSaftPure", (3.900461536140671, 4.156892784235248, 140.3627871331329), "t_flash", 459.9692290081137,
        setup=[("set_2B_assoc_term", (0.0001, 3342.4851711966744))]),
    "t_flash at the smallest subnormal temperature": case("PcSaftGlyPure", WATER, "t_flash", 5e-324, setup=WATER_TERMS),
    "t_flash, tiny segments (liquid Newton never meets its tolerance)": case(
        "PcSaftPure", (3.0, 0.3, 150.0), "t_flash", 293.7),
    "vec_ps, 2000 NaN temperatures": case("PcSaftGlyPure", WATER, "vec_ps", [NAN] * 2000, setup=WATER_TERMS),
    "vec_rhol, 20 temperatures just above the critical one": case("PcSaftPure", SO2, "vec_rhol", [437.7] * 20),
    "vec_ps, associating quadrupolar fluid far below its triple point": case(
        "PcSaftPure", (1.993703879692773, 3.576720195985615, 438.8594461545753), "vec_ps", [60.0],
        setup=[("set_4C_assoc_term", (0.006411960845972468, 2909.7331763611314)), ("set_QQ_polar_term", (3.97333,))]),
    # The density solver: the whole budget of 9999 Newton steps.
    "calc_density at a NaN temperature": case(
        "PcSaftGlyPure", WATER, "calc_density", NAN, 1e5, 1e-6, setup=WATER_TERMS),
    "tp_flash with both roots failing": case(
        "PcSaftPure", (2.5, 3.7478, 0.0), "tp_flash", 428.96, 2.736e17, setup=[("set_2B_assoc_term", (1.0, 5572.0))]),
    # Mixtures: the pure-component estimates fail (two c_flash budgets), round limits, envelopes.
    "tx_flash, NaN parameters of a component": case(
        "PcSaftMix2", ([0.5, 0.5], [NAN, 1.0], [3.0, 3.0], [200.0, 200.0], 0.0), "tx_flash", 300.0, 0.5,
        setup=[("set_3B_assoc_term", (0, 0.03, 2000.0)), ("set_polar_term", ([2.0, 2.0], [2, 2]))]),
    "tpz_flash, no critical point of a component": case(
        "PcSaftGlyMix2",
        ([0.4110657804750274, 0.5889342195249726], [5.693292010974956, 6.203255470304322],
         [2.6077520975435866, 2.847035746178018], [291.64963179313213, 247.9076518327295], 0.2),
        "tpz_flash", 720.0041095835672, 100.0, setup=[("set_polar_term", ([1.5511737188287702, 1e-38], [0, 4]))]),
    "tx_flash near the pure-component end": case("PcSaftMix2", METHANE_ETHANE, "tx_flash", 193.31461545268164, 0.99),
    "tpz_flash at high pressure": case(
        "PcSaftGlyMix2", CO2_METHANOL, "tpz_flash", 207.83615003301333, 1e8,
        setup=[("set_2B_assoc_term", (1, 0.035176, 2899.5, 1.0, 1.0, 1.0))]),
    "t2pxy_phase_diagram stepping to the mixture critical point": case(
        "PcSaftMix2", CO2_METHANOL, "t2pxy_phase_diagram", 325.7906627912108, setup=METHANOL_ASSOC),
    "t2pxy_phase_diagram stepping along a long envelope": case(
        "PcSaftMix2", ([0.5, 0.5], [1.0, 2.0], [3.7039, 3.8], [150.03, 250.0], 0.3), "t2pxy_phase_diagram", 200.0),
    "t2pxy_phase_diagram stepping 220 MPa up to a mixture critical point": case(
        "PcSaftGlyMix2",
        ([1.1754943508222875e-38, 1.0], [1.866218354088262, 1.3213526291581723], [3.414996655591735, 4.351009809637821],
         [100.0, 397.03242510140416], 0.0),
        "t2pxy_phase_diagram", 621.2209957130807,
        setup=[("set_2B_assoc_term", (1, 0.010369015838394629, 3717.173292473146, 1.2108120373856317, 1.1,
                                      1.0625745304125944))]),
    "t2pxy_phase_diagram on the pressure grid": case(
        "PcSaftMix2", CO2_METHANOL, "t2pxy_phase_diagram", 273.0, setup=METHANOL_ASSOC),
}


@pytest.fixture(scope="module")
def worker():
    w = Worker()
    yield w
    w.stop()


@pytest.mark.parametrize("name", list(CASES))
def test_the_slowest_inputs_still_return(worker, name):
    reply = worker.request(CASES[name], timeout=LIMIT)
    assert reply["elapsed"] < LIMIT, f"{name}: {reply['elapsed']:.1f} s"
