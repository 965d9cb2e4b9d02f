"""The scaled LP route judges only the values an answer claims. A verdict
given without a solution (presolve's Infeasible or Unbounded, or the verdict
of a presolved model standing when the model's own solve ends undecided)
leaves value_valid false, and col_value holds whatever an earlier solve left
there: after a first solve and a coefficient change, the route took such
stale values for the point of a right Unbounded answer and reported them off
a row by 3e12 (route_lp_scaled --family tiny --modify 11485/8). An Optimal
answer without values is a fault of its own."""
import math
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp_scaled as R  # noqa: E402

INF = math.inf
MS = R.MS

# x0 + x1 >= 3 and x0 + x1 <= 1: presolve answers Infeasible without a solution
CROSSED = {"n": 2, "cost": [1.0, 1.0], "lower": [0.0, 0.0], "upper": [INF, INF],
           "rows": [[3.0, INF, {"0": 1.0, "1": 1.0}], [-INF, 1.0, {"0": 1.0, "1": 1.0}]],
           "integer": [False, False], "sense": 1, "offset": 0.0}
# min -x0 with x0 >= 0 free of rows but x0 - x1 <= 0: unbounded
OPEN = {"n": 2, "cost": [-1.0, 0.0], "lower": [0.0, 0.0], "upper": [INF, INF],
        "rows": [[-INF, 0.0, {"0": 1.0, "1": -1.0}]], "integer": [False, False], "sense": 1, "offset": 0.0}


def test_an_answer_without_values_hands_out_no_point():
    status, _, x, _, _ = R.solve(CROSSED, {})
    assert status == MS.kInfeasible and x == []
    # a change after a first solve with values: the second answer claims none
    status, _, x, _, _ = R.resolve(OPEN, ["row_bounds", 0, 3.0, 1.0], {})
    assert status == MS.kInfeasible and x == []


def test_values_not_claimed_are_not_judged():
    exact = ("unbounded", None, None)
    far = [3e12, 0.0]          # off the row by 3e12, as the stale values were
    assert R.judge(OPEN, exact, (MS.kUnbounded, -1.0, far, None, None))[0] == "unbounded point off rows/bounds"
    assert R.judge(OPEN, exact, (MS.kUnbounded, -1.0, [], None, None)) == (None, "")


def test_an_optimum_without_values_is_a_fault():
    exact = ("optimal", 0.0, [0.0, 0.0])
    bounded = dict(OPEN, cost=[1.0, 0.0])
    assert R.judge(bounded, exact, (MS.kOptimal, 0.0, [0.0, 0.0], None, None)) == (None, "")
    assert R.judge(bounded, exact, (MS.kOptimal, 0.0, [], None, None))[0] == "optimal without a point"
