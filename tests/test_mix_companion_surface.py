"""quorvanel_mix: the Python surface. Bad input refused naming the argument, pickling, the batch
forms (the same numbers as one call per state, on any number of threads), mixtures by name."""

from __future__ import annotations

import copy
import math
import pickle
import types

import numpy as np
import pytest

import quorvanel_mix as qm
import quorvanel_params as qp
from quorvanel_mix import _names

ALKANES = dict(m=[1.0, 1.6069, 2.002], sigma=[3.7039, 3.5206, 3.6184], epsilon_k=[150.03, 191.42, 208.11])
X3 = [0.5, 0.3, 0.2]


@pytest.fixture(scope="module")
def alkanes() -> qm.Mixture:
    return qm.Mixture(**ALKANES)


def rich() -> qm.Mixture:
    """Every optional part: kij, two associating components with a cross pair, a dipole, a
    quadrupole, molar masses and ideal-gas heat capacities."""
    return qm.Mixture(
        m=[1.0656, 1.5255, 2.7447, 1.5131], sigma=[3.0007, 3.23, 3.2742, 3.1869],
        epsilon_k=[366.51, 188.9, 232.99, 163.33],
        kij=[[0, 0.01, 0, 0], [0.01, 0, 0, 0], [0, 0, 0, 0.02], [0, 0, 0.02, 0]],
        association=[("4C", 0.034868, 2500.7), ("2B", 0.035176, 2899.5), None, None],
        cross_association={(0, 1): (0.03, 2700.0)}, dipole=[0, 0, 2.88, 0], quadrupole=[0, 0, 0, 4.4],
        molar_mass=[0.018015, 0.032042, 0.05808, 0.04401],
        ideal_gas_cp=[(33.4, 26.8, 2610.5, 8.9, 1169.0), (39.3, 87.9, 1916.5, 53.7, 896.7),
                      (57.0, 163.0, 1607.0, 111.0, 731.5), (29.4, 34.5, 1428.0, 26.4, 588.0)],
        names=["water", "methanol", "acetone", "CO2"])


# ---- refusals ----

def replaced(**changes):
    kwargs = dict(ALKANES)
    kwargs.update(changes)
    return kwargs


CONSTRUCTOR_REFUSALS = [
    (replaced(m=[1.0, 1.6069]), "sigma"),
    (replaced(m=[1.0, float("nan"), 2.0]), "m"),
    (replaced(sigma=[3.7, -3.5, 3.6]), "sigma"),
    (replaced(epsilon_k=[150.0, 0.0, 208.0]), "epsilon_k"),
    (replaced(m=[]), "m"),
    (replaced(m=[[1.0, 2.0, 3.0]]), "m"),
    (replaced(kij=[[0, 0.1, 0], [0.2, 0, 0], [0, 0, 0]]), "kij"),
    (replaced(kij=[[0.1, 0, 0], [0, 0, 0], [0, 0, 0]]), "kij"),
    (replaced(kij=[[0, 0.1], [0.1, 0]]), "kij"),
    (replaced(kij=[[0, float("inf"), 0], [float("inf"), 0, 0], [0, 0, 0]]), "kij"),
    (replaced(association=[None, None]), "association"),
    (replaced(association=[("2C", 0.03, 2500.0), None, None]), "association"),
    (replaced(association=[("2B", -0.03, 2500.0), None, None]), "association"),
    (replaced(association=[("2B", 0.03), None, None]), "association"),
    (replaced(association=[("2B", 0.03, 2500.0), None, None], cross_association={(0, 1): (0.03, 2500.0)}),
     "cross_association"),
    (replaced(association=[("2B", 0.03, 2500.0)] * 3, cross_association={(0, 0): (0.03, 2500.0)}),
     "cross_association"),
    (replaced(association=[("2B", 0.03, 2500.0)] * 3, cross_association={(0, 5): (0.03, 2500.0)}),
     "cross_association"),
    (replaced(dipole=[1.0, 2.0]), "dipole"),
    (replaced(dipole=[-1.0, 0, 0]), "dipole"),
    (replaced(dipole=[1.0, 0, 0], quadrupole=[1.0, 0, 0]), "dipole"),
    (replaced(molar_mass=[0.016, 0.0, 0.044]), "molar_mass"),
    (replaced(ideal_gas_cp=[(1, 2, 3, 4, 5), None, (1, 2, 3, 4, 5)]), "ideal_gas_cp"),
    (replaced(ideal_gas_cp=[(1, 2, 3, 4), (1, 2, 3, 4, 5), (1, 2, 3, 4, 5)]), "ideal_gas_cp"),
    (replaced(names=["a", "b"]), "names"),
    (replaced(m=[1.0] * 32, sigma=[3.0] * 32, epsilon_k=[100.0] * 32), "m"),
]


