"""The judge of the QP route of the differential fuzz (bench/fuzz/route_qp.py):
the right answer of a small QP agrees, and every kind of wrong answer is
flagged: a wrong status, a point that leaves the rows, an objective that is not
the point's, a worse feasible point, and duals that break stationarity or
complementarity."""
import math
import os
import shutil
import sys
import tempfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

pytest.importorskip("cvxopt")
from bench.fuzz import route_qp  # noqa: E402
from bench.fuzz.common import AGREE, DISAGREE  # noqa: E402

INF = math.inf
needs_glpsol = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")

# min x'Hx / 2 - 3 x0 + 1  s.t.  x0 + x1 <= 2, x in [0, 5]^2, with H = L L',
# L = [[1, 1], [-1, 0]]: H = [[2, -1], [-1, 1]]. Its optimum (1.4, 0.6) holds the
# row with a nonzero multiplier, so a dropped or flipped row dual shows.
CASE = {"n": 2, "cost": [-3.0, 0.0], "lower": [0.0, 0.0], "upper": [5.0, 5.0], "rows": [[-INF, 2.0, {"0": 1.0, "1": 1.0}]],
        "integer": [False, False], "sense": 1, "offset": 1.0, "factor": [[1.0, 1.0], [-1.0, 0.0]],
        "hessian": [[2.0, -1.0], [-1.0, 1.0]]}


@needs_glpsol
def test_right_answer_agrees_and_wrong_ones_are_flagged():
    folder = tempfile.mkdtemp()
    case = CASE
    expected = route_qp.oracle(case, folder)
    assert expected["status"] == "optimal"
    x = expected["x"]
    assert abs(x[0] - 1.4) < 1e-6 and abs(x[1] - 0.6) < 1e-6
    obj = route_qp.objective(case, x)
    # Our own solve of the case, whatever way, agrees with the oracle.
    word, got, px, duals = route_qp.solve(case, "passModel/default", folder)
    assert route_qp.judge(case, expected, word, got, px, duals)[0] == AGREE
    wrong = [
        ("infeasible", None, None, None),                                    # wrong status
        ("unbounded", None, None, None),
        ("optimal", obj, [x[0] + 1.0, x[1] + 1.0], None),                    # leaves the row
        ("optimal", obj - 0.5, x, None),                                     # not the point's objective
        ("optimal", route_qp.objective(case, [0.0, 0.0]), [0.0, 0.0], None),  # feasible but worse
        ("optimal", got, px, (duals[0], duals[1], [0.0])),                   # the row's dual dropped
        ("optimal", got, px, (duals[0], duals[1], [-d for d in duals[2]])),  # the row's dual of the wrong sign
        ("optimal", got, px, (duals[0], [1.0, 0.0], duals[2])),              # a column dual at no bound
    ]
    for answer in wrong:
        verdict, detail = route_qp.judge(case, expected, *answer)
        assert verdict == DISAGREE, (answer, detail)


@needs_glpsol
def test_oracle_status_of_unbounded_and_infeasible_models():
    folder = tempfile.mkdtemp()
    # x1 has no curvature and descends along its free upper side: unbounded.
    ray = dict(CASE, cost=[-3.0, -1.0], upper=[5.0, INF], rows=[], factor=[[1.0], [0.0]],
               hessian=[[1.0, 0.0], [0.0, 0.0]])
    assert route_qp.oracle(ray, folder)["status"] == "unbounded"
    # The same with the curvature on x1: bounded.
    curved = dict(ray, factor=[[1.0], [1.0]], hessian=[[1.0, 1.0], [1.0, 1.0]])
    assert route_qp.oracle(curved, folder)["status"] == "optimal"
    # The row x0 + x1 >= 20 leaves the box [0, 5]^2.
    infeasible = dict(CASE, rows=[[20.0, INF, {"0": 1.0, "1": 1.0}]])
    assert route_qp.oracle(infeasible, folder)["status"] == "infeasible"


@needs_glpsol
def test_tolerance_only_unbounded_of_the_tiny_route():
    from bench.fuzz import route_qp_tiny
    folder = tempfile.mkdtemp()
    # 5e-9 x0 = 0 and 0.5 x0 = 1: infeasible, but x0 = 2 meets both within
    # 1e-8; x1 gains 1e6 per unit of a maximisation without bound.
    base = {"n": 2, "sense": -1, "cost": [2.0, 1e6], "lower": [-2.0, 0.0], "upper": [INF, INF], "offset": 3.0,
            "integer": [False, False], "factor": [[1.0], [0.0]], "hessian": [[-1.0, 0.0], [0.0, 0.0]],
            "rows": [[0.0, 0.0, {"0": 5e-09}], [0.0, INF, {"1": 3e9}], [1.0, 1.0, {"0": 0.5}]]}
    assert route_qp.oracle(base, folder)["status"] == "infeasible"
    assert route_qp.solve(base, "passModel/default", folder)[0] == "unbounded"
    assert route_qp_tiny.tolerance_only_unbounded(base, folder)
    # The same rows with an entry 5e-7: x0 = 2 misses by 1e-6, beyond the tolerance; no such answer.
    far = dict(base, rows=[[0.0, 0.0, {"0": 5e-07}]] + base["rows"][1:])
    assert route_qp_tiny.tolerance_only_unbounded(far, folder) is None


