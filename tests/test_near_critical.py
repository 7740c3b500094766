"""Saturation within 1e-7 of the critical temperature: a verified pair of distinct phases, or
"t_flash diverge" where none exists or none can be resolved.

Temperatures are written as 1 - T/Tc relative to the critical temperature of each model (where
the gap between the coexisting densities closes; c_flash stops some 1e-8 to 2e-7 above it).
There the mean-field law fixes the pair independently of how t_flash found it: the two
densities lie at rho_c -+ d with d = sqrt(6 A tau / C), A = T d2p/(drho dT) and C = d3p/drho3 at
the critical point, to within about 1e-4 of their gap at these distances.
"""

import math
import signal

import pytest

import quorvanel as qv

MOL_M3_TO_NUM = 6.02214076e-7

WATER = (1.0656, 3.0007, 366.51)
WATER_ASSOC = (0.034868, 2500.7)
METHANOL = (1.5255, 3.23, 188.9)
METHANOL_ASSOC = (0.035176, 2899.5)
CO2_QQ = (1.5131, 3.1869, 163.33)
NITROGEN_QQ = (1.1879, 3.3353, 90.99)

# (class, parameters, setter and its arguments, 1 - T/Tc, T)
PAIRS = {
    "methane-1e-8": ("PcSaftPure", (1.0, 3.7039, 150.03), None, 1e-8, 191.40057937432948),
    "methane-5.6e-8": ("PcSaftPure", (1.0, 3.7039, 150.03), None, 5.6e-8, 191.40057056990275),
    "n-hexane-1e-8": ("PcSaftPure", (3.0576, 3.7983, 236.77), None, 1e-8, 519.3342655201097),
    "n-hexane-5.6e-8": ("PcSaftPure", (3.0576, 3.7983, 236.77), None, 5.6e-8, 519.3342416307333),
    "n-eicosane-1e-8": ("PcSaftPure", (7.9849, 3.9869, 257.75), None, 1e-8, 785.0279300995534),
    "n-eicosane-5.6e-8": ("PcSaftPure", (7.9849, 3.9869, 257.75), None, 5.6e-8, 785.0278939882683),
    "CO2-1e-8": ("PcSaftPure", (2.0729, 2.7852, 169.21), None, 1e-8, 310.2767961476272),
    "CO2-5.6e-8": ("PcSaftPure", (2.0729, 2.7852, 169.21), None, 5.6e-8, 310.2767818748944),
    "SO2-1e-8": ("PcSaftPure", (2.8611, 2.6826, 205.35), None, 1e-8, 437.59803035527455),
    "SO2-5.6e-8": ("PcSaftPure", (2.8611, 2.6826, 205.35), None, 5.6e-8, 437.598010225765),
    "methanol-2B-1e-8": ("PcSaftPure", METHANOL, ("set_2B_assoc_term", METHANOL_ASSOC), 1e-8, 531.5254049737216),
    "methanol-2B-5.6e-8": ("PcSaftPure", METHANOL, ("set_2B_assoc_term", METHANOL_ASSOC), 5.6e-8, 531.5253805235528),
    "water-2B-1e-8": ("PcSaftPure", WATER, ("set_2B_assoc_term", WATER_ASSOC), 1e-8, 697.3780689242545),
    "water-2B-5.6e-8": ("PcSaftPure", WATER, ("set_2B_assoc_term", WATER_ASSOC), 5.6e-8, 697.3780368448631),
    "water-1-3e-8": ("PcSaftPure", WATER, ("set_1_assoc_term", WATER_ASSOC), 3e-8, 598.2130130306359),
    "water-3B-3e-8": ("PcSaftPure", WATER, ("set_3B_assoc_term", WATER_ASSOC), 3e-8, 797.4499365083988),
    "water-4C-3e-8": ("PcSaftPure", WATER, ("set_4C_assoc_term", WATER_ASSOC), 3e-8, 992.710694855303),
    "acetone-DD-1e-8": ("PcSaftPure", (2.7447, 3.2742, 232.99), ("set_DD_polar_term", (2.88,)), 1e-8,
                        521.5849289153306),
    "acetone-DD-5.6e-8": ("PcSaftPure", (2.7447, 3.2742, 232.99), ("set_DD_polar_term", (2.88,)), 5.6e-8,
                          521.5849049224237),
    "CO2-QQ-1e-8": ("PcSaftPure", CO2_QQ, ("set_QQ_polar_term", (4.4,)), 1e-8, 304.9955410902657),
    "CO2-QQ-5.6e-8": ("PcSaftPure", CO2_QQ, ("set_QQ_polar_term", (4.4,)), 5.6e-8, 304.9955270604707),
    "nitrogen-QQ-2e-8": ("PcSaftPure", NITROGEN_QQ, ("set_QQ_polar_term", (1.1151,)), 2e-8, 126.84798052149377),
    "gly-water-4C-2e-8": ("PcSaftGlyPure", WATER, ("set_4C_assoc_term", WATER_ASSOC + (1.1, 0.9, 1.3)), 2e-8,
                          990.4934297010066),
    "gly-CO2-QQ-4e-8": ("PcSaftGlyPure", CO2_QQ, ("set_QQ_polar_term", (4.4,)), 4e-8, 304.9955319403994),
    "ygl-methanol-2e-8": ("PcSaftYglPure", METHANOL, ("set_ygl_assoc_term", METHANOL_ASSOC + (0.5,)), 2e-8,
                          569.4550510211469),
    "ygl-water-4e-8": ("PcSaftYglPure", WATER, ("set_ygl_assoc_term", WATER_ASSOC + (1.0,)), 4e-8,
                       797.4499285338994),
    # The pressure search returned two densities of the vapour side, the larger as "rho_v"
    # (3096.29 and 3087.43 mol/m³; rho_c is 3096.80): rejected, and the pair solved for.
    "n-pentane-swapped": ("PcSaftPure", (2.6896, 3.7729, 231.2), None, 8.148456687173677e-09, 479.2917418033887),
    "acetone-DD-swapped": ("PcSaftPure", (2.7447, 3.2742, 232.99), ("set_DD_polar_term", (2.88,)),
                           1.1614331274500955e-08, 521.5849280733197),
}

