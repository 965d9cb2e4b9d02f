"""LPs whose feasible points lie only near 1e15: the free column x1 lowers
the objective without bound and loosens every row it meets, so the LP is
unbounded exactly when the rows without x1 have a point. The simplex sees only
rounding there (clp and cbc call the first one infeasible; glpsol's exact
simplex finds it unbounded), and used to leave it undecided; the rows without
x1 are a well-scaled question that decides it."""
import math
import shutil
import subprocess

import pytest

from conftest import lp_file_text, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf
MS = T.TarvosModelStatus

# columns: cost, lower, upper; rows: [lower, upper, {column: value}]
BASE = {
    "cost": [0.0, 1.0, 2.0, 4.0, 3.0, 4.0, -2.0, -5.0],
    "lower": [0.0, -INF, -INF, -2.5, 0.0, 0.0, -INF, -2.0],
    "upper": [INF, INF, 0.25, 3.25, INF, INF, INF, -2.0],
    "rows": [[-INF, 0.0, {0: -3.0, 1: 1.0, 3: 4.0, 4: -4.0, 5: 4.0, 6: 5.0, 7: -1.69}],
             [-INF, 20000.5, {0: 0.001, 1: 0.001, 2: -7 / 3, 3: 1e5, 4: 1e5, 5: -8.76, 7: -1e5}],
             [1.0, INF, {0: 0.001, 5: -5.58}],
             [3.0, INF, {1: -1e5, 4: -7 / 3, 5: -5.0, 6: 2.0}],
             [-INF, 13.112, {1: 1e5, 6: -7 / 3}],
             [-6.0, -1.0, {0: 1e5, 3: 2.0, 4: -7 / 3}]],
    "sense": 1, "offset": 3.0,
}
MAXIMISED = dict(BASE, cost=[-c for c in BASE["cost"]], sense=-1)
ROW2_EQUATION = dict(BASE, rows=BASE["rows"][:2] + [[1.0, 1.0, {0: 0.001, 5: -5.58}]] + BASE["rows"][3:])

# id, model, options, expected model status
CASES = [
    ("near-1e15-default", BASE, {}, MS.kUnbounded),
    ("near-1e15-no-presolve", BASE, {"presolve": "false"}, MS.kUnbounded),
    ("near-1e15-primal", BASE, {"simplex_strategy": 4}, MS.kUnbounded),
    ("near-1e15-unscaled", BASE, {"simplex_scale_strategy": 0, "presolve": "false"}, MS.kUnbounded),
    ("near-1e15-ipm", BASE, {"solver": "ipm"}, MS.kUnbounded),
    ("near-1e15-maximised", MAXIMISED, {}, MS.kUnbounded),
    ("near-1e15-row-2-equation", ROW2_EQUATION, {}, MS.kUnbounded),
]


def solve(model, options):
    s = lp_solver(model, options)
    return s, s.run()


breaks = lp_point_breaks


@pytest.mark.parametrize("model, options, want", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_undecided_lp_is_settled_through_its_ray_column(model, options, want):
    s, run = solve(model, options)
    assert s.getModelStatus() == want
    assert run == T.TarvosStatus.kOk
    # the point offered meets every bound and row, its objective is the one reported
    x = list(s.getSolution().col_value)
    assert s.getSolution().value_valid and breaks(model, x) is None
    objective = math.fsum(c * v for c, v in zip(model["cost"], x)) + model["offset"]
    assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-9)
    # and x1 is a ray from it: lowering x1 lowers the objective and loosens each of its rows
    assert model["sense"] * model["cost"][1] > 0 and model["lower"][1] == -INF
    for lo, up, co in model["rows"]:
        move = -co.get(1, 0.0)
        assert not (up < INF and move > 0) and not (lo > -INF and move < 0)


lp_text = lp_file_text


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol not installed")
@pytest.mark.parametrize("model", [BASE, MAXIMISED, ROW2_EQUATION], ids=["base", "maximised", "row-2-equation"])
def test_exact_simplex_finds_the_fixtures_unbounded(tmp_path, model):
    path = tmp_path / "m.lp"
    path.write_text(lp_text(model))
    out = subprocess.run(["glpsol", "--exact", "--lp", str(path)], capture_output=True, text=True, timeout=60).stdout
    assert "PROBLEM HAS UNBOUNDED SOLUTION" in out
