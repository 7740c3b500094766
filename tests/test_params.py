"""quorvanel_params: the published parameter tables, finding a substance by name, and the
fluids and mixtures built from its records.

The tables are checked for the faults transcription brings (a molar mass that does not fit
the formula, a wrong CAS check digit, one substance under two names); every record must
build a fluid that settles; the builders must give exactly the fluid a user would build by
hand with the same numbers and setters.
"""

from __future__ import annotations

import copy
import dataclasses
import json
import pickle
import re
from pathlib import Path

import pytest

import quorvanel
import quorvanel_params as qp
from mixtures import (
    ACETONE_METHANOL, BUTANONE_PROPANAL, CHLORINE_BENZENE, CO2_ACETONE, CO2_METHANOL, CO2QQ_METHANOL,
    METHANE_ETHANE, METHANOL_CO2, RICH_CLASSES,
)
from quorvanel import PcSaftGlyPure, PcSaftMix2, PcSaftPure, PcSaftYglPure, SPcSaftMix2

ALL_RECORDS = [r for name in qp.names() for r in qp.records(name)]
SOURCE = Path(__file__).resolve().parent.parent / "src" / "quorvanel_params"
SOURCE_DATA = SOURCE / "data"

# Standard atomic weights (g/mol) of the elements in the tables.
ATOMIC_WEIGHT = {"C": 12.011, "H": 1.008, "O": 15.999, "N": 14.007, "S": 32.06, "Cl": 35.45, "Br": 79.904,
                 "Ar": 39.948}


def record_id(rec):
    return f"{rec.name}-{rec.parameter_set}"


def elements(formula):
    return [(e, int(n) if n else 1) for e, n in re.findall(r"([A-Z][a-z]?)(\d*)", formula)]


# --- the tables -----------------------------------------------------------------------------


def test_every_published_record_is_installed():
    counts = {s: sum(r.parameter_set == s for r in ALL_RECORDS) for s in qp.PARAMETER_SETS}
    assert counts == {"gross2001": 78, "gross2002": 18, "gross2005_literature": 6, "gross2005_fit": 7,
                      "gross2006": 24}
    assert len(qp.names()) == len({r.cas for r in ALL_RECORDS}) == 106


def test_installed_package_is_the_source_package():
    installed = Path(qp.__file__).resolve().parent
    assert installed.parent == Path(quorvanel.__file__).resolve().parent, "installed beside the extension"
    sources = [p for p in SOURCE.rglob("*") if p.is_file() and "__pycache__" not in p.parts]
    assert {p.relative_to(SOURCE) for p in sources} >= {Path("py.typed"), Path("data/gross2001.json")}
    for source in sources:
        copy_ = installed / source.relative_to(SOURCE)
        assert copy_.read_bytes() == source.read_bytes(), f"{copy_} is out of date: reinstall the package"


@pytest.mark.parametrize("rec", ALL_RECORDS, ids=record_id)
def test_record_is_consistent(rec):
    # A transposed digit in a molar mass or a CAS number is the typical transcription fault.
    from_formula = sum(ATOMIC_WEIGHT[e] * n for e, n in elements(rec.formula)) / 1000
    assert rec.molar_mass == pytest.approx(from_formula, abs=2e-5)
    digits = rec.cas.replace("-", "")
    assert re.fullmatch(r"\d{2,7}-\d\d-\d", rec.cas)
    assert sum(int(d) * i for i, d in enumerate(reversed(digits[:-1]), start=1)) % 10 == int(digits[-1])
    assert 0.9 < rec.m < 10 and 2.5 < rec.sigma < 4.5 and 80 < rec.epsilon_k < 400
    assert not (rec.dipole and rec.quadrupole)
    if rec.association is not None:
        assert rec.association.scheme == "2B"
        assert 0 < rec.association.kappa_AB < 0.1 and 500 < rec.association.epsilon_AB < 3500
    assert rec.doi.startswith("10.") and rec.parameter_set in qp.PARAMETER_SETS
    assert f"({rec.parameter_set[5:9]})" in rec.source
    # Hill order: C, H, then alphabetical; without carbon, all alphabetical.
    symbols = [e for e, _ in elements(rec.formula)]
    head = [e for e in ("C", "H") if "C" in symbols and e in symbols]
    assert symbols == head + sorted(e for e in symbols if e not in head)


