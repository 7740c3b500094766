"""Isothermal p-x-y phase diagrams: the fixed pressure grid between two
subcritical components, the pressure stepping towards a mixture critical
point with its closing extrapolation, and the failure modes."""

import functools

import numpy as np
import pytest

import quorvanel as qv
from mixtures import (
    CO2_METHANOL, CO2QQ_METHANOL, METHANE_ETHANE, METHANOL_ASSOC, MIX_CLASSES, System,
    pure_psat,
)

ETHANE_METHANE = System("ethane+methane", (1.6069, 1.0), (3.5206, 3.7039), (191.42, 150.03))
PROPANE_HEXADECANE = System("propane+n-hexadecane", (2.002, 6.6485), (3.6184, 3.9552), (208.11, 254.7))


def pure_class(cls):
    return qv.PcSaftGlyPure if cls is qv.PcSaftGlyMix2 else qv.PcSaftPure


def assert_is_equilibrium(mix, temp, point):
    """A point of the diagram is a fixed point of the two-phase flash."""
    p, x1, y1 = point
    assert mix.tpz_with_initialization(temp, p, x1, y1) == pytest.approx((x1, y1), abs=1e-8)


# --- grid mode --------------------------------------------------------------

GRID_CASES = [
    (qv.PcSaftMix2, METHANE_ETHANE, 150.0),
    (qv.SPcSaftMix2, METHANE_ETHANE, 150.0),
    (qv.PcSaftGlyMix2, METHANE_ETHANE, 150.0),
    (qv.PcSaftMix2, CO2_METHANOL, 273.0),
    (qv.PcSaftGlyMix2, CO2_METHANOL, 273.0),
    (qv.PcSaftGlyMix2, CO2_METHANOL.with_gly((1.0, 0.8, 1.3)), 273.0),
    (qv.PcSaftMix2, CO2QQ_METHANOL, 298.15),
]


@pytest.mark.parametrize("case", GRID_CASES, ids=lambda c: f"{c[0].__name__}-{c[1].name}-{c[2]}")
def test_grid_mode_between_the_pure_vapour_pressures(case):
    cls, system, temp = case
    mix = system.build(cls)
    diagram = mix.t2pxy_phase_diagram(temp)
    assert isinstance(diagram, list) and len(diagram) == 89
    assert all(isinstance(point, tuple) and len(point) == 3 for point in diagram)

    # End points: the pure components, at the vapour pressures of the pure
    # fluids with the same association and polar terms as the mixture.
    p_sat1 = pure_psat(system, 0, temp, pure_class(cls))
    p_sat2 = pure_psat(system, 1, temp, pure_class(cls))
    assert diagram[0][1:] == (0.0, 0.0) and diagram[-1][1:] == (1.0, 1.0)
    assert diagram[0][0] == pytest.approx(p_sat2, rel=1e-15, abs=0)
    assert diagram[-1][0] == pytest.approx(p_sat1, rel=1e-15, abs=0)

    # Pressure grid: fine steps of Δ/1000 near both ends, Δ/50 in between.
    p2 = diagram[0][0]
    delta = diagram[-1][0] - p2
    expected = ([p2 + i * (delta / 1000) for i in range(1, 20)]
                + [p2 + i * (delta / 50) for i in range(1, 50)]
                + [p2 + (980 + i) * (delta / 1000) for i in range(1, 20)])
    assert [point[0] for point in diagram[1:-1]] == expected

    # Compositions run from pure component 2 to pure component 1, with the
    # vapour richer in the more volatile component 1.
    xs = [point[1] for point in diagram]
    ys = [point[2] for point in diagram]
    assert all(a < b for a, b in zip(xs, xs[1:]))
    assert all(a < b for a, b in zip(ys, ys[1:]))
    assert all(x < y for x, y in zip(xs[1:-1], ys[1:-1]))
    for k in (1, 19, 44, 87):
        assert_is_equilibrium(mix, temp, diagram[k])


