"""quorvanel_mix: stability, flash, bubble and dew points of N components.

A binary with at most one associating component is the model of PcSaftMix2, so its bubble and
dew points and its flash must agree with the binary class's. Beyond binaries every answer is
checked for what makes it an equilibrium, recomputed through the model's own properties: equal
fugacities, two distinct phases, both stable by the tangent-plane test, the material balance,
and round trips (the bubble point at the temperature found gives back the pressure).
"""

from __future__ import annotations

import math
import pickle

import numpy as np
import pytest

import quorvanel as qv
import quorvanel_mix as qm

# (name, m, sigma, epsilon, association (component, scheme, kappa, eps) or None, polar
#  (moments, types) or None, kij, temperature of the checks)
BINARIES = [
    ("methane+ethane", (1.0, 1.6069), (3.7039, 3.5206), (150.03, 191.42), None, None, 0.03, 200.0),
    ("CO2+methanol", (2.0729, 1.5255), (2.7852, 3.2300), (169.21, 188.90), (1, "2B", 0.035176, 2899.5), None, 0.0,
     298.15),
    ("CO2 QQ+acetone DD", (1.5131, 2.7447), (3.1869, 3.2742), (163.33, 232.99), None, ((4.4, 2.88), (4, 2)), 0.02,
     298.15),
    ("propane+n-pentane", (2.0020, 2.6896), (3.6184, 3.7729), (208.11, 231.20), None, None, 0.0, 350.0),
]


def binary_pair(case):
    name, m, sigma, eps, assoc, polar, kij, _ = case
    b = qv.PcSaftMix2([0.5, 0.5], list(m), list(sigma), list(eps), kij)
    association = [None, None]
    dipole, quadrupole = [0.0, 0.0], [0.0, 0.0]
    if assoc:
        i, scheme, kappa, eab = assoc
        getattr(b, f"set_{scheme}_assoc_term")(i, kappa, eab)
        association[i] = (scheme, kappa, eab)
    if polar:
        b.set_polar_term(list(polar[0]), list(polar[1]))
        for i, (moment, kind) in enumerate(zip(*polar)):
            (dipole if kind == 2 else quadrupole)[i] = moment
    mix = qm.Mixture(m=m, sigma=sigma, epsilon_k=eps, kij=[[0.0, kij], [kij, 0.0]], association=association,
                     dipole=dipole, quadrupole=quadrupole)
    return b, mix


def ln_fugacities(mix: qm.Mixture, T: float, rho: float, x) -> np.ndarray:
    """ln f_i / (1 Pa) of the state (T, rho, x) itself: ln(x_i p phi_i) with the pressure of
    that density, so that the density's own rounding does not enter."""
    x = np.asarray(x, dtype=float)
    with np.errstate(divide="ignore"):
        return np.log(x) + mix.ln_phi(T, rho, x) + math.log(mix.pressure(T, rho, x))


def assert_equilibrium(mix: qm.Mixture, T: float, p: float, x, y, rho_liquid: float, rho_vapour: float) -> None:
    """Two phases in equilibrium at (T, p): each density a root at p, equal fugacities, distinct
    phases, and both phases stable (no trial phase below their common tangent plane)."""
    x, y = np.asarray(x), np.asarray(y)
    for rho, c in ((rho_liquid, x), (rho_vapour, y)):
        assert mix.pressure(T, rho, c) == pytest.approx(p, rel=1e-7)
    present = (x > 0) | (y > 0)
    np.testing.assert_allclose(ln_fugacities(mix, T, rho_liquid, x)[present],
                               ln_fugacities(mix, T, rho_vapour, y)[present], rtol=0, atol=1e-8)
    assert np.abs(x - y).sum() > 1e-6 or abs(rho_liquid - rho_vapour) > 1e-4 * rho_liquid
    for phase in (x, y):
        s = mix.stability(T, p, phase)
        assert s.stable and s.tpd >= -1e-8, (T, p, phase, s)


# ---- against the binary class ----

