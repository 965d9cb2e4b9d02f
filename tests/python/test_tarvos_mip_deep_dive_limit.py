"""A time limit holds while a heuristic's depth-first finish dives along
unbounded integer columns.

The model has one equality row whose integer columns are unbounded above;
a dive below the root LP steps one of them down its range a value at a
time, hundreds of thousands of levels deep within the time limit, and the
walk back up (a conflict analysis at every level) took several times the
limit before the dive was held to a node budget.
"""
import math
import time

from conftest import lp_solver
from palvex.zelkor_engine import tarvos

INF = math.inf
MODEL = {"cost": [-1, -3, 1, 1, 2, 0.5], "lower": [0, 0, -2, -2, -INF, 0], "upper": [INF, INF, 2, INF, 3, 5],
         "rows": [[0.001, 0.001, {0: -4, 1: -3, 2: 100000.0, 3: -75000.0, 4: 2, 5: 7}]],
         "integer": [1, 1, 0, 0, 1, 1], "sense": 1}


def test_time_limit_holds_in_a_deep_depth_first_finish():
    limit = 5.0
    for _ in range(2):   # the dive's path differs from run to run with the background tasks
        s = lp_solver(MODEL, {"time_limit": limit, "mip_rel_gap": 0.0, "presolve": "false"})
        start = time.monotonic()
        s.run()
        elapsed = time.monotonic() - start
        assert elapsed < limit + 2.0, elapsed
        status = s.getModelStatus()
        assert status in (tarvos.TarvosModelStatus.kTimeLimit, tarvos.TarvosModelStatus.kOptimal)
        if s.getInfo().primal_solution_status == 2:
            x = list(s.getSolution().col_value)
            act = math.fsum(a * x[j] for j, a in MODEL["rows"][0][2].items())
            assert abs(act - 0.001) <= 1e-6 * max(1.0, max(abs(a * x[j]) for j, a in MODEL["rows"][0][2].items()))
            for j in (0, 1, 4, 5):
                assert x[j] == round(x[j])