@pytest.mark.parametrize("name", [n for n in qp.names() if len(qp.records(n)) > 1])
def test_records_of_one_substance_agree_on_its_identity_and_default_to_the_richest_model(name):
    recs = qp.records(name)
    assert len({(r.name, r.iupac_name, r.cas, r.formula) for r in recs}) == 1
    assert max(r.molar_mass for r in recs) - min(r.molar_mass for r in recs) < 1e-5
    assert recs[0].association or recs[0].dipole or recs[0].quadrupole
    assert [r.parameter_set for r in recs] == [s for s in qp.PARAMETER_SETS if s in {r.parameter_set for r in recs}]


@pytest.mark.parametrize("series, chain_grows", [
    (["methane", "ethane", "propane", "butane", "pentane", "hexane", "heptane", "octane", "nonane", "decane",
     "undecane", "dodecane", "tridecane", "tetradecane", "pentadecane", "hexadecane", "heptadecane",
     "octadecane", "nonadecane", "eicosane"], True),
    # The published alcohols' m do not grow steadily (1-butanol's is below 1-propanol's):
    # association takes up part of what the chain length does in the alkanes.
    (["1-propanol", "1-butanol", "1-pentanol", "1-hexanol", "1-heptanol", "1-octanol", "1-nonanol"], False),
    (["acetone", "butanone", "2-pentanone"], True),
    (["methyl methanoate", "ethyl methanoate", "propyl methanoate"], True),
])
def test_homologous_series_grow_in_critical_temperature(series, chain_grows):
    # A wrong digit in m, sigma or epsilon of one member shows as a kink in the series.
    critical = []
    for name in series:
        fluid = qp.pure(name)
        fluid.c_flash()
        critical.append(fluid.T())
    assert critical == sorted(critical)
    if chain_grows:
        assert [qp.record(n).m for n in series] == sorted(qp.record(n).m for n in series)


def test_every_published_kij_reaches_its_mixture():
    pairs = json.loads((SOURCE_DATA / "kij_gross2002.json").read_text(encoding="utf-8"))["pairs"]
    assert len(pairs) == 9
    for pair in pairs:
        recs = [qp.record(pair["cas" + i], pair["parameter_set" + i]) for i in "12"]
        assert [r.name for r in recs] == [qp.record(pair["name" + i]).name for i in "12"]
        if recs[0].association and recs[1].association:
            # methanol + 1-octanol, water + 1-pentanol: not expressible here, see test_mixture_errors.
            continue
        mix = qp.mixture([pair["name1"], pair["name2"]], [0.5, 0.5])
        assert f"m=[{recs[0].m:g}, {recs[1].m:g}]" in repr(mix) and f"kij={pair['kij']:g})" in repr(mix)


# --- every record builds a fluid that settles ---------------------------------------------


@pytest.mark.parametrize("rec", ALL_RECORDS, ids=record_id)
def test_every_record_builds_a_fluid_that_settles(rec):
    fluid = qp.pure(rec)
    fluid.tp_flash(298.15, 0.1e6)
    assert fluid.rho() > 0
    fluid.c_flash()
    # PC-SAFT puts critical points a few per cent above the measured ones: from argon
    # (151 K) to biphenyl (792 K).
    assert 120 < fluid.T() < 820 and 1e6 < fluid.p() < 4e7


# --- finding a substance ------------------------------------------------------------------


