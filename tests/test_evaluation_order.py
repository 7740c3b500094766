"""A result never depends on what the object evaluated before.

The model keeps the members of its last state, the members at the fixed starts of the density
solves and temperature-only factors, and serves a member from whichever evaluation holds it:
a Newton step's derivatives without the value, a value evaluated on its own, a deeper density
jet or the full jet.  Each call is made once on a fresh object and then again within long
sequences on one object, in two orders; every float must come out bit for bit the same.
"""

import pytest

from conftest import FLUIDS, MOL_M3_TO_NUM, STATES, assert_identical
from mixtures import CO2QQ_METHANOL, CO2_METHANOL, METHANE_ETHANE, MIX_CLASSES, RICH_CLASSES

import quorvanel as qv


def _pure_calls(temp, liquid, vapour):
    """(label, call) pairs; each call returns a tuple of floats."""
    calls = []
    for phase, dens in (("liquid", liquid), ("vapour", vapour)):
        rho = dens * MOL_M3_TO_NUM

        def getters(f, temp=temp, dens=dens):
            f.td_unchecked(temp, dens)
            return (f.p(), f.s_res(), f.h_res(), f.cp_res(), f.cp(), f.w(0.05))

        def cp_first(f, temp=temp, dens=dens):
            f.td_unchecked(temp, dens)
            return (f.cp(), f.p(), f.u_res(), f.cv())

        calls += [
            (f"lnphi {phase}", lambda f, t=temp, r=rho: (f.calc_lnphi(t, r),)),
            (f"p_t0d3 {phase}", lambda f, t=temp, r=rho: (f.calc_p_t0d3(t, r),)),
            (f"p_t1d1 {phase}", lambda f, t=temp, r=rho: (f.calc_p_t1d1(t, r),)),
            (f"p_t1d2 {phase}", lambda f, t=temp, r=rho: (f.calc_p_t1d2(t, r),)),
            (f"getters {phase}", getters),
            (f"cp first {phase}", cp_first),
            (f"calc_density {phase}", lambda f, t=temp, r=rho: (
                f.calc_density(t, 1e5, 1.01 * r),)),
        ]

    def tp_flash(f, temp=temp):
        f.tp_flash(temp, 1e5)
        return (f.rho(), f.p())

    def t_flash(f, temp=temp):
        f.t_flash(temp)
        return (f.p_s(), f.rho_v(), f.rho_l())

    def c_flash(f):
        f.c_flash()
        return (f.T(), f.p(), f.rho())

    calls += [("tp_flash", tp_flash), ("t_flash", t_flash), ("c_flash", c_flash),
              ("virial", lambda f, t=temp: (f.B(t), f.C(t), f.D(t)))]
    return calls


@pytest.mark.parametrize("name", ["so2", "chain_m2", "water_3B", "methanol_2B", "water_gly_3B",
                                  "methanol_ygl_b05", "acetone_DD", "co2_QQ"])
def test_pure_results_do_not_depend_on_earlier_calls(name):
    calls = _pure_calls(*STATES[name])
    fresh = [(label, call(FLUIDS[name]())) for label, call in calls]
    for order in (calls, calls[::-1], calls[1::2] + calls[::2]):
        fluid = FLUIDS[name]()
        seen = {label: call(fluid) for label, call in order}
        for label, values in fresh:
            assert_identical(seen[label], values)


def _mixture_calls(temp, x1):
    def tp_flash(m, p):
        m.tp_flash(temp, p)
        return (m.rho(), m.p(), m.h_res(), m.cp_res(), m.calc_lnphi(temp, m.rho() * MOL_M3_TO_NUM))

    return [
        ("tp liquid", lambda m: tp_flash(m, 1e7)),
        ("tp vapour", lambda m: tp_flash(m, 1e4)),
        ("bubble", lambda m: m.tx_flash(temp, x1)),
        ("dew", lambda m: m.ty_flash(temp, x1)),
        ("lnphi", lambda m: (m.calc_lnphi(temp, 0.01), m.calc_lnphi(temp, 1e-4))),
        ("density", lambda m: (m.calc_density(temp, 1e6, 0.012), m.calc_density(temp, 1e6, 1e-6))),
    ]


@pytest.mark.parametrize("cls, system, temp, x1", [
    *[(cls, METHANE_ETHANE, 180.0, 0.5) for cls in MIX_CLASSES],
    *[(cls, system, 298.15, 0.3) for cls in RICH_CLASSES for system in (CO2_METHANOL, CO2QQ_METHANOL)],
])
def test_mixture_results_do_not_depend_on_earlier_calls(cls, system, temp, x1):
    calls = _mixture_calls(temp, x1)
    fresh = [(label, call(system.build(cls))) for label, call in calls]
    for order in (calls, calls[::-1]):
        mix = system.build(cls)
        seen = {label: call(mix) for label, call in order}
        for label, values in fresh:
            assert_identical(seen[label], values)


def test_replacing_a_term_empties_the_temperature_factors():
    """The Boltzmann factor of association is kept per temperature in the association
    term; a new term with another association energy must not see the old one."""
    fluid = qv.PcSaftPure(1.5255, 3.23, 188.9)
    fluid.set_2B_assoc_term(0.035176, 2899.5)
    fluid.t_flash(400.0)
    fluid.set_2B_assoc_term(0.035176, 2500.0)
    fluid.t_flash(400.0)
    fresh = qv.PcSaftPure(1.5255, 3.23, 188.9)
    fresh.set_2B_assoc_term(0.035176, 2500.0)
    fresh.t_flash(400.0)
    assert_identical((fluid.p_s(), fluid.rho_v(), fluid.rho_l()), (fresh.p_s(), fresh.rho_v(), fresh.rho_l()))


@pytest.mark.parametrize("setter, args", [
    ("set_kij", (0.05,)),
    ("set_2B_assoc_term", (1, 0.035176, 2500.0, 1.1, 0.9, 1.3)),
    ("set_polar_term", ([4.4, 0.0], [4, 0])),
])
def test_a_setter_between_phase_equilibria_acts_on_the_next_one(setter, args):
    """The bubble point keeps the model of its liquid, and the dew point that of its vapour,
    from one call to the next at the same composition; a setter in between must reach them."""
    system = CO2_METHANOL
    mix = system.build(qv.PcSaftGlyMix2)
    before = (mix.tx_flash(298.15, 0.3), mix.ty_flash(298.15, 0.3))
    getattr(mix, setter)(*args)
    after = (mix.tx_flash(298.15, 0.3), mix.ty_flash(298.15, 0.3))
    fresh = system.build(qv.PcSaftGlyMix2)
    fresh.tx_flash(298.15, 0.3)  # the same pure-component seeds, taken before the setter
    getattr(fresh, setter)(*args)
    assert_identical([*after[0], *after[1]], [*fresh.tx_flash(298.15, 0.3), *fresh.ty_flash(298.15, 0.3)])
    assert after != before