# (class, parameters, setter and its arguments, T): no pair exists, or none can be resolved.
NO_PAIR = {
    # 1.8e-7 above the critical temperature (below c_flash's): the pressure search returned a
    # "vapour" of -47639 mol/m³ at 4.1e8 Pa.
    "nitrogen-QQ-above-Tc": ("PcSaftPure", NITROGEN_QQ, ("set_QQ_polar_term", (1.1151,)), 126.84800617972685),
    "gly-nitrogen-QQ-above-Tc": ("PcSaftGlyPure", NITROGEN_QQ, ("set_QQ_polar_term", (1.1151,)), 126.84800617972685),
    # Within 1e-14 of Tc the rounding of the model moves the pair by more than 1% of its gap
    # (the limit is 1.3e-13 to 2.8e-13 for the fluids measured).
    "methane-1e-14": ("PcSaftPure", (1.0, 3.7039, 150.03), None, 191.4005812883353 * (1 - 1e-14)),
    "water-2B-1e-14": ("PcSaftPure", WATER, ("set_2B_assoc_term", WATER_ASSOC), 697.3780758980354 * (1 - 1e-14)),
}


def build(cls, params, setter):
    fluid = getattr(qv, cls)(*params)
    if setter is not None:
        getattr(fluid, setter[0])(*setter[1])
    return fluid


