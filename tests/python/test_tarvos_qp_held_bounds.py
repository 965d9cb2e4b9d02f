"""Optima far out whose held rows no double point meets within the primal
tolerance by the free columns alone: a column held at its bound must give way
into its range (by less than the tolerance) for every held row to hold. Taken
from the differential fuzz (bench/fuzz, route qp); each answer is checked
against the model in exact arithmetic, by the fuzz's KKT check and, where
cvxopt is at hand, against its optimum."""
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

INF = math.inf

# A fuzz case (qp seed 2328, case 218), a maximisation. At the optimum
# x1 = -3.5, x6 = 0 and x7 = -3 sit at their bounds and rows 0 (>= -7),
# 2 (<= 5) and 3 (>= -4.701) hold. Row 0 has x5 as its only free column, so
# it fixes x5 near -47843.54; row 2 has entries of 1e5 on x0 and x3 near
# +-7.4e4, whose last places move it by 1.5e-6, and x5 (8.34) besides. Moving
# x5 to meet row 2 breaks row 0, and every bound held lets its column move
# row 0 one way only: the answer left row 0 3.6e-7 off and was a solve
# error. x7 moved off its bound by some 4e-12 (row 0 and row 2 alike by
# 1e5 times that) lets x5 split the rest between the rows. The second
# fixture is the same model with 2.3333333333333335 cut to 2.33333, as a
# fixed MPS file writes it.
FAR_HELD = {
    "n": 8, "cost": [2.0, -4.0, 2.0, -3.0, -3.0, -3.0, 2.0, 0.001],
    "lower": [-INF, -3.5, -INF, -INF, -INF, -INF, 0.0, -INF],
    "upper": [5.0, INF, 4.0, INF, 2.0, 5.25, INF, -3.0],
    "rows": [[-7.0, INF, {"1": -4.0, "5": -6.27, "6": -9.03, "7": 100000.0}],
             [-1.98, INF, {"0": -4.0, "6": -5.0, "7": 5.0}],
             [-INF, 5.0, {"0": 100000.0, "3": 100000.0, "5": 8.34, "6": -2.0, "7": 100000.0}],
             [-4.701, 0.2990000000000004,
              {"0": -0.95, "2": 100000.0, "3": 0.001, "4": 2.3333333333333335, "5": 2.3333333333333335,
               "7": 0.001}]],
    "integer": [False] * 8, "sense": -1, "offset": 3.0,
    "factor": [[-1.0], [0.0], [1.0], [3.0], [1.0], [3.0], [-3.0], [0.0]]}
FAR_HELD["hessian"] = [[-a[0] * b[0] for b in FAR_HELD["factor"]] for a in FAR_HELD["factor"]]
CUT = dict(FAR_HELD, rows=FAR_HELD["rows"][:3] + [
    [-4.701, 0.2990000000000004, {"0": -0.95, "2": 100000.0, "3": 0.001, "4": 2.33333, "5": 2.33333, "7": 0.001}]])
CASES = {"exact": FAR_HELD, "cut": CUT}


def exact_rows_within(case, x, tolerance):
    for lo, up, co in case["rows"]:
        a = sum(Fraction(v) * Fraction(x[int(j)]) for j, v in co.items())
        if (lo > -INF and a < Fraction(lo) - tolerance) or (up < INF and a > Fraction(up) + tolerance):
            return False
    return True


@pytest.mark.parametrize("variant", ["passModel/default", "passModel/dantzig", "passModel/steepest",
                                     "file-lp/default"])