@pytest.mark.parametrize("text, name", [
    ("sulfur dioxide", "sulfur dioxide"),
    ("SO2", "sulfur dioxide"),
    ("so2", "sulfur dioxide"),
    ("O2S", "sulfur dioxide"),
    ("7446-09-5", "sulfur dioxide"),
    ("n-Hexane", "hexane"),
    ("N-HEXANE", "hexane"),
    ("n hexane", "hexane"),
    ("  Water ", "water"),
    ("H2O", "water"),
    ("oxidane", "water"),
    ("Propan-2-ol", "2-propanol"),
    ("2 propanol", "2-propanol"),
    ("methyl propyl ether", "methyl n-propyl ether"),
    ("2,2 dimethyl butane", "2,2-dimethylbutane"),
    ("chloro methane", "methyl chloride"),
    ("chloromethane", "methyl chloride"),
    ("CH3Cl", "methyl chloride"),
    ("DMSO", "dimethyl sulfoxide"),
    ("HCl", "hydrogen chloride"),
    ("co", "carbon monoxide"),
    ("CS2", "carbon disulfide"),
    ("1-nonanol", "1-nonanol"),
    # Synonyms, British spellings and the short forms of natural-gas analyses.
    ("ethyl alcohol", "ethanol"),
    ("isopropanol", "2-propanol"),
    ("IPA", "2-propanol"),
    ("isopropyl alcohol", "2-propanol"),
    ("i-butane", "isobutane"),
    ("iC4", "isobutane"),
    ("R-600a", "isobutane"),
    ("DME", "dimethyl ether"),
    ("sulphur dioxide", "sulfur dioxide"),
    ("Carbon Disulphide", "carbon disulfide"),
    ("dimethyl sulphoxide", "dimethyl sulfoxide"),
    ("MEK", "butanone"),
    ("methyl ethyl ketone", "butanone"),
    ("nC6", "hexane"),
    ("n-C6", "hexane"),
    ("NC10", "decane"),
    ("C1", "methane"),
    ("neoC5", "neopentane"),
    ("R744", "carbon dioxide"),
    ("ethyl acetate", "ethyl ethanoate"),
    # SMILES, compared as molecules: any atom order, Kekulé or aromatic, explicit hydrogens,
    # charge-separated forms.
    ("CCO", "ethanol"),
    ("OCC", "ethanol"),
    ("[CH3][CH2][OH]", "ethanol"),
    ("[H]O[H]", "water"),
    ("C", "methane"),
    ("CC(C)C", "isobutane"),
    ("C(C)(C)C", "isobutane"),
    ("C1=CC=CC=C1", "benzene"),
    ("c1ccccc1", "benzene"),
    ("Cc1cccc(C)c1", "m-xylene"),
    ("CC1=CC=C(C)C=C1", "p-xylene"),
    ("c1ccc(cc1)-c1ccccc1", "biphenyl"),
    ("C1CCc2ccccc2C1", "tetralin"),
    ("O=S=O", "sulfur dioxide"),
    ("CS(C)=O", "dimethyl sulfoxide"),
    ("C[S+](C)[O-]", "dimethyl sulfoxide"),
    ("[C-]#[O+]", "carbon monoxide"),
    ("C(O)", "methanol"),
    ("OC(C)=O", "acetic acid"),
    ("CC(=O)OCC", "ethyl ethanoate"),
    ("C1CC=CC1", "cyclopentene"),
])
def test_lookup_spellings(text, name):
    assert qp.record(text).name == name


def test_a_text_that_is_a_formula_is_read_as_one_before_smiles():
    # "CO" is both carbon monoxide's formula and methanol's SMILES; a formula wins, as it
    # always did. Methanol is "C(O)" or "[CH3]O" as SMILES.
    assert qp.record("CO").name == "carbon monoxide"
    assert qp.record("[CH3]O").name == "methanol"


def test_every_record_is_found_by_its_smiles_and_no_two_substances_share_a_molecule():
    from quorvanel_params._lookup import find_smiles

    for name in qp.names():
        rec = qp.record(name)
        assert find_smiles(rec.smiles) == rec.cas, (name, rec.smiles)
        if rec.smiles != "CO":  # methanol's SMILES, carbon monoxide's formula
            assert qp.record(rec.smiles).cas == rec.cas, (name, rec.smiles)


