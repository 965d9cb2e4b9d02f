"""MIPs at the edges of the feasibility tolerance: continuous columns with
entries of 1e4 .. 1e5 beside small integer ones and sides of a few 1e-3, and
rows whose terms of 1e9 cancel to a small side. Optima are judged against the
exact rational decision (bench/fuzz/exact_mip.py), points against the rows
within 1e-6 in the model's own units."""
import math

import pytest

from palvex.zelkor_engine import tarvos

from conftest import exact_mip_answer
from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima, make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus

OPTIMAL_CASES = {
    # -1e5 x2 + 1e4 x3 + 5 x4 = 0.006: the optimum needs x2 at its bound 0
    # (x3 = 6e-7, objective 3e-7); the row implies x2 >= -6e-8 only, and a
    # dual bound taken from that as if the bound were implied fixed x3 and x4
    # at 0 and left -1e5 x2 = 0.006: "infeasible".
    "bound_implied_only_through_a_large_entry": (
        [2, 1, 1, 0.5, 0.5], [0, 0, 0, 0, 0], [INF, INF, 2, INF, 5],
        [(0.006, 0.006, {2: -1e5, 3: 1e4, 4: 5})], [0, 1, 0, 0, 1]),
    # -3 x2 - 2 x3 = 14 with x2 = -1199599982 and x3 = 1799399966: the LP's
    # x3 a few units in its last place off missed the row by 1.4e-6, within
    # the rounding allowance of terms of 3.6e9 but not within 1e-6.
    "terms_of_3e9_cancel_to_the_side": (
        [-2.0, -3.0, -3.0, 1.0, -3.0], [-1.0, -3.0, -INF, -INF, 0.0], [5.0, 1e6, INF, INF, 1e4],
        [(14.0, 14.0, {2: -3.0, 3: -2.0}),
         (6.0, 6.00000002, {0: -2e-08, 1: 2e-09, 2: -2e-08, 3: -1e-08, 4: -2e-08}),
         (15.0, INF, {1: 5.0, 2: -2.0, 3: 2.0, 4: -3.0})],
        [1, 0, 1, 0, 1]),
    # route_mip_tiny seed 3941 case 805 with its ranged row split as the LP file holds it:
    # (1 + 4e-8) x1' - x2 + 1e-8 x4 <= 4e-8 after coefficient tightening (x1' = -x1); the
    # strengthening covered the 4e-8 that x4 adds to the excess with the integer terms and
    # cut the optimum -4 (x1 = -1, x2 = 1, x4 = 0) off: answered 0.
    "tiny_entry_in_a_strengthened_row": (
        [0.0, 2.0, -2.0, 0.0, 3.0], [-INF, -3.0, 0.0, -4.0, 0.0], [3.0, 5.0, 1.0, 100.0, 4.0],
        [(0.0, INF, {1: -2.0, 2: -1.0, 4: 1e-08}), (-INF, 1.0, {1: -2.0, 2: -1.0, 4: 1e-08}),
         (-2.0, INF, {0: -1.0, 1: -2.0, 2: -1.0}), (-INF, 0.0, {0: -1.0, 1: -2.0, 2: -1.0})],
        [0, 1, 1, 1, 0]),
    # route_mip_scaled seed 3942 case 367 with x3 >= -10000: x1 (integer, no lower
    # bound) and x4 in [0, 5] are parallel in the equation and merged into
    # x1 + 25000 x4; the merged value -23330.9993 was split as x1 = -23330 (rounded
    # up) and x4 = -4e-5, below its bound, and the step search from x1's upper bound
    # gave up before -23331. Every point near the optimum -9997.5000999 was refused
    # and its node dropped: answered -9993.4999518.
    "integer_and_continuous_parallel_columns_split": (
        [0.5, 0, 1, 1, 0, 2], [0, -INF, -2, -10000, 0, 0], [INF, 2, 2, 3, 5, INF],
        [(-0.002, -0.002, {0: -4, 1: -3, 3: 7, 4: -75000.0, 5: 10000.0}),
         (0.001, INF, {0: 1, 2: 10000.0, 3: 2, 5: -75000.0})],
        [1, 1, 0, 1, 0, 0]),
    # route_mip_scaled seed 5306 case 81: x0 and x2 are parallel in
    # -75000 x0 + 1e5 x2 + 2 x4 = 0.001; the row implies x0 >= -1.3e-8 only, and
    # counting x0's lower bound as implied within the feasibility tolerance fixed
    # x2 at 0 as if x0 could absorb it. The optimum x2 = 1e-8, x4 = 0 was lost and
    # x4 = 1, x0 = 2.67e-5 answered: -5.99997335 for -5.99999999.
    "parallel_column_free_only_within_the_tolerance": (
        [1, 2, 1, -3, 0], [0, 0, 0, 0, 0], [2, INF, 2, 2, INF],
        [(0.001, 0.001, {0: -75000.0, 1: 1e5, 2: 1e5, 4: 2})],
        [0, 0, 0, 1, 1]),
}

EXACT = exact_mip_optima(OPTIMAL_CASES)


