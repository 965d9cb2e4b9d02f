"""Records handed to LinearSolver whole: lists that do not match the model's
columns or rows, and NaN in solutions and added objectives, are refused with
ValueError instead of being cut, padded or carried into an "optimal" NaN."""
import itertools
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos as T

INF = math.inf


def quiet():
    s = T.LinearSolver()
    s.setOptionValue("output_flag", False)
    return s


def knapsack_lp():
    """max x0 + x1 subject to x0 + x1 <= 1.5, 0 <= x <= 1 (integral optimum 1, relaxed 1.5)."""
    lp = T.TarvosLp()
    lp.num_col_, lp.num_row_ = 2, 1
    lp.sense_ = T.ObjSense.kMaximize
    lp.col_cost_, lp.col_lower_, lp.col_upper_ = [1.0, 1.0], [0.0, 0.0], [1.0, 1.0]
    lp.row_lower_, lp.row_upper_ = [-INF], [1.5]
    m = lp.a_matrix_
    m.format_ = T.MatrixFormat.kColwise
    m.start_, m.index_, m.value_ = [0, 1, 2], [0, 0], [1.0, 1.0]
    lp.a_matrix_ = m
    return lp


def integral_optimum(lp):
    """Brute force over the columns marked integer (the others take their best value in [0, 1])."""
    best = -INF
    integer = [j for j, t in enumerate(lp.integrality_) if t == T.TarvosVarType.kInteger]
    for values in itertools.product([0.0, 1.0], repeat=len(integer)):
        fixed = dict(zip(integer, values))
        room = 1.5 - sum(fixed.values())
        if room < 0:
            continue
        free = [j for j in range(lp.num_col_) if j not in fixed]
        best = max(best, sum(fixed.values()) + min(room, float(len(free))))
    return best


K = T.TarvosVarType
RAGGED = {
    "integrality short": ("integrality_", [K.kInteger], "integrality_ has 1 entries for 2 columns"),
    "integrality long": ("integrality_", [K.kInteger, K.kInteger, K.kInteger],
                         "integrality_ has 3 entries for 2 columns"),
    "column names short": ("col_names_", ["a"], "col_names_ has 1 entries for 2 columns"),
    "row names long": ("row_names_", ["r", "s"], "row_names_ has 2 entries for 1 rows"),
    "costs long": ("col_cost_", [1.0, 1.0, 5.0], "col_cost_ has 3 entries for 2 columns"),
    "row bounds long": ("row_upper_", [1.5, 0.0], "row_upper_ has 2 entries for 1 rows"),
}


@pytest.mark.parametrize("record", ["lp", "model"])
@pytest.mark.parametrize("case", list(RAGGED))
def test_a_list_that_does_not_match_the_model_is_refused(record, case):
    field, value, reason = RAGGED[case]
    lp = knapsack_lp()
    setattr(lp, field, value)
    given = lp
    if record == "model":
        given = T.TarvosModel()
        given.lp_ = lp
    s = quiet()
    with pytest.raises(ValueError, match="^passModel: " + reason):
        s.passModel(given)
    assert s.getNumCol() == 0                      # nothing was taken over


@pytest.mark.parametrize("marks", [[], [K.kInteger, K.kInteger], [K.kInteger, K.kContinuous]])
def test_matching_lists_are_taken_as_given(marks):
    lp = knapsack_lp()
    lp.integrality_ = marks
    lp.col_names_, lp.row_names_ = ["a", "b"], ["r"]
    s = quiet()
    assert s.passModel(lp) == T.TarvosStatus.kOk
    assert s.run() == T.TarvosStatus.kOk
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    assert s.getObjectiveValue() == pytest.approx(integral_optimum(lp), abs=1e-9)
    assert s.getLp().col_names_ == ["a", "b"]


def small_solver():
    """min x0 + x1 subject to x0 + x1 >= 1, 0 <= x <= 10."""
    s = quiet()
    assert s.passModel(2, 1, 2, 2, 1, 0.0, np.array([1.0, 1.0]), np.zeros(2), np.full(2, 10.0), np.array([1.0]),
                       np.array([INF]), np.array([0], dtype=np.int32), np.array([0, 1], dtype=np.int32),
                       np.array([1.0, 1.0]), np.zeros(2, dtype=np.int32)) == T.TarvosStatus.kOk
    return s


