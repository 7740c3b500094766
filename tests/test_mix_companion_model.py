"""quorvanel_mix: the N-component model against the six classes and against its own derivatives.

A binary with at most one associating component is the model of PcSaftMix2 summed in another
order, and one component the model of PcSaftPure: both must agree to rounding. The general
association solve (several associating components) is checked by splitting one associating
fluid into two identical components, which must change nothing. The derivatives are checked
against central differences of the model's own values.
"""

from __future__ import annotations

import math

import numpy as np
import pytest

import quorvanel as qv
import quorvanel_mix as qm

R = 8.314462618
NUM = 6.02214076e-7

WATER = (1.0656, 3.0007, 366.51, 0.034868, 2500.7)
METHANOL = (1.5255, 3.2300, 188.90, 0.035176, 2899.5)
ETHANOL = (2.3827, 3.1771, 198.24, 0.032384, 2653.4)

# (name, m, sigma, epsilon, association (component, scheme, kappa, eps) or None,
#  polar (moments, types) or None, kij)
BINARIES = [
    ("methane+ethane", (1.0, 1.6069), (3.7039, 3.5206), (150.03, 191.42), None, None, 0.03),
    ("CO2+methanol 2B", (2.0729, 1.5255), (2.7852, 3.2300), (169.21, 188.90), (1, "2B", 0.035176, 2899.5), None, 0.0),
    ("CO2+methanol 3B", (2.0729, 1.5255), (2.7852, 3.2300), (169.21, 188.90), (1, "3B", 0.035176, 2899.5), None,
     0.01),
    ("CO2+water 4C", (2.0729, 1.0656), (2.7852, 3.0007), (169.21, 366.51), (1, "4C", 0.034868, 2500.7), None, 0.0),
    ("methanol 1+CO2", (1.5255, 2.0729), (3.2300, 2.7852), (188.90, 169.21), (0, "1", 0.035176, 2899.5), None, 0.0),
    ("CO2 QQ+methanol", (1.5131, 1.5255), (3.1869, 3.2300), (163.33, 188.90), (1, "2B", 0.035176, 2899.5),
     ((4.4, 0.0), (4, 0)), 0.0),
    ("acetone DD+methanol", (2.7447, 1.5255), (3.2742, 3.2300), (232.99, 188.90), (1, "2B", 0.035176, 2899.5),
     ((2.88, 0.0), (2, 0)), 0.0),
    ("chlorine+benzene QQ", (1.4682, 2.2463), (3.4480, 3.7852), (269.67, 296.24), None, ((3.0724, 5.5907), (4, 4)),
     0.0),
    ("butanone+propanal DD", (2.9835, 2.6001), (3.4239, 3.2872), (244.99, 235.21), None, ((2.78, 2.72), (2, 2)), 0.0),
    ("CO2 QQ+acetone DD", (1.5131, 2.7447), (3.1869, 3.2742), (163.33, 232.99), None, ((4.4, 2.88), (4, 2)), 0.02),
]
STATES = [(300.0, 18000.0), (300.0, 100.0), (400.0, 8000.0), (600.0, 3000.0)]
# ln phi = mu - ln Z is a difference: near 0 it is compared on the scale of its terms.
LN_PHI_SCALE = 0.1


def close(a: float, b: float, rel: float, floor: float = 0.0) -> bool:
    """|a - b| within rel of |b| (or of floor, for values that cancel to near 0); ln Z and with it
    ln phi are NaN for both where a dense state has a negative pressure."""
    if math.isnan(a) and math.isnan(b):
        return True
    return abs(a - b) <= rel * max(abs(b), floor)


def binary_pair(case, x):
    name, m, sigma, eps, assoc, polar, kij = case
    b = qv.PcSaftMix2(list(x), list(m), list(sigma), list(eps), kij)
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


