"""MIPs with coefficients of 1e-9 to 1e-8 beside ordinary ones.

The rounding in the last bits of a row's side, divided by such a
coefficient, moved a bound derived from the row by more than the tolerance,
and an integer bound rounded from it cut off the optimum; and the rounding
of an inequality's coefficients to integers dropped a tiny coefficient of a
column without a lower bound, which the row needed to reach its side.

The expected optimum comes from the exact rational branch and bound of the
fuzz judge; an Optimal answer is checked against the model itself."""
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima, make_solver

INF = math.inf

# (cost, lower, upper, rows, integer), each feasible.
TINY = {
    # presolve scales x4 to an implied integer, shifts it and substitutes it
    # out of the equation with 1.5e-9 x2: the row keeps -2.25e-9 x1 +
    # 2.25e-9 x2 beside 2 x3 + 2 x5 = 28, and probing x3 read x1 - x2 = 2
    # from the side's last bits (the optimum has x1 = x2 = 0): Optimal at
    # 16.33 instead of 14
    "probing_through_a_row_of_1e-9_entries": (
        [2.0, -1.0, 3.0, 3.0, 0.0, 1.0], [0.0, -1.0, 0.0, -1.0, -INF, -4.0], [10.0, 5.0, 10.0, 5.0, INF, 1e6],
        [(-INF, 2e-08, {1: 2e-09, 3: -5e-09}), (0.0, 0.0, {0: 5.0, 1: -3.0, 2: 1.0, 4: -2.0}),
         (28.0, 28.0, {2: 1.5e-09, 3: -2.0, 4: 1.5e-09, 5: 2.0}), (0.0, 0.0, {0: 3.0, 3: 5.0}),
         (0.0, 2.0, {1: -1.0, 3: -2.0, 4: 2.0})],
        [0, 1, 1, 1, 0, 1]),
}
TINY_OPTIMA = {}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(TINY))
def test_bounds_from_rows_of_tiny_entries_keep_the_optimum(name, presolve):
    if not TINY_OPTIMA:
        TINY_OPTIMA.update(exact_mip_optima(TINY))
    check_exact_mip_optimum(TINY[name], presolve, TINY_OPTIMA[name], rel=1e-9)


# -x0 - x1 + 3e-8 x5 <= -2.5 over integers with x5 free was rounded to
# x0 + x1 >= 3: x5 falls with x4 along 2 x4 - x5 <= 2 + x3 (x4 <= -3e8 is
# all the other rows ask), x0 falls with 6e-8 x4 and the objective x0 + x1 +
# x2 - 2 x3 without bound; presolve answered Optimal at -20
UNBOUNDED = {
    "integer_row_rounding_drops_the_term_of_a_free_column": (
        [1.0, 1.0, 1.0, -2.0, 0.0, 0.0], [-INF, 0.0, -3.0, 0.0, -INF, -INF], [INF, 1.0, 100.0, 10.0, -1.0, INF],
        [(-INF, 2.0, {3: -1.0, 4: 2.0, 5: -1.0}), (3.0, INF, {4: -1e-08}),
         (2.5, INF, {0: 1e-08, 1: 5.0, 4: -3.0, 5: -2e-08}), (-INF, 15.0, {0: -1.0, 2: -1.0, 4: 3.0}),
         (-INF, -2.5, {0: -1.0, 1: -1.0, 5: 3e-08})],
        [1, 1, 0, 1, 1, 1]),
}


@pytest.mark.parametrize("presolve", ["auto", "false"])
@pytest.mark.parametrize("name", sorted(UNBOUNDED))
def test_rounded_integer_rows_keep_an_unbounded_model_unbounded(name, presolve):
    cost, lower, upper, rows, integer = UNBOUNDED[name]
    s = make_solver(cost, lower, upper, rows, integer, presolve=presolve)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kUnbounded
