"""A row whose integer terms, with every continuous term at a bound, have a
right-hand side just below an integer (a fraction above 0.995).

min 0.5 x0 + x2 + x3 + 2 x5 over x0 + 1e4 x2 + 2 x3 - 75000 x5 >= 0.001,
x2 <= 2, x5 >= 0 (and a second row that x1 and x4 always meet): with x2 at 2
and x5 at 0 the row reads x0 + 2 x3 >= -19999.999, so every integer point has
x0 + 2 x3 >= -19999 and the optimum is 0.4999 (x0 + 2 x3) + 1e-7 there,
-9997.5000999. The LP reaches -9997.9995 with x0 + 2 x3 = -19999.999, and
branching on x0 and x3 (x3 has no lower bound, x0 no upper) moves that point
along x0 + 2 x3 = -19999.999 without end. The rounding of the row, at the
scale of its integer terms with the continuous ones dropped, is the cut
x0 + 2 x3 >= -19999: the search proves the optimum at the root.
(Route mip_scaled, seed 3942, case 367: time limit without presolve.)
"""
import math
from fractions import Fraction

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos

INF = math.inf
COST = [0.5, 0, 1, 1, 0, 2]
LOWER = [0, -INF, -2, -INF, 0, 0]
UPPER = [INF, 2, 2, 3, 5, INF]
ROWS = [[-0.002, -0.002, {0: -4, 1: -3, 3: 7, 4: -75000.0, 5: 10000.0}],
        [0.001, INF, {0: 1, 2: 10000.0, 3: 2, 5: -75000.0}]]
INTEGER = [1, 1, 0, 1, 0, 0]


def optimum():
    """min over integers k = x0 + 2 x3 >= -19999 of k / 2 + (0.001 - k) / 1e4, in rationals."""
    k = Fraction(-19999)
    assert k + 10000 * Fraction(UPPER[2]) >= Fraction("0.001") > k - 1 + 10000 * Fraction(UPPER[2])
    return k / 2 + (Fraction("0.001") - k) / 10000


def test_the_optimum_in_rationals():
    assert optimum() == Fraction("-9997.5000999")


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_optimal_through_the_rounded_row(presolve):
    model = dict(cost=COST, lower=LOWER, upper=UPPER, rows=ROWS, sense=1, integer=INTEGER)
    s = lp_solver(model, {"time_limit": 5.0, "presolve": presolve, "mip_rel_gap": 0.0})
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    for j, v in enumerate(x):
        assert LOWER[j] - 1e-6 <= v <= UPPER[j] + 1e-6
        if INTEGER[j]:
            assert abs(v - round(v)) <= 1e-6
    for lo, up, co in ROWS:
        act = math.fsum(a * x[j] for j, a in co.items())
        assert lo - 1e-6 <= act <= up + 1e-6
    obj = s.getInfo().objective_function_value
    assert obj == pytest.approx(math.fsum(c * v for c, v in zip(COST, x)), abs=1e-7)
    assert obj == pytest.approx(float(optimum()), abs=1e-6)