@pytest.mark.parametrize("first, second", [
    ("CCCC", "CC(C)C"),            # butane, isobutane
    ("CC=C", "C1CC1"),             # propylene, cyclopropane
    ("CCCO", "CC(C)O"),            # 1-propanol, 2-propanol
    ("CCCO", "CCOC"),              # 1-propanol, methyl ethyl ether
    ("Cc1ccccc1C", "Cc1cccc(C)c1"),  # o- and m-xylene
    ("CCC=C", "CC=CC"),            # 1-butene, 2-butene
    ("[13CH4]", "C"),              # an isotope is another molecule
    ("C[NH3+]", "CN"),             # an ion is not the molecule
])
def test_smiles_of_different_molecules_do_not_match(first, second):
    from quorvanel_params._smiles import parse

    assert not parse(first).same_as(parse(second))


@pytest.mark.parametrize("text, message", [
    ("C1CC", "at the end: ring bond 1 is not closed"),
    ("C(C", "at the end: a branch '(' is not closed"),
    ("CC)", "at position 3: unbalanced ')'"),
    ("C==C", "at position 3: bond '=' without an atom before it or followed by another bond"),
    ("C[Xx]", "at position 2: no element 'Xx'"),
    ("C[CH4", "at position 2: a bracket atom this reader does not know"),
    ("Cc", "an aromatic atom outside an aromatic ring"),
    ("C1CC1C1", "at the end: ring bond 1 is not closed"),
    ("C=", "at the end: the SMILES ends with a bond"),
])
def test_unreadable_smiles_is_refused_saying_why(text, message):
    from quorvanel_params._smiles import parse

    with pytest.raises(qp.SmilesError, match=re.escape(message)):
        parse(text)
    # A lookup raises KeyError, as for any unknown name, and passes the reason on where the
    # text can only have been meant as SMILES.
    with pytest.raises(KeyError, match=re.escape(message) if re.search(r"[=()\[\]]|\d", text) else "no substance"):
        qp.record(text)


def test_a_readable_smiles_of_a_molecule_not_in_the_tables_says_so():
    with pytest.raises(KeyError, match=re.escape("no substance with the molecule of SMILES 'CCS'")):
        qp.record("CCS")


def test_substance_files_name_substances_of_the_tables():
    known = {r.cas: r.name for r in ALL_RECORDS}
    for filename in ("synonyms.json", "ideal_gas_cp.json"):
        entries = json.loads((SOURCE_DATA / filename).read_text(encoding="utf-8"))["substances"]
        for cas, entry in entries.items():
            assert known.get(cas) == entry["name"], (filename, cas)


def test_every_identifier_finds_its_substance():
    for rec in ALL_RECORDS:
        for identifier in (rec.name, rec.iupac_name, rec.cas, rec.name.upper(), *rec.aliases):
            assert qp.record(identifier).cas == rec.cas, identifier


@pytest.mark.parametrize("text, message", [
    ("metanol", "closest: methanol"),
    ("ethylen", "closest: ethylene"),
    ("C4H10", "formula C4H10 fits 2 substances: butane, isobutane"),
    ("unobtainium", "see names() and search()"),
])
def test_unknown_name_raises_key_error_naming_the_closest(text, message):
    with pytest.raises(KeyError, match=re.escape(message)):
        qp.record(text)


@pytest.mark.parametrize("text", ["x" * 10**7, "C" * 10**6, "methanol" * 10**5, "C" + "0" * 5000 + "1"],
                         ids=["letters", "carbon-atoms", "repeated-name", "zero-padded-count"])
def test_a_long_unknown_name_is_cut_in_the_message(text):
    with pytest.raises(KeyError) as info:
        qp.record(text)
    message = str(info.value)
    assert f"... ({len(text)} characters) in the parameter tables; see names() and search()" in message
    assert len(message) < 200
    assert qp.search(text) == []


def test_a_long_unknown_parameter_set_is_cut_in_the_message():
    with pytest.raises(KeyError) as info:
        qp.record("methanol", "g" * 10**6)
    assert "... (1000000 characters); the sets: gross2002" in str(info.value)
    assert len(str(info.value)) < 300


