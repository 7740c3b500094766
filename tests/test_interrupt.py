"""Long calls stop when a signal handler raises, as Ctrl-C's does.

The long loops (sweeps, saturation and critical-point searches, the flash and bubble-point
iterations, the phase-diagram walk) ask Python every few milliseconds of work whether a signal
came. A handler that raises abandons the call with its exception, and the fluid is left as a
failed call leaves it; a handler that returns lets the call go on unchanged.

The SIGINT cases run in a child process, so that a KeyboardInterrupt arriving at the wrong
moment cannot stop the test run. A helper process sends the signal half a second into the call
and reports when it did, on the clock that all processes share.
"""

from __future__ import annotations

import json
import math
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import quorvanel as qv
from fuzz_client import SANITIZED

# Signals sent to a process and timers that raise SIGALRM are POSIX; Windows has neither.
pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals")

SO2 = (2.8611, 2.6826, 205.35)
SO2_NEAR_TC = 437.69805425298526  # 0.1 K above its critical temperature: each t_flash is slow
METHANE_ETHANOL = ([0.5, 0.5], [1.0, 2.3827], [3.7039, 3.1771], [150.03, 198.24], 0.0)
ETHANOL_ASSOC = (1, 0.032384, 2653.4)

CHILD = textwrap.dedent(
    r"""
    import json, math, os, subprocess, sys, time
    import quorvanel as qv

    case = json.loads(sys.argv[1])

    def build():
        fluid = getattr(qv, case["cls"])(*case["ctor"])
        for name, args in case["setup"]:
            try:
                getattr(fluid, name)(*args)
            except RuntimeError:
                pass
        return fluid

    def state(fluid):
        s = fluid.__reduce__()[2]
        return [repr(v) for v in s[: case["compare"]]]

    def probe(fluid):
        out = []
        for name, args in case["probe"]:
            try:
                out.append(repr(getattr(fluid, name)(*args)))
            except RuntimeError as exc:
                out.append(str(exc))
        return out

    fluid = build()
    before = state(fluid)
    helper = subprocess.Popen(
        [sys.executable, "-c",
         "import os, signal, sys, time\n"
         "time.sleep(0.5)\n"
         "sent = time.monotonic()\n"
         "os.kill(int(sys.argv[1]), signal.SIGINT)\n"
         "print(sent)\n",
         str(os.getpid())],
        stdout=subprocess.PIPE, text=True)
    name, args = case["call"]
    args = [[a["repeat"]] * a["times"] if isinstance(a, dict) else a for a in args]
    start = time.monotonic()
    try:
        getattr(fluid, name)(*args)
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    caught = time.monotonic()
    sent = float(helper.communicate()[0])
    report = {
        "outcome": outcome,
        "ran": caught - start,
        "latency": caught - sent,
        "unchanged": state(fluid) == before,
        "usable": probe(fluid) == probe(build()),
    }
    with open(sys.argv[2], "w") as f:
        json.dump(report, f)
    """
)


def repeat(value, times):
    """A long list, sent to the child as a recipe."""
    return {"repeat": value, "times": times}


def case(cls, ctor, call, *args, setup=(), probe=(), compare=None):
    return {
        "cls": cls,
        "ctor": ctor,
        "setup": [list(s) for s in setup],
        "call": [call, list(args)],
        "probe": [list(p) for p in probe],
        "compare": compare,
    }


PURE_PROBE = [("vec_ps", ([300.0, SO2_NEAR_TC],)), ("T", ()), ("rho", ()), ("p", ())]

