"""Pickling, copying and repr of the six fluid classes.

A fluid that comes back from pickle, copy.copy or copy.deepcopy must be the same model in the
same settled state: every method afterwards gives bit-identical results (floats compared by
their bits, failures by type and message, printed diagnostics line by line). The fluids carry
every term there is, and are taken in the states the settling operations leave.
"""

from __future__ import annotations

import copy
import math
import os
import pickle
import re
import subprocess
import sys

import pytest

import quorvanel
from quorvanel import PcSaftGlyMix2, PcSaftGlyPure, PcSaftMix2, PcSaftPure, PcSaftYglPure, SPcSaftMix2

PURE_CLASSES = (PcSaftPure, PcSaftGlyPure, PcSaftYglPure)

SO2 = (2.8611, 2.6826, 205.35)
METHANOL = (1.5255, 3.23, 188.9)
WATER = (1.0656, 3.0007, 366.51)
ACETONE = (2.7447, 3.2742, 232.99)
CO2_QQ = (1.5131, 3.1869, 163.33)
METHANOL_ASSOC = (0.035176, 2899.5)
WATER_ASSOC = (0.034868, 2500.7)
# Aly-Lee coefficients of methanol in J/(mol K) and K.
METHANOL_CP0 = (39.252, 87.9, 1916.5, 53.654, 896.7)

METHANE_ETHANE = ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42])
CO2_METHANOL = ([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.2300], [169.21, 188.90])
METHANOL_CO2 = ([0.5, 0.5], [1.5255, 2.0729], [3.2300, 2.7852], [188.90, 169.21])
CO2QQ_METHANOL = ([0.5, 0.5], [1.5131, 1.5255], [3.1869, 3.2300], [163.33, 188.90])
CO2QQ_ACETONE = ([0.5, 0.5], [1.5131, 2.7447], [3.1869, 3.2742], [163.33, 232.99])
WATER_METHANOL = ([0.4, 0.6], [1.0656, 1.5255], [3.0007, 3.2300], [366.51, 188.90])


class Recipe:
    """How to build one fluid: class, constructor arguments and setter calls in order.

    For a mixture, `temp` is where the bubble/dew/flash probes run, `pres` a pressure inside
    the two-phase region there and `diagram_temp` a temperature whose p-x-y diagram is quick.
    """

    def __init__(self, cls, args, calls=(), temp=298.15, pres=2e6, diagram_temp=273.0):
        self.cls = cls
        self.args = args
        self.calls = calls
        self.temp = temp
        self.pres = pres
        self.diagram_temp = diagram_temp

    def build(self):
        fluid = self.cls(*self.args)
        for name, args in self.calls:
            getattr(fluid, name)(*args)
        return fluid


PURE_RECIPES = {
    "Pure": Recipe(PcSaftPure, SO2),
    "Pure-1": Recipe(PcSaftPure, METHANOL, [("set_1_assoc_term", METHANOL_ASSOC)]),
    "Pure-2B": Recipe(PcSaftPure, METHANOL, [("set_2B_assoc_term", METHANOL_ASSOC)]),
    "Pure-3B": Recipe(PcSaftPure, METHANOL, [("set_3B_assoc_term", METHANOL_ASSOC)]),
    "Pure-4C": Recipe(PcSaftPure, WATER, [("set_4C_assoc_term", WATER_ASSOC)]),
    "Pure-DD": Recipe(PcSaftPure, ACETONE, [("set_DD_polar_term", (2.88,))]),
    "Pure-QQ": Recipe(PcSaftPure, CO2_QQ, [("set_QQ_polar_term", (4.4,))]),
    "Pure-2B-DD-cp0": Recipe(
        PcSaftPure,
        METHANOL,
        [("set_2B_assoc_term", METHANOL_ASSOC), ("set_DD_polar_term", (1.7,)), ("set_aly_lee_cp0", METHANOL_CP0)],
    ),
    # A second association call replaces the first; the pickle must hold only the last one.
    "Pure-4C-then-3B": Recipe(
        PcSaftPure, WATER, [("set_4C_assoc_term", WATER_ASSOC), ("set_3B_assoc_term", (0.03, 2400.0))]
    ),
    "Gly-2B-factors-cp0": Recipe(
        PcSaftGlyPure,
        METHANOL,
        [("set_2B_assoc_term", (*METHANOL_ASSOC, 1.05, 0.95, 1.1)), ("set_aly_lee_cp0", METHANOL_CP0)],
    ),
    "Gly-1-factors-QQ": Recipe(
        PcSaftGlyPure, METHANOL, [("set_1_assoc_term", (*METHANOL_ASSOC, 0.9, 1.1, 1.0)), ("set_QQ_polar_term", (2.0,))]
    ),
    "Gly-3B-DD": Recipe(
        PcSaftGlyPure, METHANOL, [("set_3B_assoc_term", (*METHANOL_ASSOC, 1.0, 1.0, 1.0)), ("set_DD_polar_term", (1.7,))]
    ),
    "Gly-4C": Recipe(PcSaftGlyPure, WATER, [("set_4C_assoc_term", (*WATER_ASSOC, 1.0, 1.2, 0.8))]),
    "Ygl": Recipe(PcSaftYglPure, METHANOL),
    "Ygl-b-cp0": Recipe(
        PcSaftYglPure, METHANOL, [("set_ygl_assoc_term", (*METHANOL_ASSOC, 0.4)), ("set_aly_lee_cp0", METHANOL_CP0)]
    ),
}

