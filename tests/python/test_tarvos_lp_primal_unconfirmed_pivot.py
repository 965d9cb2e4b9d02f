"""A primal phase-2 pivot that the tableau row of a fresh factorisation does
not match is no pivot to update through.

Rows 0 and 2 are parallel (row 2 = -3 row 0) and the two free columns make the
basis nearly singular: the entering column's pivot 3.5e-5 disagrees with its
row's 3.1e-5 by 13%. The update through it left a basis the next
factorisation called singular, with no earlier basis to go back to, and the
solve failed (kSolveError). The pivot is now checked on a refined row and the
entering variable set aside when the row does not confirm it; the solve ends
with a verdict or undecided, never failed. (The LP is unbounded exactly.)
"""
import math

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf

PARALLEL_FREE = {
    "cost": [0.001, 3.0, -1.0],
    "lower": [-INF, -INF, -INF],
    "upper": [2.0, INF, INF],
    "rows": [[0.0, 0.5, {0: -0.001, 2: -100000.0, 1: 300000.0}],
             [100.0, INF, {1: -90000.0, 2: 30000.0}],
             [-1.499, -1.499, {0: 0.003, 2: 300000.0, 1: -900000.0}],
             [100.0, 100.0, {0: -75000.0, 2: -10000.0}]],
    "sense": 1,
}

OPTIONS = [
    ("default", {}),
    ("nopresolve", {"presolve": "false"}),
    ("noscale", {"simplex_scale_strategy": 0}),
    ("primal", {"simplex_strategy": 4}),
    ("ipm", {"solver": "ipm"}),
]


@pytest.mark.parametrize("options", [o for _, o in OPTIONS], ids=[n for n, _ in OPTIONS])
def test_unconfirmed_phase2_pivot_does_not_fail_the_solve(options):
    s = lp_solver(PARALLEL_FREE, options)
    run = s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unbounded", "Unknown"), status
    assert run != T.TarvosStatus.kError
    if status == "Unbounded":
        sol = s.getSolution()
        assert sol.value_valid and lp_point_breaks(PARALLEL_FREE, [float(v) for v in sol.col_value]) is None
