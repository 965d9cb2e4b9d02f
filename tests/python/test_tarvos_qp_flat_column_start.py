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


@pytest.mark.parametrize("presolve", ["off", "on"])
def test_a_flat_column_reaches_its_far_bound_on_the_model_hessian(presolve):
    n = len(COST)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("presolve", presolve)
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
