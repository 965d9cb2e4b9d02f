"""An LP that the simplex leaves undecided is settled as infeasible when
multipliers of its rows, from an auxiliary solve (the LP of the largest gap
between their least combination of the row sides and the largest over the
column bounds), pass a check against the LP itself: the gap must exceed what
the tolerances, and columns without the needed bound up to 1e12, could close.
In the fixture row 4 is row 0 times 7/3 but for the rounding of its entries,
and its side 0.001 lies beyond row 0's side 0 times 7/3: presolve sees the
parallel rows infeasible after reductions that may cut feasible points, and
the primal simplex's phase 1 finds no proof (the rounding leaves tiny entries
on free columns). A model of the same rows that is feasible (row 4 at 0) is not
called infeasible.

Rows whose multipliers stand in an exact ratio (400 : 1, or the float 7/3
against 1) are settled where the float multipliers of the solve miss that
ratio by its rounding: the multipliers with their ratios snapped to small
fractions are an exact certificate, checked as such; snapped multipliers that
still leave anything on a column without the bound they need settle nothing."""
import math
from fractions import Fraction

import pytest

from conftest import exact_mip_answer, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_checked_ray import OPTION_SETS  # the scaled LP route's option sets

INF = math.inf
MS = T.TarvosModelStatus

# (route_lp_scaled seed 8001, case 551)
PARALLEL_ROWS_APART = {
    "cost": [5 / 3, -3.0, -1000.0, -1.0, 0.0, -1.0, 5 / 3],
    "lower": [-INF, -INF, 0.001, -10000.0, 0.001, -INF, -0.001],
    "upper": [INF, 2.0, INF, 90000.0, INF, 7 / 3, 0.0],
    "rows": [[0.0, 0.0, {0: 0.005, 2: -0.001, 3: 0.5, 5: 100000.0, 6: 1.0}],
             [-INF, 0.0, {1: 10000.0, 2: 1.4285714285714286, 4: 2.0, 5: -75000.0}],
             [-1.0, 999.0, {0: 12345.5, 1: -10000.0, 5: -0.001, 6: 1.4285714285714286}],
             [0.003, 0.503, {3: 10000.0}],
             [0.001, INF, {0: 0.011666666666666667, 2: -0.0023333333333333335, 3: 1.1666666666666667,
                           5: 233333.33333333334, 6: 7 / 3}]],
    "sense": -1,
}
FEASIBLE = dict(PARALLEL_ROWS_APART, rows=PARALLEL_ROWS_APART["rows"][:4] + [
    [0.0, INF, PARALLEL_ROWS_APART["rows"][4][2]]])


def exact_status(m):
    cost = [m["sense"] * c for c in m["cost"]]
    return exact_mip_answer(cost, m["lower"], m["upper"], m["rows"], [0] * len(cost)).status


def proof_gap(model, y, largest=1e12):
    """The gap that multipliers y prove, in rationals: the least y'r over the row
    sides less the largest y'A x over the column bounds, a column without the
    needed bound taken up to |x| = largest; -inf when a side is missing, or when
    largest is None and a column without the needed bound has a nonzero entry."""
    least = Fraction(0)
    for v, (lo, up, _) in zip(y, model["rows"]):
        if v == 0:
            continue
        side = lo if v > 0 else up
        if not math.isfinite(side):
            return -INF
        least += Fraction(v) * Fraction(side)
    most = Fraction(0)
    for j in range(len(model["cost"])):
        g = sum(Fraction(v) * Fraction(co[j]) for v, (_, _, co) in zip(y, model["rows"]) if j in co)
        if g == 0:
            continue
        bound = model["upper"][j] if g > 0 else model["lower"][j]
        if not math.isfinite(bound) and largest is None:
            return -INF
        most += g * Fraction(bound if math.isfinite(bound) else math.copysign(largest, g))
    return float(least - most)


