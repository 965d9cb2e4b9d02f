"""An optimum whose held rows the doubles meet only off the stationary point.

The maximisation below (rank-one Hessian -L L', L = [256, 0, -3, 8, 0, 0.375])
has its optimum near |x| of 1.5e8 with three held rows. The exact optimum
rounded to doubles stays 5.1e-8 inside the bound of row 0 (terms near 1.5e9),
well within the engine's primal tolerance. Row 0's only fine column (x2) also
carries the entry -1e5 in held row 1: meeting row 0 to its last place moved x2
by 6e-9 and, through row 1, x3 by 6e-5 along a direction of curvature 64.
The objective stayed equal to the optimum's to the last place, but the point
and its multipliers broke stationarity by 1.5e-3 in column 2 (1.3e-6 of its
terms). The point and multipliers are judged by the route's KKT check and
against the exact oracle (bench/fuzz/exact_qp.py), for every way in."""
import math
import os
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp, route_qp  # noqa: E402
from test_tarvos_qp_exact_optima import qp  # noqa: E402

inf = math.inf


THIRD = 2.3333333333333335
# fuzz case qp 706/1322
GRID_OFF_OPTIMUM = qp(
    [THIRD, 1.0, 2.0, -5.0, 1.0, -5.0],
    [-inf, -inf, -inf, 0.5, -inf, -inf],
    [-0.75, inf, 7.25, inf, 4.25, -0.75],
    [[-inf, 4.5, {"0": -THIRD, "1": 100000.0, "2": 9.0, "4": 9.66}],
     [-inf, 4.674, {"0": 1.0, "2": -100000.0, "3": 9.0, "5": 100000.0}],
     [-8.0, -8.0, {"0": -0.001, "1": -0.001, "5": -9.04}]],
    [[256.0], [0.0], [-3.0], [8.0], [0.0], [0.375]], sense=-1, offset=3.0)


@pytest.fixture(scope="module")
def exact():
    result = exact_qp.solve(GRID_OFF_OPTIMUM)
    assert result.status == "optimal"
    # the premise: the rounded optimum meets every row within the tolerance
    assert 0 < exact_qp.rounded_violation(GRID_OFF_OPTIMUM, result.x, result.row_dual, result.col_dual) \
        <= route_qp.PRIMAL_TOLERANCE
    return result


@pytest.mark.parametrize("check", ["passModel/default", "passModel/dantzig", "passModel/presolve",
                                   "passModel/steepest", "passHessian/default", "passHessian-square/default"])
def test_polished_optimum_keeps_stationarity(exact, check):
    case = GRID_OFF_OPTIMUM
    word, obj, x, duals = route_qp.solve(case, check, tempfile.mkdtemp())
    assert word == "optimal", word
    assert exact_qp.rounded_violation(case, x) <= route_qp.PRIMAL_TOLERANCE
    assert duals is not None and route_qp.kkt_problems(case, x, *duals) is None
    best = float(exact.value)
    assert abs(obj - best) <= 1e-12 * abs(best)
    # the point is the optimum's, not one moved along the held rows' null space
    for ours, theirs in zip(x, exact.x):
        assert abs(ours - float(theirs)) <= 1e-9 * (1 + abs(float(theirs)))
    expected = {"status": "optimal", "objective": best, "x": [float(v) for v in exact.x], "exact": exact,
                "rounded_violation": exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual)}
    assert route_qp.judge(case, expected, word, obj, x, duals)[0] == route_qp.AGREE
