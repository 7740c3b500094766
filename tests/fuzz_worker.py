"""Child process of the hostile-input suites, and the rules those suites judge by.

A crash inside the extension must not take the test runner with it, so every hostile call runs
in a separate Python process: this file. The parent sends requests as length-prefixed pickles on
the child's stdin; the child answers on a duplicate of its original stdout and points file
descriptor 1 at /dev/null, because the sweeps and print_derivatives write their lines straight
to that descriptor.

A request names a class, its constructor call and a list of method calls. Arguments are not
objects but recipes: small picklable tuples such as ("float", nan), ("seq", "tuple", [...]) or
("reentrant", "self", "T", "propagate", 1.0), which the child turns into real objects, so that a
hostile object can be tied to the very fluid it is passed to. Each recipe also says what the
binding must make of it for a parameter of a given kind (a plain value, or the exception it must
raise), so every outcome is checked against the argument rules exactly: the exception type, the
message, the argument named, and that an exception raised by a user's own __float__, __index__ or
__len__ reaches the caller as the same object.

After the calls the fluid must still be sound: a fixed probe of valid calls must give bit for bit
the results of a fresh fluid built from the same parameters with the same successful setter
calls replayed, and repr() must agree.
"""

from __future__ import annotations

import gc
import math
import os
import pickle
import struct
import sys
import time
import traceback
import warnings
from decimal import Decimal
from fractions import Fraction

import numpy as np

import quorvanel as qv

PURE_CLASSES = ("PcSaftPure", "PcSaftGlyPure", "PcSaftYglPure")
MIX_CLASSES = ("PcSaftMix2", "PcSaftGlyMix2", "SPcSaftMix2")
ALL_CLASSES = PURE_CLASSES + MIX_CLASSES

# Well-behaved parameters per class: SO2, methanol, methane + ethane, CO2 + methanol.
GOOD_ARGS = {
    "PcSaftPure": (2.8611, 2.6826, 205.35),
    "PcSaftGlyPure": (1.5255, 3.23, 188.9),
    "PcSaftYglPure": (1.5255, 3.23, 188.9),
    "PcSaftMix2": ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0),
    "PcSaftGlyMix2": ([0.5, 0.5], [2.0729, 1.5255], [2.7852, 3.23], [169.21, 188.9], 0.0),
    "SPcSaftMix2": ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0),
}

FAILURE = {
    "c": "c_flash diverge",
    "t": "t_flash diverge",
    "tp": "tp_flash diverge",
    "single": "property only in single phase",
    "double": "property only in double phase",
    "t2pxy": "t2pxy_flash diverge",
    "tpz": "tpz_flash diverge",
    "tx": "tx_flash diverge",
    "ty": "ty_flash diverge",
}
ACCESS_SHARED = "Already mutably borrowed"  # refused to a shared request during an exclusive call
ACCESS_EXCLUSIVE = "Already borrowed"  # refused to an exclusive request during any call
SHARED_METHODS = {"T", "rho", "T_s", "rho_v", "rho_l", "__reduce__", "__copy__", "__deepcopy__"}
NOARG_PROTOCOLS = ("__reduce__", "__copy__", "__repr__")
ONEARG_PROTOCOLS = ("__setstate__", "__deepcopy__")
SEQUENCE_KINDS = ("pair", "intpair", "list", "state")


# ---------------------------------------------------------------------------------------------
# The method catalogue, read from the classes themselves.


def parameters(cls_name: str, method: str) -> list[str]:
    cls = getattr(qv, cls_name)
    if method == "__new__":
        sig = cls.__text_signature__
    elif method in ONEARG_PROTOCOLS:
        return ["state" if method == "__setstate__" else "memo"]
    else:
        sig = getattr(cls, method).__text_signature__
    names = [p.strip() for p in sig.strip("()").split(",")]
    return [p for p in names if p and p not in ("$self", "/")]


def methods(cls_name: str) -> list[str]:
    cls = getattr(qv, cls_name)
    names = [k for k, v in vars(cls).items() if callable(v) and not k.startswith("__")]
    return sorted(names) + list(NOARG_PROTOCOLS) + list(ONEARG_PROTOCOLS)


def param_kind(cls_name: str, method: str, param: str) -> str:
    """float, uint, pair, intpair, list, state or any."""
    if param.startswith("vec_"):
        return "list"
    if method == "__setstate__":
        return "state"
    if method == "__deepcopy__":
        return "any"
    if method == "__new__" and cls_name in MIX_CLASSES and param != "kij":
        return "pair"
    if method == "set_polar_term":
        return "pair" if param == "p" else "intpair"
    if param == "n":
        return "uint"
    return "float"