@pytest.mark.parametrize("kwargs, argument", CONSTRUCTOR_REFUSALS)
def test_bad_parameters_are_refused_naming_the_argument(kwargs, argument):
    with pytest.raises(ValueError, match=f"^{argument}: "):
        qm.Mixture(**kwargs)


CALL_REFUSALS = [
    (lambda m: m.pressure(300.0, 1000.0, [0.5, 0.5]), "x", "expected 3 mole fractions"),
    (lambda m: m.pressure(300.0, 1000.0, [0.5, 0.6, -0.1]), "x", "non-negative"),
    (lambda m: m.pressure(300.0, 1000.0, [0.5, 0.3, float("nan")]), "x", "non-negative"),
    (lambda m: m.pressure(300.0, 1000.0, [0.5, 0.3, 0.3]), "x", "sum to 1"),
    (lambda m: m.ln_phi(-1.0, 1000.0, X3), "T", "positive"),
    (lambda m: m.ln_phi(float("inf"), 1000.0, X3), "T", "positive"),
    (lambda m: m.compressibility(300.0, -1.0, X3), "rho", "non-negative"),
    (lambda m: m.density(300.0, 0.0, X3), "p", "positive"),
    (lambda m: m.density(300.0, 1e5, X3, "gas"), "phase", "'liquid', 'vapour' or 'stable'"),
    (lambda m: m.state(300.0, x=X3, p=1e5, threads=1), None, "unexpected keyword"),
    (lambda m: m.state_batch([300.0, 310.0], rho=[1.0, 2.0, 3.0], x=X3), "T, rho and x", "do not match"),
    (lambda m: m.state_batch(300.0, rho=1.0, x=[X3, [0.2, 0.2, 0.2]]), "x", "sum to 1"),
    (lambda m: m.state_batch(300.0, rho=1.0, x=np.ones((2, 2)) / 2), "x", "shape"),
    (lambda m: m.ln_phi_derivatives_batch([300.0, -1.0], 1e5, X3), "T", "positive"),
    (lambda m: m.state_batch(300.0, rho=1.0, x=X3, threads=0), "threads", "number of threads"),
]


@pytest.mark.parametrize("call, argument, message", CALL_REFUSALS)
def test_bad_states_are_refused_naming_the_argument(alkanes, call, argument, message):
    kind = TypeError if argument is None else ValueError
    with pytest.raises(kind, match=message) as info:
        call(alkanes)
    if argument is not None:
        assert str(info.value).startswith(f"{argument}: ")


def test_fractions_within_the_tolerance_are_divided_by_their_sum(alkanes):
    x = np.array(X3)
    off = x * (1.0 + 0.5e-9)
    assert alkanes.pressure(300.0, 5000.0, off) == alkanes.pressure(300.0, 5000.0, off / off.sum())
    np.testing.assert_array_equal(alkanes.state(300.0, rho=5000.0, x=off).x, off / off.sum())


def test_state_needs_exactly_one_of_density_and_pressure(alkanes):
    for kwargs in ({}, {"rho": 1.0, "p": 1e5}):
        with pytest.raises(TypeError, match="exactly one of rho"):
            alkanes.state(300.0, x=X3, **kwargs)


# ---- values, records, pickling ----

def test_a_mixture_rebuilds_from_its_parameters_and_pickles():
    mix = rich()
    x = [0.4, 0.3, 0.2, 0.1]
    reference = mix.state(350.0, p=1e5, x=x)
    for other in (qm.Mixture(**mix.parameters), pickle.loads(pickle.dumps(mix)), copy.deepcopy(mix)):
        got = other.state(350.0, p=1e5, x=x)
        for name in ("rho", "p", "h", "s", "cp", "speed_of_sound"):
            assert getattr(got, name) == getattr(reference, name)
        np.testing.assert_array_equal(got.ln_phi, reference.ln_phi)
    assert pickle.loads(pickle.dumps(reference)).p == reference.p
    assert repr(mix) == "<Mixture of 4 components: water, methanol, acetone, CO2>"


