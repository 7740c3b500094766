"""Hostile input on every method of every class.

Hypothesis builds requests: a class, a constructor call, a few earlier calls and one more call,
with arguments drawn from numbers that are NaN, infinite, signed zeros, subnormal, huge or
negative, from ints, bools, numpy scalars and arrays, strings, None, containers of the wrong
length or with bad items, and from objects whose __float__, __index__ or __len__ raise, lie,
mutate the list they sit in, empty the keyword dict of the call (freeing the arguments that
only it held) or call back into the very fluid they are passed to; keyword names include
objects that are not strings. The calls run
in a child process (fuzz_worker.py), which judges every outcome by the argument rules and checks
afterwards that the fluid still behaves exactly like a fresh one with the same setters applied;
a crash of the child fails the example instead of killing the test run, and so does a call that
runs past the time limit.

The default run is short, for CI. QUORVANEL_FUZZ_EXAMPLES sets the number of examples of each
fuzz test for a long run, for example QUORVANEL_FUZZ_EXAMPLES=20000.
"""

from __future__ import annotations

import math
import os
import sys
import weakref

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import fuzz_worker as fw
import quorvanel as qv

# The worker process is read through select() on a pipe, which Windows offers only for
# sockets.
pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="select() on a pipe is POSIX-only")
from fuzz_client import SANITIZED, Worker

EXAMPLES = int(os.environ.get("QUORVANEL_FUZZ_EXAMPLES", "150"))
# Seconds per call; a sanitized build runs several times slower.
CALL_LIMIT = float(os.environ.get("QUORVANEL_FUZZ_CALL_LIMIT", "30")) * (5 if SANITIZED else 1)
FUZZ = settings(
    max_examples=EXAMPLES,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.function_scoped_fixture],
)

HOSTILE_FLOATS = [
    math.nan,
    -math.nan,
    math.inf,
    -math.inf,
    0.0,
    -0.0,
    5e-324,
    -5e-324,
    2.2250738585072014e-308,
    1.7976931348623157e308,
    -1.7976931348623157e308,
    1e-300,
    1e300,
    -1.0,
    -300.0,
    1e-10,
]

# Plausible magnitudes per parameter name, so that calls also reach the solvers' inner loops.
PHYSICAL = {
    "temp": (50.0, 1500.0),
    "pres": (1.0, 1e8),
    "p": (1.0, 1e8),
    "dens": (0.0, 6e4),
    "rho_num": (0.0, 0.04),
    "rho_num_guess": (0.0, 0.04),
    "x": (0.0, 1.0),
    "y": (0.0, 1.0),
    "molar_mass": (0.002, 0.3),
    "kappa_AB": (0.0, 0.1),
    "epsilon_AB": (0.0, 4000.0),
    "b_assoc": (-0.5, 1.5),
    "c0": (0.0, 2.0),
    "c1": (0.0, 2.0),
    "c2": (0.0, 2.0),
    "u": (0.0, 5.0),
    "Q": (0.0, 8.0),
    "kij": (-0.3, 0.3),
    "B": (0.0, 200.0),
    "C": (0.0, 200.0),
    "D": (1.0, 3000.0),
    "E": (0.0, 200.0),
    "F": (1.0, 3000.0),
    "m": (1.0, 4.0),
    "sigma": (2.5, 4.5),
    "epsilon": (100.0, 400.0),
}

GOOD_CTORS = {
    "PcSaftPure": [fw.GOOD_ARGS["PcSaftPure"], (1.0656, 3.0007, 366.51), (2.7447, 3.2742, 232.99)],
    "PcSaftGlyPure": [fw.GOOD_ARGS["PcSaftGlyPure"], (1.5131, 3.1869, 163.33)],
    "PcSaftYglPure": [fw.GOOD_ARGS["PcSaftYglPure"], (1.0656, 3.0007, 366.51)],
    "PcSaftMix2": [fw.GOOD_ARGS["PcSaftMix2"], fw.GOOD_ARGS["PcSaftGlyMix2"]],
    "PcSaftGlyMix2": [fw.GOOD_ARGS["PcSaftGlyMix2"], fw.GOOD_ARGS["PcSaftMix2"]],
    "SPcSaftMix2": [fw.GOOD_ARGS["SPcSaftMix2"], ([0.3, 0.7], [2.0729, 1.5255], [2.7852, 3.23], [169.21, 188.9], 0.02)],
}

