"""The auxiliary LPs of the checked settlings are bounded in iterations. An
LP answered unbounded at a point off its rows (x1 = 1e20 beside entries of
1e10) is withdrawn and settled through the cone of its rows and bounds; with
presolve and scaling the dual simplex cycled on that 6-column, 4-row cone at
2e5 iterations a second, and the run spent its whole time limit there (20 s
in the fuzz, then kTimeLimit, and a re-solve after a change started with no
time left). A settling's LP now gets an iteration bound, is solved once more
without presolve past it, and past that the LP stays undecided. (route_lp_scaled
--family tiny 11501/38.)"""
import math
import time

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf
MS = T.TarvosModelStatus

FAR_OUT = {
    "cost": [3e-08, 2.0, 2.0, 2.0, 2.0, 2.0],
    "lower": [-INF, -INF, 1e-08, 0.0, -INF, -INF],
    "upper": [INF, INF, INF, 1.0, 0.0, INF],
    "rows": [[-1e12, INF, {1: -1e-08, 2: 1e-07, 0: 2.5e-08}],
             [1e14, 1e14, {1: 1e10, 2: 2e-09, 3: 2.0, 4: 1e5, 5: 1e8, 0: 2.5e-08}],
             [0.0, INF, {3: 1e10, 4: 1e-08, 5: -3e-09}]],
    "sense": 1,
}
# the cone of FAR_OUT's rows and bounds, with the normalising row c'd >= -1
CONE = {
    "cost": [3e-08, 2.0, 2.0, 2.0, 2.0, 2.0],
    "lower": [-INF, -INF, 0.0, 0.0, -INF, -INF],
    "upper": [INF, INF, INF, 0.0, 0.0, INF],
    "rows": [[0.0, INF, {1: -1e-08, 2: 1e-07, 0: 2.5e-08}],
             [0.0, 0.0, {1: 1e10, 2: 2e-09, 3: 2.0, 4: 1e5, 5: 1e8, 0: 2.5e-08}],
             [0.0, INF, {3: 1e10, 4: 1e-08, 5: -3e-09}],
             [-1.0, INF, {0: 3e-08, 1: 2.0, 2: 2.0, 3: 2.0, 4: 2.0, 5: 2.0}]],
    "sense": 1,
}


def test_the_lp_is_unbounded():
    m = FAR_OUT
    assert exact_mip_answer(m["cost"], m["lower"], m["upper"], m["rows"], [0] * 6).status == "unbounded"


@pytest.mark.parametrize("options", [{}, {"simplex_strategy": 4}])
def test_the_settling_ends_well_within_the_time_limit(options):
    s = lp_solver(FAR_OUT, dict(options, time_limit=10.0))
    start = time.monotonic()
    s.run()
    assert time.monotonic() - start < 5.0
    status = s.getModelStatus()
    assert status in (MS.kUnbounded, MS.kUnknown), status
    if status == MS.kUnbounded:
        assert lp_point_breaks(FAR_OUT, list(s.getSolution().col_value)) is None


def test_the_cone_itself_solves_without_presolve():
    m = CONE
    a = exact_mip_answer(m["cost"], m["lower"], m["upper"], m["rows"], [0] * 6)
    s = lp_solver(CONE, {"presolve": "false"})
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert math.isclose(s.getInfo().objective_function_value, float(a.value), rel_tol=1e-9, abs_tol=1e-9)
