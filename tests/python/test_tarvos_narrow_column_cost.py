"""Presolve's fixed-column rule and the cost of a narrow column.

A column whose bounds lie within the tolerance was fixed at its lower bound
whatever its cost. Through a doubleton equation with a tiny coefficient the
kept column takes the eliminated column's cost times 1 / coefficient: in
route_mip_tiny seed 706 case 560, x1 - 5e-9 x2 = -1 eliminates x2 = 2e8 (x1 + 1),
x1 is left in [-1, -1 + 2.5e-8] with cost 6e8 (maximising), and fixing it at
-1 put x2 at 0: the MIP answered Optimal 6 where x = (3, -1 + 2.5e-8, 5) meets
every row exactly at 19. A narrow column given by the user with a large cost
went the same way. The answer must now be at least the exact optimum (less
the gap) at a point within 1e-6 of every row and bound.
"""
import math

import pytest

from palvex.zelkor_engine import tarvos
from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver, violation

INF = math.inf
MS = tarvos.TarvosModelStatus

# cost, lower, upper, rows (lower, upper, {column: value}), integer, sense
CASES = {
    "doubleton_tiny_coefficient": (
        [1.0, -1.0, 3.0], [0.0, -1.0, -3.0], [INF, 100.0, 5.0],
        [(-1.0, -1.0, {1: 1.0, 2: -5e-09}), (-6.000000000000001e-08, INF, {0: -2e-08})],
        [1, 0, 0], -1),
    # x in [0, 5e-8] with cost -1e8: fixing x at 0 gives up 5
    "narrow_user_column": (
        [-1e8, 1.0], [0.0, 0.0], [5e-8, INF], [(0.0, INF, {0: 1.0, 1: 1.0})], [0, 1], 1),
}


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_narrow_column_is_not_fixed_against_its_cost(name, presolve):
    cost, lower, upper, rows, integer, sense = CASES[name]
    exact = exact_mip_answer([sense * c for c in cost], lower, upper, rows, integer)
    assert exact.status == "optimal"
    best = sense * float(exact.value)
    s = make_solver(cost, lower, upper, rows, integer, sense=sense, presolve=presolve)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
    got = s.getInfo().objective_function_value
    assert sense * (best - got) >= -1e-4 * max(1.0, abs(best)), (got, best)
