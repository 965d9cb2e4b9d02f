"""QP answers judged against exact optima: the rational active-set solver of
the fuzz's QP route (bench/fuzz/exact_qp.py) gives the optimum of small QPs
exactly, and the engine's answer is held to it.

- Held constraints whose normals are nearly dependent (0.001 x0 - 4 x1 >= 3
  beside a row with -1e5 x0, x1 held at its bound) make a KKT system with
  about the square of their condition; its solution (multipliers near 1e16,
  the point near 4e7) must not be taken for a flat direction: the optimum is
  reachable in doubles and is answered optimal.
- A bound released by the iteration along a direction whose curvature lies
  below the rank test of the held system (columns without curvature coupled
  to curved ones through a row with entries of 1e5) leads to an optimum far
  out (|x| near 2e7); the polish must not follow that direction back as if
  it were flat (the answer was optimal with an objective 10% off).
- A null vector of the held system that lies in the multipliers (held
  normals nearly dependent, the point's part 1e-9 of it) is no flat
  direction: followed as the steepest one, it took a column to a bound that
  a held row forbids, the true flat direction (a column without curvature,
  up to the row that bounds it) was never tried, and the optimum was
  answered unknown.
- An iteration that stops on a step that rounding made impossible leaves a
  feasible point and working set from which the dense active-set method on
  the model's own Hessian reaches the optimum (near |x| of 6e7; the answer
  was a solve error).
- A direction whose curvature is far below the curvature tolerance but not
  zero is no ray: the iteration's claim of unboundedness along it stands only
  when the recession LP confirms a ray (a QP with its optimum near 1e14 was
  answered unbounded).
- Where the exact optimum, rounded to doubles, misses its rows by more than
  the absolute primal tolerance (optima near |x| of 1e14 to 1e23), an answer
  Unknown is right and no optimum is claimed.
- The route's judge: an oracle point that leaves a bound must not count as
  better than an exact KKT point; an Unknown where the optimum is reachable
  is a fault, and one where it is not is a tolerance question."""
import math
import os
import shutil
import sys
import tempfile
from fractions import Fraction

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp, route_qp  # noqa: E402
from bench.fuzz.common import AGREE, DISAGREE, SPLIT  # noqa: E402

inf = math.inf
needs_glpsol = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")


def hessian_of(L, sense):
    n, r = len(L), len(L[0]) if L else 0
    return [[sense * sum(L[i][k] * L[j][k] for k in range(r)) for j in range(n)] for i in range(n)]


def qp(cost, lower, upper, rows, L, sense=1, offset=0.0):
    n = len(cost)
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": [False] * n,
            "sense": sense, "offset": offset, "factor": L, "hessian": hessian_of(L, sense)}


# The maximisation of fuzz case qp 689/654: x1 and x2 without curvature;
# rows 0 and 3 with x1 at its bound 0 leave 0.001 x0 beside -1e5 x0.
L654 = [[3.0, 3.0, 1.0, 3.0, 1.0, -1.0, -0.5], [0.0] * 7, [0.0] * 7, [-1.0, 2.0, -2.0, 1.0, -1.0, 2.0, 2.0],
        [-1.0, -0.5, -3.0, 1.0, -1.0, -1.0, -0.5], [2.0, -1.0, -3.0, -3.0, -0.5, -2.0, 0.5],
        [1.0, -3.0, 1.0, -0.5, -1.0, 2.0, 0.5]]


def case_654(small=0.001, large=100000.0, cost=(-4.0, 2.0, 3.0, 4.0, -1.0, 0.0, -2.0)):
    rows = [[3.0, inf, {"0": small, "1": -4.0}], [-inf, 7.5, {"0": 4.0, "2": 100000.0, "4": -0.001}],
            [4.0, 4.0, {"1": 8.89, "2": 9.0, "5": 0.001, "6": 6.0}],
            [1.0, inf, {"0": -large, "1": -4.0, "3": 5.0, "5": -5.27, "6": 3.0}]]
    return qp(list(cost), [1.0, 0.0, -inf, 0.0, -inf, 0.0, 0.0], [inf] * 7, rows, L654, sense=-1, offset=3.0)


