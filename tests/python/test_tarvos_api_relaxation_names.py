"""The feasibility relaxation and the IIS build an elastic model with named
elastic columns and rows and take it down again: the model the caller gets
back has the names it had before, no more, so it can be written and read
back as it stands."""
import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

OK = tarvos.TarvosStatus.kOk
I32 = np.int32


def infeasible_two_rows(col_names, row_names):
    """x + y >= 3 and x + 2y <= 5 with x, y in [0, 1]: the first row cannot hold."""
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.addVars(2, np.zeros(2), np.ones(2)) == OK
    assert s.addRow(3.0, np.inf, 2, np.array([0, 1], dtype=I32), np.array([1.0, 1.0])) == OK
    assert s.addRow(-np.inf, 5.0, 2, np.array([0, 1], dtype=I32), np.array([1.0, 2.0])) == OK
    for j, name in enumerate(col_names):
        assert s.passColName(j, name) == OK
    for i, name in enumerate(row_names):
        assert s.passRowName(i, name) == OK
    return s


def relax(s):
    # rows only: the point of least violation is x = y = 1, one unit short on the first row
    assert s.feasibilityRelaxation(-1.0, -1.0, 1.0) == OK
    sol = s.getSolution()
    assert sol.value_valid
    assert sol.col_value == pytest.approx([1.0, 1.0])
    assert sol.row_value == pytest.approx([2.0, 3.0])
    assert s.getInfo().objective_function_value == pytest.approx(1.0)


def relax_all(s):
    # columns and rows: one unit of violation somewhere is the least there is
    assert s.feasibilityRelaxation(1.0, 1.0, 1.0) == OK
    assert s.getSolution().value_valid
    assert s.getInfo().objective_function_value == pytest.approx(1.0)


def iis(s):
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kInfeasible
    found = tarvos.TarvosIis()
    assert s.getIis(found) == OK and found.valid
    assert list(found.row_index) == [0]


@pytest.mark.parametrize("action", [relax, relax_all, iis], ids=["rows relaxed", "all relaxed", "iis"])
@pytest.mark.parametrize("col_names,row_names", [
    ([], ["cap", "lim"]),
    (["x", "y"], []),
    ([], []),
    (["x", "y"], ["cap", "lim"]),
], ids=["rows named", "columns named", "no names", "both named"])
def test_elastic_model_leaves_the_names_as_they_were(tmp_path, action, col_names, row_names):
    s = infeasible_two_rows(col_names, row_names)
    action(s)
    lp = s.getLp()
    assert (lp.num_col_, lp.num_row_) == (2, 2)
    assert list(lp.col_names_) == col_names
    assert list(lp.row_names_) == row_names
    # The model as it stands is written as the same model never relaxed is,
    # and reads back.
    path = str(tmp_path / "after.mps")
    fresh = infeasible_two_rows(col_names, row_names)
    assert s.writeModel(path) == fresh.writeModel(str(tmp_path / "fresh.mps"))
    assert open(path).read() == open(str(tmp_path / "fresh.mps")).read()
    t = tarvos.LinearSolver()
    assert t.setOptionValue("output_flag", False) == OK
    assert t.readModel(path) == OK
    assert (t.getNumCol(), t.getNumRow()) == (2, 2)
    if col_names:
        assert s.getColByName("y") == (OK, 1)
    if row_names:
        assert s.getRowByName("lim") == (OK, 1)


@pytest.mark.parametrize("q", [1.0, 4.0])
def test_relaxation_of_a_qp_finds_the_least_violation_and_keeps_the_hessian(q):
    """x + y >= 3 with x, y in [0, 1] and objective q/2 (x^2 + y^2): the row
    falls one unit short at best, at x = y = 1, whatever the quadratic term
    (which pulls x and y towards 0 and must not take part)."""
    s = infeasible_two_rows([], [])
    start = np.array([0, 1], dtype=I32)
    assert s.passHessian(2, 2, 1, start, np.array([0, 1], dtype=I32), np.array([q, q])) == OK
    assert s.feasibilityRelaxation(-1.0, -1.0, 1.0) == OK
    sol = s.getSolution()
    assert sol.col_value == pytest.approx([1.0, 1.0])
    violation = 3.0 - sol.row_value[0]
    assert violation == pytest.approx(1.0)
    assert s.getInfo().objective_function_value == pytest.approx(violation)
    model = s.getModel()
    assert model.hessian_.dim_ == 2
    assert list(model.hessian_.value_) == [q, q]
    # the QP itself is still infeasible, and once the row asks for less it is
    # solved with its quadratic objective: min q/2 (x^2 + y^2) with x + y >= 1
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kInfeasible
    assert s.changeRowBounds(0, 1.0, np.inf) == OK
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    assert s.getSolution().col_value == pytest.approx([0.5, 0.5], abs=1e-6)
    assert s.getInfo().objective_function_value == pytest.approx(q / 4, abs=1e-6)
