"""Density roots, the stable phase at (T, p), saturation, the critical point and the maximum
density of the pure fluids."""

import math

import pytest

import quorvanel as qv
from conftest import (
    ACETONE, ACETONE_DIPOLE, CO2, CO2_QUADRUPOLE, FLUIDS, K_PRESSURE, METHANOL,
    METHANOL_ASSOC, MOL_M3_TO_NUM, SO2, STATES, WATER, WATER_ASSOC, members_at,
)


def zeta(fluid, temp):
    """Packing fraction per unit number density (Å³), read back through rho_max."""
    return 0.7405 / (fluid.rho_max(temp) * MOL_M3_TO_NUM)


def raises_message(call, message):
    with pytest.raises(RuntimeError) as err:
        call()
    assert str(err.value) == message


# ---------------------------------------------------------------------------------------
# tp_flash and the density solver
# ---------------------------------------------------------------------------------------

DENSITY_TABLE = [
    ("so2", qv.PcSaftPure, SO2, None, (), 41),
    ("water_2B", qv.PcSaftPure, WATER, "set_2B_assoc_term", WATER_ASSOC, 51179),
    ("water_3B", qv.PcSaftPure, WATER, "set_3B_assoc_term", WATER_ASSOC, 51371),
    ("water_4C", qv.PcSaftPure, WATER, "set_4C_assoc_term", WATER_ASSOC, 55670),
    ("co2_QQ", qv.PcSaftPure, CO2, "set_QQ_polar_term", (CO2_QUADRUPOLE,), 41),
    ("acetone_DD", qv.PcSaftPure, ACETONE, "set_DD_polar_term", (ACETONE_DIPOLE,), 13337),
    ("methanol_2B", qv.PcSaftPure, METHANOL, "set_2B_assoc_term", METHANOL_ASSOC, 24676),
    ("methanol_3B", qv.PcSaftPure, METHANOL, "set_3B_assoc_term", METHANOL_ASSOC, 24836),
    ("methanol_gly_2B", qv.PcSaftGlyPure, METHANOL, "set_2B_assoc_term",
     METHANOL_ASSOC + (1.0, 1.0, 1.0), 24676),
    ("methanol_gly_3B", qv.PcSaftGlyPure, METHANOL, "set_3B_assoc_term",
     METHANOL_ASSOC + (1.0, 1.0, 1.0), 24836),
    ("methanol_ygl_b0", qv.PcSaftYglPure, METHANOL, "set_ygl_assoc_term",
     METHANOL_ASSOC + (0.0,), 24676),
    ("methanol_ygl_b1", qv.PcSaftYglPure, METHANOL, "set_ygl_assoc_term",
     METHANOL_ASSOC + (1.0,), 24836),
]


@pytest.mark.parametrize("cls, params, setter, args, expected",
                         [case[1:] for case in DENSITY_TABLE],
                         ids=[case[0] for case in DENSITY_TABLE])
def test_density_at_298_k_and_01_mpa(cls, params, setter, args, expected):
    fluid = cls(*params)
    if setter:
        getattr(fluid, setter)(*args)
    fluid.tp_flash(298.15, 0.1e6)
    assert round(fluid.rho()) == expected
    assert fluid.T() == 298.15


def test_so2_vapour_density_value(so2):
    so2.tp_flash(298.15, 0.1e6)
    assert so2.rho() == pytest.approx(40.875, abs=5e-4)


def test_calc_density_returns_the_vapour_root_in_number_density(so2):
    guess = 1e-10 / zeta(so2, 298.15)
    rho_num = so2.calc_density(298.15, 0.1e6, guess)
    assert rho_num == pytest.approx(2.4616e-5, rel=1e-4)
    so2.tp_flash(298.15, 0.1e6)
    assert rho_num / MOL_M3_TO_NUM == pytest.approx(so2.rho(), rel=1e-12)


def test_calc_density_solves_the_pressure_equation(so2):
    for temp, pres, guess in [(298.15, 0.1e6, 1e-7), (298.15, 5e6, 0.02), (600.0, 2e7, 1e-4)]:
        rho_num = so2.calc_density(temp, pres, guess)
        so2.td_unchecked(temp, rho_num / MOL_M3_TO_NUM)
        assert so2.p() == pytest.approx(pres, rel=1e-9)