# Fuzz case qp 3359/244 (maximisation): x5 and x6 without curvature; the
# optimum has x5 = -1.0e7 and x6 = -2.35e7, where the iteration first stopped
# with x6 at its bound 5.25 and a multiplier of the wrong sign by 6.4e-9.
CASE_244 = qp([2.0, 0.0, -3.0, 4.0, 1.0, 0.0, 0.0], [-inf, -1.0, -4.0, 0.0, -inf, -inf, -inf],
              [2.0, -1.0, 0.0, inf, inf, 3.0, 5.25],
              [[0.0, 0.5, {"0": -100000.0, "1": -100000.0, "3": -0.16, "4": -1.0, "5": -0.001, "6": 0.001}],
               [-inf, 19.0, {"1": 2.0, "4": -3.0}],
               [4.0, 4.0, {"0": 4.0, "2": -2.0, "3": 2.0, "4": 1.0, "5": -2.3333333333333335, "6": 1.0}]],
              [[3.0, 0.0, 3.0, 0.0, 2.0, -3.0], [0.0, -1.0, -0.5, 0.0, 0.0, -2.0], [0.0, 0.0, 1.0, 1.0, 3.0, 0.0],
               [0.0, 0.0, 0.0, -1.0, -3.0, 1.0], [2.0, 0.0, 2.0, 0.5, 1.0, 0.0], [0.0] * 6, [0.0] * 6], sense=-1)

# Fuzz case qp 3373/142 (maximisation): the optimum has x3 = 6.4e7.
CASE_142 = qp([-1.0, -100000.0, -1.0, 2.0, 1.51, 3.0, 1.0, 3.0], [0.0, 0.0, -inf, -2.5, -inf, -inf, -1.5, -inf],
              [inf, inf, inf, inf, 4.0, 9.0, inf, inf],
              [[-inf, 4.0, {"0": 2.3333333333333335, "2": -3.0, "4": 100000.0, "6": -8.15}],
               [-80000.0, inf, {"2": 3.77, "3": 0.001, "4": 6.0}],
               [-80000.0, -79995.0, {"0": -1.0, "1": 6.0, "3": 3.0, "4": -2.0, "5": 100000.0, "6": 0.001,
                                     "7": -0.001}],
               [-inf, 10.0, {"0": 100000.0, "2": 100000.0, "4": 2.3333333333333335, "5": -2.0, "6": 4.0}],
               [-inf, 8.47, {"0": -4.0, "1": 4.0, "2": -4.0, "4": 100000.0, "6": 4.57, "7": -7.91}],
               [-inf, inf, {"0": -2.0, "2": 9.0, "3": -3.0, "4": -0.001, "5": -6.3, "7": 2.3333333333333335}],
               [6.032, inf, {"1": 100000.0, "4": 1.07}]],
              [[3.0, -2.0, 1.0, 2.0, 3.0, -2.0, 1.0, 1.0], [-3.0, -3.0, 1.0, 2.0, 3.0, 2.0, 3.0, 3.0], [0.0] * 8,
               [0.0] * 8, [-2.0, -0.5, 1.0, -0.5, 3.0, 1.0, 1.0, 3.0], [-3.0, -2.0, -0.5, -2.0, 2.0, 0.5, -3.0, 2.0],
               [-2.0, 1.0, 2.0, 3.0, -1.0, 2.0, -2.0, -1.0], [3.0, -3.0, -1.0, -1.0, 1.0, -0.5, 1.0, 1.0]], sense=-1)

# Fuzz case qp 3648/48: x5 without curvature and cost -5, bounded only by
# row 1 (x5 <= 6.825e7 with x2 fixed at 3); with x0..x3 at their bounds the
# held row 0 has the entries 0.001 beside -1e5, and the held system's null
# vector of its nearly dependent normals (the point's part 1e-9) was taken
# for the steepest flat direction: the answer stopped where the
# regularisation balanced the cost (x5 = 5e7) and was unknown.
CASE_48 = qp([-3.0, -1.0, 0.0, -3.0, 4.0, -5.0], [-inf, 3.0, 3.0, -inf, 0.0, 0.5], [3.0, 8.0, 3.0, 7.0, inf, inf],
             [[3.0, inf, {"0": 0.001, "1": 0.001, "2": -100000.0, "3": 2.3333333333333335, "4": 0.001}],
              [-inf, 68262.0, {"2": 4.0, "5": 0.001}], [0.0, inf, {"3": 9.0}]],
             [[-2.0, -1.0], [2.0, -2.0], [0.0, 0.0], [-0.5, 1.0], [-3.0, 1.0], [0.0, 0.0]], offset=3.0)