@pytest.mark.parametrize("text, name", [("CH3CH2CH3", "propane"), ("C01H04", "methane"), ("c1h4", "methane")])
def test_formulas_written_out_or_padded_still_find_their_substance(text, name):
    assert qp.record(text).name == name


def test_parameter_set_chooses_the_record():
    assert (qp.record("CO2").m, qp.record("CO2").quadrupole) == (1.5131, 4.4)
    assert (qp.record("CO2", "gross2005_fit").m, qp.record("CO2", "gross2005_fit").quadrupole) == (1.6298, 3.9546)
    plain = qp.record("carbon dioxide", parameter_set="gross2001")
    assert (plain.m, plain.sigma, plain.epsilon_k, plain.quadrupole) == (2.0729, 2.7852, 169.21, 0.0)
    with pytest.raises(KeyError, match="methanol has no record in gross2006; it has: gross2002"):
        qp.record("methanol", "gross2006")
    with pytest.raises(KeyError, match="no parameter set 'gross2099'"):
        qp.record("methanol", "gross2099")


def test_names_and_search():
    every = qp.names()
    assert every == sorted(every, key=str.casefold) and len(set(every)) == len(every)
    assert len(qp.names("gross2002")) == 18 and "water" in qp.names("gross2002")
    assert qp.search("propanol") == ["1-propanol", "2-propanol"]
    assert qp.search("C4H10") == ["butane", "isobutane"]
    assert qp.search("so2") == ["sulfur dioxide"]
    assert qp.search("") == every
    assert qp.search("unobtainium") == []
    with pytest.raises(KeyError):
        qp.names("gross2099")


# --- records ------------------------------------------------------------------------------


# --- ideal-gas heat capacity --------------------------------------------------------------


def ideal_gas_part(fluid, temp, pres):
    fluid.tp_flash(temp, pres)
    return fluid.cp() - fluid.cp_res()


@pytest.mark.parametrize("name, published", [
    # Ideal-gas cp at 300 K: water, methane and CO2 from the JANAF tables (Chase 1998), n-hexane
    # from the TRC correlation the coefficients were fitted to.
    ("water", 33.596),
    ("methane", 35.765),
    ("carbon dioxide", 37.221),
    ("n-hexane", 143.29),
])
def test_pure_fluid_carries_its_published_ideal_gas_heat_capacity(name, published):
    assert ideal_gas_part(qp.pure(name), 300.0, 1e5) == pytest.approx(published, rel=0.005)


def test_ideal_gas_heat_capacity_reaches_the_fluid_in_the_setters_order():
    # At vanishing density the fluid's cp is its ideal-gas cp: the coefficients went in as
    # B, C, D, E, F. (Not far below room temperature for the associating ones: there they
    # bind to each other even in a dilute gas.)
    for name in ("water", "propane", "benzene", "acetic acid"):
        rec = qp.record(name)
        fluid = qp.pure(name)
        for temp in (300.0, 450.0, rec.ideal_gas_cp.t_max):
            fluid.td_unchecked(temp, 1e-9)
            assert fluid.cp() == pytest.approx(rec.ideal_gas_cp.cp0(temp), rel=1e-7), (name, temp)


def test_every_fit_stays_within_its_stated_error_and_range():
    covered = {r.cas: r.ideal_gas_cp for r in ALL_RECORDS if r.ideal_gas_cp is not None}
    assert len(covered) >= 90
    for cp in covered.values():
        assert 0 < cp.max_rel_error <= 0.005 and 0 < cp.t_min < cp.t_max
        assert cp.t_min <= 298.15 and cp.t_max >= 1000.0, "fitted at least from room temperature to 1000 K"
        assert cp.source.startswith(("M. Frenkel", "B. E. Poling"))
        # Heat capacity grows with temperature for a polyatomic ideal gas, from above 3R.
        temps = [cp.t_min + (cp.t_max - cp.t_min) * k / 20 for k in range(21)]
        values = [cp.cp0(t) for t in temps]
        assert values == sorted(values) and values[0] > 3 * 8.314462618 * 0.99