def test_totals_are_none_without_ideal_gas_heat_capacities(alkanes):
    st = alkanes.state(300.0, rho=100.0, x=X3)
    assert (st.cv, st.cp, st.h, st.s, st.speed_of_sound) == (None, None, None, None, None)
    batch = alkanes.state_batch(300.0, rho=[100.0, 200.0], x=X3)
    assert batch.cp is None and batch.speed_of_sound is None


def test_an_ideal_gas_has_the_aly_lee_totals():
    mix = rich()
    x = np.array([0.4, 0.3, 0.2, 0.1])
    T = 298.15
    st = mix.state(T, rho=1e-6, x=x)
    R = 8.314462618
    cp0 = []
    for B, C, D, E, F in mix.parameters["ideal_gas_cp"]:
        cp0.append(B + C * (D / T / math.sinh(D / T)) ** 2 + E * (F / T / math.cosh(F / T)) ** 2)
    assert st.cp - st.cp_res == pytest.approx(float(x @ cp0), rel=1e-12)
    assert st.cv - st.cv_res == pytest.approx(float(x @ cp0) - R, rel=1e-12)
    # At T0 the ideal-gas enthalpy is the reference; the entropy that of mixing and expansion.
    assert st.h - st.h_res == pytest.approx(0.0, abs=1e-9)
    p_ig = 1e-6 * R * T
    assert st.s - st.s_res == pytest.approx(-R * float(x @ np.log(x)) - R * math.log(p_ig / 1e5), rel=1e-12)
    M = float(x @ mix.parameters["molar_mass"])
    assert st.speed_of_sound == pytest.approx(math.sqrt(st.cp / st.cv * R * T / M), rel=1e-7)


def test_the_stable_root_is_the_one_of_lower_gibbs_energy():
    mix = rich()
    x = [0.4, 0.3, 0.2, 0.1]
    T, p = 300.0, 1e5
    liquid, vapour = (mix.state(T, p=p, x=x, phase=ph) for ph in ("liquid", "vapour"))
    assert liquid.rho > 10 * vapour.rho
    g = [float(np.dot(x, s.ln_phi)) for s in (liquid, vapour)]
    assert mix.density(T, p, x) == (liquid.rho if g[0] <= g[1] else vapour.rho)


# ---- batches ----

def batch_cases():
    mix = rich()
    rng = np.random.default_rng(7)
    x = rng.dirichlet(np.ones(4), size=40)
    T = rng.uniform(280.0, 500.0, size=40)
    return mix, T, x


@pytest.mark.parametrize("threads", [1, 2, 3])
def test_state_batch_is_one_state_per_row(threads):
    mix, T, x = batch_cases()
    p = np.geomspace(1e4, 5e7, T.size)
    batch = mix.state_batch(T, p=p, x=x, threads=threads)
    assert len(batch) == T.size and batch.x.shape == (T.size, 4)
    for k in range(T.size):
        st = mix.state(float(T[k]), p=float(p[k]), x=x[k])
        for name in qm.State.__match_args__:
            got, want = getattr(batch, name)[k], getattr(st, name)
            np.testing.assert_array_equal(got, want, err_msg=name)


@pytest.mark.parametrize("threads", [1, 2])
def test_ln_phi_derivatives_batch_is_one_call_per_row(threads):
    mix, T, x = batch_cases()
    batch = mix.ln_phi_derivatives_batch(T, 2e6, x, phase="liquid", threads=threads)
    for k in range(0, T.size, 7):
        d = mix.ln_phi_derivatives(float(T[k]), 2e6, x[k], "liquid")
        for name in qm.FugacityDerivatives.__match_args__:
            np.testing.assert_array_equal(getattr(batch, name)[k], getattr(d, name), err_msg=name)


def test_batches_broadcast_and_density_batches_need_no_root(alkanes):
    batch = alkanes.state_batch([250.0, 300.0, 350.0], rho=100.0, x=X3)
    assert batch.p.shape == (3,) and batch.ln_phi.shape == (3, 3)
    single = alkanes.state_batch(300.0, rho=[10.0, 20.0], x=[X3, [0.2, 0.3, 0.5]])
    np.testing.assert_array_equal(single.x[1], [0.2, 0.3, 0.5])
    empty = alkanes.state_batch(np.zeros(0), rho=np.zeros(0), x=np.zeros((0, 3)))
    assert len(empty) == 0


