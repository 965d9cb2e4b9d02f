"""Duals of an LP solved again from the basis and factorisation an earlier
solve left: the dual simplex updates them over the kept factorisation, which
on entries of 1e5 beside 1e-3 no longer holds them to c - A'y (a fixed column
with entries of 1e5 got a reduced cost 7.7e-4 off, its sign passing every
check). The duals returned must be the reduced costs of the row duals returned,
as for a solve from scratch."""
import math

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf
MS = T.TarvosModelStatus

# columns: cost, lower, upper; rows: [lower, upper, {column: value}]
MODEL = {
    "cost": [-3.0, -2.0, 4.0, 1.0, -3.0, -2.0, 0.0],
    "lower": [-INF, 0.0, 0.0, -INF, -INF, 0.0, 0.0],
    "upper": [1.25, INF, INF, INF, INF, 0.0, INF],
    "rows": [[7.0, INF, {1: -1.0, 3: 4.79, 5: -7.03}],
             [-6.0, 4.0, {1: 6.95, 2: 1.0, 5: -1e5, 6: -3.0}],
             [-2.099, 2.901, {0: -2.63, 1: -4.0, 3: -7 / 3, 4: -0.92, 6: -0.001}],
             [-2.088, -2.088, {1: 4.0, 2: -8.21, 6: -3.09}],
             [1.0, INF, {0: -3.0, 1: -1e5, 2: 1.61, 3: 7 / 3, 4: 5.35, 5: 1e5}],
             [-INF, 5.0, {1: -1e5, 2: 5.0, 3: 0.001, 4: 4.0}],
             [8.0, 18.0, {1: 3.0, 2: 3.62, 4: 3.0}]],
    "sense": -1,
}


def new_solver(model):
    return lp_solver(model)


def worst_dual_residual(model, solution):
    """The largest |c_j - (A'y)_j - z_j| over the columns, relative to the magnitude of its terms."""
    worst = 0.0
    for j, c in enumerate(model["cost"]):
        terms = [a * solution.row_dual[i] for i, (_, _, co) in enumerate(model["rows"]) for k, a in co.items()
                 if k == j]
        miss = math.fsum([c, -solution.col_dual[j]] + [-t for t in terms])
        worst = max(worst, abs(miss) / (1 + abs(c) + sum(abs(t) for t in terms)))
    return worst


def flipped(model):
    return dict(model, sense=-model["sense"])


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}], ids=["default", "no-presolve"])
def test_duals_after_a_warm_solve_are_the_reduced_costs_of_the_row_duals(options):
    s = new_solver(MODEL)
    for k, v in options.items():
        s.setOptionValue(k, v)
    assert s.run() == T.TarvosStatus.kOk and s.getModelStatus() == MS.kOptimal
    assert worst_dual_residual(MODEL, s.getSolution()) < 1e-9
    # the same rows and bounds minimised: solved from the kept basis
    assert s.changeObjectiveSense(T.ObjSense.kMinimize) == T.TarvosStatus.kOk
    assert s.run() == T.TarvosStatus.kOk and s.getModelStatus() == MS.kOptimal
    warm = s.getSolution()
    assert warm.dual_valid
    assert worst_dual_residual(flipped(MODEL), warm) < 1e-9
    # and the optimum is the one a solve from scratch reaches
    cold = new_solver(flipped(MODEL))
    assert cold.run() == T.TarvosStatus.kOk and cold.getModelStatus() == MS.kOptimal
    assert s.getInfo().objective_function_value == pytest.approx(cold.getInfo().objective_function_value,
                                                                 rel=1e-9)
