"""Where the successive substitution and the pressure search break down: bubble and dew points
found by Newton's method along the envelope, saturation next to the critical point, and the
answers that are no equilibrium refused. Every answer found this way is an equilibrium; the
failures that mean nothing exists stay."""

import math

import pytest

import quorvanel as qv
from mixtures import CO2_METHANOL, METHANE_ETHANE, MOL_M3_TO_NUM, System

METHANE_DECANE = System("methane+n-decane", (1.0, 4.6627), (3.7039, 3.8384), (150.03, 243.87))
RICH = (qv.PcSaftMix2, qv.PcSaftGlyMix2)


def assert_flash_fixed_point(mix, temp, p, x1, y1):
    """An equilibrium is where the two-phase flash started from it stays."""
    assert mix.tpz_with_initialization(temp, p, x1, y1) == pytest.approx((x1, y1), abs=1e-7)


@pytest.mark.parametrize("cls", RICH, ids=lambda c: c.__name__)
@pytest.mark.parametrize("system, temp, x, expected", [
    # The substitution converges so slowly (y changing by a factor ~0.88 per round) that its
    # 100 rounds run out.
    (CO2_METHANOL, 373.0, 0.62, (17703531.29, 0.8880965)),
    (METHANE_DECANE, 310.0, 0.85, (33283589.65, 0.9507683)),
    # Next to the mixture critical point (x1 about 0.911), the values of an independent PC-SAFT
    # implementation.
    (METHANE_DECANE, 310.0, 0.9, (35202002.68, 0.9200649)),
    # The substitution ended 1.04e-9 from the trivial solution, just outside its own 1e-9
    # test, and returned (20449120.6 Pa, 0.6500000010): one liquid found twice.
    (METHANE_DECANE, 444.0, 0.65, (21882177.9, 0.9177611)),
], ids=lambda v: getattr(v, "name", v))
def test_bubble_points_where_the_substitution_fails(cls, system, temp, x, expected):
    mix = system.build(cls)
    p, y1 = mix.tx_flash(temp, x)
    assert p == pytest.approx(expected[0], rel=1e-8)
    assert y1 == pytest.approx(expected[1], abs=1e-7)
    assert_flash_fixed_point(mix, temp, p, x, y1)


METHANE_METHANOL = System("methane+methanol", (1.0, 1.5255), (3.7039, 3.2300), (150.03, 188.90),
                          assoc=(1, 0.035176, 2899.5))


@pytest.mark.parametrize("cls", RICH, ids=lambda c: c.__name__)
@pytest.mark.parametrize("temp, x, expected", [
    (318.92, 0.5, (1109128288.99, 0.9789883)),
    (292.34, 0.4, (1201343076.20, 0.9946804)),
])
def test_bubble_points_past_the_barotropic_inversion(cls, temp, x, expected):
    # Methane + methanol with kij = 0.05: followed from pure methanol, the bubble curve climbs
    # past 1 GPa, where the methane-rich vapour packs denser than the liquid. The path goes on
    # there: the phases swapped density, but not composition, so no critical point lies between.
    # (The two-phase flash's substitution does not converge up there, so the answer, checked
    # for equal fugacities inside the library, is held to its values.)
    mix = METHANE_METHANOL.build(cls, kij=0.05)
    p, y1 = mix.tx_flash(temp, x)
    assert p == pytest.approx(expected[0], rel=1e-8)
    assert y1 == pytest.approx(expected[1], abs=1e-7)


@pytest.mark.parametrize("cls, system, temp, method, value", [
    # CO2 + methanol at 473 K has no dew point at y1 = 0.55; the substitution returned
    # (20.65 MPa, x1 = 0.5499999982), one phase found twice.
    (qv.PcSaftMix2, CO2_METHANOL, 473.0, "ty_flash", 0.55),
    (qv.PcSaftGlyMix2, CO2_METHANOL, 473.0, "ty_flash", 0.6),
    # Beyond the mixture critical composition (x1 about 0.694 at 240 K).
    (qv.PcSaftMix2, METHANE_ETHANE, 240.0, "tx_flash", 0.75),
    (qv.SPcSaftMix2, METHANE_ETHANE, 240.0, "tx_flash", 0.8),
    # Both components supercritical.
    (qv.PcSaftMix2, METHANE_ETHANE, 400.0, "tx_flash", 0.5),
    (qv.PcSaftMix2, METHANE_ETHANE, 400.0, "ty_flash", 0.5),
    # Outside (0, 1).
    *[(qv.PcSaftMix2, METHANE_ETHANE, 198.15, m, v) for m in ("tx_flash", "ty_flash")
      for v in (0.0, 1.0, 1.5, float("nan"))],
], ids=str)
def test_no_point_where_none_exists(cls, system, temp, method, value):
    mix = system.build(cls)
    with pytest.raises(RuntimeError) as info:
        getattr(mix, method)(temp, value)
    assert str(info.value) == f"{method} diverge"