def allowed_failures(cls_name: str, method: str) -> set[str]:
    """The failure messages a method may raise as RuntimeError."""
    if cls_name in PURE_CLASSES:
        if method in ("T", "rho", "p", "s_res", "u_res", "h_res", "cv_res", "cp_res", "cv", "cp", "w"):
            return {FAILURE["single"]}
        if method in ("p_s", "T_s", "rho_v", "rho_l"):
            return {FAILURE["double"]}
        table = {"tp_flash": "tp", "t_flash": "t", "c_flash": "c"}
    else:
        table = {
            "tp_flash": "tp",
            "tx_flash": "tx",
            "ty_flash": "ty",
            "tpz_flash": "tpz",
            "tpz_with_initialization": "tpz",
            "t2pxy_phase_diagram": "t2pxy",
        }
    return {FAILURE[table[method]]} if method in table else set()


def may_fault(cls_name: str, method: str) -> bool:
    """InternalFault may come only from the mixtures' phase-equilibrium methods that estimate the
    pure-component vapour pressures or walk the phase diagram."""
    return cls_name in MIX_CLASSES and method in ("tx_flash", "ty_flash", "tpz_flash", "t2pxy_phase_diagram")


def is_internal_fault(exc: BaseException) -> bool:
    t = type(exc)
    return t.__name__ == "InternalFault" and t.__module__ == "quorvanel" and t.__bases__ == (BaseException,)


def is_setter(method: str) -> bool:
    return method.startswith("set_") or method == "__setstate__"


# ---------------------------------------------------------------------------------------------
# Hostile objects. Every exception one of them raises, or lets through from a call it makes, is
# recorded in the context, so that the judge can tell it reached the caller unchanged.


class Boom(Exception):
    """An ordinary exception raised by a user's conversion method."""


class BaseBoom(BaseException):
    """A BaseException raised by a user's conversion method, like KeyboardInterrupt."""


EXCEPTIONS = {
    "boom": lambda: Boom("boom"),
    "baseboom": lambda: BaseBoom("baseboom"),
    "value": lambda: ValueError("user value error"),
    "type": lambda: TypeError("user type error"),
    "overflow": lambda: OverflowError("user overflow"),
    "memory": lambda: MemoryError("user memory"),
    "runtime": lambda: RuntimeError("tp_flash diverge"),  # a user error that looks like a failure
}


class Context:
    def __init__(self):
        self.cls_name = ""
        self.self_obj = None  # the fluid under call; None while constructing
        self.other = None  # a second, idle fluid of the same class
        self.raised: list[BaseException] = []
        self.inner: list[tuple] = []  # (target, method, "ok"/"raised", result or exception)

    def throw(self, exc: BaseException):
        self.raised.append(exc)
        raise exc


def make_raiser(ctx: Context, kind: str, where: str):
    cls = type("Raiser", (), {"__repr__": lambda self: f"<raises {kind} from {where}>"})
    setattr(cls, where, lambda self: ctx.throw(EXCEPTIONS[kind]()))
    return cls()


def make_intsub_float_raises(ctx: Context, v: int):
    cls = type("IntSubFloatRaises", (int,), {"__float__": lambda self: ctx.throw(Boom("float of an int subclass"))})
    return cls(v)


INNER_ARGS = {
    "td_unchecked": (300.0, 1000.0),
    "tp_flash": (300.0, 1e5),
    "calc_density": (300.0, 1e5, 1e-6),
    "calc_lnphi": (300.0, 1e-4),
    "__deepcopy__": ({},),
}


def make_reentrant(ctx: Context, target: str, method: str, mode: str, value: float):
    """Converts to `value` after calling `method` on the fluid under call ("self") or on an idle
    one ("other"); in mode "propagate" an exception of that inner call is let through."""

    class Reentrant:
        def __repr__(self):
            return f"<re-enters {target}.{method} ({mode})>"

        def _enter(self):
            on_self = target == "self" and ctx.self_obj is not None
            obj = ctx.self_obj if on_self else ctx.other
            label = "self" if on_self else "other"
            try:
                if method == "repr":
                    result = repr(obj)
                elif method == "__setstate__":
                    result = obj.__setstate__(ctx.other.__reduce__()[2])
                else:
                    result = getattr(obj, method)(*INNER_ARGS.get(method, ()))
            except BaseException as exc:  # noqa: BLE001 - recorded, judged, maybe passed on
                ctx.inner.append((label, method, "raised", exc))
                if mode == "propagate":
                    ctx.raised.append(exc)
                    raise
                return value
            ctx.inner.append((label, method, "ok", result))
            return value

        def __float__(self):
            return float(self._enter())

        def __index__(self):
            v = self._enter()
            return int(v) if math.isfinite(v) else 1

    return Reentrant()


class Dropper:
    """Drops the context's reference to the fluid under call and collects garbage: the call in
    progress must keep the fluid alive by itself."""

    def __init__(self, ctx: Context, value: float):
        self.ctx, self.value = ctx, value

    def __float__(self):
        self.ctx.self_obj = None
        gc.collect()
        return self.value

    def __index__(self):
        self.__float__()
        return 1