@pytest.mark.parametrize("case", BINARIES, ids=[c[0] for c in BINARIES])
@pytest.mark.parametrize("x1", [0.3, 0.8, 1.0])
def test_binary_with_one_associating_component_is_pcsaftmix2(case, x1):
    x = (x1, 1.0 - x1)
    b, mix = binary_pair(case, x)
    for T, rho in STATES:
        b.td_unchecked(T, rho)
        st = mix.state(T, rho=rho, x=x)
        expected = {"p": b.p(), "h_res": b.h_res(), "u_res": b.u_res(), "s_res": -b.s_res() / T,
                    "cv_res": b.cv_res(), "cp_res": b.cp_res()}
        for key, ref in expected.items():
            # The pressure is a small difference of large terms in a dense state: its scale is
            # that of the ideal gas, rho R T.
            floor = rho * R * T if key == "p" else 1e-9
            assert close(getattr(st, key), ref, 1e-13, floor), (key, T, rho, getattr(st, key), ref)
        # The binary gives ln phi of the mixture as a whole: sum_i x_i ln phi_i.
        total = sum(xi * lp for xi, lp in zip(x, st.ln_phi) if xi > 0.0)
        assert close(total, b.calc_lnphi(T, rho * NUM), 1e-13, LN_PHI_SCALE)


@pytest.mark.parametrize("case", BINARIES, ids=[c[0] for c in BINARIES])
def test_stable_density_is_that_of_tp_flash(case):
    x = (0.4, 0.6)
    b, mix = binary_pair(case, x)
    for T, p in [(300.0, 1e5), (300.0, 2e7), (450.0, 5e6)]:
        b.tp_flash(T, p)
        assert close(mix.density(T, p, x), b.rho(), 1e-13)


@pytest.mark.parametrize("case", [c for c in BINARIES if c[0] in ("methane+ethane", "CO2+methanol 2B", "CO2 QQ+acetone DD")],
                         ids=lambda c: c[0])
def test_component_fugacities_are_equal_at_the_binary_bubble_point(case):
    """The binary's bubble point comes from its own per-component ln phi; at its (p, y) the
    fugacities of this model must agree to the tolerance the binary converged to."""
    T = {"methane+ethane": 180.0, "CO2+methanol 2B": 298.15, "CO2 QQ+acetone DD": 298.15}[case[0]]
    x = (0.3, 0.7)
    b, mix = binary_pair(case, x)
    p, y1 = b.tx_flash(T, x[0])
    y = (y1, 1.0 - y1)
    ln_f_liquid = np.log(x) + mix.ln_phi_derivatives(T, p, x, "liquid").ln_phi
    ln_f_vapour = np.log(y) + mix.ln_phi_derivatives(T, p, y, "vapour").ln_phi
    np.testing.assert_allclose(ln_f_liquid, ln_f_vapour, rtol=0, atol=1e-8)


PURES = [
    ("water 2B", WATER, ("2B",), None),
    ("water 3B", WATER, ("3B",), None),
    ("water 4C", WATER, ("4C",), None),
    ("methanol 1", METHANOL, ("1",), None),
    ("acetone DD", (2.7447, 3.2742, 232.99, 0, 0), None, (2, 2.88)),
    ("CO2 QQ", (1.5131, 3.1869, 163.33, 0, 0), None, (4, 4.4)),
    ("SO2", (2.8611, 2.6826, 205.35, 0, 0), None, None),
]
ALY_LEE = (33.0, 25.0, 1500.0, 8.0, 600.0)