MIX_RECIPES = {
    "Mix2": Recipe(PcSaftMix2, (*METHANE_ETHANE, 0.02), temp=198.15, pres=1.5e6, diagram_temp=150.0),
    "Mix2-2B": Recipe(PcSaftMix2, (*CO2_METHANOL, 0.0), [("set_2B_assoc_term", (1, *METHANOL_ASSOC))]),
    "Mix2-3B-component1": Recipe(PcSaftMix2, (*METHANOL_CO2, 0.0), [("set_3B_assoc_term", (0, *METHANOL_ASSOC))]),
    # Association moved from one component to the other: the mixture term describes the
    # second call only, while both embedded pure models keep their sites.
    "Mix2-4C-then-1": Recipe(
        PcSaftMix2,
        (*WATER_METHANOL, 0.0),
        [("set_4C_assoc_term", (0, *WATER_ASSOC)), ("set_1_assoc_term", (1, *METHANOL_ASSOC))],
        temp=350.0,
        pres=6e4,
        diagram_temp=350.0,
    ),
    "Mix2-2B-QQ": Recipe(
        PcSaftMix2,
        (*CO2QQ_METHANOL, 0.0),
        [("set_2B_assoc_term", (1, *METHANOL_ASSOC)), ("set_polar_term", ([4.4, 0.0], [4, 0]))],
    ),
    "Mix2-QQ-DD-cross": Recipe(PcSaftMix2, (*CO2QQ_ACETONE, 0.0), [("set_polar_term", ([4.4, 2.88], [4, 2]))]),
    "GlyMix2-2B-factors-kij": Recipe(
        PcSaftGlyMix2,
        (*CO2_METHANOL, 0.0),
        [("set_2B_assoc_term", (1, *METHANOL_ASSOC, 1.05, 0.95, 1.1)), ("set_kij", (0.03,))],
    ),
    # Built with one kij and set back to another: the pickle carries the current value.
    "GlyMix2-cross-kij": Recipe(
        PcSaftGlyMix2, (*CO2QQ_ACETONE, 0.05), [("set_polar_term", ([4.4, 2.88], [4, 2])), ("set_kij", (0.0,))]
    ),
    "GlyMix2-3B-DD": Recipe(
        PcSaftGlyMix2,
        (*METHANOL_CO2, 0.01),
        [("set_3B_assoc_term", (0, *METHANOL_ASSOC, 1.0, 1.0, 1.0)), ("set_polar_term", ([1.7, 0.0], [2, 0]))],
    ),
    "SMix2": Recipe(SPcSaftMix2, (*METHANE_ETHANE, 0.02), temp=198.15, pres=1.5e6, diagram_temp=150.0),
}

PURE_STATES = {
    "fresh": [],
    "tp_flash": [("tp_flash", (300.0, 1e5))],
    "t_flash": [("t_flash", (280.0,))],
    "c_flash": [("c_flash", ())],
    "td_unchecked": [("td_unchecked", (350.0, 5000.0))],
    # Saturated densities stay stored under a later single-phase state.
    "t_flash-then-tp_flash": [("t_flash", (280.0,)), ("tp_flash", (280.0, 2e6))],
}

MIX_STATES = {
    "fresh": [],
    "tp_flash": [("tp_flash", (250.0, 1e5))],
    "td_unchecked": [("td_unchecked", (300.0, 2000.0))],
    "bubble": [("tx_flash", ("temp", 0.3))],
}


def settle(fluid, recipe, steps):
    """Run settling calls; "temp" stands for the recipe's equilibrium temperature."""
    for name, args in steps:
        args = [recipe.temp if a == "temp" else a for a in args]
        try:
            getattr(fluid, name)(*args)
        except RuntimeError:
            pass


def bits(value):
    """A comparable form of a result in which two floats agree only when all bits agree."""
    if isinstance(value, float):
        return ("nan", value.hex()) if math.isnan(value) else value.hex()
    if isinstance(value, (list, tuple)):
        return type(value).__name__, tuple(bits(v) for v in value)
    return value


def call(record, fluid, name, *args):
    try:
        result = getattr(fluid, name)(*args)
    except BaseException as exc:  # InternalFault derives from BaseException
        record.append((name, args, "raises", type(exc).__name__, str(exc)))
    else:
        record.append((name, args, bits(result)))


def read_state(record, fluid, names):
    for name in names:
        call(record, fluid, name)


PURE_GETTERS = ("T", "rho", "p", "s_res", "u_res", "h_res", "cv_res", "cp_res", "cv", "cp", "p_s", "T_s", "rho_v", "rho_l")
MIX_GETTERS = ("T", "rho", "p", "s_res", "u_res", "h_res", "cv_res", "cp_res")