@pytest.mark.parametrize("case", BINARIES, ids=[c[0] for c in BINARIES])
@pytest.mark.parametrize("x1", [0.2, 0.5, 0.8])
def test_bubble_and_dew_points_are_those_of_pcsaftmix2(case, x1):
    b, mix = binary_pair(case)
    T = case[-1]
    p, y1 = b.tx_flash(T, x1)
    r = mix.bubble_point([x1, 1 - x1], T=T)
    assert r.p == pytest.approx(p, rel=1e-8)
    assert r.y[0] == pytest.approx(y1, abs=1e-8)
    p, xd = b.ty_flash(T, x1)
    r = mix.dew_point([x1, 1 - x1], T=T)
    assert r.p == pytest.approx(p, rel=1e-8)
    assert r.x[0] == pytest.approx(xd, abs=1e-8)


@pytest.mark.parametrize("case", BINARIES, ids=[c[0] for c in BINARIES])
def test_flash_is_tpz_flash_of_pcsaftmix2(case):
    b, mix = binary_pair(case)
    T = case[-1]
    # A pressure between the dew and bubble pressures of the equimolar mixture.
    p = math.sqrt(b.tx_flash(T, 0.5)[0] * b.ty_flash(T, 0.5)[0])
    x1, y1 = b.tpz_flash(T, p)
    z1 = 0.5 * (x1 + y1)
    r = mix.flash(T, p, [z1, 1 - z1])
    assert r.phases == 2
    assert r.x[0] == pytest.approx(x1, abs=1e-8)
    assert r.y[0] == pytest.approx(y1, abs=1e-8)
    assert r.vapour_fraction == pytest.approx((z1 - x1) / (y1 - x1), abs=1e-7)


NEAR_CRITICAL = [
    # (m, sigma, epsilon, association of component 1 or None, x1, temperatures): within a few
    # K (methane + ethane: 0.04 K) of the mixture's critical point, where the iteration from
    # Wilson's estimate heads for the trivial solution and the restart from stability tests
    # must find the point.
    ((1.0, 1.6069), (3.7039, 3.5206), (150.03, 191.42), None, 0.5, [262.0, 262.7]),
    ((2.3827, 3.0576), (3.1771, 3.7983), (198.24, 236.77), ("2B", 0.032384, 2653.4), 0.4, [490.0, 498.0, 500.0]),
]


@pytest.mark.parametrize("case", NEAR_CRITICAL, ids=["methane+ethane", "ethanol+n-hexane"])
def test_bubble_points_next_to_the_critical_point_are_those_of_pcsaftmix2(case):
    m, sigma, eps, assoc, x1, temperatures = case
    b = qv.PcSaftMix2([x1, 1 - x1], list(m), list(sigma), list(eps), 0.0)
    if assoc:
        b.set_2B_assoc_term(0, *assoc[1:])
    mix = qm.Mixture(m=m, sigma=sigma, epsilon_k=eps, association=[assoc, None])
    for T in temperatures:
        p, y1 = b.tx_flash(T, x1)
        r = mix.bubble_point([x1, 1 - x1], T=T)
        assert r.p == pytest.approx(p, rel=1e-8) and r.y[0] == pytest.approx(y1, abs=1e-8)
        assert r.rho_liquid > r.rho_vapour


def test_flash_in_a_narrow_two_phase_region():
    """1-propanol + water near its azeotrope: the split spans a few per cent of the pressure, and an
    extrapolated substitution step taken too early runs off to a split far outside [0, 1]."""
    mix = qm.Mixture.from_names(["1-propanol", "water"])
    z = np.array([0.3, 0.7])
    T, p = 437.791, 979148.0
    r = mix.flash(T, p, z)
    assert r.phases == 2 and 0.7 < r.vapour_fraction < 0.75
    np.testing.assert_allclose(r.vapour_fraction * r.y + (1 - r.vapour_fraction) * r.x, z, rtol=0, atol=1e-10)
    assert_equilibrium(mix, T, p, r.x, r.y, r.rho_liquid, r.rho_vapour)


# ---- self-consistency on mixtures of more components ----

@pytest.fixture(scope="module")
def alkanes() -> qm.Mixture:
    return qm.Mixture.from_names(["methane", "ethane", "propane"])