REACHABLE = {
    "fuzz 3648/48": CASE_48,
    "fuzz 3373/142": CASE_142,
    "fuzz 3359/244": CASE_244,
    "fuzz 3359/244, upper 2.5 on x6": dict(CASE_244, upper=CASE_244["upper"][:6] + [2.5]),
    "fuzz 689/654": case_654(),
    "entry 0.002": case_654(small=0.002),
    "entry 0.0005, -2e5": case_654(small=0.0005, large=200000.0),
    "other costs": case_654(cost=(-3.0, 1.0, 3.0, 2.0, -2.0, 1.0, -1.0)),
}


def solve(case):
    s, st = route_qp.by_pass_model(case, {}, "triangle")
    assert st == route_qp.OK
    return route_qp.run_solver(s)


@pytest.mark.parametrize("name", sorted(REACHABLE))
def test_reachable_optimum_is_answered_optimal(name):
    case = REACHABLE[name]
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    assert exact_qp.kkt_failure(case, exact.x, exact.row_dual, exact.col_dual) is None
    # the premise: the optimum rounded to doubles meets the model within the tolerance
    assert exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual) <= route_qp.PRIMAL_TOLERANCE
    word, obj, x, duals = solve(case)
    assert word == "optimal", (word, obj, float(exact.value))
    best = float(exact.value)
    assert abs(obj - best) <= 1e-9 * abs(best)
    assert exact_qp.rounded_violation(case, x) <= route_qp.PRIMAL_TOLERANCE
    assert abs(float(exact_qp.exact_objective(case, x)) - best) <= 1e-9 * abs(best)


# Optima where the doubles next to the exact point miss a row by far more
# than the absolute primal tolerance (fuzz cases qp 2808/104, 2314/368,
# 692/370).
OUT_OF_REACH = {
    "fuzz 2808/104": qp([4.0, 0.001, 1.91, 3.0, 0.0, -0.001, 0.0, 4.0], [0.0, 0.0, 0.0, -3.0, 0.0, -3.0, 0.0, 0.5],
                        [inf, inf, inf, -3.0, inf, 3.0, inf, 0.5],
                        [[0.667, 0.667, {"0": -3.38, "1": 0.001, "2": 100000.0, "4": 2.0, "5": -3.0, "6": -5.0}],
                         [-inf, 10.0, {"0": -100000.0, "1": 2.3333333333333335, "4": -2.3333333333333335, "5": -2.0}],
                         [10000.0, inf, {"1": 5.0, "2": -2.3333333333333335, "4": 2.3333333333333335, "6": 0.57,
                                         "7": 4.0}],
                         [-3.0, inf, {"1": 0.16, "3": -5.0, "4": -100000.0, "5": -2.3333333333333335, "6": 1.0,
                                      "7": 6.0}],
                         [-7.53, inf, {"0": -5.0, "1": -2.3333333333333335, "2": -2.3333333333333335, "3": -5.0,
                                       "4": 2.0, "5": -2.3333333333333335, "6": 2.44, "7": -4.28}],
                         [8.0, 8.0, {"0": 0.001, "1": -2.3333333333333335, "2": 2.3333333333333335, "4": -100000.0,
                                     "5": -4.0, "7": -0.001}],
                         [-inf, 6.5, {"0": 8.94, "1": 4.0, "4": -5.0, "5": 4.0, "6": -4.72, "7": -1.0}]],
                        [[0.0], [1.0], [0.0], [0.5], [1.0], [1.0], [0.0], [0.0]], sense=-1, offset=3.0),
    "fuzz 2314/368": qp([-2.0, 9.0, 1.0, 0.001, 2.0, 3.0, 100000.0, -2.0], [3.0, 0.0, 0.0, -inf, 0.0, -inf, -inf, 0.0],
                        [3.0, inf, inf, 1.0, inf, inf, inf, inf],
                        [[-40000.0, -39999.5, {"0": 100000.0, "2": 3.0, "4": -2.3333333333333335, "7": -0.001}],
                         [6.0, inf, {"2": 1.0, "6": -100000.0}],
                         [-inf, -49705.0, {"1": 2.0, "2": 0.001, "3": 100000.0, "4": 9.0, "5": 5.0, "6": 9.0,
                                           "7": 2.0}],
                         [-inf, -8.5, {"1": 0.15, "2": 0.001, "4": -4.0, "5": -3.0, "6": -9.92, "7": 9.0}],
                         [5.0, inf, {"0": -0.001, "1": -2.0, "2": 3.0, "3": 0.001, "4": 0.001, "6": -100000.0,
                                     "7": -100000.0}],
                         [-7.0, -7.0, {"2": 4.63, "4": -5.0, "6": -3.0, "7": -1.0}]],
                        [[3.0, -0.5, 2.0, 1.0, 2.0, 1.0, -1.0], [0.0] * 7, [-1.0, -2.0, -1.0, -1.0, -2.0, 3.0, 2.0],
                         [0.0] * 7, [0.0] * 7, [0.0] * 7, [0.0] * 7, [3.0, 1.0, 3.0, -0.5, -0.5, -2.0, 1.0]],
                        sense=-1, offset=3.0),
    "fuzz 692/370": qp([-2.0, 0.0, 2.0, 3.0, 2.0, 100000.0, -0.001], [-inf, 0.0, -inf, 0.0, -inf, -inf, -inf],
                       [inf, inf, 1.25, inf, inf, inf, 0.25],
                       [[-5.0, -5.0, {"0": -2.0, "1": 4.0, "2": -3.0, "3": 100000.0, "4": -2.3333333333333335,
                                      "6": 6.0}],
                        [-inf, 10002.0, {"0": -1.0, "1": 4.0, "2": -2.3333333333333335, "3": 100000.0,
                                         "4": -100000.0, "5": 3.0, "6": -3.0}],
                        [-9.0, -8.0, {"0": -3.95, "1": 0.68, "2": 4.88, "5": 0.001, "6": 0.001}]],
                       [[0.0], [0.0], [0.0], [-0.125], [-0.125], [0.0], [0.25]]),
}