def probe_pure(fluid, recipe, printed):
    """Every method of a pure fluid, in an order that reads each state the settlers leave."""
    out = []
    read_state(out, fluid, PURE_GETTERS)
    call(out, fluid, "w", 0.05)
    for name, args in [
        ("calc_density", (300.0, 1e5, 1e-8)),
        ("calc_density", (300.0, 1e7, 0.012)),
        ("calc_lnphi", (300.0, 0.01)),
        ("calc_p_t0d3", (300.0, 0.01)),
        ("calc_p_t1d1", (300.0, 0.01)),
        ("calc_p_t1d2", (300.0, 0.01)),
        ("rho_max", (300.0,)),
        ("B", (300.0,)),
        ("C", (300.0,)),
        ("D", (300.0,)),
    ]:
        call(out, fluid, name, *args)
    if printed is not None:
        call(out, fluid, "print_derivatives")
        out.append(("printed", printed()))
    for name, args in [
        ("tp_flash", (300.0, 1e5)),
        ("tp_flash", (300.0, 1e7)),
        ("t_flash", (280.0,)),
        ("c_flash", ()),
        ("td_unchecked", (320.0, 8000.0)),
    ]:
        call(out, fluid, name, *args)
        read_state(out, fluid, PURE_GETTERS)
        call(out, fluid, "w", 0.05)
    # 120 K lies below the lowest saturation temperature the solver reaches (p_s < 1 Pa).
    temps, pres, dens = [250.0, 280.0, 120.0], [1e5, 1e6, 1e5], [100.0, 20000.0, 5.0]
    for name, args in [
        ("vec_ps", (temps,)),
        ("vec_rhov", (temps,)),
        ("vec_rhol", (temps,)),
        ("vec_tp_rho", (temps, pres)),
        ("vec_tp_cv", (temps, pres)),
        ("vec_tp_cp", (temps, pres)),
        ("vec_tp_w", (temps, pres, 0.05)),
        ("vec_td_cv", (temps, dens)),
        ("vec_td_cp", (temps, dens)),
        ("vec_td_w", (temps, dens, 0.05)),
    ]:
        call(out, fluid, name, *args)
    read_state(out, fluid, PURE_GETTERS)
    if printed is not None:
        out.append(("printed", printed()))
    # A setter after the round trip must act on the same model: new term, old state.
    if isinstance(fluid, PcSaftYglPure):
        call(out, fluid, "set_ygl_assoc_term", 0.03, 2500.0, 0.7)
    elif isinstance(fluid, PcSaftGlyPure):
        call(out, fluid, "set_2B_assoc_term", 0.03, 2500.0, 1.0, 1.0, 1.0)
    else:
        call(out, fluid, "set_2B_assoc_term", 0.03, 2500.0)
    read_state(out, fluid, ("p", "cp"))
    return out


def probe_mix(fluid, recipe, printed):
    """Every method of a mixture; the equilibrium methods read the pure-component cache."""
    out = []
    read_state(out, fluid, MIX_GETTERS)
    for name, args in [
        ("calc_density", (250.0, 1e5, 1e-8)),
        ("calc_lnphi", (250.0, 0.005)),
        ("rho_max", (250.0,)),
        ("tx_flash", (recipe.temp, 0.3)),
        ("ty_flash", (recipe.temp, 0.3)),
        ("tpz_flash", (recipe.temp, recipe.pres)),
        ("tpz_with_initialization", (recipe.temp, recipe.pres, 0.3, 0.7)),
        ("t2pxy_phase_diagram", (recipe.diagram_temp,)),
    ]:
        call(out, fluid, name, *args)
    if not isinstance(fluid, SPcSaftMix2):
        for name in ("B", "C", "D"):
            call(out, fluid, name, 300.0)
    if printed is not None:
        call(out, fluid, "print_derivatives")
        out.append(("printed", printed()))
    for name, args in [("tp_flash", (250.0, 1e5)), ("tp_flash", (250.0, 5e6)), ("td_unchecked", (300.0, 3000.0))]:
        call(out, fluid, name, *args)
        read_state(out, fluid, MIX_GETTERS)
    if isinstance(fluid, PcSaftGlyMix2):
        call(out, fluid, "set_kij", -0.01)
        read_state(out, fluid, ("p", "h_res"))
        call(out, fluid, "tx_flash", recipe.temp, 0.5)
    return out


def probe(fluid, recipe, printed=None):
    if isinstance(fluid, PURE_CLASSES):
        return probe_pure(fluid, recipe, printed)
    return probe_mix(fluid, recipe, printed)


def round_trips():
    return {
        "pickle": lambda f: pickle.loads(pickle.dumps(f, protocol=pickle.HIGHEST_PROTOCOL)),
        "copy": copy.copy,
        "deepcopy": copy.deepcopy,
    }


def assert_same_fluid(original, clones, recipe, capfd):
    """Every clone answers every method exactly as the original does."""
    capfd.readouterr()

    def printed():
        return capfd.readouterr().out

    for how, clone in clones.items():
        assert type(clone) is type(original), how
        assert clone is not original, how
        assert repr(clone) == repr(original), how
        assert bits(clone.__reduce__()[1:]) == bits(original.__reduce__()[1:]), how
    expected = probe(original, recipe, printed)
    for how, clone in clones.items():
        assert probe(clone, recipe, printed) == expected, how


