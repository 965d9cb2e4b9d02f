"""A MIP whose feasibility pump perturbs an integer column to its infinite
global bound: the point rounded towards it has that column at -inf. Fixed
there, the column kept its whole range in the completion LP (a bound of -inf
on both sides is refused), and the completion's fractional LP point was
offered as a solution; at the time limit the run then handed out a point with
an integer column 0.19 from an integer and an objective above the optimum.

Without presolve no feasible point is found in the time given (the LP keeps
x2 at its bound 5, where no integer point exists, and the search dives along
an unbounded ray of x0 and x3); cbc and glpsol find 16131.498 at x2 = 3. The
run must then hand out no point, or one that meets the model.
"""
import math

import pytest

from palvex.zelkor_engine import tarvos

from conftest import lp_solver

INF = math.inf
MS = tarvos.TarvosModelStatus

# cost, lower, upper, rows (lower, upper, {column: value}), integer, sense, offset
CASES = {
    "pump_to_infinite_bound": (
        [-1.0, -5.0, 4.0, 3.0, -0.001, 0.001, 2.0, -100000.0],
        [-INF, -2.0, -3.0, -INF, 0.0, -2.0, 0.0, 0.0], [INF, 1.0, 5.0, 0.0, 3.0, -2.0, INF, 2.0],
        [(-70000.0, -70000.0, {1: 9.0, 2: 0.001, 6: 1.0, 7: -100000.0}),
         (6.0, 6.0, {0: 6.0, 1: 4.0, 2: -2.3333333333333335, 3: -0.001, 5: -4.0, 6: -2.0, 7: -1.6})],
        [1, 1, 1, 1, 1, 0, 0, 1], -1, -2.5),
}


def solver(name, **options):
    cost, lower, upper, rows, integer, sense, offset = CASES[name]
    return lp_solver({"cost": cost, "lower": lower, "upper": upper, "rows": rows, "integer": integer,
                      "sense": sense, "offset": offset}, options)


def breaks(name, x, tol=1e-6):
    cost, lower, upper, rows, integer, _, _ = CASES[name]
    for j, v in enumerate(x):
        if not lower[j] - tol <= v <= upper[j] + tol:
            return "column %d = %r" % (j, v)
        if integer[j] and abs(v - round(v)) > tol:
            return "integer column %d = %r" % (j, v)
    for i, (lo, up, co) in enumerate(rows):
        act = math.fsum(a * x[j] for j, a in co.items())
        if not lo - tol <= act <= up + tol:
            return "row %d: activity %r" % (i, act)
    return None


@pytest.mark.parametrize("name", sorted(CASES))
def test_a_point_handed_out_at_the_time_limit_meets_the_model(name):
    s = solver(name, presolve="false", time_limit=1.0)
    s.run()
    assert s.getModelStatus() in (MS.kTimeLimit, MS.kOptimal)
    sol = s.getSolution()
    if s.getModelStatus() == MS.kOptimal or sol.value_valid:
        assert s.getInfo().primal_solution_status == 2
        assert breaks(name, list(sol.col_value)) is None
    else:
        assert s.getInfo().primal_solution_status == 0