@pytest.mark.parametrize("case", PURES, ids=[c[0] for c in PURES])
def test_one_component_is_pcsaftpure(case):
    name, (m, sigma, eps, kappa, eab), scheme, polar = case
    pure = qv.PcSaftPure(m, sigma, eps)
    association = None
    if scheme:
        getattr(pure, f"set_{scheme[0]}_assoc_term")(kappa, eab)
        association = [(scheme[0], kappa, eab)]
    dipole = quadrupole = None
    if polar:
        kind, moment = polar
        if kind == 2:
            pure.set_DD_polar_term(moment)
            dipole = [moment]
        else:
            pure.set_QQ_polar_term(moment)
            quadrupole = [moment]
    pure.set_aly_lee_cp0(*ALY_LEE)
    mix = qm.Mixture(m=[m], sigma=[sigma], epsilon_k=[eps], association=association, dipole=dipole,
                     quadrupole=quadrupole, molar_mass=[0.05], ideal_gas_cp=[ALY_LEE])
    for T, rho in STATES:
        pure.td_unchecked(T, rho)
        st = mix.state(T, rho=rho, x=[1.0])
        expected = {"p": pure.p(), "h_res": pure.h_res(), "cv_res": pure.cv_res(), "cp_res": pure.cp_res(),
                    "cv": pure.cv(), "cp": pure.cp(), "speed_of_sound": pure.w(0.05)}
        for key, ref in expected.items():
            floor = rho * R * T if key == "p" else 1e-9
            assert close(getattr(st, key), ref, 1e-13, floor), (key, T, rho)
        assert close(st.ln_phi[0], pure.calc_lnphi(T, rho * NUM), 1e-13, LN_PHI_SCALE)
    for T, p in [(298.15, 1e5), (400.0, 3e6)]:
        pure.tp_flash(T, p)
        assert close(mix.density(T, p, [1.0]), pure.rho(), 1e-13)


@pytest.mark.parametrize("scheme", ["1", "2B", "3B", "4C"])
def test_an_associating_fluid_split_into_two_identical_components_is_the_pure_fluid(scheme):
    """Two associating components cross-associate and are solved by Newton's method with the
    derivatives by the implicit function theorem; identical halves must give the pure fluid (to
    rounding: the closed forms of the pure fluid and the converged iteration round differently,
    and cp_res is a difference of large terms in a dense liquid)."""
    m, sigma, eps, kappa, eab = WATER
    pure = qv.PcSaftPure(m, sigma, eps)
    getattr(pure, f"set_{scheme}_assoc_term")(kappa, eab)
    halves = qm.Mixture(m=[m, m], sigma=[sigma, sigma], epsilon_k=[eps, eps], association=[(scheme, kappa, eab)] * 2)
    x = (0.3, 0.7)
    for T, rho in [(300.0, 55000.0), (350.0, 40.0), (500.0, 20000.0)]:
        pure.td_unchecked(T, rho)
        st = halves.state(T, rho=rho, x=x)
        for key in ("p", "h_res", "cv_res", "cp_res"):
            floor = rho * R * T if key == "p" else 1e-9
            assert close(getattr(st, key), getattr(pure, key)(), 1e-12, floor), (key, T, rho)
        ln_phi = pure.calc_lnphi(T, rho * NUM)
        np.testing.assert_allclose(st.ln_phi, [ln_phi, ln_phi], rtol=1e-12, atol=1e-13)


# Mixtures whose derivatives are checked against differences of their own values.
def water_alcohols() -> qm.Mixture:
    return qm.Mixture(m=[WATER[0], METHANOL[0], ETHANOL[0]], sigma=[WATER[1], METHANOL[1], ETHANOL[1]],
                      epsilon_k=[WATER[2], METHANOL[2], ETHANOL[2]],
                      association=[("4C", WATER[3], WATER[4]), ("2B", METHANOL[3], METHANOL[4]),
                                   ("3B", ETHANOL[3], ETHANOL[4])],
                      kij=[[0, -0.02, 0.01], [-0.02, 0, 0.0], [0.01, 0.0, 0]])


def polar_quaternary() -> qm.Mixture:
    """CO2 (quadrupole), acetone (dipole), n-pentane and methanol (2B) with an explicit cross pair."""
    return qm.Mixture(m=[1.5131, 2.7447, 2.6896, 1.5255], sigma=[3.1869, 3.2742, 3.7729, 3.2300],
                      epsilon_k=[163.33, 232.99, 231.2, 188.90], dipole=[0, 2.88, 0, 0], quadrupole=[4.4, 0, 0, 0],
                      association=[None, ("2B", 0.01, 1000.0), None, ("2B", METHANOL[3], METHANOL[4])],
                      cross_association={(1, 3): (0.02, 1500.0)})


