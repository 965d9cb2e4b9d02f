"""Rows whose combination leaves integer terms alone with a right-hand side a
little off the integers.

-4 x1 - 1e5 x2 - 4 x3 = 0.001 and 5 x0 - 1e5 x2 + x3 = 0.003 differ by
5 x0 + 4 x1 + 5 x3 = 0.002: no integer point meets both, yet every LP on the
way (over billions of integer points) is feasible. The aggregation of the two
rows is a row of integer terms at an integral scale whose right-hand side has
a fraction 0.002: the rounding of that row is a cut however small the
fraction, and the search proves the model infeasible at the root.
"""
import math
from fractions import Fraction

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos

INF = math.inf
COST = [-3, 2, -1, 0]
LOWER = [0, -INF, -INF, 0]
UPPER = [INF, 3, 3, 2]
ROWS = [[0.001, 0.001, {1: -4, 2: -100000.0, 3: -4}], [0.003, 0.003, {0: 5, 2: -100000.0, 3: 1}]]
INTEGER = [1, 1, 0, 1]


def test_the_rows_combine_into_an_integer_row_off_the_integers():
    # the fact the answer rests on, in exact arithmetic
    combined = {j: Fraction(ROWS[1][2].get(j, 0)) - Fraction(ROWS[0][2].get(j, 0)) for j in range(4)}
    rhs = Fraction(ROWS[1][0]) - Fraction(ROWS[0][0])
    assert combined[2] == 0
    assert all(INTEGER[j] and c.denominator == 1 for j, c in combined.items() if c)
    assert math.gcd(*(int(c) for c in combined.values() if c)) == 1 and rhs.denominator != 1


@pytest.mark.parametrize("presolve", ["false", "true"])
def test_infeasible_through_a_combined_integer_row(presolve):
    model = dict(cost=COST, lower=LOWER, upper=UPPER, rows=ROWS, sense=1, integer=INTEGER)
    s = lp_solver(model, {"time_limit": 10.0, "presolve": presolve, "mip_rel_gap": 0.0})
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kInfeasible
