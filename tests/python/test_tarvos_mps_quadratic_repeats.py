"""MPS files whose quadratic objective gives the same entry twice (the same two
columns, in the same order, with nonzero values): each is an entry of its own,
so the model's Hessian check refuses the file; the log names each repeated
term in the file's own column names before the check's duplicate-entry line.
A repeat with the value 0 is no entry: the file is read and nothing is named."""
import pytest

from conftest import tarvos_logged
from palvex.zelkor_engine import tarvos as T

OK, WARNING, ERROR = T.TarvosStatus.kOk, T.TarvosStatus.kWarning, T.TarvosStatus.kError

HEAD = """NAME test
ROWS
 N obj
 G r
COLUMNS
 x obj 1 r 1
 y obj 1 r 1
RHS
 rhs r 1
"""


def free_text(section):
    return HEAD + section + "ENDATA\n"


def fixed_line(n1, n2, v):
    return ("    " + n1.ljust(8) + "  " + n2.ljust(8) + "  " + str(v).rjust(12)).rstrip()


def fixed_text(entries):
    lines = ["NAME          TEST", "ROWS", " N  obj", " G  r", "COLUMNS",
             fixed_line("x", "obj", 1), fixed_line("x", "r", 1), fixed_line("y", "obj", 1), fixed_line("y", "r", 1),
             "RHS", fixed_line("rhs", "r", 1), "QUADOBJ"]
    lines += [fixed_line(a, b, v) for a, b, v in entries]
    return "\n".join(lines + ["ENDATA"]) + "\n"


def read_mps(tmp_path, text, free=True):
    path = tmp_path / "model.mps"
    path.write_text(text)

    def act(s):
        s.setOptionValue("mps_parser_type_free", free)
        return s.readModel(str(path))

    return tarvos_logged(tmp_path, act)


def named(*terms):
    return ["WARNING: MPS file: the quadratic objective names the term %s more than once" % t for t in terms]


# id, file text, parser, the terms named (in the order met)
REFUSED = [
    ("quadobj-square-twice", free_text("QUADOBJ\n x x 2\n x y 1\n x x 3\n"), True, ["x^2"]),
    ("quadobj-product-twice", free_text("QUADOBJ\n x x 2\n x y 1\n y y 2\n x y 4\n"), True, ["x * y"]),
    ("quadobj-two-pairs-on-one-line", free_text("QUADOBJ\n x x 2 y 1\n x y 5\n y y 2\n"), True, ["x * y"]),
    ("quadobj-two-terms-each-repeated", free_text("QUADOBJ\n y y 1\n x y 1\n y y 1\n x y 2\n y y 3\n"), True,
     ["y^2", "x * y"]),
    ("qmatrix-product-twice", free_text("QMATRIX\n x x 2\n x y 1\n y x 1\n x y 1\n y y 2\n"), True, ["x * y"]),
    ("qsection-objective-square-twice", free_text("QSECTION obj\n x x 2\n y y 1\n x x 2\n"), True, ["x^2"]),
    ("fixed-square-twice", fixed_text([("x", "x", 2), ("x", "x", 1), ("y", "y", 2)]), False, ["x^2"]),
    ("fixed-product-twice", fixed_text([("x", "x", 2), ("x", "y", 1), ("x", "y", 3), ("y", "y", 2)]), False,
     ["x * y"]),
]


@pytest.mark.parametrize("text, free, terms", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_an_entry_given_twice_is_refused_and_named(tmp_path, text, free, terms):
    status, s, lines = read_mps(tmp_path, text, free)
    assert status == ERROR
    mine = [l for l in lines if "names the term" in l]
    assert mine == named(*terms)
    after = lines[lines.index(mine[-1]) + 1:]
    assert after and "Hessian matrix packed vector" in after[0] and "is duplicate index" in after[0]
    assert s.getLp().num_col_ == 0


def hessian_entries(s):
    h = s.getModel().hessian_
    entries = {}
    for j in range(h.dim_):
        for k in range(h.start_[j], h.start_[j + 1]):
            if h.value_[k] != 0:
                entries[(h.index_[k], j)] = h.value_[k]
    return entries


# an entry whose repeat has the value 0 is given once: the file is read, nothing is named
ACCEPTED = [
    ("quadobj-zero-repeat", free_text("QUADOBJ\n x x 4\n x x 0\n"), True, {(0, 0): 4.0}),
    ("qmatrix-zero-repeat", free_text("QMATRIX\n x x 2\n x y 3\n y x 3\n x y 0\n y y 2\n"), True,
     {(0, 0): 2.0, (1, 0): 3.0, (1, 1): 2.0}),
    ("fixed-zero-repeat", fixed_text([("x", "x", 2), ("x", "y", 3), ("x", "y", 0), ("y", "y", 2)]), False,
     {(0, 0): 2.0, (1, 0): 3.0, (1, 1): 2.0}),
]


@pytest.mark.parametrize("text, free, hessian", [c[1:] for c in ACCEPTED], ids=[c[0] for c in ACCEPTED])
def test_an_entry_with_a_zero_repeat_is_read(tmp_path, text, free, hessian):
    status, s, lines = read_mps(tmp_path, text, free)
    assert status in (OK, WARNING)
    assert not [l for l in lines if "names the term" in l or l.startswith("ERROR:")]
    assert hessian_entries(s) == hessian