@pytest.fixture(scope="module")
def alcohols() -> qm.Mixture:
    return qm.Mixture.from_names(["water", "methanol", "ethanol"])


@pytest.fixture(scope="module")
def polar() -> qm.Mixture:
    return qm.Mixture.from_names(["carbon dioxide", "acetone", "n-pentane"])


@pytest.fixture(scope="module")
def water_butane() -> qm.Mixture:
    return qm.Mixture.from_names(["water", "n-butane"])


SYSTEMS = {
    "alkanes": ([0.5, 0.3, 0.2], [(200.0, 2e6), (250.0, 3e6), (230.0, 1e6)], [190.0, 250.0], [5e5, 3e6]),
    "alcohols": ([0.4, 0.3, 0.3], [(350.0, 101325.0), (360.0, 101325.0), (450.0, 1e6)], [330.0, 370.0],
                 [101325.0, 5e5]),
    "polar": ([0.5, 0.2, 0.3], [(300.0, 2e6), (350.0, 2e6), (280.0, 5e5)], [260.0, 330.0], [5e5, 2e6]),
}


@pytest.mark.parametrize("system", SYSTEMS)
def test_flash_answers_are_equilibria(system, request):
    mix = request.getfixturevalue(system)
    z, states, _, _ = SYSTEMS[system]
    split = 0
    for T, p in states:
        r = mix.flash(T, p, z)
        if r.phases == 1:
            assert mix.stability(T, p, z).stable
            np.testing.assert_array_equal(r.x, z)
            continue
        split += 1
        assert 0 < r.vapour_fraction < 1 and r.rho_liquid > r.rho_vapour
        np.testing.assert_allclose(r.vapour_fraction * r.y + (1 - r.vapour_fraction) * r.x, z, rtol=0, atol=1e-10)
        assert_equilibrium(mix, T, p, r.x, r.y, r.rho_liquid, r.rho_vapour)
    assert split >= 1


@pytest.mark.parametrize("system", SYSTEMS)
def test_bubble_and_dew_points_are_equilibria_and_round_trip(system, request):
    mix = request.getfixturevalue(system)
    z, _, temperatures, pressures = SYSTEMS[system]
    for T in temperatures:
        for point, other in ((mix.bubble_point, "y"), (mix.dew_point, "x")):
            r = point(z, T=T)
            assert r.T == T
            assert_equilibrium(mix, r.T, r.p, r.x, r.y, r.rho_liquid, r.rho_vapour)
            back = point(z, p=r.p)
            assert back.T == pytest.approx(T, rel=1e-9)
            np.testing.assert_allclose(getattr(back, other), getattr(r, other), rtol=0, atol=1e-8)
    for p in pressures:
        for point in (mix.bubble_point, mix.dew_point):
            r = point(z, p=p)
            assert r.p == p
            assert_equilibrium(mix, r.T, r.p, r.x, r.y, r.rho_liquid, r.rho_vapour)


def test_flash_next_to_a_bubble_point(alkanes):
    z = [0.5, 0.3, 0.2]
    b = alkanes.bubble_point(z, T=230.0)
    above = alkanes.flash(230.0, b.p * (1 + 1e-4), z)
    assert above.phases == 1 and above.vapour_fraction == 0.0
    below = alkanes.flash(230.0, b.p * (1 - 1e-4), z)
    assert below.phases == 2 and 0 < below.vapour_fraction < 1e-2
    np.testing.assert_allclose(below.y, b.y, atol=1e-3)


@pytest.mark.parametrize("T, p, beta", [(400.0, 1e5, 1.0), (150.0, 1e7, 0.0), (100.0, 1e5, 0.0)])
def test_outside_the_envelope_one_stable_phase(alkanes, T, p, beta):
    z = [0.5, 0.3, 0.2]
    s = alkanes.stability(T, p, z)
    assert s.stable and s.tpd >= -1e-8
    r = alkanes.flash(T, p, z)
    assert r.phases == 1 and r.vapour_fraction == beta
    assert r.rho_liquid == r.rho_vapour == pytest.approx(alkanes.density(T, p, z), rel=1e-12)


