"""The judge of the badly scaled LP route (bench/fuzz/route_lp_scaled.py):
glpsol --exact is its first oracle, and an answer glpsol calls wrong is
weighed again against the rational simplex of bench/fuzz/exact_mip.py, which
takes every float at its binary value.

- seed 3312, case 371: 7 x1 = 50000 fixes x1 = 50000/7, so -70000 x1 = -5e8
  lies 0.001 below the row's lower side -499999999.999; glpsol --exact answers
  optimal 7142.857, Tarvos infeasible, which is right.
- survey seed 3661, case 7: rows parallel but for the rounding of the
  products (-23333.333333333336, the double nearest 1e4 x -2.3333333333333335),
  sides 1e-7 apart; glpsol --exact answers infeasible, the rational simplex finds
  the optimum 1130535.64 at a point far out (x6 = -633210): the model's
  verdict turns on the last bits of its data, so an answer glpsol accepts
  stays accepted.
- seed 3310, case 68 / seed 3312, cases 31 and 415 / seed 3655, case 433:
  infeasible by about 1e-7
  (two nearly parallel equations), and our points meet every row within 1e-7
  beyond the rounding of their terms: unbounded, optimal and unknown there are
  tolerance-edge answers, not faults.
"""
import math
import os
import random
import shutil
import sys
from fractions import Fraction

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import route_lp, route_lp_scaled as R  # noqa: E402

INF = math.inf
MS = R.MS
needs_glpsol = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")

# seed 3312, case 371 of the route's generator, written out
FIXED_BY_EQUATION = {"n": 3, "cost": [-7 / 3, 1.0, -1000.0], "lower": [0.0, 0.0, 0.0], "upper": [INF, INF, 0.002],
                     "rows": [[50000.0, 50000.0, {"1": 7.0}], [-499999999.999, INF, {"1": -70000.0}]],
                     "integer": [False] * 3, "sense": -1, "offset": 0.0}


def generated(seed, k):
    return R.generate(random.Random("lp-scaled:%d:%d" % (seed, k)))


def test_the_written_model_is_the_generated_one():
    assert generated(3312, 371) == FIXED_BY_EQUATION


def test_the_rational_simplex_proves_the_fixed_column_infeasible():
    assert R.rational_answer(FIXED_BY_EQUATION)[0] == "infeasible"
    # with the side a thousandth lower the point x1 = 50000/7 is feasible
    loose = dict(FIXED_BY_EQUATION, rows=[FIXED_BY_EQUATION["rows"][0], [-500000000.001, INF, {"1": -70000.0}]])
    status, value, x = R.rational_answer(loose)
    assert status == "optimal" and x[1] == 50000 / 7
    assert value == pytest.approx(50000 / 7, rel=1e-15)


def answer(status, x=None, obj=None):
    return status, obj, x or [0.0, 0.0, 0.0], None


@pytest.mark.parametrize("exact, status, found", [
    # glpsol's answer, refuted: an infeasible answer is right, an optimal one wrong
    (("optimal", 7142.857142857143, [0.0, 50000 / 7, 0.0]), MS.kInfeasible, ["glpsol --exact refuted"]),
    (("optimal", 7142.857142857143, [0.0, 50000 / 7, 0.0]), MS.kUnboundedOrInfeasible, ["glpsol --exact refuted"]),
    (("optimal", 7142.857142857143, [0.0, 50000 / 7, 0.0]), MS.kUnbounded,
     ["glpsol --exact refuted", "wrong verdict"]),
    # glpsol agreeing with the rational simplex: a wrong answer stays a fault
    (("infeasible", None, None), MS.kUnbounded, ["wrong verdict"]),
    (("infeasible", None, None), MS.kInfeasible, []),
    # no verdict from glpsol: the rational simplex decides alone
    (("error", None, None), MS.kInfeasible, ["glpsol --exact undecided"]),
    (("error", None, None), MS.kUnbounded, ["glpsol --exact undecided", "wrong verdict"]),
])
def test_a_disagreement_with_glpsol_is_settled_by_the_rational_simplex(exact, status, found):
    est, findings = R.settle(FIXED_BY_EQUATION, exact, [("default", answer(status))])
    assert est == "infeasible"
    assert [cls for _, cls, _ in findings] == found
    faults = [cls for _, cls, _ in findings if cls not in R.NOT_FAULTS]
    assert faults == (["wrong verdict"] if "wrong verdict" in found else [])


