"""How Python calls reach the model: argument matching and conversion, the per-object access
rule, text signatures and docstrings, and list parameters."""

import gc
import math
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import quorvanel as qv
from conftest import SO2

PURE_CLASSES = [qv.PcSaftPure, qv.PcSaftGlyPure, qv.PcSaftYglPure]


# ---------------------------------------------------------------------------------------
# Argument matching
# ---------------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "call, message",
    [
        (lambda f: f.tp_flash(298.15),
         "PcSaftPure.tp_flash() missing 1 required positional argument: 'pres'"),
        (lambda f: f.tp_flash(),
         "PcSaftPure.tp_flash() missing 2 required positional arguments: 'temp' and 'pres'"),
        (lambda f: f.tp_flash(pres=1e5),
         "PcSaftPure.tp_flash() missing 1 required positional argument: 'temp'"),
        (lambda f: f.calc_density(),
         "PcSaftPure.calc_density() missing 3 required positional arguments: "
         "'temp', 'p', and 'rho_num_guess'"),
        (lambda f: f.calc_density(300.0),
         "PcSaftPure.calc_density() missing 2 required positional arguments: "
         "'p' and 'rho_num_guess'"),
        (lambda f: f.set_aly_lee_cp0(),
         "PcSaftPure.set_aly_lee_cp0() missing 5 required positional arguments: "
         "'B', 'C', 'D', 'E', and 'F'"),
        (lambda f: f.vec_tp_w([300.0]),
         "PcSaftPure.vec_tp_w() missing 2 required positional arguments: "
         "'vec_pres' and 'molar_mass'"),
        (lambda f: f.tp_flash(298.15, 1e5, 3.0),
         "PcSaftPure.tp_flash() takes 2 positional arguments but 3 were given"),
        (lambda f: f.t_flash(298.15, 1.0),
         "PcSaftPure.t_flash() takes 1 positional arguments but 2 were given"),
        (lambda f: f.set_aly_lee_cp0(1, 2, 3, 4, 5, 6),
         "PcSaftPure.set_aly_lee_cp0() takes 5 positional arguments but 6 were given"),
        (lambda f: f.tp_flash(298.15, 1e5, p=1.0),
         "PcSaftPure.tp_flash() got an unexpected keyword argument 'p'"),
        (lambda f: f.tp_flash(298.15, temp=300.0),
         "PcSaftPure.tp_flash() got multiple values for argument 'temp'"),
        (lambda f: f.set_2B_assoc_term(0.03, 2000.0, kappa_AB=0.03),
         "PcSaftPure.set_2B_assoc_term() got multiple values for argument 'kappa_AB'"),
    ],
)
def test_method_argument_matching_messages(so2, call, message):
    with pytest.raises(TypeError) as err:
        call(so2)
    assert str(err.value) == message


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((2.8611, 2.6826), {},
         "PcSaftPure.__new__() missing 1 required positional argument: 'epsilon'"),
        ((2.8611,), {},
         "PcSaftPure.__new__() missing 2 required positional arguments: 'sigma' and 'epsilon'"),
        ((), {},
         "PcSaftPure.__new__() missing 3 required positional arguments: "
         "'m', 'sigma', and 'epsilon'"),
        ((1, 2, 3, 4), {},
         "PcSaftPure.__new__() takes 3 positional arguments but 4 were given"),
        ((1, 2, 3), {"kij": 0.0},
         "PcSaftPure.__new__() got an unexpected keyword argument 'kij'"),
        ((1, 2, 3), {"m": 1.0},
         "PcSaftPure.__new__() got multiple values for argument 'm'"),
    ],
)
def test_constructor_argument_matching_messages(args, kwargs, message):
    with pytest.raises(TypeError) as err:
        qv.PcSaftPure(*args, **kwargs)
    assert str(err.value) == message