def test_alcohols_bubble_point_at_one_atmosphere(alcohols):
    """Three associating components with cross-association: the bubble temperature lies
    between the pure components' normal boiling points as the model gives them."""
    pure = [alcohols.bubble_point(np.eye(3)[i] * (1 - 2e-9) + 1e-9, p=101325.0).T for i in range(3)]
    for x in ([0.5, 0.3, 0.2], [0.1, 0.1, 0.8], [0.9, 0.05, 0.05]):
        r = alcohols.bubble_point(x, p=101325.0)
        assert min(pure) - 1.0 < r.T < max(pure)
        assert_equilibrium(alcohols, r.T, r.p, r.x, r.y, r.rho_liquid, r.rho_vapour)


def test_water_and_butane_split_without_unstable_answers(water_butane):
    """Water and n-butane are nearly immiscible: a vapour-liquid split at low pressure, two
    liquids above butane's vapour pressure, and three phases in between, where a two-phase
    flash has no stable answer and must say so rather than return one."""
    z = [0.5, 0.5]
    kinds = set()
    for T in (300.0, 350.0, 400.0):
        for p in np.geomspace(5e4, 2e7, 12):
            try:
                r = water_butane.flash(T, p, z)
            except qm.SolverError as e:
                assert "unstable" in str(e) or "converge" in str(e)
                assert not water_butane.stability(T, p, z).stable
                continue
            if r.phases == 1:
                assert water_butane.stability(T, p, z).stable
                kinds.add("one phase")
                continue
            assert r.x[0] > 0.99 and r.y[1] > 0.5
            assert_equilibrium(water_butane, T, p, r.x, r.y, r.rho_liquid, r.rho_vapour)
            kinds.add("liquid-liquid" if r.rho_vapour > 5000 else "vapour-liquid")
    assert kinds == {"liquid-liquid", "vapour-liquid", "one phase"}


def test_feeds_on_one_tie_line_split_into_the_same_phases(water_butane):
    """At 473.5 K and 10 MPa every feed between the water-rich liquid and the butane-rich
    phase splits into those two; the feed in the middle once stopped its stability test on a
    trial beside itself, and the split collapsed."""
    T, p = 473.51, 1e7
    flashes = [water_butane.flash(T, p, [z1, 1 - z1]) for z1 in (0.3, 0.5, 0.8)]
    for r in flashes:
        assert r.phases == 2
        np.testing.assert_allclose(r.x, flashes[0].x, rtol=0, atol=1e-9)
        np.testing.assert_allclose(r.y, flashes[0].y, rtol=0, atol=1e-9)
    assert [r.vapour_fraction for r in flashes] == sorted((r.vapour_fraction for r in flashes), reverse=True)
    assert_equilibrium(water_butane, T, p, flashes[1].x, flashes[1].y, flashes[1].rho_liquid, flashes[1].rho_vapour)


def test_stability_finds_the_liquid_liquid_split(water_butane):
    s = water_butane.stability(300.0, 1e7, [0.5, 0.5])
    assert not s.stable and s.tpd < -0.1
    assert max(s.trial) > 0.99 and s.rho_trial > 10000.0
    # Butane dissolves in liquid water to some 1e-4 only.
    assert water_butane.stability(300.0, 1e7, [0.99999, 0.00001]).stable
    assert not water_butane.stability(300.0, 1e7, [0.999, 0.001]).stable


# ---- the Python surface ----

