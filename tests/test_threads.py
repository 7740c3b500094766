"""Python threads calling into the fluids.

The extension computes with the interpreter lock held, so a call made with plain numbers that
prints nothing runs from start to end without another thread getting in: calls on one shared
fluid serialise and the access counter has nothing to refuse. Another thread can get in only
while a call runs Python code, that is while it converts an argument with a user's __float__ or
a sequence's __getitem__ (or, rarely, when allocating its result starts a garbage collection
that runs a finaliser, or a signal handler runs), and while it writes a diagnostic line to
standard output, which it does with the lock released; a call on the same fluid in such a
window is refused with the access message, which is exactly the counter's job, and a call on
any other fluid goes through.
"""

from __future__ import annotations

import sys
import threading

import pytest

import quorvanel as qv

SO2 = (2.8611, 2.6826, 205.35)
METHANE_ETHANE = ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)
THREADS = 6


@pytest.fixture(autouse=True)
def frequent_switches():
    """Ask the interpreter to switch threads as often as it can."""
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(old)


def pure_work(f, i, prints=True):
    """Self-contained calls on a pure fluid: each result depends on its arguments only."""
    T = 250.0 + 5.0 * (i % 7)
    out = [
        f.calc_density(T, 1e5, 1e-6),
        f.calc_lnphi(T, 1e-3),
        f.B(T),
        f.rho_max(T),
        tuple(f.vec_tp_rho([T, T + 1.0], [1e5, 2e6])),
        # 500 K is supercritical: a printed line and NaN
        tuple(f.vec_ps([T, 500.0] if prints else [T])),
    ]
    try:
        f.c_flash() if i % 11 == 0 else f.tp_flash(T, 1e30)
        out.append("settled")
    except RuntimeError as exc:
        out.append(str(exc))
    return out


def mixture_work(m, i, prints=True):
    T = 190.0 + 2.0 * (i % 5)
    out = [m.calc_density(T, 1e5, 1e-6), m.calc_lnphi(T, 1e-3), m.B(T)]
    for call in (lambda: m.tx_flash(T, 0.5), lambda: m.ty_flash(T, 0.5), lambda: m.tx_flash(T, 1.5)):
        try:
            out.append(call())
        except RuntimeError as exc:
            out.append(str(exc))
    return out


