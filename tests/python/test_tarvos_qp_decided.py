"""QPs whose answer the active-set solver must decide: small models taken from
the differential fuzz (bench/fuzz, route qp), each with its answer derived by
hand in exact arithmetic and checked against the solver's point, objective
and duals; and how the fuzz's QP checker names an optimum that no double
point meets within the tolerances."""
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

from bench.fuzz import route_qp  # noqa: E402
from bench.fuzz.common import DISAGREE, SPLIT  # noqa: E402

INF = math.inf


def _case(n, cost, lower, upper, rows, factor, sense):
    hessian = [[sense * sum(a * b for a, b in zip(factor[i], factor[j])) for j in range(n)] for i in range(n)]
    return {"n": n, "cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": [False] * n,
            "sense": sense, "offset": 0.0, "factor": factor, "hessian": hessian}


# maximise -x4^2 / 2 subject to
#   -3 >= -1e5 x0 - x3 >= -4      (x0 = -2: x3 in [200003, 200004])
#   x1 - x4 <= -3
#   -x1 + 1e5 x3 <= 10
# x2 takes part in nothing. x4 >= x1 + 3 >= 1e5 x3 - 7 >= 20000299993, so the
# optimum is x3 = 200003, x1 = 20000299990, x4 = 20000299993 (all exact in
# doubles), objective -20000299993^2 / 2. The start is that vertex less
# x0's bound; releasing a row moves x1 and x4 by 1 per unit step and x0 by
# 3.4e-10, below the ratio test's pivot tolerance, over a step of 2e10.
# The fixed column was passed over, left its bound by 2 and the vertex
# reached broke a row by 2e9 (a solve error). As fixture "row", x0 is free
# and held at -2 by an equality row instead.
X4 = 20000299993.0
OPTIMUM = [-2.0, 20000299990.0, None, 200003.0, X4]
FIXED_COLUMN = _case(5, [0.0] * 5, [-2.0, -INF, -INF, -INF, -INF], [-2.0, INF, INF, INF, INF],
                     [[-4.0, -3.0, {"0": -100000.0, "3": -1.0}], [-INF, -3.0, {"1": 1.0, "4": -1.0}],
                      [-INF, 10.0, {"1": -1.0, "3": 100000.0}]],
                     [[0.0], [0.0], [0.0], [0.0], [-1.0]], -1)
FIXED_BY_ROW = dict(FIXED_COLUMN, lower=[-INF] * 5, upper=[INF] * 5,
                    rows=FIXED_COLUMN["rows"] + [[-2.0, -2.0, {"0": 1.0}]])
TINY_ENTRY_CASES = {"column": FIXED_COLUMN, "row": FIXED_BY_ROW}


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
@pytest.mark.parametrize("fixture", sorted(TINY_ENTRY_CASES))
def test_tiny_direction_entry_blocks_a_long_step(fixture, option_set):
    case = TINY_ENTRY_CASES[fixture]
    word, obj, x, duals = route_qp.solve(case, "passModel/" + option_set, tempfile.mkdtemp())
    assert word == "optimal", word
    for j, want in enumerate(OPTIMUM):
        if want is not None:
            assert abs(x[j] - want) <= 1e-12 * abs(want), (j, x[j], want)
    assert obj == pytest.approx(-0.5 * X4 * X4, rel=1e-14)
    assert route_qp.kkt_problems(case, x, *duals) is None


# maximise 2 x0 - x1^2 / 2048 subject to -a x0 + 1e5 x1 >= -4, x >= 0, with
# a = 7.01 as a double. With the row held, x1 = (a x0 - 4) / 1e5 and the
# objective's derivative in x0 vanishes at a x0 - 4 = 2048e10 / a, so
# x1 = 2048e5 / a and x0 = (2048e10 / a + 4) / a, near 4.2e11. A unit in the
# last place of x0 moves the row by 4.3e-4, one of x1 by 3.7e-4: the doubles
# next to the optimum miss the row by far more than the primal tolerance
# 1e-7, but some thousands of places out (a relative 1e-12) the lattice of
# the two moves holds a point within it. The answer was Unknown.
FAR_OUT = _case(2, [2.0, 0.0], [0.0, 0.0], [INF, INF], [[-4.0, INF, {"0": -7.01, "1": 100000.0}]],
                [[0.0], [0.03125]], -1)


def far_out_optimum():
    a = Fraction(7.01)
    x1 = Fraction(2048 * 10 ** 5) / a
    x0 = (Fraction(2048 * 10 ** 10) / a + 4) / a
    return [x0, x1], 2 * x0 - x1 * x1 / 2048