class KeywordClearer:
    """Empties every dict that holds it, or holds a list that holds it, and collects garbage:
    among them the keyword dict of the call in progress, so that an argument still waiting for
    its conversion that only that dict held is freed unless the call holds it itself."""

    def __init__(self, value: float):
        self.value = value

    def _clear(self):
        holders = gc.get_referrers(self)
        holders += [h for seq in holders if isinstance(seq, list) for h in gc.get_referrers(seq)]
        for holder in holders:
            if isinstance(holder, dict) and "__name__" not in holder:  # never a module's namespace
                holder.clear()
        del holders
        gc.collect()

    def __float__(self):
        self._clear()
        return self.value

    def __index__(self):
        self._clear()
        return 1


class FloatSub(float):
    """A float subclass: the binding reads the float value, never this __float__."""

    def __float__(self):
        raise Boom("never called")


class IntSub(int):
    """An int subclass: its own value counts, never this __index__."""

    def __index__(self):
        raise Boom("never called")


class ReturnsStr:
    def __float__(self):
        return "1.0"

    def __index__(self):
        return "1"


class ReturnsFloatSub:
    def __float__(self):
        return FloatSub(2.5)


class IndexOnly:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class CustomSeq:
    """A sequence that is neither list nor tuple, with an honest or a lying length."""

    def __init__(self, ctx, items, claimed=None, len_exc=None):
        self.ctx, self.items, self.claimed, self.len_exc = ctx, items, claimed, len_exc

    def __len__(self):
        if self.len_exc is not None:
            self.ctx.throw(EXCEPTIONS[self.len_exc]())
        return len(self.items) if self.claimed is None else self.claimed

    def __getitem__(self, i):
        if 0 <= i < len(self.items):
            return self.items[i]
        self.ctx.throw(Boom(f"no item {i}"))


class ListSub(list):
    pass


class NoLen:
    def __getitem__(self, i):
        return 1.0


class Clearer:
    """An item whose conversion empties the list it sits in."""

    def __init__(self, owner: list, value: float):
        self.owner, self.value = owner, value

    def __float__(self):
        self.owner.clear()
        gc.collect()
        return self.value


# ---------------------------------------------------------------------------------------------
# Recipes: the object, and what the binding must make of it.
#
# An expectation is one of
#   ("ok", plain)        converts; the model sees `plain`
#   ("ok?",)             converts to something not predicted here
#   ("type",)            a host TypeError, re-raised as "argument '<name>': ..." with it as cause
#   ("type", text)       the same with the inner message exactly `text`
#   ("err", name, text)  exception `name` passes unprefixed; its message `text` unless None
#   ("user",)            a hostile object's own exception passes through as the same object
#   ("usertype",)        a hostile object's TypeError: wrapped, with it as the cause
#   ("memory",)          MemoryError


def len_message(n: int) -> str:
    return f"expected a sequence of length 2 (got {n})"


def not_sequence(obj) -> tuple:
    return ("type", f"'{type(obj).__name__}' object cannot be converted to 'Sequence'")


def scalar(obj, kind, float_exp, index_exp):
    """The expectation for an object that is a number or not a number at all."""
    if kind == "any":
        return ("ok?",)
    if kind in SEQUENCE_KINDS:
        return not_sequence(obj)
    if kind == "float":
        return float_exp
    if index_exp[0] != "ok":
        return index_exp
    v = index_exp[1]
    if kind == "uint" and not 0 <= v < 1 << 64:
        return ("err", "OverflowError", None)
    if kind == "int32" and not -(1 << 31) <= v < 1 << 31:
        return ("err", "OverflowError", None)
    return ("ok", int(v))


def float_of_int(v: int) -> tuple:
    try:
        return ("ok", float(v))
    except OverflowError:
        return ("err", "OverflowError", None)


NOT_INDEX = ("type",)