def _cases():
    # Every fluid in the richest states (saturated densities stored under a single-phase
    # state; the pure-component cache filled), and every state on fluids with many terms.
    pairs = {}
    for recipes, states, rich_states, rich_recipes in (
        (PURE_RECIPES, PURE_STATES, ("fresh", "t_flash-then-tp_flash"), ("Pure-2B-DD-cp0", "Ygl-b-cp0")),
        (MIX_RECIPES, MIX_STATES, ("fresh", "bubble"), ("Mix2-2B-QQ", "GlyMix2-2B-factors-kij")),
    ):
        for name in recipes:
            for state_name in rich_states:
                pairs[name, state_name] = (recipes[name], states[state_name])
        for name in rich_recipes:
            for state_name in states:
                pairs[name, state_name] = (recipes[name], states[state_name])
    return [pytest.param(*value, id=f"{name}-{state}") for (name, state), value in pairs.items()]


CASES = _cases()


@pytest.mark.parametrize("recipe, state", CASES)
def test_round_trips_give_identical_results(recipe, state, capfd):
    original = recipe.build()
    settle(original, recipe, state)
    clones = {how: round_trip(original) for how, round_trip in round_trips().items()}
    assert_same_fluid(original, clones, recipe, capfd)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_every_pickle_protocol(protocol, capfd):
    recipe = MIX_RECIPES["GlyMix2-2B-factors-kij"]
    original = recipe.build()
    settle(original, recipe, MIX_STATES["bubble"])
    clone = pickle.loads(pickle.dumps(original, protocol=protocol))
    assert_same_fluid(original, {f"protocol {protocol}": clone}, recipe, capfd)


@pytest.mark.parametrize("cls", [PcSaftMix2, PcSaftGlyMix2])
@pytest.mark.parametrize("how", ["pickle", "copy", "deepcopy"])
def test_association_setter_after_a_bubble_point_refreshes_the_pure_component_data(cls, how):
    # The first bubble point stores the critical data of the pure components; switching
    # association on afterwards changes the pure models, so the data are computed again. The
    # original, its clone and a mixture built with association first all agree to the last bit.
    extra = (1.0, 1.0, 1.0) if cls is PcSaftGlyMix2 else ()

    def with_assoc(fluid):
        fluid.set_2B_assoc_term(1, 0.02, 600.0, *extra)
        return fluid

    original = cls(*METHANE_ETHANE, 0.0)
    original.tx_flash(198.15, 0.5)
    with_assoc(original)
    clone = round_trips()[how](original)
    fresh = with_assoc(cls(*METHANE_ETHANE, 0.0))
    for method in ("tx_flash", "ty_flash"):
        expected = getattr(fresh, method)(198.15, 0.5)
        assert bits(getattr(original, method)(198.15, 0.5)) == bits(expected)
        assert bits(getattr(clone, method)(198.15, 0.5)) == bits(expected)


def test_copies_are_independent():
    original = PcSaftMix2(*CO2_METHANOL, 0.0)
    original.tp_flash(250.0, 1e5)
    before = bits(original.__reduce__())
    for clone in (copy.copy(original), copy.deepcopy(original), pickle.loads(pickle.dumps(original))):
        clone.set_2B_assoc_term(1, *METHANOL_ASSOC)
        clone.set_polar_term([4.4, 0.0], [4, 0])
        clone.tp_flash(300.0, 5e6)
        clone.tx_flash(298.15, 0.5)
        assert bits(original.__reduce__()) == before


def test_unpickling_in_another_process(tmp_path):
    recipe = MIX_RECIPES["GlyMix2-2B-factors-kij"]
    original = recipe.build()
    settle(original, recipe, MIX_STATES["bubble"])
    payload = pickle.dumps((original, recipe.temp, recipe.pres, recipe.diagram_temp))
    script = (
        "import pickle, sys\n"
        "from test_pickle import Recipe, probe\n"
        "fluid, temp, pres, diagram_temp = pickle.loads(sys.stdin.buffer.read())\n"
        "result = probe(fluid, Recipe(type(fluid), (), temp=temp, pres=pres, diagram_temp=diagram_temp))\n"
        "open(sys.argv[1], 'w').write(repr(result))\n"
    )
    out_file = tmp_path / "probe.txt"
    subprocess.run(
        [sys.executable, "-c", script, str(out_file)],
        input=payload,
        cwd=os.path.dirname(os.path.abspath(__file__)),
        check=True,
        capture_output=True,
    )
    assert out_file.read_text() == repr(probe(original, recipe))


def _state(fluid):
    return list(fluid.__reduce__()[2])


def _set(index, value):
    def change(state):
        state[index] = value
        return state

    return change


# Each malformed state is derived from a fluid with other terms and another settled state
# than the target, so a state that were half applied before being refused would show.
PURE_DONOR = PURE_RECIPES["Pure-2B-DD-cp0"]
GLY_DONOR = PURE_RECIPES["Gly-2B-factors-cp0"]
YGL_DONOR = PURE_RECIPES["Ygl-b-cp0"]
MIX_DONOR = MIX_RECIPES["Mix2-2B-QQ"]
GLYMIX_DONOR = MIX_RECIPES["GlyMix2-3B-DD"]
SMIX_DONOR = MIX_RECIPES["SMix2"]
PURE_SIZE = len(PcSaftPure(*SO2).__reduce__()[2])