def test_solver_error_is_a_runtime_error():
    assert issubclass(qm.SolverError, RuntimeError)


# ---- by name ----

# The records taken: the default one of each substance, except where a published kij was fitted
# with another (benzene's default is the quadrupolar record; its kij with 1-pentanol was fitted
# with the plain one).
@pytest.mark.parametrize("names, sets, kij", [
    (["methanol", "water"], [None, None], 0.0),
    (["water", "1-pentanol"], [None, None], 0.016),
    (["1-pentanol", "benzene", "water"], [None, "gross2001", None], 0.0135),
])
def test_from_names_takes_every_term_and_the_published_kij(names, sets, kij):
    mix = qm.Mixture.from_names(names)
    records = [qp.record(n, s) for n, s in zip(names, sets)]
    params = mix.parameters
    assert params["m"] == [r.m for r in records] and params["molar_mass"] == [r.molar_mass for r in records]
    assert params["kij"][0][1] == kij and params["kij"][1][0] == kij
    assert params["association"] == [None if r.association is None else
                                     (r.association.scheme, r.association.kappa_AB, r.association.epsilon_AB)
                                     for r in records]
    x = np.full(len(names), 1.0 / len(names))
    assert mix.density(320.0, 1e5, x, phase="liquid") > 10000.0


def test_from_names_uses_ideal_gas_heat_capacities_where_every_record_has_them(monkeypatch):
    coefficients = types.SimpleNamespace(B=33.4, C=26.8, D=2610.5, E=8.9, F=1169.0)
    real = _names.qp.record

    def with_cp(name, parameter_set=None):
        record = real(name, parameter_set)
        fields = {f: getattr(record, f) for f in record.__slots__ if f != "ideal_gas_cp"}
        return types.SimpleNamespace(**fields, ideal_gas_cp=coefficients)

    monkeypatch.setattr(_names.qp, "record", with_cp)
    mix = qm.Mixture.from_names(["water", "methanol"])
    assert mix.parameters["ideal_gas_cp"] == [(33.4, 26.8, 2610.5, 8.9, 1169.0)] * 2
    assert mix.state(300.0, p=1e5, x=[0.5, 0.5]).cp is not None


def test_a_named_parameter_set_is_taken_even_without_the_published_kij():
    mix = qm.Mixture.from_names(["1-pentanol", "benzene"], parameter_sets=[None, "gross2005_fit"])
    assert mix.parameters["kij"][0][1] == 0.0
    assert mix.parameters["quadrupole"][1] == qp.record("benzene", "gross2005_fit").quadrupole


def test_from_names_refuses_what_the_tables_do_not_have():
    with pytest.raises(KeyError):
        qm.Mixture.from_names(["water", "unobtainium"])
    with pytest.raises(ValueError, match="same substance"):
        qm.Mixture.from_names(["water", "water"])
    with pytest.raises(ValueError, match="parameter_sets"):
        qm.Mixture.from_names(["water", "methanol"], parameter_sets=[None])


# ---- the README ----

def test_readme_section_shows_what_the_library_gives():
    """The companion's README example runs as written, and every number in a comment after an
    expression (scalars, tuples and arrays alike) is what it gives, to the digits shown."""
    import ast
    import re
    from pathlib import Path

    text = (Path(__file__).resolve().parent.parent / "README.md").read_text(encoding="utf-8")
    section = text.split("\n## Mixtures of any number of components\n", 1)[1].split("\n## ", 1)[0]
    sources = re.findall(r"```python\n(.*?)```", section, flags=re.S)
    assert len(sources) == 2  # the model, and the phase equilibria
    number = re.compile(r"(?<![\w.])-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?(?![\w.])")
    namespace: dict[str, object] = {}
    checked = 0
    for source, statement in [(src, st) for src in sources for st in ast.parse(src).body]:
        lines = source.splitlines()
        if not isinstance(statement, ast.Expr):
            exec(compile(ast.Module([statement], []), "<readme>", "exec"), namespace)
            continue
        value = eval(compile(ast.Expression(statement.value), "<readme>", "eval"), namespace)
        values = np.asarray(value, dtype=float).ravel() if not isinstance(value, qm.State) else None
        if values is None:
            continue
        comment = lines[statement.end_lineno - 1].split("#", 1)[1]
        shown = number.findall(comment)[: values.size]
        assert len(shown) == values.size, (lines[statement.end_lineno - 1], value)
        for v, s in zip(values, shown):
            decimals = len(s.split(".")[1]) if "." in s else 0
            assert abs(v - float(s)) <= 0.5 * 10.0**-decimals * (1 + 1e-12), (s, v)
        checked += values.size
    assert checked >= 15