def rows_within(case, x, tolerance):
    """Whether every row, summed exactly from the doubles x, lies within the tolerance of its range."""
    for lo, up, co in case["rows"]:
        a = sum(Fraction(v) * Fraction(x[int(j)]) for j, v in co.items())
        if (lo > -INF and a < Fraction(lo) - tolerance) or (up < INF and a > Fraction(up) + tolerance):
            return False
    return True


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
def test_far_out_optimum_met_in_doubles_by_a_pair_of_moves(option_set):
    case = FAR_OUT
    word, obj, x, duals = route_qp.solve(case, "passModel/" + option_set, tempfile.mkdtemp())
    assert word == "optimal", word
    exact, best = far_out_optimum()
    for got, want in zip(x, exact):
        assert abs(Fraction(got) - want) <= Fraction(1, 10 ** 11) * want
    assert abs(Fraction(obj) - best) <= Fraction(1, 10 ** 12) * best
    assert rows_within(case, x, Fraction(1, 10 ** 7))
    assert route_qp.kkt_problems(case, x, *duals) is None


# maximise -3 x2 - 3 x3 - u^2 / 2 with u = -x1 + x2 + x3, subject to
# -1e5 x0 - 1e5 x1 <= 6 and -x0 >= 30000: u = -3, x0 = -30000 and
# x1 = 30000 - 6e-5, x2 + x3 = x1 - 3, objective -3 (x1 - 3) - 9/2. Both rows
# hold at the optimum with nonzero multipliers. x0 and x1 lie in [2^14, 2^15),
# where the doubles are 2^-38 apart, so row 0 takes only values on the grid
# 1e5 * 2^-38 (3.6e-7) near the optimum, and 6 lies 1.5e-7 from that grid:
# no double point holds row 0 within the primal tolerance 1e-7. The solver
# ends Unknown with a warning; cvxopt has no optimum, the exact solver of the
# checker finds it out of reach of the doubles.
NO_DOUBLE_HOLDS = _case(4, [0.0, 0.0, -3.0, -3.0], [-INF] * 4, [INF] * 4,
                        [[-INF, 6.0, {"0": -100000.0, "1": -100000.0}], [30000.0, INF, {"0": -1.0}]],
                        [[0.0], [-1.0], [1.0], [1.0]], -1)


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol missing")
def test_unknown_where_no_double_holds_the_rows_is_named_by_the_qp_checker():
    pytest.importorskip("cvxopt")
    grid = Fraction(100000) * Fraction(1, 2 ** 38)
    steps = Fraction(6) / grid
    assert min(steps - math.floor(steps), math.ceil(steps) - steps) * grid > Fraction(1, 10 ** 7)
    folder = tempfile.mkdtemp()
    case = NO_DOUBLE_HOLDS
    expected = route_qp.oracle(case, folder)
    x1 = 30000 - Fraction(6, 100000)
    assert expected["status"] == "optimal" and expected["exact"].value == -3 * (x1 - 3) - Fraction(9, 2)
    assert expected["rounded_violation"] > route_qp.PRIMAL_TOLERANCE
    word, obj, x, duals = route_qp.solve(case, "passModel/default", folder)
    assert word == "status kUnknown"
    for got, want in ((x[0], -30000), (x[1], x1), (x[2] + x[3], x1 - 3)):
        assert abs(Fraction(got) - want) <= Fraction(1, 10 ** 12) * abs(want)
    assert abs(Fraction(route_qp.objective(case, x)) - (-3 * (x1 - 3) - Fraction(9, 2))) <= Fraction(1, 10 ** 6)
    # Every way in that ends Unknown is named, the modelling package's too
    # (it raises without a point: the checker takes the direct solve's).
    for variant in ("passModel/default", "file-lp/default", "linear_parser/default"):
        verdict, detail = route_qp.check(case, variant, expected, folder)
        assert verdict == SPLIT and detail.startswith(route_qp.UNKNOWN_OUT_OF_REACH), (variant, detail)
        assert "the point kept passes the KKT check" in detail, detail
    # A point or multipliers that fail the KKT check are a fault.
    rows, col_dual, row_dual = duals
    for bad in ((x, (rows, col_dual, [0.0, row_dual[1]])), ([x[0], x[1] + 1.0, x[2], x[3]], duals)):
        verdict, detail = route_qp.judge(case, expected, word, obj, *bad)
        assert verdict == DISAGREE and "the point kept fails" in detail, detail