# Every class with arguments it accepts, as (positional arguments, keyword names).
CONSTRUCTORS = [
    (qv.PcSaftPure, SO2, ("m", "sigma", "epsilon")),
    (qv.PcSaftGlyPure, SO2, ("m", "sigma", "epsilon")),
    (qv.PcSaftYglPure, SO2, ("m", "sigma", "epsilon")),
    *[(cls, ([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42], 0.0),
       ("x", "m", "sigma", "epsilon", "kij")) for cls in (qv.PcSaftMix2, qv.PcSaftGlyMix2, qv.SPcSaftMix2)],
]


@pytest.mark.parametrize("cls, args, names", CONSTRUCTORS, ids=lambda v: getattr(v, "__name__", ""))
@pytest.mark.parametrize("key", [1.5, 0, None, b"m", ("m",)], ids=repr)
def test_a_keyword_name_that_is_not_a_string_is_refused_like_cpython_does(cls, args, names, key):
    # A constructor gets the keyword dict as built by the caller; methods are protected by
    # CPython itself, which refuses such a key with the same message before the call.
    calls = [
        lambda: cls(*args[:-1], **{key: args[-1]}),
        lambda: cls(**{names[0]: args[0], key: 1.0}),
        lambda: cls(*args, 1.0, **{key: 1.0}),  # the keys are looked at first
        lambda: cls(*args).tp_flash(300.0, **{key: 1e5}),
    ]
    for call in calls:
        with pytest.raises(TypeError) as err:
            call()
        assert str(err.value) == "keywords must be strings"