def build(recipe, kind: str, ctx: Context):
    """The object a recipe stands for, and its expectation for a parameter of `kind`."""
    tag = recipe[0]
    if tag == "float":
        return recipe[1], scalar(recipe[1], kind, ("ok", recipe[1]), NOT_INDEX)
    if tag == "int":
        v = recipe[1]
        return v, scalar(v, kind, float_of_int(v), ("ok", v))
    if tag == "bool":
        v = recipe[1]
        return v, scalar(v, kind, ("ok", float(v)), ("ok", int(v)))
    if tag == "np":
        obj = getattr(np, recipe[1])(recipe[2])
        index = ("ok", int(obj)) if recipe[1].startswith(("int", "uint")) else NOT_INDEX
        return obj, scalar(obj, kind, ("ok", float(obj)), index)
    if tag == "nparray":
        obj = np.array(recipe[1], dtype=float)
        if kind in SEQUENCE_KINDS:
            if obj.ndim == 0:
                return obj, ("type",)  # len() of an unsized object
            return obj, sequence([scalar(v, item_kind(kind), ("ok", float(v)), NOT_INDEX) for v in obj], kind)
        if obj.ndim == 0:
            return obj, scalar(obj, kind, ("ok", float(obj)), NOT_INDEX)
        return obj, scalar(obj, kind, ("type",), NOT_INDEX)
    if tag == "decimal":
        obj = Decimal(recipe[1])
        fexp = ("err", "ValueError", None) if obj.is_snan() else ("ok", float(obj))
        return obj, scalar(obj, kind, fexp, NOT_INDEX)
    if tag == "fraction":
        obj = Fraction(recipe[1], recipe[2])
        return obj, scalar(obj, kind, ("ok", float(obj)), NOT_INDEX)
    if tag in ("str", "bytes"):
        obj = recipe[1]
        if kind in ("list", "state") and tag == "str":
            return obj, ("type",)  # a string is refused as a whole
        if kind in SEQUENCE_KINDS:
            items = [build(("str", c) if tag == "str" else ("int", c), item_kind(kind), ctx)[1] for c in obj]
            return obj, sequence(items, kind)
        return obj, scalar(obj, kind, ("type",), NOT_INDEX)
    if tag in ("none", "object", "complex", "dict", "set", "gen"):
        obj = {
            "none": lambda: None,
            "object": object,
            "complex": lambda: complex(1.0, 2.0),
            "dict": lambda: {0: 1.0, 1: 2.0},
            "set": lambda: {1.0, 2.0},
            "gen": lambda: (x for x in (1.0, 2.0)),
        }[tag]()
        return obj, scalar(obj, kind, ("type",), NOT_INDEX)
    if tag == "raises":
        exc_kind, where = recipe[1], recipe[2]
        obj = make_raiser(ctx, exc_kind, where)
        user = ("usertype",) if exc_kind == "type" else ("user",)
        # __float__ serves a float parameter and, without it, __index__; __len__ neither.
        return obj, scalar(
            obj,
            kind,
            user if where in ("__float__", "__index__") else ("type",),
            user if where == "__index__" else NOT_INDEX,
        )
    if tag == "returns":
        obj = ReturnsStr() if recipe[1] == "str" else ReturnsFloatSub()
        fexp = ("type",) if recipe[1] == "str" else ("ok", 2.5)
        return obj, scalar(obj, kind, fexp, NOT_INDEX)
    if tag == "index":
        obj = IndexOnly(recipe[1])
        return obj, scalar(obj, kind, float_of_int(recipe[1]), ("ok", recipe[1]))
    if tag == "floatsub":
        obj = FloatSub(recipe[1])
        return obj, scalar(obj, kind, ("ok", float(recipe[1])), NOT_INDEX)
    if tag == "intsub":
        obj = IntSub(recipe[1])
        return obj, scalar(obj, kind, float_of_int(recipe[1]), ("ok", recipe[1]))
    if tag == "intsub_floatraises":
        obj = make_intsub_float_raises(ctx, recipe[1])
        return obj, scalar(obj, kind, ("user",), ("ok", recipe[1]))
    if tag == "reentrant":
        _, target, method, mode, value = recipe
        obj = make_reentrant(ctx, target, method, mode, value)
        refused = target == "self" and ctx.self_obj is not None and method != "repr"  # repr never refuses
        if refused and mode == "propagate":
            return obj, scalar(obj, kind, ("user",), ("user",))
        iv = int(value) if math.isfinite(value) else 1
        return obj, scalar(obj, kind, ("ok", float(value)), ("ok", iv))
    if tag == "dropper":
        obj = Dropper(ctx, recipe[1])
        return obj, scalar(obj, kind, ("ok", float(recipe[1])), ("ok", 1))
    if tag == "kwclearer":
        obj = KeywordClearer(recipe[1])
        return obj, scalar(obj, kind, ("ok", float(recipe[1])), ("ok", 1))
    if tag == "seq":
        container, items = recipe[1], recipe[2]
        parts = [build(r, item_kind(kind), ctx) for r in items]
        objs = [p[0] for p in parts]
        obj = {
            "list": lambda: list(objs),
            "tuple": lambda: tuple(objs),
            "custom": lambda: CustomSeq(ctx, objs),
            "listsub": lambda: ListSub(objs),
        }[container]()
        if kind in SEQUENCE_KINDS:
            return obj, sequence([p[1] for p in parts], kind)
        return obj, scalar(obj, kind, ("type",), NOT_INDEX)
    if tag == "range":
        obj = range(recipe[1], recipe[2])
        if kind not in SEQUENCE_KINDS:
            return obj, scalar(obj, kind, ("type",), NOT_INDEX)
        n = max(0, recipe[2] - recipe[1])
        if n >= 1 << 63:
            return obj, ("err", "OverflowError", None)
        if kind in ("pair", "intpair") and n != 2:
            return obj, ("err", "ValueError", len_message(n))
        if n > 1 << 40:
            return obj, ("memory",)
        return obj, sequence([scalar(v, item_kind(kind), float_of_int(v), ("ok", v)) for v in obj], kind)
    if tag == "lying":
        claimed, items = recipe[1], recipe[2]
        parts = [build(r, item_kind(kind), ctx) for r in items]
        obj = CustomSeq(ctx, [p[0] for p in parts], claimed=claimed)
        if kind not in SEQUENCE_KINDS:
            return obj, scalar(obj, kind, ("type",), NOT_INDEX)
        if claimed >= 1 << 63:
            return obj, ("err", "OverflowError", None)
        if kind in ("pair", "intpair") and claimed != 2:
            return obj, ("err", "ValueError", len_message(claimed))
        if claimed > 1 << 40:
            return obj, ("memory",)
        exps = [p[1] for p in parts[:claimed]]
        if claimed > len(parts):
            exps.append(("user",))  # __getitem__ runs out of items and raises
        return obj, sequence(exps, kind, check_length=False)
    if tag == "lenraises":
        obj = CustomSeq(ctx, [], len_exc=recipe[1])
        if kind in SEQUENCE_KINDS:
            return obj, ("usertype",) if recipe[1] == "type" else ("user",)
        return obj, scalar(obj, kind, ("type",), NOT_INDEX)
    if tag == "nolen":
        obj = NoLen()
        if kind in SEQUENCE_KINDS:
            return obj, ("type",)  # no len()
        return obj, scalar(obj, kind, ("type",), NOT_INDEX)
    if tag == "clearing":
        # [v0, Clearer, v1, ...]: the list is empty once the second item has converted, so a
        # list parameter ends there and a pair gets its two items.
        owner: list = list(recipe[1][:1])
        owner.append(Clearer(owner, 7.0))
        owner.extend(recipe[1][1:])
        if kind not in SEQUENCE_KINDS:
            return owner, scalar(owner, kind, ("type",), NOT_INDEX)
        if kind in ("pair", "intpair") and len(owner) != 2:
            return owner, ("err", "ValueError", len_message(len(owner)))
        items = [scalar(v, item_kind(kind), ("ok", v), NOT_INDEX) for v in recipe[1][:1]]
        items.append(scalar(None, item_kind(kind), ("ok", 7.0), NOT_INDEX))
        return owner, sequence(items, kind, check_length=False)
    if tag == "state":
        values = pickled_state(ctx.cls_name, recipe[1], recipe[2], recipe[3])
        if kind in SEQUENCE_KINDS:
            return values, sequence([("ok", v) for v in values], kind)
        return values, scalar(values, kind, ("type",), NOT_INDEX)
    raise ValueError(f"unknown recipe {recipe!r}")