def test_an_optimal_point_off_by_a_thousandth_is_a_fault_against_either_oracle():
    x = [0.0, 50000 / 7, 0.0]
    est, findings = R.settle(FIXED_BY_EQUATION, ("optimal", 50000 / 7, x),
                             [("default", (MS.kOptimal, 50000 / 7, x, None))])
    assert est == "infeasible"
    assert [cls for _, cls, _ in findings] == ["glpsol --exact refuted", "wrong verdict"]


@needs_glpsol
@pytest.mark.parametrize("seed, k, classes", [
    (3312, 371, {"glpsol --exact refuted"}),
    (3310, 68, {"tolerance-only unbounded"}),
    (3312, 31, {"tolerance-only feasible"}),
    # an undecided end whose point meets the rows within the tolerance beyond
    # the rounding of its values is an optimum (1e-7 off an infeasible model)
    (3312, 415, {"tolerance-only unknown", "tolerance-only feasible"}),
    # Unknown with a point 1.00000004e-7 beyond rounding off an exactly infeasible model
    (3655, 433, {"tolerance-only unknown"}),
])
def test_route_cases_at_the_edge_of_the_exact_answers_are_no_faults(seed, k, classes):
    _, _, est, found = R.check((seed, k))
    assert est == "infeasible"
    assert {cls for _, cls, _ in found} <= classes | {None}, found
    assert all(cls in R.NOT_FAULTS for _, cls, _ in found), found


@pytest.mark.parametrize("status, x, cls", [
    # Unknown with a point within 1e-7 of an exactly infeasible model: the edge
    (MS.kUnknown, [-0.014330333333333337, 0.001, 0.0005], "tolerance-only unknown"),
    # Unknown with a point 1e-4 off: a fault
    (MS.kUnknown, [-0.0144, 0.001, 0.0005], "unknown"),
])
def test_unknown_is_a_fault_unless_the_model_is_feasible_within_the_tolerance(status, x, cls):
    model = generated(3312, 415)
    assert R.rational_answer(model)[0] == "infeasible"
    assert R.judge(model, ("infeasible", None, None), (status, 0.0, x, None))[0] == cls


# survey seed 3661, case 7 of the route's generator
LAST_BITS = {"n": 7, "cost": [-1.0, 1.0, -3.0, 2.0, -2 / 7, -1.0, -1.0],
             "lower": [-INF, 1.0, -INF, -2.0, -0.001, -10000.0, -INF],
             "upper": [7 / 3, 1.0, 7 / 3, 99998.0, 0.0, -9995.0, INF],
             "rows": [[0.005, 0.005, {"0": 30000.0, "2": -7 / 3, "3": -0.002, "5": -7 / 3, "6": 0.5}],
                      [50.0000001, 50.0000001, {"0": 300000000.0, "2": -23333.333333333336, "3": -20.0,
                                                "5": -23333.333333333336, "6": 5000.0}]],
             "integer": [False] * 7, "sense": -1, "offset": 0.0}


def test_rows_parallel_but_for_the_last_bits_split_the_exact_oracles():
    assert LAST_BITS == R.generate(random.Random("survey:3661:7"))
    # the second row is the first times 1e4, each product rounded to a double
    a, b = LAST_BITS["rows"][0][2]["2"], LAST_BITS["rows"][1][2]["2"]
    assert b == 1e4 * a and Fraction(b) != 10000 * Fraction(a)
    status, value, x = R.rational_answer(LAST_BITS)
    assert status == "optimal" and value == pytest.approx(1130535.644153313, rel=1e-12)
    assert x[6] == pytest.approx(-633210.1592527413, rel=1e-12)


def test_an_answer_that_glpsols_verdict_accepts_stays_accepted_when_the_oracles_split():
    # glpsol --exact: infeasible; a solve error is a fault against either oracle,
    # the infeasible answer stays accepted
    est, findings = R.settle(LAST_BITS, ("infeasible", None, None),
                             [("default", (MS.kInfeasible, 0.0, [0.0] * 7, None)),
                              ("nopresolve", (MS.kSolveError, 0.0, [0.0] * 7, None))])
    assert est == "optimal"
    assert [(way, cls) for way, cls, _ in findings] == [("exact", "glpsol --exact refuted"),
                                                        ("nopresolve", "solve error")]


