"""Sphinx configuration of the quorvanel documentation site.

Built with warnings as errors by

    .venv/bin/python -m sphinx -W --keep-going -b html docs docs/_build/html

The user guide is the README itself, included section by section; the API reference of the
extension is read from its type stubs (the methods' own docstrings are empty at run time), that
of quorvanel_params from its typed sources; the parameter tables from the package data; the
gallery runs the examples while the site is built.

A further module (the N-component companion, say) is one page: api/<module>.md holding a
`stub-api` directive on its stub file, or `automodule` for a typed Python package, and its
name in the toctree of index.md; its examples join the gallery with one `example` directive
each.
"""

from __future__ import annotations

import sys
from importlib.metadata import version as _version
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "_ext"))

project = "quorvanel"
author = "the quorvanel developers"
copyright = "2026, the quorvanel developers"
release = _version("quorvanel")
version = ".".join(release.split(".")[:2])

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "sphinx.ext.napoleon",
    "stub_api",
    "param_tables",
    "gallery",
]

# `name` in a docstring refers to that name where it resolves, and is code where it does not.
default_role = "py:obj"
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
exclude_patterns = ["_build", "_generated/**/*.md"]
# The README links to its own sections (#installing) the way GitHub names them.
myst_heading_anchors = 4
myst_enable_extensions = ["colon_fence"]
# quorvanel_params: signatures as written (PEP 604 unions), members in source order.
autodoc_member_order = "bysource"
autodoc_typehints = "signature"
autodoc_preserve_defaults = True
napoleon_google_docstring = True
napoleon_numpy_docstring = False

html_theme = "furo"
html_title = f"quorvanel {release}"