# ---- memory and references ----

def companion_workload():
    from test_leaks import RaisesType, swallow

    mix = rich()
    x = [0.4, 0.3, 0.2, 0.1]
    xa = np.array(x)

    def work():
        for k in range(20):
            mix.pressure(350.0, 30000.0 + k, x)
            mix.ln_phi(350.0, 30000.0 + k, xa)
            mix.state(350.0, p=1e5 + k, x=x)
            mix.ln_phi_derivatives(350.0, 1e5 + k, xa, "liquid")
            swallow(mix.pressure, 350.0, 1.0, [0.5, 0.5])
            swallow(mix.density, RaisesType(), 1e5, x)
            swallow(mix.state, 350.0, x=x)
        mix.state_batch(np.full(40, 350.0), p=1e5, x=x, threads=2)
        mix.ln_phi_derivatives_batch(np.full(40, 350.0), 1e5, x, threads=2)
        swallow(qm.Mixture, m=[1.0, -1.0], sigma=[3.0, 3.0], epsilon_k=[100.0, 100.0])
        pickle.loads(pickle.dumps(mix))

    return mix, x, work


def test_repeated_calls_do_not_grow_memory_or_reference_counts():
    import sys

    from test_leaks import HEAP, memory_in_use

    mix, x, work = companion_workload()
    for _ in range(5):
        work()
    watched = [mix, type(mix), qm.State, x]
    before = memory_in_use()  # after a collection: every instance of the round is gone
    refs = [sys.getrefcount(o) for o in watched]
    for _ in range(50):
        work()
    after = memory_in_use()
    assert after - before < (64 * 1024 if HEAP else 4 * 1024 * 1024)
    assert [sys.getrefcount(o) for o in watched] == refs


def test_zero_density_is_the_ideal_gas():
    st = rich().state(300.0, rho=0.0, x=[0.4, 0.3, 0.2, 0.1])
    assert (st.p, st.Z, st.a_res, st.h_res, st.cv_res, st.cp_res) == (0.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    np.testing.assert_array_equal(st.ln_phi, np.zeros(4))


@pytest.mark.parametrize("p", [1e-3, 10.0, 300.0])
def test_a_dilute_vapour_is_solved_to_rounding(alkanes, p):
    """The density solver stops at steps below 2^-52 in number density, which in a vapour below
    some hundred pascals leaves up to 1e-6 of the density unresolved; the companion's densities
    at a pressure are Newton-polished there, so they give their pressure back to rounding."""
    T = 300.0
    rho = alkanes.density(T, p, X3, "vapour")
    assert alkanes.pressure(T, rho, X3) == pytest.approx(p, rel=1e-14)
    assert alkanes.state(T, p=p, x=X3).rho == rho
    assert alkanes.state_batch([T, T], p=p, x=X3).rho[1] == rho


def test_the_largest_mixtures_run_their_derivatives_on_worker_threads():
    """Thirty-one components: the second derivatives keep the most derivative numbers on the
    stack, and the batch's worker threads have stacks for them."""
    n = qm.MAX_COMPONENTS
    rng = np.random.default_rng(11)
    mix = qm.Mixture(m=rng.uniform(1.0, 3.0, n), sigma=rng.uniform(3.2, 3.9, n), epsilon_k=rng.uniform(150, 300, n),
                     association=[("2B", 0.03, 2500.0) if i % 7 == 0 else None for i in range(n)],
                     dipole=[1.5 if i % 5 == 1 else 0.0 for i in range(n)])
    x = rng.dirichlet(np.ones(n), size=16)
    batch = mix.ln_phi_derivatives_batch(400.0, 1e6, x, phase="liquid", threads=3)
    single = mix.ln_phi_derivatives(400.0, 1e6, x[5], "liquid")
    np.testing.assert_array_equal(batch.d_ln_phi_dn[5], single.d_ln_phi_dn)