# maximise -3 x3 - 3 x5 - u^2 / 2 with u = -x2 + x3 + x5, subject to
#   -1e5 x1 - 1e5 x2 + 3 x4 <= 6,   -x1 >= 30000,
#   1e5 x0 + 9 x4 = 685009,         -0.08 x0 = -0.35.
# u = -3 and x2 as small as row 0 lets it: x1 = -30000, x0 = 0.35 / 0.08,
# x4 = (685009 - 1e5 x0) / 9, x2 = (3e9 + 3 x4 - 6) / 1e5, x3 + x5 = x2 - 3.
# Near x2 = 3e4 a unit in the last place moves row 0 by 3.6e-7, beyond the
# primal tolerance 1e-7; only x4 (through x0, which row 3 holds only to
# 1e-7 / 0.08) moves it finely, by more places than a few. The rows were
# left 1.4e-7 off and the answer was Unknown, although a double point meets
# every row within the tolerance.
FINE_COLUMN = _case(6, [0.0, 0.0, 0.0, -3.0, 0.0, -3.0], [-INF] * 6, [INF] * 6,
                    [[-INF, 6.0, {"1": -100000.0, "2": -100000.0, "4": 3.0}], [30000.0, INF, {"1": -1.0}],
                     [685009.0, 685009.0, {"0": 100000.0, "4": 9.0}], [-0.35, -0.35, {"0": -0.08}]],
                    [[0.0], [0.0], [-1.0], [1.0], [0.0], [1.0]], -1)


def fine_column_optimum():
    x0 = Fraction(0.35) / Fraction(0.08)
    x4 = (685009 - 100000 * x0) / 9
    x2 = (3 * 10 ** 9 + 3 * x4 - 6) / 100000
    return {0: x0, 1: Fraction(-30000), 2: x2, 4: x4}, -3 * (x2 - 3) - Fraction(9, 2)


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest", "presolve"])
def test_rows_met_in_doubles_by_a_finely_spaced_column(option_set):
    case = FINE_COLUMN
    word, obj, x, duals = route_qp.solve(case, "passModel/" + option_set, tempfile.mkdtemp())
    assert word == "optimal", word
    exact, best = fine_column_optimum()
    for j, want in exact.items():
        assert abs(Fraction(x[j]) - want) <= Fraction(1, 10 ** 11) * abs(want), (j, x[j], float(want))
    assert abs(Fraction(x[3]) + Fraction(x[5]) - (exact[2] - 3)) <= Fraction(1, 10 ** 11) * exact[2]
    assert abs(Fraction(obj) - best) <= Fraction(1, 10 ** 12) * abs(best)
    assert rows_within(case, x, Fraction(1, 10 ** 7))
    assert route_qp.kkt_problems(case, x, *duals) is None


# A fuzz case (qp seed 1316, case 180): row 1 has entries of 1e5 on x3 and
# x5 near -1.06e5, whose last places move it by 1.5e-6, and the entry -8.57
# on x6, which row 2 (2 x6 >= 4) holds at 2. The doubles next to the optimum
# leave row 1 1.4e-7 off; a move of x6 by some 1e-8, within what row 2
# allows, meets both rows. The answer was Unknown although cvxopt finds the
# optimum.
HELD_FINE_COLUMN = {
    "n": 7, "cost": [-5.0, -2.0, 0.0, 1.0, 1.0, -3.7, 2.0], "lower": [-INF, -3.0, -1.0, -INF, 1.0, -INF, 0.0],
    "upper": [-1.0, -3.0, INF, INF, INF, INF, INF],
    "rows": [[-INF, 2.0, {"0": -0.001, "1": -1.0, "2": -2.0, "3": -4.0, "4": -100000.0, "5": 100000.0, "6": 2.0}],
             [-90000.0, -90000.0, {"1": 0.001, "2": -9.33, "3": 100000.0, "5": -100000.0, "6": -8.57}],
             [4.0, 14.0, {"6": 2.0}],
             [-INF, -4.0, {"0": 9.56, "2": 6.0, "3": 3.25, "4": -3.0, "5": 9.0}],
             [6140.0, INF, {"2": -8.21, "4": -100000.0, "5": -1.0}],
             [-INF, -8.5, {"0": 100000.0, "4": 3.0, "5": 2.3333333333333335}],
             [-2.18, -2.18, {"2": 100000.0, "4": -100000.0}]],
    "integer": [False] * 7, "sense": 1, "offset": 3.0, "factor": [[1.0], [0.0], [3.0], [0.0], [0.0], [0.0], [1.0]]}