def with_terms(cls_name: str, variant: str):
    """A well-behaved fluid of the class with some of its terms switched on."""
    fluid = getattr(qv, cls_name)(*GOOD_ARGS[cls_name])
    if variant in ("assoc", "both"):
        if cls_name == "PcSaftPure":
            fluid.set_3B_assoc_term(0.035176, 2899.5)
        elif cls_name == "PcSaftGlyPure":
            fluid.set_2B_assoc_term(0.035176, 2899.5, 1.0, 1.1, 0.9)
        elif cls_name == "PcSaftYglPure":
            fluid.set_ygl_assoc_term(0.035176, 2899.5, 0.5)
        elif cls_name == "PcSaftMix2":
            fluid.set_2B_assoc_term(1, 0.035176, 2899.5)
        elif cls_name == "PcSaftGlyMix2":
            fluid.set_4C_assoc_term(1, 0.035176, 2899.5, 1.0, 1.0, 1.0)
    if variant in ("polar", "both"):
        if cls_name in ("PcSaftPure", "PcSaftGlyPure"):
            fluid.set_QQ_polar_term(4.4)
        elif cls_name in ("PcSaftMix2", "PcSaftGlyMix2"):
            fluid.set_polar_term([4.4, 2.88], [4, 2])
    if variant == "settled":
        if cls_name in PURE_CLASSES:
            fluid.t_flash(250.0)
        else:
            fluid.tp_flash(250.0, 1e5)
            if cls_name == "PcSaftGlyMix2":
                fluid.set_kij(0.05)
    return fluid


def pickled_state(cls_name: str, variant: str, edits, cut):
    """The state list that pickling stores for such a fluid, with some entries replaced and
    perhaps cut short."""
    values = list(with_terms(cls_name, variant).__reduce__()[2])
    for index, value in edits:
        values[index % len(values)] = value
    return values if cut is None else values[:cut]


def item_kind(kind: str) -> str:
    return "int32" if kind == "intpair" else "float"


def sequence(exps, kind, check_length=True):
    if check_length and kind in ("pair", "intpair") and len(exps) != 2:
        return ("err", "ValueError", len_message(len(exps)))
    values = []
    for e in exps:
        if e[0] != "ok":
            return e
        values.append(e[1])
    return ("ok", values)


# ---------------------------------------------------------------------------------------------
# Calls and their judgement.


def canonical(v):
    """A comparable form of a result: floats bit for bit, every NaN alike."""
    if isinstance(v, float):
        return "nan" if math.isnan(v) else struct.pack("<d", v).hex()
    if isinstance(v, (list, tuple)):
        return type(v).__name__, [canonical(x) for x in v]
    return v


def summarize(v):
    if isinstance(v, float):
        return v
    if isinstance(v, (list, tuple)):
        return f"{type(v).__name__}[{len(v)}]"
    return type(v).__name__