def _as(cls):
    """Relabels a state as one of `cls`: its first number names the class that saved it."""

    def relabel(state):
        state[0] = _state(cls(*(SO2 if cls in PURE_CLASSES else (*METHANE_ETHANE, 0.0))))[0]
        return state

    return relabel


def _in_pure(component, index, value):
    """Changes one number of an embedded pure model's state."""

    def change(state):
        state[len(state) - (2 - component) * PURE_SIZE + index] = value
        return state

    return change

MALFORMED = {
    "Pure-short": (PcSaftPure, PURE_DONOR, lambda s: s[:-1]),
    "Pure-long": (PcSaftPure, PURE_DONOR, lambda s: s + [0.0]),
    "Pure-empty": (PcSaftPure, PURE_DONOR, lambda s: []),
    "Pure-version": (PcSaftPure, PURE_DONOR, _set(0, 3.0)),
    # Only PcSaftGlyPure scales the contact value, and only with association switched on.
    "Pure-contact-factor": (PcSaftPure, PURE_DONOR, _set(5, 0.9)),
    # Read as the older layout, the factors 1, 1, 1 are coefficients no PcSaftPure has.
    "Pure-older-layout": (PcSaftPure, PURE_DONOR, _set(0, 1.0)),
    "Ygl-contact-factor": (PcSaftYglPure, YGL_DONOR, _set(4, 1.1)),
    "Gly-contact-without-assoc": (PcSaftGlyPure, GLY_DONOR, _set(1, -1.0)),
    "Pure-scheme": (PcSaftPure, PURE_DONOR, _set(1, 7.0)),
    "Pure-polar-type": (PcSaftPure, PURE_DONOR, _set(8, 3.0)),
    "Gly-scheme": (PcSaftGlyPure, GLY_DONOR, _set(1, 4.0)),
    "Gly-version": (PcSaftGlyPure, GLY_DONOR, _set(0, float("nan"))),
    "Ygl-plain-scheme": (PcSaftYglPure, YGL_DONOR, _set(1, 1.0)),
    "Ygl-polar": (PcSaftYglPure, YGL_DONOR, _set(8, 2.0)),
    "Ygl-from-Pure": (PcSaftYglPure, PURE_DONOR, lambda s: s),
    "Mix2-short": (PcSaftMix2, MIX_DONOR, lambda s: s[:-1]),
    "Mix2-assoc-component": (PcSaftMix2, MIX_DONOR, _set(3, 2.0)),
    "Mix2-assoc-scheme": (PcSaftMix2, MIX_DONOR, _set(4, 4.0)),
    "Mix2-polar-type": (PcSaftMix2, MIX_DONOR, _set(13, float("nan"))),
    # The mixture part is valid and applied first; the embedded pure model's is not.
    "Mix2-pure-model": (PcSaftMix2, MIX_DONOR, lambda s: s[:-PURE_SIZE] + _set(1, 9.0)(s[-PURE_SIZE:])),
    "GlyMix2-version": (PcSaftGlyMix2, GLYMIX_DONOR, _set(0, 0.0)),
    # A mixture state of the older layout does not say which of the three models saved it.
    "Mix2-older-layout": (PcSaftMix2, MIX_DONOR, _set(0, 1.0)),
    "GlyMix2-pure-model": (PcSaftGlyMix2, GLYMIX_DONOR, lambda s: s[:-PURE_SIZE] + _set(8, 3.0)(s[-PURE_SIZE:])),
    "SMix2-assoc": (SPcSaftMix2, SMIX_DONOR, _set(2, 1.0)),
    "SMix2-polar": (SPcSaftMix2, SMIX_DONOR, _set(10, 1.0)),
    "SMix2-from-Mix2": (SPcSaftMix2, MIX_DONOR, lambda s: s),
    # States of another class are refused by their label, and by their content when relabelled:
    # the Gly factors of the contact value (c0 = 1.05 here) are out of reach of PcSaftPure's
    # setters, as a changed kij is for PcSaftMix2.
    "Pure-from-Gly": (PcSaftPure, GLY_DONOR, lambda s: s),
    "Pure-from-Gly-relabelled": (PcSaftPure, GLY_DONOR, _as(PcSaftPure)),
    "Gly-from-Pure": (PcSaftGlyPure, PURE_DONOR, lambda s: s),
    "GlyMix2-from-Mix2": (PcSaftGlyMix2, MIX_DONOR, lambda s: s),
    "Mix2-from-GlyMix2-relabelled": (PcSaftMix2, GLYMIX_DONOR, _as(PcSaftMix2)),
    "Mix2-kij": (PcSaftMix2, MIX_DONOR, _set(1, 0.1)),
    "SMix2-kij": (SPcSaftMix2, SMIX_DONOR, _set(1, float("nan"))),
    "Mix2-contact-factor": (PcSaftMix2, MIX_DONOR, _set(7, 1.2)),
    "Mix2-polar-type-fraction": (PcSaftMix2, MIX_DONOR, _set(13, 2.5)),
    "Mix2-polar-type-huge": (PcSaftMix2, MIX_DONOR, _set(14, 2.0**31)),
    "Mix2-two-phase": (PcSaftMix2, MIX_DONOR, _set(24, 0.0)),
    "Mix2-assoc-flag": (PcSaftMix2, MIX_DONOR, _set(2, 0.5)),
    "Mix2-critical-data-without-flag": (PcSaftMix2, MIX_DONOR, _set(16, 300.0)),
    "Mix2-pure-assoc-differs": (PcSaftMix2, MIX_DONOR, _in_pure(1, 2, 0.02)),
    "Mix2-pure-assoc-without-mixture-assoc": (SPcSaftMix2, SMIX_DONOR, _in_pure(0, 1, 1.0)),
    "Mix2-pure-polar-differs": (PcSaftMix2, MIX_DONOR, _in_pure(0, 9, 2.0)),
    "Mix2-pure-ideal-gas": (PcSaftMix2, MIX_DONOR, _in_pure(0, 10, 3.0)),
    "Pure-assoc-numbers-without-assoc": (PcSaftPure, PURE_DONOR, _set(1, -1.0)),
    "Pure-moment-without-type": (PcSaftPure, PURE_DONOR, _set(8, 0.0)),
    "Pure-phase-flag": (PcSaftPure, PURE_DONOR, _set(19, 0.5)),
    "Ygl-b-on-plain": (PcSaftPure, PURE_DONOR, _set(7, 0.5)),
    # Densities and temperatures no settling operation stores. td_unchecked stores any
    # temperature and dens * 6.02214076e-7 for any double dens, so NaN, infinities, zero and
    # negative values are states; a finite density beyond that range is none.
    "Pure-density-out-of-range": (PcSaftPure, PURE_DONOR, _set(16, 1e308)),
    "Mix2-density-out-of-range": (PcSaftMix2, MIX_DONOR, _set(23, -1e308)),
    # Saturated densities come only from t_flash: both zero, or a finite non-zero pair.
    "Pure-saturated-nan": (PcSaftPure, PURE_DONOR, _set(17, float("nan"))),
    "Pure-saturated-inf": (PcSaftPure, PURE_DONOR, _set(18, float("inf"))),
    "Pure-saturated-one-zero": (PcSaftPure, PURE_DONOR, lambda s: _set(17, 0.0)(_set(18, 0.02)(s))),
    "Pure-two-phase-never-saturated": (PcSaftPure, PURE_DONOR, _set(19, 0.0)),
    "Pure-two-phase-nan-temperature": (
        PcSaftPure, PURE_DONOR, lambda s: _set(15, float("nan"))(_set(17, 1e-4)(_set(18, 0.01)(_set(19, 0.0)(s))))),
    "Pure-two-phase-negative-temperature": (
        PcSaftPure, PURE_DONOR, lambda s: _set(15, -300.0)(_set(17, 1e-4)(_set(18, 0.01)(_set(19, 0.0)(s))))),
    # The embedded pure models are settled only by c_flash and t_flash: a finite non-zero
    # temperature and density at a finite pressure scale.
    **{
        f"Mix2-pure-{what}-{value}": (PcSaftMix2, MIX_DONOR, _in_pure(component, index, value))
        for component, what, index in ((0, "temperature", 15), (1, "density", 16))
        for value in (float("nan"), float("inf"), -float("inf"), 0.0, 1e308)
    },
    "Mix2-pure-saturated-nan": (PcSaftMix2, MIX_DONOR, _in_pure(0, 17, float("nan"))),
}