HELD_FINE_COLUMN["hessian"] = [[a[0] * b[0] for b in HELD_FINE_COLUMN["factor"]] for a in HELD_FINE_COLUMN["factor"]]


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
def test_rows_met_in_doubles_by_a_column_another_row_holds(option_set):
    pytest.importorskip("cvxopt")
    case = HELD_FINE_COLUMN
    word, obj, x, duals = route_qp.solve(case, "passModel/" + option_set, tempfile.mkdtemp())
    assert word == "optimal", word
    cx, best = route_qp.cvxopt_optimum(case)
    assert obj == pytest.approx(best, rel=1e-12)
    assert max(abs(a - b) for a, b in zip(x, cx)) <= 1e-6 * max(abs(v) for v in cx)
    assert rows_within(case, x, Fraction(1, 10 ** 7))
    assert route_qp.kkt_problems(case, x, *duals) is None


# A fuzz case (qp seed 1315, case 73): the optimum lies near x0 = -3.9e12 with
# multipliers of 1e21, and row 1 (held at -3) carries the multiplier 0.8
# that column 5 alone fixes: x5 lies inside its bounds, has no curvature and
# the cost 4, and row 1 is the only held row it stands in. The joint solve
# rounded that multiplier to 0, and column 5's stationarity failed by its
# whole cost. The objective is the exact optimum's (active-set enumeration in
# rationals).
ROUNDED_MULTIPLIER = {
    "n": 7, "cost": [2.0, -5.0, 1.0, 0.0, 1.0, 4.0, -2.0], "lower": [-INF, -4.0, 0.0, -INF, 1.0, -INF, -INF],
    "upper": [5.0, 0.0, INF, INF, 3.0, 1.25, 7.0],
    "rows": [[-INF, 10010.0, {"0": 2.0, "1": -100000.0, "2": 3.16, "3": -1.0, "4": -5.3, "5": -3.0,
                              "6": -2.3333333333333335}],
             [-3.0, INF, {"2": 5.0, "4": 5.0, "5": -5.0, "6": -1.0}],
             [90000.0, 90000.0, {"1": 2.3333333333333335, "2": -2.3333333333333335, "3": 2.3333333333333335,
                                 "4": -2.0, "6": 9.89}],
             [1.0, INF, {"0": -0.001, "1": 2.0, "2": -5.05, "3": -100000.0, "4": 2.3333333333333335, "6": 9.0}]],
    "integer": [False] * 7, "sense": -1, "offset": 0.0,
    "factor": [[0.5, 0.5, -1.0, 2.0, -1.0, 2.0], [-2.0, -1.0, 1.0, -3.0, 1.0, -3.0], [2.0, 1.0, 1.0, 2.0, -1.0, 2.0],
               [-0.5, -1.0, -0.5, -2.0, -3.0, 3.0], [0.5, 1.0, -1.0, -0.5, 1.0, -0.5], [0.0] * 6,
               [-0.5, 1.0, -1.0, 1.0, 1.0, 2.0]]}
ROUNDED_MULTIPLIER["hessian"] = [[-sum(a * b for a, b in zip(p, q)) for q in ROUNDED_MULTIPLIER["factor"]]
                                 for p in ROUNDED_MULTIPLIER["factor"]]
ROUNDED_MULTIPLIER_OPTIMUM = Fraction(
    -57237974720969207052545525038535252733897233092195205426609134582693774265465031939950651,
    733909659272434206974785076392837373112879699991990003473291380)


@pytest.mark.parametrize("option_set", ["default", "dantzig", "steepest"])
def test_small_row_multiplier_beside_large_ones_keeps_stationarity(option_set):
    case = ROUNDED_MULTIPLIER
    word, obj, x, duals = route_qp.solve(case, "passModel/" + option_set, tempfile.mkdtemp())
    assert word == "optimal", word
    assert abs(Fraction(obj) - ROUNDED_MULTIPLIER_OPTIMUM) <= Fraction(1, 10 ** 12) * abs(ROUNDED_MULTIPLIER_OPTIMUM)
    assert route_qp.kkt_problems(case, x, *duals) is None
    # The model maximises: the sign turns. The regularisation 1e-7 of the
    # diagonal leaves 1e-7 x5 / 5 in it.
    assert duals[2][1] == pytest.approx(-0.8, abs=1e-7)
