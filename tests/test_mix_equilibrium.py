"""Bubble points, dew points and the isothermal two-phase flash of the
binary mixtures, checked against published values and against phase
equilibrium itself (equal fugacities computed independently of the
library's own fugacity coefficients)."""

import math

import pytest

import quorvanel as qv
from mixtures import (
    ACETONE_METHANOL, BUTANONE_PROPANAL, CHLORINE_BENZENE, CO2_ACETONE, CO2_METHANOL,
    CO2QQ_METHANOL, METHANE_ETHANE, MIX_CLASSES, MOL_M3_TO_NUM, RICH_CLASSES, System,
    phase_density, pure_psat, residual_chemical_potentials,
)

NAN = float("nan")

# (system, T, rho after tp_flash(298.15, 0.1 MPa), bubble y1 at x1 = 0.5,
#  dew x1 at y1 = 0.5), all with kij = 0.
TABLE = [
    (METHANE_ETHANE, 198.15, 41, 0.92057, 0.04226),
    (CO2_METHANOL, 298.15, 45, 0.99649, 0.00143),
    (CO2QQ_METHANOL, 298.15, 45, 0.99624, 0.00061),
    (ACETONE_METHANOL, 298.15, 17116, 0.66555, 0.06152),
    (CHLORINE_BENZENE, 298.15, 14137, 0.97915, 0.02098),
    (BUTANONE_PROPANAL, 298.15, 12165, 0.22132, 0.78066),
    (CO2_ACETONE, 298.15, 41, 0.98973, 0.00688),
]


