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
import functools
import io
import math
import re
import shlex
import subprocess
import sys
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


# --- the commands a reader copies ----------------------------------------------------------
#
# The two commands at the top make `.venv` in the checkout and install into it; every later
# command, in the README and in the examples' --help, must run as written in that same shell
# right after them: through `.venv/bin/...`, not a `python` or `pip` that may be another one.

EXAMPLES = README.parent / "examples"
# What may start a command after the top two: the environment's own programs.
VENV_PROGRAM = re.compile(r"^\.venv/bin/[\w.-]+(?:\s|$)")


def later_readme_commands() -> list[str]:
    blocks = re.findall(r"```bash\n(.*?)```", README.read_text(encoding="utf-8"), flags=re.S)
    return [command for block in blocks[1:] for command in shell_commands(block)]


def shell_commands(text: str) -> list[str]:
    """The commands of shell lines: split at && and ;, without comments and a trailing &."""
    commands = []
    for line in text.splitlines():
        line = line.split("  #", 1)[0].strip()
        if not line or line.startswith("#"):
            continue
        commands += [part.strip().rstrip("&").strip() for part in re.split(r"&&|;", line) if part.strip()]
    return commands


@functools.cache
def example_help(name: str) -> str:
    run = subprocess.run([sys.executable, str(EXAMPLES / name), "--help"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout


def help_commands() -> list[tuple[str, str]]:
    """(example, command) for every command line an example's --help shows."""
    found = []
    for path in sorted(EXAMPLES.glob("*.py")):
        doc = ast.get_docstring(ast.parse(path.read_text(encoding="utf-8"))) or ""
        found += [(path.name, command) for command in shell_commands("\n".join(
            line for line in doc.splitlines() if line.startswith("    ")
        ))]
    return found


def check_command(command: str) -> None:
    assert VENV_PROGRAM.match(command), f"{command!r} does not run the .venv's own program"
    words = shlex.split(command)
    scripts = [w for w in words if w.startswith("examples/")]
    for script in scripts:
        assert (README.parent / script).is_file(), f"{command!r}: no {script}"
        options = {w.split("=", 1)[0] for w in words if w.startswith("--")}
        shown = set(re.findall(r"--[\w-]+", example_help(Path(script).name)))
        assert options <= shown, f"{command!r}: {sorted(options - shown)} not among the options of {script}"


def test_readme_commands_after_the_top_two_run_in_the_same_shell():
    commands = later_readme_commands()
    assert len(commands) >= 8
    for command in commands:
        check_command(command)


def test_examples_help_commands_run_in_the_same_shell():
    commands = help_commands()
    assert {example for example, _ in commands} == {p.name for p in EXAMPLES.glob("*.py")}
    for example, command in commands:
        check_command(command)
        assert f"examples/{example}" in command
    for path in EXAMPLES.glob("*.py"):
        text = path.read_text(encoding="utf-8")
        # Prose that tells the reader to install something names the .venv's pip too.
        for match in re.finditer(r"pip install", text):
            assert text[: match.start()].endswith(".venv/bin/python -m "), f"{path.name}: a bare 'pip install'"


@pytest.mark.parametrize("command, fault", [
    ("python3 examples/quickstart.py", "does not run the .venv's own program"),
    ("pip install '.[plot]'", "does not run the .venv's own program"),
    (".venv/bin/python examples/quickstart.py --tiny", "['--tiny'] not among the options"),
    (".venv/bin/python examples/nowhere.py", "no examples/nowhere.py"),
])
def test_the_command_checker_catches_a_command_that_would_fail(command, fault):
    with pytest.raises(AssertionError, match=re.escape(fault)):
        check_command(command)


def test_readme_fluids_by_name_session_shows_what_the_library_gives():
    (example,) = fenced_python(readme_section("Fluids by name"))
    assert check_example(example) >= 1
