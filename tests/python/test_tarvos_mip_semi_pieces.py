"""Semi-variables without an upper bound: the search of the model with the bound tightened
to 1e5 and the searches beyond it.

The model: x5 semi-integer in {0} u [3, inf); an equality row over two unbounded integer
columns with coefficients 9.76 and 5.41 makes integer points rare while x5 may be anything
up to 1e5, and easy to reach with x5 at 1e5 or beyond (x5 then takes up the integer part of
the row). The search with x5 <= 1e5 and no presolve finds no point at all in its time; the
part beyond 1e5 finds the optimum at once, and its value prunes the tightened model at the root.
"""
import math

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos

INF = math.inf
COST = [-2.0, -5.0, -5.0, -1.0, -3.0, 0.0, 2.0, 0.0]
LOWER = [-1.0, 0.0, -2.0, -2.0, 0.0, 2.5, -3.0, -2.0]
UPPER = [4.0, INF, INF, 3.0, INF, INF, 1.0, 5.0]
ROWS = [[-INF, 8.0, {0: -100000.0, 5: 0.001, 7: -5.0}],
        [-40000.0, INF, {3: -5.0, 4: -1.0, 5: 100000.0, 7: -7.0 / 3}],
        [6.0, 6.0, {0: 7.0 / 3, 1: -9.76, 2: 5.41, 3: -100000.0, 5: 1.0, 6: -0.001, 7: -0.001}],
        [-2.0, -2.0, {1: -7.0 / 3, 2: -2.4, 3: -3.0, 4: 0.001, 6: -7.0 / 3, 7: 100000.0}]]
# columns 0-3 and 7 integer, 5 semi-integer
INTEGRALITY = [1, 1, 1, 1, 0, 3, 0, 1]
EXTRA_ROW = [4.0, 8.0, {0: 3.0, 2: -2.0, 4: 1.0, 6: 2.0, 7: 2.0}]
# cbc on the model with x5 >= 3 as a plain integer column (x5 = 0 has a worse optimum)
BASE_OPTIMUM = -120094078189915.9
# cbc's LP bound of the model with the extra row and x5 >= 1e5: no point beyond 1e5 reaches it
EXTRA_BEYOND_LP_BOUND = -1941310.50099215


def breaks(rows, x, tol=1e-6):
    """What the point x breaks (bounds, semi-variable, integrality, rows, relative to the terms), or None."""
    for j, v in enumerate(x):
        if INTEGRALITY[j] == 3:
            if abs(v) > tol and not (math.ceil(LOWER[j]) - tol <= v <= UPPER[j] + tol):
                return "semi-variable %d = %r" % (j, v)
        elif not LOWER[j] - tol <= v <= UPPER[j] + tol:
            return "column %d = %r" % (j, v)
        if INTEGRALITY[j] and abs(v - round(v)) > tol:
            return "integer column %d = %r" % (j, v)
    for i, (lo, up, co) in enumerate(rows):
        act = math.fsum(a * x[j] for j, a in co.items())
        slack = tol * max(1.0, max(abs(a * x[j]) for j, a in co.items()) * 1e-9)
        if not lo - tol - slack <= act <= up + tol + slack:
            return "row %d: %r outside [%r, %r]" % (i, act, lo, up)
    return None


def solve(rows, presolve):
    model = dict(cost=COST, lower=LOWER, upper=UPPER, rows=rows, sense=1, integer=INTEGRALITY)
    s = lp_solver(model, {"time_limit": 60.0, "presolve": presolve})
    s.run()
    return s


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_far_end_of_an_unbounded_semi_piece(presolve):
    s = solve(ROWS, presolve)
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    assert breaks(ROWS, x) is None
    obj = s.getInfo().objective_function_value
    assert obj == pytest.approx(BASE_OPTIMUM, rel=1e-4)
    assert s.getInfo().mip_dual_bound <= BASE_OPTIMUM * (1 - 1e-12)


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_part_beyond_the_tightened_bound_cut_off_by_the_answer(presolve):
    # The optimum lies below 1e5; the part beyond it has no point as good (its LP bound is
    # worse), which its search proves only when it is bounded by the answer's value.
    rows = ROWS + [EXTRA_ROW]
    s = solve(rows, presolve)
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    assert breaks(rows, x) is None
    assert x[5] <= 1e5
    obj = s.getInfo().objective_function_value
    assert obj < EXTRA_BEYOND_LP_BOUND
    assert s.getInfo().mip_dual_bound <= obj
    assert obj - s.getInfo().mip_dual_bound <= 1e-4 * abs(obj)