def test_pressure_maximum_azeotrope_flash_on_the_far_branch():
    # n-hexane + ethanol at 480 K: between the two vapour pressures the equilibrium lies on
    # the n-hexane side of the azeotrope, which neither the vapour-pressure estimate nor a
    # start at either pure component reaches.
    mix = System("n-hexane+ethanol", (3.0576, 2.3827), (3.7983, 3.1771), (236.77, 198.24),
                 assoc=(1, 0.032384, 2653.4)).build(qv.PcSaftMix2)
    p = 3257888.6212531556
    x1, y1 = mix.tpz_flash(480.0, p)
    assert 0.5 < x1 < 0.7 and y1 < x1
    assert_flash_fixed_point(mix, 480.0, p, x1, y1)
    bubble_p, bubble_y = mix.tx_flash(480.0, x1)
    assert (bubble_p, bubble_y) == pytest.approx((p, y1), rel=1e-6)


def test_flash_start_on_one_phase_found_twice_is_refused():
    # Outside the envelope the flash from equal compositions ends on the trivial solution
    # (within 1e-6, not only 1e-9): no equilibrium.
    mix = METHANE_ETHANE.build(qv.PcSaftMix2)
    with pytest.raises(RuntimeError) as info:
        mix.tpz_with_initialization(198.15, 8e6, 0.5, 0.5)
    assert str(info.value) == "tpz_flash diverge"


# --- pure saturation next to the critical point --------------------------------------

METHANE = (1.0, 3.7039, 150.03)
SO2 = (2.8611, 2.6826, 205.35)
# The critical temperature of the methane parameters, where the coexisting densities meet
# (c_flash stops 1.5e-7 above it).
METHANE_TC = 191.4005812883353


def coexistence_residuals(fluid, temp):
    rv, rl = fluid.rho_v(), fluid.rho_l()
    lnphi = [fluid.calc_lnphi(temp, r * MOL_M3_TO_NUM) for r in (rv, rl)]
    pressures = []
    for r in (rv, rl):
        probe = qv.PcSaftPure(*METHANE)
        probe.td_unchecked(temp, r)
        pressures.append(probe.p())
    return rv, rl, lnphi, pressures


@pytest.mark.parametrize("distance, expected", [
    # The coexisting densities of an independent PC-SAFT implementation. At 1e-7 the pressure
    # search returned 9175.1157 for both; closer than some 6e-6 it raised or did the same.
    (1e-7, (9219.4693, 9237.4366)),
    (1e-6, (9200.0668, 9256.8842)),
    (3e-6, (9179.3242, 9277.7349)),
])
def test_methane_saturation_next_to_the_critical_point(distance, expected):
    fluid = qv.PcSaftPure(*METHANE)
    temp = METHANE_TC * (1 - distance)
    fluid.t_flash(temp)
    rv, rl, lnphi, pressures = coexistence_residuals(fluid, temp)
    assert (rv, rl) == pytest.approx(expected, abs=0.01)
    assert pressures[0] == pytest.approx(pressures[1], rel=1e-12)
    assert lnphi[0] == pytest.approx(lnphi[1], abs=1e-12)
    assert fluid.T_s() == temp


def test_saturation_approaches_the_critical_point_continuously():
    fluid = qv.PcSaftPure(*METHANE)
    gaps = []
    for distance in (1e-4, 1e-5, 3e-6, 1e-6, 3e-7, 1e-7):
        fluid.t_flash(METHANE_TC * (1 - distance))
        gaps.append((fluid.rho_l() - fluid.rho_v()) / math.sqrt(distance))
    # Mean-field: the gap shrinks as the square root of the distance to the critical point.
    assert max(gaps) / min(gaps) < 1.05