def matching_error(qualname: str, params: list[str], npos: int, kwnames: list[str]):
    """The TypeError message of argument matching, or None when the call matches."""
    if any(not isinstance(key, str) for key in kwnames):
        return "keywords must be strings"  # CPython's check, and the constructors', comes first
    n = len(params)
    if npos > n:
        return f"{qualname} takes {n} positional arguments but {npos} {'was' if npos == 1 else 'were'} given"
    filled = [k < npos for k in range(n)]
    for key in kwnames:
        if key not in params:
            return f"{qualname} got an unexpected keyword argument '{key}'"
        k = params.index(key)
        if filled[k]:
            return f"{qualname} got multiple values for argument '{key}'"
        filled[k] = True
    missing = [f"'{p}'" for p, f in zip(params, filled) if not f]
    if not missing:
        return None
    if len(missing) == 1:
        text = missing[0]
    elif len(missing) == 2:
        text = f"{missing[0]} and {missing[1]}"
    else:
        text = ", ".join(missing[:-1]) + ", and " + missing[-1]
    s = "" if len(missing) == 1 else "s"
    return f"{qualname} missing {len(missing)} required positional argument{s}: {text}"


def describe_exc(exc: BaseException) -> dict:
    return {"type": type(exc).__name__, "message": str(exc)}


