"""A row that MIP presolve finds forcing only within its tolerance must not
fix an integral column whose unit step keeps the row within it. The model:
0.001 x0 + 1e5 x1 + x2 = 1, x0 + 2 x1 + x2 >= 4, x0 in [3, 4] and x2 >= 0
integers, x1 >= 0 continuous. Its only points have x0 = 4, x2 = 0,
x1 = 9.96e-6; scaled to its lattice (x1 = 1e-8 y, y in [996, 997]) the
second row's largest activity exceeds its side by 2e-8 only, and fixing y at
997 (x1 = 9.97e-6) broke the equation: the model was called infeasible."""
import os

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = np.inf
COST_CASES = {"feasibility": [0.0, 0.0, 0.0], "min x0": [1.0, 0.0, 0.0], "max x1": [0.0, -1.0, 0.0]}


def new_solver():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    return s


def pass_model(s, cost, rows):
    starts, index, value = [0], [], []
    coefs = [[0.001, 1.0], [1e5, 2.0], [1.0, 1.0]]  # per column, the rows in order
    for col in coefs:
        for r in range(rows):
            index.append(r)
            value.append(col[r])
        starts.append(len(index))
    lower, upper = [1.0, 4.0][:rows], [1.0, INF][:rows]
    st = s.passModel(3, rows, len(index), 1, 1, 0.0, np.array(cost), np.array([3.0, 0.0, 0.0]),
                     np.array([4.0, INF, INF]), np.array(lower), np.array(upper),
                     np.array(starts[:-1], dtype=np.int32), np.array(index, dtype=np.int32), np.array(value),
                     np.array([1, 0, 1], dtype=np.int32))
    assert st == tarvos.TarvosStatus.kOk


def solve(route, cost, tmp_path):
    s = new_solver()
    if route == "added row":
        # solved once without the second row, which is added afterwards
        pass_model(s, cost, 1)
        s.run()
        assert s.addRow(4.0, INF, 3, np.array([0, 1, 2], dtype=np.int32), np.array([1.0, 2.0, 1.0])) == \
            tarvos.TarvosStatus.kOk
    else:
        pass_model(s, cost, 2)
    if route == "mps":
        path = os.path.join(str(tmp_path), "forcing.mps")
        assert s.writeModel(path) in (tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning)  # names made up
        s = new_solver()
        assert s.readModel(path) == tarvos.TarvosStatus.kOk
    s.run()
    return s


@pytest.mark.parametrize("route", ["passModel", "mps", "added row"])
@pytest.mark.parametrize("objective", sorted(COST_CASES))
def test_a_row_forcing_within_its_tolerance_keeps_the_integer_points(route, objective, tmp_path):
    s = solve(route, COST_CASES[objective], tmp_path)
    status = s.getModelStatus()
    assert status == tarvos.TarvosModelStatus.kOptimal, s.modelStatusToString(status)
    x = list(s.getSolution().col_value)
    assert x[0] == 4.0 and x[2] == 0.0
    assert abs(0.001 * x[0] + 1e5 * x[1] + x[2] - 1) <= 1e-6
    assert x[0] + 2 * x[1] + x[2] >= 4 - 1e-7
    want = {"feasibility": 0.0, "min x0": 4.0, "max x1": -9.96e-6}[objective]
    assert abs(s.getInfo().objective_function_value - want) <= 1e-9
