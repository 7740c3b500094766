"""PC-SAFT equation of state for pure fluids and binary mixtures, computed natively.

Units at the boundary: temperature K, pressure Pa, molar density mol/m³ (number density
in molecules/Å³ for arguments named `rho_num`/`rho_num_guess` and the result of
`calc_density`), energies J/mol, heat capacities J/(mol·K), speed of sound m/s with the
molar mass in kg/mol; molecular parameters m (-), sigma (Å), epsilon = ε/k (K).

Model failures raise RuntimeError with a fixed message: "tp_flash diverge",
"t_flash diverge", "c_flash diverge", "property only in single phase",
"property only in double phase", "tx_flash diverge", "ty_flash diverge",
"tpz_flash diverge", "t2pxy_flash diverge". Argument errors raise TypeError (also
"keywords must be strings" for a keyword name that is not a string) or ValueError. Using an
object from inside one of its own calls (for example from the `__float__` of an argument, or
from another thread while the call writes a diagnostic line) raises RuntimeError
"Already borrowed" or "Already mutably borrowed". A failure deep inside a mixture's
phase-equilibrium calculation raises `InternalFault`, a BaseException subclass that
`except Exception` does not catch.

Long calls check for signals every few milliseconds of work: Ctrl-C stops them with
KeyboardInterrupt (or whatever a signal handler raises), and the object is left as after a
failed call.
"""

from collections.abc import Sequence
from typing import Protocol, SupportsFloat, SupportsIndex, TypeAlias, TypeVar, final

from typing_extensions import Self

_T_co = TypeVar("_T_co", covariant=True)

class _Array(Protocol[_T_co]):
    """An array such as a NumPy array: the extension reads it as a sequence, by its length and
    by iterating it. It is not a `Sequence` to the type checkers, hence this protocol beside it."""

    def __array__(self) -> object: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> _T_co: ...

_Float: TypeAlias = SupportsFloat | SupportsIndex
"""A float, an int, or any object with `__float__` or `__index__` (NumPy scalars too)."""
_Pair: TypeAlias = Sequence[_Float] | _Array[_Float]
"""Exactly two numbers, one per component: a list, a tuple or a NumPy array."""
_IntPair: TypeAlias = Sequence[SupportsIndex] | _Array[SupportsIndex]
"""Exactly two integers, one per component: a list, a tuple or a NumPy integer array."""
_FloatSeq: TypeAlias = Sequence[_Float] | _Array[_Float]
"""Numbers in a list, a tuple, a NumPy array, a pandas Series or any other sequence (not a
string), taken in order as iterating it gives them."""

def hello() -> str:
    """A fixed 23-character greeting, to check that the extension loads."""


