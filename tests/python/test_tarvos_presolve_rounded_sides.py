"""An LP whose presolve moves row sides near 1e12 (where doubles are 2^-12
apart) by sums those doubles cannot hold solved another LP: an infeasible
presolved LP says nothing sure then, and the LP is solved as given. Route
mip_scaled (edge family) seed 771, case 104: without presolve the MIP's root
LP, re-solved through presolve, was called infeasible, and so was the MIP,
whose exact optimum is 15999999999833/8 at (-6, 999999999996, 27/8, 1, -8)."""
import math
import sys
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = math.inf
COST = [-1.0, 2.0, -1.0, 0.5, 2.0]
ROWS = [(1500000000021.375, {0: -0.25, 1: 1.5, 2: 5, 3: -7, 4: -2}),
        (999999999954.375, {0: 1.5, 1: 1, 2: -7, 3: 3, 4: 1.5}),
        (2999999999949.6875, {1: 3, 2: 0.5, 4: 5}),
        (-2000000000030.375, {0: 3, 1: -2, 2: -1, 3: -1, 4: 2}),
        (500000000083.875, {0: -2, 1: 0.5, 2: 5, 3: 1, 4: -7})]
OPTIMUM = Fraction(15999999999833, 8)


def solve(lower, upper, integer, rows, **options):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for k, v in options.items():
        s.setOptionValue(k, v)
    n = len(COST)
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i, (_, co) in enumerate(rows):
            if j in co:
                index.append(i)
                value.append(float(co[j]))
    sides = np.array([side for side, _ in rows], float)
    assert s.passModel(n, len(rows), len(index), 1, 1, 0.0, np.array(COST, float), np.array(lower, float),
                       np.array(upper, float), sides, sides, np.array(start, dtype=np.int32),
                       np.array(index, dtype=np.int32), np.array(value, float),
                       np.array(integer, dtype=np.int32)) != tarvos.TarvosStatus.kError
    s.run()
    return s.modelStatusToString(s.getModelStatus()), list(s.getSolution().col_value)


def assert_exact_optimum(rows, x, integer):
    # every row met within 64 last places of its terms, the objective exact to 1e-12
    for side, co in rows:
        act = sum(Fraction(c) * Fraction(x[j]) for j, c in co.items())
        room = 64 * sys.float_info.epsilon * math.fsum(abs(c * x[j]) for j, c in co.items())
        assert abs(act - Fraction(side)) <= Fraction(room), (side, float(act - Fraction(side)))
    for j, flag in enumerate(integer):
        assert not flag or x[j] == round(x[j])
    obj = sum(Fraction(c) * Fraction(v) for c, v in zip(COST, x))
    assert abs(obj - OPTIMUM) <= Fraction(1, 10**12) * OPTIMUM


def test_mip_without_presolve_whose_root_lp_presolve_rounds_its_sides():
    integer = [1, 0, 0, 0, 1]
    status, x = solve([-1e12, 999999999996.0, -1.0, -3.0, -INF], [0.0, 1e12, 4.0, 4.0, INF], integer, ROWS,
                      presolve="false")
    assert status == "Optimal"
    assert_exact_optimum(ROWS, x, integer)


@pytest.mark.parametrize("strategy", [1, 4])
def test_lp_whose_presolve_rounds_sides_near_1e12_is_not_called_infeasible(strategy):
    # the MIP's root LP as the search held it: rows scaled by powers of two,
    # the bounds after the root's propagation
    scale = [0.125, 0.125, 0.25, 0.5, 0.25]
    rows = [(side * f, {j: c * f for j, c in co.items()}) for (side, co), f in zip(ROWS, scale)]
    status, x = solve([-8.0, 999999999996.0, 0.8035714285714286, -3.0, -10.0], [-1.0, 1e12, 4.0, 4.0, -8.0],
                      [0] * 5, rows, presolve="true", simplex_strategy=strategy,
                      primal_feasibility_tolerance=1e-6, dual_feasibility_tolerance=1e-7)
    assert status == "Optimal"
    assert_exact_optimum(rows, x, [0] * 5)