def test_grid_mode_agrees_with_bubble_points():
    temp = 150.0
    mix = METHANE_ETHANE.build(qv.PcSaftMix2)
    diagram = mix.t2pxy_phase_diagram(temp)
    for p, x1, y1 in diagram[5:85:16]:
        bubble_p, bubble_y = mix.tx_flash(temp, x1)
        assert bubble_p == pytest.approx(p, rel=1e-7, abs=0)
        assert bubble_y == pytest.approx(y1, abs=1e-8)


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
def test_grid_running_downwards_when_component_two_is_more_volatile(cls):
    # With the components swapped, the vapour pressure of component 1 is the
    # lower one: Δ is negative and the grid runs downwards.
    temp = 150.0
    diagram = ETHANE_METHANE.build(cls).t2pxy_phase_diagram(temp)
    assert len(diagram) == 89
    pressures = [point[0] for point in diagram]
    assert all(a > b for a, b in zip(pressures, pressures[1:]))
    mirrored = METHANE_ETHANE.build(cls).t2pxy_phase_diagram(temp)
    assert pressures[0] == mirrored[-1][0] and pressures[-1] == mirrored[0][0]


PROPANE_DME = System("propane+DME(DD)", (2.002, 2.2634), (3.6184, 3.2723), (208.11, 210.29),
                     polar=((0.0, 1.3), (0, 2)))
HEXANE_ETHANOL = System("n-hexane+ethanol(2B)", (3.0576, 2.3827), (3.7983, 3.1771), (236.77, 198.24),
                        assoc=(1, 0.032384, 2653.4))


@pytest.mark.parametrize("cls, system, temp", [
    # The midpoint seed of methane + ethane leaves both K-values above 1 at the first grid
    # point next to pure ethane, over the whole range between 153 and 191 K.
    *[(qv.PcSaftMix2, METHANE_ETHANE, t) for t in (153.0, 170.0, 191.0)],
    (qv.SPcSaftMix2, METHANE_ETHANE, 180.0),
    (qv.PcSaftGlyMix2, METHANE_ETHANE, 160.0),
    (qv.PcSaftMix2, PROPANE_DME, 250.0),
    (qv.PcSaftMix2, PROPANE_DME, 320.0),
    (qv.PcSaftMix2, HEXANE_ETHANOL, 330.0),
    # A pressure-maximum azeotrope: the grid pressures lie below ethanol's vapour pressure,
    # and their equilibria next to pure n-hexane.
    (qv.PcSaftMix2, HEXANE_ETHANOL, 400.0),
    # CO2 close to its critical temperature: the flash from the neighbouring grid point fails
    # at grid point 983 of 1000.
    (qv.PcSaftMix2, CO2_METHANOL, 300.0),
    (qv.PcSaftGlyMix2, CO2_METHANOL, 305.0),
], ids=lambda v: getattr(v, "__name__", getattr(v, "name", v)))
def test_grid_points_the_walk_misses_are_found_again(cls, system, temp):
    mix = system.build(cls)
    diagram = mix.t2pxy_phase_diagram(temp)
    assert len(diagram) == 89
    assert diagram[0][1:] == (0.0, 0.0) and diagram[-1][1:] == (1.0, 1.0)
    for p, x1, y1 in diagram[1:-1]:
        assert 0.0 < x1 < 1.0 and 0.0 < y1 < 1.0 and abs(x1 - y1) > 1e-6
    for point in diagram[1:-1:7]:
        assert_is_equilibrium(mix, temp, point)


@pytest.mark.parametrize("temp, pieces", [
    # CO2 (quadrupolar) + ethane near both critical temperatures: the envelope from ethane
    # closes at a mixture critical point near 5.56 MPa (x1 0.22), the one from CO2 lies above
    # CO2's vapour pressure, off the grid; between them the mixture is one phase (no bubble
    # point of an independent PC-SAFT implementation either).
    (302.0, ((0.0, 0.22),)),
    (300.0, ((0.0, 0.3),)),
])
def test_grid_mode_returns_the_pieces_of_a_split_envelope(temp, pieces):
    mix = System("CO2(QQ)+ethane", (1.5131, 1.6069), (3.1869, 3.5206), (163.33, 191.42),
                 polar=((4.4, 0.0), (4, 0))).build(qv.PcSaftMix2)
    diagram = mix.t2pxy_phase_diagram(temp)
    assert 2 < len(diagram) < 89
    assert diagram[0][1:] == (0.0, 0.0) and diagram[-1][1:] == (1.0, 1.0)
    pressures = [p for p, _, _ in diagram]
    assert all(a < b for a, b in zip(pressures, pressures[1:]))
    inner = diagram[1:-1]
    assert all(any(lo < x1 < hi for lo, hi in pieces) for _, x1, _ in inner)
    for point in inner:
        assert_is_equilibrium(mix, temp, point)
    # The grid pressures that are left out lie between the pieces.
    gap_x = 0.5
    with pytest.raises(RuntimeError, match="tx_flash diverge"):
        mix.tx_flash(temp, gap_x)