def test_records_without_a_correlation_keep_the_monatomic_default():
    assert qp.record("dimethyl sulfoxide").ideal_gas_cp is None
    fluid = qp.pure("DMSO")
    assert ideal_gas_part(fluid, 400.0, 1e5) == pytest.approx(2.5 * 8.314462618, rel=1e-12)


def test_version_is_the_distributions():
    import importlib.metadata

    assert qp.__version__ == importlib.metadata.version("quorvanel")
    assert re.fullmatch(r"\d+\.\d+\.\d+.*", qp.__version__)


def test_records_are_immutable_values():
    rec = qp.record("methanol")
    with pytest.raises(dataclasses.FrozenInstanceError):
        rec.m = 2.0
    assert pickle.loads(pickle.dumps(rec)) == rec == copy.deepcopy(rec)
    assert len({rec, qp.record("CH4O")}) == 1
    assert rec.molar_mass == 0.032042
    assert (rec.association.scheme, rec.association.kappa_AB, rec.association.epsilon_AB) == ("2B", 0.035176, 2899.5)
    assert rec.doi == "10.1021/ie010954d" and "Associating Systems" in rec.source


# --- pure fluids --------------------------------------------------------------------------


def by_hand(cls, params, *setters):
    fluid = cls(*params)
    for setter, *args in setters:
        getattr(fluid, setter)(*args)
    return fluid


def same_fluid(built, expected):
    assert type(built) is type(expected) and repr(built) == repr(expected)
    for fluid in (built, expected):
        fluid.tp_flash(298.15, 0.1e6)
    assert built.rho() == expected.rho() and built.cp_res() == expected.cp_res()


GLY = (1.0, 1.0, 1.0)


@pytest.mark.parametrize("name, parameter_set, cls, params, setters", [
    ("sulfur dioxide", None, PcSaftPure, (2.8611, 2.6826, 205.35), []),
    ("methanol", None, PcSaftPure, (1.5255, 3.23, 188.9), [("set_2B_assoc_term", 0.035176, 2899.5)]),
    ("acetone", None, PcSaftPure, (2.7447, 3.2742, 232.99), [("set_DD_polar_term", 2.88)]),
    ("carbon dioxide", None, PcSaftPure, (1.5131, 3.1869, 163.33), [("set_QQ_polar_term", 4.4)]),
    ("carbon dioxide", "gross2005_fit", PcSaftPure, (1.6298, 3.0867, 163.34), [("set_QQ_polar_term", 3.9546)]),
    ("carbon dioxide", "gross2001", PcSaftPure, (2.0729, 2.7852, 169.21), []),
    ("water", None, PcSaftGlyPure, (1.0656, 3.0007, 366.51), [("set_2B_assoc_term", 0.034868, 2500.7, *GLY)]),
    ("acetone", None, PcSaftGlyPure, (2.7447, 3.2742, 232.99), [("set_DD_polar_term", 2.88)]),
    ("benzene", None, PcSaftGlyPure, (2.2463, 3.7852, 296.24), [("set_QQ_polar_term", 5.5907)]),
    ("ethanol", None, PcSaftYglPure, (2.3827, 3.1771, 198.24), [("set_ygl_assoc_term", 0.032384, 2653.4, 0.0)]),
    ("hexane", None, PcSaftYglPure, (3.0576, 3.7983, 236.77), []),
])
def test_pure_switches_on_every_term_of_the_record(name, parameter_set, cls, params, setters):
    same_fluid(qp.pure(name, parameter_set, cls), by_hand(cls, params, *setters))


@pytest.mark.parametrize("name", ["methanol", "acetone", "carbon dioxide", "propane"])
def test_the_three_pure_classes_agree_where_they_share_the_model(name):
    reference = qp.pure(name)
    reference.tp_flash(250.0, 2e6)
    classes = [PcSaftGlyPure] + ([] if qp.record(name).dipole or qp.record(name).quadrupole else [PcSaftYglPure])
    for cls in classes:
        fluid = qp.pure(name, cls=cls)
        fluid.tp_flash(250.0, 2e6)
        assert fluid.rho() == pytest.approx(reference.rho(), rel=1e-13)