def test_the_fixtures_are_exactly_infeasible_and_feasible():
    assert exact_status(PARALLEL_ROWS_APART) == "infeasible"
    assert exact_status(FEASIBLE) != "infeasible"


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
def test_undecided_infeasible_lp_is_settled_by_checked_multipliers(options):
    s = lp_solver(PARALLEL_ROWS_APART, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
    status, has_ray, ray = s.getDualRay()
    assert status == T.TarvosStatus.kOk and has_ray
    y = [float(v) for v in ray]
    assert len(y) == len(PARALLEL_ROWS_APART["rows"])
    # either orientation proves it, with every column up to 1e12
    assert max(proof_gap(PARALLEL_ROWS_APART, y), proof_gap(PARALLEL_ROWS_APART, [-v for v in y])) > 1e-7


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
def test_feasible_model_of_the_same_rows_is_not_called_infeasible(options):
    s = lp_solver(FEASIBLE, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() != MS.kInfeasible


# Rows whose multipliers are exact fractions of each other, which the float
# multipliers of the solves miss by the rounding of their ratio: that rounding
# stays on a free column, and times 1e12 it exceeds the gap. Row 1 is row 0
# times -0.0025 but for 0.0025 not being binary: 400 row 1 + row 0 cancels
# exactly on the free column 1 (route_lp_scaled seed 8203, case 195).
EXACT_RATIO_ROWS = {
    "cost": [2.0, 0.0, 2.0, 0.5, 0.5],
    "lower": [-INF, -INF, 0.0, 0.001, 0.0],
    "upper": [-0.002, INF, 0.0, INF, 1.0],
    "rows": [[-INF, 0.001, {0: 1.0, 1: -75000.0, 3: -4.0, 4: 100000.0}],
             [-INF, -0.002, {0: -0.0025, 1: 187.5, 3: 0.01, 4: -250.0}]],
    "sense": 1,
}
# Row 4 is row 2 times 7/3 but for the rounding of its entries, which no
# rational multiple cancels; the float 7/3 against -1 leaves entries only
# towards the finite bounds of columns 2 and 3, where any other float ratio
# near 7/3 leaves about 3e-11 on one of them against its infinite bound
# (route_lp_scaled seed 8004, case 187).
ROUNDED_PARALLEL_ROWS = {
    "cost": [-1.0, 0.5, -0.2857142857142857, 1.0, -1000.0, -3.0, -1.0],
    "lower": [-100000.0, -0.001, -INF, -100000.0, -2.0, -INF, -INF],
    "upper": [INF, 0.0, 2.0, INF, -1.998, INF, INF],
    "rows": [[0.005, 0.005, {0: 100000.0, 1: -2.3333333333333335, 2: -0.002, 4: 0.5, 6: 2.3333333333333335}],
             [-50.0, -50.0, {2: 2.3333333333333335, 4: -4.0, 6: -10000.0}],
             [-1.0, -1.0, {2: 100000.0, 3: 7.0, 4: 5.0}],
             [-0.006, INF, {0: 100000.0, 2: -25000.0, 3: -0.2857142857142857, 4: -0.2857142857142857,
                            5: 1.6666666666666667, 6: -4.0}],
             [-INF, -2.3353333333333333, {2: 233333.33333333334, 3: 16.333333333333336, 4: 11.666666666666668}]],
    "sense": -1,
}
RATIO_FIXTURES = {"exact ratio": EXACT_RATIO_ROWS, "rounded parallel": ROUNDED_PARALLEL_ROWS}
# The same rows with the side that breaks them moved to where they meet.
RATIO_FEASIBLE_TWINS = {
    "exact ratio": dict(EXACT_RATIO_ROWS, rows=[EXACT_RATIO_ROWS["rows"][0],
                                                [-INF, 0.0, EXACT_RATIO_ROWS["rows"][1][2]]]),
    "rounded parallel": dict(ROUNDED_PARALLEL_ROWS, rows=ROUNDED_PARALLEL_ROWS["rows"][:4] + [
        [-INF, -2.3, ROUNDED_PARALLEL_ROWS["rows"][4][2]]]),
}
# The option sets under which the simplex leaves them undecided.
UNDECIDED_BY_THE_SIMPLEX = [("exact ratio", "noscale")] + [
    ("rounded parallel", name) for name in ("default", "ipm", "ipm-nocrossover", "primal")]


def exact_certificate_gap(model, y):
    """The gap of multipliers y in rationals when they are an exact certificate
    (every column without the bound that its entry of y'A needs has that entry
    exactly 0), else -inf."""
    return proof_gap(model, y, largest=None)


@pytest.mark.parametrize("name", sorted(RATIO_FIXTURES))
def test_the_ratio_fixtures_are_exactly_infeasible_and_their_twins_not(name):
    assert exact_status(RATIO_FIXTURES[name]) == "infeasible"
    assert exact_status(RATIO_FEASIBLE_TWINS[name]) != "infeasible"


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
@pytest.mark.parametrize("name", sorted(RATIO_FIXTURES))
def test_rows_in_exact_ratio_are_settled_infeasible(name, options):
    s = lp_solver(RATIO_FIXTURES[name], dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() == MS.kInfeasible


@pytest.mark.parametrize("name,way", UNDECIDED_BY_THE_SIMPLEX)
def test_snapped_multipliers_are_an_exact_certificate(name, way):
    model = RATIO_FIXTURES[name]
    s = lp_solver(model, dict({"time_limit": 20.0}, **dict(OPTION_SETS)[way]))
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
    status, has_ray, ray = s.getDualRay()
    assert status == T.TarvosStatus.kOk and has_ray
    y = [float(v) for v in ray]
    assert len(y) == len(model["rows"])
    # no column without its bound is left anything, and the gap is real
    assert max(exact_certificate_gap(model, y), exact_certificate_gap(model, [-v for v in y])) > 1e-4


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
@pytest.mark.parametrize("name", sorted(RATIO_FEASIBLE_TWINS))
def test_feasible_twins_of_the_ratio_fixtures_are_not_called_infeasible(name, options):
    s = lp_solver(RATIO_FEASIBLE_TWINS[name], dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() != MS.kInfeasible


# Row 1 is row 0 times -0.0025 but for the rounding of its entries, its side
# 0.001 beyond; the multipliers (1, 400) leave -9.7e-17 on the free column 3,
# so the rows meet far out (|x3| near 4e15): the model is exactly unbounded.
# Snapped multipliers that leave anything on such a column are no exact
# certificate, and the model without presolve (left undecided by the simplex)
# is not called infeasible through them (route_lp_scaled seed 8709, case 8).
FEASIBLE_FAR_OUT = {
    "cost": [2.0, -3.0, 0.0, 0.3333333333333333],
    "lower": [-INF, 0.0, -INF, -INF],
    "upper": [2.3333333333333335, INF, 10000.0, 2.0],
    "rows": [[-20000.0, -20000.0, {0: 0.3333333333333333, 2: -100000.0, 3: 1.4285714285714286}],
             [50.001, INF, {0: -0.0008333333333333333, 2: 250.0, 3: -0.0035714285714285718}],
             [-0.002, -0.002, {2: 2.3333333333333335, 1: 1.0}]],
    "sense": 1,
}


def test_snapped_multipliers_that_leave_rounding_on_a_free_column_settle_nothing():
    assert exact_status(FEASIBLE_FAR_OUT) == "unbounded"
    assert proof_gap(FEASIBLE_FAR_OUT, [1.0, 400.0, 0.0]) > 0.1    # passes the 1e12 rule, yet is no exact proof
    assert exact_certificate_gap(FEASIBLE_FAR_OUT, [1.0, 400.0, 0.0]) == -INF
    s = lp_solver(FEASIBLE_FAR_OUT, {"time_limit": 20.0, "presolve": "false"})
    s.run()
    assert s.getModelStatus() != MS.kInfeasible


# Multipliers whose gap exceeds what the tolerance could close (1e-7 times the
# magnitudes it acts on) by less than twice: no point within the tolerance
# meets the rows, and the LP is infeasible. A margin of 2 beyond that bound
# left both undecided (route_lp_scaled seed 8729, case 45, without presolve: a
# gap of 1.9994e-7 against 1.0000e-7; seed 8703, case 36, by the interior
# point without crossover: snapped multipliers with a gap of 0.002 against
# 0.0010001).
TWICE_THE_TOLERANCE = {
    "cost": [10000.0, -0.0025, 2.0, -1.0],
    "lower": [-0.001, -INF, -2.0, 0.0],
    "upper": [0.999, 2.3333333333333335, 99998.0, INF],
    "rows": [[-0.001, -0.001, {0: 10000.0, 3: -2.3333333333333335, 2: 7.0}],
             [0.008, 0.008, {1: 2.3333333333333335, 2: 30000.0, 3: -10000.0}],
             [-INF, 50000.0, {0: 1.0, 1: 0.5, 2: 3.0, 3: -1.0}],
             [-0.002, -0.002, {0: 0.0025, 1: -1.0, 2: -4.285714285714286, 3: 1.4285714285714286}],
             [19.998, 19.998, {0: -25.0, 1: 10000.0, 2: 42857.142857142855, 3: -14285.714285714286}]],
    "sense": -1,
}
SNAPPED_TWICE_THE_TOLERANCE = {
    "cost": [10000.0, 0.3333333333333333, -1000.0, 0.5, -1.0, -3.0, -0.2857142857142857, 1.0],
    "lower": [-INF, -100000.0, 0.0, 0.0, -2.0, 0.001, -INF, -INF],
    "upper": [10000.0, INF, 2.3333333333333335, 5.0, 3.0, INF, INF, 0.0],
    "rows": [[-INF, 0.005, {0: -0.002, 2: 1.6666666666666667, 3: 0.3333333333333333, 4: 100000.0, 5: -75000.0,
                            7: 100000.0}],
             [-0.002, -0.002, {1: 1.6666666666666667, 2: 0.001, 3: 12345.5, 5: 0.5, 6: -75000.0, 7: 0.005}],
             [0.002, 0.002, {0: -0.2857142857142857, 1: -0.002, 3: 30000.0, 4: 0.005}],
             [0.0, INF, {1: -25000.0, 2: -0.001, 3: -25000.0, 4: 12345.5, 5: 2.0, 6: 7.0}],
             [-0.002, -0.002, {1: -250000000.0, 2: -10.0, 3: -250000000.0, 4: 123455000.0, 5: 20000.0,
                               6: 70000.0}],
             [0.005, 0.005, {1: 1.0, 4: 1.0}]],
    "sense": -1,
}


def tolerance_reach(model, y, tol=1e-7):
    """What a point within tol of every bound and row can close of the gap of
    y: tol times sum |y_i| + sum |(y'A)_j|, in rationals."""
    total = sum(abs(Fraction(v)) for v in y)
    for j in range(len(model["cost"])):
        total += abs(sum(Fraction(v) * Fraction(co[j]) for v, (_, _, co) in zip(y, model["rows"]) if j in co))
    return float(Fraction(tol) * total)


@pytest.mark.parametrize("model, options", [
    (TWICE_THE_TOLERANCE, {"presolve": "false"}),
    (SNAPPED_TWICE_THE_TOLERANCE, {"solver": "ipm", "run_crossover": "false"}),
], ids=["float multipliers", "snapped multipliers"])
def test_a_gap_beyond_the_tolerances_reach_proves_infeasibility(model, options):
    assert exact_status(model) == "infeasible"
    s = lp_solver(model, dict({"time_limit": 20.0}, **options))
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
    status, has_ray, ray = s.getDualRay()
    assert status == T.TarvosStatus.kOk and has_ray
    y = [float(v) for v in ray]
    gap, reach = max((proof_gap(model, v), tolerance_reach(model, v)) for v in (y, [-v for v in y]))
    assert reach < gap < 2 * reach
