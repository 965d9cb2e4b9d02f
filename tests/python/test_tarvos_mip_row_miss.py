"""MIP presolve and rows whose sides are missed by more than the feasibility
tolerance once the columns' terms are moved into them.

Removing 1000 <= x0 <= 1000 and 0 <= x1 <= 0 from x0 + x1 >= 1000.0001 leaves
the empty row 0 >= 1e-4. Presolve took the tolerance relative to the terms
moved into the row (1e-6 x 1000) as the bound on rounding noise, dropped the
row and reported the point x = (1000, 0), 1e-4 off the row, which the final
check refused: "Solve error" for a model that has no point (exactly, and
within 1e-6 too). The MIP holds a row to 1e-6 in its own units, so only a
miss within that (or within the rounding noise of the terms) lets a row go.

The answers are judged against the exact decision (bench/fuzz/exact_mip.py)
and, for the one within the tolerance, the point against every row and bound.
"""
import math

import pytest

from palvex.zelkor_engine import tarvos
from conftest import exact_mip_answer
from test_tarvos_wrong_answers import make_solver, violation


INF = math.inf
MS = tarvos.TarvosModelStatus

# cost, lower, upper, rows (lower, upper, {column: value}), integer, expected status
CASES = {
    # 0 >= 1e-4 left after both fixed columns go
    "emptied_row_missed": ([0.0, 0.0], [1000.0, 0.0], [1000.0, 0.0], [(1000.0001, INF, {0: 1.0, 1: 1.0})],
                           [1, 1], "infeasible"),
    # a miss of 2e-6 beside a term of 1e5 (tol relative to the terms: 0.1)
    "emptied_row_missed_large_term": ([0.0, 1.0], [1e5, 0.0], [1e5, 0.0],
                                      [(-INF, 99999.999998, {0: 1.0, 1: -1.0})], [1, 1], "infeasible"),
    # the same through a continuous column fixed beside an integer one
    "emptied_row_missed_mixed": ([1.0, 0.0, 0.0], [-3.0, 250.0, 2.0], [4.0, 250.0, 2.0],
                                 [(-INF, 1251.998046875 - 5e-5, {1: 5.0, 2: 1.0 - 1.0 / 1024}),
                                  (-2.0, 7.0, {0: 1.0, 2: 1.0})], [1, 0, 1], "infeasible"),
    # the LP with the same row, for comparison: no point either
    "emptied_row_missed_lp": ([0.0, 0.0], [1000.0, 0.0], [1000.0, 0.0], [(1000.0001, INF, {0: 1.0, 1: 1.0})],
                              [0, 0], "infeasible"),
}

# A miss within the tolerance is no proof: the MIP answers with a point that
# meets the row within 1e-6 (there is none exactly).
WITHIN = {
    "emptied_row_within_tolerance": ([0.0, 0.0], [1000.0, 0.0], [1000.0, 0.0],
                                     [(1000.0000005, INF, {0: 1.0, 1: 1.0})], [1, 1]),
}


def exact(cost, lower, upper, rows, integer):
    return exact_mip_answer(cost, lower, upper, rows, integer)


@pytest.mark.parametrize("presolve", ["on", "off"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_missed_row_is_infeasible(name, presolve):
    cost, lower, upper, rows, integer, want = CASES[name]
    assert exact(cost, lower, upper, rows, integer).status == want
    s = make_solver(cost, lower, upper, rows, integer, presolve={"on": "true", "off": "false"}[presolve])
    s.run()
    assert s.getModelStatus() == MS.kInfeasible


@pytest.mark.parametrize("name", sorted(WITHIN))
def test_miss_within_the_tolerance_keeps_the_point(name):
    cost, lower, upper, rows, integer = WITHIN[name]
    assert exact(cost, lower, upper, rows, integer).status == "infeasible"
    s = make_solver(cost, lower, upper, rows, integer)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert violation(lower, upper, rows, integer, x) <= 1e-6
