"""The QP route's judge of an answer Unknown (bench/fuzz/route_qp.py): it is a
fault where a double point near the exact optimum meets the model as the
engine's check allows. A row whose multiplier lies within the dual tolerance
need not stand at its side for that: off it, its multiplier counts no dual
infeasibility, so such a row may lie anywhere in its range."""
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
from bench.fuzz import exact_qp, route_qp  # noqa: E402
from bench.fuzz.common import DISAGREE, SPLIT  # noqa: E402

INF = math.inf
pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")
B = 1e10 + 1


def case_with_slope(c0):
    """min c0 x0 + x1^2 / 2 over 3 x0 >= 1e10 + 1: the row holds x0 at
    (1e10 + 1) / 3 with the multiplier c0 / 3. The doubles near x0 lie
    2^-21 apart, so 3 x0 takes values 3 * 2^-21 apart, and the nearest one
    to 1e10 + 1 misses it by 2^-21 = 4.8e-7 (2^21 (1e10 + 1) is 1 mod 3);
    two places up the row stands 9.5e-7 inside its range."""
    return {"n": 2, "cost": [c0, 0.0], "lower": [-INF, -INF], "upper": [INF, INF],
            "rows": [[B, INF, {"0": 3.0}]], "integer": [False, False], "sense": 1, "offset": 0.0,
            "factor": [[0.0], [1.0]], "hessian": [[0.0, 0.0], [0.0, 1.0]]}


def inside_point():
    x0 = B / 3
    while 3 * x0 < B or (3 * x0 - B) < 5e-7:        # the doubles, summed exactly: 3 x0 is exact here
        x0 = math.nextafter(x0, INF)
    return [x0, 0.0]


@pytest.mark.parametrize("c0,verdict", [(3e-9, DISAGREE), (3e-8, DISAGREE), (3.0, SPLIT), (3e-6, SPLIT)],
                         ids=["multiplier-1e-9", "multiplier-1e-8", "multiplier-1", "multiplier-1e-6"])
def test_an_unknown_is_a_fault_where_a_row_with_a_tiny_multiplier_may_leave_its_side(c0, verdict):
    case = case_with_slope(c0)
    folder = tempfile.mkdtemp()
    expected = route_qp.oracle(case, folder)
    assert expected["status"] == "optimal"
    assert expected["exact"].row_dual[0] == exact_qp.Fraction(c0) / 3
    x = inside_point()
    duals = ([3 * x[0]], [0.0, 0.0], [c0 / 3])
    assert route_qp.kkt_problems(case, x, *duals) is None
    got, detail = route_qp.judge(case, expected, "status kUnknown", None, x, duals)
    assert got == verdict, detail
    if verdict == SPLIT:     # held at its side, the row misses it by a place of 3 x0 at best
        assert "by 4.77e-07" in detail, detail
    else:
        assert detail.startswith(route_qp.UNKNOWN_IN_REACH), detail


def one_column(entry):
    """max 3 - 5 x over x >= 0 with 1e5 x >= 2 and entry * x = 0: exactly infeasible
    (route qp, seed 5434, case 212, has entry -0.001; its Hessian is zero). At x = 2e-5
    the equation is missed by |entry| * 2e-5."""
    return {"n": 1, "cost": [-5.0], "lower": [0.0], "upper": [INF],
            "rows": [[-INF, 1.5, {"0": 0.11}], [2.0, INF, {"0": 100000.0}], [-INF, 18.0, {"0": -2.0}],
                     [0.0, 0.0, {"0": entry}]], "integer": [False], "sense": -1, "offset": 3.0,
            "factor": [[0.0]], "hessian": [[-0.0]]}


@pytest.mark.parametrize("entry,labelled", [(-0.001, True), (-0.01, False)], ids=["within", "beyond"])
def test_an_optimum_of_an_infeasible_qp_is_labelled_only_within_the_tolerance(entry, labelled):
    case = one_column(entry)
    folder = tempfile.mkdtemp()
    expected = route_qp.oracle(case, folder)
    assert expected["status"] == "infeasible"
    verdict, detail = route_qp.judge(case, expected, "optimal", 2.9999, [2e-5], None)
    assert verdict == DISAGREE, detail
    assert (route_qp.known(case, "passModel/default", detail) == route_qp.TOLERANCE_ONLY) == labelled, detail