CASES = {
    # Every element runs the saturation search to its end: spinodal Newton and Brent passes.
    "vec_ps just above the critical temperature": case(
        "PcSaftPure", SO2, "vec_ps", repeat(SO2_NEAR_TC, 1000), setup=[("tp_flash", (300.0, 1e5))], probe=PURE_PROBE),
    # Many cheap elements: the sweep itself polls.
    "vec_tp_rho over two million states": case(
        "PcSaftPure", SO2, "vec_tp_rho", repeat(300.0, 2_000_000), repeat(1e5, 2_000_000),
        setup=[("t_flash", (280.0,))], probe=PURE_PROBE),
    # Flashes stepping up an envelope to the mixture critical point, after the pure-component
    # data are stored. The embedded pure models are scratch space of the equilibrium methods;
    # the mixture's own part of the state must not change.
    "t2pxy_phase_diagram stepping": case(
        "PcSaftMix2", METHANE_ETHANOL, "t2pxy_phase_diagram", 312.0,
        setup=[("set_2B_assoc_term", ETHANOL_ASSOC), ("tx_flash", (312.0, 0.05)), ("tp_flash", (300.0, 1e5))],
        probe=[("tx_flash", (312.0, 0.02)), ("rho", ()), ("tpz_with_initialization", (312.0, 2e6, 0.02, 0.9))],
        compare=25),
}


@pytest.mark.parametrize("name", list(CASES))
def test_sigint_during_a_long_call_raises_keyboard_interrupt_at_once(name, tmp_path):
    out = tmp_path / "report.json"
    proc = subprocess.run(
        [sys.executable, "-c", CHILD, json.dumps(CASES[name]), str(out)],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=600)
    assert proc.returncode == 0, proc.stderr
    report = json.loads(out.read_text())
    assert report["outcome"] == "KeyboardInterrupt", report
    assert 0.0 < report["latency"] < 0.2, report
    assert report["unchanged"] and report["usable"], report


class Alarm:
    """SIGALRM after `delay` seconds, and then every `period` seconds if given, with a handler
    that records when it ran and then returns or raises `exc`."""

    def __init__(self, delay, exc=None, period=0.0):
        self.delay, self.period, self.exc, self.times = delay, period, exc, []

    def handler(self, signum, frame):
        self.times.append(time.monotonic())
        if self.exc is not None:
            raise self.exc

    def __enter__(self):
        self.old = signal.signal(signal.SIGALRM, self.handler)
        signal.setitimer(signal.ITIMER_REAL, self.delay, self.period)
        return self

    def __exit__(self, *exc):
        signal.setitimer(signal.ITIMER_REAL, 0.0)
        signal.signal(signal.SIGALRM, self.old)


class Timeout(Exception):
    pass


@pytest.mark.parametrize(
    "make, call",
    [
        (lambda: qv.PcSaftPure(*SO2), lambda f: f.vec_rhol([SO2_NEAR_TC] * 2000)),
        (lambda: qv.PcSaftGlyPure(*SO2), lambda f: f.vec_tp_cp([300.0] * 3_000_000, [1e5] * 3_000_000)),
    ],
    ids=["vec_rhol", "vec_tp_cp"],
)
def test_a_handler_exception_abandons_the_call_and_reaches_the_caller(make, call, capfd):
    fluid, reference = make(), make()
    for f in (fluid, reference):
        f.tp_flash(310.0, 2e5)
    exc = Timeout("stop")
    with Alarm(0.3, exc) as alarm:
        with pytest.raises(Timeout) as info:
            call(fluid)
    assert info.value is exc and len(alarm.times) == 1
    assert fluid.__reduce__() == reference.__reduce__()
    assert fluid.vec_ps([300.0, 320.0]) == reference.vec_ps([300.0, 320.0])
    capfd.readouterr()


def test_a_handler_that_returns_lets_the_call_finish_with_the_same_result(capfd):
    temps = [SO2_NEAR_TC + 0.01 * k for k in range(40)] + [300.0, 350.0]
    expected = qv.PcSaftPure(*SO2).vec_ps(temps)
    fluid = qv.PcSaftPure(*SO2)
    with Alarm(0.005, period=0.005) as alarm:
        start = time.monotonic()
        got = fluid.vec_ps(temps)
        end = time.monotonic()
    assert [repr(v) for v in got] == [repr(v) for v in expected]
    assert not math.isnan(got[-1])
    # The handler ran while the call was still going, not only once it had returned.
    if end - start > 0.05:
        assert sum(t < end for t in alarm.times) >= 2
    capfd.readouterr()


_counter = iter(range(1, 10**6))


def _unseen(params):
    """Parameters no other call of this process has used: the memo of critical points cannot
    answer for them, so their first call walks."""
    m, sigma, epsilon = params
    return (m, sigma, epsilon * (1.0 + 1.1e-9 * next(_counter)))