@pytest.mark.parametrize("params, temp", [
    (SO2, 438.0), (SO2, 500.0), (SO2, 1e290),  # above the critical temperature
    (SO2, 100.0),  # saturation pressure below 1 Pa
    (METHANE, METHANE_TC * (1 + 1e-9)),
    (METHANE, METHANE_TC * (1 - 1e-14)),  # too close: no pair the model's rounding can fix
])
def test_saturation_failures_where_none_exists_or_none_can_be_resolved(params, temp):
    fluid = qv.PcSaftPure(*params)
    fluid.tp_flash(298.15, 1e5)
    before = (fluid.T(), fluid.rho())
    with pytest.raises(RuntimeError) as info:
        fluid.t_flash(temp)
    assert str(info.value) == "t_flash diverge"
    assert (fluid.T(), fluid.rho()) == before


def test_density_next_to_the_critical_point():
    # Both Newton solves of tp_flash gave up here; the root is bracketed instead.
    fluid = qv.PcSaftPure(*METHANE)
    fluid.c_flash()
    temp, pres, rho_c = fluid.T() * (1 - 2e-8), fluid.p() * (1 - 1.2e-7), fluid.rho()
    fluid.tp_flash(temp, pres)
    assert fluid.p() == pytest.approx(pres, rel=1e-12)
    assert fluid.rho() == pytest.approx(rho_c, rel=0.01)


# --- the pure-component data follow the setters ---------------------------------------

@pytest.mark.parametrize("cls", RICH, ids=lambda c: c.__name__)
def test_association_switched_on_after_an_equilibrium_call(cls):
    # Without association methanol's critical temperature is far lower: data kept from before
    # the setter chose the wrong diagram mode and failed the bubble points.
    extra = (1.0, 1.0, 1.0) if cls is qv.PcSaftGlyMix2 else ()
    late = CO2_METHANOL.build(cls, terms=False)
    late.tx_flash(250.0, 0.5)
    late.set_2B_assoc_term(1, 0.035176, 2899.5, *extra)
    fresh = CO2_METHANOL.build(cls)
    assert late.tx_flash(298.15, 0.5) == fresh.tx_flash(298.15, 0.5)
    assert late.tpz_flash(373.0, 5e6) == fresh.tpz_flash(373.0, 5e6)
    assert late.t2pxy_phase_diagram(373.0) == fresh.t2pxy_phase_diagram(373.0)


def test_polar_term_switched_on_after_an_equilibrium_call():
    late = qv.PcSaftMix2([0.5, 0.5], [1.5131, 2.7447], [3.1869, 3.2742], [163.33, 232.99], 0.0)
    late.ty_flash(298.15, 0.5)
    late.set_polar_term([4.4, 2.88], [4, 2])
    fresh = qv.PcSaftMix2([0.5, 0.5], [1.5131, 2.7447], [3.1869, 3.2742], [163.33, 232.99], 0.0)
    fresh.set_polar_term([4.4, 2.88], [4, 2])
    assert late.ty_flash(298.15, 0.5) == fresh.ty_flash(298.15, 0.5)
    assert late.t2pxy_phase_diagram(320.0) == fresh.t2pxy_phase_diagram(320.0)


# --- a vapour that is a pure component to rounding ---------------------------------------

NITROGEN_LIKE_HEAVY = System("N2-like(QQ)+heavy", (1.1504, 2.4653), (3.3848, 3.6478), (91.4, 287.35),
                             polar=((1.43, 0.0), (4, 0)))
NITROGEN_LIKE_DECANE = System("N2-like(QQ)+n-decane", (1.1504, 4.6627), (3.3848, 3.8384), (91.4, 243.87),
                              polar=((1.43, 0.0), (4, 0)))
METHANE_HEXADECANE = System("methane+n-hexadecane", (1.0, 6.6485), (3.7039, 3.9552), (150.03, 254.7))


@pytest.mark.parametrize("system, temp, x, expected_p", [
    # The vapour holds the heavy component at y2 = 5e-21 (an independent PC-SAFT implementation,
    # started there: 157901.417 Pa; the polar terms of the two differ by some 1e-8).
    (NITROGEN_LIKE_HEAVY, 76.1024586411214, 0.8, 157901.4150),
    (NITROGEN_LIKE_HEAVY, 76.1024586411214, 0.95, 89645.4655),
    (NITROGEN_LIKE_DECANE, 80.0, 0.8, 286249.2559),  # y2 = 2e-33
    (NITROGEN_LIKE_DECANE, 100.0, 0.9, 1034718.8272),
    (METHANE_HEXADECANE, 150.0, 0.3, 1752128.679),
    (METHANE_HEXADECANE, 150.0, 0.9, 1122060.258),
    (METHANE_DECANE, 120.0, 0.5, 358803.284),
], ids=lambda v: getattr(v, "name", v))
def test_bubble_point_whose_vapour_rounds_to_pure_component_1(system, temp, x, expected_p):
    # The substitution returns y1 = 1.0, the correctly rounded mole fraction; only the given
    # liquid's composition must lie inside (0, 1).
    p, y1 = system.build(qv.PcSaftMix2).tx_flash(temp, x)
    assert p == pytest.approx(expected_p, rel=1e-8)
    assert y1 == 1.0


