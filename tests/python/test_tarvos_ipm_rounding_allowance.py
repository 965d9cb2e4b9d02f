"""The interior point without crossover on small LPs with entries from 0.001
to 1e5 whose optima lie far out.

A point is judged beyond the rounding of the sums that make up its values,
as the simplex method's points are: beside a column at -7.5e9 no double
meets its row closer than 1e-6, and row duals of -5e6 and -1.5e7 beside
entries 3e4 and 1e4 put the exact reduced cost of a column between its
bounds on a grid of 9.3e-6 (the nearest pair of doubles misses zero by
3.1e-6). Both ended unknown, every other solver ending optimal. On the
third LP (an optimum of 5.45e9 at values of 3e9) the diagonal solves of the
first phase stalled, and the complementarity they left, a millionfold their
best, ended the main phase before its first step: unknown at 6.19e9.

Each answer is held against the exact optimum (bench/fuzz/exact_mip.py on
the LP's doubles), its point against the rows and bounds (activities summed
exactly) and its duals against their signs (reduced costs summed exactly),
each beyond no more than four units in the last place of the terms'
magnitudes."""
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
FAR_COLUMN = dict(
    cost=[-R, 0.0, -0.0025, 0.0, 1 / 3, -3.0, 10 / 7, 1 / 3],
    lower=[-INF, -3.0, -2.0, -100000.0, -INF, -INF, -INF, 0.0],
    upper=[-0.002, INF, 99998.0, INF, -0.002, INF, 2.0, 0.002],
    rows=[(0.005, 0.009000000000000001, {1: 1.0, 2: 75000.0, 3: -R, 4: 0.001, 6: 1.0, 7: 5 / 3}),
          (0.001, 0.002, {1: -0.001, 2: 5.0, 3: -75000.0, 5: 0.001, 6: 0.5, 7: -1.0}),
          (0.003, 0.003, {1: 30000.0, 2: -2 / 7, 3: 2.0, 5: 0.0025, 7: 1 / 3}),
          (-50.0, -50.0, {1: 12345.5, 2: -75000.0, 3: -0.001, 4: -75000.0, 6: -2 / 7, 7: R}),
          (0.004, INF, {1: 0.0025})],
    sense=1)
LARGE_ROW_DUALS = dict(
    cost=[-2 / 7, 2.0, -R, -0.0025, 2.0, 0.0020001, 10000.0],
    lower=[-INF, -3.0, 0.0, -10000.0, -0.001, -0.001, -INF],
    upper=[2.0, INF, INF, -9999.998, 99999.999, 0.001, -0.002],
    rows=[(50000.0, 50000.0, {0: 30000.0, 1: 10000.0, 2: -0.002, 4: R, 5: 0.0023333333333333335, 6: -0.002}),
          (-20000.0, -19999.999, {0: -10000.0, 1: 1.0, 2: 10000.0, 3: -0.001, 4: 75000.0, 5: 75.0})],
    sense=1)
STALLED_FIRST_PHASE = dict(
    cost=[2.0, 3.0, -1.0, 0.0, -2.0],
    lower=[0.0, -INF, 0.0, -INF, 0.0],
    upper=[INF, 3.0, INF, 5.25, INF],
    rows=[(-7.0, INF, {1: -2.0, 2: 9.0, 4: 100000.0}),
          (-INF, -5.5, {1: 5.25, 2: 0.001, 3: -100000.0, 4: -R}),
          (-INF, 60005.0, {2: -5.0, 4: -8.9}),
          (0.878, 0.878, {0: -0.41, 2: R}),
          (2.0, INF, {2: 1.0, 4: -2.0}),
          (-9.0, INF, {1: 4.12, 4: -4.0}),
          (4030.0000000000005, INF, {0: 4.0, 1: -4.0, 2: -2.0, 3: -R})],
    sense=-1)
