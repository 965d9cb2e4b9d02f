"""The interior point without crossover after presolve: the postsolved point
is judged on the user's LP beyond the rounding of the sums that make up its
row activities and reduced costs, as an interior point solved without
presolve is judged.

On ROW_AT_ONE_ULP the postsolved point is the exact optimum, but row 0
(terms of 6.6e9) computes one ulp, 9.5e-7, above its lower bound, so its row
dual of 7.8e-5 counted as a dual infeasibility: Unknown, and the solve of the
LP without presolve that follows ended imprecise in both forms. The point of
BIG_TERMS misses an equality row of terms 5e12 by 1.5e-7 beyond tolerance,
within their rounding. A point that passes only through that rounding must
still close the objective gap: on FAR_COLUMN a column at 1e18 beside
entries of 2.5e8 puts a row of terms 1e16 0.05 off its side, every dual
passes its tolerance, and the objective is 4e4 (1e-4) short of the optimum,
so it is no optimal answer.

Every Optimal answer is held against the exact optimum (bench/fuzz/exact_mip.py
on the LP's doubles) and its point against the rows and bounds, beyond no
more than four units in the last place of the terms' magnitudes."""
import math
import os
import sys
from fractions import Fraction

import pytest

from conftest import lp_solver

TOL = 1e-7
ULPS = 4 * sys.float_info.epsilon
R = 2.3333333333333335
INF = math.inf

# Costs, bounds, rows (lower, upper, {column: entry}), sense.
ROW_AT_ONE_ULP = dict(
    cost=[0.0, -R, 0.0, 4.0, 1.0, -1.0],
    lower=[-3.0, -3.5, 0.0, 0.0, -3.0, -INF],
    upper=[-3.0, INF, INF, INF, -3.0, 5.0],
    rows=[(7.0, INF, {0: 0.001, 1: 0.001, 2: -1.26, 3: 100000.0, 4: -8.92, 5: 4.0}),
          (-INF, 9.0, {0: -2.0, 1: -2.0, 2: 8.06, 3: -0.001, 4: 0.001, 5: 9.0}),
          (-INF, 80001.0, {0: -100000.0, 1: 100000.0, 3: -5.0, 4: 2.0}),
          (-1.0, INF, {2: -100000.0, 3: -8.78, 4: 4.0, 5: -R}),
          (30000.0, INF, {2: 0.78})],
    sense=1)
BIG_TERMS = dict(
    cost=[-1.0, 5 / 3, 0.5, 1.0, 0.0, -3.0],
    lower=[-100000.0, -INF, -10000.0, -3.0, -INF, R],
    upper=[INF, INF, -9997.666666666666, INF, -0.002, R],
    rows=[(-INF, -0.25, {0: 1 / 3, 1: R, 3: -0.002}),
          (0.003, 0.004, {3: -3.0, 4: -100000.0}),
          (-0.003, -0.003, {0: -2 / 7, 2: -100000.0, 3: 75000.0, 5: -10000.0}),
          (-300.002, INF, {0: -28571.42857142857, 2: -10000000000.0, 3: 7500000000.0, 5: -1000000000.0})],
    sense=-1)
FAR_COLUMN = dict(
    cost=[-0.0025, 0.0, 1 / 3, 1.0, -10000.0, 0.0],
    lower=[0.0, -100000.0, -100000.0, 0.0, -10000.0, -INF],
    upper=[INF, INF, INF, 0.002, -9999.0, 10000.0],
    rows=[(-50.0, -49.999, {0: -3.0, 3: 0.0025, 4: -25.0, 5: -R}),
          (-0.003, -0.003, {0: -25000.0, 1: 0.005, 2: -100000.0, 3: -25000.0, 4: 250000000.0, 5: -3.0}),
          (0.0, 0.0, {0: 1.4285714285714286, 2: -75000.0, 3: 10000.0, 5: 5.0, 4: -100000000.0}),
          (0.008, 0.008, {2: 0.0025})],
    sense=-1)
# (LP, whether the answer must be Optimal)
CASES = {"row_at_one_ulp": (ROW_AT_ONE_ULP, True), "big_terms": (BIG_TERMS, True),
         "far_column": (FAR_COLUMN, False)}


def exact_optimum(lp):
    root = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    if root not in sys.path:
        sys.path.insert(0, root)
    from bench.fuzz import exact_mip
    cost = [lp["sense"] * c for c in lp["cost"]]
    status, value, _ = exact_mip.solve_lp(cost, lp["lower"], lp["upper"], lp["rows"])[:3]
    assert status == "optimal"
    return lp["sense"] * value


def within(value, lo, up, allowance):
    return lo - TOL - allowance <= value <= up + TOL + allowance


@pytest.mark.parametrize("name", list(CASES))
def test_postsolved_interior_point_is_judged_beyond_rounding(name):
    lp, must_be_optimal = CASES[name]
    s = lp_solver(dict(lp, offset=0.0), {"solver": "ipm", "run_crossover": "false", "presolve": "true"})
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    if not must_be_optimal and status != "Optimal":
        assert status == "Unknown"
        return
    assert status == "Optimal"
    info = s.getInfo()
    assert info.num_primal_infeasibilities == 0 and info.num_dual_infeasibilities == 0
    optimum = exact_optimum(lp)
    assert abs(Fraction(info.objective_function_value) - optimum) <= Fraction(1e-9) * abs(optimum)
    x = list(s.getSolution().col_value)
    for j, v in enumerate(x):
        assert within(v, lp["lower"][j], lp["upper"][j], 0.0), (j, v)
    for i, (lo, up, row) in enumerate(lp["rows"]):
        act = math.fsum(a * x[j] for j, a in row.items())
        assert within(act, lo, up, ULPS * sum(abs(a * x[j]) for j, a in row.items())), (i, act)
