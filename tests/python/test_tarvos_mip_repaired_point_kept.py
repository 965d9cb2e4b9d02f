"""A limit that ends a MIP search hands out the best solution found.

Fuzz route mip, seed 8162, case 124 (maximise, |objective| near 3.6e9, entries 1e5): the
root finds 3574805983.56; after the restart the search keeps meeting points that break the
original rows (by 1.6e5) once postsolved, and each gets a repair LP with its integers fixed.
The repaired points are feasible but far worse (1.1e9 to 1.5e9): one of them replaced the
stored solution, so a run stopped by its limit answered with it while its primal bound said
3574805983.56.
"""
import math

import pytest

from conftest import lp_solver

INF = math.inf
COST = [-5.0, 3.0, 2.0, 3.0, 2.0, 100000.0]
LOWER = [-1.0, -INF, 1.0, -3.0, -3.0, -2.0]
UPPER = [6.0, INF, INF, 2.0, INF, INF]
ROWS = [[-INF, -4.5, {1: -100000.0, 3: -3.42, 5: 2.0}],
        [-INF, 50000.5, {0: 100000.0, 1: 100000.0, 4: 5.88, 5: 7.0 / 3}],
        [-78940.0, INF, {2: 7.0 / 3, 3: 6.0, 4: -4.0}],
        [60000.0, INF, {0: 100000.0, 2: -4.0, 3: 2.06, 4: -8.67, 5: 100000.0}],
        [5.0, INF, {0: -0.36, 1: 0.001, 3: -2.0, 4: 3.0, 5: -1.0}],
        [-INF, -39999.5, {0: 3.0, 1: 9.87, 5: -8.14}],
        [4.0, INF, {1: 4.0, 3: 0.001, 4: 3.43, 5: 6.0}]]
INTEGER = [1, 0, 0, 1, 1, 0]
# cbc: optimal 3574805985.43; the root's point of our search
ROOT_POINT_VALUE = 3574805983.56


def solve(options):
    model = dict(cost=COST, lower=LOWER, upper=UPPER, rows=ROWS, sense=-1, integer=INTEGER)
    s = lp_solver(model, options)
    s.run()
    return s


def breaks(x, tol=1e-6):
    for j, v in enumerate(x):
        if not LOWER[j] - tol <= v <= UPPER[j] + tol:
            return "column %d = %r" % (j, v)
        if INTEGER[j] and abs(v - round(v)) > tol:
            return "integer column %d = %r" % (j, v)
    for i, (lo, up, co) in enumerate(ROWS):
        act = math.fsum(a * x[j] for j, a in co.items())
        if not lo - tol <= act <= up + tol:
            return "row %d: %r outside [%r, %r]" % (i, act, lo, up)
    return None


@pytest.mark.parametrize("options", [
    {"mip_rel_gap": 0.0, "mip_max_nodes": 3000, "time_limit": 60.0},
    {"mip_rel_gap": 0.0, "time_limit": 1.5},
])
def test_the_solution_handed_out_is_the_best_one_found(options):
    s = solve(options)
    x = list(s.getSolution().col_value)
    assert breaks(x) is None
    value = math.fsum(c * v for c, v in zip(COST, x))
    info = s.getInfo()
    assert value == pytest.approx(info.objective_function_value, rel=1e-12)
    assert value >= ROOT_POINT_VALUE * (1 - 1e-9), s.modelStatusToString(s.getModelStatus())
    assert info.mip_dual_bound >= value
