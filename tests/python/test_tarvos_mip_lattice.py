"""MIP presolve scales the one continuous column of an integer equation to the
lattice of values the row leaves it; a fixed value off that lattice leaves the
row without a point. The model: 2 x0 + 9 x1 + 6 x2 = 6, x0 continuous fixed,
x1 in [-2, 1] and x2 >= 3 integers (9 x1 + 6 x2 is a multiple of 3)."""
import itertools
import os

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = np.inf


def model(x0):
    return dict(cost=[2.0, 1.0, -2.0], lower=[x0, -2.0, 3.0], upper=[x0, 1.0, INF], row=(6.0, 6.0),
                coefs=[2.0, 9.0, 6.0], integer=[0, 1, 1])


def brute_force(m):
    # x2 beyond 10 makes 6 x2 exceed what the others can cancel
    best = None
    for x1, x2 in itertools.product(range(-2, 2), range(3, 11)):
        if abs(m["coefs"][0] * m["lower"][0] + 9 * x1 + 6 * x2 - 6) < 1e-9:
            obj = m["cost"][0] * m["lower"][0] + x1 - 2 * x2
            best = obj if best is None else min(best, obj)
    return best


def solve(m, route, tmp_path):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    st = s.passModel(3, 1, 3, 1, 1, 0.0, np.array(m["cost"]), np.array(m["lower"]), np.array(m["upper"]),
                     np.array([m["row"][0]]), np.array([m["row"][1]]), np.array([0, 1, 2], dtype=np.int32),
                     np.array([0, 0, 0], dtype=np.int32), np.array(m["coefs"]), np.array(m["integer"], dtype=np.int32))
    assert st == tarvos.TarvosStatus.kOk
    if route == "mps":
        path = os.path.join(str(tmp_path), "lattice.mps")
        assert s.writeModel(path) in (tarvos.TarvosStatus.kOk, tarvos.TarvosStatus.kWarning)  # names made up
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        assert s.readModel(path) == tarvos.TarvosStatus.kOk
    s.run()
    return s


@pytest.mark.parametrize("route", ["passModel", "mps"])
@pytest.mark.parametrize("x0", [2.5, 3.0, 1.5])
def test_a_fixed_continuous_column_off_its_lattice_leaves_no_point(route, x0, tmp_path):
    m = model(x0)
    want = brute_force(m)
    s = solve(m, route, tmp_path)
    status = s.getModelStatus()
    if want is None:
        assert status == tarvos.TarvosModelStatus.kInfeasible, s.modelStatusToString(status)
    else:
        assert status == tarvos.TarvosModelStatus.kOptimal, s.modelStatusToString(status)
        x = list(s.getSolution().col_value)
        assert x[0] == x0
        assert abs(sum(a * v for a, v in zip(m["coefs"], x)) - 6) < 1e-9
        assert abs(s.getInfo().objective_function_value - want) < 1e-9
