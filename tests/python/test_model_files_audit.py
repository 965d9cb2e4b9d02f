"""Model files written by LinearSolver.writeModel and read back: the same
problem or a refusal. EMS marks integer columns only, so a model with
semi-continuous or semi-integer columns is not written as EMS (it read back
as a continuous model with another optimum)."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos as T

INF = math.inf
K = T.TarvosVarType


def solver(marks, upper0):
    """max x0 - x1 subject to x0 + x1 <= 10, x0 in [2, upper0] with the given type, x1 in [0, 5]."""
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.passModel(2, 1, 2, 2, -1, 0.0, np.array([1.0, -1.0]), np.array([2.0, 0.0]), np.array([upper0, 5.0]),
                       np.array([-INF]), np.array([10.0]), np.array([0], dtype=np.int32),
                       np.array([0, 1], dtype=np.int32), np.array([1.0, 1.0]),
                       np.array(marks, dtype=np.int32)) == T.TarvosStatus.kOk
    return s


def best(kind, upper0):
    """The optimum by enumeration: x1 = 0, x0 the largest value its type allows."""
    return math.floor(upper0) if kind in (1, 3) else upper0


@pytest.mark.parametrize("ext", ["ems", "lp", "mps"])
@pytest.mark.parametrize("kind", [2, 3], ids=["semi-continuous", "semi-integer"])
def test_semi_variables_are_kept_or_the_model_is_not_written(tmp_path, ext, kind):
    s = solver([kind, 0], 7.5)
    assert s.run() == T.TarvosStatus.kOk
    assert s.getObjectiveValue() == pytest.approx(best(kind, 7.5))
    path = tmp_path / ("model." + ext)
    status = s.writeModel(str(path))
    if ext == "ems":
        assert status == T.TarvosStatus.kError
        return
    assert status != T.TarvosStatus.kError
    r = T.LinearSolver()
    r.setOptionValue("output_flag", False)
    assert r.readModel(str(path)) != T.TarvosStatus.kError
    assert r.run() == T.TarvosStatus.kOk
    assert r.getObjectiveValue() == pytest.approx(best(kind, 7.5))


@pytest.mark.parametrize("marks", [[0, 0], [1, 0], [1, 1]])
def test_ems_keeps_integer_columns(tmp_path, marks):
    s = solver(marks, 7.5)
    path = tmp_path / "model.ems"
    assert s.writeModel(str(path)) == T.TarvosStatus.kOk
    r = T.LinearSolver()
    r.setOptionValue("output_flag", False)
    assert r.readModel(str(path)) == T.TarvosStatus.kOk
    assert r.run() == T.TarvosStatus.kOk
    # a maximisation is written as the minimisation of the negated costs
    assert -r.getObjectiveValue() == pytest.approx(best(marks[0], 7.5))


HEAD = "Model_name = \nModel_status = Optimal\n\n# Primal solution values\nFeasible\nObjective 1\n"
DUALS = "\n# Dual solution values\nFeasible\n# Columns 2\nC0 {d}\nC1 0\n# Rows 1\nR0 1\n"


def covering_solver():
    """min x0 + x1 subject to x0 + x1 >= 1, 0 <= x <= 10."""
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.passModel(2, 1, 2, 2, 1, 0.0, np.array([1.0, 1.0]), np.zeros(2), np.full(2, 10.0), np.array([1.0]),
                       np.array([INF]), np.array([0], dtype=np.int32), np.array([0, 1], dtype=np.int32),
                       np.array([1.0, 1.0]), np.zeros(2, dtype=np.int32)) == T.TarvosStatus.kOk
    return s


@pytest.mark.parametrize("text, read", [
    (HEAD + "# Columns 2\nC0 nan\nC1 0.5\n# Rows 1\nR0 1\n", None),
    (HEAD + "# Columns 2\nC0 0.5\nC1 0.5\n# Rows 1\nR0 NaN\n", None),
    (HEAD + "# Columns -1\nC1 -nan 1\n", None),
    (HEAD + "# Columns 2\nC0 0.5\nC1 0.5\n# Rows 1\nR0 1\n" + DUALS.format(d="nan"), None),
    (HEAD + "# Columns 2\nC0 0.5\nC1 0.5\n# Rows 1\nR0 1\n" + DUALS.format(d="0"), [0.5, 0.5]),
    (HEAD + "# Columns 2\nC0 inf\nC1 0.5\n# Rows 1\nR0 inf\n", [INF, 0.5]),
], ids=["column", "row", "sparse", "dual", "plain", "infinite"])
def test_a_solution_file_holding_nan_is_refused(tmp_path, text, read):
    path = tmp_path / "point.sol"
    path.write_text(text)
    s = covering_solver()
    status = s.readSolution(str(path), 0)
    if read is None:
        assert status == T.TarvosStatus.kError
        assert not s.getSolution().value_valid
        return
    assert status == T.TarvosStatus.kOk
    assert s.getSolution().value_valid and s.getSolution().col_value == read


@pytest.mark.parametrize("ext", ["lp", "mps", "ems"])
def test_an_implicit_integer_column_reads_back_integral(tmp_path, ext):
    # min -x, x in [0, 2.5] implicit integer: solved as integer (-2); the files had no mark for it,
    # so it read back continuous (-2.5)
    lp = T.TarvosLp()
    lp.num_col_, lp.num_row_ = 1, 0
    lp.col_cost_, lp.col_lower_, lp.col_upper_ = [-1.0], [0.0], [2.5]
    lp.integrality_ = [K.kImplicitInteger]
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.passModel(lp) == T.TarvosStatus.kOk
    assert s.run() == T.TarvosStatus.kOk and s.getObjectiveValue() == pytest.approx(-2.0)
    path = tmp_path / ("model." + ext)
    assert s.writeModel(str(path)) != T.TarvosStatus.kError
    r = T.LinearSolver()
    r.setOptionValue("output_flag", False)
    assert r.readModel(str(path)) != T.TarvosStatus.kError
    assert r.run() == T.TarvosStatus.kOk
    assert r.getObjectiveValue() == pytest.approx(-2.0)
    assert r.getLp().integrality_ == [K.kInteger]


@pytest.mark.parametrize("ext, how", [("lp", "LP files have no form for them"),
                                      ("mps", "they are written as N rows, which readers drop unless keep_n_rows is 1")])
def test_writing_free_rows_warns_that_they_are_lost(tmp_path, ext, how):
    # rows: free (x0 + x1 unbounded both ways), then x0 >= 1; names given so that only the free row warns
    s = T.LinearSolver()
    s.setOptionValue("output_flag", True)
    s.setOptionValue("log_to_console", False)
    s.setOptionValue("log_file", str(tmp_path / "tarvos.log"))
    assert s.passModel(2, 2, 3, 2, 1, 0.0, np.array([1.0, 1.0]), np.zeros(2), np.full(2, 5.0),
                       np.array([-INF, 1.0]), np.array([INF, INF]), np.array([0, 2], dtype=np.int32),
                       np.array([0, 1, 0], dtype=np.int32), np.array([1.0, 1.0, 1.0]),
                       np.zeros(2, dtype=np.int32)) == T.TarvosStatus.kOk
    for j, name in enumerate(["a", "b"]):
        s.passColName(j, name)
    for i, name in enumerate(["f", "c"]):
        s.passRowName(i, name)
    path = tmp_path / ("model." + ext)
    assert s.writeModel(str(path)) == T.TarvosStatus.kWarning
    s.setOptionValue("log_file", "")
    text = (tmp_path / "tarvos.log").read_text()
    assert "Model has 1 free rows (both bounds infinite): %s, so the model read back has 1 rows fewer" % how in text
    r = T.LinearSolver()
    r.setOptionValue("output_flag", False)
    assert r.readModel(str(path)) != T.TarvosStatus.kError
    assert r.getNumRow() == 1 and r.getLp().row_names_ == ["c"]