@pytest.mark.parametrize("cls, params, setter, tau, temp", PAIRS.values(), ids=PAIRS.keys())
def test_saturation_next_to_the_critical_point_is_a_verified_pair(cls, params, setter, tau, temp):
    fluid = build(cls, params, setter)
    fluid.c_flash()
    tc, rho_c, pc = fluid.T(), fluid.rho(), fluid.p()
    fluid.t_flash(temp)
    rho_v, rho_l, p_s = fluid.rho_v(), fluid.rho_l(), fluid.p_s()
    assert fluid.T_s() == temp
    assert 0.0 < rho_v < rho_l and p_s < pc
    gap = rho_l - rho_v
    # distinct phases: the gap is hundreds of times the density's rounding
    assert gap > 1e-4 * rho_l
    # the mean-field pair about the critical point (c_flash's rho_c is within 1e-4 of the gap)
    num_c = rho_c * MOL_M3_TO_NUM
    half = math.sqrt(6.0 * fluid.calc_p_t1d1(tc, num_c) * tau / fluid.calc_p_t0d3(tc, num_c)) / MOL_M3_TO_NUM
    assert abs(rho_v - (rho_c - half)) < 0.02 * gap and abs(rho_l - (rho_c + half)) < 0.02 * gap
    # equal pressures and fugacity coefficients
    pressures = []
    for rho in (rho_v, rho_l):
        fluid.td_unchecked(temp, rho)
        pressures.append(fluid.p())
    assert pressures[0] == pytest.approx(pressures[1], rel=1e-12)
    assert fluid.calc_lnphi(temp, rho_v * MOL_M3_TO_NUM) == pytest.approx(
        fluid.calc_lnphi(temp, rho_l * MOL_M3_TO_NUM), abs=1e-12)


@pytest.mark.parametrize("cls, params, setter, temp", NO_PAIR.values(), ids=NO_PAIR.keys())
def test_no_saturation_where_no_pair_exists_or_can_be_resolved(cls, params, setter, temp):
    fluid = build(cls, params, setter)
    fluid.tp_flash(300.0, 1e5)
    before = (fluid.T(), fluid.rho())
    with pytest.raises(RuntimeError) as info:
        fluid.t_flash(temp)
    assert str(info.value) == "t_flash diverge"
    assert (fluid.T(), fluid.rho()) == before


def test_saturation_sweeps_follow_t_flash_next_to_the_critical_point(capfd):
    tc = 191.4005812883353
    temps = [tc * (1 - tau) for tau in (1e-6, 3e-8, 1e-10, 1e-12)]
    fluid = qv.PcSaftPure(1.0, 3.7039, 150.03)
    expected = []
    for temp in temps:
        fluid.t_flash(temp)
        expected.append((fluid.p_s(), fluid.rho_v(), fluid.rho_l()))
    assert fluid.vec_ps(temps) == [e[0] for e in expected]
    assert fluid.vec_rhov(temps) == [e[1] for e in expected]
    assert fluid.vec_rhol(temps) == [e[2] for e in expected]
    assert capfd.readouterr().out == ""


class Stop(Exception):
    pass


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs setitimer")
def test_an_interrupted_first_near_critical_call_leaves_nothing_behind():
    # The first near-critical t_flash of an object looks for the critical point (a walk of some
    # milliseconds) and keeps it. An interrupt in that walk must not leave the object believing
    # there is none: alarms at 0.1 ms steps land before, in and after the walk.
    temp = 191.40057937432948
    reference = qv.PcSaftPure(1.0, 3.7039, 150.03)
    reference.t_flash(temp)
    expected = (reference.p_s(), reference.rho_v(), reference.rho_l())

    def stop(signum, frame):
        raise Stop

    previous = signal.signal(signal.SIGALRM, stop)
    try:
        for k in range(1, 41):
            fluid = qv.PcSaftPure(1.0, 3.7039, 150.03)
            signal.setitimer(signal.ITIMER_REAL, 1e-4 * k)
            try:
                fluid.t_flash(temp)
            except Stop:
                pass
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0.0)
            fluid.t_flash(temp)
            assert (fluid.p_s(), fluid.rho_v(), fluid.rho_l()) == expected
    finally:
        signal.signal(signal.SIGALRM, previous)


def test_a_pair_of_the_pressure_search_within_a_tenth_of_its_gap_is_kept_as_it_is():
    # At 0.99999 Tc the search places methane's pair about 1% of its gap from the coexisting
    # one: that is its own converged answer, not a failure, and it stays bit for bit.
    fluid = qv.PcSaftPure(1.0, 3.7039, 150.03)
    fluid.c_flash()
    fluid.t_flash(fluid.T() * 0.99999)
    assert (fluid.p_s().hex(), fluid.rho_v().hex(), fluid.rho_l().hex()) == (
        "0x1.1d53fa7f4d432p+22", "0x1.1d8edf53d51a3p+13", "0x1.2320f7d6b19c8p+13")