REENTRANT_METHODS = ["T", "rho", "p", "td_unchecked", "tp_flash", "calc_density", "__reduce__", "__copy__",
                     "__deepcopy__", "__setstate__", "repr"]


@pytest.fixture(scope="module")
def worker():
    w = Worker()
    yield w
    w.stop()


def run(worker, req, budget=None):
    """Sends a request; every call in it must be judged sound and finish within the limit."""
    ncalls = 1 + len(req["calls"])
    reply = worker.request(req, timeout=budget or CALL_LIMIT * (ncalls + 3))
    assert reply["violations"] == [], "\n".join(reply["violations"])
    for c in reply["calls"]:
        assert c["elapsed"] < CALL_LIMIT, f"{c['method']} took {c['elapsed']:.1f} s in {req!r}"
    return reply


# ---------------------------------------------------------------------------------------------
# Strategies for recipes (see fuzz_worker.build for what each tag stands for).


def float_recipe(lo=None, hi=None):
    options = [
        st.sampled_from(HOSTILE_FLOATS),
        st.floats(allow_nan=True, allow_infinity=True, allow_subnormal=True),
    ]
    if lo is not None:
        options += [st.floats(lo, hi)] * 3
    return st.one_of(options).map(lambda v: ("float", v))


def number_recipe(lo=None, hi=None):
    """Things the binding accepts as a float (or refuses for a reason of the host's own)."""
    return st.one_of(
        float_recipe(lo, hi),
        float_recipe(lo, hi),
        st.integers(-(2**70), 2**70).map(lambda v: ("int", v)),
        st.sampled_from([0, 1, 2, -1, 2**53 + 1, 2**64 - 1, 2**64, 10**400]).map(lambda v: ("int", v)),
        st.booleans().map(lambda b: ("bool", b)),
        st.tuples(st.sampled_from(["float64", "float32", "int64", "uint64", "bool_"]), st.integers(0, 400)).map(
            lambda t: ("np", t[0], t[1])
        ),
        st.sampled_from(["1.5", "nan", "-inf", "sNaN", "1e400", "-0"]).map(lambda s: ("decimal", s)),
        st.tuples(st.integers(-5, 5), st.integers(1, 7)).map(lambda t: ("fraction", t[0], t[1])),
        st.floats(allow_nan=True).map(lambda v: ("floatsub", v)),
        st.integers(-(2**40), 2**40).map(lambda v: ("intsub", v)),
        st.integers(-(2**70), 2**70).map(lambda v: ("index", v)),
        st.sampled_from([("returns", "floatsub"), ("nparray", 2.5), ("nparray", [1.5])]),
        st.sampled_from([1.0, 300.0]).map(lambda v: ("kwclearer", v)),
    )


def index_recipe():
    return st.one_of(
        st.integers(-5, 8).map(lambda v: ("int", v)),
        st.sampled_from([2**63, 2**64 - 1, 2**64, -(2**63), 2**31, -(2**31) - 1, 2**31 - 1]).map(lambda v: ("int", v)),
        st.booleans().map(lambda b: ("bool", b)),
        st.tuples(st.sampled_from(["int64", "uint64", "float64", "bool_"]), st.integers(0, 5)).map(
            lambda t: ("np", t[0], t[1])
        ),
        st.integers(-3, 2**65).map(lambda v: ("index", v)),
        st.integers(-3, 3).map(lambda v: ("intsub", v)),
        float_recipe(),
    )