def test_pure_accepts_a_changed_record():
    rec = dataclasses.replace(qp.record("methanol"), epsilon_k=190.0)
    assert repr(qp.pure(rec)) == (
        "PcSaftPure(m=1.5255, sigma=3.23, epsilon=190) with 2B association (kappa_AB=0.035176, epsilon_AB=2899.5)"
    )
    with pytest.raises(ValueError, match="not with a record"):
        qp.pure(rec, "gross2002")


@pytest.mark.parametrize("call, error, message", [
    (lambda: qp.pure("acetone", cls=PcSaftYglPure), ValueError,
     "PcSaftYglPure has no polar term, and acetone (gross2006) has a dipole of 2.88 D"),
    (lambda: qp.pure("CO2", cls=PcSaftYglPure), ValueError, "has a quadrupole of 4.4 D·Å"),
    (lambda: qp.pure(dataclasses.replace(qp.record("water"), association=qp.Association("4C", 0.03, 2500.0)),
                     cls=PcSaftYglPure), ValueError, "PcSaftYglPure has no 4C association scheme"),
    (lambda: qp.pure(dataclasses.replace(qp.record("acetone"), quadrupole=1.0)), ValueError,
     "has a dipole and a quadrupole"),
    (lambda: qp.pure("methane", cls=PcSaftMix2), TypeError, "cls must be PcSaftPure, PcSaftGlyPure or PcSaftYglPure"),
    (lambda: qp.pure("methanal"), KeyError, "closest: methanol"),
    (lambda: qp.pure(42), TypeError, "a substance is named by a str, not int"),
    (lambda: qp.pure(dataclasses.replace(qp.record("methanol"), association="2B")), TypeError,
     "the association of a Record is an Association or None, not str"),
])
def test_pure_errors(call, error, message):
    with pytest.raises(error, match=re.escape(message)):
        call()


# --- mixtures -----------------------------------------------------------------------------


def same_mixture(built, expected):
    assert type(built) is type(expected) and repr(built) == repr(expected)
    for mix in (built, expected):
        mix.tp_flash(300.0, 1e6)
    assert (built.rho(), built.h_res()) == (expected.rho(), expected.h_res())
    for mix in (built, expected):
        mix.td_unchecked(300.0, 15000.0)
    assert (built.p(), built.s_res()) == (expected.p(), expected.s_res())


