"""Memory and references over many calls.

Every kind of call, on its success path and on its failure paths (model failures, argument
conversion errors, access refusals), is repeated a few thousand times. The arguments, the fluid
and the class must keep their reference counts, and the memory in use must not grow: the heap
in use as glibc's mallinfo2 counts it (every C++ allocation of the extension goes through
malloc), or else the resident set size from /proc/self/statm.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import gc
import math
import os
import sys

import pytest

import quorvanel as qv
from fuzz_client import SANITIZED

SO2 = (2.8611, 2.6826, 205.35)
METHANOL = (1.5255, 3.23, 188.9)
METHANE_ETHANE = ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)
CO2_METHANOL = ([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.23], [169.21, 188.9], 0.0)
BROKEN_MIX = ([0.5, 0.5], [1.0, 1.6], [math.nan, 3.5], [150.0, 191.0], 0.0)  # no critical point



# ---------------------------------------------------------------------------------------------
# Measuring memory.


class _MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                     "keepcost")
    ]


def _heap_reader():
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        fn = libc.mallinfo2
    except (OSError, AttributeError, TypeError):
        return None
    fn.restype = _MallInfo2

    def in_use():
        info = fn()
        return info.uordblks + info.hblkhd

    return in_use


def _rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


HEAP = _heap_reader()


def memory_in_use():
    gc.collect()
    return HEAP() if HEAP else _rss()


# ---------------------------------------------------------------------------------------------
# The calls: each workload makes one round of calls on fresh or long-lived fluids.


class RaisesType:
    """__float__ raising the same TypeError each time: the binding wraps it and must release
    it again."""

    exc = TypeError("not today")

    def __float__(self):
        raise self.exc.with_traceback(None)  # a traceback of its own each time, not a growing chain


class ReentersT:
    def __init__(self, fluid):
        self.fluid = fluid

    def __float__(self):
        try:
            self.fluid.T()
        except RuntimeError:
            pass
        return 300.0


def swallow(fn, *args, **kwargs):
    try:
        return fn(*args, **kwargs)
    except (RuntimeError, TypeError, ValueError, OverflowError, MemoryError):
        return None
    except BaseException as exc:  # InternalFault derives from BaseException
        if type(exc).__name__ != "InternalFault":
            raise
        return None


def workloads():
    so2 = qv.PcSaftPure(*SO2)
    methanol = qv.PcSaftGlyPure(*METHANOL)
    ygl = qv.PcSaftYglPure(*METHANOL)
    mix = qv.PcSaftMix2(*CO2_METHANOL)
    mix.set_2B_assoc_term(1, 0.035176, 2899.5)
    gly = qv.PcSaftGlyMix2(*CO2_METHANOL)
    simple = qv.SPcSaftMix2(*METHANE_ETHANE)
    state = so2.__reduce__()[2]
    temps, pres = [250.0, 300.0, 500.0], [1e5, 1e7, 1e30]

    def construct():
        qv.PcSaftPure(*SO2)
        qv.PcSaftGlyMix2(*CO2_METHANOL)
        swallow(qv.PcSaftMix2, [0.5], [1.0, 1.6], [3.7, 3.5], [150.0, 191.0], 0.0)  # wrong length
        swallow(qv.SPcSaftMix2, [0.5, "a"], [1.0, 1.6], [3.7, 3.5], [150.0, 191.0], 0.0)
        swallow(qv.PcSaftYglPure, 1.0, 3.0)

    def pure_setters():
        so2.set_2B_assoc_term(0.035, 2900.0)
        so2.set_DD_polar_term(2.88)
        so2.set_QQ_polar_term(4.4)
        methanol.set_3B_assoc_term(0.035, 2900.0, 1.0, 1.1, 0.9)
        ygl.set_ygl_assoc_term(0.035, 2900.0, 0.5)
        so2.set_aly_lee_cp0(30.0, 10.0, 1000.0, 5.0, 500.0)

    def pure_solvers():
        so2.tp_flash(300.0, 1e5)
        swallow(so2.tp_flash, 300.0, 1e30)
        so2.t_flash(250.0)
        swallow(so2.t_flash, 600.0)
        swallow(so2.p)
        so2.p_s()
        so2.calc_density(300.0, 1e5, 1e-6)
        so2.B(300.0), so2.C(300.0), so2.D(300.0)

    def sweeps():
        so2.vec_ps(temps)
        so2.vec_tp_rho(temps, pres)
        so2.vec_tp_w(temps, pres, 0.064)
        so2.vec_td_cp(temps, [1000.0, 20000.0])
        swallow(so2.vec_td_w, temps, "abc", 0.064)

    def mixture_setters():
        mix.set_polar_term([4.4, 0.0], [4, 0])
        gly.set_4C_assoc_term(2, 0.035, 2900.0, 1.0, 1.0, 1.0)
        gly.set_kij(0.01)
        gly.set_polar_term((2.88, 4.4), (2, 4))

    def mixture_equilibria():
        mix.tp_flash(298.15, 1e5)
        mix.tx_flash(298.15, 0.5)
        swallow(mix.ty_flash, 298.15, 1.5)
        swallow(mix.tpz_with_initialization, 298.15, 1e5, 0.5, 0.5)
        swallow(qv.PcSaftMix2(*BROKEN_MIX).tx_flash, 300.0, 0.5)  # an internal fault

    def phase_diagram():
        simple.t2pxy_phase_diagram(150.0)  # both components subcritical: the pressure grid
        simple.t2pxy_phase_diagram(250.0)  # methane supercritical: stepping up from ethane
        swallow(simple.t2pxy_phase_diagram, 180.0)  # a grid point fails: internal fault

    def protocols():
        so2.__reduce__()
        so2.__setstate__(state)
        swallow(so2.__setstate__, state[:-1])
        mix.__copy__()
        mix.__deepcopy__({})
        repr(gly)

    def argument_errors():
        swallow(so2.tp_flash, "300", 1e5)
        swallow(so2.tp_flash, RaisesType(), 1e5)
        swallow(so2.tp_flash, 300.0)
        swallow(so2.tp_flash, 300.0, 1e5, pres=2.0)
        swallow(so2.vec_ps, range(2**62))
        swallow(mix.set_2B_assoc_term, -1, 0.035, 2900.0)
        swallow(mix.set_polar_term, [1.0, 2.0], [2**40, 2])
        swallow(so2.tp_flash, ReentersT(so2), 1e5)
        swallow(so2.calc_lnphi, 10**400, 1e-3)

    def diagnostics():
        so2.print_derivatives()
        simple.print_derivatives()

    return {
        "construct": (construct, 2000),
        "pure setters": (pure_setters, 2000),
        "pure solvers": (pure_solvers, 300),
        "sweeps": (sweeps, 300),
        "mixture setters": (mixture_setters, 2000),
        "mixture equilibria": (mixture_equilibria, 40),
        "phase diagram": (phase_diagram, 10),
        "protocols": (protocols, 2000),
        "argument errors": (argument_errors, 2000),
        "diagnostics": (diagnostics, 200),
    }


NAMES = list(workloads())


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer keeps freed memory in quarantine")
@pytest.mark.skipif(not HEAP and not os.path.exists("/proc/self/statm"), reason="no way to read memory in use")
@pytest.mark.parametrize("name", NAMES)
def test_repeated_calls_do_not_grow_memory(name, capfd):
    work, rounds = workloads()[name]
    for _ in range(max(rounds // 10, 3)):
        work()
    before = memory_in_use()
    for _ in range(rounds):
        work()
    after = memory_in_use()
    capfd.readouterr()
    # A leak of a few bytes a round shows up on the heap counter; the resident set is coarser.
    tolerance = 64 * 1024 if HEAP else 4 * 1024 * 1024
    assert after - before < tolerance, f"{name}: {after - before} more bytes in use after {rounds} rounds"


# ---------------------------------------------------------------------------------------------
# Reference counts.


def refcounts(objs):
    return [sys.getrefcount(o) for o in objs]


class Iterated:
    """A sequence read by iteration, holding its items (`held`) so that their counts can be
    watched; with `exc`, the iteration raises it after the first item."""

    def __init__(self, held, exc=None):
        self.held, self.exc = held, exc

    def __len__(self):
        return len(self.held)

    def __getitem__(self, i):
        return self.held[i]

    def __iter__(self):
        for k, item in enumerate(self.held):
            if k == 1 and self.exc is not None:
                raise self.exc.with_traceback(None)  # as RaisesType: no growing chain
            yield item


def reference_cases():
    """(fluid, method, args): arguments of every kind, on success and failure paths."""
    temp, pres, dens = 300.0 + 1e-9, 1e5 + 1e-9, 1000.0 + 1e-9  # fresh objects, not cached constants
    big = 10**400
    so2 = qv.PcSaftPure(*SO2)
    gly = qv.PcSaftGlyMix2(*CO2_METHANOL)
    items = [temp, pres]
    pair_tuple = (4.4, 2.88)
    types_list = [4, 2]
    npy = pytest.importorskip("numpy").array([300.0, 310.0])
    raiser = RaisesType()
    return [
        (so2, "tp_flash", (temp, pres)),
        (so2, "tp_flash", (temp, 1e30)),
        (so2, "tp_flash", ("300", pres)),
        (so2, "tp_flash", (raiser, pres)),
        (so2, "calc_lnphi", (big, dens)),
        (so2, "td_unchecked", (temp, dens)),
        (so2, "vec_tp_rho", (items, items)),
        (so2, "vec_ps", (npy,)),
        (so2, "vec_ps", (Iterated([temp, pres]),)),
        (so2, "vec_ps", (Iterated([temp, pres], ValueError("stop")),)),
        (so2, "vec_ps", (Iterated([temp, "x"]),)),
        (so2, "vec_ps", ((t for t in items),)),
        (gly, "set_polar_term", (Iterated([temp, pres]), Iterated([10**6 + 3, 10**6 + 5]))),
        (gly, "set_polar_term", (Iterated([temp, pres], TypeError("stop")), types_list)),
        (so2, "vec_td_cv", (items, "ab")),
        (so2, "set_aly_lee_cp0", (temp, pres, dens, temp, pres)),
        (gly, "set_polar_term", (pair_tuple, types_list)),
        (gly, "set_polar_term", (pair_tuple, [1, 2, 3])),
        (gly, "set_2B_assoc_term", (1, temp, pres, temp, dens, temp)),
        (gly, "set_2B_assoc_term", (-1, temp, pres, temp, dens, temp)),
        (gly, "tx_flash", (temp, 1.5)),
        (gly, "__setstate__", (items,)),
        (gly, "__deepcopy__", (items,)),
    ]


@pytest.mark.parametrize("case", range(len(reference_cases())))
def test_calls_leave_the_reference_counts_of_their_arguments_alone(case, capfd):
    fluid, method, args = reference_cases()[case]
    fn = getattr(fluid, method)
    watched = [fluid, type(fluid), *args]
    if getattr(args[0], "exc", None) is not None:
        watched.append(args[0].exc)
    for a in args:
        watched.extend(getattr(a, "held", ()))
    for _ in range(10):
        swallow(fn, *args)
    gc.collect()
    before = refcounts(watched)
    for _ in range(1000):
        swallow(fn, *args)
    gc.collect()
    assert refcounts(watched) == before
    capfd.readouterr()


@pytest.mark.parametrize("cls, args", [(qv.PcSaftPure, SO2), (qv.SPcSaftMix2, METHANE_ETHANE)])
def test_objects_made_and_dropped_give_back_their_class_reference(cls, args):
    """Each instance holds a reference to its heap type: construction, copies and pickling must
    give every one back when the instance goes, and a failed construction must not take one."""
    import copy
    import pickle

    for _ in range(10):
        pickle.loads(pickle.dumps(cls(*args)))
    before = sys.getrefcount(cls)
    for _ in range(1000):
        f = cls(*args)
        copy.copy(f), copy.deepcopy(f), pickle.loads(pickle.dumps(f))
        swallow(cls, *args[:-1], "x")
        del f
    gc.collect()
    assert sys.getrefcount(cls) == before