def test_calc_density_refuses_the_unstable_branch(so2, capfd):
    # 8000 mol/m³ at 298 K lies between the spinodals, where dp/drho < 0.
    t = members_at(qv.PcSaftPure(*SO2), capfd, 298.15, 8000.0)
    assert 1 + 2 * t["t0d1"] + t["t0d2"] < 0
    assert math.isnan(so2.calc_density(298.15, 0.1e6, 8000.0 * MOL_M3_TO_NUM))


def test_calc_density_does_not_raise_and_leaves_state(so2):
    so2.tp_flash(298.15, 0.1e6)
    before = (so2.T(), so2.rho())
    assert math.isnan(so2.calc_density(298.15, -1e9, 1e-10))
    assert math.isnan(so2.calc_density(float("nan"), 1e5, 1e-6))
    assert (so2.T(), so2.rho()) == before


def test_tp_flash_keeps_the_root_with_the_lower_fugacity_coefficient(so2):
    so2.t_flash(298.15)
    p_sat = so2.p_s()
    z = zeta(so2, 298.15)
    for pres in (0.99 * p_sat, 1.01 * p_sat, 0.1e6, 2e6):
        vapour = so2.calc_density(298.15, pres, 1e-10 / z)
        liquid = so2.calc_density(298.15, pres, 0.5 / z)
        assert vapour < liquid  # both roots exist close to saturation
        g_v = so2.calc_lnphi(298.15, vapour)
        g_l = so2.calc_lnphi(298.15, liquid)
        so2.tp_flash(298.15, pres)
        expected = vapour if g_l > g_v else liquid
        assert so2.rho() == pytest.approx(expected / MOL_M3_TO_NUM, rel=1e-12)
        # Below the saturation pressure the vapour is stable, above it the liquid.
        assert (g_l > g_v) == (pres < p_sat)


def test_tp_flash_with_a_single_root(so2):
    so2.tp_flash(600.0, 2e7)  # supercritical
    z = zeta(so2, 600.0)
    root = so2.calc_density(600.0, 2e7, 0.5 / z)
    assert so2.calc_density(600.0, 2e7, 1e-10 / z) == pytest.approx(root, rel=1e-12)
    assert so2.rho() == pytest.approx(root / MOL_M3_TO_NUM, rel=1e-12)


def test_tp_flash_does_not_depend_on_the_previous_state():
    direct = qv.PcSaftPure(*SO2)
    direct.tp_flash(298.15, 0.1e6)
    after_liquid = qv.PcSaftPure(*SO2)
    after_liquid.tp_flash(250.0, 1e7)
    after_liquid.tp_flash(298.15, 0.1e6)
    assert after_liquid.rho() == direct.rho()


@pytest.mark.parametrize(
    "temp, pres",
    [(298.15, -1e9), (600.0, -1e5), (float("nan"), 1e5), (298.15, float("nan")),
     (0.0, 1e5), (-5.0, 1e5), (float("inf"), 1e5), (298.15, float("inf"))],
)
def test_failing_tp_flash_raises_and_keeps_the_state(so2, temp, pres):
    so2.tp_flash(300.0, 1e5)
    before = (so2.T(), so2.rho())
    raises_message(lambda: so2.tp_flash(temp, pres), "tp_flash diverge")
    assert (so2.T(), so2.rho()) == before


def test_failing_tp_flash_keeps_a_saturation_state(so2):
    so2.t_flash(298.15)
    before = (so2.T_s(), so2.p_s(), so2.rho_v(), so2.rho_l())
    raises_message(lambda: so2.tp_flash(298.15, -1e9), "tp_flash diverge")
    assert (so2.T_s(), so2.p_s(), so2.rho_v(), so2.rho_l()) == before


# ---------------------------------------------------------------------------------------
# t_flash
# ---------------------------------------------------------------------------------------