@pytest.mark.parametrize("name", sorted(OUT_OF_REACH))
def test_no_optimum_claimed_where_the_doubles_cannot_meet_it(name):
    case = OUT_OF_REACH[name]
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    assert exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual) > 100 * route_qp.PRIMAL_TOLERANCE
    word, obj, x, duals = solve(case)
    if word == "optimal":
        # an optimum may be claimed only at a point that meets the model and the exact value
        assert exact_qp.rounded_violation(case, x) <= route_qp.PRIMAL_TOLERANCE
        assert abs(obj - float(exact.value)) <= 1e-9 * abs(float(exact.value))
    else:
        assert route_qp.is_unknown(word), word


# Fuzz case qp 3364/482 (maximisation): bounded, its exact optimum near
# |x| of 1e14, out of reach of the doubles; the iteration called it unbounded.
CASE_482 = qp([-1.0, 2.0, -2.0, 9.0, 0.0, -5.0, 3.0], [-inf, 0.0, 0.0, -3.0, 0.0, 1.0, -inf],
              [0.0, inf, inf, 0.0, inf, 7.0, inf],
              [[7.0, inf, {"1": 3.0, "3": 2.3333333333333335, "6": 9.0}],
               [-inf, 10.0, {"0": 100000.0, "1": 0.001, "2": -1.0, "3": 9.0, "4": -1.0, "6": 1.11}]],
              [[-0.09375, 0.015625], [-48.0, -16.0], [-128.0, 0.0], [0.0, 0.03125], [-48.0, 0.0], [-2.0, 0.5],
               [1.0, 0.0]], sense=-1)


@pytest.mark.parametrize("case", [CASE_482, dict(CASE_482, upper=[0.0, inf, inf, 0.0, inf, 6.0, inf])])
def test_bounded_qp_with_a_nearly_flat_direction_is_not_called_unbounded(case):
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    word, obj, x, duals = solve(case)
    assert word != "unbounded"
    if word == "optimal":
        assert abs(obj - float(exact.value)) <= 1e-9 * abs(float(exact.value))