@pytest.mark.parametrize("cls", RICH_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("names, parameter_sets, system", [
    (["CO2", "methanol"], None, CO2QQ_METHANOL),
    (["CO2", "methanol"], ["gross2001", None], CO2_METHANOL),
    (["methanol", "CO2"], ["gross2002", "gross2001"], METHANOL_CO2),
    (["acetone", "methanol"], None, ACETONE_METHANOL),
    (["chlorine", "benzene"], ["gross2005_fit", "gross2005_fit"], CHLORINE_BENZENE),
    (["butanone", "propanal"], None, BUTANONE_PROPANAL),
    (["carbon dioxide", "acetone"], None, CO2_ACETONE),
    (["methane", "ethane"], None, METHANE_ETHANE),
], ids=lambda v: v.name if hasattr(v, "name") else None)
def test_mixture_switches_on_both_components_terms(cls, names, parameter_sets, system):
    same_mixture(qp.mixture(names, [0.5, 0.5], parameter_sets=parameter_sets, cls=cls), system.build(cls))


def test_simplified_mixture_of_plain_components():
    same_mixture(qp.mixture(["methane", "ethane"], [0.5, 0.5], cls=SPcSaftMix2), METHANE_ETHANE.build(SPcSaftMix2))


@pytest.mark.parametrize("names, kij, parameter_sets, expected_m, expected_kij", [
    # A published kij comes with the records it was fitted with: benzene without its
    # quadrupole here, although pure("benzene") is the quadrupolar record.
    (["1-propanol", "benzene"], None, None, [2.9997, 2.4653], 0.02),
    (["benzene", "1-propanol"], None, None, [2.4653, 2.9997], 0.02),
    (["ethanol", "n-butane"], None, None, [2.3827, 2.3316], 0.028),
    (["ethanol", "butane"], 0.05, None, [2.3827, 2.3316], 0.05),
    # Asking for other records leaves the published kij out.
    (["1-propanol", "benzene"], None, [None, "gross2005_fit"], [2.9997, 2.2463], 0.0),
    (["1-propanol", "benzene"], None, [None, "gross2001"], [2.9997, 2.4653], 0.02),
    (["methanol", "hexane"], None, None, [1.5255, 3.0576], 0.0),
])
def test_mixture_kij(names, kij, parameter_sets, expected_m, expected_kij):
    mix = qp.mixture(names, [0.3, 0.7], kij, parameter_sets)
    assert f"m={expected_m}" in repr(mix)
    assert f"kij={expected_kij:g})" in repr(mix)
    if kij is None:
        assert qp.kij(names, parameter_sets) == expected_kij


def test_mixture_association_lands_on_the_associating_component():
    assert "2B association of component 1 " in repr(qp.mixture(["ethanol", "butane"], [0.5, 0.5]))
    assert "2B association of component 2 " in repr(qp.mixture(["butane", "ethanol"], [0.5, 0.5]))


@pytest.mark.parametrize("call, error, message", [
    (lambda: qp.mixture(["methanol", "water"], [0.5, 0.5]), ValueError,
     "quorvanel mixtures carry association on one component: methanol (gross2002) and water (gross2002) both"),
    # A published pair of two associating components cannot be built either.
    (lambda: qp.mixture(["methanol", "1-octanol"], [0.5, 0.5]), ValueError,
     "quorvanel mixtures carry association on one component"),
    (lambda: qp.mixture(["methanol", "methane"], [0.5, 0.5], cls=SPcSaftMix2), ValueError,
     "SPcSaftMix2 has no association term, and methanol (gross2002) associates (2B)"),
    (lambda: qp.mixture(["methane", "acetone"], [0.5, 0.5], cls=SPcSaftMix2), ValueError,
     "SPcSaftMix2 has no polar term, and acetone (gross2006) has a dipole of 2.88 D"),
    (lambda: qp.mixture(["methane", "CO2"], [0.5, 0.5], cls=SPcSaftMix2), ValueError,
     "SPcSaftMix2 has no polar term, and carbon dioxide (gross2005_literature) has a quadrupole of 4.4 D·Å"),
    (lambda: qp.mixture("methane", [0.5, 0.5]), ValueError, "names must be a sequence of two entries"),
    (lambda: qp.mixture(["methane", "ethane", "propane"], [0.5, 0.5]), ValueError, "names must be"),
    (lambda: qp.mixture(["methane", "ethane"], [0.5, 0.5], parameter_sets=["gross2001"]), ValueError,
     "parameter_sets must be"),
    (lambda: qp.mixture(["methane", 7], [0.5, 0.5]), TypeError, "a component is a name or a Record, not int"),
    (lambda: qp.mixture(["methane", "ethane"], [0.5, 0.5, 0.0]), ValueError, "expected a sequence of length 2"),
    (lambda: qp.mixture(["methane", "ethane"], [0.5, 0.5], cls=PcSaftPure), TypeError, "cls must be PcSaftMix2"),
    (lambda: qp.mixture(["methane", "ethane"], [0.5, 0.5], parameter_sets=[None, "gross2006"]), KeyError,
     "ethane has no record in gross2006"),
    (lambda: qp.mixture(["methane", "etane"], [0.5, 0.5]), KeyError, "closest: ethane"),
    (lambda: qp.mixture([dataclasses.replace(qp.record("ethanol"), association=("2B", 0.03, 2653.4)), "butane"],
                        [0.5, 0.5]), TypeError, "the association of a Record is an Association or None, not tuple"),
])
def test_mixture_errors(call, error, message):
    with pytest.raises(error, match=re.escape(message)):
        call()
