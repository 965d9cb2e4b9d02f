"""The reduced cost of a column without entries is its cost.

Presolve removes an empty column at a bound. A cost within the dual
tolerance that pushes the column towards an infinite bound is taken as zero
to choose the bound, but the column's reduced cost after postsolve is still
its cost: an interior point without crossover (no clean-up solve) reported
0 for a column with cost 1e-7 and no lower bound, so its dual looked
feasible on an LP that is unbounded along that column. Every answer here is
judged on the user's LP: an Unbounded one (each LP here is unbounded along
the empty column) by its ray, an Optimal one by its duals, which meet c - A'y
exactly for the empty column and carry the sign its bound asks for within
the tolerance."""
import math

import pytest

from palvex.zelkor_engine import tarvos

from conftest import lp_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
TOL = 1e-7

OPTION_SETS = {
    "ipm/nocrossover": {"solver": "ipm", "run_crossover": "false"},
    "ipm": {"solver": "ipm"},
    "simplex": {"solver": "simplex"},
}

# (cost of the empty column, its lower and upper bound, sense): a cost that
# pushes it to its infinite bound by no more than the dual tolerance.
CASES = {
    "min, cost at the tolerance, no lower bound": (1e-7, -INF, -0.002, 1),
    "min, cost below the tolerance, no lower bound": (3e-8, -INF, 5.0, 1),
    "min, negative cost at the tolerance, no upper bound": (-1e-7, 0.002, INF, 1),
    "max, cost at the tolerance, no upper bound": (1e-7, -4.0, INF, -1),
    "free, cost below the tolerance": (-6e-8, -INF, INF, 1),
}


def model(c, lower, upper, sense):
    # columns 0, 1 meet one row; column 2 has no entries
    # (columns 0, 1 bounded in either sense)
    return {"cost": [sense * 1.0, sense * 2.0, c], "lower": [0.0, 0.0, lower], "upper": [INF, INF, upper],
            "rows": [(1.0, INF, {0: 1.0, 1: 1.0}), (-INF, 3.0, {0: 2.0, 1: -1.0})],
            "sense": sense, "offset": 0.0, "integer": [0, 0, 0]}


@pytest.mark.parametrize("presolve", ["true", "false"])
@pytest.mark.parametrize("way", sorted(OPTION_SETS))
@pytest.mark.parametrize("case", sorted(CASES))
def test_empty_column_reduced_cost_is_its_cost(case, way, presolve):
    c, lower, upper, sense = CASES[case]
    m = model(c, lower, upper, sense)
    s = lp_solver(m, dict(OPTION_SETS[way], presolve=presolve, time_limit=20.0))
    s.run()
    # the column gains at most the tolerance per unit along its infinite
    # bound: unbounded (exactly so, along the column), or optimal within the
    # tolerances at its finite bound (or 0)
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kUnbounded)
    if status == MS.kUnbounded:
        _, has_ray, ray = s.getPrimalRay()
        if has_ray:
            assert ray[0] == ray[1] == 0 and ray[2] * c * sense < 0
        return
    sol = s.getSolution()
    assert sol.dual_valid
    x, z = list(sol.col_value), list(sol.col_dual)
    assert z[2] == c
    at = lower if math.isfinite(lower) and (c * sense > 0 or not math.isfinite(upper)) else upper
    assert x[2] == (at if math.isfinite(at) else 0.0)
    # the objective counts the column's cost
    obj = s.getInfo().objective_function_value
    assert obj == pytest.approx(sum(ci * xi for ci, xi in zip(m["cost"], x)), rel=1e-12, abs=1e-15)
    info = s.getInfo()
    assert info.num_dual_infeasibilities == 0 and info.max_dual_infeasibility <= TOL
