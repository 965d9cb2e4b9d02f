"""MIP presolve: a continuous column taken as implicitly integer through an
equation whose other coefficients are integral only within
small_matrix_value.

In 1.5e-9 x1 + 2 x3 + 2e-9 x4 = -14 (x1 binary, x4 a free integer) the scaled
coefficients 7.5e-10 and 1e-9 of x1 and x4 passed as integers (zero within
1e-9), so x3 = -7 - 7.5e-10 x1 - 1e-9 x4 was marked implicitly integer and
its bound 0.5 from the other row rounded to 1. But x4 is near -7.5e9 at the
optimum, where 1e-9 x4 is -7.5: the optimum 22500000010 (exact decision,
x3 = 0.50000000025) was cut off and 24000000010 reported (route_mip_tiny
seed 3395 case 250). A coefficient rounded away must keep the row within
the tolerance over its column's bounds.

Optima are checked against the exact decision (bench/fuzz/exact_mip.py), the
point against every row, bound and integrality.
"""
import math

import pytest

from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima


INF = math.inf

# cost, lower, upper, rows (lower, upper, {column: value}), integer
CASES = {
    "fuzz_tiny_3395_250": (
        [2.0, -2.0, -3.0, 0.0, -3.0], [0.0, 0.0, -INF, 0.0, -INF], [1.0, 1.0, -3.0, 10000.0, INF],
        [(4.5, 7.5, {1: -1.0, 2: -3.0, 3: -1.0}), (-14.0, -14.0, {1: 1.5e-09, 3: 2.0, 4: 2e-09})],
        [1, 1, 1, 0, 1]),
}


@pytest.fixture(scope="module")
def exact_optima():
    return exact_mip_optima(CASES)


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_optimum_is_the_exact_one(name, presolve, exact_optima):
    # no worse than the exact optimum; a point within the tolerance may be better (x4 off by
    # 50 moves the row by 1e-7 only)
    check_exact_mip_optimum(CASES[name], presolve, exact_optima[name])
