"""MIP cuts: a column whose bound range is huge is not complemented or
covered in a cut.

In the model below x1 runs over [1, 1e15]. The LP of a node gave the
infeasibility proof 1.0000000000000002 x1' + 5.0681818 x5 <= 25.3844530
(x1' = x1 - 1, x5 in [0, 6]), which (0, 5) satisfies. Turning it into a
conflict cut multiplied the coefficient by the range 4e15: once in the cover
load (the lifted mixed-integer cover), once in the complementation of the
rounding cut. Either product, rounded to a double near 5e14, moved the
right-hand side by up to 0.03, and the cut read x1' + 5 x5 <= 24.98 (cover)
or x1' + 5 x5 <= 24 (rounding); clique extraction then fixed x5 <= 4 and
the search answered Infeasible (route_mip_scaled edge, warm, seed 9602
case 282). Such a column now counts as unbounded in the cut.

The same rounding made the LP cut -2.35546875 x0 - 2.208984375 x1
- 0.7431640625 x2 <= 19.6376953125 of the second model (x2 in [-1e15, 0]),
which the feasible point (1005947633, -3, -3188364920, ...) violates by
2^-10; without presolve the search then answered Infeasible (route_mip_scaled
edge, seed 9601 case 309). Its optimum -7153001557.375 is cbc's; the exact
decision does not settle it in time.

Optima are checked against the exact decision (bench/fuzz/exact_mip.py,
cbc agrees), the point against every row, bound and integrality.
"""
import math

import pytest

from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima, make_solver, violation
from palvex.zelkor_engine import tarvos


INF = math.inf

# cost, lower, upper, rows (lower, upper, {column: value}), integer
CASES = {
    "fuzz_scaled_edge_9602_282": (
        [-1.0, -1e6, 4.0, 0.0, -1e6],
        [1.0, 1.0, 0.0, 0.0, 0.0],
        [999999999999999.0, INF, 2251799813685247.0, 2.0, 6.0],
        [(26.0, 26.0, {0: -1.0, 1: 18.0, 2: -8.0, 3: 4.0, 4: 3.0}),
         (43.0, 43.0, {1: -11.0, 2: 7.0, 3: -3.0, 4: 10.0}),
         (-2.0, -2.0, {0: -5.0, 1: 2.0, 2: 6.0, 4: 1.0})],
        [1, 1, 1, 1, 1]),
}


@pytest.fixture(scope="module")
def exact_optima():
    return exact_mip_optima(CASES)


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_optimum_is_the_exact_one(name, presolve, exact_optima):
    check_exact_mip_optimum(CASES[name], presolve, exact_optima[name], better_by=1e-6)


# optimum from cbc
HUGE_RANGE_ROW_CUT = (
    [2.0, 0.0, 2.0, -1.0, 0.5, -3.0],
    [-INF, -3.7, -1e15, -INF, -INF, 0.0],
    [INF, -0.9999999000000002, 0.0, INF, INF, 1e9],
    [(-81.0, -81.0, {0: 5.0, 1: 3.0, 2: 1.0, 3: -7.0}),
     (21.25, 21.25, {0: -2.0, 1: 1.5, 2: -0.25, 3: 5.0, 4: 2.0, 5: -2.0}),
     (-22.0, -22.0, {0: 3.0, 1: 3.0, 2: 2.0, 3: -0.25, 4: 1.5, 5: 2.0}),
     (-14.625, -14.625, {0: 3.0, 1: 3.0, 2: 0.5, 3: 2.0, 4: -1.0, 5: -1.0})],
    [1, 1, 1, 1, 1, 0])
HUGE_RANGE_ROW_CUT_OPTIMUM = -7153001557.375


@pytest.mark.parametrize("presolve", ["true", "false"])
def test_row_cut_over_a_huge_range_keeps_the_optimum(presolve):
    cost, lower, upper, rows, integer = HUGE_RANGE_ROW_CUT
    s = make_solver(cost, lower, upper, rows, integer, presolve=presolve, mip_rel_gap=0.0)
    s.run()
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
    assert s.getInfo().objective_function_value == pytest.approx(HUGE_RANGE_ROW_CUT_OPTIMUM, rel=1e-12)
