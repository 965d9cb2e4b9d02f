"""Malformed LP model files.

- LINR's MPS reader reads at most two (row, value) pairs on a COLUMNS, RHS
  or RANGES line and left the rest out without a word: "x obj 1 c1 1 c2 1"
  lost the entry in c2, and the LP was answered for a model the file does
  not state. The rest is still not read, but a warning names it.
- LINR loaded an objective coefficient beyond the double range (or an
  infinite one) and answered "optimal" with the objective value NaN. Such a
  model is now refused (101) with the column named, as a non-finite matrix
  entry already was.
- LINR's LP reader took a sign that follows a sign as the start of a term:
  "--1 x" became -1 times a variable named "-1 x" (and "x +- y" a variable
  "- y"), so a bounded LP came back unbounded. Such a term is now empty, and
  an empty term fails the read, with the message for a sign without a term.
"""
import re

import pytest

import palvex.zelkor_engine as ze
from test_linr_inputs_audit import run_linr

ROWS = "NAME T\nROWS\n N obj\n G c1\n G c2\n"
MPS = "NAME T\nROWS\n N obj\n G c1\nCOLUMNS\n x obj {c} c1 1\n y obj 1 c1 1\nRHS\n rhs c1 1\nENDATA\n"
LP = "minimize\n obj: {c} x + y\nsubject to\n c1: x + y >= 1\nend\n"


@pytest.mark.parametrize("ext, text", [("mps", MPS), ("lp", LP)], ids=["mps", "lp"])
@pytest.mark.parametrize("c, expected", [("1e400", None), ("-1e400", None), ("2", 1.0), ("0.5", 0.5)])
def test_linr_refuses_an_objective_coefficient_beyond_the_double_range(tmp_path, ext, text, c, expected):
    path = tmp_path / ("model." + ext)
    path.write_text(text.format(c=c))
    status, log = run_linr(tmp_path / "run", path)
    if expected is None:
        assert status == int(ze.result_status.error)
        assert re.search(r"Objective coefficient of column <x> in the LP storage is not a finite number \([+-]inf\)",
                         log)
        return
    # min c x + y with x + y >= 1: min(c, 1)
    assert status == int(ze.result_status.sat)
    value = float(re.findall(r"LINR objective value = (\S+)", log)[-1])
    assert value == pytest.approx(expected)


LINR_PAIRS = {
    "COLUMNS": (ROWS + "COLUMNS\n x obj 1 c1 1 c2 1\nRHS\n rhs c1 1 c2 1\nENDATA\n", "<c2 1>"),
    "RHS": (ROWS + "COLUMNS\n x obj 1 c1 1\n x c2 1\nRHS\n rhs c1 1 c2 1 c1 5\nENDATA\n", "<c1 5>"),
    "RANGES": (ROWS + "COLUMNS\n x obj 1 c1 1\n x c2 1\nRHS\n rhs c1 1 c2 1\nRANGES\n rng c1 2 c2 3 c1 4\nENDATA\n",
               "<c1 4>"),
    "none": (ROWS + "COLUMNS\n x obj 1 c1 1\n x c2 1\nRHS\n rhs c1 1 c2 1\nENDATA\n", None),
}


@pytest.mark.parametrize("section", LINR_PAIRS)
def test_linr_names_the_words_after_two_pairs(tmp_path, section):
    text, rest = LINR_PAIRS[section]
    path = tmp_path / "m.mps"
    path.write_text(text)
    _, log = run_linr(tmp_path / "run", path)
    if rest is None:
        assert "at most two pairs" not in log
    else:
        assert ("A line of the %s section holds at most two pairs: %s after the second pair is not read."
                % (section, rest)) in log


@pytest.mark.parametrize("text, expected", [
    ("minimize\n obj: --1 x + y\nsubject to\n c1: x + y >= 1\nbounds\n x <= 4\nend\n", None),
    ("minimize\n obj: 2 x + y\nsubject to\n c1: x +- y >= 1\nend\n", None),
    ("minimize\n obj: 2 x - y\nsubject to\n c1: x - y >= -1\n c2: y <= 3\nend\n", -1.0),
], ids=["two signs in the objective", "two signs in a constraint", "one sign each"])
def test_linr_refuses_two_signs_in_a_row(tmp_path, text, expected):
    # The second sign started the term: "--1 x" became -1 times a variable named "-1 x",
    # which made a bounded LP unbounded.
    path = tmp_path / "model.lp"
    path.write_text(text)
    status, log = run_linr(tmp_path / "run", path)
    if expected is None:
        assert status == int(ze.result_status.error)
        assert "CPLEX_LP format: a sign without a term in <" in log
        return
    # min 2x - y over x - y >= -1, y <= 3, x, y >= 0: x = 0, y = 1
    assert status == int(ze.result_status.sat)
    assert float(re.findall(r"LINR objective value = (\S+)", log)[-1]) == pytest.approx(expected)
