"""The usage examples that users read (the class docstrings shown by help(), the README's first
session and its repr session) run as written, and every number they show is what the library
gives.

An example line whose expression yields numbers carries them in its comment, leading the
comment in the same order and rounded to the digits shown: `so2.rho()  # 40.875 mol/m3`,
`mix.tx_flash(198.15, 0.5)  # (2559208 Pa, y1 = 0.92057)`. Digits glued to a letter (y1,
mol/m3) are names, not values.
"""

from __future__ import annotations

import ast
import doctest
import io
import math
import re
import tokenize
from pathlib import Path

import pytest

import quorvanel

README = Path(__file__).resolve().parent.parent / "README.md"
DOCUMENTED_CLASSES = ["PcSaftPure", "PcSaftGlyPure", "PcSaftYglPure", "PcSaftMix2", "PcSaftGlyMix2"]
NUMBER = re.compile(r"(?<![\w.])-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?(?![\w.])")


def fenced_python(text: str) -> list[str]:
    return re.findall(r"```python\n(.*?)```", text, flags=re.S)


def readme_section(title: str) -> str:
    text = README.read_text(encoding="utf-8")
    return text.split(f"\n## {title}\n", 1)[1].split("\n## ", 1)[0]


def comments_by_line(source: str) -> dict[int, str]:
    tokens = tokenize.generate_tokens(io.StringIO(source).readline)
    return {tok.start[0]: tok.string.lstrip("# ") for tok in tokens if tok.type == tokenize.COMMENT}


def numbers_of(value) -> list[float] | None:
    """The numbers an expression yields, or None for anything else (None, objects)."""
    if isinstance(value, float):
        return [value]
    if isinstance(value, tuple) and value and all(isinstance(v, float) for v in value):
        return list(value)
    return None


def agrees(value: float, shown: str) -> bool:
    """`shown` is `value` rounded to the decimals it is written with."""
    decimals = len(shown.split(".")[1]) if "." in shown and "e" not in shown.lower() else 0
    return math.isfinite(value) and abs(value - float(shown)) <= 0.5 * 10.0**-decimals * (1 + 1e-12)


def check_example(source: str) -> int:
    """Run the example statement by statement; return how many shown numbers were checked."""
    comments = comments_by_line(source)
    namespace: dict[str, object] = {}
    checked = 0
    for statement in ast.parse(source).body:
        line = ast.get_source_segment(source, statement)
        if isinstance(statement, ast.Expr):
            value = eval(compile(ast.Expression(statement.value), "<example>", "eval"), namespace)
        else:
            exec(compile(ast.Module([statement], []), "<example>", "exec"), namespace)
            continue
        values = numbers_of(value)
        if values is None:
            continue
        shown = NUMBER.findall(comments.get(statement.end_lineno, ""))[: len(values)]
        assert len(shown) == len(values), f"{line!r} gives {value!r} but its comment does not show it"
        for v, s in zip(values, shown):
            assert agrees(v, s), f"{line!r} gives {value!r}, its comment shows {s}"
        checked += len(values)
    return checked


@pytest.mark.parametrize("name", DOCUMENTED_CLASSES)
def test_class_docstring_example_shows_what_the_library_gives(name):
    doc = getattr(quorvanel, name).__doc__
    (example,) = fenced_python(doc)
    assert check_example(example) > 0


@pytest.mark.parametrize("name", DOCUMENTED_CLASSES)
def test_class_docstring_example_says_where_units_and_failures_are_described(name):
    # The methods carry only their signatures; the class docstring is what help() shows.
    (example,) = fenced_python(getattr(quorvanel, name).__doc__)
    comment = " ".join(comments_by_line(example).values())
    assert "stubs" in comment and "README" in comment and "failures" in comment


def test_readme_first_session_shows_what_the_library_gives():
    (example,) = fenced_python(readme_section("A first session"))
    assert check_example(example) >= 10


def test_readme_repr_session_runs_as_shown():
    (session,) = fenced_python(readme_section("Pickling, copying, repr"))
    globs = {name: getattr(quorvanel, name) for name in dir(quorvanel) if not name.startswith("_")}
    test = doctest.DocTestParser().get_doctest(session, globs, "README repr", str(README), 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_ci_runs_the_readme_test_command_as_it_stands():
    top = README.read_text(encoding="utf-8").split("```bash\n", 1)[1].split("```", 1)[0]
    example_command, test_command = top.splitlines()
    assert test_command.endswith("-m pytest") and "quickstart.py" in example_command
    ci = (README.parent / ".ci" / "run").read_text(encoding="utf-8")
    assert test_command in [line.strip() for line in ci.splitlines()]


@pytest.mark.parametrize(
    "source, message",
    [
        ("1.0 + 0.5  # 1.6", "shows 1.6"),
        ("(1.0, 2.0)  # 1.0", "does not show"),
        ("float(2)", "does not show"),
        ("(40.514, 0.92057)  # (40.514 Pa, y1 = 0.9205)", "shows 0.9205"),
    ],
)
def test_the_checker_catches_a_drifted_number(source, message):
    with pytest.raises(AssertionError, match=re.escape(message)):
        check_example(source)