def test_so2_saturation_at_298_k(so2):
    so2.t_flash(298.15)
    assert so2.T_s() == 298.15
    assert so2.p_s() == pytest.approx(396865.31, abs=0.01)
    assert so2.rho_v() == pytest.approx(169.17, abs=0.01)
    assert so2.rho_l() == pytest.approx(21114.77, abs=0.01)


def _check_coexistence(fluid, temp):
    """Equal pressure and equal fugacity in the two stored phases."""
    p_sat, rho_v, rho_l = fluid.p_s(), fluid.rho_v(), fluid.rho_l()
    assert 0 < rho_v < rho_l
    g_v = fluid.calc_lnphi(temp, rho_v * MOL_M3_TO_NUM)
    g_l = fluid.calc_lnphi(temp, rho_l * MOL_M3_TO_NUM)
    assert g_v == pytest.approx(g_l, abs=1e-6)
    fluid.td_unchecked(temp, rho_v)
    p_v = fluid.p()
    fluid.td_unchecked(temp, rho_l)
    p_l = fluid.p()
    assert p_v == pytest.approx(p_sat, rel=1e-6)
    assert p_l == pytest.approx(p_sat, rel=1e-6, abs=1e-3)
    # p_s is the mean of the two phase pressures at the stored densities.
    assert p_sat == pytest.approx(0.5 * p_l + 0.5 * p_v, rel=1e-12)
    return p_sat, rho_v, rho_l


@pytest.mark.parametrize("temp", [150.0, 200.0, 298.15, 400.0, 437.0])
def test_so2_saturation_is_coexistence(temp):
    fluid = qv.PcSaftPure(*SO2)
    fluid.t_flash(temp)
    assert fluid.T_s() == temp
    _check_coexistence(fluid, temp)


def test_saturation_just_below_the_critical_point():
    fluid = qv.PcSaftPure(*SO2)
    fluid.t_flash(437.0)
    p_sat, rho_v, rho_l = fluid.p_s(), fluid.rho_v(), fluid.rho_l()
    fluid.c_flash()
    p_c, rho_c = fluid.p(), fluid.rho()
    assert 0.98 * p_c < p_sat < p_c
    assert rho_v < rho_c < rho_l
    assert rho_l / rho_v < 1.5


def test_saturation_at_150_k_has_a_pressure_of_a_few_pascal(so2):
    so2.t_flash(150.0)
    assert 1.0 < so2.p_s() < 10.0


@pytest.mark.parametrize("temp", [438.0, 500.0, 100.0, float("nan"), -1.0, 0.0])
def test_t_flash_fails_above_the_critical_point_and_below_one_pascal(so2, temp):
    so2.tp_flash(298.15, 0.1e6)
    before = so2.rho()
    raises_message(lambda: so2.t_flash(temp), "t_flash diverge")
    assert so2.rho() == before
    assert so2.T() == 298.15


@pytest.mark.parametrize("params, assoc, temp, pres, expected", [
    # Compressed liquids where Newton from the dilute start steps across the hard-sphere pole
    # to a formal root at packing fraction near 3, whose ln phi is lower than the liquid's.
    ((2.8611, 2.6826, 205.35), None, 347.2972972972973, 8189620.058022012, 19195.6688),
    ((2.8611, 2.6826, 205.35), None, 260.1694915254237, 3196730.2342848857, 22650.306),
    ((1.5255, 3.23, 188.9), (0.035176, 2899.5), 300.0, 1515540.5696132572, 24673.27),
])
def test_tp_flash_never_settles_beyond_the_hard_sphere_pole(params, assoc, temp, pres, expected):
    fluid = qv.PcSaftPure(*params)
    if assoc:
        fluid.set_2B_assoc_term(*assoc)
    fluid.tp_flash(temp, pres)
    assert fluid.rho() == pytest.approx(expected, rel=1e-6)
    assert fluid.rho() < fluid.rho_max(temp)


def test_sweep_over_compressed_liquids_stays_below_close_packing():
    fluid = qv.PcSaftPure(2.8611, 2.6826, 205.35)
    temps = [347.2972972972973, 260.1694915254237]
    pres = [8189620.058022012, 3196730.2342848857]
    assert fluid.vec_tp_rho(temps, pres) == pytest.approx([19195.6688, 22650.306], rel=1e-6)