def hostile_recipe():
    """Things that are not numbers, or numbers that fight back."""
    exc = st.sampled_from(sorted(fw.EXCEPTIONS))
    return st.one_of(
        st.sampled_from(
            [
                ("str", "1.5"),
                ("str", ""),
                ("str", "ab"),
                ("bytes", b"\x01\x02"),
                ("none",),
                ("object",),
                ("complex",),
                ("dict",),
                ("set",),
                ("gen",),
                ("nolen",),
                ("returns", "str"),
                ("nparray", [1.0, 2.0]),
                ("range", 0, 2),
                ("range", 0, 2**62),
                ("range", 0, 2**64),
            ]
        ),
        st.tuples(st.just("raises"), exc, st.sampled_from(["__float__", "__index__", "__len__"])),
        st.tuples(
            st.just("reentrant"),
            st.sampled_from(["self", "self", "other"]),
            st.sampled_from(REENTRANT_METHODS),
            st.sampled_from(["propagate", "swallow"]),
            st.sampled_from([300.0, 1.0, 0.5, 2.0]),
        ),
        st.integers(-3, 3).map(lambda v: ("intsub_floatraises", v)),
        st.tuples(st.just("lenraises"), exc),
        st.sampled_from([1.0, 300.0]).map(lambda v: ("dropper", v)),
    )


def sequence_recipe(item, lengths=(0, 6)):
    return st.one_of(
        st.tuples(
            st.sampled_from(["list", "tuple", "custom", "listsub"]),
            st.lists(item, min_size=lengths[0], max_size=lengths[1]),
        ).map(lambda t: ("seq", t[0], t[1])),
        st.lists(item, max_size=4).map(lambda items: ("nparray", [v[1] for v in items if v[0] == "float"])),
        st.tuples(
            st.sampled_from([0, 1, 2, 3, 2**62, 2**64]),
            st.lists(item, max_size=4),
        ).map(lambda t: ("lying", t[0], t[1])),
        st.lists(st.floats(allow_nan=True), min_size=0, max_size=3).map(lambda v: ("clearing", v)),
    )


def pair_recipe(item):
    two = st.tuples(st.sampled_from(["list", "tuple", "custom", "listsub"]), st.lists(item, min_size=2, max_size=2))
    return st.one_of(two.map(lambda t: ("seq", t[0], t[1])), two.map(lambda t: ("seq", t[0], t[1])),
                     sequence_recipe(item, (0, 3)))


def state_recipe():
    edits = st.lists(st.tuples(st.integers(0, 80), st.sampled_from(HOSTILE_FLOATS + [0.0, 1.0, 2.0, 3.0, 4.0, 10.0])),
                     max_size=3)
    return st.tuples(
        st.just("state"),
        st.sampled_from(["plain", "assoc", "polar", "both", "settled"]),
        edits,
        st.sampled_from([None, None, None, 0, 5, 19, 20, 21]),
    )


def recipe_for(cls_name, method, param, hostile_share=0.25):
    kind = fw.param_kind(cls_name, method, param)
    lo, hi = PHYSICAL.get(param, (None, None))
    if kind == "float":
        good = number_recipe(lo, hi)
    elif kind == "uint":
        good = index_recipe()
    elif kind == "pair":
        good = pair_recipe(number_recipe(lo, hi) if method == "__new__" else number_recipe(0.0, 5.0))
    elif kind == "intpair":
        good = pair_recipe(st.sampled_from([0, 2, 4, 2, 4, -1, 3, 2**31, -(2**31)]).map(lambda v: ("int", v)) | index_recipe())
    elif kind == "list":
        good = sequence_recipe(number_recipe(lo or 100.0, hi or 1e6))
    elif kind == "state":
        good = st.one_of(state_recipe(), state_recipe(), sequence_recipe(number_recipe()))
    else:
        good = number_recipe()
    bad = hostile_recipe()
    return st.one_of(good, good, good, bad) if hostile_share else good


