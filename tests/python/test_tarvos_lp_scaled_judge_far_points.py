"""Infeasible answers of the badly scaled LP route on models whose points all
lie beyond the values the engine's infeasibility proofs hold to (|x| up to
1e12): reported, not faults, while a point inside that box makes the same
answer a wrong verdict."""
import math
import os
import random
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp_scaled as R  # noqa: E402

INF = math.inf
MS = R.MS

# seed 11038, case 242: row 1 is row 0 times 1e-5 but for the rounding of the
# entries (-2/7 and -2/7 * 1e-5 each rounded), sides 0.002 apart; the rational
# simplex finds the optimum 8.87e18 far out
NEARLY_PARALLEL = {"n": 5, "cost": [0.5, -1.0, 0.5, -3.0, 0.0], "lower": [-3.0, 0.0, 0.001, 0.0, -0.001],
                   "upper": [INF, INF, INF, INF, 99999.999],
                   "rows": [[2.3333333333333335, 2.3333333333333335,
                             {"0": 0.001, "2": -0.2857142857142857, "3": 10000.0, "4": -100000.0}],
                            [-0.0019766666666666665, -0.0019766666666666665,
                             {"0": 1e-08, "2": -2.8571428571428573e-06, "3": 0.1, "4": -1.0}],
                            [0.003, 0.003, {"3": 1.0, "1": -3.0}]],
                   "integer": [False] * 5, "sense": 1, "offset": 0.0}


def test_the_written_model_is_the_generated_one():
    assert R.generate(random.Random("lp-scaled:11038:242")) == NEARLY_PARALLEL


def test_infeasible_where_every_point_lies_beyond_the_largest_proof_value_is_no_fault():
    exact = R.rational_answer(NEARLY_PARALLEL)
    assert exact[0] == "optimal" and max(abs(v) for v in exact[2]) > 1e18
    answer = R.solve(NEARLY_PARALLEL, {})
    assert answer[0] == MS.kInfeasible
    cls, detail = R.judge(NEARLY_PARALLEL, exact, answer)
    assert cls == "infeasible beyond proof values" and cls in R.NOT_FAULTS, detail


def test_infeasible_with_a_point_inside_the_box_is_a_wrong_verdict():
    # the same rows with the second side moved onto the first's times 1e-5:
    # feasible at ordinary values
    rows = [NEARLY_PARALLEL["rows"][0], [2.3333333333333335e-05, 2.3333333333333335e-05,
                                         NEARLY_PARALLEL["rows"][1][2]], NEARLY_PARALLEL["rows"][2]]
    model = dict(NEARLY_PARALLEL, rows=rows)
    exact = R.rational_answer(model)
    assert exact[0] == "optimal" and max(abs(v) for v in exact[2]) < R.LARGEST_PROOF_VALUE
    cls, _ = R.judge(model, exact, (MS.kInfeasible, 0.0, [0.0] * 5, None))
    assert cls == "wrong verdict"