# Fuzz case qp 3346/404 (maximisation): the exact optimum near |x| of 7.6e8,
# rounded to doubles, misses its rows by 3.1e-7, but moving x1, x2, x3, x6 by
# a few last places and x4, x5 a little holds every row within 2.1e-8: the
# optimum is within reach of the doubles, and an Unknown there is a fault.
CASE_404 = qp([7.66, -1.0, -3.0, -3.0, -3.0, -0.001, 1.0, 2.0], [-0.5, -inf, -inf, -inf, -inf, 0.0, -inf, -3.0],
              [1.25, 3.25, 1.25, 0.25, inf, inf, inf, -3.0],
              [[-5.0, inf, {"0": -0.001, "3": -1.0, "4": -5.47, "6": -1.0, "7": -2.3333333333333335}],
               [4.08, 9.08, {"0": -5.0, "1": 100000.0, "2": -100000.0, "4": -2.0, "5": -4.0, "6": -5.0}],
               [-9.0, -9.0, {"0": -0.001, "5": -4.0, "7": -2.3333333333333335}],
               [-3.0, -3.0, {"1": -100000.0, "2": 3.0, "3": 7.85, "5": 5.0, "6": 6.0, "7": 3.0}],
               [3.29, 3.29, {"0": 0.001, "1": 9.0, "2": -100000.0, "3": 6.0, "4": -5.0, "5": 0.001, "6": -2.0,
                             "7": -100000.0}]],
              [[-2.0, -3.0, 0.0, 0.0, -0.5, 0.5, 0.5], [0.0, -1.0, 0.0, -1.0, 0.0, -1.0, 0.0], [0.0] * 7, [0.0] * 7,
               [2.0, -0.5, 0.0, 1.0, 1.0, -2.0, 0.0], [0.0] * 7, [0.0] * 7, [0.0] * 7], sense=-1, offset=3.0)


@needs_glpsol
def test_reach_of_the_doubles_is_searched_beyond_the_rounded_optimum():
    folder = tempfile.mkdtemp()
    case = CASE_404
    exact = exact_qp.solve(case)
    assert exact_qp.rounded_violation(case, exact.x, exact.row_dual, exact.col_dual) > route_qp.PRIMAL_TOLERANCE
    miss, x = exact_qp.near_point(case, exact)
    assert miss <= route_qp.PRIMAL_TOLERANCE
    # the point found, checked on its own: every row within the tolerance,
    # the rows with nonzero duals at their bounds, and the optimum's value
    for i, (lo, up, co) in enumerate(case["rows"]):
        act = sum(Fraction(v) * Fraction(x[int(j)]) for j, v in co.items())
        bound = lo if exact.row_dual[i] * case["sense"] > 0 or lo == up else up
        if exact.row_dual[i] != 0 or lo == up:
            assert abs(act - Fraction(bound)) <= Fraction(1, 10 ** 7)
        else:
            assert (lo == -inf or act >= Fraction(lo) - Fraction(1, 10 ** 7)) and \
                   (up == inf or act <= Fraction(up) + Fraction(1, 10 ** 7))
    value = exact_qp.exact_objective(case, x)
    assert abs(value - exact.value) <= Fraction(1, 10 ** 9) * abs(exact.value)
    # an Unknown there is judged a fault
    expected = route_qp.oracle(case, folder)
    verdict, detail = route_qp.judge(case, expected, *route_qp.solve(case, "passModel/default", folder))
    if verdict != AGREE:
        assert verdict == DISAGREE and detail.startswith(route_qp.UNKNOWN_IN_REACH), detail