@st.composite
def call_spec(draw, cls_name, method, hostile=True):
    params = fw.parameters(cls_name, method)
    args = [draw(recipe_for(cls_name, method, p, hostile_share=hostile)) for p in params]
    # A dropper and a re-entrant argument in one call would race for the same reference.
    if any(a[0] == "dropper" for a in args):
        args = [a if a[0] != "reentrant" else ("float", 1.0) for a in args]
    shape = draw(st.sampled_from(["pos"] * 6 + ["kw", "mixed", "arity"]))
    kw: list[str] = []
    if method in fw.ONEARG_PROTOCOLS or method in fw.NOARG_PROTOCOLS or not params:
        if shape == "arity":
            args = args + [("float", 1.0)] if draw(st.booleans()) else args[:-1] if args else [("float", 1.0)]
        return {"method": method, "args": args, "kw": kw}
    if shape == "kw":
        order = draw(st.permutations(range(len(params))))
        args = [args[i] for i in order]
        kw = [params[i] for i in order]
    elif shape == "mixed" and len(params) > 1:
        k = draw(st.integers(1, len(params) - 1))
        kw = params[k:]
    elif shape == "arity":
        how = draw(st.sampled_from(["extra", "missing", "unknown", "duplicate"]))
        if how == "extra":
            args = args + [("float", 1.0)]
        elif how == "missing":
            drop = draw(st.integers(0, len(params) - 1))
            args = args[:drop]
        elif how == "unknown":
            args = args + [("float", 1.0)]
            kw = [draw(st.sampled_from(["tempp", "x y", "", "tëmp", "self", params[0].upper(), 1.5, 0, None,
                                        b"temp", (params[0],)]))]
        else:
            args = args + [args[0]]
            kw = [params[0]]
    return {"method": method, "args": args, "kw": kw}


@st.composite
def ctor_spec(draw, cls_name):
    if draw(st.integers(0, 4)) > 0:
        values = draw(st.sampled_from(GOOD_CTORS[cls_name]))
        args = [("seq", "list", [("float", v) for v in a]) if isinstance(a, list) else ("float", a) for a in values]
        return {"args": args, "kw": []}, True
    spec = draw(call_spec(cls_name, "__new__"))
    return {"args": spec["args"], "kw": spec["kw"]}, False


SETTERS_PHYSICAL = {
    "PcSaftPure": [
        ("set_2B_assoc_term", (0.035176, 2899.5)),
        ("set_3B_assoc_term", (0.034868, 2500.7)),
        ("set_DD_polar_term", (2.88,)),
        ("set_QQ_polar_term", (4.4,)),
        ("set_aly_lee_cp0", (33.0, 20.0, 1000.0, 10.0, 500.0)),
    ],
    "PcSaftGlyPure": [
        ("set_2B_assoc_term", (0.035176, 2899.5, 1.0, 1.0, 1.0)),
        ("set_1_assoc_term", (0.035176, 2899.5, 0.9, 1.1, 1.0)),
        ("set_QQ_polar_term", (4.4,)),
        ("set_aly_lee_cp0", (33.0, 20.0, 1000.0, 10.0, 500.0)),
    ],
    "PcSaftYglPure": [("set_ygl_assoc_term", (0.035176, 2899.5, 0.5)), ("set_aly_lee_cp0", (29.0, 0.0, 1.0, 0.0, 1.0))],
    "PcSaftMix2": [("set_2B_assoc_term", (1, 0.035176, 2899.5)), ("set_polar_term", ([4.4, 0.0], [4, 0]))],
    "PcSaftGlyMix2": [
        ("set_2B_assoc_term", (1, 0.035176, 2899.5, 1.0, 1.0, 1.0)),
        ("set_polar_term", ([2.88, 0.0], [2, 0])),
        ("set_kij", (0.05,)),
    ],
    "SPcSaftMix2": [],
}