class Call:
    """One call on a fluid (or the constructor), made and judged."""

    def __init__(self, ctx: Context, cls_name: str, spec: dict):
        self.ctx, self.cls_name, self.spec = ctx, cls_name, spec
        self.method = spec["method"]
        self.violations: list[str] = []
        self.elapsed = 0.0
        self.exc = None
        self.result = None
        self.plain = None  # the converted arguments, when every one is predicted

    def run(self, holder: list):
        """Makes the call on the fluid in `holder` (taken out of it, so that the call holds the
        only reference the caller has), or on the class for the constructor."""
        obj = holder.pop() if holder else None
        ctx, method = self.ctx, self.method
        recipes, kwnames = self.spec["args"], list(self.spec.get("kw", []))
        npos = len(recipes) - len(kwnames)
        params = parameters(self.cls_name, method)
        kinds = {p: param_kind(self.cls_name, method, p) for p in params}
        objs, exps = [], []
        for i, r in enumerate(recipes):
            name = params[i] if i < npos and i < len(params) else (kwnames[i - npos] if i >= npos else None)
            o, e = build(r, kinds.get(name, "float"), ctx)
            objs.append(o)
            exps.append(e)
        by_param = {}
        for i in range(min(npos, len(params))):
            by_param[params[i]] = exps[i]
        for i, key in enumerate(kwnames):
            by_param.setdefault(key, exps[npos + i])
        args, kwargs = objs[:npos], dict(zip(kwnames, objs[npos:]))
        # The call's own containers must be all that holds the keyword values (a
        # KeywordClearer empties them); the shape of the call is judged from these counts.
        shape = (len(args), len(kwargs))
        objs = o = None

        cls = getattr(qv, self.cls_name)
        fn = cls if method == "__new__" else getattr(obj, method)
        del obj  # the bound method is now the caller's only reference to the fluid
        ctx.raised.clear()
        ctx.inner.clear()
        start = time.perf_counter()
        try:
            self.result = fn(*args, **kwargs)
        except BaseException as exc:  # noqa: BLE001 - every outcome is judged
            self.exc = exc
        self.elapsed = time.perf_counter() - start
        self.fluid = self.result if method == "__new__" else fn.__self__
        self.judge(params, npos, kwnames, shape, by_param)
        return self

    # -- judgement --

    def bad(self, text):
        got = describe_exc(self.exc) if self.exc is not None else {"ok": summarize(self.result)}
        self.violations.append(
            f"{self.cls_name}.{self.method} args={self.spec['args']!r} kw={self.spec.get('kw', [])!r}: "
            f"{text}; got {got!r}"
        )

    def judge(self, params, npos, kwnames, shape, by_param):
        method, exc = self.method, self.exc
        qualname = f"{self.cls_name}.{method}()"
        noargs = not params or method in NOARG_PROTOCOLS
        nargs, nkwargs = shape
        if noargs or method in ONEARG_PROTOCOLS:
            wrong = (nargs or nkwargs) if noargs else (nargs != 1 or nkwargs)
            if wrong:
                if type(exc) is not TypeError:
                    self.bad("expected the host's TypeError for the argument count")
                return self.judge_inner()
        else:
            text = matching_error(qualname, params, npos, kwnames)
            if text is not None:
                if type(exc) is not TypeError or str(exc) != text:
                    self.bad(f"expected TypeError({text!r})")
                return self.judge_inner()
        for p in params:
            e = by_param[p]
            if e[0] not in ("ok", "ok?"):
                self.judge_conversion(p, e)
                return self.judge_inner()
        if all(by_param[p][0] == "ok" for p in params):
            self.plain = [by_param[p][1] for p in params]
        self.judge_model()
        return self.judge_inner()

    def judge_conversion(self, param, e):
        exc = self.exc
        prefix = f"argument '{param}': "
        user = any(exc is r for r in self.ctx.raised)
        if e[0] == "type":
            if type(exc) is not TypeError or not str(exc).startswith(prefix):
                self.bad(f"expected TypeError starting {prefix!r}")
            elif len(e) > 1 and str(exc) != prefix + e[1]:
                self.bad(f"expected TypeError({prefix + e[1]!r})")
            elif type(exc.__cause__) is not TypeError:
                self.bad("the re-raised TypeError should have the conversion error as its cause")
        elif e[0] == "err":
            if exc is None or type(exc).__name__ != e[1] or str(exc).startswith("argument '"):
                self.bad(f"expected an unprefixed {e[1]}")
            elif e[2] is not None and str(exc) != e[2]:
                self.bad(f"expected {e[1]}({e[2]!r})")
        elif e[0] == "user":
            if not user:
                self.bad("expected the user's own exception to pass through unchanged")
        elif e[0] == "usertype":
            if type(exc) is not TypeError or not str(exc).startswith(prefix):
                self.bad(f"expected TypeError starting {prefix!r} around the user's TypeError")
            elif not any(exc.__cause__ is r for r in self.ctx.raised):
                self.bad("the user's TypeError should be the cause of the re-raised one")
        elif e[0] == "memory":
            if type(exc) is not MemoryError:
                self.bad("expected MemoryError for a sequence claiming an impossible length")
        else:
            self.bad(f"unknown expectation {e!r}")

    def judge_model(self):
        """The arguments converted: a result of the right type, or one of the method's own
        failures."""
        exc, method = self.exc, self.method
        if exc is None:
            return self.judge_result()
        if any(exc is r for r in self.ctx.raised):
            return None  # a hostile object's exception, for example from a re-entrant call
        if type(exc) is RuntimeError:
            if str(exc) not in allowed_failures(self.cls_name, method):
                self.bad(f"RuntimeError message not allowed for {method}")
        elif is_internal_fault(exc):
            if not may_fault(self.cls_name, method):
                self.bad(f"InternalFault not allowed from {method}")
            elif not str(exc):
                self.bad("InternalFault without a description")
        elif method == "__setstate__" and type(exc) is ValueError:
            if str(exc) != f"not a pickled state of {self.cls_name}":
                self.bad("unexpected ValueError message from __setstate__")
        else:
            self.bad("exception type not allowed")
        return None

    def judge_result(self):
        method, result = self.method, self.result
        ok = True
        if method in ("__new__", "__copy__", "__deepcopy__"):
            ok = type(result).__name__ == self.cls_name
        elif method in ("tx_flash", "ty_flash", "tpz_flash", "tpz_with_initialization"):
            ok = type(result) is tuple and len(result) == 2 and all(type(v) is float for v in result)
        elif method == "t2pxy_phase_diagram":
            ok = type(result) is list and all(
                type(t) is tuple and len(t) == 3 and all(type(v) is float for v in t) for t in result
            )
        elif method.startswith("vec_"):
            ok = type(result) is list and all(type(v) is float for v in result)
        elif method == "__reduce__":
            ok = type(result) is tuple and len(result) == 3
        elif method == "__repr__":
            ok = type(result) is str
        elif is_setter(method) or method in ("td_unchecked", "tp_flash", "t_flash", "c_flash", "print_derivatives"):
            ok = result is None
        else:
            ok = type(result) is float
        if not ok:
            self.bad("result of the wrong type")

    def judge_inner(self):
        """A call made from inside a conversion on the fluid under call must be refused with the
        access message (and repr must say the fluid is in use); on an idle fluid it must work."""
        for label, method, how, detail in self.ctx.inner:
            if label == "self":
                if method == "repr":
                    if how != "ok" or "(in use)" not in detail:
                        self.bad(f"repr() of a fluid in use should say so, got {detail!r}")
                    continue
                want = ACCESS_SHARED if method in SHARED_METHODS else ACCESS_EXCLUSIVE
                if how != "raised" or type(detail) is not RuntimeError or str(detail) != want:
                    self.bad(f"re-entrant {method}() on the fluid in use: expected RuntimeError({want!r}), got {detail!r}")
            elif how != "ok":
                if not (type(detail) is RuntimeError and str(detail) in allowed_failures(self.cls_name, method)):
                    self.bad(f"{method}() on an idle fluid, from inside a conversion, raised {detail!r}")


# ---------------------------------------------------------------------------------------------
# Soundness after the calls.