def scaled_case(seed, k):
    model = generated(seed, k)
    return model, R.rational_answer(model)


def test_unbounded_beyond_the_largest_proof_value_is_no_fault():
    # seed 8747, case 16: rows parallel but for the rounding of their
    # entries; the exact optimum -1.86e13 lies at x3 = 1.86e13, and the ray of
    # x3 and x5 leaves 8.8e-21 per unit on the rows against a gain of 1: no
    # dual solution with multipliers up to 1e12
    model, exact = scaled_case(8747, 16)
    assert exact[0] == "optimal" and max(abs(v) for v in exact[2]) > R.LARGEST_PROOF_VALUE
    answer = R.solve(model, {})
    assert answer[0] == MS.kUnbounded
    cls, detail = R.judge(model, exact, answer)
    assert cls == "unbounded beyond proof values" and cls in R.NOT_FAULTS, detail
    # a ray off the rows' ratio by 1e-6 of its entry gains no more than 1e12
    # times what it leaves on them: a wrong verdict
    ray = list(answer[4])
    ray[5] *= 1 + 1e-6
    gain, wrong = R.ray_beyond_proof_values(model, ray)
    assert gain < R.LARGEST_PROOF_VALUE * wrong
    assert R.judge(model, exact, answer[:4] + (ray,))[0] == "wrong verdict"


def test_an_optimum_whose_duals_bound_it_within_the_tolerance_is_tolerance_only_bounded():
    # seed 8729, case 392: exactly unbounded, the interior point without
    # crossover ends optimal with duals feasible within 1e-7; its point
    # gains 2.5e-18 more on the bounds it meets only within the tolerance
    model, exact = scaled_case(8729, 392)
    assert exact[0] == "unbounded"
    answer = R.solve(model, dict(R.OPTION_SETS)["ipm/nocrossover"])
    if answer[0] != MS.kOptimal:
        pytest.skip("the interior point settled it: %s" % answer[0])
    cls, detail = R.judge(model, exact, answer)
    assert cls == "tolerance-only bounded", detail
    # without duals nothing vouches for the optimum
    assert R.judge(model, exact, answer[:3] + (None,))[0] == "wrong verdict"



# Exactly unbounded models answered Optimal with duals that bound them within
# 1e-7, a column or row held inside a range narrower than the tolerance (both
# of its bounds "near"): the dual's sign names the bound it belongs to, and
# only the distance to that bound is gain left (the distance to the other one
# was counted, 1.5e7 and 4.2e19, and both answers were called wrong verdicts).
# - tiny family seed 11933, case 97 (ipm/nocrossover): x0 is in no row, cost
#   -1e-8 (the only ray); 1e5 x1 <= 0 holds x1 in [0, 1e-7] at 0 with the dual
#   1.5e14 of its lower bound; the LP with c0 = 0 has the exact optimum -15.
# - tiny family seed 11493, case 139 (every way): the ray x2 = t, x5 = 3e-14 t
#   gains 1.5e-13 per unit; rows 1 and 2 (range width 1000 at 1e12) hold
#   x4 = 5e11 with the duals +-2.0833e16. Exact duals y = (5/3, y1, y2) with
#   y2 = -2.5e7 (5/3) / 2e-9 and y1 + y2 = (5 + 1e-8 (5/3)) / 1e6 leave only
#   x2's reduced cost off, by 1.5e-13, with the dual objective
#   -2.083333333332833e19, ours to 16 digits.
NARROW_RANGE_CASES = [
    ("free-column-ray-inside-the-tolerance",
     {"n": 4, "cost": [-1e-08, -1.0, -3.0, 1e10], "lower": [-INF, 0.0, 0.0, 0.0], "upper": [INF, 1e-07, INF, INF],
      "rows": [[-INF, 0.0, {"1": 1e5}], [-INF, 1e-08, {"1": 1e5, "2": 2e-09, "3": -3.0}],
               [-INF, 0.0, {"1": 1e5, "3": 3e-08}]],
      "integer": [False] * 4, "sense": 1, "offset": 0.0},
     (MS.kOptimal, -14.99999999999987, [0.0, 0.0, 4.999999999999965, 2.6877435035442114e-24],
      ([-1e-08, 150000000000004.25, 1.0498557568772779e-13, 5499999999.999843], [0.0, -1500000000.0000525, 0.0])),
     ),
    ("rows-of-a-narrow-range-at-1e12",
     {"n": 6, "cost": [-5.0, 1.0, 0.0, 2e-09, 0.0, -5.0], "lower": [-INF, 0.0, -INF, 0.0, -INF, -INF],
      "upper": [INF, 1e-07, INF, 1e-07, INF, INF],
      "rows": [[1.0, INF, {"0": -3.0, "1": 7.0, "3": -1e6, "4": 2.5e7, "5": 1e-08}],
               [1e12, 1000000001000.0, {"1": 2.5e7, "2": 3e-08, "5": -1e6}],
               [1e12, 1000000001000.0, {"1": 2.5e7, "2": 3e-08, "5": -1e6, "4": 2e-09}]],
      "integer": [False] * 6, "sense": 1, "offset": 0.0},
     (MS.kOptimal, -2.0833333333328327e+19,
      [4.166666666666666e+18, 1e-07, 0.0, 0.0, 499999999999.99994, -999999.9999975],
      ([0.0, -135.66666708333332, 0.0, 1666666.6666666688, 0.0, 0.0],
       [1.6666666666666667, 2.0833333333333336e+16, -2.0833333333333336e+16]))),
]


