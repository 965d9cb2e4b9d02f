"""The power-of-two row scaling of the MIP (run with presolve on and off) and
entries that scaling down would take to the size that counts as zero.

In -3 x1 + 2e-9 x2 + 3 x5 >= 0 the largest continuous entry 3 makes the row
scale 1/4 (negated: no upper side), which turned 2e-9 into 5e-10, below
small_matrix_value (1e-9), and the entry was dropped. x2 is unbounded and
its optimal value is about 1e9, so the dropped term was worth 2: the MIP
solved a different model and reported 1200000003 as optimal where the
optimum is 1000000005.67 (exact decision); the LP relaxation alone was
right. A row is now scaled down no further than its smallest entry allows.

Optima are checked against the exact decision (bench/fuzz/exact_mip.py), and
the point against every row, bound and integrality.
"""
import math

import pytest

from test_tarvos_wrong_answers import check_exact_mip_optimum, exact_mip_optima


INF = math.inf

# cost, lower, upper, rows (lower, upper, {column: value}), integer
CASES = {
    "tiny_entry_of_a_large_column": (
        [3.0, 1.0, -3.0, -1.0], [0.0, -INF, -INF, 0.0], [4.0, INF, -1.0, 5.0],
        [(0.0, INF, {0: -3.0, 1: 2e-09, 3: 3.0}), (-INF, -4.0, {0: -2.0, 1: -5e-09, 2: -2.0, 3: 3.0})],
        [1, 0, 1, 0]),
    # route_mip_tiny seed 3386 case 267 (its entry -1e-12 dropped as the solver does)
    "fuzz_tiny_3386_267": (
        [-1.0, 3.0, 1.0, -1.0, -3.0, -1.0], [0.0, 0.0, -INF, 0.0, -INF, 0.0],
        [1.0, 4.0, INF, 1000000.0, -1.0, 5.0],
        [(0.0, INF, {1: -3.0, 2: 2e-09, 5: 3.0}),
         (2e-08, INF, {0: -1e-08, 1: 2e-09, 2: 2e-09, 3: -5e-09, 5: -5e-09}),
         (-INF, -4.0, {1: -2.0, 2: -5e-09, 4: -2.0, 5: 3.0})],
        [0, 1, 0, 0, 1, 0]),
}


@pytest.fixture(scope="module")
def exact_optima():
    return exact_mip_optima(CASES)


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_optimum_is_the_exact_one(name, presolve, exact_optima):
    check_exact_mip_optimum(CASES[name], presolve, exact_optima[name], rel=1e-8)
