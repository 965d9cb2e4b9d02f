"""MIPs without presolve whose root LP relaxation is unbounded, or 'unbounded
or infeasible', end at once with the right status.  Before, rows scaled by
1e12 left the simplex undecided on the unbounded root LP (a basis it could
neither improve nor prove a ray from), the search took the primal-feasible
basis as a solved LP and found ever better solutions until the time limit;
and the feasibility search that decides an 'unbounded or infeasible' root
branched for ever on unbounded integer columns of an infeasible MIP (a row
whose integer terms are all even with an odd gap between its sides)."""
import math
import time

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
TIME_LIMIT = 3.0
PROMPT_SECONDS = 1.0


def model(cost, lower, upper, rows, integer, sense=1, offset=0.0):
    return dict(cost=cost, lower=lower, upper=upper, rows=[(lo, up, dict(co)) for lo, up, co in rows],
                integer=[1 if i else 0 for i in integer], sense=sense, offset=offset)


# Generated models, rows scaled by up to 1e12; cbc calls each unbounded.
ROWS_1E12 = model(
    [2.0, -1.0, 3.0, -1.0, 4.0, -3.0], [0.0, -INF, -INF, 0.0, -INF, 0.0], [INF, INF, -1.75, INF, 8.0, 0.0],
    [(-19310.0, -9310.0, {0: 34200.0, 1: 10000.0, 2: 20000.0, 3: -40000.0, 4: -81700.0, 5: -80100.0}),
     (7.978e12, 12.978e12, {0: 9e12, 1: -4e12, 3: 6e12, 4: -9.47e12}),
     (-INF, 7e8, {0: -3e8, 1: -6.75e8, 2: -5e8, 4: 4e8, 5: -6.72e8})],
    [True] * 6, offset=3.0)
MIXED_ROWS = model(
    [1.0, -2.0, -5.0, -2.0, -2.0, 1.0, -5.0], [0.0, 0.0, -4.0, -4.0, 0.0, -INF, 0.0],
    [INF, 4.0, INF, INF, INF, -3.0, INF],
    [(-6.0, INF, {0: -1.0, 1: 1e5, 2: 2.0, 3: 1e5, 4: 9.0, 5: 1e5, 6: -1e5}),
     (-20000.0, INF, {0: 0.58, 1: -1e5, 2: 9.0, 3: -1.0, 4: -2.45, 5: -1.0, 6: -6.71}),
     (2e12, INF, {0: -2.31e12, 3: 5.47e12, 4: -2.92e12, 5: -6.93e12, 6: -4e12}),
     (80000.0, 80001.0, {1: -0.001, 2: -1.0, 3: 3.0, 4: 2.3333333333333335, 5: 3.0, 6: -0.001}),
     (1e12, INF, {0: 2e12, 2: -3e12, 3: -2e12, 5: 2333333333333.3335})],
    [True] * 7, sense=-1)
MIXED_EQUALITIES = model(
    [-1.0, -2.0, 0.0, -5.0, 3.0, -1.0, -1.0, -5.0], [-1.0, 0.0, 0.0, 0.0, 0.0, -1.5, -INF, -INF],
    [3.0, INF, INF, INF, INF, 1.25, INF, INF],
    [(1.0, 1.0, {1: 2.0, 5: -1.0}),
     (-1.0, INF, {1: -5.0, 3: 6.0, 7: 0.37}),
     (-6e12, INF, {0: -1.8e11, 1: -9.56e12, 3: 2e12, 5: -3e12}),
     (-INF, 10.0, {1: 4.61, 3: -1.63, 4: -5.0, 6: -5.0, 7: -1.89}),
     (-1e12, -1e12, {0: -3e12, 3: 3e12, 4: -2e12, 6: 6e12}),
     (0.0, INF, {0: 4.0, 1: -1.0, 3: 4.11, 6: 3.0})],
    [True] * 8, sense=-1)
# Rows of 1e12 (rows of 1e-12 beside them, whose entries the solver drops
# as below its smallest matrix value, left out); the root ends unbounded
# before any solution is found, which the feasibility search then finds.
ROWS_1E_12 = model(
    [-8.46, 3.82, 1.0, 1.0, -2.0], [0.0, -4.0, -1.0, -INF, 0.0], [INF, INF, -1.0, INF, INF],
    [(-6e12, INF, {0: -8529999999999.999, 2: -4e12, 3: 3e12, 4: 2.36e12}),
     (1.0, INF, {0: 5.66, 2: -1.0, 3: 9.0, 4: -5.0}),
     (-3e12, INF, {3: 6e12}),
     (-9e12, -9e12, {1: 6e12, 2: 1e12, 3: -3e12, 4: 4.75e12})],
    [True] * 5)
# Row 1 asks 1e5 x6 - 2 x2 (both integer, even) to lie in [299996.002,
# 299997.002]: no integer point, while the LP relaxation is unbounded.
ODD_GAP = model(
    [4.0, 2.0, 1.0, -5.0, 3.0, 1.0, -1e5, 0.0], [3.0, 3.0, 0.0, 2.0, -INF, -2.0, -INF, -1.0],
    [3.0, 3.0, INF, 2.0, -1.0, 2.0, INF, INF],
    [(-INF, 9.475, {0: 9.0, 2: -2.3333333333333335, 4: 0.36}),
     (-1.0, 0.0, {0: -1e5, 1: 1.0, 2: -2.0, 3: -0.001, 6: 1e5}),
     (-INF, 0.0, {0: -3.0, 1: -1e5, 2: 5.4, 3: 1e5, 4: 9.0, 5: -2.3333333333333335, 6: 9.91, 7: 4.0}),
     (-INF, 16.0, {0: -5.0, 1: 1e5, 2: 2.3333333333333335, 3: 4.0, 5: 1e5, 6: -1.0, 7: -4.0}),
     (-INF, 4.0, {0: 0.001, 1: 0.001, 4: 9.0, 5: 2.3333333333333335, 7: -2.3333333333333335})],
    [True, False, True, True, False, True, True, False], offset=3.0)

CASES = {
    "rows of 1e4 to 1e12": (ROWS_1E12, {MS.kUnbounded}),
    "rows of 1 to 1e12": (MIXED_ROWS, {MS.kUnbounded, MS.kUnboundedOrInfeasible}),
    "equalities of 1e12": (MIXED_EQUALITIES, {MS.kUnbounded, MS.kUnboundedOrInfeasible}),
    "rows of 1e12, no solution at the root": (ROWS_1E_12, {MS.kUnbounded}),
    "odd gap": (ODD_GAP, {MS.kInfeasible, MS.kUnboundedOrInfeasible}),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_unbounded_root_without_presolve_ends_promptly(name):
    fixture, expected = CASES[name]
    s = make_solver(**fixture, presolve="false")
    s.setOptionValue("time_limit", TIME_LIMIT)
    start = time.monotonic()
    s.run()
    seconds = time.monotonic() - start
    assert s.getModelStatus() in expected, "%s: %s" % (name, s.getModelStatus())
    assert seconds < PROMPT_SECONDS, "%s took %.2f s" % (name, seconds)

