"""Molecules written as SMILES, compared as graphs.

A SMILES string is read into the graph of its heavy atoms, each labelled with its element, its
isotope and its number of hydrogens (implicit, written in brackets, or written as [H] atoms),
together with the molecule's net charge. Two strings name the same molecule when their graphs
are isomorphic. Bond orders and the placement of charges are left out of the comparison: for
a closed-shell molecule they follow from the skeleton and the hydrogen counts, up to the
choice among its resonance forms, so the Kekulé and the aromatic forms of benzene agree, and
so do "CS(C)=O" and "C[S+](C)[O-]". Stereochemistry is read and ignored.

The reader covers the usual subset of OpenSMILES for small molecules: the organic-subset
atoms with their default valences, bracket atoms (isotope, element, chirality, hydrogen
count, charge, atom class), bonds - = # $ : / \\, branches, ring closures (digits and %nn),
and '.' between unconnected parts. Anything else is refused with a SmilesError that says
where and why.
"""

from __future__ import annotations

import re
from collections import Counter
from collections.abc import Callable
from dataclasses import dataclass, field

_ELEMENTS = frozenset(
    """H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As
    Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd
    Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am
    Cm Bk Cf Es Fm Md No Lr""".split()
)
# Default valences of the atoms that may be written without brackets; the implicit hydrogens
# fill the bonds up to the smallest valence that holds them.
_ORGANIC_VALENCES = {
    "B": (3,), "C": (4,), "N": (3, 5), "O": (2,), "P": (3, 5), "S": (2, 4, 6),
    "F": (1,), "Cl": (1,), "Br": (1,), "I": (1,),
}
_AROMATIC = {"b": "B", "c": "C", "n": "N", "o": "O", "p": "P", "s": "S"}
_BRACKET_AROMATIC = {**_AROMATIC, "se": "Se", "as": "As"}
_BOND_ORDERS = {"-": 1, "=": 2, "#": 3, "$": 4, ":": 1, "/": 1, "\\": 1}
_BRACKET = re.compile(
    r"\[(?P<isotope>\d+)?(?P<symbol>[A-Z][a-z]?|se|as|[bcnops])"
    r"(?P<chiral>@(?:@|TH[12]|AL[12]|SP[123]|TB\d{1,2}|OH\d{1,2})?)?"
    r"(?P<hydrogens>H\d?)?(?P<charge>\+\+?|--?|[+-]\d{1,2})?(?::\d+)?\]"
)


class SmilesError(ValueError):
    """A SMILES string this reader cannot read."""


@dataclass(frozen=True)
class Molecule:
    """Heavy atoms labelled (element, isotope, hydrogens), their neighbours, the net charge."""

    labels: tuple[tuple[str, int, int], ...]
    neighbours: tuple[frozenset[int], ...]
    charge: int

    def invariant(self) -> tuple[object, ...]:
        """Equal for isomorphic molecules: the net charge and the multiset of atom colours
        after refining each atom's label by its neighbours' as many times as there are atoms."""
        colours = _refined_colours(self)
        return (self.charge, tuple(sorted(Counter(colours).items())))

    def same_as(self, other: Molecule) -> bool:
        """Whether the two graphs are isomorphic with matching labels."""
        if self.invariant() != other.invariant():
            return False
        return _isomorphic(self, other)


@dataclass
class _Atom:
    element: str
    isotope: int
    hydrogens: int  # written in brackets; for organic-subset atoms filled in later
    charge: int
    aromatic: bool
    bracket: bool
    bond_orders: int = 0
    neighbours: set[int] = field(default_factory=set)


