"""The gallery: each example run while the site is built, with what it prints and draws.

    ```{example} saturation_curve.py
    :args: --points 60
    :image: saturation_curve.png
    ```

runs `examples/saturation_curve.py --points 60 --output saturation_curve.png` in docs/_generated with
the interpreter that builds the site, and shows the example's description (its docstring),
the command, the printed output and the picture. Running the examples here, rather than
keeping pictures in the repository, keeps the gallery true to the code: a changed example or
library changes the pictures with it, and an example that fails fails the build.
"""

from __future__ import annotations

import ast
import shlex
import subprocess
import sys
from pathlib import Path

from docutils import nodes
from docutils.parsers.rst import directives
from sphinx.application import Sphinx
from sphinx.errors import ExtensionError
from sphinx.util.docutils import SphinxDirective

GENERATED = "_generated"


class Example(SphinxDirective):
    required_arguments = 1
    option_spec = {"args": directives.unchanged, "image": directives.unchanged}
    has_content = False

    def run(self) -> list[nodes.Node]:
        srcdir = Path(self.env.srcdir)
        script = (srcdir.parent / "examples" / self.arguments[0]).resolve()
        self.env.note_dependency(str(script))
        args = shlex.split(self.options.get("args", ""))
        image = self.options.get("image")
        out_dir = srcdir / GENERATED
        out_dir.mkdir(exist_ok=True)
        if image:
            args += ["--output", image]  # written into out_dir, the working directory of the run
        run = subprocess.run(
            [sys.executable, str(script), *args], cwd=out_dir, capture_output=True, text=True, timeout=600
        )
        if run.returncode != 0:
            raise ExtensionError(f"{script.name} {' '.join(args)} failed:\n{run.stderr}")

        command = shlex.join([".venv/bin/python", f"examples/{script.name}", *args])
        doc = ast.get_docstring(ast.parse(script.read_text(encoding="utf-8"))) or ""
        result: list[nodes.Node] = [
            nodes.literal_block(doc, doc, language="text"),
            nodes.paragraph("", "", nodes.strong("", "Run: "), nodes.literal(command, command)),
            nodes.literal_block(run.stdout, run.stdout, language="text"),
        ]
        if image:
            result.append(nodes.image(uri=f"{GENERATED}/{image}", alt=f"drawn by {script.name}"))
        return result


def setup(app: Sphinx) -> dict[str, object]:
    app.add_directive("example", Example)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
