"""MIP cuts: a tiny coefficient on a column of huge range is no negligible
term.

In -4 x0 + 3 x1 - 75000 x2 = -0.001 (x0, x1 integer, x2 in [0, 2]) presolve
scales x2 by 7.5e7 into [0, 1.5e8] and marks it implicitly integer. The
tableau rows that combine this row with earlier cuts cancel x2 only up to a
residual of about 4e-16; dropping it as below small_matrix_value moved the
base row by 6e-8 at x2 = 1.5e8, the cut from it (scaled up by 1024 in
normalisation) cut off the optimum (4, 50005, 149999001) by 3e-5, and a
conflict cut learnt from the then infeasible LP removed it for good:
-5.99992004 was reported for the optimum -5.99996004 (route_mip_scaled
seed 3740 case 58). A term is left out of a row only when it moves the row
by at most small_matrix_value over its column's bounds; otherwise its bound
goes into the right-hand side.

Optima are checked against the exact decision (bench/fuzz/exact_mip.py), the
point against every row, bound and integrality.
"""
import math

import pytest

from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima


INF = math.inf

# cost, lower, upper, rows (lower, upper, {column: value}), integer
CASES = {
    "fuzz_scaled_3740_58": (
        [0.0, 0.0, -3.0], [0.0, -2.0, 0.0], [5.0, INF, 2.0],
        [(-0.001, -0.001, {0: -4.0, 1: 3.0, 2: -75000.0})],
        [1, 1, 0]),
}


@pytest.fixture(scope="module")
def exact_optima():
    return exact_mip_optima(CASES)


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_optimum_is_the_exact_one(name, presolve, exact_optima):
    # not worse than the exact optimum (a point within the tolerance may be a little better)
    check_exact_mip_optimum(CASES[name], presolve, exact_optima[name], better_by=1e-6)