def _target(cls):
    recipe = {
        PcSaftPure: PURE_RECIPES["Pure"],
        PcSaftGlyPure: PURE_RECIPES["Gly-4C"],
        PcSaftYglPure: PURE_RECIPES["Ygl"],
        PcSaftMix2: MIX_RECIPES["Mix2"],
        PcSaftGlyMix2: MIX_RECIPES["GlyMix2-2B-factors-kij"],
        SPcSaftMix2: MIX_RECIPES["SMix2"],
    }[cls]
    fluid = recipe.build()
    settle(fluid, recipe, [("tp_flash", (260.0, 2e5))])
    return fluid, recipe


@pytest.mark.parametrize("cls, donor, corrupt", MALFORMED.values(), ids=MALFORMED.keys())
def test_malformed_state_is_refused_and_changes_nothing(cls, donor, corrupt, capfd):
    target, recipe = _target(cls)
    reference, _ = _target(cls)
    donor_fluid = donor.build()
    settle(donor_fluid, donor, [("td_unchecked", (333.0, 1234.0))])
    state = corrupt(_state(donor_fluid))
    with pytest.raises(ValueError, match=cls.__name__):
        target.__setstate__(state)
    assert_same_fluid(reference, {"refused": target}, recipe, capfd)


NAN = float("nan")