# An equality row of terms 7.6e12 (values of 5e7 and 1.3e8 beside entries
# 7.5e4 and 3e4) that the point misses by 1.6e-4, within the rounding of its
# terms, 6.7e-3: a rounding within 1e5 times the engine's tolerance (1e-7)
# puts the row at its rhs, and the solver took it to be beyond the limit by
# measuring that limit against its own tighter tolerance, 5e-8. Unknown in
# both forms, every other solver ending optimal.
TERMS_OF_7E12 = dict(
    cost=[0.001, -1.0, 0.5, 0.5, 0.001, -1000.0, -3.0, -1.0],
    lower=[-2.0, -INF, -100000.0, -10000.0, -INF, -INF, 0.0, -INF],
    upper=[3.0, -0.002, INF, -9995.0, 10000.0, INF, INF, 0.0],
    rows=[(-0.25, -0.25, {2: -1.0, 3: -3.0, 4: 7.0, 7: 2.0}),
          (0.001, 0.001, {0: 1.0, 1: 75000.0, 2: -100000.0, 3: 10 / 7, 4: 0.5, 5: 30000.0, 7: -0.001}),
          (0.001, 0.001, {1: -R, 2: 5 / 3, 4: 100000.0, 5: 5.0, 6: 5 / 3, 7: 12345.5}),
          (R, INF, {0: -2 / 7, 1: 5.0, 4: 75000.0, 5: 10 / 7, 6: -1.0, 7: 7.0})],
    sense=1)
LPS = {"far_column": FAR_COLUMN, "large_row_duals": LARGE_ROW_DUALS, "stalled_first_phase": STALLED_FIRST_PHASE,
       "terms_of_7e12": TERMS_OF_7E12}
PRESOLVE = ["true", "false"]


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


@pytest.mark.parametrize("presolve", PRESOLVE)
@pytest.mark.parametrize("lp", LPS.values(), ids=list(LPS))
def test_interior_point_without_crossover_ends_optimal(lp, presolve):
    s = lp_solver(dict(lp, offset=0.0),
                  {"solver": "ipm", "run_crossover": "false", "presolve": presolve})
    s.run()
    assert s.modelStatusToString(s.getModelStatus()) == "Optimal"
    info = s.getInfo()
    assert info.num_primal_infeasibilities == 0 and info.num_dual_infeasibilities == 0
    optimum = exact_optimum(lp)
    assert abs(Fraction(info.objective_function_value) - optimum) <= Fraction(1e-9) * abs(optimum)
    sol = s.getSolution()
    x, z, y = list(sol.col_value), list(sol.col_dual), list(sol.row_dual)
    for j, v in enumerate(x):
        assert within(v, lp["lower"][j], lp["upper"][j], 0.0), (j, v)
    for i, (lo, up, row) in enumerate(lp["rows"]):
        act = math.fsum(a * x[j] for j, a in row.items())
        assert within(act, lo, up, ULPS * sum(abs(a * x[j]) for j, a in row.items())), (i, act)
    # the duals of a minimisation: c - A'y = z, z >= 0 at a lower bound,
    # <= 0 at an upper one, 0 between
    sense = lp["sense"]
    for j, c in enumerate(lp["cost"]):
        terms = [(a * y[i]) for i, (_, _, row) in enumerate(lp["rows"]) for k, a in row.items() if k == j]
        reduced = sense * math.fsum([c] + [-t for t in terms])
        allowance = ULPS * sum(abs(t) for t in terms)
        assert abs(reduced - sense * z[j]) <= TOL * (1 + abs(c)) + allowance, (j, reduced, z[j])
        lo, up = lp["lower"][j], lp["upper"][j]
        at_lower, at_upper = x[j] <= lo + TOL, x[j] >= up - TOL
        if not at_lower:
            assert reduced <= TOL + allowance, (j, reduced)
        if not at_upper:
            assert reduced >= -TOL - allowance, (j, reduced)