class ClearsKeywordDict:
    """A float whose conversion empties every dict that holds it, directly or through the list
    it sits in, and collects garbage: an argument still waiting for conversion that was held
    only by the keyword dict is freed unless the call holds it itself."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        holders = gc.get_referrers(self)
        holders += [h for lst in holders if isinstance(lst, list) for h in gc.get_referrers(lst)]
        for holder in holders:
            if isinstance(holder, dict) and holder is not vars(self):
                holder.clear()
        gc.collect()
        return self.value


class Recorded:
    """A float that counts its conversions; a freed one could not."""

    converted = 0

    def __init__(self, value):
        self.value = value

    def __float__(self):
        Recorded.converted += 1
        return self.value


@pytest.mark.parametrize("cls, args, names", CONSTRUCTORS, ids=lambda v: getattr(v, "__name__", ""))
def test_a_conversion_that_clears_the_keyword_dict_does_not_free_the_other_arguments(cls, args, names):
    Recorded.converted = 0
    expected = repr(cls(*args))
    # The first keyword converts first; the values after it are referenced by the dict alone.
    def build(value, name):
        if isinstance(value, list):
            return [Recorded(v) for v in value]
        return Recorded(value)

    first = names[0]
    kwargs = {first: [ClearsKeywordDict(v) for v in args[0]] if isinstance(args[0], list)
              else ClearsKeywordDict(args[0])}
    kwargs.update({name: build(value, name) for name, value in zip(names[1:], args[1:])})
    fluid = cls(**kwargs)
    assert repr(fluid) == expected
    assert Recorded.converted == sum(len(v) if isinstance(v, list) else 1 for v in args[1:])


@pytest.mark.parametrize("cls", [qv.PcSaftGlyPure, qv.PcSaftYglPure])
def test_other_classes_name_themselves_in_messages(cls):
    with pytest.raises(TypeError) as err:
        cls(1.0, 3.0)
    assert str(err.value) == (
        f"{cls.__name__}.__new__() missing 1 required positional argument: 'epsilon'")
    with pytest.raises(TypeError) as err:
        cls(1.0, 3.0, 200.0).tp_flash(300.0)
    assert str(err.value) == (
        f"{cls.__name__}.tp_flash() missing 1 required positional argument: 'pres'")


def test_keyword_calls_match_positional_calls():
    by_position = qv.PcSaftPure(*SO2)
    by_keyword = qv.PcSaftPure(epsilon=SO2[2], m=SO2[0], sigma=SO2[1])
    by_position.tp_flash(298.15, 0.1e6)
    by_keyword.tp_flash(pres=0.1e6, temp=298.15)
    assert by_keyword.rho() == by_position.rho()
    guess = by_position.calc_density(298.15, 0.1e6, 1e-6)
    assert by_keyword.calc_density(rho_num_guess=1e-6, p=0.1e6, temp=298.15) == guess


@pytest.mark.parametrize("method", ["T", "rho", "p", "c_flash", "print_derivatives"])
def test_methods_without_parameters_refuse_arguments(so2, method):
    with pytest.raises(TypeError):
        getattr(so2, method)(1.0)
    with pytest.raises(TypeError):
        getattr(so2, method)(x=1.0)


# ---------------------------------------------------------------------------------------
# Argument conversion
# ---------------------------------------------------------------------------------------

class Floaty:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Indexy:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "temp, dens",
    [
        (300, 1000),
        (Floaty(300.0), Floaty(1000.0)),
        (Indexy(300), Indexy(1000)),
        (np.float64(300.0), np.int64(1000)),
    ],
    ids=["int", "__float__", "__index__", "numpy"],
)
def test_numbers_convert_to_floats(so2, temp, dens):
    so2.td_unchecked(temp, dens)
    assert so2.T() == 300.0
    assert so2.rho() == 999.9999999999999


def test_integer_parameters_build_the_same_fluid():
    ints = qv.PcSaftPure(1, 3, 200)
    floats = qv.PcSaftPure(1.0, 3.0, 200.0)
    ints.tp_flash(150, 100000)
    floats.tp_flash(150.0, 1e5)
    assert ints.rho() == floats.rho()


@pytest.mark.parametrize("bad", ["298.15", None, 1 + 2j, [298.15]])
def test_wrong_type_names_the_argument_and_chains_the_cause(so2, bad):
    with pytest.raises(TypeError) as err:
        so2.tp_flash(bad, 1e5)
    assert str(err.value).startswith("argument 'temp': ")
    cause = err.value.__cause__
    assert isinstance(cause, TypeError)
    assert str(err.value) == "argument 'temp': " + str(cause)


def test_conversion_stops_at_the_first_failing_argument(so2):
    with pytest.raises(TypeError) as err:
        so2.tp_flash(298.15, "x")
    assert str(err.value).startswith("argument 'pres': ")
    with pytest.raises(TypeError) as err:
        so2.tp_flash("a", "b")
    assert str(err.value).startswith("argument 'temp': ")


def test_type_error_from_user_float_is_wrapped_with_it_as_cause(so2):
    class Bad:
        def __float__(self):
            raise TypeError("no float here")

    with pytest.raises(TypeError) as err:
        so2.tp_flash(298.15, Bad())
    assert str(err.value) == "argument 'pres': no float here"
    assert str(err.value.__cause__) == "no float here"


@pytest.mark.parametrize("exc_type", [ValueError, ZeroDivisionError, KeyError])
def test_other_exceptions_from_user_float_pass_through_unchanged(so2, exc_type):
    original = exc_type("from __float__")

    class Bad:
        def __float__(self):
            raise original

    with pytest.raises(exc_type) as err:
        so2.tp_flash(298.15, Bad())
    assert err.value is original


def test_overflowing_int_passes_through_as_overflow_error(so2):
    with pytest.raises(OverflowError):
        so2.tp_flash(10**400, 1e5)


def test_failed_conversion_leaves_the_fluid_unchanged(so2):
    so2.tp_flash(298.15, 1e5)
    before = (so2.T(), so2.rho())
    with pytest.raises(TypeError):
        so2.tp_flash(350.0, "1e5")
    with pytest.raises(TypeError):
        so2.td_unchecked(350.0, None)
    assert (so2.T(), so2.rho()) == before


# ---------------------------------------------------------------------------------------
# The access rule
# ---------------------------------------------------------------------------------------

def test_shared_getter_inside_an_exclusive_call_is_rejected(so2):
    class ReadsT:
        def __float__(self):
            so2.T()
            return 298.15

    with pytest.raises(RuntimeError) as err:
        so2.tp_flash(ReadsT(), 1e5)
    assert str(err.value) == "Already mutably borrowed"
    # The outer call was abandoned before touching the model.
    assert so2.T() == 1.0


@pytest.mark.parametrize(
    "inner",
    [lambda f: f.p(), lambda f: f.tp_flash(300.0, 1e5), lambda f: f.B(300.0),
     lambda f: f.set_DD_polar_term(1.0)],
    ids=["p", "tp_flash", "B", "setter"],
)
def test_exclusive_call_inside_an_exclusive_call_is_rejected(so2, inner):
    class Reenters:
        def __float__(self):
            inner(so2)
            return 298.15

    with pytest.raises(RuntimeError) as err:
        so2.tp_flash(298.15, Reenters())
    assert str(err.value) == "Already borrowed"


def test_reentrant_error_raised_inside_list_conversion(so2):
    class ReadsRho:
        def __float__(self):
            return so2.rho()

    with pytest.raises(RuntimeError) as err:
        so2.vec_ps([300.0, ReadsRho()])
    assert str(err.value) == "Already mutably borrowed"


def test_other_objects_are_not_locked(so2):
    other = qv.PcSaftPure(*SO2)
    other.tp_flash(298.15, 1e5)

    class ReadsOther:
        def __float__(self):
            return other.T() + other.p() * 0.0

    so2.tp_flash(ReadsOther(), 1e5)
    assert so2.rho() == other.rho()


def test_access_is_released_after_every_failure_path(so2):
    class Boom:
        def __float__(self):
            raise ValueError("boom")

    class ReadsT:
        def __float__(self):
            so2.T()
            return 1.0

    failures = [
        lambda: so2.tp_flash("x", 1e5),  # conversion TypeError
        lambda: so2.tp_flash(298.15, Boom()),  # exception from __float__
        lambda: so2.tp_flash(ReadsT(), 1e5),  # nested access refused
        lambda: so2.tp_flash(298.15, -1e9),  # model failure
        lambda: so2.T_s(),  # phase rule of a shared getter
        lambda: so2.p_s(),  # phase rule of an exclusive getter
        lambda: so2.vec_ps(5),  # list conversion
    ]
    for fail in failures:
        with pytest.raises(Exception):
            fail()
        # Both kinds of access must be available again.
        assert so2.T() == 1.0
        so2.td_unchecked(1.0, 1.0 / 6.02214076e-7)
        so2.calc_lnphi(300.0, 0.0)


# ---------------------------------------------------------------------------------------
# Signatures, docstrings, module function
# ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("cls", PURE_CLASSES)
def test_class_signature_and_docstring(cls):
    assert cls.__text_signature__ == "(m, sigma, epsilon)"
    assert cls.__doc__.split("\n")[0] == f"PC-SAFT EOS :: {cls.__name__}"


@pytest.mark.parametrize(
    "method, signature",
    [
        ("tp_flash", "($self, temp, pres)"),
        ("calc_density", "($self, temp, p, rho_num_guess)"),
        ("t_flash", "($self, temp)"),
        ("td_unchecked", "($self, temp, dens)"),
        ("calc_lnphi", "($self, temp, rho_num)"),
        ("set_aly_lee_cp0", "($self, B, C, D, E, F)"),
        ("w", "($self, molar_mass)"),
        ("vec_tp_w", "($self, vec_temp, vec_pres, molar_mass)"),
        ("vec_td_cv", "($self, vec_temp, vec_dens)"),
        ("set_2B_assoc_term", "($self, kappa_AB, epsilon_AB)"),
        ("set_DD_polar_term", "($self, u)"),
        ("set_QQ_polar_term", "($self, Q)"),
        ("T", "($self)"),
        ("c_flash", "($self)"),
    ],
)
def test_method_text_signatures(method, signature):
    assert getattr(qv.PcSaftPure, method).__text_signature__ == signature


def test_variant_setter_signatures():
    assert qv.PcSaftGlyPure.set_3B_assoc_term.__text_signature__ == (
        "($self, kappa_AB, epsilon_AB, c0, c1, c2)")
    assert qv.PcSaftYglPure.set_ygl_assoc_term.__text_signature__ == (
        "($self, kappa_AB, epsilon_AB, b_assoc)")
    assert not hasattr(qv.PcSaftYglPure, "set_2B_assoc_term")
    assert not hasattr(qv.PcSaftYglPure, "set_DD_polar_term")


def test_hello_is_a_constant_23_character_string():
    first = qv.hello()
    assert isinstance(first, str)
    assert len(first) == 23
    assert qv.hello() == first
    with pytest.raises(TypeError):
        qv.hello(1)


def test_module_exposes_the_pure_classes_and_no_internal_fault_name():
    for cls in PURE_CLASSES:
        assert getattr(qv, cls.__name__) is cls
    assert not hasattr(qv, "InternalFault")
    assert isinstance(qv.__doc__, str) and qv.__doc__


def _run_child(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=120)


def test_reimport_keeps_the_classes_so_old_objects_still_work():
    child = _run_child("""
        import sys
        import quorvanel
        fluid = quorvanel.PcSaftPure(2.8611, 2.6826, 205.35)
        del sys.modules["quorvanel"]
        import quorvanel as again
        assert again.PcSaftPure is type(fluid)
        fluid.tp_flash(298.15, 1e5)
        print(round(fluid.rho()))
    """)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == "41"


# ---------------------------------------------------------------------------------------
# List parameters
# ---------------------------------------------------------------------------------------

class ByPosition:
    """A sequence with only __len__ and __getitem__: iterated through __getitem__ (0, 1, ...)."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


