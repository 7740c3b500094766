"""API reference read from a type stub (or any typed Python source) with `ast`, not by import.

The extension's methods carry only their signatures at run time; their units, meanings and
failures are written in the stub package that ships beside it. The directive (reStructuredText; in a Markdown page inside an eval-rst block)

    .. stub-api:: ../stubs/quorvanel-stubs/__init__.pyi
       :module: quorvanel

documents every function, class and method of the file in source order, with the signatures
as the file writes them and the docstrings (Google style, as the stubs write them) turned into
reStructuredText by napoleon. Classes whose names start with an underscore are the stubs'
shared bases (not runtime classes); they are documented as such, once, and the public
classes name them as their bases. The type aliases of the file are listed first.
"""

from __future__ import annotations

import ast
from pathlib import Path

from docutils import nodes
from docutils.parsers.rst import directives
from docutils.statemachine import StringList
from sphinx.application import Sphinx
from sphinx.ext.napoleon import Config
from sphinx.ext.napoleon.docstring import GoogleDocstring
from sphinx.util.docutils import SphinxDirective

_NAPOLEON = Config(napoleon_use_param=True, napoleon_use_rtype=True)
# Protocol methods worth showing: what pickling, copying and repr do.
_SHOWN_DUNDERS = {"__setstate__", "__getstate__", "__reduce__", "__copy__", "__deepcopy__", "__repr__"}


def _doc_lines(node: ast.AST, indent: str) -> list[str]:
    doc = ast.get_docstring(node)  # type: ignore[arg-type]
    if not doc:
        return []
    return [indent + line if line else "" for line in GoogleDocstring(doc, _NAPOLEON).lines()] + [""]


def _signature(func: ast.FunctionDef, drop_first: bool) -> str:
    """The parameters and result as the file writes them, without self or cls."""
    args = func.args
    positional = [*args.posonlyargs, *args.args]
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    parts: list[str] = []

    def one(arg: ast.arg, default: ast.expr | None) -> str:
        text = arg.arg
        if arg.annotation is not None:
            text += f": {ast.unparse(arg.annotation)}"
        if default is not None:
            text += f" = {ast.unparse(default)}"
        return text

    for i, (arg, default) in enumerate(zip(positional, defaults)):
        if drop_first and i == 0:
            continue
        parts.append(one(arg, default))
        if args.posonlyargs and arg is args.posonlyargs[-1]:
            parts.append("/")
    if args.vararg is not None:
        parts.append("*" + one(args.vararg, None))
    elif args.kwonlyargs:
        parts.append("*")
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        parts.append(one(arg, default))
    if args.kwarg is not None:
        parts.append("**" + one(args.kwarg, None))
    if parts == ["/"]:
        parts = []
    result = f" -> {ast.unparse(func.returns)}" if func.returns is not None else ""
    return f"({', '.join(parts)}){result}"


def _aliases(tree: ast.Module) -> list[str]:
    """`Name: TypeAlias = ...` with the docstring the stub writes below it."""
    lines: list[str] = []
    body = tree.body
    for i, node in enumerate(body):
        if not (isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and node.value is not None):
            continue
        if ast.unparse(node.annotation) not in ("TypeAlias", "typing.TypeAlias"):
            continue
        lines += [f".. py:data:: {node.target.id}", f"   :type: {ast.unparse(node.value)}", ""]
        following = body[i + 1] if i + 1 < len(body) else None
        if isinstance(following, ast.Expr) and isinstance(following.value, ast.Constant):
            lines += ["   " + line if line else "" for line in str(following.value.value).strip().splitlines()] + [""]
    return lines


def _function(func: ast.FunctionDef, kind: str, indent: str, drop_first: bool) -> list[str]:
    return [f"{indent}.. py:{kind}:: {func.name}{_signature(func, drop_first)}", ""] + _doc_lines(func, indent + "   ")


def _class(node: ast.ClassDef) -> list[str]:
    methods = [f for f in node.body if isinstance(f, ast.FunctionDef)]
    constructor = next((f for f in methods if f.name in ("__new__", "__init__")), None)
    signature = _signature(constructor, drop_first=True).split(" -> ")[0] if constructor else ""
    lines = [f".. py:class:: {node.name}{signature}", ""]
    bases = [ast.unparse(b) for b in node.bases if ast.unparse(b) not in ("object", "Protocol") and "[" not in ast.unparse(b)]
    if bases:
        lines += [f"   Bases: {', '.join(f'`{b}`' for b in bases)} (their methods apply here too)", ""]
    lines += _doc_lines(node, "   ")
    if constructor is not None:
        lines += _doc_lines(constructor, "   ")
    for func in methods:
        if func is constructor or (func.name.startswith("_") and func.name not in _SHOWN_DUNDERS):
            continue
        lines += _function(func, "method", "   ", drop_first=True)
    return lines


class StubApi(SphinxDirective):
    required_arguments = 1
    option_spec = {"module": directives.unchanged_required}
    has_content = False

    def run(self) -> list[nodes.Node]:
        path = Path(self.env.relfn2path(self.arguments[0])[1]).resolve()
        self.env.note_dependency(str(path))
        tree = ast.parse(path.read_text(encoding="utf-8"))
        module = self.options["module"]
        lines = [f".. py:module:: {module}", ""]
        lines += _doc_lines(tree, "")
        aliases = _aliases(tree)
        if aliases:
            lines += ["**Types in the signatures**", ""] + aliases
        classes = [n for n in tree.body if isinstance(n, ast.ClassDef)]
        # The shared bases first, then the public classes and functions in source order.
        for node in tree.body:
            if isinstance(node, ast.FunctionDef) and not node.name.startswith("_"):
                lines += _function(node, "function", "", drop_first=False)
        for node in classes:
            if node.name.startswith("_") and not _is_protocol(node):
                lines += _class(node)
        for node in classes:
            if not node.name.startswith("_"):
                lines += _class(node)
        container = nodes.container()
        self.state.nested_parse(StringList(lines, source=str(path)), self.content_offset, container)
        return container.children


def _is_protocol(node: ast.ClassDef) -> bool:
    return any(ast.unparse(b).startswith(("Protocol", "typing.Protocol")) for b in node.bases)


def setup(app: Sphinx) -> dict[str, object]:
    app.add_directive("stub-api", StubApi)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