@pytest.mark.parametrize("params, temp", [
    ((2.8611, 2.6826, 205.35), 0.1),
    ((2.8611, 2.6826, 205.35), 1e-7),
    ((1.0, 3.7039, 150.03), 1.0),
])
def test_t_flash_never_reports_coexistence_with_a_missing_phase(params, temp):
    # Far below the triple point the pressure search can end where one density solve failed;
    # that is a failure, not a saturation state with a NaN density.
    fluid = qv.PcSaftPure(*params)
    raises_message(lambda: fluid.t_flash(temp), "t_flash diverge")


def test_failed_t_flash_keeps_an_earlier_saturation(so2):
    so2.t_flash(298.15)
    before = (so2.T_s(), so2.rho_v(), so2.rho_l())
    raises_message(lambda: so2.t_flash(500.0), "t_flash diverge")
    assert (so2.T_s(), so2.rho_v(), so2.rho_l()) == before


# ---------------------------------------------------------------------------------------
# c_flash and rho_max
# ---------------------------------------------------------------------------------------

def _critical_conditions(fluid, capfd):
    temp, dens = fluid.T(), fluid.rho()
    t = members_at(fluid, capfd, temp, dens)
    rho = dens * MOL_M3_TO_NUM
    dp = K_PRESSURE * temp * (1 + 2 * t["t0d1"] + t["t0d2"])
    d2p = K_PRESSURE * temp / rho * (2 * t["t0d1"] + 4 * t["t0d2"] + t["t0d3"])
    # the convergence bounds of the critical-point iteration (Pa Å³ and Pa Å⁶)
    assert abs(dp) < 1000.0
    assert abs(d2p) < 1e6


def test_so2_critical_point(so2, capfd):
    so2.c_flash()
    assert so2.T() == pytest.approx(437.598, abs=5e-4)
    assert so2.p() == pytest.approx(9099260.75, abs=0.01)
    assert so2.rho() == pytest.approx(8078.96, abs=0.01)
    _critical_conditions(so2, capfd)


def test_critical_state_is_single_phase(so2):
    so2.t_flash(298.15)
    so2.c_flash()
    for getter in ("T_s", "p_s", "rho_v", "rho_l"):
        raises_message(getattr(so2, getter), "property only in double phase")


def test_c_flash_does_not_depend_on_the_previous_state():
    a = qv.PcSaftPure(*SO2)
    a.c_flash()
    b = qv.PcSaftPure(*SO2)
    b.tp_flash(250.0, 1e7)
    b.c_flash()
    assert (b.T(), b.rho()) == (a.T(), a.rho())


@pytest.mark.parametrize("params", [(0.0, 3.0, 200.0), (float("nan"), 3.0, 200.0)])
def test_failing_c_flash_raises_and_keeps_the_state(params):
    fluid = qv.PcSaftPure(*params)
    fluid.td_unchecked(300.0, 100.0)
    raises_message(fluid.c_flash, "c_flash diverge")
    assert (fluid.T(), fluid.rho()) == (300.0, pytest.approx(100.0, rel=1e-15))


# Critical temperatures far above the walk's start at 1000 K (strong dispersion, long chains):
# the walk ends there on an inflection of a subcritical isotherm (at a negative pressure, say) or
# spends its budget. Corresponding states check the answer: for m = 1 without association the
# model depends on T only through T/epsilon and on the density through rho sigma^3, so T_c scales
# with epsilon and rho_c and p_c/epsilon stay those of methane's parameters.
@pytest.mark.parametrize("epsilon", [1500.0, 2000.0, 5000.0, 5000.0000165])
def test_critical_point_scales_with_epsilon_beyond_the_walks_start(epsilon, capfd):
    methane = qv.PcSaftPure(1.0, 3.7039, 150.03)
    methane.c_flash()
    fluid = qv.PcSaftPure(1.0, 3.7039, epsilon)
    fluid.c_flash()
    scale = epsilon / 150.03
    # methane's own point comes from the walk, which stops within some 1e-7 of T_c
    assert fluid.T() == pytest.approx(methane.T() * scale, rel=5e-7)
    assert fluid.rho() == pytest.approx(methane.rho(), rel=1e-6)
    assert fluid.p() == pytest.approx(methane.p() * scale, rel=1e-6)
    _critical_conditions(fluid, capfd)


