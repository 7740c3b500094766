"""The `Mixture` class: parameters checked here, the model and the cheap calls in the extension."""

from __future__ import annotations

import math
from collections.abc import Mapping, Sequence
from typing import Any, Literal, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from ._native import MAX_COMPONENTS, STATE_FIELDS, MixtureCore
from ._records import (
    Flash,
    FlashBatch,
    FugacityDerivativesBatch,
    SaturationPoint,
    SaturationPointBatch,
    Stability,
    StateBatch,
)

PhaseName = Literal["liquid", "vapour", "vapor", "stable"]
FloatArray = NDArray[np.float64]
Fractions = Union[Sequence[float], FloatArray]

SCHEMES: tuple[str, ...] = ("1", "2B", "3B", "4C")
_SCHEME_CODE = {scheme: float(code) for code, scheme in enumerate(SCHEMES)}
_NO_SCHEME = 4.0
# The fields of State that need the ideal-gas heat capacities (and, the last, the molar masses).
_TOTALS = ("cv", "cp", "h", "s", "speed_of_sound")

AssociationEntry = Union[tuple[str, float, float], Any, None]


def _vector(name: str, value: Any, n: int | None, *, positive: bool = False, non_negative: bool = False) -> list[float]:
    """A 1-D list of finite floats (of length n where given), checked."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name}: expected a sequence of numbers, got {type(value).__name__}")
    try:
        arr = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError) as exc:
        raise TypeError(f"{name}: expected a sequence of numbers ({exc})") from None
    if arr.ndim != 1:
        raise ValueError(f"{name}: expected a 1-D sequence, got shape {arr.shape}")
    if n is not None and arr.shape[0] != n:
        raise ValueError(f"{name}: expected {n} values (one per component), got {arr.shape[0]}")
    for i, v in enumerate(arr.tolist()):
        if not math.isfinite(v):
            raise ValueError(f"{name}: {name}[{i}] = {v!r} is not a finite number")
        if positive and not v > 0.0:
            raise ValueError(f"{name}: every value must be positive, got {name}[{i}] = {v!r}")
        if non_negative and not v >= 0.0:
            raise ValueError(f"{name}: every value must be non-negative, got {name}[{i}] = {v!r}")
    return [float(v) for v in arr.tolist()]


def _kij(value: Any, n: int) -> list[list[float]]:
    if value is None:
        return [[0.0] * n for _ in range(n)]
    try:
        arr = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError) as exc:
        raise TypeError(f"kij: expected None or an {n} x {n} matrix of numbers ({exc})") from None
    if arr.shape != (n, n):
        raise ValueError(f"kij: expected None or an {n} x {n} matrix, got shape {arr.shape}")
    if not np.all(np.isfinite(arr)):
        raise ValueError("kij: every entry must be a finite number")
    if np.any(np.diag(arr) != 0.0):
        raise ValueError(f"kij: the diagonal must be zero, got {np.diag(arr).tolist()}")
    for i in range(n):
        for j in range(i + 1, n):
            if arr[i, j] != arr[j, i]:
                raise ValueError(f"kij: the matrix must be symmetric, kij[{i}][{j}] = {arr[i, j]!r} but "
                                 f"kij[{j}][{i}] = {arr[j, i]!r}")
    return [[float(v) for v in row] for row in arr.tolist()]


def _association_entry(i: int, entry: Any) -> tuple[str, float, float] | None:
    """None, or (scheme, kappa_ab, epsilon_ab_k) from a tuple or from an object with the fields
    scheme, kappa_AB, epsilon_AB (as quorvanel_params.Association has)."""
    if entry is None:
        return None
    if hasattr(entry, "scheme") and hasattr(entry, "kappa_AB") and hasattr(entry, "epsilon_AB"):
        scheme, kappa, eps = entry.scheme, entry.kappa_AB, entry.epsilon_AB
    else:
        try:
            scheme, kappa, eps = entry
        except (TypeError, ValueError):
            raise ValueError(
                f"association: entry {i} must be None or (scheme, kappa_ab, epsilon_ab_k), got {entry!r}"
            ) from None
    if scheme not in _SCHEME_CODE:
        raise ValueError(f"association: entry {i} has the unknown scheme {scheme!r}; the schemes are {', '.join(SCHEMES)}")
    values = []
    for what, v in (("kappa_ab", kappa), ("epsilon_ab_k", eps)):
        try:
            f = float(v)
        except (TypeError, ValueError):
            raise ValueError(f"association: entry {i} has a {what} that is not a number: {v!r}") from None
        if not (math.isfinite(f) and f >= 0.0):
            raise ValueError(f"association: entry {i} has {what} = {f!r}; it must be finite and >= 0")
        values.append(f)
    return str(scheme), values[0], values[1]


def _ideal_gas_cp_entry(i: int, entry: Any) -> tuple[float, float, float, float, float]:
    if all(hasattr(entry, c) for c in "BCDEF"):
        coefficients = [getattr(entry, c) for c in "BCDEF"]
    else:
        try:
            coefficients = list(entry)
        except TypeError:
            raise ValueError(f"ideal_gas_cp: entry {i} must be the five Aly-Lee coefficients (B, C, D, E, F), "
                             f"got {entry!r}") from None
    if len(coefficients) != 5:
        raise ValueError(f"ideal_gas_cp: entry {i} must be the five Aly-Lee coefficients (B, C, D, E, F), got "
                         f"{len(coefficients)} values")
    out = []
    for c in coefficients:
        try:
            f = float(c)
        except (TypeError, ValueError):
            raise ValueError(f"ideal_gas_cp: entry {i} has a coefficient that is not a number: {c!r}") from None
        if not math.isfinite(f):
            raise ValueError(f"ideal_gas_cp: entry {i} has a coefficient that is not finite: {f!r}")
        out.append(f)
    return out[0], out[1], out[2], out[3], out[4]


def _as_array(name: str, value: ArrayLike) -> FloatArray:
    try:
        return np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError) as exc:
        raise TypeError(f"{name}: expected numbers or an array of numbers ({exc})") from None


def _by(rho: Any, p: Any) -> tuple[str, Any]:
    if (rho is None) == (p is None):
        raise TypeError("give exactly one of rho (mol/m³) and p (Pa)")
    return ("rho", rho) if p is None else ("p", p)


class Mixture(MixtureCore):
    """A PC-SAFT mixture of N components (1 to 31).

    Molecular parameters per component: segment number ``m``, segment diameter ``sigma`` (Å),
    dispersion energy ``epsilon_k`` (ε/k, K). Optional:

    - ``kij``: None or an N x N matrix, symmetric with a zero diagonal; the dispersion energy of a
      pair is √(εᵢεⱼ)(1 − kᵢⱼ).
    - ``association``: None, or one entry per component: None or (scheme, κ_AB, ε_AB/k in K) with
      scheme "1", "2B", "3B" or "4C". Any number of components may associate; unlike pairs
      cross-associate with ε_AB = (εᵢ + εⱼ)/2 and κ_AB = √(κᵢκⱼ)(√(σᵢσⱼ)/σᵢⱼ)³ (Wolbach and
      Sandler), unless ``cross_association`` gives a pair its own: {(i, j): (κ_AB, ε_AB/k)}.
      Sites A bond with sites B, sites of scheme 1 with each other.
    - ``dipole`` (D) and ``quadrupole`` (D·Å): None or one moment per component, 0 for none (a
      component has one of the two at most).
    - ``molar_mass`` (kg/mol): for the speed of sound.
    - ``ideal_gas_cp``: the Aly–Lee coefficients (B, C, D, E, F) of every component,
      cp0 = B + C[(D/T)/sinh(D/T)]² + E[(F/T)/cosh(F/T)]², B, C, E in J/(mol·K), D, F in K; for
      the total cv, cp, h, s and the speed of sound.
    - ``names``: N labels, for messages and for naming pairs in ``cross_association``.

    States are in SI units: T in K, ρ in mol/m³, p in Pa; mole fractions ``x`` are N
    non-negative numbers summing to 1 within 1e-9 (then divided by their sum). Bad arguments
    raise ValueError (or TypeError) naming the argument; a state without an answer raises
    SolverError. A Mixture is immutable, picklable, and its batch methods run on several
    threads with the GIL released.
    """

    __slots__ = ("_parameters",)

    def __init__(
        self,
        *,
        m: Sequence[float] | FloatArray,
        sigma: Sequence[float] | FloatArray,
        epsilon_k: Sequence[float] | FloatArray,
        kij: Sequence[Sequence[float]] | FloatArray | None = None,
        association: Sequence[AssociationEntry] | None = None,
        cross_association: Mapping[tuple[int | str, int | str], tuple[float, float]] | None = None,
        dipole: Sequence[float] | FloatArray | None = None,
        quadrupole: Sequence[float] | FloatArray | None = None,
        molar_mass: Sequence[float] | FloatArray | None = None,
        ideal_gas_cp: Sequence[Any] | None = None,
        names: Sequence[str] | None = None,
    ) -> None:
        m_ = _vector("m", m, None, positive=True)
        n = len(m_)
        if not 1 <= n <= MAX_COMPONENTS:
            raise ValueError(f"m: a mixture has 1 to {MAX_COMPONENTS} components, got {n}")
        sigma_ = _vector("sigma", sigma, n, positive=True)
        eps_ = _vector("epsilon_k", epsilon_k, n, positive=True)
        kij_ = _kij(kij, n)
        names_: list[str] | None = None
        if names is not None:
            if isinstance(names, str) or len(names) != n or not all(isinstance(s, str) for s in names):
                raise ValueError(f"names: expected {n} strings, one per component")
            names_ = list(names)
        if association is None:
            assoc: list[tuple[str, float, float] | None] = [None] * n
        else:
            if isinstance(association, (str, bytes)) or len(association) != n:
                raise ValueError(f"association: expected None or {n} entries (one per component, None where a "
                                 "component does not associate)")
            assoc = [_association_entry(i, e) for i, e in enumerate(association)]
        cross: dict[tuple[int, int], tuple[float, float]] = {}
        for key, value in (cross_association or {}).items():
            try:
                a, b = key
            except (TypeError, ValueError):
                raise ValueError(f"cross_association: a key is a pair of components, got {key!r}") from None
            i, j = (self._component_index(c, n, names_) for c in (a, b))
            if i == j:
                raise ValueError(f"cross_association: the pair {key!r} names one component twice")
            if assoc[i] is None or assoc[j] is None:
                raise ValueError(f"cross_association: both components of {key!r} must have association sites")
            try:
                kappa, eps = (float(v) for v in value)
            except (TypeError, ValueError):
                raise ValueError(f"cross_association: the value of {key!r} must be (kappa_ab, epsilon_ab_k)") from None
            if not (math.isfinite(kappa) and kappa >= 0.0 and math.isfinite(eps) and eps >= 0.0):
                raise ValueError(f"cross_association: the parameters of {key!r} must be finite and >= 0")
            pair = (min(i, j), max(i, j))
            if pair in cross:
                raise ValueError(f"cross_association: the pair ({pair[0]}, {pair[1]}) is given twice")
            cross[pair] = (kappa, eps)
        dipole_ = [0.0] * n if dipole is None else _vector("dipole", dipole, n, non_negative=True)
        quadrupole_ = [0.0] * n if quadrupole is None else _vector("quadrupole", quadrupole, n, non_negative=True)
        for i in range(n):
            if dipole_[i] and quadrupole_[i]:
                raise ValueError(f"dipole: component {i} has a dipole and a quadrupole; give it one of the two")
        molar_mass_ = None if molar_mass is None else _vector("molar_mass", molar_mass, n, positive=True)
        cp_: list[tuple[float, float, float, float, float]] | None = None
        if ideal_gas_cp is not None:
            if isinstance(ideal_gas_cp, (str, bytes)) or len(ideal_gas_cp) != n:
                raise ValueError(f"ideal_gas_cp: expected None or {n} entries of five Aly-Lee coefficients")
            if any(e is None for e in ideal_gas_cp):
                raise ValueError("ideal_gas_cp: give the coefficients of every component, or None for the mixture")
            cp_ = [_ideal_gas_cp_entry(i, e) for i, e in enumerate(ideal_gas_cp)]

        self._build(
            m_,
            sigma_,
            eps_,
            [v for row in kij_ for v in row],
            [_NO_SCHEME if a is None else _SCHEME_CODE[a[0]] for a in assoc],
            [0.0 if a is None else a[1] for a in assoc],
            [0.0 if a is None else a[2] for a in assoc],
            [float(v) for (i, j), (k, e) in sorted(cross.items()) for v in (i, j, k, e)],
            dipole_,
            quadrupole_,
            molar_mass_,
            None if cp_ is None else [v for entry in cp_ for v in entry],
        )
        self._parameters: dict[str, Any] = {
            "m": m_,
            "sigma": sigma_,
            "epsilon_k": eps_,
            "kij": kij_,
            "association": assoc,
            "cross_association": dict(cross),
            "dipole": dipole_,
            "quadrupole": quadrupole_,
            "molar_mass": molar_mass_,
            "ideal_gas_cp": cp_,
            "names": names_,
        }

    @staticmethod
    def _component_index(c: int | str, n: int, names: list[str] | None) -> int:
        if isinstance(c, str):
            if names is None or c not in names:
                raise ValueError(f"cross_association: no component is named {c!r}")
            return names.index(c)
        if isinstance(c, bool) or not isinstance(c, (int, np.integer)) or not 0 <= int(c) < n:
            raise ValueError(f"cross_association: {c!r} is not a component index from 0 to {n - 1}")
        return int(c)

    # ---- description ----

    @property
    def n_components(self) -> int:
        """The number of components N."""
        return len(self._parameters["m"])

    @property
    def names(self) -> list[str] | None:
        """The component labels, or None."""
        names: list[str] | None = self._parameters["names"]
        return None if names is None else list(names)

    @property
    def parameters(self) -> dict[str, Any]:
        """The keyword arguments that build this mixture again (checked and normalised):
        ``Mixture(**mix.parameters)`` is a mixture with the same results."""
        return _copy(self._parameters)

    def __len__(self) -> int:
        return self.n_components

    def __repr__(self) -> str:
        names = self._parameters["names"]
        listed = "" if names is None else ": " + ", ".join(names)
        return f"<{type(self).__name__} of {self.n_components} components{listed}>"

    def __reduce__(self) -> tuple[Any, ...]:
        return (_rebuild, (type(self), self.parameters))

    def __copy__(self) -> Mixture:
        return self

    def __deepcopy__(self, memo: dict[int, Any]) -> Mixture:
        return self

    # ---- states (pressure, compressibility, ln_phi, density, state and ln_phi_derivatives are the
    # native methods of MixtureCore) ----

    def state_batch(
        self,
        T: ArrayLike,
        *,
        x: ArrayLike,
        rho: ArrayLike | None = None,
        p: ArrayLike | None = None,
        phase: PhaseName = "stable",
        threads: int | None = None,
    ) -> StateBatch:
        """`state` for many states at once, on several threads with the GIL released.

        T and rho (or p) are numbers or 1-D arrays, x one composition (N,) or one per state
        (K, N); they broadcast against each other. A state without a density root gives NaN
        in every field. ``threads``: None for one per CPU, else the number of threads."""
        by, value = _by(rho, p)
        Ts, vs, xs = self._broadcast(T, value, x, by)
        rows, ln_phi = self._states(Ts.tobytes(), vs.tobytes(), xs.tobytes(), by == "p", phase, threads)
        k = Ts.shape[0]
        rows = rows.reshape(k, len(STATE_FIELDS))
        columns: dict[str, Any] = {name: np.ascontiguousarray(rows[:, i]) for i, name in enumerate(STATE_FIELDS)}
        has_cp = self._parameters["ideal_gas_cp"] is not None
        for name in _TOTALS:
            available = has_cp and (name != "speed_of_sound" or self._parameters["molar_mass"] is not None)
            if not available:
                columns[name] = None
        # The extension divides each row by its sum added from left to right, as cumsum does.
        total = np.cumsum(xs, axis=1)[:, -1:] if k else np.ones((0, 1))
        return StateBatch(**columns, x=xs / total, ln_phi=ln_phi.reshape(k, self.n_components))

    def ln_phi_derivatives_batch(
        self,
        T: ArrayLike,
        p: ArrayLike,
        x: ArrayLike,
        phase: PhaseName = "stable",
        threads: int | None = None,
    ) -> FugacityDerivativesBatch:
        """`ln_phi_derivatives` for many phases at once, on several threads (see
        `state_batch` for the broadcasting); NaN where no density root is found."""
        Ts, ps, xs = self._broadcast(T, p, x, "p")
        rho, ln_phi, d_t, d_p, d_n = self._ln_phi_derivatives_many(Ts.tobytes(), ps.tobytes(), xs.tobytes(), phase,
                                                                     threads)
        k, n = Ts.shape[0], self.n_components
        return FugacityDerivativesBatch(rho, ln_phi.reshape(k, n), d_t.reshape(k, n), d_p.reshape(k, n),
                                        d_n.reshape(k, n, n))

    # ---- phase equilibria ----

    def stability(self, T: float, p: float, z: Fractions) -> Stability:
        """The tangent-plane stability test of the phase z at T (K) and p (Pa).

        Trial phases: Wilson's vapour-like and liquid-like phases and one rich in each component,
        each minimised by successive substitution and Newton's method. Raises SolverError when
        z has no density root."""
        stable, tpd, trial, rho_trial, rho_feed = self._stability(T, p, z)
        return Stability(stable, tpd, trial, rho_trial, rho_feed)

    def flash(self, T: float, p: float, z: Fractions) -> Flash:
        """The phases of the feed z (mole fractions) at T (K) and p (Pa): the stability test of z,
        then, where it is unstable, the two-phase split converged by successive substitution
        and Newton's method. Every two-phase answer is checked (equal fugacities, two distinct
        phases, both stable) before it is returned. Raises SolverError when no answer passes;
        see `Flash` for the names of the phases."""
        phases, beta, x, y, rho_x, rho_y = self._flash(T, p, z)
        return Flash(float(T), float(p), phases, beta, x, y, rho_x, rho_y)

    def bubble_point(self, x: Fractions, *, T: float | None = None, p: float | None = None) -> SaturationPoint:
        """The bubble point of the liquid x: at the temperature T (K) its pressure, or at the
        pressure p (Pa) its temperature (give exactly one), with the incipient vapour y and both
        densities (mol/m³). Raises SolverError when no bubble point is found, or when the one
        found is not a stable equilibrium (the liquid splits into two liquids there)."""
        T_, p_, x_, y_, rho_l, rho_v = self._bubble_point(x, T, p)
        return SaturationPoint(T_, p_, x_, y_, rho_l, rho_v)

    def dew_point(self, y: Fractions, *, T: float | None = None, p: float | None = None) -> SaturationPoint:
        """The dew point of the vapour y at T (K) or p (Pa) (give exactly one), with the
        incipient liquid x; see `bubble_point`."""
        T_, p_, x_, y_, rho_l, rho_v = self._dew_point(y, T, p)
        return SaturationPoint(T_, p_, x_, y_, rho_l, rho_v)

    def flash_batch(self, T: ArrayLike, p: ArrayLike, z: ArrayLike, *, threads: int | None = None) -> FlashBatch:
        """`flash` for many states, on several threads with the GIL released. T, p are numbers
        or 1-D arrays, z one composition (N,) or one per state (K, N); they broadcast. A state
        without an answer has ``ok`` False, ``phases`` 0 and NaN elsewhere; each answer is bit
        for bit that of `flash`."""
        (Ts, ps), zs = self._rows([("T", T), ("p", p)], ("z", z))
        status, beta, x, y, rho_x, rho_y = self._flash_many(Ts.tobytes(), ps.tobytes(), zs.tobytes(), threads)
        k, n = Ts.shape[0], self.n_components
        return FlashBatch(Ts, ps, status > 0, status.astype(np.int64), beta, x.reshape(k, n), y.reshape(k, n), rho_x,
                          rho_y)

    def bubble_point_batch(self, x: ArrayLike, *, T: ArrayLike | None = None, p: ArrayLike | None = None,
                           threads: int | None = None) -> SaturationPointBatch:
        """`bubble_point` for many states on several threads (see `flash_batch`): x (N,) or
        (K, N) with T or p numbers or 1-D arrays."""
        return self._saturation_batch("bubble", "x", x, T, p, threads)

    def dew_point_batch(self, y: ArrayLike, *, T: ArrayLike | None = None, p: ArrayLike | None = None,
                        threads: int | None = None) -> SaturationPointBatch:
        """`dew_point` for many states on several threads (see `bubble_point_batch`)."""
        return self._saturation_batch("dew", "y", y, T, p, threads)

    def _saturation_batch(self, kind: Literal["bubble", "dew"], name: str, c: ArrayLike, T: ArrayLike | None, p: ArrayLike | None,
                          threads: int | None) -> SaturationPointBatch:
        if (T is None) == (p is None):
            raise ValueError("T: give exactly one of T (K) and p (Pa)")
        by, value = ("T", T) if p is None else ("p", p)
        assert value is not None
        (vs,), cs = self._rows([(by, value)], (name, c))
        status, T_, p_, x, y, rho_l, rho_v = self._saturation_many(kind, cs.tobytes(), vs.tobytes(), by == "p", threads)
        k, n = vs.shape[0], self.n_components
        return SaturationPointBatch(T_, p_, status > 0, x.reshape(k, n), y.reshape(k, n), rho_l, rho_v)

    def _rows(self, columns: Sequence[tuple[str, ArrayLike]],
              composition: tuple[str, ArrayLike]) -> tuple[list[FloatArray], FloatArray]:
        """Numbers or 1-D arrays and one composition (N,) or (K, N), named for their messages,
        broadcast to K states: the columns as contiguous float64 arrays of K and the compositions
        as (K, N)."""
        n = self.n_components
        arrays = []
        for name, value in columns:
            a = _as_array(name, value)
            if a.ndim > 1:
                raise ValueError(f"{name}: expected a number or a 1-D array, got shape {a.shape}")
            arrays.append(a)
        cname, cvalue = composition
        c = _as_array(cname, cvalue)
        if c.ndim not in (1, 2) or c.shape[-1] != n:
            raise ValueError(f"{cname}: expected shape ({n},) or (K, {n}), got {c.shape}")
        shapes = [a.shape for a in arrays] + [(c.shape[0],) if c.ndim == 2 else ()]
        try:
            k = np.broadcast_shapes(*shapes)
        except ValueError:
            names = ", ".join(name for name, _ in columns)
            raise ValueError(f"{names} and {cname}: the numbers of states do not match: {shapes}") from None
        count = k[0] if k else 1
        out = [np.ascontiguousarray(np.broadcast_to(a, (count,)), dtype=np.float64) for a in arrays]
        return out, np.ascontiguousarray(np.broadcast_to(c, (count, n)), dtype=np.float64)

    def _broadcast(self, T: ArrayLike, v: ArrayLike, x: ArrayLike, by: str) -> tuple[FloatArray, FloatArray, FloatArray]:
        """T, v as contiguous float64 arrays of K states and x as (K, N)."""
        n = self.n_components
        Ta, va, xa = _as_array("T", T), _as_array(by, v), _as_array("x", x)
        if Ta.ndim > 1:
            raise ValueError(f"T: expected a number or a 1-D array, got shape {Ta.shape}")
        if va.ndim > 1:
            raise ValueError(f"{by}: expected a number or a 1-D array, got shape {va.shape}")
        if xa.ndim not in (1, 2) or xa.shape[-1] != n:
            raise ValueError(f"x: expected shape ({n},) or (K, {n}), got {xa.shape}")
        rows = xa.shape[0] if xa.ndim == 2 else 1
        try:
            k = np.broadcast_shapes(Ta.shape, va.shape, (rows,) if xa.ndim == 2 else ())
        except ValueError:
            raise ValueError(f"T, {by} and x: the numbers of states do not match: {Ta.shape}, {va.shape}, {xa.shape}") from None
        count = k[0] if k else 1
        Ts = np.ascontiguousarray(np.broadcast_to(Ta, (count,)), dtype=np.float64)
        vs = np.ascontiguousarray(np.broadcast_to(va, (count,)), dtype=np.float64)
        xs = np.ascontiguousarray(np.broadcast_to(xa, (count, n)), dtype=np.float64)
        return Ts, vs, xs

    # ---- by name ----

    @classmethod
    def from_names(
        cls,
        names: Sequence[str],
        *,
        parameter_sets: Sequence[str | None] | None = None,
        kij: Sequence[Sequence[float]] | FloatArray | None = None,
    ) -> Mixture:
        """A mixture of the named substances from the quorvanel_params tables, with every term of
        each record (association, dipole, quadrupole), its molar mass, its ideal-gas heat
        capacity where the tables have one for every component, and the published kij of each
        pair whose two records it was fitted with (0 for the other pairs), unless ``kij`` is given.

        ``parameter_sets``: None, or per component None or a parameter set (see
        quorvanel_params.PARAMETER_SETS) to pick a record.

        Raises KeyError for an unknown substance (quorvanel_params' message names the closest)."""
        from ._names import mixture_arguments

        return cls(**mixture_arguments(names, parameter_sets, kij))


def _copy(parameters: dict[str, Any]) -> dict[str, Any]:
    out = dict(parameters)
    for key in ("m", "sigma", "epsilon_k", "association", "dipole", "quadrupole", "molar_mass", "ideal_gas_cp", "names"):
        if out[key] is not None:
            out[key] = list(out[key])
    out["kij"] = [list(row) for row in out["kij"]]
    out["cross_association"] = dict(out["cross_association"])
    return out


def _rebuild(cls: type[Mixture], parameters: dict[str, Any]) -> Mixture:
    return cls(**parameters)