def parse(smiles: str) -> Molecule:
    """The molecule a SMILES string describes; SmilesError if it cannot be read."""
    if not isinstance(smiles, str):
        raise TypeError(f"a SMILES is a str, not {type(smiles).__name__}")
    text = smiles.strip()
    if not text:
        raise SmilesError("empty SMILES")
    atoms: list[_Atom] = []
    bonds: dict[tuple[int, int], int] = {}
    branches: list[int] = []
    rings: dict[int, tuple[int, str | None]] = {}
    previous: int | None = None
    bond: str | None = None
    position = 0

    def fail(message: str) -> SmilesError:
        where = "at the end" if position >= len(text) else f"at position {position + 1}"
        return SmilesError(f"cannot read SMILES {smiles!r} {where}: {message}")

    def connect(a: int, b: int, symbol: str | None) -> None:
        if a == b or (min(a, b), max(a, b)) in bonds:
            raise fail("an atom bonded to itself or twice to the same atom")
        if symbol is None:
            order = 1
        else:
            order = _BOND_ORDERS[symbol]
        bonds[min(a, b), max(a, b)] = order
        for i in (a, b):
            atoms[i].bond_orders += order

    while position < len(text):
        char = text[position]
        if char in _BOND_ORDERS:
            if bond is not None or previous is None:
                raise fail(f"bond {char!r} without an atom before it or followed by another bond")
            bond = char
            position += 1
            continue
        if char == "(":
            if previous is None or bond is not None:
                raise fail("a branch must follow an atom")
            branches.append(previous)
            position += 1
            continue
        if char == ")":
            if not branches or bond is not None:
                raise fail("unbalanced ')' or a bond before it")
            previous = branches.pop()
            position += 1
            continue
        if char == ".":
            if previous is None or bond is not None:
                raise fail("'.' must stand between two atoms")
            previous = None
            position += 1
            continue
        if char.isdigit() or char == "%":
            if previous is None:
                raise fail("a ring bond must follow an atom")
            if char == "%":
                digits = text[position + 1 : position + 3]
                if len(digits) != 2 or not digits.isdigit():
                    raise fail("'%' must be followed by two digits")
                number, width = int(digits), 3
            else:
                number, width = int(char), 1
            if number in rings:
                other, other_bond = rings.pop(number)
                if bond is not None and other_bond is not None and bond != other_bond:
                    raise fail(f"ring bond {number} is written with two different bonds")
                connect(previous, other, bond or other_bond)
            else:
                rings[number] = (previous, bond)
            bond = None
            position += width
            continue
        atom, width = _read_atom(text, position, fail)
        atoms.append(atom)
        index = len(atoms) - 1
        if previous is not None:
            symbol = bond
            if symbol is None and atom.aromatic and atoms[previous].aromatic:
                symbol = ":"
            connect(previous, index, symbol)
        elif bond is not None:
            raise fail("a bond after '.'")
        previous, bond = index, None
        position += width
    if bond is not None:
        raise fail("the SMILES ends with a bond")
    if branches:
        raise fail("a branch '(' is not closed")
    if rings:
        raise fail(f"ring bond {min(rings)} is not closed")
    return _molecule(smiles, atoms, bonds)


def _read_atom(text: str, position: int, fail: Callable[[str], SmilesError]) -> tuple[_Atom, int]:
    if text[position] == "[":
        match = _BRACKET.match(text, position)
        if match is None:
            raise fail("a bracket atom this reader does not know")
        symbol = match["symbol"]
        aromatic = symbol in _BRACKET_AROMATIC
        element = _BRACKET_AROMATIC.get(symbol, symbol)
        if element not in _ELEMENTS:
            raise fail(f"no element {symbol!r}")
        hydrogens = match["hydrogens"]
        charge_text = match["charge"] or ""
        if charge_text in ("++", "--"):
            charge = 2 if charge_text == "++" else -2
        elif charge_text in ("+", "-"):
            charge = 1 if charge_text == "+" else -1
        else:
            charge = int(charge_text) if charge_text else 0
        atom = _Atom(
            element=element,
            isotope=int(match["isotope"] or 0),
            hydrogens=(int(hydrogens[1:] or 1) if hydrogens else 0),
            charge=charge,
            aromatic=aromatic,
            bracket=True,
        )
        return atom, match.end() - position
    two = text[position : position + 2]
    if two in ("Cl", "Br"):
        return _Atom(two, 0, 0, 0, False, False), 2
    one = text[position]
    if one in _ORGANIC_VALENCES:
        return _Atom(one, 0, 0, 0, False, False), 1
    if one in _AROMATIC:
        return _Atom(_AROMATIC[one], 0, 0, 0, True, False), 1
    raise fail(f"{one!r} is not an atom, a bond, a branch or a ring bond")


