"""A node LP whose integral point breaks the model beyond the tolerance.

The MIP solver scales a row with a continuous entry of 1e5 by 2^-17; its LP
then takes a point 6.4e-7 off that scaled row as feasible, which is 0.083 off
the row as given. Such a point is refused as a solution; the node it came
from was still closed as if the point had settled it, and the search ended
"optimal" at 55566 where 0.50005 is the optimum.

    min 0.5 x0 - x1 + 2 x2
    5 x0 - 1e5 x1 + 7 x2 >= -0.25
    -4 x0 - 75000 x1 = -0.25
    x0 in {0, 1, 2}, x1 <= 5, x2 >= 0 integer
"""
import math
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

import lp_oracle

inf = math.inf
MS = tarvos.TarvosModelStatus


def solver(cost, lower, upper, rows, integer, options):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for k, v in options.items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    n = len(cost)
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i, (_, _, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(co[j])
    assert s.passModel(n, len(rows), len(index), 1, 1, 0.0, np.array(cost, float), np.array(lower, float),
                       np.array(upper, float), np.array([r[0] for r in rows], float),
                       np.array([r[1] for r in rows], float), np.array(start, dtype=np.int32),
                       np.array(index, dtype=np.int32), np.array(value, float),
                       np.array(integer, dtype=np.int32)) == tarvos.TarvosStatus.kOk
    return s


def exact_optimum(a, rhs):
    """The equation fixes x1 = (0.25 - 4 x0) / 75000; for each x0 the least
    x2 that meets the inequality; all in exact fractions."""
    best = None
    for x0 in range(0, 3):
        x1 = (Fraction(1, 4) - 4 * x0) / 75000
        need = Fraction(rhs) - 5 * x0 + Fraction(a) * x1        # 7 x2 >= need
        x2 = max(0, math.ceil(need / 7))
        obj = Fraction(1, 2) * x0 - x1 + 2 * x2
        best = obj if best is None or obj < best else best
    return float(best)


@pytest.mark.parametrize("a, rhs", [(1e5, -0.25), (1e5, -0.3), (2e5, -0.25)])
@pytest.mark.parametrize("options", [{"presolve": "false"}, {"presolve": "false", "mip_rel_gap": 0.0}, {}],
                         ids=["nopresolve", "nopresolve-gap0", "default"])
def test_node_with_a_point_that_breaks_a_scaled_row_is_branched_on(a, rhs, options):
    rows = [[rhs, inf, {0: 5.0, 1: -a, 2: 7.0}], [-0.25, -0.25, {0: -4.0, 1: -75000.0}]]
    s = solver([0.5, -1.0, 2.0], [0.0, -inf, 0.0], [2.0, 5.0, inf], rows, [1, 0, 1], options)
    data = lp_oracle.model_data(s)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    lp_oracle.check_point(data, x)
    best = exact_optimum(a, rhs)
    obj = s.getInfo().objective_function_value
    assert abs(data.objective(x) - obj) <= 1e-9 * (1 + abs(obj))
    gap = options.get("mip_rel_gap", 1e-4)
    assert best - 1e-6 <= obj <= best + gap * abs(best) + 1e-6, (obj, best)
