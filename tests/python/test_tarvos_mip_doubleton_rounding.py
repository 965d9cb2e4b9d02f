"""MIP presolve: the kept column of a doubleton equation whose coefficient is
far larger than the eliminated column's.

-1e-8 x0 - x1 = 3 with x0 <= -1 eliminates x0 = -3e8 - 1e8 x1 and gives x1 the
bound x1 >= -2.99999999. Rounded to an integer with the tolerance 1e-6 in x1's
units it became x1 >= -3, and x1 = -3 puts x0 at 0, 1 above its bound: the
presolved model was solved with that point, which the final check refused
("Solve error"; cbc and glpsol: infeasible). x0 moves by 1e8 per unit of x1,
so x1's bound is rounded with 1e-6 / 1e8: x1 >= -2, and the other rows leave
no point. The same holds for a continuous eliminated column (x = 3 - 1e-8 y
with y <= -1: x >= 3.00000001 is x >= 4).

Every model here has no point (exact decision, bench/fuzz/exact_mip.py); the
MIP with presolve answers Infeasible, and without presolve it answers
Infeasible or a point within 1e-6 of every row and bound.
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
    # route_mip_tiny seed 3385 case 471 (its entry -1e-12 dropped as the solver does)
    "integer_pair_small_eliminated": (
        [-2.0, -3.0, 2.0], [-INF, -INF, 0.0], [-1.0, INF, INF],
        [(3.0, 3.0, {0: -1e-08, 1: -1.0}), (7.0, 7.0, {2: 1.0}),
         (4.499999999999999e-08, 4.499999999999999e-08, {0: 3e-08, 1: -5e-09}),
         (-INF, 8.999999999999999e-08, {0: -5e-09, 1: 3e-08, 2: -1e-08})],
        [1, 1, 1], -1),
    # route_mip_tiny seed 3386 case 373: x1 = -1.5e9 x0 with 1 <= x1 <= 4 leaves no integer x0
    "integer_pair_no_kept_value": (
        [-2.0, 0.0], [-INF, 0.0], [1.0, 4.0],
        [(2.0, INF, {1: 5.0}), (-INF, 3.0000000000000004e-08, {0: 1e-08, 1: -2e-08}),
         (0.0, 0.0, {0: 3.0, 1: 2e-09})],
        [1, 1], 1),
    # x = 3 - 1e-8 y with -50 <= y <= -1: 3 < x < 4
    "continuous_eliminated": ([0.0, 1.0], [-INF, -50.0], [INF, -1.0], [(3.0, 3.0, {0: 1.0, 1: 1e-8})],
                              [1, 0], 1),
    # the same beside x + z <= 4: x's bounds 4 and 3 crossed, and the forcing row set x = 4, y = -1e8
    "continuous_eliminated_crossed": ([0.0, 1.0, 1.0], [-INF, -50.0, 0.0], [INF, -1.0, 3.0],
                                      [(3.0, 3.0, {0: 1.0, 1: 1e-8}), (-INF, 4.0, {0: 1.0, 2: 1.0})],
                                      [1, 0, 1], 1),
}


def exact(name):
    cost, lower, upper, rows, integer, sense = CASES[name]
    return exact_mip_answer([sense * c for c in cost], lower, upper, rows, integer)


@pytest.mark.parametrize("name", sorted(CASES))
def test_no_point_exactly(name):
    assert exact(name).status == "infeasible"


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_answer_is_infeasible_or_a_point_of_the_model(name, presolve):
    cost, lower, upper, rows, integer, sense = CASES[name]
    s = make_solver(cost, lower, upper, rows, integer, sense=sense, presolve=presolve)
    s.run()
    got = s.getModelStatus()
    if presolve == "true":
        assert got == MS.kInfeasible
    else:
        assert got in (MS.kInfeasible, MS.kOptimal)
    if got == MS.kOptimal:
        x = list(s.getSolution().col_value)
        assert violation(lower, upper, rows, integer, x) <= 1e-6
