"""LP files that name one thing twice (a variable in a row or the objective, a
bound, a type section, both objective sections) or carry text the reader
passes over: the model read is the one the format defines, and every place
where the file may have meant something else is named in the log."""
import math

import pytest

from conftest import tarvos_logged
from palvex.zelkor_engine import tarvos as T

INF = math.inf
OK, ERROR = T.TarvosStatus.kOk, T.TarvosStatus.kError
K = T.TarvosVarType


def read_lp(tmp_path, text):
    """(status, lp, warning and error lines of the log) of reading the text as an LP file."""
    path = tmp_path / "model.lp"
    path.write_text(text)
    status, s, lines = tarvos_logged(tmp_path, lambda s: s.readModel(str(path)))
    return status, s.getLp(), lines


def model(objective, rows="r: x >= 1\n", rest=""):
    return "minimize\n obj: " + objective + "\nsubject to\n " + rows + rest + "end\n"


BOUNDS_TWICE = "LP file: the bounds section gives variable x a second upper bound: 6 replaces 4"
# id, text, (cost, lower, upper, integrality) of the model read, the warnings expected (in order)
CASES = [
    ("objective-term-twice", model("2 x + 3 x"), ([3.0], [0.0], [INF], []),
     ["LP file: the objective names variable x more than once: its cost is the last coefficient, 3"]),
    ("objective-term-twice-same", model("2 x + y + 2 x", "r: x + y >= 1\n"), ([2.0, 1.0], [0.0, 0.0], [INF, INF], []),
     []),
    ("upper-bound-twice", model("x", rest="bounds\n x <= 4\n x <= 6\n"), ([1.0], [0.0], [6.0], []),
     [BOUNDS_TWICE]),
    ("bound-pair-then-upper", model("x", rest="bounds\n -1 <= x <= 4\n x <= 6\n"), ([1.0], [-1.0], [6.0], []),
     [BOUNDS_TWICE]),
    ("equal-then-lower", model("x", rest="bounds\n x = 4\n x >= 2\n"), ([1.0], [2.0], [4.0], []),
     ["LP file: the bounds section gives variable x a second lower bound: 2 replaces 4"]),
    ("free-then-upper", model("x", rest="bounds\n x free\n x <= 3\n"), ([1.0], [-INF], [3.0], []),
     ["LP file: the bounds section gives variable x a second upper bound: 3 replaces inf"]),
    ("same-bound-twice", model("x", rest="bounds\n x <= 4\n 4 >= x\n"), ([1.0], [0.0], [4.0], []), []),
    ("both-sides-once", model("x", rest="bounds\n x <= 4\n x >= 1\n"), ([1.0], [1.0], [4.0], []), []),
    ("binary-and-semi", model("x", rest="binary\n x\nsemi-continuous\n x\n"),
     ([1.0], [0.0], [1.0], [K.kSemiContinuous]),
     ["LP file: variable x is binary and semi-continuous: it is read as semi-continuous, not integer"]),
    ("general-and-semi", model("x", rest="bounds\n x <= 8\ngeneral\n x\nsemi\n x\n"),
     ([1.0], [0.0], [8.0], [K.kSemiInteger]), []),
    ("general-and-binary", model("x", rest="general\n x\nbinary\n x\n"), ([1.0], [0.0], [1.0], [K.kInteger]), []),
    ("binary-with-wider-bound", model("x", rest="bounds\n x <= 5\nbinary\n x\n"), ([1.0], [0.0], [5.0], [K.kInteger]),
     ["LP file: binary variable x keeps its bounds [0, 5], so it is an integer variable that is not binary"]),
    ("binary-fixed-at-one", model("x", rest="bounds\n x = 1\nbinary\n x\n"), ([1.0], [1.0], [1.0], [K.kInteger]), []),
    ("min-and-max", "minimize\n obj: x\nmaximize\n obj: -2 x\nsubject to\n r: x >= 1\nend\n",
     ([1.0], [0.0], [INF], []),
     ["LP file has both a minimize and a maximize section: the maximize section is ignored"]),
    ("text-before-first-section", "x + y >= 4\n" + model("x"), ([1.0], [0.0], [INF], []),
     ["LP file: the text before the first section keyword is ignored"]),
]


@pytest.mark.parametrize("text, want, warnings", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_repeated_items_read_as_the_format_defines_them_and_are_named(tmp_path, text, want, warnings):
    status, lp, logged = read_lp(tmp_path, text)
    assert status == OK
    assert (list(lp.col_cost_), list(lp.col_lower_), list(lp.col_upper_), list(lp.integrality_)) == want
    assert logged == ["WARNING: " + w for w in warnings]


@pytest.mark.parametrize("rows, entries", [
    ("r: 2 x + 4 x + y >= 1\n", [("r", "x")]),
    ("r: x + y + x + y + x >= 1\n", [("r", "x"), ("r", "y")]),
    ("a: x + y >= 1\n x + 3 y - y <= 4\n", [("Tarvos_R1", "y")]),
])
def test_a_variable_twice_in_a_row_gives_two_entries_that_the_model_check_refuses(tmp_path, rows, entries):
    status, lp, logged = read_lp(tmp_path, model("x + y", rows))
    assert status == ERROR and lp.num_col_ == 0
    named = ["WARNING: LP file: row %s names variable %s more than once" % e for e in entries]
    assert logged[:len(named)] == named
    assert any("is duplicate index" in line for line in logged[len(named):])


def test_a_zero_second_term_in_a_row_leaves_one_entry(tmp_path):
    status, lp, logged = read_lp(tmp_path, model("x", "r: 2 x + 0 x >= 1\n"))
    assert status == OK and list(lp.a_matrix_.value_) == [2.0]
    assert logged == ["WARNING: LP file: row r names variable x more than once"]