DERIVATIVE_CASES = [
    ("water+methanol+ethanol liquid", water_alcohols, 330.0, 2e5, (0.5, 0.3, 0.2), "liquid"),
    ("water+methanol+ethanol vapour", water_alcohols, 420.0, 1e5, (0.2, 0.5, 0.3), "vapour"),
    ("polar quaternary liquid", polar_quaternary, 250.0, 5e6, (0.3, 0.2, 0.3, 0.2), "liquid"),
    ("polar quaternary gas", polar_quaternary, 450.0, 2e6, (0.4, 0.2, 0.2, 0.2), "vapour"),
]


@pytest.mark.parametrize("name, make, T, p, x, phase", DERIVATIVE_CASES, ids=[c[0] for c in DERIVATIVE_CASES])
def test_ln_phi_derivatives_are_those_of_ln_phi(name, make, T, p, x, phase):
    mix = make()
    d = mix.ln_phi_derivatives(T, p, x, phase)
    assert d.rho == mix.density(T, p, x, phase)
    # At a pressure, ln phi is that of the solved state's fugacity at that pressure: Z from p.
    z_p = p / (d.rho * R * T)
    np.testing.assert_allclose(d.ln_phi, mix.ln_phi(T, d.rho, x) + math.log(mix.compressibility(T, d.rho, x) / z_p),
                               rtol=1e-12, atol=1e-14)

    def ln_phi(T_, p_, n):
        n = np.asarray(n, dtype=float)
        return mix.ln_phi_derivatives(T_, p_, n / n.sum(), phase).ln_phi

    h = 1e-4
    fd_T = (ln_phi(T * (1 + h), p, x) - ln_phi(T * (1 - h), p, x)) / (2 * h * T)
    fd_p = (ln_phi(T, p * (1 + h), x) - ln_phi(T, p * (1 - h), x)) / (2 * h * p)
    np.testing.assert_allclose(d.d_ln_phi_dT, fd_T, rtol=1e-6, atol=1e-10)
    np.testing.assert_allclose(d.d_ln_phi_dp, fd_p, rtol=1e-6, atol=1e-16)
    n0 = np.array(x)
    for j in range(len(x)):
        dn = np.zeros(len(x))
        dn[j] = h
        fd_n = (ln_phi(T, p, n0 + dn) - ln_phi(T, p, n0 - dn)) / (2 * h)
        np.testing.assert_allclose(d.d_ln_phi_dn[:, j], fd_n, rtol=1e-6, atol=1e-9)
    np.testing.assert_allclose(d.d_ln_phi_dn, d.d_ln_phi_dn.T, rtol=1e-12, atol=1e-14)
    np.testing.assert_allclose(d.d_ln_phi_dn @ n0, 0.0, atol=1e-12)


@pytest.mark.parametrize("make", [water_alcohols, polar_quaternary], ids=["water+alcohols", "polar quaternary"])
def test_state_derivatives_are_those_of_the_state(make):
    mix = make()
    n = mix.n_components
    x = np.full(n, 1.0 / n)
    T, rho, h = 380.0, 30000.0, 1e-5
    st = mix.state(T, rho=rho, x=x)
    up, down = mix.state(T * (1 + h), rho=rho, x=x), mix.state(T * (1 - h), rho=rho, x=x)
    assert close(st.dp_dT, (up.p - down.p) / (2 * h * T), 1e-6)
    # cv_res = du_res/dT at constant density.
    assert close(st.cv_res, (up.u_res - down.u_res) / (2 * h * T), 1e-6)
    up, down = mix.state(T, rho=rho * (1 + h), x=x), mix.state(T, rho=rho * (1 - h), x=x)
    assert close(st.dp_drho, (up.p - down.p) / (2 * h * rho), 1e-6)
    # ln phi: the chemical potentials are the derivatives of the total residual Helmholtz energy
    # at constant volume, ln phi_i = d(n a_res/RT)/dn_i - ln Z.
    def n_a(nv):
        total = nv.sum()
        return total * mix.state(T, rho=rho * total, x=nv / total).a_res / (R * T)

    for i in range(n):
        dn = np.zeros(n)
        dn[i] = h
        mu = (n_a(x + dn) - n_a(x - dn)) / (2 * h)
        assert close(st.ln_phi[i], mu - math.log(st.Z), 1e-7, 1e-6)
    assert close(float(x @ st.ln_phi), st.g_res / (R * T) - math.log(st.Z), 1e-12, 1e-12)


