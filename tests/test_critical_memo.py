"""Critical points are found once per set of parameters and process.

c_flash walks for milliseconds, and a mixture's first equilibrium call walks for both
components. Where the walk ends depends on the pure model's parameters alone, so it is kept
process-wide: a new object with the parameters of an earlier one gets the walk's numbers at
once. Kept numbers must be exactly what the walk gives (compared here with a fresh process,
where nothing is kept yet), and never the numbers of other parameters.

The memo lives as long as the process, so every test here builds fluids with parameters no
other test uses (`unseen`), or it would time nothing and compare a memo with itself.
"""

from __future__ import annotations

import itertools
import json
import math
import subprocess
import sys
import textwrap
import threading

import pytest

import quorvanel as qv

_fresh = itertools.count(1)


def unseen(params):
    """(m, sigma, epsilon) with epsilon moved by a few parts in 1e9: parameters this process
    has not seen, and whose walk ends elsewhere."""
    m, sigma, epsilon = params
    return (m, sigma, epsilon * (1.0 + 3e-9 * next(_fresh)))


SO2 = (2.8611, 2.6826, 205.35)
METHANOL = (1.5255, 3.23, 188.9)
ACETONE = (2.7447, 3.2742, 232.99)
ISOBUTANE = (2.2616, 3.7574, 216.53)
BUTANE = (2.3316, 3.7086, 222.88)

# (class, setter calls): every kind of term each pure class has.
PURE_KINDS = {
    "plain": ("PcSaftPure", []),
    "2B": ("PcSaftPure", [("set_2B_assoc_term", (0.035176, 2899.5))]),
    "4C-DD": ("PcSaftPure", [("set_4C_assoc_term", (0.035176, 2899.5)), ("set_DD_polar_term", (1.7,))]),
    "QQ": ("PcSaftPure", [("set_QQ_polar_term", (2.0,))]),
    "gly-3B": ("PcSaftGlyPure", [("set_3B_assoc_term", (0.035176, 2899.5, 1.05, 0.95, 1.1))]),
    "ygl": ("PcSaftYglPure", [("set_ygl_assoc_term", (0.035176, 2899.5, 0.4))]),
}


def build(cls, params, calls):
    fluid = getattr(qv, cls)(*params)
    for name, args in calls:
        getattr(fluid, name)(*args)
    return fluid


def critical_point(fluid):
    """c_flash's outcome as exact text: the state it settles, or its failure."""
    try:
        fluid.c_flash()
    except RuntimeError as exc:
        return str(exc)
    return [fluid.T().hex(), fluid.rho().hex(), fluid.p().hex()]


IN_A_NEW_PROCESS = textwrap.dedent(
    """
    import json, sys
    import quorvanel as qv
    sys.path.insert(0, sys.argv[2])
    from test_critical_memo import build, critical_point, bubble_point
    out = []
    for case in json.loads(sys.argv[1]):
        if case[0] == "pure":
            out.append(critical_point(build(*case[1:])))
        else:
            out.append(bubble_point(*case[1:]))
    print(json.dumps(out))
    """
)


def in_a_new_process(cases):
    """What a process that has kept nothing yet computes for `cases`, in order."""
    import os

    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run([sys.executable, "-c", IN_A_NEW_PROCESS, json.dumps(cases), here],
                          check=True, capture_output=True, text=True)
    return json.loads(done.stdout)


def bubble_point(cls, one, two, temp, x):
    """A mixture's first bubble point and the state it leaves (the embedded pure models'
    included), as exact text."""
    mix = getattr(qv, cls)([0.5, 0.5], [one[0], two[0]], [one[1], two[1]], [one[2], two[2]], 0.0)
    try:
        p, y = mix.tx_flash(temp, x)
        result = [p.hex(), y.hex()]
    except RuntimeError as exc:
        result = str(exc)
    return [result, [v.hex() for v in mix.__reduce__()[2]]]


BASES = {"SO2": SO2, "methanol": METHANOL, "acetone": ACETONE}
# Each (base, kind) with parameters of its own, and what a new process computes for them.
PURE_CASES = {(b, k): ["pure", PURE_KINDS[k][0], unseen(BASES[b]), PURE_KINDS[k][1]] for b in BASES for k in PURE_KINDS}


@pytest.fixture(scope="module")
def walked_in_a_new_process():
    return dict(zip(PURE_CASES, in_a_new_process(list(PURE_CASES.values()))))


@pytest.mark.parametrize("kind", PURE_KINDS)
@pytest.mark.parametrize("base", BASES)
def test_a_new_object_settles_exactly_where_the_walk_does(kind, base, walked_in_a_new_process):
    _, cls, params, calls = PURE_CASES[base, kind]
    walked = build(cls, params, calls)
    first = critical_point(walked)
    second = critical_point(build(cls, params, calls))
    assert second == first == walked_in_a_new_process[base, kind]
    # The whole pickled state too: the walk settles nothing else.
    again = build(cls, params, calls)
    again.c_flash()
    assert again.__reduce__() == walked.__reduce__()


