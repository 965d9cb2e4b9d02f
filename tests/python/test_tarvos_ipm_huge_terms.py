"""An interior point without crossover beside row terms of 3e13.

On this unbounded LP (maximise; a ray along columns 2 and 5 with ratio
1e5 / 1e9 keeps every row) the interior point ended at column 6 = 1.75e12.
Its row 0 then sums terms of 3e13 and lay 1.5e-3 below its lower bound; a
check that excuses four units in the last place of those terms (2.6e-2,
260000 times the tolerance) took the row as at that bound, its row dual of
1000 as of the sign of that bound, and the run said Optimal. A rounding that
large excuses nothing: the point is judged to the tolerance and the answer
is no optimum (the exact rational simplex calls the LP unbounded)."""
import math

import pytest

from palvex.zelkor_engine import tarvos

from conftest import exact_mip_answer, lp_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
R = 2.3333333333333335

FAR_RAY = {
    "cost": [0.5, 2.0, -19999.999, -R, 0.5, 2.0, 2.0],
    "lower": [-INF, -INF, 0.001, 0.0, 0.0, -3.0, 0.0],
    "upper": [10000.0, INF, INF, 0.001, 100000.0, INF, INF],
    "rows": [(2.5, 1002.5, {0: 0.5, 2: -1e9, 4: R, 5: 100000.0, 6: -0.002}),
             (-0.006, -0.006, {1: -1.0, 2: -23333.333333333336, 4: -10000.0, 5: R}),
             (-INF, 50000.0, {0: -0.001, 4: -0.002, 5: 1.4285714285714286, 2: -14285.714285714286}),
             (-1.0, -1.0, {0: -10000.0, 3: -25000.0, 4: 10000.0, 5: 1.0, 2: -10000.0})],
    "sense": -1, "offset": 0.0, "integer": [0] * 7,
}


def test_the_lp_is_exactly_unbounded():
    m = FAR_RAY
    answer = exact_mip_answer([-c for c in m["cost"]], m["lower"], m["upper"], m["rows"], m["integer"])
    assert answer.status == "unbounded"


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_interior_point_beside_huge_terms_is_no_optimum(presolve):
    s = lp_solver(FAR_RAY, {"solver": "ipm", "run_crossover": "false", "presolve": presolve, "time_limit": 20.0})
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kUnknown, MS.kUnbounded, MS.kUnboundedOrInfeasible), status


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_infeasibility_counts_agree_with_their_maxima(presolve):
    # the point's row 0 is 6e-4 below its lower bound and carries a row dual
    # of 1000: it was counted as neither, while the maxima said 6e-4 and 1000
    s = lp_solver(FAR_RAY, {"solver": "ipm", "run_crossover": "false", "presolve": presolve, "time_limit": 20.0})
    s.run()
    info = s.getInfo()
    if s.getModelStatus() == MS.kUnbounded:
        return
    tol = 1e-7
    assert (info.num_primal_infeasibilities == 0) == (info.max_primal_infeasibility <= tol)
    assert (info.num_dual_infeasibilities == 0) == (info.max_dual_infeasibility <= tol)
    assert info.num_dual_infeasibilities > 0 and info.max_dual_infeasibility == 1000.0
