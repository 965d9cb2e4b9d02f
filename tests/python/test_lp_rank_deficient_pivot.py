"""A simplex solve that meets a rank-deficient basis goes on to the answer.

The LP below (route modify, seed 3423, case 792, after its six steps) has the
optimum -8567999753005.86 (glpsol --exact; x2 near 4.3e12). Solved with
presolve it reaches that optimum. Without presolve both the dual and the primal
simplex make a basis change whose pivot is tiny beside its column (x2 enters);
the refactorisation one update later meets a pivot of 7.5e-11, under the
factorisation's pivot tolerance 1e-10, and calls the basis rank deficient by 1.
Going back to the basis before that update cannot help (it would lead to the
same change), so the basis is factorised again with a smaller tolerance: the
solve goes on to the optimum instead of ending with kSolveError."""
import math

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf

MODEL = {
    "cost": [4.0, -1.0, -2.0, -2.0, -3.0, 0.0, 1.0, 0.0],
    "lower": [3.0, -INF, -INF, -4.0, 0.0, 0.0, -INF, -1.0], "upper": [INF, 2.0, INF, -1.0, INF, INF, INF, 0.5],
    "rows": [[3.0, INF, {0: 5.5, 2: -0.001, 3: -5.0, 4: 9.0, 6: -5.0}],
             [-6.0, INF, {0: -0.001, 1: 1.0, 2: 9.0, 3: 5.01, 4: 6.0, 5: -0.001, 6: 8.24}],
             [-5.0, INF, {0: 2.3333333333333335, 4: -6.0}],
             [-INF, 3.0, {1: 100000.0, 3: 5.0, 6: -2.3333333333333335}],
             [-INF, -1.0, {0: 9.05, 1: -0.001, 2: -0.001, 4: 1.68, 5: 0.001, 6: -5.0}]],
    "sense": 1, "offset": 0.0,
}
OPTIMUM = -8567999753005.86      # glpsol --exact


@pytest.mark.parametrize("options", [
    pytest.param({}, id="presolve"),
    pytest.param({"presolve": "false"}, id="dual-no-presolve"),
    pytest.param({"presolve": "false", "simplex_strategy": 4}, id="primal-no-presolve"),
])
def test_the_optimum_is_reached(options):
    s = lp_solver(MODEL, options)
    s.run()
    assert s.getModelStatus() == T.TarvosModelStatus.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(OPTIMUM, rel=1e-9)
    x = list(s.getSolution().col_value)
    assert lp_point_breaks(MODEL, x) is None
    assert math.fsum(c * v for c, v in zip(MODEL["cost"], x)) == pytest.approx(OPTIMUM, rel=1e-9)