def same(a, b):
    """Equal results, NaN equal to NaN."""
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (a != a and b != b)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def run_threads(target, n=THREADS):
    errors, results = [], {}
    barrier = threading.Barrier(n)

    def body(k):
        try:
            barrier.wait()
            results[k] = target(k)
        except BaseException as exc:  # noqa: BLE001 - collected and reported
            errors.append(exc)

    threads = [threading.Thread(target=body, args=(k,)) for k in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
        assert not t.is_alive(), "a thread did not finish"
    assert errors == [], errors
    return results


@pytest.mark.parametrize("shared", [True, False], ids=["one shared fluid", "one fluid per thread"])
@pytest.mark.parametrize(
    "make, work, calls",
    [
        (lambda: qv.PcSaftPure(*SO2), pure_work, 12),
        (lambda: qv.PcSaftMix2(*METHANE_ETHANE), mixture_work, 6),
    ],
    ids=["pure", "mixture"],
)
def test_threads_with_plain_numbers_get_the_single_threaded_results(capfd, shared, make, work, calls):
    # On a shared fluid no call may print: the lock is released while a line is written.
    prints = not shared
    expected = [work(make(), i, prints) for i in range(calls)]
    common = make()

    def target(k):
        f = common if shared else make()
        return [work(f, i, prints) for i in range(calls)]

    results = run_threads(target)
    for k, got in results.items():
        for i in range(calls):
            assert same(got[i], expected[i]), (k, i, got[i], expected[i])
    capfd.readouterr()


class Gate:
    """A float whose conversion lets another thread run: it signals `entered` and waits for
    `release` with the interpreter lock released."""

    def __init__(self, value):
        self.value = value
        self.entered = threading.Event()
        self.release = threading.Event()

    def __float__(self):
        self.entered.set()
        assert self.release.wait(timeout=60)
        return self.value


@pytest.mark.parametrize(
    "outer, error",
    [
        (lambda f, g: f.tp_flash(g, 1e5), None),
        (lambda f, g: f.vec_tp_rho([300.0, g], [1e5, 1e5]), None),
        (lambda f, g: f.set_aly_lee_cp0(30.0, 0.0, 1.0, 0.0, g), None),
        (lambda f, g: f.__setstate__([1.0] * 19 + [g]), ValueError),  # not a state: refused at the end
    ],
    ids=["tp_flash", "vec_tp_rho", "set_aly_lee_cp0", "__setstate__"],
)
def test_a_call_converting_an_argument_blocks_only_its_own_fluid(outer, error, capfd):
    f, other, reference = qv.PcSaftPure(*SO2), qv.PcSaftPure(*SO2), qv.PcSaftPure(*SO2)
    gate = Gate(300.0)
    box = {}

    def first():
        try:
            box["result"] = outer(f, gate)
        except BaseException as exc:  # noqa: BLE001
            box["error"] = exc

    t = threading.Thread(target=first)
    t.start()
    refused = {}
    try:
        assert gate.entered.wait(timeout=60)
        calls = {
            "T": f.T,
            "rho": f.rho,
            "p": f.p,
            "tp_flash": lambda: f.tp_flash(300.0, 1e5),
            "__reduce__": f.__reduce__,
            "__copy__": f.__copy__,
        }
        for name, call in calls.items():
            with pytest.raises(RuntimeError) as info:
                call()
            refused[name] = str(info.value)
        in_use = repr(f)
        other.tp_flash(300.0, 1e5)  # an idle fluid is not affected
        reference.tp_flash(300.0, 1e5)
        assert other.rho() == reference.rho()
    finally:
        gate.release.set()
        t.join(timeout=60)
    assert refused == {
        "T": "Already mutably borrowed",
        "rho": "Already mutably borrowed",
        "p": "Already borrowed",
        "tp_flash": "Already borrowed",
        "__reduce__": "Already mutably borrowed",
        "__copy__": "Already mutably borrowed",
    }
    assert in_use.endswith("(in use)>")
    # The refusals did not disturb the first call, and the fluid is free again afterwards.
    assert type(box.get("error")) is (error or type(None)), box
    f.td_unchecked(310.0, 2000.0)
    reference.td_unchecked(310.0, 2000.0)
    assert f.p() == reference.p()
    assert not repr(f).endswith("(in use)>")
    capfd.readouterr()


def test_many_threads_on_one_fluid_with_slow_conversions_refuse_only_while_converting():
    """Every thread converts a Gate-like float that sleeps briefly with the lock released; the
    only errors are the access refusals, each raised by a call that started while another was
    converting, and the fluid ends in a clean state."""
    import time

    f = qv.PcSaftPure(*SO2)

    class Slow:
        def __float__(self):
            time.sleep(0.001)
            return 300.0

    outcomes = []
    lock = threading.Lock()

    def target(k):
        for _ in range(40):
            try:
                f.calc_lnphi(Slow(), 1e-3)
                r = "ok"
            except RuntimeError as exc:
                r = str(exc)
            with lock:
                outcomes.append(r)

    run_threads(target)
    assert set(outcomes) <= {"ok", "Already borrowed"}
    assert "ok" in outcomes
    assert f.calc_lnphi(300.0, 1e-3) == qv.PcSaftPure(*SO2).calc_lnphi(300.0, 1e-3)


SUBINTERPRETER_IMPORT = r"""
import sys
try:
    import _xxsubinterpreters as interpreters
except ImportError:
    sys.exit(77)
if {main_first}:
    import quorvanel
    quorvanel.PcSaftPure(1.0, 3.0, 150.0).tp_flash(300.0, 1e5)
code = '''
try:
    import quorvanel
    outcome = "imported"
except ImportError as exc:
    outcome = "ImportError: " + str(exc)
with open({path!r}, "w") as f:
    f.write(outcome)
'''
for _ in range(2):
    interp = interpreters.create()
    interpreters.run_string(interp, code)
    interpreters.destroy(interp)
    print(open({path!r}).read())
"""


@pytest.mark.parametrize("main_first", [False, True], ids=["not yet imported", "imported by the main interpreter"])
def test_a_sub_interpreter_cannot_import_the_module(tmp_path, main_first):
    """The classes and InternalFault are process-wide objects of the main interpreter; a
    sub-interpreter must not get them, also not from a copy of an earlier import."""
    import subprocess

    script = SUBINTERPRETER_IMPORT.format(main_first=main_first, path=str(tmp_path / "outcome"))
    proc = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    if proc.returncode == 77:
        pytest.skip("no sub-interpreter module in this Python")
    assert proc.returncode == 0, proc.stderr
    refused = "ImportError: quorvanel can only be imported in the main interpreter"
    assert proc.stdout.splitlines() == [refused, refused]