class _PureFluid:
    """Methods shared by the three pure-fluid classes (not a runtime class)."""

    def tp_flash(self, temp: _Float, pres: _Float) -> None:
        """Settle the stable single phase at temperature `temp` (K) and pressure `pres` (Pa).

        Both the vapour-like and the liquid-like density root are solved for, each from its
        own fixed start, and the one with the lower fugacity coefficient is kept. Read the
        result with `rho()`, `p()`, `cp()`, ...

        Raises:
            RuntimeError: "tp_flash diverge" when neither root was found; the settled state
                is then unchanged.
        """
    def calc_density(self, temp: _Float, p: _Float, rho_num_guess: _Float) -> float:
        """Density at `temp` (K) and `p` (Pa) by Newton's method from `rho_num_guess`.

        Note the unit: the guess and the result are number densities in molecules/Å³
        (divide by 6.02214076e-7 for mol/m³). Returns NaN, without raising, when the
        iteration fails or starts on the mechanically unstable branch. The settled state
        is not touched.
        """
    def t_flash(self, temp: _Float) -> None:
        """Settle vapour-liquid saturation at `temp` (K).

        Afterwards `p_s()`, `T_s()`, `rho_v()` and `rho_l()` report the coexisting phases and
        the single-phase getters raise until the next single-phase settlement.

        Next to the critical point, where the pressure search cannot separate the two
        density roots, the coexisting pair is solved for directly. Every pair is kept only
        when it is a verified pair of distinct, stable phases, vapour below liquid.

        Raises:
            RuntimeError: "t_flash diverge" at or above the critical temperature, within
                about 2e-13 (relative) below it, when the saturation pressure lies below about
                1 Pa, or when the search fails; the settled state is then unchanged.
        """
    def p_s(self) -> float:
        """Saturation pressure in Pa, recomputed from the two stored coexisting densities.

        Raises:
            RuntimeError: "property only in double phase" unless the last settling operation
                was a successful `t_flash`.
        """
    def T_s(self) -> float:
        """Saturation temperature in K (the temperature given to `t_flash`).

        Raises:
            RuntimeError: "property only in double phase" unless the last settling operation
                was a successful `t_flash`.
        """
    def rho_v(self) -> float:
        """Saturated-vapour molar density in mol/m³.

        Raises:
            RuntimeError: "property only in double phase" unless the last settling operation
                was a successful `t_flash`.
        """
    def rho_l(self) -> float:
        """Saturated-liquid molar density in mol/m³.

        Raises:
            RuntimeError: "property only in double phase" unless the last settling operation
                was a successful `t_flash`.
        """
    def c_flash(self) -> None:
        """Settle the critical point of the model (∂p/∂ρ = 0 and ∂²p/∂ρ² = 0).

        Read Tc with `T()`, the critical density with `rho()` (mol/m³) and the critical
        pressure with `p()` (Pa).

        Raises:
            RuntimeError: "c_flash diverge" when the iteration does not converge; the
                settled state is then unchanged.
        """
    def rho_max(self, temp: _Float) -> float:
        """Largest meaningful molar density at `temp` (K), in mol/m³: the density at the
        packing fraction 0.7405 (close packing of spheres). Never raises.
        """
    def td_unchecked(self, temp: _Float, dens: _Float) -> None:
        """Settle a single-phase state at `temp` (K) and molar density `dens` (mol/m³)
        without solving or checking anything (also inside the two-phase region, where the
        state is metastable or unstable).
        """
    def T(self) -> float:
        """Temperature of the settled single-phase state in K.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash` (use `T_s()`).
        """
    def rho(self) -> float:
        """Molar density of the settled single-phase state in mol/m³.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def p(self) -> float:
        """Pressure of the settled single-phase state in Pa.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def s_res(self) -> float:
        """R·T·(ã + T·∂ã/∂T) in J/mol at the settled state, ã the reduced residual Helmholtz
        energy. This is −T times the residual molar entropy: divide by −T for the residual
        entropy in J/(mol·K).

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def u_res(self) -> float:
        """Residual molar internal energy in J/mol at the settled state.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def h_res(self) -> float:
        """Residual molar enthalpy in J/mol at the settled state.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def cv_res(self) -> float:
        """Residual molar isochoric heat capacity in J/(mol·K) at the settled state.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def cp_res(self) -> float:
        """Residual molar isobaric heat capacity in J/(mol·K) at the settled state.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def calc_lnphi(self, temp: _Float, rho_num: _Float) -> float:
        """Natural logarithm of the fugacity coefficient at `temp` (K) and number density
        `rho_num` (molecules/Å³). Never raises; the settled state is not touched.
        """
    def calc_p_t0d3(self, temp: _Float, rho_num: _Float) -> float:
        """∂³p/∂ρ³ at `temp` (K) and `rho_num` (molecules/Å³), in Pa·Å⁹."""
    def calc_p_t1d1(self, temp: _Float, rho_num: _Float) -> float:
        """T·∂²p/∂T∂ρ at `temp` (K) and `rho_num` (molecules/Å³), in Pa·Å³."""
    def calc_p_t1d2(self, temp: _Float, rho_num: _Float) -> float:
        """T·∂³p/∂T∂ρ² at `temp` (K) and `rho_num` (molecules/Å³), in Pa·Å⁶."""
    def set_aly_lee_cp0(self, B: _Float, C: _Float, D: _Float, E: _Float, F: _Float) -> None:
        """Set the ideal-gas heat capacity of the Aly-Lee (DIPPR 107) form

            cp0 = B + C·[(D/T)/sinh(D/T)]² + E·[(F/T)/cosh(F/T)]²

        with `B`, `C`, `E` in J/(mol·K) and `D`, `F` in K (DIPPR tables give J/(kmol·K):
        divide B, C, E by 1000). Used by `cv()`, `cp()` and `w()`; replaces an earlier call.
        The default is the monatomic ideal gas, cp0 = 2.5·R. With `D` = 0, (D/T)/sinh(D/T)
        takes its limit 1, so the C term adds C at every temperature.
        """
    def cv(self) -> float:
        """Molar isochoric heat capacity in J/(mol·K) at the settled state: ideal gas (see
        `set_aly_lee_cp0`) plus residual.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def cp(self) -> float:
        """Molar isobaric heat capacity in J/(mol·K) at the settled state: ideal gas (see
        `set_aly_lee_cp0`) plus residual.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def w(self, molar_mass: _Float) -> float:
        """Speed of sound in m/s at the settled state, for the molar mass `molar_mass` in
        kg/mol (not g/mol). Uses the ideal-gas heat capacity of `set_aly_lee_cp0`.

        Raises:
            RuntimeError: "property only in single phase" after `t_flash`.
        """
    def B(self, temp: _Float) -> float:
        """Second virial coefficient at `temp` (K), in m³/mol, including every term
        switched on. Never raises (NaN for a NaN temperature); the settled state is not
        touched.
        """
    def C(self, temp: _Float) -> float:
        """Third virial coefficient at `temp` (K), in m⁶/mol², including every term
        switched on. Never raises (NaN for a NaN temperature); the settled state is not
        touched.
        """
    def D(self, temp: _Float) -> float:
        """Fourth virial coefficient at `temp` (K), in m⁹/mol³, including every term
        switched on. Never raises (NaN for a NaN temperature); the settled state is not
        touched.
        """
    def vec_ps(self, vec_temp: _FloatSeq) -> list[float]:
        """The saturation pressure in Pa at each temperature of `vec_temp` (K), one `t_flash` per
        element. Elements where the solver fails are NaN, and a line
        "vec_ps::t_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_rhov(self, vec_temp: _FloatSeq) -> list[float]:
        """The saturated-vapour molar density in mol/m³ at each temperature of `vec_temp` (K), one `t_flash` per
        element. Elements where the solver fails are NaN, and a line
        "vec_rhov::t_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_rhol(self, vec_temp: _FloatSeq) -> list[float]:
        """The saturated-liquid molar density in mol/m³ at each temperature of `vec_temp` (K), one `t_flash` per
        element. Elements where the solver fails are NaN, and a line
        "vec_rhol::t_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_tp_rho(self, vec_temp: _FloatSeq, vec_pres: _FloatSeq) -> list[float]:
        """The molar density in mol/m³ at each pair (T in K, p in Pa) of `vec_temp` and
        `vec_pres`, one `tp_flash` per element. The result is as long as the
        shorter list. Elements where the solver fails are NaN, and a line
        "tp_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_tp_cv(self, vec_temp: _FloatSeq, vec_pres: _FloatSeq) -> list[float]:
        """The isochoric heat capacity in J/(mol·K) at each pair (T in K, p in Pa) of `vec_temp` and
        `vec_pres`, one `tp_flash` per element. The result is as long as the
        shorter list. Elements where the solver fails are NaN, and a line
        "tp_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_tp_cp(self, vec_temp: _FloatSeq, vec_pres: _FloatSeq) -> list[float]:
        """The isobaric heat capacity in J/(mol·K) at each pair (T in K, p in Pa) of `vec_temp` and
        `vec_pres`, one `tp_flash` per element. The result is as long as the
        shorter list. Elements where the solver fails are NaN, and a line
        "tp_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_tp_w(self, vec_temp: _FloatSeq, vec_pres: _FloatSeq, molar_mass: _Float) -> list[float]:
        """The speed of sound in m/s at each pair (T in K, p in Pa) of `vec_temp` and
        `vec_pres`, one `tp_flash` per element; `molar_mass` in kg/mol. The result is as long as the
        shorter list. Elements where the solver fails are NaN, and a line
        "tp_flash diverge in ..." is written to the process's standard output (not through
        `sys.stdout`, which is flushed before the first line); the sweep itself never raises a
        model failure. The fluid is left in the state of the last element that settled; a
        sweep stopped by Ctrl-C leaves it as it was.
        """
    def vec_td_cv(self, vec_temp: _FloatSeq, vec_dens: _FloatSeq) -> list[float]:
        """The isochoric heat capacity in J/(mol·K) at each pair (T in K, molar density in mol/m³) of
        `vec_temp` and `vec_dens`. The result is as long as the shorter list.
        Nothing is solved and nothing fails; the fluid is left at the last pair (as it was,
        if Ctrl-C stops the sweep).
        """
    def vec_td_cp(self, vec_temp: _FloatSeq, vec_dens: _FloatSeq) -> list[float]:
        """The isobaric heat capacity in J/(mol·K) at each pair (T in K, molar density in mol/m³) of
        `vec_temp` and `vec_dens`. The result is as long as the shorter list.
        Nothing is solved and nothing fails; the fluid is left at the last pair (as it was,
        if Ctrl-C stops the sweep).
        """
    def vec_td_w(self, vec_temp: _FloatSeq, vec_dens: _FloatSeq, molar_mass: _Float) -> list[float]:
        """The speed of sound in m/s at each pair (T in K, molar density in mol/m³) of
        `vec_temp` and `vec_dens`; `molar_mass` in kg/mol. The result is as long as the shorter list.
        Nothing is solved and nothing fails; the fluid is left at the last pair (as it was,
        if Ctrl-C stops the sweep).
        """
    def print_derivatives(self) -> None:
        """Diagnostic: print the analytic derivatives of the reduced residual Helmholtz
        energy at the settled (T, ρ) next to Richardson-extrapolated numerical ones, 25
        labelled lines on the process's standard output (not through `sys.stdout`, which
        is flushed first), each written as soon as it is computed.
        """
    def __setstate__(self, state: _FloatSeq, /) -> None:
        """Pickle support: replay a state made by `__reduce__` on this fluid.

        Raises:
            ValueError: the state was saved by another class, or holds numbers that this
                class's methods could not have produced; the fluid is unchanged.
            TypeError: `state` is not a sequence of numbers.
        """
    def __repr__(self, /) -> str:
        """The constructor call with its parameters, followed by the terms switched on."""
    def __copy__(self) -> Self:
        """An independent copy with the same parameters, terms and settled state."""
    def __deepcopy__(self, memo: object, /) -> Self:
        """The same as `__copy__`: a fluid shares nothing."""
    def __reduce__(self) -> tuple[type[Self], tuple[float, float, float], tuple[float, ...]]:
        """Pickle support: the class, the constructor arguments and a tuple of floats with
        everything that setters and settling operations changed.
        """


@final
class PcSaftPure(_PureFluid):
    """PC-SAFT pure fluid (Gross and Sadowski 2001) with optional association (1, 2B, 3B,
    4C schemes), a dipolar or quadrupolar term and an Aly-Lee ideal-gas heat capacity.

    Settling methods (`tp_flash`, `t_flash`, `c_flash`, `td_unchecked`) store a state that
    the getters read. Units: K, Pa, mol/m³ (molecules/Å³ where a name says `rho_num`),
    J/mol, J/(mol·K), m/s.
    """
    def __new__(cls, m: _Float, sigma: _Float, epsilon: _Float) -> PcSaftPure:
        """Create a pure fluid from its PC-SAFT parameters.

        Args:
            m: segment number (dimensionless).
            sigma: segment diameter in Å.
            epsilon: dispersion energy ε/k in K.

        No value is checked. The new fluid has no association, no polar term and the
        monatomic ideal-gas heat capacity (cp0 = 2.5 R). Its settled state is T = 1 K,
        number density 1 Å⁻³, single phase, until a settling method is called.

        Raises:
            TypeError: a missing, surplus or non-numeric argument.
        """
    def set_1_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association with the 1 scheme (one self-associating site).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_2B_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association with the 2B scheme (two sites, A-B bonding (e.g. alcohols)).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_3B_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association with the 3B scheme (three sites, two of one kind (e.g. glycols, water)).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_4C_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association with the 4C scheme (four sites, two of each kind (e.g. water)).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_DD_polar_term(self, u: _Float) -> None:
        """Switch on the dipole-dipole term (Gross and Vrabec 2006) with the dipole moment
        `u` in debye. Replaces an earlier polar term of either kind; the settled state is kept.
        """
    def set_QQ_polar_term(self, Q: _Float) -> None:
        """Switch on the quadrupole-quadrupole term (Gross 2005) with the quadrupole moment
        `Q` in D·Å, that is in buckingham (1 D·Å = 3.33564e-40 C·m²). Replaces an earlier polar term of either kind;
        the settled state is kept.
        """


@final
class PcSaftGlyPure(_PureFluid):
    """PC-SAFT pure fluid whose association contact value has three adjustable factors
    c0, c1, c2; otherwise identical to `PcSaftPure` (with 1, 1, 1 the results are equal).
    """
    def __new__(cls, m: _Float, sigma: _Float, epsilon: _Float) -> PcSaftGlyPure:
        """Create a pure fluid from its PC-SAFT parameters.

        Args:
            m: segment number (dimensionless).
            sigma: segment diameter in Å.
            epsilon: dispersion energy ε/k in K.

        No value is checked. The new fluid has no association, no polar term and the
        monatomic ideal-gas heat capacity (cp0 = 2.5 R). Its settled state is T = 1 K,
        number density 1 Å⁻³, single phase, until a settling method is called.

        Raises:
            TypeError: a missing, surplus or non-numeric argument.
        """
    def set_1_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association with the 1 scheme (one self-associating site).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        `c0`, `c1`, `c2` scale the three terms of the hard-sphere contact value
        c0/(1-η) + 1.5·c1·η/(1-η)² + 0.5·c2·η²/(1-η)³ used in the association strength;
        1, 1, 1 gives the plain PC-SAFT result.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_2B_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association with the 2B scheme (two sites, A-B bonding (e.g. alcohols)).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        `c0`, `c1`, `c2` scale the three terms of the hard-sphere contact value
        c0/(1-η) + 1.5·c1·η/(1-η)² + 0.5·c2·η²/(1-η)³ used in the association strength;
        1, 1, 1 gives the plain PC-SAFT result.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_3B_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association with the 3B scheme (three sites, two of one kind (e.g. glycols, water)).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        `c0`, `c1`, `c2` scale the three terms of the hard-sphere contact value
        c0/(1-η) + 1.5·c1·η/(1-η)² + 0.5·c2·η²/(1-η)³ used in the association strength;
        1, 1, 1 gives the plain PC-SAFT result.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_4C_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association with the 4C scheme (four sites, two of each kind (e.g. water)).

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        `c0`, `c1`, `c2` scale the three terms of the hard-sphere contact value
        c0/(1-η) + 1.5·c1·η/(1-η)² + 0.5·c2·η²/(1-η)³ used in the association strength;
        1, 1, 1 gives the plain PC-SAFT result.

        Replaces any earlier association setting; there is no way to switch it off. The
        settled state is kept, so getters then evaluate the new model at the old state.
        """
    def set_DD_polar_term(self, u: _Float) -> None:
        """Switch on the dipole-dipole term (Gross and Vrabec 2006) with the dipole moment
        `u` in debye. Replaces an earlier polar term of either kind; the settled state is kept.
        """
    def set_QQ_polar_term(self, Q: _Float) -> None:
        """Switch on the quadrupole-quadrupole term (Gross 2005) with the quadrupole moment
        `Q` in D·Å, that is in buckingham (1 D·Å = 3.33564e-40 C·m²). Replaces an earlier polar term of either kind;
        the settled state is kept.
        """