@pytest.mark.parametrize("cls", RICH_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("row", TABLE, ids=lambda r: r[0].name)
def test_published_bubble_and_dew_points(cls, row):
    system, temp, rho, y_bubble, x_dew = row
    mix = system.build(cls)
    mix.tp_flash(298.15, 0.1e6)
    assert round(mix.rho()) == rho
    p_bubble, y1 = mix.tx_flash(temp, 0.5)
    p_dew, x1 = mix.ty_flash(temp, 0.5)
    assert round(y1, 5) == y_bubble
    assert round(x1, 5) == x_dew
    # A dew pressure lies below the bubble pressure of the same feed.
    assert 0.0 < p_dew < p_bubble


def test_methane_ethane_bubble_and_dew_pressures():
    mix = METHANE_ETHANE.build(qv.PcSaftMix2)
    assert mix.tx_flash(198.15, 0.5) == pytest.approx((2559207.95, 0.9205677), rel=1e-7, abs=0)
    assert mix.ty_flash(198.15, 0.5) == pytest.approx((403750.39, 0.0422567), rel=1e-6, abs=0)


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("value", [0.0, 1.0, 1.5, -0.2, NAN, float("inf")])
def test_composition_outside_the_open_interval_diverges(cls, value):
    mix = METHANE_ETHANE.build(cls)
    with pytest.raises(RuntimeError) as info:
        mix.tx_flash(198.15, value)
    assert str(info.value) == "tx_flash diverge"
    with pytest.raises(RuntimeError) as info:
        mix.ty_flash(198.15, value)
    assert str(info.value) == "ty_flash diverge"


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
def test_results_are_repeatable_and_ignore_the_object_composition(cls):
    system = CO2_METHANOL if cls is not qv.SPcSaftMix2 else METHANE_ETHANE
    temp = 298.15 if cls is not qv.SPcSaftMix2 else 198.15
    mix = system.build(cls, (0.5, 0.5))
    first = (mix.tx_flash(temp, 0.3), mix.ty_flash(temp, 0.7))
    mix.tpz_flash(temp, first[0][0])
    again = (mix.tx_flash(temp, 0.3), mix.ty_flash(temp, 0.7))
    assert again == first
    # The phase composition passed in is what counts, not the object's own.
    other = system.build(cls, (0.9, 0.1))
    assert (other.tx_flash(temp, 0.3), other.ty_flash(temp, 0.7)) == first


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
def test_bubble_and_dew_points_are_mutually_consistent(cls):
    # The vapour of a bubble point, taken as a dew-point feed, condenses at
    # the same pressure into the original liquid.
    system = CO2_ACETONE if cls is not qv.SPcSaftMix2 else METHANE_ETHANE
    temp = 298.15 if cls is not qv.SPcSaftMix2 else 198.15
    mix = system.build(cls)
    for x1 in (0.2, 0.5, 0.8):
        p, y1 = mix.tx_flash(temp, x1)
        p_dew, x_back = mix.ty_flash(temp, y1)
        assert p_dew == pytest.approx(p, rel=1e-7, abs=0)
        assert x_back == pytest.approx(x1, rel=1e-7, abs=0)
        assert y1 > x1   # component 1 is the more volatile one here


@pytest.mark.parametrize("cls", RICH_CLASSES, ids=lambda c: c.__name__)
def test_bubble_pressure_tends_to_the_pure_vapour_pressures(cls):
    # At the pure-component ends the bubble pressure is the vapour pressure
    # of the associating (or inert) pure fluid, with a slope set by Henry's
    # law; 1e-7 away from the end the offset is a few Pa.
    temp = 298.15
    mix = CO2_METHANOL.build(cls)
    pure_cls = qv.PcSaftGlyPure if cls is qv.PcSaftGlyMix2 else qv.PcSaftPure
    p1 = pure_psat(CO2_METHANOL, 0, temp, pure_cls)
    p2 = pure_psat(CO2_METHANOL, 1, temp, pure_cls)
    p_near_1, y_near_1 = mix.tx_flash(temp, 1.0 - 1e-7)
    p_near_2, y_near_2 = mix.tx_flash(temp, 1e-7)
    assert p_near_1 == pytest.approx(p1, rel=1e-6, abs=0)
    assert p_near_2 == pytest.approx(p2, rel=1e-3, abs=0)
    assert 1.0 - 1e-6 < y_near_1 < 1.0
    assert 1e-7 < y_near_2 < 1e-3


# --- phase equilibrium from first principles --------------------------------

NONPOLAR_CB = System("chlorine+benzene (nonpolar)", CHLORINE_BENZENE.m, CHLORINE_BENZENE.sigma,
                     CHLORINE_BENZENE.epsilon)
FUGACITY_CASES = [
    (qv.PcSaftMix2, METHANE_ETHANE, 198.15),
    (qv.SPcSaftMix2, METHANE_ETHANE, 198.15),
    (qv.SPcSaftMix2, NONPOLAR_CB, 298.15),
    (qv.PcSaftMix2, CO2_METHANOL, 298.15),
    (qv.PcSaftGlyMix2, CO2_METHANOL.with_gly((1.0, 0.8, 1.3)), 298.15),
    (qv.PcSaftMix2, CHLORINE_BENZENE, 298.15),
    (qv.PcSaftMix2, BUTANONE_PROPANAL, 298.15),
    (qv.PcSaftMix2, CO2_ACETONE, 298.15),
    (qv.PcSaftGlyMix2, CO2_ACETONE, 298.15),
    (qv.PcSaftMix2, ACETONE_METHANOL, 298.15),
    (qv.PcSaftGlyMix2, ACETONE_METHANOL.with_gly((0.9, 1.1, 1.2)), 298.15),
    (qv.PcSaftMix2, CO2QQ_METHANOL, 298.15),
]


def fugacity_mismatch(cls, system, temp, pres, x1, y1):
    """ln(x_i φ_i^L) − ln(y_i φ_i^V) for both components.

    ln φ_i = μ_i^res/kT − ln Z with μ_i^res = ∂(ρ·ã)/∂ρ_i by finite
    differences of ã over mixtures built at perturbed compositions; ã is
    taken from the getters, so nothing of the library's own fugacity
    machinery enters.  Each phase is at the density the solvers use: the
    root reached from the liquid or the vapour start at (T, p).
    """
    rho_l = phase_density(system.build(cls, (x1, 1.0 - x1)), temp, pres, liquid=True)
    rho_v = phase_density(system.build(cls, (y1, 1.0 - y1)), temp, pres, liquid=False)
    assert rho_l > 2.0 * rho_v
    mu1_l, mu2_l, z_l, _ = residual_chemical_potentials(cls, system, temp, rho_l, x1)
    mu1_v, mu2_v, z_v, _ = residual_chemical_potentials(cls, system, temp, rho_v, y1)
    d1 = (math.log(x1) + mu1_l - math.log(z_l)) - (math.log(y1) + mu1_v - math.log(z_v))
    d2 = (math.log(1 - x1) + mu2_l - math.log(z_l)) - (math.log(1 - y1) + mu2_v - math.log(z_v))
    return d1, d2, (rho_l, mu1_l, mu2_l, z_l)


@pytest.mark.parametrize("case", FUGACITY_CASES, ids=lambda c: f"{c[0].__name__}-{c[1].name}")
def test_bubble_and_dew_points_have_equal_fugacities(case):
    cls, system, temp = case
    mix = system.build(cls)
    p, y1 = mix.tx_flash(temp, 0.5)
    d1, d2, (rho_l, mu1, mu2, z) = fugacity_mismatch(cls, system, temp, p, 0.5, y1)
    assert abs(d1) < 1e-7 and abs(d2) < 1e-7
    # Gibbs-Duhem at fixed T, ρ: Σ x_i ln φ_i is the mixture's calc_lnphi.
    liquid = system.build(cls, (0.5, 0.5))
    lnphi = liquid.calc_lnphi(temp, rho_l * MOL_M3_TO_NUM)
    assert 0.5 * (mu1 - math.log(z)) + 0.5 * (mu2 - math.log(z)) == pytest.approx(lnphi, abs=1e-9)

    p, x1 = mix.ty_flash(temp, 0.5)
    d1, d2, _ = fugacity_mismatch(cls, system, temp, p, x1, 0.5)
    assert abs(d1) < 1e-7 and abs(d2) < 1e-7


@pytest.mark.parametrize("case", FUGACITY_CASES, ids=lambda c: f"{c[0].__name__}-{c[1].name}")
def test_two_phase_flash_has_equal_fugacities(case):
    cls, system, temp = case
    mix = system.build(cls)
    p_bubble, y_bubble = mix.tx_flash(temp, 0.5)
    p_dew, _ = mix.ty_flash(temp, 0.5)
    pres = math.sqrt(p_bubble * p_dew)
    # Started from the bubble point: the vapour-pressure seed of tpz_flash
    # has no split above both vapour pressures, as in an azeotrope.
    x1, y1 = mix.tpz_with_initialization(temp, pres, 0.5, y_bubble)
    d1, d2, _ = fugacity_mismatch(cls, system, temp, pres, x1, y1)
    assert abs(d1) < 1e-7 and abs(d2) < 1e-7
    # The split at that pressure brackets the equimolar feed.
    assert x1 < 0.5 < y1 or y1 < 0.5 < x1


def test_wrong_equilibrium_is_detected():
    # The check above is sharp: a vapour composition off by 1e-6 fails it.
    temp = 198.15
    mix = METHANE_ETHANE.build(qv.PcSaftMix2)
    p, y1 = mix.tx_flash(temp, 0.5)
    d1, d2, _ = fugacity_mismatch(qv.PcSaftMix2, METHANE_ETHANE, temp, p, 0.5, y1 + 1e-6)
    assert max(abs(d1), abs(d2)) > 1e-6


# --- isothermal flash -------------------------------------------------------

@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
def test_flash_at_the_bubble_pressure_returns_the_bubble_point(cls):
    temp = 198.15
    mix = METHANE_ETHANE.build(cls)
    p, y1 = mix.tx_flash(temp, 0.5)
    started = mix.tpz_with_initialization(temp, p, 0.5, y1)
    assert isinstance(started, tuple) and len(started) == 2
    assert started == pytest.approx((0.5, y1), abs=1e-8)
    assert mix.tpz_flash(temp, p) == pytest.approx((0.5, y1), abs=1e-8)


@pytest.mark.parametrize("cls", RICH_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("system", [CO2_METHANOL, CO2_ACETONE, CHLORINE_BENZENE], ids=lambda s: s.name)
def test_flash_compositions_are_the_bubble_and_dew_points_at_that_pressure(cls, system):
    temp = 298.15
    mix = system.build(cls)
    pres = math.sqrt(mix.tx_flash(temp, 0.5)[0] * mix.ty_flash(temp, 0.5)[0])
    x1, y1 = mix.tpz_flash(temp, pres)
    p_bubble, y_bubble = mix.tx_flash(temp, x1)
    p_dew, x_dew = mix.ty_flash(temp, y1)
    assert p_bubble == pytest.approx(pres, rel=1e-7, abs=0)
    assert p_dew == pytest.approx(pres, rel=1e-7, abs=0)
    assert y_bubble == pytest.approx(y1, abs=1e-8)
    assert x_dew == pytest.approx(x1, abs=1e-8)
    # An equal-composition start is allowed where both phase roots exist at
    # that composition, and leads to the same split.
    assert mix.tpz_with_initialization(temp, pres, 0.5, 0.5) == pytest.approx((x1, y1), abs=1e-8)


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("pres", [1e3, 1e8])
def test_flash_outside_the_two_phase_pressure_range_diverges(cls, pres):
    # Above both vapour pressures (or below both) the two K-values are on the
    # same side of 1 and no split exists.
    mix = METHANE_ETHANE.build(cls)
    mix.tp_flash(150.0, 1e5)
    state = (mix.T(), mix.rho())
    with pytest.raises(RuntimeError) as info:
        mix.tpz_flash(150.0, pres)
    assert str(info.value) == "tpz_flash diverge"
    with pytest.raises(RuntimeError, match="^tpz_flash diverge$"):
        mix.tpz_with_initialization(150.0, pres, 0.3, 0.7)
    assert (mix.T(), mix.rho()) == state


PROPANE_DME = System("propane+DME(DD)", (2.002, 2.2634), (3.6184, 3.2723), (208.11, 210.29),
                     polar=([0.0, 1.3], [0, 2]))


@pytest.mark.parametrize("cls", RICH_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("system, temp", [(PROPANE_DME, 320.0), (PROPANE_DME, 250.0), (CO2_METHANOL, 300.0)],
                         ids=["propane+DME-320", "propane+DME-250", "CO2+methanol-300"])
@pytest.mark.parametrize("pres", [5e-324, 1e-310, 1e-300])
def test_flash_at_a_vanishing_pressure_diverges(cls, system, temp, pres):
    # Below some 1e-298 Pa a vapour's density underflows and a condensed phase's pressure
    # cannot be told from zero: there is no two-phase state to verify, and the flash fails
    # (it used to follow the envelope in steps halved down to zero, for up to 2.5 s).
    mix = system.build(cls)
    with pytest.raises(RuntimeError, match="^tpz_flash diverge$"):
        mix.tpz_flash(temp, pres)


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
def test_flash_start_with_equal_compositions_where_a_phase_is_missing_diverges(cls):
    # At the bubble pressure of x1 = 0.5 the equimolar vapour root does not
    # exist (that pressure is above its dew point), so the first K-values
    # are NaN and the flash fails instead of inventing a split.
    temp = 198.15
    mix = METHANE_ETHANE.build(cls)
    p, _ = mix.tx_flash(temp, 0.5)
    with pytest.raises(RuntimeError, match="^tpz_flash diverge$"):
        mix.tpz_with_initialization(temp, p, 0.5, 0.5)