REFUSALS = [
    (lambda m: m.flash(-1.0, 1e5, [0.5, 0.3, 0.2]), "T"),
    (lambda m: m.flash(300.0, 0.0, [0.5, 0.3, 0.2]), "p"),
    (lambda m: m.flash(300.0, 1e5, [0.5, 0.5]), "z"),
    (lambda m: m.flash(300.0, 1e5, [0.6, -0.1, 0.5]), "z"),
    (lambda m: m.stability(300.0, 1e5, [0.5, 0.3, 0.3]), "z"),
    (lambda m: m.bubble_point([0.5, 0.3, 0.2], T=300.0, p=1e5), "T"),
    (lambda m: m.bubble_point([0.5, 0.3, 0.2]), "T"),
    (lambda m: m.bubble_point([0.5, 0.3, 0.3], T=300.0), "x"),
    (lambda m: m.dew_point([0.5, 0.3], p=1e5), "y"),
    (lambda m: m.dew_point([0.5, 0.3, 0.2], p=-1.0), "p"),
    (lambda m: m.flash_batch([300.0, 300.0], 1e5, [[0.5, 0.3, 0.2], [0.5, 0.5, 0.2]]), "z"),
    (lambda m: m.flash_batch([300.0, -3.0], 1e5, [0.5, 0.3, 0.2]), "T"),
    (lambda m: m.flash_batch(300.0, 1e5, [0.5, 0.3, 0.2], threads=0), "threads"),
    (lambda m: m.bubble_point_batch([0.5, 0.3, 0.2], T=[300.0], p=[1e5]), "T"),
    (lambda m: m.dew_point_batch([[0.5, 0.3, 0.2]] * 2, p=[1e5, 2e5, 3e5]), "y"),
]


@pytest.mark.parametrize("call, name", REFUSALS, ids=[f"{i}-{r[1]}" for i, r in enumerate(REFUSALS)])
def test_bad_input_is_refused_naming_the_argument(alkanes, call, name):
    with pytest.raises(ValueError, match=rf"\b{name}\b"):
        call(alkanes)


def test_no_answer_is_a_solver_error_saying_what_failed(alkanes):
    with pytest.raises(qm.SolverError, match="bubble point"):
        alkanes.bubble_point([0.5, 0.3, 0.2], T=500.0)


def test_records_pickle(alkanes):
    z = [0.5, 0.3, 0.2]
    records = [alkanes.stability(230.0, 2e6, z), alkanes.flash(230.0, 2e6, z), alkanes.bubble_point(z, T=230.0),
               alkanes.flash_batch([230.0, 300.0], 2e6, z), alkanes.dew_point_batch(z, T=[230.0, 500.0])]
    for r in records:
        back = pickle.loads(pickle.dumps(r))
        assert type(back) is type(r)
        for field in r.__dataclass_fields__:
            np.testing.assert_array_equal(getattr(back, field), getattr(r, field))


def same(a: float, b: float) -> bool:
    return a == b or (math.isnan(a) and math.isnan(b))


@pytest.mark.parametrize("threads", [1, 3])
def test_batches_equal_single_calls_bit_for_bit(alkanes, threads):
    z = np.array([[0.5, 0.3, 0.2], [0.2, 0.3, 0.5], [0.8, 0.1, 0.1]] * 4)
    T = np.repeat([200.0, 230.0, 260.0, 500.0], 3)
    p = np.full(12, 2e6)
    f = alkanes.flash_batch(T, p, z, threads=threads)
    for k in range(12):
        r = alkanes.flash(T[k], p[k], z[k])
        assert f.ok[k] and f.phases[k] == r.phases and f.vapour_fraction[k] == r.vapour_fraction
        assert f.rho_liquid[k] == r.rho_liquid and f.rho_vapour[k] == r.rho_vapour
        assert np.array_equal(f.x[k], r.x) and np.array_equal(f.y[k], r.y)
    for point, batch in ((alkanes.bubble_point, alkanes.bubble_point_batch),
                         (alkanes.dew_point, alkanes.dew_point_batch)):
        for by, values in (("T", T), ("p", p * np.repeat([0.5, 1.0, 1.5, 2.0], 3))):
            b = batch(z, threads=threads, **{by: values})
            for k in range(12):
                try:
                    r = point(z[k], **{by: values[k]})
                except qm.SolverError:
                    assert not b.ok[k] and math.isnan(b.T[k]) and math.isnan(b.p[k]) and np.isnan(b.y[k]).all()
                    continue
                assert b.ok[k]
                for field in ("T", "p", "rho_liquid", "rho_vapour"):
                    assert getattr(b, field)[k] == getattr(r, field), field
                assert np.array_equal(b.x[k], r.x) and np.array_equal(b.y[k], r.y)
    # Above every critical temperature there is no bubble point: a failed item, not an error.
    assert not alkanes.bubble_point_batch(z[0], T=[230.0, 500.0]).ok[1]
