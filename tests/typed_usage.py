"""Typical use of quorvanel with the types a checker must infer from the shipped stubs.

test_typing.py runs mypy (strict) and pyright (strict, by the comment below) over this file,
where every assert_type must hold, and also runs it, so the annotated result types are checked
against what the extension really returns.
"""
# pyright: strict

from __future__ import annotations

import copy
import pickle
from typing import Union

import numpy as np
import numpy.typing as npt
from typing_extensions import assert_type

import quorvanel
from quorvanel import PcSaftGlyMix2, PcSaftGlyPure, PcSaftMix2, PcSaftPure, PcSaftYglPure, SPcSaftMix2

PureFluid = Union[PcSaftPure, PcSaftGlyPure, PcSaftYglPure]
Mixture = Union[PcSaftMix2, PcSaftGlyMix2, SPcSaftMix2]


def saturation_table(fluid: PureFluid, temps: list[float]) -> list[tuple[float, float, float, float]]:
    """(T, p_s, rho_v, rho_l) for every temperature where saturation is found."""
    rows: list[tuple[float, float, float, float]] = []
    for t in temps:
        try:
            fluid.t_flash(t)
        except RuntimeError as exc:
            assert str(exc) == "t_flash diverge"
            continue
        rows.append((fluid.T_s(), fluid.p_s(), fluid.rho_v(), fluid.rho_l()))
    return rows


def bubble_line(mix: Mixture, temp: float, xs: list[float]) -> list[tuple[float, float]]:
    points: list[tuple[float, float]] = []
    for x in xs:
        p, y = mix.tx_flash(temp, x)
        points.append((p, y))
    return points


def with_numpy() -> None:
    """NumPy arrays where lists of numbers and pairs go, NumPy scalars where numbers go."""
    temps = np.linspace(250.0, 400.0, 4)
    so2 = PcSaftPure(np.float64(2.8611), np.float32(2.6826), np.int64(205))
    assert_type(so2.vec_ps(temps), list[float])
    assert_type(so2.vec_tp_rho(temps, np.full(4, 1e5)), list[float])
    assert_type(so2.vec_td_w(temps.astype(np.float32), np.arange(1, 5), np.float64(0.064066)), list[float])
    so2.tp_flash(temps[0], np.float32(1e5))

    x: npt.NDArray[np.float64] = np.array([0.4, 0.6])
    mix = PcSaftMix2(x, np.array([1.0, 1.6069]), np.asarray((3.7039, 3.5206)), [150.03, np.float64(191.42)], np.float64(0))
    assert_type(mix.tx_flash(np.float64(198.15), x[0]), tuple[float, float])
    gly = PcSaftGlyMix2(x, x + 1.0, np.array([2.7852, 3.23]), np.array([169.21, 188.9]), 0.0)
    gly.set_2B_assoc_term(np.int64(1), 0.035176, 2899.5, 1.0, 1.0, 1.0)
    gly.set_polar_term(np.array([0.0, 1.7]), np.array([0, 2]))
    simple = SPcSaftMix2(x, x, x, x, 0.0)
    simple.__setstate__(np.array(simple.__reduce__()[2]))


def main() -> None:
    assert_type(quorvanel.hello(), str)

    so2 = PcSaftPure(2.8611, 2.6826, 205.35)
    so2.tp_flash(298.15, 0.1e6)
    assert_type(so2.rho(), float)
    so2.set_aly_lee_cp0(B=33.37, C=25.86, D=932.8, E=10.88, F=423.7)
    assert_type(so2.cp(), float)
    assert_type(so2.w(molar_mass=0.064066), float)
    assert_type(so2.calc_density(298.15, 0.1e6, rho_num_guess=1e-6), float)
    assert_type(so2.B(300), float)
    assert_type(so2.vec_ps([250.0, 300.0]), list[float])
    assert_type(so2.vec_tp_w((300.0,), (1e5,), 0.064066), list[float])
    assert_type(saturation_table(so2, [250.0, 300.0, 500.0]), list[tuple[float, float, float, float]])
    so2.c_flash()
    assert_type(so2.T(), float)

    methanol = PcSaftGlyPure(1.5255, 3.23, 188.9)
    methanol.set_2B_assoc_term(0.035176, 2899.5, c0=1.0, c1=1.0, c2=1.0)
    methanol.set_DD_polar_term(u=1.7)
    ygl = PcSaftYglPure(m=1.5255, sigma=3.23, epsilon=188.9)
    ygl.set_ygl_assoc_term(kappa_AB=0.035176, epsilon_AB=2899.5, b_assoc=0.5)
    assert_type(saturation_table(ygl, [300.0]), list[tuple[float, float, float, float]])

    mix = PcSaftMix2([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0)
    assert_type(mix.tx_flash(198.15, 0.5), tuple[float, float])
    assert_type(mix.ty_flash(temp=198.15, y=0.5), tuple[float, float])
    assert_type(mix.tpz_with_initialization(198.15, 2.5e6, 0.5, 0.9), tuple[float, float])
    diagram = mix.t2pxy_phase_diagram(150.0)
    assert_type(diagram, list[tuple[float, float, float]])
    for p, x, y in diagram:
        assert_type((p, x, y), tuple[float, float, float])
    assert_type(bubble_line(mix, 198.15, [0.3, 0.6]), list[tuple[float, float]])

    gly = PcSaftGlyMix2((0.5, 0.5), (2.0729, 1.5255), (2.7852, 3.2300), (169.21, 188.90), kij=0.0)
    gly.set_2B_assoc_term(1, 0.035176, 2899.5, 1.0, 1.0, 1.0)
    gly.set_polar_term(p=[0.0, 1.7], n=[0, 2])
    gly.set_kij(0.02)
    simple = SPcSaftMix2([0.3, 0.7], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.01)
    simple.tp_flash(250.0, 1e5)
    assert_type(simple.cp_res(), float)

    clone = pickle.loads(pickle.dumps(gly))
    assert_type(copy.copy(gly), PcSaftGlyMix2)
    assert_type(copy.deepcopy(so2), PcSaftPure)
    assert_type(gly.__copy__(), PcSaftGlyMix2)
    assert repr(clone) == repr(gly)

    with_numpy()


if __name__ == "__main__":
    main()
