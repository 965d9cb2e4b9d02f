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

Optima are checked against the exact decision (bench/fuzz/exact_mip.py,
cbc agrees), the point against every row, bound and integrality.
"""
import math

import pytest

from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima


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
