"""The feasibility relaxation and the IIS of a model that carries linear
objectives for its runs: the elastic LP is solved with its own objective,
the penalised violation, and the stored objectives are there as they were
for the model's next run."""
import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

OK = tarvos.TarvosStatus.kOk
I32 = np.int32
B = tarvos.IisBoundStatus


def objective(weight, coefficients, priority):
    o = tarvos.TarvosLinearObjective()
    o.weight = weight
    o.offset = 0.0
    o.coefficients = list(coefficients)
    o.abs_tolerance = 0.0
    o.rel_tolerance = 0.0
    o.priority = priority
    return o


# Each set of objectives with the optimum it gives once the row reads x + y >= 1:
# min x + 2y alone takes x = 1, y = 0; min x + y first, then max y on that
# face, takes x = 0, y = 1.
OBJECTIVES = {
    "one objective": ([objective(1.0, [1.0, 2.0], 0)], [1.0, 0.0]),
    "two by priority": ([objective(1.0, [1.0, 1.0], 2), objective(-1.0, [0.0, 1.0], 1)], [0.0, 1.0]),
}


def infeasible_with_objectives(objectives):
    """x + y >= 3 with x, y in [0, 1]: the row falls one unit short at best."""
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.addVars(2, np.zeros(2), np.ones(2)) == OK
    assert s.addRow(3.0, np.inf, 2, np.array([0, 1], dtype=I32), np.array([1.0, 1.0])) == OK
    for o in objectives:
        assert s.addLinearObjective(o) == OK
    return s


def relax(s):
    assert s.feasibilityRelaxation(-1.0, -1.0, 1.0) == OK
    sol = s.getSolution()
    assert sol.value_valid
    assert list(sol.col_value) == pytest.approx([1.0, 1.0])
    # the violation recomputed from the point is the least there is, and is
    # the objective the relaxation reports
    violation = 3.0 - (sol.col_value[0] + sol.col_value[1])
    assert violation == pytest.approx(1.0)
    assert s.getInfo().objective_function_value == pytest.approx(violation)


def iis(s):
    found = tarvos.TarvosIis()
    assert s.getIis(found) == OK and found.valid
    lp = s.getLp()
    rows = dict(zip(found.row_index, found.row_bound))
    cols = dict(zip(found.col_index, found.col_bound))
    assert rows == {0: int(B.kIisBoundStatusLower)}
    assert cols == {0: int(B.kIisBoundStatusUpper), 1: int(B.kIisBoundStatusUpper)}
    # against the model: the row's lower bound exceeds what the columns'
    # upper bounds allow, and without any one of the three the rest holds
    assert lp.row_lower_[0] > lp.col_upper_[0] + lp.col_upper_[1]
    assert lp.col_lower_[0] + lp.col_upper_[1] < lp.row_lower_[0]  # x free above: x = 2, y = 1
    assert lp.col_upper_[0] + lp.col_lower_[1] < lp.row_lower_[0]  # y free above: x = 1, y = 2


def both(s):
    relax(s)
    iis(s)


@pytest.mark.parametrize("action", [relax, iis, both], ids=["relaxation", "iis", "relaxation then iis"])
@pytest.mark.parametrize("name", list(OBJECTIVES))
def test_elastic_solves_ignore_and_keep_the_linear_objectives(name, action):
    objectives, optimum = OBJECTIVES[name]
    s = infeasible_with_objectives(objectives)
    action(s)
    lp = s.getLp()
    assert (lp.num_col_, lp.num_row_) == (2, 1)
    assert list(lp.col_cost_) == [0.0, 0.0]
    # the model still answers as one never relaxed does: infeasible as it
    # stands, and solved by its stored objectives once the row asks for less
    fresh = infeasible_with_objectives(objectives)
    for t in (s, fresh):
        assert t.run() == OK
        assert t.getModelStatus() == tarvos.TarvosModelStatus.kInfeasible
        assert t.changeRowBounds(0, 1.0, np.inf) == OK
        assert t.run() == OK
        assert t.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
        assert list(t.getSolution().col_value) == pytest.approx(optimum, abs=1e-7)