def _outcome(call):
    try:
        return repr(call())
    except RuntimeError as exc:
        return str(exc)
    except BaseException as exc:  # InternalFault
        if type(exc).__name__ != "InternalFault":
            raise
        return f"InternalFault: {exc}"


def test_a_mixture_stopped_while_computing_pure_component_data_keeps_none_of_it():
    # The first equilibrium call finds the critical point and a vapour pressure of each pure
    # component (a few milliseconds for components not seen before); stopped meanwhile, it
    # keeps none of it and leaves its pure models as they were.
    methane, ethanol = _unseen((1.0, 3.7039, 150.03)), _unseen((2.3827, 3.1771, 198.24))
    args = ([0.5, 0.5], [methane[0], ethanol[0]], [methane[1], ethanol[1]], [methane[2], ethanol[2]], 0.0)

    def build():
        mix = qv.PcSaftMix2(*args)
        mix.set_2B_assoc_term(*ETHANOL_ASSOC)
        return mix

    mix = build()
    before = mix.__reduce__()
    # The alarm may also fire before the call begins (a loaded machine); the object is then
    # untouched, which the checks below accept as well.
    with pytest.raises(Timeout):
        with Alarm(0.001, Timeout("stop")):
            mix.tx_flash(312.0, 0.05)
    assert mix.__reduce__() == before
    reference = build()
    assert mix.tx_flash(312.0, 0.05) == reference.tx_flash(312.0, 0.05)
    assert mix.__reduce__() == reference.__reduce__()


def test_a_mixture_stopped_while_walking_to_a_critical_point_leaves_its_pure_models_alone():
    # Component 1's critical point is known (found earlier in this process), so the first
    # equilibrium call settles its pure model there at once; component 2 (a long chain) is one
    # whose walk spends its whole budget, some 25 ms, before a bracketing search finds its
    # critical point, and the alarm stops the call meanwhile. Everything, the embedded pure
    # models included, stays as it was, and the calls afterwards are those of a new object.
    light = (1.0, 3.7039, 150.03)
    heavy = _unseen((20.0, 3.7, 150.0))
    qv.PcSaftPure(*light).c_flash()
    args = ([0.5, 0.5], [light[0], heavy[0]], [light[1], heavy[1]], [light[2], heavy[2]], 0.0)
    mix = qv.PcSaftMix2(*args)
    before = mix.__reduce__()
    with pytest.raises(Timeout):
        with Alarm(0.002, Timeout("stop")):
            mix.tx_flash(1500.0, 0.5)
    assert mix.__reduce__() == before
    fresh = qv.PcSaftMix2(*args)
    assert _outcome(lambda: mix.tx_flash(1500.0, 0.5)) == _outcome(lambda: fresh.tx_flash(1500.0, 0.5))
    assert mix.__reduce__() == fresh.__reduce__()


@pytest.mark.parametrize("delay", [0.0002, 0.0005, 0.001, 0.002, 0.004])
def test_a_saturation_stopped_next_to_the_critical_point_is_found_again(delay):
    # Next to T_c the saturation is solved from the critical point, which the fluid finds with
    # a walk of its own (milliseconds for new parameters). Stopped at any moment, the fluid must
    # give afterwards what a new one gives. T_c comes from a PcSaftGlyPure without association,
    # the same model in another class, whose memo the PcSaftPure does not share.
    params = _unseen(SO2)
    probe = qv.PcSaftGlyPure(*params)
    probe.c_flash()
    temps = [probe.T() * (1.0 - rel) for rel in (1e-7, 3e-7, 1e-6)]
    fluid = qv.PcSaftPure(*params)
    try:
        with Alarm(delay, Timeout("stop")):
            fluid.t_flash(temps[0])
    except (Timeout, RuntimeError):
        pass
    fresh = qv.PcSaftPure(*params)

    def saturation(f, T):
        f.t_flash(T)
        return f.p_s(), f.rho_v(), f.rho_l()

    for T in temps:
        assert _outcome(lambda: saturation(fluid, T)) == _outcome(lambda: saturation(fresh, T))