def test_optimal_on_an_infeasible_qp_within_the_tolerance_beyond_rounding():
    # -1e10 x0 = 1e-8 beside x0 >= 0 is met only by x0 = -1e-18; 3 x1 = 2.5e13
    # is met by no double x1 (exactly its rounding apart): such an optimum is a
    # tolerance answer; the same point 1e-6 off its bound is a fault.
    case = {"n": 2, "sense": 1, "cost": [1.0, 0.0], "lower": [0.0, -INF], "upper": [INF, INF], "offset": 0.0,
            "integer": [False, False], "factor": [[1.0], [0.0]], "hessian": [[1.0, 0.0], [0.0, 0.0]],
            "rows": [[1e-8, 1e-8, {"0": -1e10}], [2.5e13, 2.5e13, {"1": 3.0}]]}
    x = [-1e-18, 2.5e13 / 3]
    assert route_qp.exact_violation(case, x) > route_qp.PRIMAL_TOLERANCE     # the rounding of 2.5e13
    expected = {"status": "infeasible"}
    verdict, detail = route_qp.judge(case, expected, "optimal", 0.0, x, None)
    assert verdict == DISAGREE and route_qp.known(case, "passModel/default", detail), detail
    verdict, detail = route_qp.judge(case, expected, "optimal", 0.0, [-1e-6, x[1]], None)
    assert verdict == DISAGREE and not route_qp.known(case, "passModel/default", detail), detail


@needs_glpsol
def test_optimum_worse_only_by_multipliers_within_the_dual_tolerance():
    # (qp_tiny s11712 c96) The second row is held with a multiplier 1.6e-18 of
    # the wrong sign; with the entry 1e8 it keeps the free column x1, without
    # curvature, near 0, where the exact optimum takes it to 132420: 1.8e-6
    # relative is lost, within what that multiplier allows (2.2e-5).
    import random
    from bench.fuzz import route_qp_tiny
    case = route_qp_tiny.generate(random.Random("qp-tiny:11712:96"))
    folder = tempfile.mkdtemp()
    expected = route_qp.oracle(case, folder)
    word, obj, x, duals = route_qp.solve(case, "passModel/default", folder)
    verdict, detail = route_qp.judge(case, expected, word, obj, x, duals)
    if verdict == AGREE:
        return      # the exact optimum reached
    assert verdict == route_qp.SPLIT and detail.startswith(route_qp.TOLERANCE_WORSE), detail
    # The same answer without multipliers, or with a wrong sign beyond the tolerance, is a fault.
    assert route_qp.judge(case, expected, word, obj, x, None)[0] == DISAGREE
    row_value, col_dual, row_dual = duals
    bad = [d - 1e-6 * (1 if d >= 0 else -1) if abs(d) > 1e-3 else d for d in row_dual]
    assert route_qp.judge(case, expected, word, obj, x, (row_value, col_dual, bad))[0] == DISAGREE


@needs_glpsol
def test_unbounded_beyond_proof_values_of_the_tiny_route():
    # (qp_tiny s11716 c230, s11714 c414) Bounded QPs (exact optima -7e29 and
    # -1.47e27) answered Unbounded: their rays fall by 4 and 0.5 per unit and
    # move a row towards its side by 4e-19 and 3.5e-16 per unit, so no
    # multipliers up to 1e12 prove the optima; the first QP of this file, whose
    # optimum such multipliers prove, has no such note.
    import random
    from bench.fuzz import route_qp_tiny
    folder = tempfile.mkdtemp()
    for seed, k in ((11716, 230), (11714, 414)):
        case = route_qp_tiny.generate(random.Random("qp-tiny:%d:%d" % (seed, k)))
        assert route_qp.oracle(case, folder)["status"] == "optimal"
        if route_qp.solve(case, "passModel/default", folder)[0] == "unbounded":
            assert route_qp_tiny.unbounded_beyond_proof_values(case, folder), (seed, k)
    assert route_qp_tiny.unbounded_beyond_proof_values(CASE, folder) is None