class Endless:
    """A sequence whose iteration never ends (298.15, 300.0, 301.85, ...); its length says 2."""

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return 298.15 + 1.85 * i


def _series(values, index):
    return pytest.importorskip("pandas").Series(values, index=index)


def _filtered_series():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"T": [250.0, 298.15, 280.0, 300.0]})
    return frame[frame["T"] > 290.0]["T"]  # labels 1 and 3: no item is labelled 0


SEQUENCES = {
    "list": lambda: [298.15, 300.0],
    "tuple": lambda: (298.15, 300.0),
    "ndarray": lambda: np.array([298.15, 300.0]),
    "mixed": lambda: [298.15, 300],
    "filtered-series": _filtered_series,
    "series-own-index": lambda: _series([298.15, 300.0], [7, 3]),
    "range": lambda: range(298, 302, 2),
    "by-position": lambda: ByPosition([298.15, 300.0]),
    "endless": Endless,
}


@pytest.mark.parametrize("name", SEQUENCES)
def test_list_parameters_take_the_items_of_any_sequence_in_order(so2, name):
    values = SEQUENCES[name]()
    items = [float(v) for _, v in zip(range(2), iter(values))]
    expected = []
    for t in items:
        so2.tp_flash(t, 1e5)
        expected.append(so2.rho())
    assert so2.vec_tp_rho(values, [1e5, 1e5]) == expected
    assert so2.vec_tp_rho([1e5, 1e5], values)[0] != expected[0]  # the same conversion for every list