def _variants(params):
    """Fluids that differ from the first in one number or term each."""
    m, sigma, epsilon = params
    eps_ab = (0.035176, 2899.5)
    return [
        ("PcSaftPure", (m, sigma, epsilon), [("set_2B_assoc_term", eps_ab)]),
        ("PcSaftPure", (m * (1 + 1e-9), sigma, epsilon), [("set_2B_assoc_term", eps_ab)]),
        ("PcSaftPure", (m, sigma * (1 + 1e-9), epsilon), [("set_2B_assoc_term", eps_ab)]),
        ("PcSaftPure", (m, sigma, epsilon * (1 + 1e-9)), [("set_2B_assoc_term", eps_ab)]),
        ("PcSaftPure", (m, sigma, epsilon), [("set_3B_assoc_term", eps_ab)]),
        ("PcSaftPure", (m, sigma, epsilon), [("set_2B_assoc_term", (0.035176 * (1 + 1e-9), 2899.5))]),
        ("PcSaftPure", (m, sigma, epsilon), [("set_2B_assoc_term", (0.035176, 2899.5 * (1 + 1e-9)))]),
        ("PcSaftPure", (m, sigma, epsilon), [("set_2B_assoc_term", eps_ab), ("set_DD_polar_term", (1.0,))]),
        ("PcSaftPure", (m, sigma, epsilon), [("set_2B_assoc_term", eps_ab), ("set_QQ_polar_term", (1.0,))]),
        ("PcSaftGlyPure", (m, sigma, epsilon), [("set_2B_assoc_term", (*eps_ab, 1.0, 1.0, 1.0))]),
        ("PcSaftGlyPure", (m, sigma, epsilon), [("set_2B_assoc_term", (*eps_ab, 1.0, 1.0, 1.2))]),
        ("PcSaftGlyPure", (m, sigma, epsilon), [("set_2B_assoc_term", (*eps_ab, 1.0, 1.2, 1.0))]),
        ("PcSaftYglPure", (m, sigma, epsilon), [("set_ygl_assoc_term", (*eps_ab, 0.0))]),
        ("PcSaftYglPure", (m, sigma, epsilon), [("set_ygl_assoc_term", (*eps_ab, 0.5))]),
    ]


def test_every_parameter_and_term_is_part_of_the_key():
    # Each variant walked here after all the others, and in a new process in the opposite
    # order: a variant given another's numbers would differ between the two.
    cases = [["pure", *v] for v in _variants(unseen(METHANOL))]
    here = [critical_point(build(*c[1:])) for c in cases]
    assert in_a_new_process(cases[::-1])[::-1] == here
    # The plain PcSaftGlyPure 2B with factors 1 is the same model as PcSaftPure 2B (and
    # Ygl with b = 0 as well); every other variant ends somewhere else.
    distinct = {json.dumps(r) for r in here}
    assert len(distinct) >= len(here) - 2


def test_a_failing_walk_fails_again_for_a_new_object():
    # A NaN parameter makes every update NaN: the walk fails at once, and so does the next.
    params = (1.0, math.nan, 150.0)
    assert critical_point(qv.PcSaftPure(*params)) == "c_flash diverge"
    assert critical_point(qv.PcSaftPure(*params)) == "c_flash diverge"
    broken = ([0.5, 0.5], [1.0, 1.6], [math.nan, 3.5], [150.0, 191.0], 0.0)
    faults = []
    for _ in range(2):
        with pytest.raises(BaseException) as info:
            qv.PcSaftMix2(*broken).tx_flash(300.0, 0.5)
        faults.append((type(info.value).__name__, str(info.value)))
    assert faults[0] == faults[1] == ("InternalFault", "the critical point of component 1 was not found "
                                                       "(c_flash of its pure model failed)")


@pytest.mark.parametrize("cls", ["PcSaftMix2", "PcSaftGlyMix2", "SPcSaftMix2"])
def test_a_new_mixture_gets_its_first_bubble_point_and_state_exactly_as_the_walks_give_them(cls):
    one, two = unseen(ISOBUTANE), unseen(BUTANE)
    first = bubble_point(cls, one, two, 300.0, 0.4)
    assert first[0] != "tx_flash diverge"
    assert bubble_point(cls, one, two, 300.0, 0.4) == first
    # The components in the other order are other mixtures with the same pure models.
    swapped = bubble_point(cls, two, one, 300.0, 0.6)
    assert in_a_new_process([["mix", cls, one, two, 300.0, 0.4], ["mix", cls, two, one, 300.0, 0.6]]) == [
        first, swapped]


def test_the_memo_gives_way_to_new_parameters_and_stays_exact():
    # More fluids than the table holds (1024 per pure model), then the first ones again: they
    # were pushed out and are walked again, to the same numbers.
    base = unseen((1.0, 3.7039, 150.03))
    fluids = [(base[0], base[1], base[2] * (1.0 + 1e-7 * k)) for k in range(1100)]
    first = [critical_point(qv.PcSaftPure(*p)) for p in fluids[:20]]
    for p in fluids[20:]:
        qv.PcSaftPure(*p).c_flash()
    assert [critical_point(qv.PcSaftPure(*p)) for p in fluids[:20]] == first


def test_threads_walking_the_same_parameters_agree():
    params = unseen(SO2)
    results = []

    def work():
        results.append(critical_point(qv.PcSaftPure(*params)))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 8 and all(r == results[0] for r in results)
    assert in_a_new_process([["pure", "PcSaftPure", params, []]]) == [results[0]]