@pytest.mark.parametrize(
    "tc, pc, slope", [(NAN, NAN, NAN), (-1.0, -1.0, -1.0), (0.0, 0.0, 0.0), (1e308, float("inf"), -1e308)]
)
@pytest.mark.parametrize("cls", [PcSaftMix2, SPcSaftMix2])
def test_critical_data_in_a_state_of_an_earlier_build_are_not_taken(cls, tc, pc, slope):
    # Earlier builds stored the pure-component critical data at 15..21 (flag, Tc, pc, slope per
    # component). Such a state still loads; the numbers are found again, whatever it holds.
    args = (*METHANE_ETHANE, 0.0)
    fresh = cls(*args)
    state = _state(fresh)
    assert state[15:22] == [0.0] * 7
    state[15:22] = [1.0, tc, tc, pc, pc, slope, slope]
    loaded = cls(*args)
    loaded.__setstate__(state)
    assert _state(loaded) == _state(fresh)
    assert bits(loaded.tx_flash(198.15, 0.5)) == bits(fresh.tx_flash(198.15, 0.5))
    assert bits(loaded.t2pxy_phase_diagram(250.0)) == bits(fresh.t2pxy_phase_diagram(250.0))
    assert bits(loaded.__reduce__()) == bits(fresh.__reduce__())


@pytest.mark.parametrize(
    "recipe",
    [
        Recipe(PcSaftPure, SO2, [("set_3B_assoc_term", (NAN, NAN)), ("set_DD_polar_term", (NAN,))]),
        Recipe(PcSaftGlyPure, SO2, [("set_1_assoc_term", (NAN, 2000.0, NAN, -0.0, 1e300))]),
        Recipe(PcSaftYglPure, SO2, [("set_ygl_assoc_term", (0.02, NAN, -7.0)), ("set_aly_lee_cp0", (NAN,) * 5)]),
        Recipe(PcSaftMix2, (*METHANE_ETHANE, NAN), [("set_4C_assoc_term", (7, NAN, NAN)),
                                                   ("set_polar_term", ([NAN, 1.0], [-5, 2**31 - 1]))]),
        Recipe(PcSaftGlyMix2, (*CO2_METHANOL, 0.0), [("set_2B_assoc_term", (1, 0.03, 2500.0, NAN, 2.0, -1.0)),
                                                    ("set_polar_term", ([3.0, NAN], [4, 2])), ("set_kij", (NAN,))]),
        Recipe(SPcSaftMix2, (*METHANE_ETHANE, -0.0)),
    ],
    ids=lambda r: r.cls.__name__,
)
def test_states_made_from_unusual_setter_arguments_load_back(recipe):
    # The checks refuse what the methods cannot produce, never what they can: NaN arguments,
    # odd multipole types, factors far from 1, a negative zero kij.
    original = recipe.build()
    state = original.__reduce__()[2]
    clone = recipe.cls(*recipe.args)
    clone.__setstate__(state)
    assert bits(clone.__reduce__()) == bits(original.__reduce__())
    assert repr(clone) == repr(original)