PAIRS = {
    "lists": list,
    "tuples": tuple,
    "ndarrays": np.array,
    "series-own-index": lambda v: _series(v, [5, 2]),
    "by-position": ByPosition,
}


@pytest.mark.parametrize("name", PAIRS)
def test_pair_parameters_take_the_items_of_any_sequence_in_order(name):
    as_pair = PAIRS[name]
    pairs = ([0.3, 0.7], [1.0, 1.6069], [3.7039, 3.5206], [150.03, 191.42])
    expected = qv.PcSaftMix2(*pairs, 0.0)
    expected.set_polar_term([2.0, 0.0], [2, 0])
    mix = qv.PcSaftMix2(*(as_pair(p) for p in pairs), 0.0)
    mix.set_polar_term(as_pair([2.0, 0.0]), as_pair([2, 0]))
    assert mix.__reduce__() == expected.__reduce__()


class FailsAfterOne:
    """A sequence of `length` items whose iteration raises `exc` after the first."""

    def __init__(self, exc, length):
        self.exc, self.length = exc, length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return 300.0

    def __iter__(self):
        yield 300.0
        raise self.exc


@pytest.mark.parametrize("exc", [ValueError("no more"), TypeError("no more"), KeyError(0)], ids=type)
@pytest.mark.parametrize(
    "call",
    [
        lambda f, seq: f.vec_tp_rho(seq(3), [1e5, 1e5, 1e5]),
        lambda f, seq: qv.PcSaftMix2(seq(2), [1.0, 1.6], [3.7, 3.5], [150.0, 191.0], 0.0),
    ],
    ids=["list", "pair"],
)
def test_an_iteration_failing_midway_is_reported_and_changes_nothing(so2, exc, call):
    so2.tp_flash(300.0, 1e5)
    before = so2.__reduce__()
    with pytest.raises(type(exc)) as info:
        call(so2, lambda n: FailsAfterOne(exc, n))
    if isinstance(exc, TypeError):
        assert str(info.value).startswith("argument '") and str(info.value).endswith("': no more")
        assert info.value.__cause__ is exc
    else:
        assert info.value is exc
    assert so2.__reduce__() == before