# ---- random mixtures and states ----

from hypothesis import HealthCheck, assume, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402


@st.composite
def mixtures_and_states(draw):
    n = draw(st.integers(1, 6))
    unit = st.floats(0.0, 1.0)
    # Parameters of real fluids' range (the reduced dipole of the most polar stays near that of
    # acetone): beyond it the multipolar terms are large sums that cancel, and two exact
    # arrangements of one derivative differ by more than rounding.
    m = [1.0 + 3.0 * draw(unit) for _ in range(n)]
    sigma = [3.0 + 1.0 * draw(unit) for _ in range(n)]
    eps = [150.0 + 200.0 * draw(unit) for _ in range(n)]
    association = [draw(st.sampled_from([None, None, ("1", 0.03, 2500.0), ("2B", 0.035, 2700.0),
                                         ("3B", 0.02, 2200.0), ("4C", 0.034868, 2500.7)])) for _ in range(n)]
    polar = [draw(st.sampled_from([(0.0, 0.0), (0.0, 0.0), (1.8, 0.0), (0.0, 3.5)])) for _ in range(n)]
    # Absent components and fractions down to 1e-12; far smaller fractions of a polar component
    # underflow the squares of the multipolar terms (below about 1e-160).
    raw = [draw(st.sampled_from([0.0, 1e-12, 1e-6]) | st.floats(1e-3, 1.0)) for _ in range(n)]
    x = [v / sum(raw) for v in raw] if sum(raw) > 0 else [1.0 / n] * n
    T = draw(st.floats(150.0, 1500.0))
    rho = draw(st.floats(0.0, 40000.0))
    p = draw(st.floats(1e3, 1e8))
    phase = draw(st.sampled_from(["liquid", "vapour", "stable"]))
    # Below close packing (the segment diameter is at most sigma): beyond it no phase exists and
    # the model gives NaN.
    assume(rho * NUM * sum(xi * math.pi / 6 * mi * si**3 for xi, mi, si in zip(x, m, sigma)) < 0.7)
    mix = qm.Mixture(m=m, sigma=sigma, epsilon_k=eps, association=association,
                     dipole=[d for d, _ in polar], quadrupole=[q for _, q in polar])
    return mix, x, T, rho, p, phase


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(mixtures_and_states())
def test_any_mixture_gives_consistent_states_or_says_it_cannot(case):
    """Properties are numbers (NaN only where ln Z is undefined, at a negative pressure); a
    density solved at (T, p) gives that pressure back, and its derivatives are those of a
    phase at that density."""
    mix, x, T, rho, p, phase = case
    st_ = mix.state(T, rho=rho, x=x)
    assert math.isfinite(st_.p) and math.isfinite(st_.cp_res)
    assert np.all(np.isfinite(st_.ln_phi)) or st_.Z <= 0.0
    try:
        d = mix.ln_phi_derivatives(T, p, x, phase)
    except qm.SolverError:
        return
    assert d.rho > 0.0
    assert close(mix.pressure(T, d.rho, x), p, 1e-7)
    np.testing.assert_allclose(d.d_ln_phi_dn @ np.asarray(x), 0.0, atol=1e-9)
    ln_z = math.log(mix.compressibility(T, d.rho, x) / (p / (d.rho * R * T)))
    np.testing.assert_allclose(d.ln_phi, mix.ln_phi(T, d.rho, x) + ln_z, rtol=1e-9, atol=1e-10)
