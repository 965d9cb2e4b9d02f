"""Parallel columns in MIP presolve whose costs differ by little per unit of a
column that presolve has scaled up.

In `3 a + 5 b - 1e5 y = r` with a, b integer and y continuous, presolve makes y
an implied integer scaled by 5e7 (y = 2e-8 y'), whose cost per unit is then
-6e-8. Its difference to a's cost lies within the dual tolerance per unit, but
over the 1e8 units y' can move it is the whole objective: taking the costs as
equal fixed a at 0 and lost the optimum (about -6 instead of -0.0003).
"""
import math
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

import lp_oracle

inf = math.inf


def mip_solver(model, options=()):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for k, v in dict(options).items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    n, rows = len(model["cost"]), model["rows"]
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i, (_, _, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(co[j])
    assert s.passModel(n, len(rows), len(index), 1, model["sense"], 0.0,
                       *(np.array(model[k], float) for k in ("cost", "lower", "upper")),
                       np.array([r[0] for r in rows], float), np.array([r[1] for r in rows], float),
                       np.array(start, dtype=np.int32), np.array(index, dtype=np.int32), np.array(value, float),
                       np.array(model["integer"], dtype=np.int32)) == tarvos.TarvosStatus.kOk
    return s


def one_row(a, b, y, rhs, b_upper):
    """min -3 y  s.t.  a x0 + b x1 + y x2 = rhs, x0 >= 0 and x1 in [-2, b_upper] integer, x2 <= 2."""
    return {"sense": 1, "cost": [0.0, 0.0, -3.0], "lower": [0.0, -2.0, -inf], "upper": [inf, b_upper, 2.0],
            "integer": [1, 1, 0], "rows": [[rhs, rhs, {0: a, 1: b, 2: y}]], "one_row": (a, b, y, rhs, b_upper)}


def one_row_optimum(a, b, y, rhs, b_upper):
    """By enumeration of x1, in exact fractions: x2 = (rhs - a x0 - b x1) / y is largest (y < 0)
    at the largest a x0 + b x1 that keeps x2 <= 2."""
    a, b, y, rhs = (Fraction(v) for v in (a, b, y, rhs))
    best = None
    for x1 in range(-2, int(b_upper) + 1):
        top = rhs - 2 * y - b * x1            # a x0 at most this
        if top < 0:
            continue
        x0 = math.floor(top / a)
        x2 = (rhs - a * x0 - b * x1) / y
        best = x2 if best is None or x2 > best else best
    return float(-3 * best)


# the model of the fuzz case: the row above inside a MIP of four rows
FUZZ_CASE = {
    "sense": 1, "cost": [1.0, -1.0, 0.0, 0.0, 2.0, 0.0, -3.0, -2.0],
    "lower": [3.0, -3.0, 0.0, 0.0, -inf, -2.0, -inf, -2.0], "upper": [3.0, 5.0, 6.0, inf, 3.0, 2.0, 2.0, 2.0],
    "integer": [1, 1, 1, 1, 1, 1, 0, 1],
    "rows": [[-inf, 7.5, {0: 0.001}],
             [0.0, 5.0, {0: 0.001, 2: -100000.0, 4: 6.0, 5: -1.0}],
             [-3.0, inf, {0: 100000.0, 1: -7 / 3, 2: -7 / 3, 4: 100000.0, 5: 2.0, 6: -7 / 3, 7: -8.62}],
             [-7.0, -7.0, {0: -7 / 3, 2: 2.69, 3: 3.0, 5: 5.0, 6: -100000.0, 7: -0.001}]],
}

CASES = {
    "fuzz case": FUZZ_CASE,
    "one row": one_row(3, 5, -1e5, -0.002, 2),
    "one row, b at most 0": one_row(3, 5, -1e5, -0.002, 0),
    "one row, b by 2": one_row(3, 2, -1e5, -0.002, 2),
    "one row, exact side": one_row(3, 5, -1e5, 0.0, 2),
}


def expected_optimum(model, solver, folder):
    if "one_row" in model:
        return one_row_optimum(*model["one_row"])
    data = lp_oracle.model_data(solver)
    path = str(folder / "model.lp")
    lp_oracle.write_lp(data, path)
    answer = lp_oracle.cbc(path, data.cost.size)
    assert answer.status == "optimal"
    return data.objective(answer.x)


@pytest.mark.skipif(not lp_oracle.have_peers(), reason="cbc and glpsol are needed")
@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("options", [{}, {"mip_rel_gap": 0.0}, {"presolve": "false"}], ids=["default", "gap0", "nopresolve"])
def test_presolve_keeps_the_optimum_of_scaled_parallel_columns(name, options, tmp_path):
    model = CASES[name]
    s = mip_solver(model, options)
    best = expected_optimum(model, s, tmp_path)
    data = lp_oracle.model_data(s)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    lp_oracle.check_point(data, x)
    obj = s.getInfo().objective_function_value
    assert abs(data.objective(x) - obj) <= 1e-6 * (1 + abs(obj))
    gap = options.get("mip_rel_gap", 1e-4)
    assert obj <= best + gap * abs(best) + 1e-6, (obj, best)
