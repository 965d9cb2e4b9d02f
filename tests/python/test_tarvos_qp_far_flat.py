"""A convex QP whose Hessian has one curved direction L'x and whose optimum
lies far out on a flat of it (x5 = 1.65e13). The regularised iteration stops
near |x| = 2e9, where the regularisation balances the slope of the flat, and
the model's own iteration resumed there ends at the same point; its multipliers
meet the KKT test within tolerances relative to terms of 1e12, so the point
came back Optimal with an objective 55 times short of the exact optimum
(bench.fuzz.exact_qp, rational active set). Such an end may be Unknown, or
Optimal at the exact optimum, never Optimal short of it."""
import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = np.inf
L = np.array([128.0, -0.5, -16.0, 1.0, -0.25, -32.0, -0.0625])
COST = [-4.46, -5.0, 3.0, 2.0, 2.0, -1.0, -2.0]
LOWER = [-3.0, -1e12, -1e12, -2.0 ** 40, -3e11, -2.0, 1.5]
UPPER = [INF, 1e12, 1e12, 0.0, INF, INF, 1.5]
ROWS = [(-6.0, -1.0, {0: -3.0, 1: -7 / 3, 2: -9.65, 3: 7 / 3, 6: 6.84}),
        (0.0, 2.0, {1: -1.0, 2: -5.0, 3: 1e5, 4: -0.001, 5: 2.0})]
EXACT = -32909170853986.848   # with the offset -2.5


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_qp_with_its_optimum_far_out_on_a_flat_is_never_optimal_short_of_it(presolve):
    n = len(COST)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.addVars(n, np.array(LOWER), np.array(UPPER))
    for j, c in enumerate(COST):
        s.changeColCost(j, c)
    s.changeObjectiveOffset(-2.5)
    for lo, up, co in ROWS:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    h = np.outer(L, L)
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i in range(j, n):
            index.append(i)
            value.append(h[i, j])
    s.passHessian(n, len(index), 1, np.array(start, np.int32), np.array(index, np.int32), np.array(value))
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(EXACT, rel=1e-9)