def test_grid_points_agree_with_bubble_points_where_the_walk_missed():
    # CO2 + methanol at 300 K: a retried grid point is the bubble point of its liquid.
    mix = CO2_METHANOL.build(qv.PcSaftMix2)
    p, x1, y1 = mix.t2pxy_phase_diagram(300.0)[70]
    assert mix.tx_flash(300.0, x1) == pytest.approx((p, y1), rel=1e-7)


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
def test_internal_fault_releases_the_object(cls):
    # No critical point of component 1 (a NaN energy): the diagram cannot start.
    mix = cls([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [float("nan"), 191.42], 0.0)
    mix.td_unchecked(300.0, 40.0)
    state = (mix.T(), mix.rho())
    with pytest.raises(BaseException) as info:
        mix.t2pxy_phase_diagram(170.0)
    fault = info.type
    assert fault.__name__ == "InternalFault"
    assert fault.__bases__ == (BaseException,)
    assert not issubclass(fault, Exception)
    assert fault.__doc__
    assert str(info.value) == "the critical point of component 1 was not found (c_flash of its pure model failed)"
    # Nothing was settled and the object is free for the next call.
    assert (mix.T(), mix.rho()) == state
    with pytest.raises(BaseException):
        mix.t2pxy_phase_diagram(170.0)


# --- stepping mode ----------------------------------------------------------

@functools.lru_cache(maxsize=None)
def stepping_diagram(cls, system, temp):
    """The diagram of a fresh mixture; several tests read the same one."""
    return tuple(system.build(cls).t2pxy_phase_diagram(temp))


def split_extrapolation(diagram):
    """Accepted points and the ten extrapolated points closing the envelope (none when the
    list ends at the last converged point)."""
    if diagram[-1][1] != diagram[-1][2]:
        return diagram, []
    return diagram[:-10], diagram[-10:]


STEP_SIZES = (102400.0, 25600.0, 6400.0, 1600.0)

STEPPING_CASES = [
    # methane + ethane at 198.15 K: the extrapolation from the five points before the last
    # failed steps starts below the last converged pressure.
    (qv.PcSaftMix2, METHANE_ETHANE, 198.15, 2),
    (qv.SPcSaftMix2, METHANE_ETHANE, 198.15, 2),
    (qv.PcSaftGlyMix2, METHANE_ETHANE, 198.15, 2),
    (qv.PcSaftMix2, ETHANE_METHANE, 198.15, 1),
    (qv.SPcSaftMix2, ETHANE_METHANE, 198.15, 1),
    (qv.PcSaftMix2, CO2_METHANOL, 373.0, 2),
    (qv.PcSaftMix2, CO2_METHANOL, 473.0, 2),
    (qv.PcSaftGlyMix2, CO2_METHANOL, 373.0, 2),
    (qv.PcSaftGlyMix2, CO2_METHANOL, 473.0, 2),
    (qv.SPcSaftMix2, METHANE_ETHANE, 240.0, 2),
    # The walk ends 0.6 % below the critical pressure, the closing points reach it.
    (qv.PcSaftMix2, PROPANE_HEXADECANE, 420.0, 2),
]


@pytest.mark.parametrize("case", STEPPING_CASES,
                         ids=lambda c: f"{c[0].__name__}-{c[1].name}-{c[2]}")
def test_stepping_mode_climbs_from_the_subcritical_component(case):
    cls, system, temp, start = case
    mix = system.build(cls)
    diagram = stepping_diagram(cls, system, temp)
    assert list(diagram) == mix.t2pxy_phase_diagram(temp)
    accepted, closing = split_extrapolation(diagram)

    p_sat = pure_psat(system, start - 1, temp, pure_class(cls))
    end = (1.0, 1.0) if start == 1 else (0.0, 0.0)
    assert diagram[0] == (pytest.approx(p_sat, rel=1e-15, abs=0),) + end

    # Accepted pressures rise by steps that start at 102400 Pa and are only
    # ever quartered after a failed step, never grown again.
    steps = [b[0] - a[0] for a, b in zip(accepted, accepted[1:])]
    assert all(s > 0 for s in steps)
    assert steps[0] == pytest.approx(102400.0, rel=1e-9, abs=0)
    sizes = [min(STEP_SIZES, key=lambda size: abs(size - s)) for s in steps]
    for s, size in zip(steps, sizes):
        assert s == pytest.approx(size, rel=1e-6, abs=0)
    assert all(a >= b for a, b in zip(sizes, sizes[1:]))
    for point in accepted[1::max(1, len(accepted) // 6)]:
        assert_is_equilibrium(mix, temp, point)

    if closing:
        # The envelope closes at a critical point where the phases coincide.
        assert closing[-1][1] == closing[-1][2]
        assert 0.0 < closing[-1][1] < 1.0
        assert all(q[0] > 0.0 and 0.0 <= q[1] <= 1.0 and 0.0 <= q[2] <= 1.0 for q in closing)
    else:
        # The last converged point, just below the critical point.
        assert abs(accepted[-1][1] - accepted[-1][2]) < 0.01


CLOSING_CASES = [case for case in STEPPING_CASES if case[1] is not ETHANE_METHANE]


@pytest.mark.parametrize("case", CLOSING_CASES,
                         ids=lambda c: f"{c[0].__name__}-{c[1].name}-{c[2]}")
def test_closing_extrapolation_fits_five_accepted_points(case):
    cls, system, temp, _ = case
    accepted, closing = split_extrapolation(stepping_diagram(cls, system, temp))
    assert len(closing) == 10
    deltas = [x - y for _, x, y in closing]
    # δ shrinks linearly to zero: 0.9, 0.8, ..., 0.1 of the last fitted δ, then 0.
    for i, d in enumerate(deltas):
        assert d == pytest.approx(deltas[0] * (9 - i) / 9, abs=1e-12)
    delta_n = deltas[0] / 0.9
    n = 1 + min(range(len(accepted)), key=lambda i: abs((accepted[i][1] - accepted[i][2]) - delta_n))
    assert accepted[n - 1][1] - accepted[n - 1][2] == pytest.approx(delta_n, rel=1e-12, abs=0)
    five = accepted[n - 5:n]
    s = np.array([x + y for _, x, y in five])
    d = np.array([x - y for _, x, y in five])
    p = np.array([q for q, _, _ in five])
    slope, intercept = np.polyfit(s, p, 1)
    c2, c1, c0 = np.polyfit(d, p, 2)
    # The normal equations of a parabola through five nearly equal δ are
    # ill-conditioned (condition numbers near 1e9), so the pressures agree with a
    # least-squares fit to about 1e-7 only; the extrapolated points are 1e4 Pa apart.
    for q, x, y in closing:
        # p on the parabola in δ, x + y on the line in p.
        delta = x - y
        assert q == pytest.approx(c2 * delta * delta + c1 * delta + c0, rel=1e-6, abs=0)
        assert x + y == pytest.approx((q - intercept) / slope, rel=1e-6, abs=0)
    assert closing[-1][0] == pytest.approx(c0, rel=1e-6, abs=0)


@pytest.mark.parametrize("cls, system, kij, temp", [
    # The walk ends far from a critical point (x1 0.17, y1 0.87); every point of the fit is
    # impossible, down to (-2.55e11 Pa, -366, -366).
    (qv.PcSaftMix2, METHANE_ETHANE, 0.2, 200.0),
    (qv.SPcSaftMix2, METHANE_ETHANE, 0.2, 200.0),
])
def test_an_impossible_extrapolation_is_left_out(cls, system, kij, temp):
    diagram = system.build(cls, kij=kij).t2pxy_phase_diagram(temp)
    pressures = [p for p, _, _ in diagram]
    assert all(a < b for a, b in zip(pressures, pressures[1:]))
    assert all(0.0 <= x1 <= 1.0 and 0.0 <= y1 <= 1.0 for _, x1, y1 in diagram)
    mix = system.build(cls, kij=kij)
    for point in diagram[1::max(1, len(diagram) // 5)] + diagram[-1:]:
        assert_is_equilibrium(mix, temp, point)


def test_stepping_seed_inside_a_narrow_envelope():
    # n-hexane + ethanol at 520 K (n-hexane just supercritical): the envelope is 0.14 MPa
    # wide, so the seed 102.4 kPa above ethanol's vapour pressure found nothing from the
    # vapour-pressure estimate.
    mix = HEXANE_ETHANOL.build(qv.PcSaftMix2)
    diagram = mix.t2pxy_phase_diagram(520.0)
    assert len(diagram) > 2
    pressures = [p for p, _, _ in diagram]
    assert all(a < b for a, b in zip(pressures, pressures[1:]))
    assert pressures[-1] - pressures[0] < 0.2e6
    for point in diagram[1:]:
        if point[1] != point[2]:
            assert_is_equilibrium(mix, 520.0, point)


def test_an_envelope_that_closes_late_is_not_cut():
    # methane + water (4C) at 300 K closes 169 MPa above the water vapour pressure, after
    # 6602 points; the walk is not cut before that.
    mix = qv.PcSaftMix2([0.5, 0.5], [1.0, 1.0656], [3.7039, 3.0007], [150.03, 366.51], 0.0)
    mix.set_4C_assoc_term(1, 0.034868, 2500.7)
    diagram = mix.t2pxy_phase_diagram(300.0)
    assert len(diagram) > 6500
    pressures = [p for p, _, _ in diagram]
    assert all(a < b for a, b in zip(pressures, pressures[1:]))
    assert 1.5e8 < pressures[-1] < 2e9
    assert all(0.0 <= x1 <= 1.0 and 0.0 <= y1 <= 1.0 for _, x1, y1 in diagram)


@pytest.mark.parametrize("cls", MIX_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("temp", [400.0, float("inf"), float("nan")])
def test_both_components_supercritical_diverges(cls, temp):
    mix = METHANE_ETHANE.build(cls)
    with pytest.raises(RuntimeError) as info:
        mix.t2pxy_phase_diagram(temp)
    assert str(info.value) == "t2pxy_flash diverge"


# --- the pure models behind the end points ------------------------------------

@pytest.mark.parametrize("cls", [qv.PcSaftMix2, qv.PcSaftGlyMix2], ids=lambda c: c.__name__)
def test_association_stays_on_a_pure_model_when_the_mixture_moves_it(cls):
    # Association given first to component 1 and then to component 2: the
    # mixture term now describes component 2 only, but the pure model of
    # component 1 keeps its sites, and the vapour pressure at the end of
    # the diagram is that of the associating pure fluid.
    extra = (1.0, 1.0, 1.0) if cls is qv.PcSaftGlyMix2 else ()
    temp = 273.0
    mix = CO2_METHANOL.build(cls, terms=False)
    mix.set_2B_assoc_term(0, 0.01, 800.0, *extra)
    mix.set_2B_assoc_term(1, *METHANOL_ASSOC, *extra)
    diagram = mix.t2pxy_phase_diagram(temp)

    pure = pure_class(cls)(*(v[0] for v in (CO2_METHANOL.m, CO2_METHANOL.sigma, CO2_METHANOL.epsilon)))
    pure.set_2B_assoc_term(0.01, 800.0, *extra)
    pure.t_flash(temp)
    assert diagram[-1][0] == pytest.approx(pure.p_s(), rel=1e-15, abs=0)
    assert diagram[-1][0] != pytest.approx(pure_psat(CO2_METHANOL, 0, temp), rel=1e-3)
    assert diagram[0][0] == pytest.approx(pure_psat(CO2_METHANOL, 1, temp, pure_class(cls)), rel=1e-15, abs=0)
    # The mixture itself is the one with only component 2 associating.
    reference = CO2_METHANOL.build(cls)
    assert mix.B(300.0) == reference.B(300.0)
