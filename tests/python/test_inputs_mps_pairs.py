"""Words after the pairs of an MPS data line, at both MPS readers.

A COLUMNS or RHS line holds at most two (row, value) pairs, a quadratic
section's line a column and two (column, value) pairs, a BOUNDS line one
bound. Tarvos's free-format reader read up to there and left the rest out
without a word: "x obj 1 c1 1 c2 1" lost the entry in c2, and the model was
solved as another one than the file states. LINR's reader names such words in
a warning; Tarvos's reader now does the same (and the read ends in a
warning), and a RANGES line with more than two pairs stays an error there.
LINR's reader read the words after a bound's value, and a missing value of
a bound that needs one (read as 0), without a word; both are named now.
"""
import pytest

import palvex.zelkor_engine as ze
from palvex.zelkor_engine import tarvos as T
from test_linr_inputs_audit import run_linr

ROWS = "NAME T\nROWS\n N obj\n G c1\n G c2\n"
COLS = "COLUMNS\n x obj 1 c1 1\n x c2 1\n"
RHS = "RHS\n rhs c1 1 c2 1\n"

# section: (file, the rest the warning names, or None when the file is clean)
CASES = {
    "COLUMNS": (ROWS + "COLUMNS\n x obj 1 c1 1 c2 1\n" + RHS + "ENDATA\n", "c2 1"),
    "RHS": (ROWS + COLS + "RHS\n rhs c1 1 c2 1 c1 5\nENDATA\n", "c1 5"),
    "RHS without set name": (ROWS + COLS + "RHS\n c1 1 c2 1 c1 5\nENDATA\n", "c1 5"),
    "BOUNDS": (ROWS + COLS + RHS + "BOUNDS\n UP bnd x 4 x 5\nENDATA\n", "x 5"),
    "QUADOBJ": (ROWS + COLS + RHS + "QUADOBJ\n x x 2 y 3 y 4\nENDATA\n", "y 4"),
    "QMATRIX": (ROWS + COLS + RHS + "QMATRIX\n x x 2 y 3 y 4\nENDATA\n", "y 4"),
    "clean": (ROWS + COLS + RHS + "BOUNDS\n BV bnd x 1\nENDATA\n", None),
}


def tarvos_read(tmp_path, text):
    path = tmp_path / "m.mps"
    path.write_text(text)
    log = tmp_path / "tarvos.log"
    s = T.LinearSolver()
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(log))
    status = s.readModel(str(path))
    s.setOptionValue("log_file", "")
    return status, s, log.read_text()


@pytest.mark.parametrize("section", CASES)
def test_tarvos_names_the_words_after_the_pairs(tmp_path, section):
    text, rest = CASES[section]
    status, s, log = tarvos_read(tmp_path, text)
    if rest is None:
        assert status == T.TarvosStatus.kOk, log
        assert "is not read" not in log
        return
    assert status == T.TarvosStatus.kWarning, log
    if section == "BOUNDS":
        assert "A line of the BOUNDS section holds one bound: <%s> after it is not read" % rest in log
    else:
        name = section.split()[0]
        assert ("A line of the %s section holds at most two pairs: <%s> after the second pair is not read"
                % (name, rest)) in log
    lp = s.getLp()
    # what was read before the rest stands
    if section == "COLUMNS":
        assert lp.num_row_ == 2 and list(lp.a_matrix_.value_) == [1.0]
    if section.startswith("RHS"):
        assert list(lp.row_lower_) == [1.0, 1.0]


def test_tarvos_ranges_with_a_third_pair_is_an_error(tmp_path):
    text = ROWS + COLS + RHS + "RANGES\n rng c1 2 c2 3 c1 4\nENDATA\n"
    status, _, log = tarvos_read(tmp_path, text)
    assert status == T.TarvosStatus.kError
    assert 'Unknown specifiers in RANGES section for row "c2"' in log


@pytest.mark.parametrize("section", ["COLUMNS", "RHS", "BOUNDS", "clean"])
def test_linr_names_the_same_words(tmp_path, section):
    text, rest = CASES[section]
    path = tmp_path / "m.mps"
    path.write_text(text)
    status, log = run_linr(tmp_path / "run", path)
    # without its entry in c2 the COLUMNS case is infeasible (c2 >= 1 holds no column)
    assert status == int(ze.result_status.unsat if section == "COLUMNS" else ze.result_status.sat)
    if rest is None:
        assert "is not read" not in log
    elif section == "BOUNDS":
        assert "A line of the BOUNDS section holds one bound: <%s> after it is not read." % rest in log
    else:
        assert ("A line of the %s section holds at most two pairs: <%s> after the second pair is not read."
                % (section, rest)) in log


# A bound that needs a value and has none: LINR reads it as 0 (x <= 0 against c1: x >= 1, so the
# model read is infeasible), now with a warning; Tarvos refuses the file.
def test_a_bound_without_its_value(tmp_path):
    text = ROWS + COLS + RHS + "BOUNDS\n UP bnd x\nENDATA\n"
    path = tmp_path / "m.mps"
    path.write_text(text)
    status, log = run_linr(tmp_path / "run", path)
    assert status == int(ze.result_status.unsat)
    assert "No value given for bound <UP> of column <x> in MPS file: the bound is read as 0." in log
    status, _, log = tarvos_read(tmp_path, text)
    assert status == T.TarvosStatus.kError
    assert 'No bound given for UP row "x"' in log
