"""The parameter tables of quorvanel_params, generated from its data files at build time.

    .. parameter-tables::

(reStructuredText; in a Markdown page inside an eval-rst block)

gives one table per parameter set (substance, CAS number, m, sigma, epsilon/k, the further
terms and the ideal-gas heat capacity), one of the published kij, and one of the names each
substance is also found by.
"""

from __future__ import annotations

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.application import Sphinx
from sphinx.util.docutils import SphinxDirective


def _cell(text: str) -> str:
    # A table cell is one line of inline reST: escape what would start markup.
    return text.replace("\\", "\\\\").replace("*", "\\*").replace("`", "\\`").replace("|", "\\|")


def _table(title: str, header: list[str], rows: list[list[str]], widths: str = "auto") -> list[str]:
    lines = [f".. list-table:: {title}", "   :header-rows: 1", f"   :widths: {widths}", ""]
    for row in [header, *rows]:
        lines.append(f"   * - {_cell(row[0])}")
        lines += [f"     - {_cell(cell)}" for cell in row[1:]]
    return lines + [""]


def _terms(rec) -> str:  # type: ignore[no-untyped-def]
    parts = []
    if rec.association is not None:
        a = rec.association
        parts.append(f"{a.scheme} association (kappa_AB = {a.kappa_AB:g}, epsilon_AB/k = {a.epsilon_AB:g} K)")
    if rec.dipole:
        parts.append(f"dipole {rec.dipole:g} D")
    if rec.quadrupole:
        parts.append(f"quadrupole {rec.quadrupole:g} D·Å")
    return "; ".join(parts) or "—"


def _cp(rec) -> str:  # type: ignore[no-untyped-def]
    cp = rec.ideal_gas_cp
    if cp is None:
        return "— (default 2.5 R)"
    source = "TRC 1994" if cp.source.startswith("M. Frenkel") else "Poling 2001"
    return f"{source}, {cp.t_min:g}–{cp.t_max:g} K, ±{100 * cp.max_rel_error:.2f} %"


class ParameterTables(SphinxDirective):
    has_content = False

    def run(self) -> list[nodes.Node]:
        import quorvanel_params as qp
        from quorvanel_params._records import tables

        lines: list[str] = []
        everything = [r for name in qp.names() for r in qp.records(name)]
        for parameter_set in qp.PARAMETER_SETS:
            recs = sorted((r for r in everything if r.parameter_set == parameter_set), key=lambda r: r.name.casefold())
            lines += [f"**{parameter_set}**: {recs[0].source}, doi:{recs[0].doi}", ""]
            rows = [
                [r.name, r.cas, f"{r.m:g}", f"{r.sigma:g}", f"{r.epsilon_k:g}", _terms(r), _cp(r)]
                for r in recs
            ]
            header = ["substance", "CAS", "m", "sigma / Å", "epsilon/k / K", "further terms", "ideal-gas cp"]
            lines += _table(f"{parameter_set} ({len(recs)} records)", header, rows)
        pairs = [
            [p.first.name, p.first.parameter_set, p.second.name, p.second.parameter_set, f"{p.kij:g}"]
            for p in tables().kij
        ]
        lines += _table("Published kij", ["component 1", "record", "component 2", "record", "kij"], pairs)
        names = [
            [name, ", ".join(qp.record(name).aliases), qp.record(name).smiles]
            for name in qp.names()
            if qp.record(name).aliases
        ]
        lines += _table("Further names (and SMILES) a substance is found by", ["substance", "also", "SMILES"], names)
        container = nodes.container()
        self.state.nested_parse(StringList(lines, source="quorvanel_params data"), self.content_offset, container)
        return container.children


def setup(app: Sphinx) -> dict[str, object]:
    app.add_directive("parameter-tables", ParameterTables)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