def test_exact_solver_on_small_models():
    # min (x0^2 - 2 x0 x1 + 2 x1^2... ) from L = [[1, 1], [-1, 0]]: H = [[2, -1], [-1, 1]]
    base = qp([-3.0, 0.0], [0.0, 0.0], [5.0, 5.0], [[-inf, 2.0, {"0": 1.0, "1": 1.0}]], [[1.0, 1.0], [-1.0, 0.0]],
              offset=1.0)
    r = exact_qp.solve(base)
    assert r.status == "optimal" and r.x == [Fraction(7, 5), Fraction(3, 5)]
    assert r.value == Fraction(1) + Fraction(-21, 5) + Fraction(1, 2) * (2 * Fraction(49, 25) - 2 * Fraction(21, 25)
                                                                          + Fraction(9, 25))
    assert exact_qp.kkt_failure(base, r.x, r.row_dual, r.col_dual) is None
    assert exact_qp.kkt_failure(base, r.x, [0.0], r.col_dual) is not None          # the row's dual dropped
    # x1 without curvature, descending along its free upper side: a ray
    ray = qp([-3.0, -1.0], [0.0, 0.0], [5.0, inf], [], [[1.0], [0.0]])
    r = exact_qp.solve(ray)
    assert r.status == "unbounded" and r.ray[1] > 0 and r.ray[0] == 0
    # a flat direction that a row stops: x0 + x1 <= 4 leaves x0^2/2 - 2 x0
    stopped = dict(ray, rows=[[-inf, 4.0, {"0": 1.0, "1": 1.0}]])
    r = exact_qp.solve(stopped)
    assert r.status == "optimal" and r.x == [Fraction(2), Fraction(2)]
    infeasible = dict(base, rows=[[20.0, inf, {"0": 1.0, "1": 1.0}]])
    assert exact_qp.solve(infeasible).status == "infeasible"


# Fuzz case qp 2813/186: x2 carries the cost 1e5 and no curvature, at its
# bound 0. cvxopt's point leaves that bound by 3.2e-11 and so is "better"
# by 3.2e-6; ours is an exact KKT point.
CASE_2813 = qp([2.0, 4.61, 100000.0, -1.0, 3.0], [0.0, -inf, 0.0, 0.0, 0.0], [inf] * 5, [],
               [[2.0, -1.0], [-256.0, 256.0], [0.0, 0.0], [-0.5, -1.0], [3.0, 1.0]], offset=-2.5)
CVXOPT_2813 = [-3.472374595564667e-13, 0.0008289761013024706, -3.1774636349530956e-11, 0.8848871527610968,
               -6.320876340132686e-12]


@needs_glpsol
def test_judge_against_the_exact_optimum():
    folder = tempfile.mkdtemp()
    case = CASE_2813
    expected = route_qp.oracle(case, folder)
    word, obj, x, duals = route_qp.solve(case, "passModel/default", folder)
    assert word == "optimal"
    assert exact_qp.kkt_failure(case, x, [], duals[1], slack=Fraction(1, 10 ** 12)) is None
    assert route_qp.judge(case, expected, word, obj, x, duals) == (AGREE, "")
    # the point that leaves x2 >= 0 is no better answer than the optimum
    cx = CVXOPT_2813
    verdict, detail = route_qp.judge(case, expected, "optimal", route_qp.objective(case, cx), cx, None)
    assert verdict == SPLIT and "leaving the model" in detail, detail
    # a point better only by leaving a bound beyond the absolute tolerance
    # (if within the relative one) is a fault: min 1e10 - 100 x0, x0 <= 1e8
    edge = qp([-100.0], [0.0], [1e8], [], [[0.0]], offset=1e10)
    edge_expected = route_qp.oracle(edge, folder)
    assert edge_expected["objective"] == 0.0
    for point, want in (([1e8 + 5.0], DISAGREE), ([1e8 + 5 * 2.0 ** -26], SPLIT)):
        verdict, detail = route_qp.judge(edge, edge_expected, "optimal", route_qp.objective(edge, point), point, None)
        assert verdict == want and "better than the exact optimum" in detail, detail
    # a worse point is still a fault
    worse = [0.0, 0.0, 0.0, 0.5, 0.0]
    assert route_qp.judge(case, expected, "optimal", route_qp.objective(case, worse), worse, None)[0] == DISAGREE
    # Unknown: a fault where the optimum is reachable, a tolerance question where not
    reach = route_qp.oracle(REACHABLE["fuzz 689/654"], folder)
    assert route_qp.judge(REACHABLE["fuzz 689/654"], reach, "status kUnknown", None, None, None)[0] == DISAGREE
    far_case = OUT_OF_REACH["fuzz 2808/104"]
    far = route_qp.oracle(far_case, folder)
    answer = route_qp.solve(far_case, "passModel/default", folder)
    assert route_qp.is_unknown(answer[0])
    assert route_qp.judge(far_case, far, *answer)[0] == SPLIT
    # without a point that passes the KKT check, still a fault
    assert route_qp.judge(far_case, far, "status kUnknown", None, None, None)[0] == DISAGREE