@pytest.mark.parametrize("name", sorted(OPTIMAL_CASES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_badly_scaled_mip_reaches_the_exact_optimum(name, presolve):
    check_exact_mip_optimum(OPTIMAL_CASES[name], presolve, EXACT[name], better_by=1e-6)


INFEASIBLE_CASES = {
    # 1e4 x2 - 7.5e4 x5 = -0.005 and 1e5 x5 <= -0.002 on x2 >= 0 admit no x5;
    # scaled down to sides of 1e-8 the rows held at x5 = 6.7e-8 (a miss of
    # 0.0087), and the search branched on the integer column without an
    # upper bound for ever.
    "sides_below_the_tolerance_once_scaled": (
        [-1, 0, 1, 0, 2, 1], [0, 0, 0, 0, 0, -2], [5, 5, INF, 5, INF, INF],
        [(-0.005, -0.005, {2: 1e4, 5: -7.5e4}), (-INF, -0.002, {5: 1e5})], [1, 0, 0, 1, 1, 0]),
}


@pytest.mark.parametrize("name", sorted(INFEASIBLE_CASES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_badly_scaled_infeasible_mip_is_answered(name, presolve):
    cost, lower, upper, rows, integer = INFEASIBLE_CASES[name]
    assert exact_mip_answer(cost, lower, upper, rows, integer).status == "infeasible"
    s = make_solver(cost, lower, upper, rows, integer, presolve=presolve, mip_rel_gap=0.0, time_limit=10.0)
    s.run()
    assert s.getModelStatus() == MS.kInfeasible


def test_doubleton_of_integers_through_a_tiny_entry_keeps_the_eliminated_bound():
    """max x3 - x1 - x2 - 2 x4 - 3 x5 with x0 - 3 x1 - 5e-9 x3 + 2 x4 + x5 = 21,
    all integer, x3 <= -3: x5 integral asks x3 to be a multiple of 2e8, so
    x3 = -2e8 at the optimum 7e6 - 63 - 2e8 + 3 = -193000060 (x0 = x4 = 1e6,
    x1 = x2 = 0). The doubleton step that eliminated x3 rounded the kept
    column's bound x5 <= -2999979.000000015 with a noise allowance of 1e-6 to
    -2999979, which put x3 back at 0 beyond its bound -3 ("Unknown"). The
    exact oracle leaves this model undecided (x3 without a lower bound); the
    point is checked in rationals instead, the optimum against the one above."""
    from fractions import Fraction
    cost = [0.0, -1.0, -1.0, 1.0, -2.0, -3.0]
    lower, upper = [-2.0, 0.0, 0.0, -INF, -5.0, -INF], [1e6, 1.0, 4.0, -3.0, 1e6, INF]
    row = {0: 1.0, 1: -3.0, 3: -5e-09, 4: 2.0, 5: 1.0}
    for presolve in ["auto", "false"]:
        s = make_solver(cost, lower, upper, [(21.0, 21.0, row)], [1] * 6, sense=-1, presolve=presolve,
                        mip_rel_gap=0.0)
        s.run()
        assert s.getModelStatus() == MS.kOptimal
        x = list(s.getSolution().col_value)
        assert all(lower[j] <= x[j] <= upper[j] and x[j] == round(x[j]) for j in range(6))
        assert abs(sum(Fraction(a) * Fraction(x[j]) for j, a in row.items()) - 21) <= Fraction(1, 10 ** 6)
        # no worse than the exact optimum; a point within the tolerance (x3 = -3,
        # the row met up to 1.5e-8) may be better
        assert s.getInfo().objective_function_value >= -193000060.0 * (1 + 1e-12)


ROW_POLISH_CASES = {
    # 5 x0 - 3 x2 - 2 x4 + 3 x5 = 2.5 at x0 = 7e9: x0 moves in steps of 9.5e-7,
    # so the row missed by 7.6e-6 is met by moving x2 (-15.94, steps of 2e-15).
    # Entries of 1e-9 and below are dropped on input: the rows below are the
    # model the solver holds.
    "the_finest_column_takes_the_miss": (
        [-1.0, 1.0, -3.0, -1.0, 2.0, 1.0], [-INF, -INF, -INF, -INF, -INF, 0.0], [INF, -1.0, INF, INF, INF, 10.0],
        [(14.0, 14.0, {0: 2e-09, 5: 1e-08}), (2.5, 2.5, {0: 5.0, 2: -3.0, 4: -2.0, 5: 3.0}),
         (-INF, 1.8e-07, {1: -2e-08, 2: -1e-08, 5: 1e-08}), (6.0, 7.5, {0: -3.0, 1: -1.0, 3: 1.0, 4: 1.0, 5: -2e-08})],
        [0, 1, 0, 1, 1, 0], -1),
}


@pytest.mark.parametrize("name", sorted(ROW_POLISH_CASES))
@pytest.mark.parametrize("presolve", ["auto", "false"])
def test_optimal_point_meets_rows_of_large_cancelling_terms(name, presolve):
    """The point is checked in rationals: every row within 1e-6, bounds and
    integrality exactly (the exact oracle leaves these free-column models
    undecided)."""
    from fractions import Fraction
    cost, lower, upper, rows, integer, sense = ROW_POLISH_CASES[name]
    s = make_solver(cost, lower, upper, rows, integer, sense=sense, presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert all(lower[j] <= x[j] <= upper[j] for j in range(len(x)))
    assert all(x[j] == round(x[j]) for j in range(len(x)) if integer[j])
    for lo, up, co in rows:
        act = sum(Fraction(a) * Fraction(x[j]) for j, a in co.items())
        assert Fraction(lo) - Fraction(1, 10 ** 6) <= act if lo > -INF else True
        assert act <= Fraction(up) + Fraction(1, 10 ** 6) if up < INF else True