@final
class PcSaftYglPure(_PureFluid):
    """PC-SAFT pure fluid with a three-site association scheme whose middle site is
    weighted by a continuous parameter b_assoc (0: 2B, 1: 3B). No polar term.
    """
    def __new__(cls, m: _Float, sigma: _Float, epsilon: _Float) -> PcSaftYglPure:
        """Create a pure fluid from its PC-SAFT parameters.

        Args:
            m: segment number (dimensionless).
            sigma: segment diameter in Å.
            epsilon: dispersion energy ε/k in K.

        No value is checked. The new fluid has no association, no polar term and the
        monatomic ideal-gas heat capacity (cp0 = 2.5 R). Its settled state is T = 1 K,
        number density 1 Å⁻³, single phase, until a settling method is called.

        Raises:
            TypeError: a missing, surplus or non-numeric argument.
        """
    def set_ygl_assoc_term(self, kappa_AB: _Float, epsilon_AB: _Float, b_assoc: _Float) -> None:
        """Switch on the three-site association scheme whose site B is weighted by `b_assoc`:
        0 gives the 2B scheme, 1 the 3B scheme, values between interpolate.

        Args:
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.
            b_assoc: weight of site B (dimensionless).

        Replaces an earlier call; the settled state is kept.
        """


class _Mixture:
    """Methods shared by the three binary-mixture classes (not a runtime class)."""

    def td_unchecked(self, temp: _Float, dens: _Float) -> None:
        """Settle the state at `temp` (K) and molar density `dens` (mol/m³) without solving."""
    def T(self) -> float:
        """Temperature of the settled state in K.

        A mixture's state is always single-phase, so this never raises.
        """
    def rho(self) -> float:
        """Molar density of the settled state in mol/m³.

        A mixture's state is always single-phase, so this never raises.
        """
    def p(self) -> float:
        """Pressure of the settled state in Pa.

        A mixture's state is always single-phase, so this never raises.
        """
    def s_res(self) -> float:
        """R·T·(ã + T·∂ã/∂T) in J/mol at the settled state: −T times the residual
        molar entropy.

        A mixture's state is always single-phase, so this never raises.
        """
    def u_res(self) -> float:
        """Residual molar internal energy in J/mol at the settled state.

        A mixture's state is always single-phase, so this never raises.
        """
    def h_res(self) -> float:
        """Residual molar enthalpy in J/mol at the settled state.

        A mixture's state is always single-phase, so this never raises.
        """
    def cv_res(self) -> float:
        """Residual molar isochoric heat capacity in J/(mol·K) at the settled state.

        A mixture's state is always single-phase, so this never raises.
        """
    def cp_res(self) -> float:
        """Residual molar isobaric heat capacity in J/(mol·K) at the settled state.

        A mixture's state is always single-phase, so this never raises.
        """
    def rho_max(self, temp: _Float) -> float:
        """Largest meaningful molar density at `temp` (K), in mol/m³ (packing fraction
        0.7405).
        """
    def tp_flash(self, temp: _Float, pres: _Float) -> None:
        """Settle the stable single phase of the mixture (at its own composition) at `temp`
        (K) and `pres` (Pa): the vapour-like or liquid-like root with the lower Gibbs energy.
        No phase split is attempted (see `tpz_flash`).

        Raises:
            RuntimeError: "tp_flash diverge" when neither root was found; the settled state
                is then unchanged.
        """
    def calc_density(self, temp: _Float, p: _Float, rho_num_guess: _Float) -> float:
        """Density at `temp` (K) and `p` (Pa) by Newton's method from `rho_num_guess`; guess
        and result in molecules/Å³. Returns NaN, without raising, when the iteration fails.
        """
    def calc_lnphi(self, temp: _Float, rho_num: _Float) -> float:
        """ã + Z − 1 − ln Z of the mixture at `temp` (K) and `rho_num` (molecules/Å³): the
        mole-fraction average of the components' ln φ when the mole fractions add up to 1.
        """
    def tx_flash(self, temp: _Float, x: _Float) -> tuple[float, float]:
        """Bubble point at `temp` (K) for the liquid mole fraction `x` of component 1.

        Returns:
            (p, y): the bubble pressure in Pa and the mole fraction of component 1 in the
            vapour. The object's own composition and settled state are not used or changed.

        Where the successive substitution fails or ends on no equilibrium (one phase found
        twice, or a vapour beyond its spinodal), the bubble point is followed along the
        envelope from the pure subcritical component by Newton's method; where that path
        turns back (liquids that split), the bubble point with a second liquid above the
        three-phase pressure is looked for. An answer is returned only as a verified
        equilibrium. `y` may be exactly 1.0 or 0.0 where that is the correctly rounded
        mole fraction (a vapour with 1e-20 of a nonvolatile component).

        Raises:
            RuntimeError: "tx_flash diverge" when `x` is not strictly between 0 and 1 or no
                bubble point is found (beyond the mixture critical composition, both
                components supercritical).
            InternalFault: a pure component's critical point or vapour pressure, which
                seed the iteration, was not found (a BaseException subclass, not caught
                by `except Exception`).
        """
    def ty_flash(self, temp: _Float, y: _Float) -> tuple[float, float]:
        """Dew point at `temp` (K) for the vapour mole fraction `y` of component 1.

        Returns:
            (p, x): the dew pressure in Pa and the mole fraction of component 1 in the
            liquid. The object's own composition and settled state are not used or changed.

        Where the successive substitution fails or ends on no equilibrium (one phase found
        twice, or a liquid beyond its spinodal), the dew point is followed along the envelope
        from the pure subcritical component by Newton's method and returned only as a
        verified equilibrium. `x` may be exactly 1.0 or 0.0 where that is the correctly
        rounded mole fraction.

        Raises:
            RuntimeError: "ty_flash diverge" when `y` is not strictly between 0 and 1 or no
                dew point is found (beyond the mixture critical composition, both components
                supercritical).
            InternalFault: a pure component's critical point or vapour pressure, which
                seed the iteration, was not found (a BaseException subclass, not caught
                by `except Exception`).
        """
    def tpz_flash(self, temp: _Float, pres: _Float) -> tuple[float, float]:
        """Compositions of the two coexisting phases at `temp` (K) and `pres` (Pa), started
        from the components' estimated vapour pressures.

        Returns:
            (x, y): mole fractions of component 1 in the liquid and in the vapour.

        Where that fails or ends on no equilibrium (one phase found twice, or two close
        phases of which one lies beyond its spinodal), the flash is started from each pure
        component and then followed along the envelope in pressure, and an answer is
        returned only as a verified equilibrium, each phase stable against a small change of
        its composition.

        Raises:
            RuntimeError: "tpz_flash diverge" when no two phases are found, e.g. (T, p)
                outside the two-phase region.
            InternalFault: a pure component's critical point or vapour pressure, which
                seed the iteration, was not found (a BaseException subclass, not caught
                by `except Exception`).
        """
    def tpz_with_initialization(self, temp: _Float, pres: _Float, x: _Float, y: _Float) -> tuple[float, float]:
        """Like `tpz_flash` at `temp` (K) and `pres` (Pa), started from the liquid and vapour
        mole fractions `x` and `y` of component 1 given by the caller.

        Returns:
            (x, y): mole fractions of component 1 in the liquid and in the vapour.

        Raises:
            RuntimeError: "tpz_flash diverge" when the iteration from this start fails or
                ends on no equilibrium: one phase found twice (compositions and densities
                equal to 1e-6), or two close phases of which one lies beyond its spinodal.
        """
    def t2pxy_phase_diagram(self, temp: _Float) -> list[tuple[float, float, float]]:
        """Isothermal p-x-y phase envelope at `temp` (K).

        Returns:
            A list of (p, x, y): pressure in Pa and the liquid and vapour mole fractions of
            component 1. Below both critical temperatures: 89 points on a fixed pressure
            grid from the vapour pressure of component 2 (x = y = 0) to that of component 1
            (x = y = 1); where the envelope comes in two pieces with one phase between them,
            the grid pressures without two phases are left out. Above one of them: flash
            points climbing in pressure from the subcritical component's vapour pressure;
            when the climb closes on a mixture critical point, the last ten points are an
            extrapolation from five flash points before the last failed steps (nine
            approaching points, which may start below the last flash point's pressure, and
            the estimated critical point itself, x = y), not equilibria in their own right.
            An extrapolated point that cannot be (a pressure that is not finite and
            positive, a mole fraction outside [0, 1]) is left out, and so is any
            extrapolation after a climb of 2 GPa or 100,000 points.

        Raises:
            RuntimeError: "t2pxy_flash diverge" when `temp` is above both components'
                critical temperatures.
            InternalFault: a pure component's critical point or vapour pressure was not
                found (a BaseException subclass, not caught by `except Exception`).
        """
    def __setstate__(self, state: _FloatSeq, /) -> None:
        """Pickle support: replay a state made by `__reduce__` on this fluid.

        Raises:
            ValueError: the state was saved by another class, or holds numbers that this
                class's methods could not have produced; the fluid is unchanged.
            TypeError: `state` is not a sequence of numbers.
        """
    def __repr__(self, /) -> str:
        """The constructor call with its parameters, followed by the terms switched on."""
    def __copy__(self) -> Self:
        """An independent copy with the same parameters, terms and settled state."""
    def __deepcopy__(self, memo: object, /) -> Self:
        """The same as `__copy__`: a fluid shares nothing."""
    def __reduce__(self) -> tuple[type[Self], tuple[tuple[float, float], tuple[float, float], tuple[float, float], tuple[float, float], float], tuple[float, ...]]:
        """Pickle support: the class, the constructor arguments and a tuple of floats with
        everything that setters and settling operations changed.
        """