def _molecule(smiles: str, atoms: list[_Atom], bonds: dict[tuple[int, int], int]) -> Molecule:
    for a, b in bonds:
        atoms[a].neighbours.add(b)
        atoms[b].neighbours.add(a)
    for atom in atoms:
        if atom.aromatic and sum(atoms[n].aromatic for n in atom.neighbours) < 2:
            raise SmilesError(f"cannot read SMILES {smiles!r}: an aromatic atom outside an aromatic ring")
        if not atom.bracket:
            # An aromatic atom gives one more electron to the ring than its written bonds show.
            used = atom.bond_orders + (1 if atom.aromatic else 0)
            valences = _ORGANIC_VALENCES[atom.element]
            if atom.aromatic:
                valences = valences[:1]
            atom.hydrogens = next((v - used for v in valences if v >= used), 0)
    # [H] atoms bonded to one heavy atom count as that atom's hydrogens.
    folded = [
        i
        for i, atom in enumerate(atoms)
        if atom.element == "H" and atom.isotope == 0 and atom.charge == 0 and atom.hydrogens == 0
        and len(atom.neighbours) == 1 and atoms[min(atom.neighbours)].element != "H"
    ]
    for i in folded:
        atoms[min(atoms[i].neighbours)].hydrogens += 1
    keep = [i for i in range(len(atoms)) if i not in set(folded)]
    new_index = {old: new for new, old in enumerate(keep)}
    return Molecule(
        labels=tuple((atoms[i].element, atoms[i].isotope, atoms[i].hydrogens) for i in keep),
        neighbours=tuple(
            frozenset(new_index[n] for n in atoms[i].neighbours if n in new_index) for i in keep
        ),
        charge=sum(atom.charge for atom in atoms),
    )


def _refined_colours(molecule: Molecule) -> list[object]:
    colours: list[object] = list(molecule.labels)
    for _ in range(len(colours)):
        refined: list[object] = [
            (colours[i], tuple(sorted(map(repr, (colours[n] for n in molecule.neighbours[i])))))
            for i in range(len(colours))
        ]
        # Keep the colours small: name each by its rank among this round's distinct ones.
        ranks = {c: r for r, c in enumerate(sorted(set(map(repr, refined))))}
        new = [(molecule.labels[i], ranks[repr(refined[i])]) for i in range(len(colours))]
        if len(set(map(repr, new))) == len(set(map(repr, colours))):
            break
        colours = list(new)
    return [repr(c) for c in colours]


def _isomorphic(a: Molecule, b: Molecule) -> bool:
    """Backtracking over atoms of equal refined colour, checking every bond as it goes."""
    if len(a.labels) != len(b.labels):
        return False
    colours_a, colours_b = _refined_colours(a), _refined_colours(b)
    order = sorted(range(len(a.labels)), key=lambda i: (-len(a.neighbours[i]), colours_a[i]))
    mapping: dict[int, int] = {}
    used: set[int] = set()

    def extend(k: int) -> bool:
        if k == len(order):
            return True
        i = order[k]
        for j in range(len(b.labels)):
            if j in used or colours_b[j] != colours_a[i] or len(b.neighbours[j]) != len(a.neighbours[i]):
                continue
            if all((mapping[n] in b.neighbours[j]) for n in a.neighbours[i] if n in mapping) and all(
                (m in a.neighbours[i]) for m in (mapping_inv.get(n) for n in b.neighbours[j]) if m is not None
            ):
                mapping[i] = j
                mapping_inv[j] = i
                used.add(j)
                if extend(k + 1):
                    return True
                del mapping[i]
                del mapping_inv[j]
                used.discard(j)
        return False

    mapping_inv: dict[int, int] = {}
    return extend(0)