def test_embedded_models_after_a_refused_critical_point_load_back():
    # With m < 0 the critical-point walk of component 1 ends at a negative density, which is no
    # critical point: the first equilibrium call fails there and leaves the embedded model as it
    # was, and the state loads back.
    args = ([0.5, 0.5], [-1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)
    original = PcSaftMix2(*args)
    with pytest.raises(BaseException) as info:
        original.tx_flash(198.15, 0.5)
    assert type(info.value).__name__ == "InternalFault"
    assert "critical point of component 1" in str(info.value)
    state = _state(original)
    assert state[25 + 16] == 1.0
    clone = PcSaftMix2(*args)
    clone.__setstate__(state)
    assert bits(clone.__reduce__()) == bits(original.__reduce__())


@pytest.mark.parametrize(
    "state", [5, None, "1.0, 2.0", [1.0, "x"], {"a": 1.0}], ids=["int", "None", "str", "str-item", "dict"]
)
@pytest.mark.parametrize("cls", [PcSaftGlyPure, PcSaftGlyMix2])
def test_state_that_is_not_a_float_sequence_is_a_type_error(cls, state, capfd):
    target, recipe = _target(cls)
    reference, _ = _target(cls)
    with pytest.raises(TypeError, match="argument 'state'"):
        target.__setstate__(state)
    assert_same_fluid(reference, {"refused": target}, recipe, capfd)


@pytest.mark.parametrize(
    "recipe, parts",
    [
        (PURE_RECIPES["Pure"], ["PcSaftPure(m=2.8611, sigma=2.6826, epsilon=205.35)"]),
        (PURE_RECIPES["Pure-1"], ["m=1.5255", "1 association", "kappa_AB=0.035176", "epsilon_AB=2899.5"]),
        (PURE_RECIPES["Pure-4C-then-3B"], ["3B association", "kappa_AB=0.03", "epsilon_AB=2400"]),
        (PURE_RECIPES["Pure-2B-DD-cp0"], ["2B association", "dipole u=1.7 D"]),
        (PURE_RECIPES["Pure-QQ"], ["PcSaftPure(m=1.5131, sigma=3.1869, epsilon=163.33)", "quadrupole Q=4.4"]),
        (PURE_RECIPES["Gly-2B-factors-cp0"], ["PcSaftGlyPure(", "2B association", "c0=1.05, c1=0.95, c2=1.1)"]),
        (PURE_RECIPES["Ygl-b-cp0"], ["PcSaftYglPure(", "b_assoc=0.4", "kappa_AB=0.035176"]),
        (MIX_RECIPES["Mix2"], ["PcSaftMix2(x=[0.5, 0.5], m=[1, 1.6069], sigma=[3.7039, 3.5206]", "kij=0.02"]),
        (MIX_RECIPES["Mix2-2B-QQ"], ["2B association of component 2", "polar term p=[4.4, 0] n=[4, 0]"]),
        (MIX_RECIPES["Mix2-3B-component1"], ["3B association of component 1"]),
        (MIX_RECIPES["GlyMix2-2B-factors-kij"], ["PcSaftGlyMix2(", "kij=0.03", "c0=1.05, c1=0.95, c2=1.1"]),
        (MIX_RECIPES["GlyMix2-cross-kij"], ["kij=0)", "n=[4, 2]"]),
        (MIX_RECIPES["SMix2"], ["SPcSaftMix2(x=[0.5, 0.5]", "epsilon=[150.03, 191.42], kij=0.02)"]),
    ],
    ids=lambda v: v if isinstance(v, str) else None,
)
def test_repr_shows_parameters_and_terms(recipe, parts):
    text = repr(recipe.build())
    for part in parts:
        assert part in text


GLY_FACTORS = [(1.05, 0.95, 1.1), (1.0, 1.0, 1.0), (0.9, 1.1, 1.0), (1.0, 0.0, 0.0), (0.001, 123.456, 0.1), (-1.5, 1 / 3, 7e-5)]


def _gly(factors, setter="set_2B_assoc_term"):
    fluid = PcSaftGlyPure(*METHANOL)
    getattr(fluid, setter)(*METHANOL_ASSOC, *factors)
    fluid.set_aly_lee_cp0(*METHANOL_CP0)
    settle(fluid, None, [("t_flash", (280.0,))])
    return fluid


def _calls_in_repr(text):
    """The constructor call and the setter keywords that a pure fluid's repr shows."""
    ctor, _, terms = text.partition(" with ")
    setter_args = dict(re.findall(r"(\w+)=([^,()]+)", terms))
    return ctor, {k: float(v) for k, v in setter_args.items()}


@pytest.mark.parametrize("factors", GLY_FACTORS, ids=str)
@pytest.mark.parametrize("setter", ["set_1_assoc_term", "set_3B_assoc_term"])
def test_gly_repr_reads_back_as_the_calls_that_built_the_fluid(factors, setter):
    original = _gly(factors, setter)
    ctor, kwargs = _calls_in_repr(repr(original))
    assert (kwargs["c0"], kwargs["c1"], kwargs["c2"]) == factors
    rebuilt = eval(ctor, {"PcSaftGlyPure": PcSaftGlyPure})
    getattr(rebuilt, setter)(**kwargs)
    assert repr(rebuilt) == repr(original)
    assert bits(rebuilt.calc_lnphi(280.0, 0.01)) == bits(original.calc_lnphi(280.0, 0.01))


@pytest.mark.parametrize("factors", GLY_FACTORS, ids=str)
def test_state_of_the_older_layout_still_loads(factors, capfd):
    # The older layout held the contact value as c0, a1 = 1.5 c1 - 2 c0, a2 = c0 - 1.5 c1 + 0.5 c2.
    # The model comes back exactly; the factors for repr are recovered from a1 and a2.
    c0, c1, c2 = factors
    original = _gly(factors)
    older = _state(original)
    older[0], older[5], older[6] = 1.0, 1.5 * c1 - 2.0 * c0, c0 - 1.5 * c1 + 0.5 * c2
    loaded = PcSaftGlyPure(*METHANOL)
    loaded.__setstate__(older)
    assert_same_fluid(original, {"older layout": loaded}, PURE_RECIPES["Gly-2B-factors-cp0"], capfd)


def test_repr_and_pickle_while_the_fluid_is_in_use():
    fluid = PcSaftPure(*SO2)
    seen = {}

    class Temperature:
        def __float__(self):
            seen["repr"] = repr(fluid)
            try:
                pickle.dumps(fluid)
            except RuntimeError as exc:
                seen["pickle"] = str(exc)
            return 300.0

    fluid.tp_flash(Temperature(), 1e5)
    assert seen == {"repr": "<PcSaftPure object (in use)>", "pickle": "Already mutably borrowed"}
    assert fluid.T() == 300.0
    assert repr(fluid) == "PcSaftPure(m=2.8611, sigma=2.6826, epsilon=205.35)"


def test_module_classes_are_found_by_pickle():
    # pickle stores classes by module and name; both must lead back to the class itself.
    for name in ("PcSaftPure", "PcSaftGlyPure", "PcSaftYglPure", "PcSaftMix2", "PcSaftGlyMix2", "SPcSaftMix2"):
        cls = getattr(quorvanel, name)
        assert (cls.__module__, cls.__qualname__) == ("quorvanel", name)