# Long chains: (m, sigma, epsilon) where the walk reported a point at a negative or absurd
# pressure, or failed; the critical temperature (that of an independent PC-SAFT code within
# 1e-13). Below T_c the fluid splits into two phases, above it a sweep of densities finds no loop.
# With m = 100 the model has two critical points, 1330.75 K at 1.5 mol/m3 and 1315.67 K at
# 26 mol/m3: the fluid is one phase at every density only above the first, which is reported.
@pytest.mark.parametrize(
    "params, t_c",
    [
        ((20.0, 3.7, 400.0), 1468.0418625468),
        ((44.473, 2.703, 443.832), None),
        ((8.025, 3.437, 126.51), None),
        ((100.0, 3.7, 300.0), 1330.752937504),
    ],
)
def test_critical_point_of_long_chains(params, t_c, capfd):
    fluid = qv.PcSaftPure(*params)
    fluid.c_flash()
    T, rho, p = fluid.T(), fluid.rho(), fluid.p()
    if t_c is not None:
        assert T == pytest.approx(t_c, rel=1e-12)
    assert p > 0.0 and 0.0 < rho < fluid.rho_max(T)
    _critical_conditions(fluid, capfd)
    probe = qv.PcSaftPure(*params)
    densities = [rho * f for f in (0.2, 0.5, 0.8, 0.95, 1.0, 1.05, 1.2, 1.5, 2.0)]
    ps = []
    for d in densities:
        probe.td_unchecked(T * (1 + 1e-6), d)
        ps.append(probe.p())
    assert ps == sorted(ps)
    below = qv.PcSaftPure(*params)
    below.t_flash(0.995 * T)
    assert below.rho_v() < rho < below.rho_l() and below.p_s() < p


def test_rho_max_values(so2):
    assert so2.rho_max(298.15) == pytest.approx(44517.39, abs=0.01)
    assert so2.rho_max(1000.0) == pytest.approx(51984.46, abs=0.01)


@pytest.mark.parametrize("temp", [1e-3, 100.0, 298.15, 1000.0, 1e6])
def test_rho_max_is_a_fixed_packing_fraction(temp):
    m, sigma, eps = SO2
    # temperature-dependent segment diameter of PC-SAFT
    d = sigma * (1 - 0.12 * math.exp(-3 * eps / temp))
    expected = 0.7405 / (math.pi / 6 * m * d**3) / MOL_M3_TO_NUM
    assert qv.PcSaftPure(*SO2).rho_max(temp) == pytest.approx(expected, rel=1e-13)


def test_rho_max_ignores_state_and_extra_terms(capfd):
    plain = qv.PcSaftPure(*METHANOL)
    reference = plain.rho_max(350.0)
    assoc = FLUIDS["methanol_3B"]()
    assoc.tp_flash(300.0, 1e5)
    assert assoc.rho_max(350.0) == reference
    polar = qv.PcSaftPure(*METHANOL)
    polar.set_DD_polar_term(1.7)
    assert polar.rho_max(350.0) == reference
    assert qv.PcSaftYglPure(*METHANOL).rho_max(350.0) == reference


# ---------------------------------------------------------------------------------------
# Solvers with association and polar terms
# ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("name", [n for n in STATES if n not in ("so2",)])
def test_critical_point_and_saturation_converge_for_every_model(name, capfd):
    fluid = FLUIDS[name]()
    fluid.c_flash()
    t_c, p_c, rho_c = fluid.T(), fluid.p(), fluid.rho()
    assert 100.0 < t_c < 1100.0 and p_c > 0 and rho_c > 0
    _critical_conditions(fluid, capfd)
    temp = STATES[name][0]
    fluid.t_flash(temp)
    p_sat, rho_v, rho_l = _check_coexistence(fluid, temp)
    assert p_sat < p_c
    assert rho_v < rho_c < rho_l