class _MixtureWithTerms(_Mixture):
    """What PcSaftMix2 and PcSaftGlyMix2 share beyond every mixture: the virial
    coefficients and a derivative self-check of 15 lines."""
    def B(self, temp: _Float) -> float:
        """Second virial coefficient of the mixture at its own composition at
        `temp` (K), in m³/mol. Never raises.
        """
    def C(self, temp: _Float) -> float:
        """Third virial coefficient of the mixture at its own composition at
        `temp` (K), in m⁶/mol². Never raises.
        """
    def D(self, temp: _Float) -> float:
        """Fourth virial coefficient of the mixture at its own composition at
        `temp` (K), in m⁹/mol³. Never raises.
        """
    def print_derivatives(self) -> None:
        """Diagnostic: print the analytic derivatives of the reduced residual Helmholtz
        energy at the settled (T, ρ) next to numerical ones, 15 labelled lines on the
        process's standard output (not through `sys.stdout`, which is flushed first), each
        written as soon as it is computed.
        """

@final
class PcSaftMix2(_MixtureWithTerms):
    """PC-SAFT binary mixture at a fixed composition, with optional association of one
    component and a polar term (dipolar, quadrupolar and their cross term).

    `tp_flash` and `td_unchecked` settle a single-phase state at the object's composition;
    bubble points (`tx_flash`), dew points (`ty_flash`), the two-phase flash (`tpz_flash`)
    and p-x-y diagrams (`t2pxy_phase_diagram`) take the composition as an argument and
    return their results without storing them.
    """
    def __new__(cls, x: _Pair, m: _Pair, sigma: _Pair, epsilon: _Pair, kij: _Float) -> PcSaftMix2:
        """Create a binary mixture at a fixed composition.

        Args:
            x: mole fractions of components 1 and 2 (used as given, not normalised).
            m: segment numbers of the two components.
            sigma: segment diameters in Å.
            epsilon: dispersion energies ε/k in K.
            kij: binary interaction parameter: ε12 = √(ε1·ε2)·(1 − kij).

        Each of `x`, `m`, `sigma`, `epsilon` is a sequence of exactly two numbers. The new
        object's settled state is T = 0, ρ = 0.

        Raises:
            ValueError: a sequence of a length other than 2.
            TypeError: a missing argument, or one that is not a sequence of numbers.
        """
    def set_1_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association (1 scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_2B_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association (2B scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_3B_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association (3B scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_4C_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float) -> None:
        """Switch on Wertheim association (4C scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_polar_term(self, p: _Pair, n: _IntPair) -> None:
        """Switch on the polar term of the mixture.

        Args:
            p: the two components' moments: dipole in debye, quadrupole in D·Å.
            n: the two components' multipole types: 2 dipolar, 4 quadrupolar, any other
                integer nonpolar. A dipolar and a quadrupolar component also get the
                dipole-quadrupole cross term.

        Also switches on the matching term in each polar component's embedded pure model.
        Replaces an earlier call.

        Raises:
            ValueError: a sequence of a length other than 2.
            TypeError: a non-sequence, or a non-integer type code.
        """


@final
class PcSaftGlyMix2(_MixtureWithTerms):
    """`PcSaftMix2` with the contact-value factors c0, c1, c2 in the association term
    and `set_kij` to change the binary interaction parameter after construction.
    """
    def __new__(cls, x: _Pair, m: _Pair, sigma: _Pair, epsilon: _Pair, kij: _Float) -> PcSaftGlyMix2:
        """Create a binary mixture at a fixed composition.

        Args:
            x: mole fractions of components 1 and 2 (used as given, not normalised).
            m: segment numbers of the two components.
            sigma: segment diameters in Å.
            epsilon: dispersion energies ε/k in K.
            kij: binary interaction parameter: ε12 = √(ε1·ε2)·(1 − kij).

        Each of `x`, `m`, `sigma`, `epsilon` is a sequence of exactly two numbers. The new
        object's settled state is T = 0, ρ = 0.

        Raises:
            ValueError: a sequence of a length other than 2.
            TypeError: a missing argument, or one that is not a sequence of numbers.
        """
    def set_1_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association (1 scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.
            c0, c1, c2: factors of the three terms of the contact value (1, 1, 1 gives
                plain PC-SAFT).

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_2B_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association (2B scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.
            c0, c1, c2: factors of the three terms of the contact value (1, 1, 1 gives
                plain PC-SAFT).

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_3B_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association (3B scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.
            c0, c1, c2: factors of the three terms of the contact value (1, 1, 1 gives
                plain PC-SAFT).

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_4C_assoc_term(self, n: SupportsIndex, kappa_AB: _Float, epsilon_AB: _Float, c0: _Float, c1: _Float, c2: _Float) -> None:
        """Switch on Wertheim association (4C scheme) for one component.

        Args:
            n: the associating component: 1 selects component 2, any other non-negative
                integer component 1.
            kappa_AB: association volume κ_AB (dimensionless).
            epsilon_AB: association energy ε_AB/k in K.
            c0, c1, c2: factors of the three terms of the contact value (1, 1, 1 gives
                plain PC-SAFT).

        The same scheme is switched on in that component's embedded pure model, which
        seeds the phase-equilibrium methods. Replaces any earlier association setting.
        Critical data of the pure components, computed by a first bubble, dew, flash or
        diagram call, are computed again by the next such call.

        Raises:
            OverflowError: a negative `n`.
            TypeError: a non-integer `n` or a non-numeric parameter.
        """
    def set_polar_term(self, p: _Pair, n: _IntPair) -> None:
        """Switch on the polar term of the mixture.

        Args:
            p: the two components' moments: dipole in debye, quadrupole in D·Å.
            n: the two components' multipole types: 2 dipolar, 4 quadrupolar, any other
                integer nonpolar. A dipolar and a quadrupolar component also get the
                dipole-quadrupole cross term.

        Also switches on the matching term in each polar component's embedded pure model.
        Replaces an earlier call.

        Raises:
            ValueError: a sequence of a length other than 2.
            TypeError: a non-sequence, or a non-integer type code.
        """
    def set_kij(self, kij: _Float) -> None:
        """Replace the binary interaction parameter: ε12 = √(ε1·ε2)·(1 − kij). Each call
        starts from the constructor's parameters (nothing accumulates); the settled state and
        the other terms are kept.
        """


@final
class SPcSaftMix2(_Mixture):
    """Simplified PC-SAFT binary mixture (von Solms, Michelsen and Kontogeorgis 2003): one
    averaged segment diameter, no association, no polar term, no virial coefficients.
    """
    def __new__(cls, x: _Pair, m: _Pair, sigma: _Pair, epsilon: _Pair, kij: _Float) -> SPcSaftMix2:
        """Create a binary mixture at a fixed composition.

        Args:
            x: mole fractions of components 1 and 2 (used as given, not normalised).
            m: segment numbers of the two components.
            sigma: segment diameters in Å.
            epsilon: dispersion energies ε/k in K.
            kij: binary interaction parameter: ε12 = √(ε1·ε2)·(1 − kij).

        Each of `x`, `m`, `sigma`, `epsilon` is a sequence of exactly two numbers. The new
        object's settled state is T = 0, ρ = 0.

        Raises:
            ValueError: a sequence of a length other than 2.
            TypeError: a missing argument, or one that is not a sequence of numbers.
        """
    def print_derivatives(self) -> None:
        """Diagnostic: print the analytic derivatives of the reduced residual Helmholtz
        energy at the settled (T, ρ) next to numerical ones, 25 labelled lines on the
        process's standard output (not through `sys.stdout`, which is flushed first), each
        written as soon as it is computed.
        """