# Route qp, seed 10052, case 37 (maximisation, bounds of 3e11): the held row
# 7/3 x0 + 5 x1 - 0.001 x2 - 4 x4 <= 10 stands at x0 = 3e11 (held by its
# bound), x1 near -1.4e11 (no curvature; a place of 3e-5 moves the row by
# 1.5e-4) and x2 = 3.3752 (curved). Only a move of x2 by 0.28 brings the row
# within 1e-7, and that breaks x2's stationarity by 1.1: no optimum the
# engine could report, so an answer Unknown there is a tolerance question.
# (The far-out optima of test_tarvos_qp_rows_met_far_out are met by moves of
# curved columns that keep stationarity, and the search still finds them.)
FAR_ROW = {"n": 7, "cost": [3.0, 4.0, -5.0, 3.0, -1.0, -5.0, -2.0],
           "lower": [0.0, -1e12, -0.5, -INF, -3e11, 0.0, 2.0], "upper": [3e11, INF, INF, 3.25, 0.0, 2.0, 2.0],
           "rows": [[-INF, 10.0, {"0": 2.3333333333333335, "1": 5.0, "2": -0.001, "4": -4.0}],
                    [-INF, -7.0, {"0": 0.001, "1": 1.0, "2": 100000.0, "4": 5.95, "6": -100000.0}]],
           "integer": [False] * 7, "sense": -1, "offset": -2.5,
           "factor": [[0.0], [0.0], [2.0], [-1.0], [0.5], [2.0], [-3.0]]}


def test_the_search_for_a_near_point_keeps_the_optimum_stationary():
    case = dict(FAR_ROW)
    route_qp._hessian(case)
    exact = exact_qp.solve(case)
    assert exact.status == "optimal" and exact.row_dual[0] != 0
    miss, x = exact_qp.near_point(case, exact)
    assert miss > route_qp.PRIMAL_TOLERANCE and x[2] == float(exact.x[2]), (miss, x)
    # our answer there: Unknown at the optimum rounded, which passes the route's KKT check
    rounded = [float(v) for v in exact.x]
    row_value = [sum(c * rounded[int(j)] for j, c in co.items()) for _, _, co in case["rows"]]
    duals = (row_value, [float(v) for v in exact.col_dual], [float(v) for v in exact.row_dual])
    assert route_qp.kkt_problems(case, rounded, *duals) is None
    verdict, detail = route_qp.judge(case, route_qp.oracle(case, tempfile.mkdtemp()), "status kUnknown", None,
                                     rounded, duals)
    assert verdict == SPLIT and detail.startswith(route_qp.UNKNOWN_OUT_OF_REACH), detail


# kSolveError: the engine's check of a claimed optimum found infeasibilities beyond its
# absolute tolerances and dropped the point (route qp, seed 10711, case 877: the exact
# optimum lies at |x| = 3.75e20, where the doubles near it miss a row by 1.7e3). Out of
# reach of the doubles that refusal is a tolerance question; where a double point meets
# the model it is a fault, however it is worded.
@pytest.mark.parametrize("c0,word,verdict", [
    (3.0, "status kSolveError", SPLIT),
    (3.0, "SolverError: The model was not solved correctly (model status kSolveError)", SPLIT),
    (3e-9, "status kSolveError", DISAGREE),
    (3e-9, "SolverError: The model was not solved correctly (model status kSolveError, run status kError)",
     DISAGREE)], ids=["out-of-reach", "out-of-reach-package", "in-reach", "in-reach-package"])
def test_a_refused_claim_of_optimality_is_a_fault_only_within_reach(c0, word, verdict):
    case = case_with_slope(c0)
    expected = route_qp.oracle(case, tempfile.mkdtemp())
    assert expected["status"] == "optimal"
    got, detail = route_qp.judge(case, expected, word, None, None, None)
    assert got == verdict, detail
    assert "the claimed optimum refused" in detail and ("miss the model" in detail) == (verdict == SPLIT), detail
    # an Unknown from a file (no multipliers) counts so only when the model passed directly had its claim refused
    alone = route_qp.judge(case, expected, "status kUnknown", None, inside_point(), None)[0]
    beside = route_qp.judge(case, dict(expected, direct="claim refused"), "status kUnknown", None, inside_point(),
                            None)[0]
    assert (alone, beside) == (DISAGREE, verdict)
