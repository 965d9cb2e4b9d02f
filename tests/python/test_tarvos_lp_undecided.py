"""Small badly scaled LPs that the engine left undecided (Unknown) or answered
with the wrong verdict where the exact answer is plain: each is solved under the
option sets that reach presolve, scaling, the interior point method and the
primal simplex, and the verdict (and an optimum with its point) is checked
against glpsol's exact rational simplex (the table)."""
import math

import pytest

from palvex.zelkor_engine import tarvos as T

from conftest import lp_point_breaks, lp_solver
from test_tarvos_lp_scaled_models import OPTION_SETS

INF = math.inf
MS = T.TarvosModelStatus

# Row 3 is row 2 times 1e4 with its side 2e-3 lower, so the scaled solve may
# meet row 2 only to 2e-7 (row 3 holds it there) while it finds the primal ray
# of x1 and x4. Unscaled, that point misses row 2 beyond the tolerance and is
# no part of a proof; the second solve, on the unscaled LP, reaches a point
# that meets every row and then refuses the ray's pivot of 1.2e-7 (an exact
# zero of the tableau row). The ray, checked over the unscaled columns, and
# the second solve's feasible point prove the LP unbounded.
NEARLY_PARALLEL_ROWS = {
    "cost": [0.001, -3.0, -1.0, 1 / 3, -1.0, 10 / 7],
    "lower": [-INF, -INF, -100000.0, 0.0, -INF, -INF], "upper": [10000.0, INF, INF, 0.0, -0.002, 2.0],
    "rows": [[-0.001, INF, {0: 75000.0, 2: -100000.0, 3: 5.0, 4: -2 / 7, 5: -0.002}],
             [-20000.0, -20000.0, {0: -100000.0, 5: -100000.0}],
             [1.0, 1.0, {0: 10 / 7, 1: 100000.0, 2: 0.5, 3: -75000.0, 4: 100000.0, 5: -1.0}],
             [9999.998, INF, {0: 14285.714285714286, 1: 1e9, 2: 5000.0, 3: -7.5e8, 4: 1e9, 5: -10000.0}],
             [1.0, INF, {2: 7 / 3}]],
    "sense": 1,
}

# Row 4 fixes x1 = -1e-5; rows 2 and 3 (row 3 is row 2 times -1.25e-6, its
# x1 entry one unit in the last place larger) then hold x0 at 2.33e-5 from
# both sides, with 5e-22 to spare (the exact optimum 2.5e-21, in rationals of
# the binary values). At x0's bound 0, row 3 keeps a room of only 1.17e-10,
# within the tolerance, and presolve took it as a forcing row: x0 fixed at 0,
# and row 2 infeasible by 9.3e-5. Its room lets x0 move by 2.3e-5, beyond the
# tolerance: x0 is not forced.
TINY_PARALLEL_ROWS = {
    "cost": [1.0, 7 / 3], "lower": [0.0, -0.001], "upper": [100000.0, 0.0],
    "rows": [[0.0, INF, {0: 1.0}], [-0.003, INF, {0: -0.002, 1: -0.004666666666666667}],
             [-INF, 0.0, {0: -4.0, 1: -9.333333333333334}], [-INF, 0.0, {0: 5e-06, 1: 1.166666666666667e-05}],
             [1.0, 1.0, {1: -100000.0}]],
    "sense": -1,
}

# id, model, exact status, exact objective (glpsol --exact, and a rational
# simplex over the binary values)
CASES = [
    ("nearly-parallel-rows", NEARLY_PARALLEL_ROWS, MS.kUnbounded, None),
    ("tiny-parallel-rows", TINY_PARALLEL_ROWS, MS.kOptimal, 0.0),
]


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
@pytest.mark.parametrize("model, status, objective", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_lp_gets_the_exact_verdict(model, status, objective, options):
    s = lp_solver(model, options)
    s.run()
    assert s.getModelStatus() == status
    if status == MS.kOptimal:
        assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-6, abs=1e-9)
        assert lp_point_breaks(model, list(s.getSolution().col_value)) is None


# Row 3 is row 0 times 7/3 (an equation beside a range). Unscaled, the primal
# simplex met a pivot of 2.4e-7 after two updates, refactorised, and found
# the tableau row of the fresh factorisation an exact zero there; its refined
# row made that a tiny nonzero, still far from the pivot, which was then taken
# and left a singular basis: a solve error. Whether the LP is unbounded
# (glpsol --exact) or bounded with its optimum at |x| of 3.6e19 (a rational
# simplex over the binary values), an error is no answer.
PARALLEL_EQUATION_AND_RANGE = {
    "cost": [0.0, 1.0, -3.0, 1.0, 10000.0, 0.0, 0.5],
    "lower": [0.001, 0.0, -INF, -10000.0, -10000.0, -100000.0, -INF],
    "upper": [INF, 0.001, INF, -9997.666666666666, -9997.666666666666, INF, INF],
    "rows": [[0.0, 1000.0, {0: 10 / 7, 2: -100000.0, 3: 0.001, 5: 75000.0}],
             [-INF, -0.004, {0: -3.0, 1: 5 / 3, 5: 1 / 3, 6: -100000.0}],
             [-INF, -0.007, {0: 5 / 3, 1: -75000.0, 2: 5.0, 3: 0.0025, 4: -1.0, 5: -0.001, 6: -100000.0}],
             [0.0, 0.0, {0: 10 / 3, 2: -233333.33333333334, 3: 0.0023333333333333335, 5: 175000.0}]],
    "sense": 1,
}

NO_ERROR_CASES = [("parallel-equation-and-range", PARALLEL_EQUATION_AND_RANGE)]


@pytest.mark.parametrize("options", [o for _, o in OPTION_SETS], ids=[n for n, _ in OPTION_SETS])
@pytest.mark.parametrize("model", [c[1] for c in NO_ERROR_CASES], ids=[c[0] for c in NO_ERROR_CASES])
def test_lp_solve_ends_without_error(model, options):
    s = lp_solver(model, options)
    assert s.run() != T.TarvosStatus.kError
    assert s.getModelStatus() in (MS.kUnbounded, MS.kUnknown)