@pytest.mark.parametrize("model, answer", [c[1:] for c in NARROW_RANGE_CASES],
                         ids=[c[0] for c in NARROW_RANGE_CASES])
def test_a_dual_inside_a_narrow_range_gains_only_towards_its_own_bound(model, answer):
    exact = R.rational_answer(model)
    assert exact[0] == "unbounded"
    cls, detail = R.judge(model, exact, answer)
    assert cls == "tolerance-only bounded", detail


@pytest.mark.parametrize("x, dual, gain", [
    (0.0, 3.0, 0.0), (1e-7, 3.0, 3e-7),        # the lower bound's dual: gain left only off that bound
    (1e-7, -3.0, 0.0), (0.0, -3.0, 3e-7),      # the upper bound's
    (0.5e-7, 3.0, 1.5e-7), (0.0, 0.0, 0.0),
])
def test_gain_left_in_a_range_narrower_than_the_tolerance(x, dual, gain):
    # min 3 x over x in [0, 1e-7]: both bounds lie within the tolerance of any point of the range
    model = {"n": 1, "cost": [dual], "lower": [0.0], "upper": [1e-7], "rows": [], "integer": [False],
             "sense": 1, "offset": 0.0}
    got = route_lp.dual_tolerance_gap(model, [x], ([dual], []), [x])
    assert got == pytest.approx(gain, rel=1e-12, abs=1e-30)

# min x0 over x0 + x1 >= 1e10 + 0.5 with x1 fixed at 1e-7: the optimum x0 = 1e10 + 0.5 - 1e-7
# lies between doubles 2^-19 = 1.9e-6 apart; the one below misses the row by 1.8e-6 (within the
# rounding of terms of 1e10), the one above meets it.
FAR_SIDE = {"n": 2, "cost": [1.0, 0.0], "lower": [-INF, 1e-7], "upper": [INF, 1e-7],
            "rows": [[1e10 + 0.5, INF, {"0": 1.0, "1": 1.0}]], "integer": [False] * 2, "sense": 1,
            "offset": 0.0}


@pytest.mark.parametrize("x0, verdict", [
    (1e10 + 0.5 - 2.0 ** -19, "unknown off rows by rounding"),   # the optimum as near as the doubles come
    (1e10 + 0.5, "unknown"),                                      # a point that meets the row: a fault
    (1e10 + 1e4, "unknown"),                                      # off the optimum's value
])
def test_unknown_at_an_optimum_the_doubles_meet_only_by_rounding(x0, verdict):
    optimum = float(Fraction(1e10 + 0.5) - Fraction(1e-7))
    exact = ("optimal", optimum, [optimum, 1e-7])
    got, detail = R.judge(FAR_SIDE, exact, (MS.kUnknown, x0, [x0, 1e-7], None))
    assert got == verdict, detail
    assert (got in R.NOT_FAULTS) == (verdict != "unknown")