def plain_recipe(v):
    if isinstance(v, list):
        return ("seq", "list", [plain_recipe(x) for x in v])
    return ("int", v) if isinstance(v, int) else ("float", v)


@st.composite
def request(draw, classes=fw.ALL_CLASSES, methods=None):
    cls_name = draw(st.sampled_from(classes))
    ctor, good = draw(ctor_spec(cls_name))
    calls = []
    for _ in range(draw(st.integers(0, 2))):
        options = SETTERS_PHYSICAL[cls_name]
        if options and draw(st.booleans()):
            name, values = draw(st.sampled_from(options))
            calls.append({"method": name, "args": [plain_recipe(v) for v in values], "kw": []})
        else:
            name = draw(st.sampled_from([m for m in fw.methods(cls_name) if m.startswith(("set_", "td_"))]))
            calls.append(draw(call_spec(cls_name, name, hostile=False)))
            good = False
    method = draw(st.sampled_from(methods or fw.methods(cls_name)))
    calls.append(draw(call_spec(cls_name, method)))
    return {"cls": cls_name, "ctor": ctor, "calls": calls, "good": good}


# ---------------------------------------------------------------------------------------------
# The fuzz tests.

@FUZZ
@given(req=request(methods=None))
def test_every_method_survives_hostile_arguments(worker, req):
    run(worker, req)