def probe(cls_name: str, fluid, good: bool) -> list:
    """A fixed series of valid calls whose results depend only on the parameters and the setters
    applied, not on earlier states or on which solver ran before."""
    calls: list[tuple[str, tuple]] = [("td_unchecked", (300.0, 1000.0))]
    calls += [(m, ()) for m in ("T", "rho", "p", "s_res", "u_res", "h_res", "cv_res", "cp_res")]
    calls += [("calc_lnphi", (300.0, 1e-4)), ("calc_density", (300.0, 1e5, 1e-6)), ("rho_max", (300.0,))]
    if cls_name != "SPcSaftMix2":
        calls += [("B", (300.0,)), ("C", (300.0,)), ("D", (300.0,))]
    if cls_name in PURE_CLASSES:
        calls += [("cv", ()), ("cp", ()), ("w", (0.05,))]
        calls += [(m, (300.0, 1e-4)) for m in ("calc_p_t0d3", "calc_p_t1d1", "calc_p_t1d2")]
        calls += [("vec_td_cp", ([300.0, 350.0], [1000.0, 10.0]))]
    calls += [("tp_flash", (300.0, 1e5)), ("rho", ())]
    if good and cls_name in PURE_CLASSES:
        calls += [("t_flash", (250.0,)), ("p_s", ()), ("rho_v", ()), ("rho_l", ()), ("T_s", ())]
    if good and cls_name in MIX_CLASSES:
        calls += [("tpz_with_initialization", (200.0, 1e6, 0.3, 0.7))]
    out = []
    for name, args in calls:
        try:
            out.append((name, "ok", canonical(getattr(fluid, name)(*args))))
        except BaseException as exc:  # noqa: BLE001
            out.append((name, type(exc).__name__, str(exc)))
    out.append(("repr", "ok", repr(fluid)))
    return out


def run_request(req: dict) -> dict:
    """Constructor, calls, then the probe against a fresh fluid."""
    cls_name = req["cls"]
    cls = getattr(qv, cls_name)
    ctx = Context()
    ctx.cls_name = cls_name
    ctx.other = cls(*GOOD_ARGS[cls_name])
    reply = {"calls": [], "violations": []}

    def record(call):
        reply["calls"].append(
            {
                "method": call.method,
                "elapsed": call.elapsed,
                "outcome": describe_exc(call.exc) if call.exc is not None else {"ok": summarize(call.result)},
            }
        )
        reply["violations"].extend(call.violations)

    ctor = Call(ctx, cls_name, {"method": "__new__", **req["ctor"]}).run([])
    record(ctor)
    if ctor.exc is not None:
        return reply
    fluid, ctor.fluid, ctor.result = ctor.fluid, None, None
    setters = []
    for spec in req["calls"]:
        ctx.self_obj = fluid  # a Dropper argument lets go of this one during the call
        holder, fluid = [fluid], None
        call = Call(ctx, cls_name, spec).run(holder)
        fluid, call.fluid = call.fluid, None
        record(call)
        if is_setter(call.method) and call.exc is None and setters is not None:
            setters = setters + [(call.method, call.plain)] if call.plain is not None else None
    ctx.self_obj = None
    if ctor.plain is None or setters is None:
        return reply  # some value this file does not predict reached the model: no reference
    reference = cls(*ctor.plain)
    for name, plain in setters:
        try:
            getattr(reference, name)(*plain)
        except BaseException as exc:  # noqa: BLE001
            reply["violations"].append(f"replaying {name}{tuple(plain)!r} on a fresh fluid raised {exc!r}")
            return reply
    good = bool(req.get("good"))
    reply["probed"] = True
    for a, b in zip(probe(cls_name, fluid, good), probe(cls_name, reference, good)):
        if a != b:
            reply["violations"].append(f"after the calls the fluid differs from a fresh one in {a[0]}: {a[1:]} != {b[1:]}")
            break
    return reply


def run_timing(req: dict) -> dict:
    """One call with plain arguments on a fluid prepared by setter calls, timed."""
    fluid = getattr(qv, req["cls"])(*req["ctor"])
    for name, args in req.get("setup", []):
        getattr(fluid, name)(*args)
    name, args = req["call"]
    start = time.perf_counter()
    try:
        outcome = {"ok": summarize(getattr(fluid, name)(*args))}
    except BaseException as exc:  # noqa: BLE001 - any outcome is timed alike
        outcome = describe_exc(exc)
    return {"elapsed": time.perf_counter() - start, "outcome": outcome}


# ---------------------------------------------------------------------------------------------
# The process loop.


def read_frame(stream):
    head = stream.read(8)
    if len(head) < 8:
        return None
    (n,) = struct.unpack("<Q", head)
    return pickle.loads(stream.read(n))


def write_frame(stream, obj):
    data = pickle.dumps(obj)
    stream.write(struct.pack("<Q", len(data)) + data)
    stream.flush()


def main():
    warnings.simplefilter("ignore")
    replies = os.fdopen(os.dup(1), "wb")
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    sys.stdout = sys.stderr
    while (req := read_frame(sys.stdin.buffer)) is not None:
        try:
            reply = run_timing(req) if req.get("op") == "time" else run_request(req)
        except BaseException as exc:  # noqa: BLE001 - a fault of this file, reported as such
            reply = {"error": "".join(traceback.format_exception(exc))}
        write_frame(replies, reply)


if __name__ == "__main__":
    main()
