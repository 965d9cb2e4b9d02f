"""A convex QP with a column outside the Hessian whose optimum lies at that
column's far bound (route qp, seed 10712, case 26): min -4.13 x0 + ... with
x0 in [0, 3e11] in the row x0 - 3 x2 + 6 x3 >= -6, four curved columns of a
rank-two Hessian and an optimum near |x| = 4.9e15. The regularised iteration
holds x0 near 4.13 / 1e-7 = 4.13e7; resumed there on the model's Hessian the
working set leaves x0 free without curvature (a singular reduced Hessian), and
the answer was Unknown at -2.9e8 for the exact optimum -16800889000002944
(bench.fuzz.exact_qp, rational active set; the doubles of its point meet every
bound and the row exactly). A column without curvature whose reduced cost
points to a finite bound now starts the resumption there."""
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = np.inf
COST = [-4.13, -2.0, -3.0, 1.0, -3.0, 6.0, 2.0]
LOWER = [0.0, -3.0, -1099511627776.0, 0.0, 0.0, -1e12, 0.0]
UPPER = [3e11, 1.0, INF, INF, INF, INF, 3e11]
ROW = (-6.0, INF, {0: 1.0, 2: -3.0, 3: 6.0})
FACTOR = [[0.0, 0.0], [0.0, 0.0], [0.0625, 0.0625], [0.0, 0.0], [0.015625, -0.0625], [128.0, -256.0], [0.375, 0.375]]
EXACT = -16800889000002944.0


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_a_flat_column_reaches_its_far_bound_on_the_model_hessian(presolve):
    n = len(COST)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.addVars(n, np.array(LOWER), np.array(UPPER))
    for j, c in enumerate(COST):
        s.changeColCost(j, c)
    lo, up, co = ROW
    s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    L = np.array(FACTOR)
    h = L @ L.T
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i in range(j, n):
            if h[i, j]:
                index.append(i)
                value.append(h[i, j])
    start.append(len(index))
    assert s.passHessian(n, len(index), 1, np.array(start, np.int32), np.array(index, np.int32),
                         np.array(value)) == tarvos.TarvosStatus.kOk
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    x = np.array(s.getSolution().col_value)
    assert all(LOWER[j] <= x[j] <= UPPER[j] for j in range(n)), x
    assert sum(c * x[j] for j, c in co.items()) >= lo
    assert x[0] == 3e11
    # the terms of x'Hx reach 1e28 and cancel: the point's objective is summed exactly
    X = [Fraction(v) for v in x]
    F = [[Fraction(v) for v in row] for row in FACTOR]
    curved = sum((sum(F[j][k] * X[j] for j in range(n)) ** 2 for k in range(2)), Fraction(0))
    objective = float(sum(Fraction(c) * X[j] for j, c in enumerate(COST)) + curved / 2)
    assert objective == pytest.approx(EXACT, rel=1e-9)
    assert s.getInfo().objective_function_value == pytest.approx(EXACT, rel=1e-9)


# Route qp, seed 10718, case 205: max c'x - (L'x)^2 / 2 with L = (1, -3, -0.5, 2, -1, -3, -1), bounds
# of 1e12 and 3e11, exact optimum 20006833333333336 at |x| of 1.5e16. The answer was Optimal
# 7514315893749999 at a point on the same flat (L'x alike): the check against the best point of the
# flat found its LP infeasible, as the seven parallel rows Q y = Q x had sides rounded apart, and
# then measured the fall on objectives whose terms near 1e33 round by more than the fall.
FAR_COST = [-2.0, 2.0, 3.0, -1.0, 1.0, 100000.0, -0.001]
FAR_LOWER = [-INF, -INF, 0.0, -1e12, 0.0, -3e11, -INF]
FAR_UPPER = [3.0, INF, 3e11, INF, 1e12, 0.0, 3.0]
FAR_ROWS = [(-INF, 13.0, {0: 5.0, 1: -3.0, 4: 7.6, 5: 1.0, 6: 3.0}),
            (-7.0, -2.0, {0: 2.3333333333333335, 1: -1.0, 2: 100000.0, 3: -3.0, 4: 5.0, 5: -1.77,
                          6: 2.3333333333333335})]
FAR_L = np.array([1.0, -3.0, -0.5, 2.0, -1.0, -3.0, -1.0])
FAR_EXACT = 20006833333333336.0 - 2.5


def test_a_maximum_on_a_rank_one_flat_is_never_optimal_short_of_it():
    n = len(FAR_COST)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(n, np.array(FAR_LOWER), np.array(FAR_UPPER))
    for j, c in enumerate(FAR_COST):
        s.changeColCost(j, c)
    s.changeObjectiveOffset(-2.5)
    s.changeObjectiveSense(tarvos.ObjSense.kMaximize)
    for lo, up, co in FAR_ROWS:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    h = -np.outer(FAR_L, FAR_L)
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i in range(j, n):
            index.append(i)
            value.append(h[i, j])
    start.append(len(index))
    assert s.passHessian(n, len(index), 1, np.array(start, np.int32), np.array(index, np.int32),
                         np.array(value)) == tarvos.TarvosStatus.kOk
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(FAR_EXACT, rel=1e-9)