@pytest.mark.parametrize(
    "value, type_name",
    [((t for t in [300.0]), "generator"), ({300.0}, "set"), ({300.0: 1}, "dict"), (iter([300.0]), "list_iterator")],
    ids=["generator", "set", "dict", "iterator"],
)
def test_list_parameter_refuses_iterables_that_are_not_sequences(so2, value, type_name):
    with pytest.raises(TypeError) as err:
        so2.vec_ps(value)
    assert str(err.value) == f"argument 'vec_temp': '{type_name}' object cannot be converted to 'Sequence'"


def test_list_parameter_refuses_a_string(so2):
    with pytest.raises(TypeError) as err:
        so2.vec_ps("300")
    assert str(err.value).startswith("argument 'vec_temp': ")
    assert "str" in str(err.value)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda f: f.vec_ps(5),
         "argument 'vec_temp': 'int' object cannot be converted to 'Sequence'"),
        (lambda f: f.vec_tp_rho([300.0], None),
         "argument 'vec_pres': 'NoneType' object cannot be converted to 'Sequence'"),
        (lambda f: f.vec_td_cp([300.0], 1000.0),
         "argument 'vec_dens': 'float' object cannot be converted to 'Sequence'"),
    ],
)
def test_list_parameter_refuses_non_sequences(so2, call, message):
    with pytest.raises(TypeError) as err:
        call(so2)
    assert str(err.value) == message
    assert isinstance(err.value.__cause__, TypeError)


def test_bad_item_in_a_list_names_the_list(so2):
    with pytest.raises(TypeError) as err:
        so2.vec_tp_rho([300.0, "x"], [1e5, 1e5])
    assert str(err.value).startswith("argument 'vec_temp': ")


def test_list_results_are_new_lists_of_floats(so2):
    result = so2.vec_td_cv([300, 310], [1000, 2000])
    assert type(result) is list
    assert all(type(x) is float for x in result)
    assert so2.vec_td_cv([300, 310], [1000, 2000]) is not result


def test_nan_and_infinity_cross_the_boundary(so2):
    assert math.isnan(so2.B(float("nan")))
    so2.td_unchecked(float("inf"), 1000.0)
    assert so2.T() == float("inf")