@pytest.mark.parametrize("fixture", sorted(CASES))
def test_column_held_at_its_bound_gives_way_for_the_held_rows(fixture, variant):
    case = CASES[fixture]
    folder = tempfile.mkdtemp()
    word, obj, x, duals = route_qp.solve(case, variant, folder)
    assert word == "optimal", word
    tol = Fraction(1, 10 ** 7)
    assert exact_rows_within(case, x, tol)
    for j in range(case["n"]):
        assert Fraction(case["lower"][j]) - tol <= Fraction(x[j]) if case["lower"][j] > -INF else True
        assert Fraction(x[j]) <= Fraction(case["upper"][j]) + tol if case["upper"][j] < INF else True
    # The held columns stay within the tolerance of their bounds.
    for j, bound in ((1, -3.5), (6, 0.0), (7, -3.0)):
        assert abs(Fraction(x[j]) - Fraction(bound)) <= tol, (j, x[j])
    assert abs(route_qp.objective(case, x) - obj) <= 1e-9 * abs(obj)
    if duals is not None:
        assert route_qp.kkt_problems(case, x, *duals) is None
    if shutil.which("glpsol") is not None:
        pytest.importorskip("cvxopt")
        expected = route_qp.oracle(case, folder)
        assert expected["status"] == "optimal"
        if expected["objective"] is not None:
            assert obj == pytest.approx(expected["objective"], rel=1e-9)


# A fuzz case (qp seed 2323, case 19). Rows 2, 3 and 4 hold at the optimum;
# row 4 has entries of 1e5 on x1 and x4, near +-2.77e4, where the doubles lie
# 3.6e-12 apart: a place of either moves row 4 by 3.6e-7. The fine columns
# x0 and x3 are two for three held rows, so the doubles next to the optimum
# left row 4 1.4e-7 inside its bound with a multiplier of 1.47 (Unknown;
# cvxopt finds the optimum). x1 up and x4 down by the same places leave row 4
# as it is and move row 3 (entries 5 and 3) by 7.2e-12 a place: with them
# every held row holds.
PAIRED = {
    "n": 5, "cost": [-1.0, -100000.0, 2.0, 2.0, 3.0], "lower": [-INF, 0.0, 2.0, -INF, -INF],
    "upper": [INF, INF, 2.0, INF, INF],
    "rows": [[-INF, 17.0, {"0": -1.0, "1": -5.0, "4": -3.0}], [-INF, -4.5, {"0": 5.0, "4": 2.15}],
             [-7.0, INF, {"0": 2.3333333333333335, "1": -4.0, "2": -1.0, "3": -100000.0}],
             [-INF, 52980.5, {"0": -2.3333333333333335, "1": 5.0, "2": 3.0, "3": -2.3333333333333335, "4": 3.0}],
             [-6.0, -5.0, {"0": 2.3333333333333335, "1": 100000.0, "2": 100000.0, "3": 9.0, "4": 100000.0}],
             [-INF, INF, {"0": 9.0, "2": -4.0, "3": 5.0}]],
    "integer": [False] * 5, "sense": 1, "offset": 0.0,
    "factor": [[-2.0, 2.0, -3.0, 0.5], [0.0, -2.0, -3.0, 0.0], [-3.0, 0.0, 0.5, 0.0], [-2.0, -0.5, 1.0, -0.5],
               [-0.5, -2.0, -2.0, 0.0]]}
PAIRED["hessian"] = [[sum(p * q for p, q in zip(a, b)) for b in PAIRED["factor"]] for a in PAIRED["factor"]]


@pytest.mark.parametrize("variant", ["passModel/default", "passModel/dantzig", "passModel/steepest",
                                     "file-lp/default"])
def test_two_coarse_columns_moved_together_meet_a_third_held_row(variant):
    case = PAIRED
    folder = tempfile.mkdtemp()
    word, obj, x, duals = route_qp.solve(case, variant, folder)
    assert word == "optimal", word
    assert exact_rows_within(case, x, Fraction(1, 10 ** 7))
    # Rows 2, 3 and 4 at their bounds.
    for i, bound in ((2, -7.0), (3, 52980.5), (4, -6.0)):
        a = sum(Fraction(v) * Fraction(x[int(j)]) for j, v in case["rows"][i][2].items())
        assert abs(a - Fraction(bound)) <= Fraction(1, 10 ** 7), (i, float(a))
    assert x[2] == 2.0
    assert abs(route_qp.objective(case, x) - obj) <= 1e-12 * abs(obj)
    if duals is not None:
        assert route_qp.kkt_problems(case, x, *duals) is None
    if shutil.which("glpsol") is not None:
        pytest.importorskip("cvxopt")
        expected = route_qp.oracle(case, folder)
        assert expected["status"] == "optimal"
        assert obj == pytest.approx(expected["objective"], rel=1e-12)