@settings(FUZZ, max_examples=max(EXAMPLES // 3, 20))
@given(req=request(classes=fw.MIX_CLASSES, methods=["tx_flash", "ty_flash", "tpz_flash", "tpz_with_initialization",
                                                     "t2pxy_phase_diagram"]))
def test_mixture_equilibria_survive_hostile_arguments(worker, req):
    run(worker, req)


@settings(FUZZ, max_examples=max(EXAMPLES // 3, 20))
@given(req=request(classes=fw.PURE_CLASSES, methods=["c_flash", "t_flash", "vec_ps", "vec_rhov", "vec_rhol",
                                                     "tp_flash", "calc_density"]))
def test_pure_solvers_survive_hostile_arguments(worker, req):
    run(worker, req)


# ---------------------------------------------------------------------------------------------
# Cases the fuzzing found, kept as fixed examples.


def one_call(cls_name, method, *args):
    ctor = {"args": [plain_recipe(v) for v in fw.GOOD_ARGS[cls_name]], "kw": []}
    return {"cls": cls_name, "ctor": ctor, "calls": [{"method": method, "args": list(args), "kw": []}], "good": True}


@pytest.mark.parametrize(
    "req",
    [
        one_call("PcSaftPure", "vec_ps", ("range", 0, 2**62)),
        one_call("PcSaftGlyPure", "vec_tp_rho", ("seq", "list", [("float", 300.0)]), ("lying", 2**62, [])),
        pytest.param(
            one_call("PcSaftYglPure", "vec_td_w", ("lying", 2**40 + 1, []), ("range", 0, 1), ("float", 0.05)),
            marks=pytest.mark.skipif(SANITIZED, reason="needs an allocation that fails"),
        ),
        one_call("PcSaftMix2", "__setstate__", ("range", 0, 2**62)),
    ],
    ids=["range", "lying-length", "huge-claim", "setstate"],
)
def test_a_sequence_claiming_an_impossible_length_raises_memory_error(worker, req):
    run(worker, req)


def keyword_call(cls_name, method, values, keys, first=None):
    """A call with every argument given by keyword; `first`, if given, replaces the recipe of
    the first parameter in declaration order (the one converted first)."""
    recipes = [plain_recipe(v) for v in values]
    if first is not None:
        recipes[0] = first
    spec = {"method": method, "args": recipes, "kw": list(keys)}
    if method == "__new__":
        return {"cls": cls_name, "ctor": spec, "calls": [], "good": False}
    ctor = {"args": [plain_recipe(v) for v in fw.GOOD_ARGS[cls_name]], "kw": []}
    return {"cls": cls_name, "ctor": ctor, "calls": [spec], "good": False}


PURE_KEYS = ("m", "sigma", "epsilon")
MIX_KEYS = ("x", "m", "sigma", "epsilon", "kij")


NOT_A_STRING = {"type": "TypeError", "message": "keywords must be strings"}


@pytest.mark.parametrize(
    "req, refused",
    [
        *[(keyword_call(c, "__new__", fw.GOOD_ARGS[c], PURE_KEYS[:2] + (1.5,)), True) for c in fw.PURE_CLASSES],
        *[(keyword_call(c, "__new__", fw.GOOD_ARGS[c], (None,) + MIX_KEYS[1:]), True) for c in fw.MIX_CLASSES],
        (keyword_call("PcSaftYglPure", "tp_flash", (250.0, 1e5), ("temp", b"pres")), True),
        (keyword_call("PcSaftPure", "__new__", fw.GOOD_ARGS["PcSaftPure"], PURE_KEYS, ("kwclearer", 2.8611)), False),
        (keyword_call("PcSaftGlyMix2", "__new__", fw.GOOD_ARGS["PcSaftGlyMix2"], MIX_KEYS,
                      ("seq", "list", [("kwclearer", 0.5), ("float", 0.5)])), False),
        (keyword_call("SPcSaftMix2", "tp_flash", (250.0, 1e5), ("temp", "pres"), ("kwclearer", 250.0)), False),
    ],
    ids=[*[f"{c}-key-not-a-string" for c in fw.ALL_CLASSES], "method-key-not-a-string", "pure-dict-emptied",
         "mixture-dict-emptied", "method-dict-emptied"],
)
def test_keyword_names_that_are_not_strings_and_keyword_dicts_emptied_during_conversion(worker, req, refused):
    reply = run(worker, req)  # the worker judges the outcome by the argument rules
    outcome = reply["calls"][-1]["outcome"]
    if refused:
        assert outcome == NOT_A_STRING
    else:
        assert "ok" in outcome and reply.get("probed"), reply


# ---------------------------------------------------------------------------------------------
# Abuse of the classes themselves rather than of the arguments.

PURE = qv.PcSaftPure(*fw.GOOD_ARGS["PcSaftPure"])
MIX = qv.PcSaftMix2(*fw.GOOD_ARGS["PcSaftMix2"])


@pytest.mark.parametrize(
    "abuse, error",
    [
        (lambda: qv.PcSaftPure.tp_flash(MIX, 300.0, 1e5), TypeError),  # a method on another class's object
        (lambda: qv.PcSaftPure.T(1.0), TypeError),
        (lambda: qv.PcSaftMix2.__reduce__(PURE), TypeError),
        (lambda: qv.PcSaftPure.__setstate__(MIX, MIX.__reduce__()[2]), TypeError),
        (lambda: setattr(PURE, "__class__", qv.PcSaftGlyPure), TypeError),  # same size, another model
        (lambda: type("Sub", (qv.PcSaftPure,), {}), TypeError),
        (lambda: qv.PcSaftPure.__new__(qv.PcSaftMix2, 1.0, 3.0, 150.0), TypeError),
        (lambda: object.__new__(qv.PcSaftPure), TypeError),
        (lambda: weakref.ref(PURE), TypeError),
        (lambda: setattr(PURE, "extra", 1.0), AttributeError),
        (lambda: qv.hello(1), TypeError),
    ],
)
def test_the_classes_refuse_structural_abuse(abuse, error):
    with pytest.raises(error):
        abuse()
    assert repr(PURE).startswith("PcSaftPure(") and PURE.calc_lnphi(300.0, 1e-3) == qv.PcSaftPure(
        *fw.GOOD_ARGS["PcSaftPure"]
    ).calc_lnphi(300.0, 1e-3)