# --- phases beyond their spinodal are no equilibrium --------------------------------------

WATER_BUTANE = System("water(2B)+n-butane", (1.0656, 2.3316), (3.0007, 3.7086), (366.51, 222.88),
                      assoc=(0, 0.034868, 2500.7))


@pytest.mark.parametrize("system, temp, pres, expected", [
    # One water-butane liquid on both sides of its own spinodal, (0.40330013, 0.40328619) and
    # (0.41862826, 0.41861121), was returned; the tie line of an independent implementation:
    (WATER_BUTANE, 420.0, 15284477.438530296, (0.99728004, 0.12073418)),
    (WATER_BUTANE, 420.0, 58041333.76504345, (0.99649968, 0.12528299)),
    # Next to the mixture critical point: (0.80744104, 0.80745100), (0.42154532, 0.42154694),
    # (0.40400518, 0.41401973) and (0.90857190, 0.90858649) were such pairs.
    (CO2_METHANOL, 373.0, 19504630.809667613, (0.72668758, 0.82652508)),
    (CO2_METHANOL, 473.0, 16978327.990641393, (0.38977977, 0.43019186)),
    (CO2_METHANOL, 473.0, 17046714.37220075, (0.40563475, 0.41626452)),
    (METHANE_DECANE, 310.0, 35278083.4587279, (0.90719791, 0.91361117)),
], ids=lambda v: getattr(v, "name", v))
def test_flash_finds_the_tie_line_instead_of_one_liquid_twice(system, temp, pres, expected):
    mix = system.build(qv.PcSaftMix2)
    x1, y1 = mix.tpz_flash(temp, pres)
    assert (x1, y1) == pytest.approx(expected, abs=2e-8)
    # The butane-rich phase of water + n-butane is a liquid too: the substitution, which looks
    # for it from a vapour's density, cannot start there.
    if system is not WATER_BUTANE:
        assert_flash_fixed_point(mix, temp, pres, x1, y1)


def test_flash_started_on_a_pair_straddling_a_spinodal_is_refused():
    # The substitution started on such a pair stays there; it is no equilibrium.
    mix = CO2_METHANOL.build(qv.PcSaftMix2)
    with pytest.raises(RuntimeError) as info:
        mix.tpz_with_initialization(373.0, 19504630.809667613, 0.8074410375314978, 0.8074509960627535)
    assert str(info.value) == "tpz_flash diverge"


# --- bubble points with a second liquid above a three-phase line ---------------------------

@pytest.mark.parametrize("cls", RICH, ids=lambda c: c.__name__)
@pytest.mark.parametrize("x, expected", [
    # An independent PC-SAFT implementation: (14.909293 MPa, 0.9731041), (19.304985 MPa,
    # 0.9587964), (29.330019 MPa, 0.9273366).
    (0.6, (14909292.70, 0.97310408)),
    (0.62, (19304984.62, 0.95879638)),
    (0.65, (29330018.73, 0.92733664)),
])
def test_bubble_points_on_the_branch_of_two_liquids(cls, x, expected):
    # Methane + n-decane at 180 K: the bubble curve from methane turns back at x1 0.845
    # (3.65 MPa); these liquids are in equilibrium with a methane-rich liquid.
    # (The two-phase flash cannot confirm them: it looks for the methane-rich phase from a
    # vapour's density, and no such root exists there.)
    p, y1 = METHANE_DECANE.build(cls).tx_flash(180.0, x)
    assert p == pytest.approx(expected[0], rel=1e-8)
    assert y1 == pytest.approx(expected[1], abs=1e-8)


def test_no_bubble_point_beyond_the_branch_of_two_liquids():
    # At x1 = 0.7 the liquid is unstable against a methane-rich liquid up to 2 GPa; the
    # independent implementation finds no bubble point either.
    with pytest.raises(RuntimeError) as info:
        METHANE_DECANE.build(qv.PcSaftMix2).tx_flash(180.0, 0.7)
    assert str(info.value) == "tx_flash diverge"
