"""Solution and basis files that were taken without a word, or refused in the
wrong way:

- a solution file whose column, row or dual section head holds no integer
  count ("# Rows 1.5", "# Columns two") was read as if the file ended there:
  the rows head and both dual heads gave "optimal" values read back (kOk) with
  the lines after them dropped, the columns head said "ends early";
- an empty basis file was refused without any message;
- a basis file whose status part is "None" invalidated the basis in hand and
  answered kWarning, where the statuses in hand are kept and installed when
  they form a basis of the model (refused with "readBasis: invalid basis"
  otherwise, the basis left as it was).
"""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos as T

INF = math.inf
OK, ERROR = T.TarvosStatus.kOk, T.TarvosStatus.kError


def covering_solver():
    """min x0 + x1 subject to x0 + x1 >= 1, 0 <= x <= 10."""
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.passModel(2, 1, 2, 2, 1, 0.0, np.array([1.0, 1.0]), np.zeros(2), np.full(2, 10.0), np.array([1.0]),
                       np.array([INF]), np.array([0], dtype=np.int32), np.array([0, 1], dtype=np.int32),
                       np.array([1.0, 1.0]), np.zeros(2, dtype=np.int32)) == OK
    return s


HEAD = "Model_name = \nModel_status = Optimal\n\n# Primal solution values\nFeasible\nObjective 1\n"
COLS = "# Columns 2\nC0 0.25\nC1 0.75\n"
ROWS = "# Rows 1\nR0 1\n"
DUAL = "\n# Dual solution values\nFeasible\n"


@pytest.mark.parametrize("text, said", [
    (HEAD + "# Columns two\nC0 0.25\nC1 0.75\n", 'Number of columns "two" is not an integer'),
    (HEAD + COLS + "# Rows 1.5\nR0 1\n", 'Number of rows "1.5" is not an integer'),
    (HEAD + COLS + "# Rows -2\nR0 1\n", 'Number of rows "-2" is not an integer'),
    (HEAD + COLS + ROWS + DUAL + "# Columns x\nC0 0\nC1 0\n" + ROWS, 'Number of dual column values "x" is not'),
    (HEAD + COLS + ROWS + DUAL + "# Columns 2\nC0 0\nC1 0\n# Rows r\nR0 1\n", 'Number of dual row values "r" is not'),
], ids=["columns", "rows", "negative-rows", "dual-columns", "dual-rows"])
def test_a_section_head_without_a_count_is_refused(tmp_path, text, said):
    path = tmp_path / "point.sol"
    path.write_text(text)
    s = covering_solver()
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(tmp_path / "engine.log"))
    assert s.readSolution(str(path), 0) == ERROR
    assert not s.getSolution().value_valid
    assert said in (tmp_path / "engine.log").read_text()


def test_a_complete_solution_file_still_reads_back(tmp_path):
    path = tmp_path / "point.sol"
    path.write_text(HEAD + COLS + ROWS + DUAL + "# Columns 2\nC0 0\nC1 0\n" + ROWS)
    s = covering_solver()
    assert s.readSolution(str(path), 0) == OK
    sol = s.getSolution()
    assert sol.value_valid and list(sol.col_value) == [0.25, 0.75] and list(sol.row_value) == [1.0]


def basis_file(tmp_path, text):
    path = tmp_path / "start.bas"
    path.write_text(text)
    return str(path)


@pytest.mark.parametrize("text, said", [
    ("", "readBasisFile: Basis file holds no version line"),
    ("\n \n", "readBasisFile: Basis file holds no version line"),
    ("Tarvos_1.1.102\nValid\n# Columns two\n1 0\n# Rows 1\n0\n", "readBasisFile: Cannot read the number of columns"),
], ids=["empty", "blank", "count"])
def test_a_basis_file_without_statuses_is_refused_with_its_reason(tmp_path, text, said):
    s = covering_solver()
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(tmp_path / "engine.log"))
    assert s.readBasis(basis_file(tmp_path, text)) == ERROR
    assert not s.getBasis().valid
    assert said in (tmp_path / "engine.log").read_text()


VALID = "Tarvos_1.1.102\nValid\n# Columns 2\n1 0 \n# Rows 1\n0 \n"
NONE = "Tarvos_1.1.102\nNone\n"


def test_a_none_basis_file_keeps_a_fitting_basis_in_hand(tmp_path):
    s = covering_solver()
    assert s.readBasis(basis_file(tmp_path, VALID)) == OK
    assert s.readBasis(basis_file(tmp_path, NONE)) == OK
    b = s.getBasis()
    assert b.valid
    assert [int(x) for x in b.col_status] == [1, 0] and [int(x) for x in b.row_status] == [0]
    # the kept basis is a usable start: the run reaches the optimum 1
    assert s.run() == OK
    assert s.getObjectiveValue() == pytest.approx(1.0)
    x = list(s.getSolution().col_value)
    assert sum(x) >= 1 - 1e-9 and all(-1e-9 <= v <= 10 + 1e-9 for v in x)


def test_a_none_basis_file_without_a_basis_in_hand_is_refused(tmp_path):
    s = covering_solver()
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(tmp_path / "engine.log"))
    assert s.readBasis(basis_file(tmp_path, NONE)) == ERROR
    assert not s.getBasis().valid
    assert "readBasis: invalid basis" in (tmp_path / "engine.log").read_text()


@pytest.mark.parametrize("columns, said", [
    ("# Columns 2\nx 0.25\ny 0.75\n", None),
    ("# Columns 2\ny 0.25\nx 0.75\n", "2 column names differ from the model's (column 0 is y in the file and x in the "
                                      "model): values are taken by position"),
    ("# Columns -1\nz 0.5 1\n", "1 column names differ from the model's (column 1 is z in the file and y in the "
                                "model): values are taken by index"),
], ids=["model-names", "reordered", "sparse-other-name"])
def test_a_solution_file_of_other_names_is_read_by_position_and_said(tmp_path, columns, said):
    """A reordered file put its values on the wrong columns without a word."""
    s = covering_solver()
    assert s.passColName(0, "x") == OK and s.passColName(1, "y") == OK
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(tmp_path / "engine.log"))
    path = tmp_path / "point.sol"
    path.write_text(HEAD + columns)
    assert s.readSolution(str(path), 0) == OK
    text = (tmp_path / "engine.log").read_text()
    if said is None:
        assert "names differ" not in text
    else:
        assert said in text