def solution(field, position):
    sol = T.TarvosSolution()
    sol.col_value, sol.row_value, sol.col_dual, sol.row_dual = [0.5, 0.5], [1.0], [0.0, 0.0], [1.0]
    sol.value_valid = sol.dual_valid = True
    values = list(getattr(sol, field))
    values[position] = math.nan
    setattr(sol, field, values)
    return sol


def objective(field):
    o = T.TarvosLinearObjective()
    o.weight, o.offset, o.coefficients = 1.0, 0.0, [1.0, 2.0]
    setattr(o, field, [1.0, math.nan] if field == "coefficients" else math.nan)
    return o


NAN_CALLS = [
    ("setSolution col_value", lambda s: s.setSolution(solution("col_value", 1)), "setSolution: col_value\\[1\\]"),
    ("setSolution row_dual", lambda s: s.setSolution(solution("row_dual", 0)), "setSolution: row_dual\\[0\\]"),
    ("setSolution entries", lambda s: s.setSolution(1, np.array([0], dtype=np.int32), np.array([math.nan])),
     "setSolution: value\\[0\\]"),
    ("crossover", lambda s: s.crossover(solution("col_value", 0)), "crossover: col_value\\[0\\]"),
    ("postsolve2", lambda s: s.postsolve2(solution("col_dual", 1)), "postsolve2: col_dual\\[1\\]"),
    ("objective weight", lambda s: s.addLinearObjective(objective("weight")), "addLinearObjective: weight"),
    ("objective offset", lambda s: s.addLinearObjective(objective("offset")), "addLinearObjective: offset"),
    ("objective coefficient", lambda s: s.addLinearObjective(objective("coefficients")),
     "addLinearObjective: coefficients\\[1\\]"),
    ("objective tolerance", lambda s: s.addLinearObjective(objective("abs_tolerance")),
     "addLinearObjective: abs_tolerance"),
]


@pytest.mark.parametrize("name, call, reason", NAN_CALLS, ids=[c[0] for c in NAN_CALLS])
def test_nan_in_a_solution_or_an_added_objective_is_refused(name, call, reason):
    s = small_solver()
    with pytest.raises(ValueError, match="^" + reason + " is NaN"):
        call(s)
    # the solver is unchanged: it still finds the optimum 1 with its own objective
    assert s.run() == T.TarvosStatus.kOk
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    assert s.getObjectiveValue() == pytest.approx(1.0)


def test_a_start_with_infinite_marks_is_still_taken():
    # +inf marks a column the start leaves open; only NaN is refused
    s = small_solver()
    sol = T.TarvosSolution()
    sol.col_value = [1.0, INF]
    assert s.setSolution(sol) in (T.TarvosStatus.kOk, T.TarvosStatus.kWarning)
    assert s.run() == T.TarvosStatus.kOk and s.getObjectiveValue() == pytest.approx(1.0)


def box_model(dim):
    """min x0 + x1 + x'Hx/2 over [-1, 1]^2 with H = I of dimension dim (dim 3 names a third column)."""
    lp = T.TarvosLp()
    lp.num_col_, lp.num_row_ = 2, 0
    lp.col_cost_, lp.col_lower_, lp.col_upper_ = [1.0, 1.0], [-1.0, -1.0], [1.0, 1.0]
    h = T.TarvosHessian()
    h.dim_, h.format_ = dim, T.HessianFormat.kTriangular
    h.start_, h.index_, h.value_ = list(range(dim + 1)), list(range(dim)), [1.0] * dim
    m = T.TarvosModel()
    m.lp_, m.hessian_ = lp, h
    return m


def test_a_hessian_over_more_columns_than_the_lp_is_refused():
    s = quiet()
    with pytest.raises(ValueError, match="^passModel: hessian_.dim_ 3 is above the LP's 2 columns"):
        s.passModel(box_model(3))
    # H = I: x = (-1, -1), -2 + 1; a Hessian over the first column only is extended with a zero: -2 + 1/2
    for dim, expected in ((2, -1.0), (1, -1.5)):
        s = quiet()
        assert s.passModel(box_model(dim)) == T.TarvosStatus.kOk
        assert s.run() == T.TarvosStatus.kOk
        assert s.getObjectiveValue() == pytest.approx(expected, abs=1e-6)
