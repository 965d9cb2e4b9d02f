"""LPs with a row of entries of 1e-9 .. 3e-8 written as two rows (as an LP
file holds a ranged row) or beside an ordinary row, judged against glpsol's
exact simplex. Every one has an optimum that presolve lost:

- Forcing row. A tiny row meets its side within the tolerance over most of
  its domain: 0 <= 1.5e-9 x0 + 1.5e-9 x1 over x0 <= 0, x1 <= 4 has its largest
  activity 6e-9 within 1e-7 of 0, so presolve took the row as forcing and
  fixed x1 = 4, where 2 x0 = x1 leaves no point ("range_forcing_equation",
  optimum 0 at x = 0). The other "..._forcing" cases are the same rule on the
  lower or upper row of a range, or on a tiny row beside an ordinary one.
- Two-row range. Sides 2e-8 apart, closer than the tolerance, were made one:
  -1e-8 <= -5e-9 x0 + 1.5e-9 x1 + 1e-8 x2 + 3e-8 x3 <= 2e-8 as an equation
  ties the columns where the range leaves them room, and the LP became
  infeasible ("range_as_equation_*").

"tiny_parallel_to_ordinary" has no point: 1e-8 x0 + 1e-8 x1 >= 0 beside
-3 x0 - 3 x1 - x2 >= 2 with x2 = 0; the sides cross by 6.7e-9 in the tiny
row's units and by 2 in the other's, and presolve must not merge them onto
the tiny row's side.

Our point must meet every row and bound within 1e-7 and its objective must
be the exact one (within 1e-6 relative).
"""
import math
import shutil

import numpy as np
import pytest

import lp_oracle
from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos

INF = math.inf
MS = tarvos.TarvosModelStatus


def two_rows(lower, upper, co):
    """A ranged row as two rows, as an LP file writes it."""
    return [[lower, INF, co], [-INF, upper, dict(co)]]


# name: (cost, lower, upper, rows [lower, upper, {column: value}], sense, exact optimum or None when infeasible)
CASES = {
    "range_forcing_equation": (
        [-3.0, 0.0], [-INF, -INF], [10.0, 4.0],
        two_rows(0.0, 5e-8, {0: 1.5e-9, 1: 1.5e-9}) + [[0.0, 0.0, {0: 2.0, 1: -1.0}], [-INF, 0.0, {0: 1.0}]],
        1, 0.0),
    "range_forcing_singleton": (
        [0.0, 1.0], [-INF, 0.0], [4.0, 4.0],
        two_rows(1e-8, 3.0000000000000004e-08, {0: -1e-8, 1: 1.5e-9}) + [[0.0, 5.0, {0: -1.0}]],
        -1, 4.0),
    "tiny_beside_ordinary_forcing": (
        [-3.0, -3.0], [0.0, -INF], [INF, 4.0],
        [[0.0, INF, {0: -2e-9, 1: 3e-8}], [-INF, 2.0, {0: -0.2, 1: 2.9999999999999996}], [0.0, 5.0, {1: 5.0}]],
        1, -48.0000000044592),
    "tiny_beside_ordinary_forcing_max": (
        [-1.0, 1.0], [-INF, -5.0], [4.0, 100.0],
        [[-1e-8, INF, {0: 1.5e-9, 1: -2e-9}], [-INF, -2.0, {0: 1.5, 1: -2.0}], [-INF, 5.0, {1: -1.0}]],
        -1, 8.3333333315358),
    "range_as_equation_four_columns": (
        [0.0, 2.0, 0.0, 0.0], [-INF, 0.0, 0.0, 0.0], [INF, 10.0, 100.0, INF],
        two_rows(-1e-8, 1.9999999999999997e-08, {0: -5e-9, 1: 1.5e-9, 2: 1e-8, 3: 3e-8})
        + [[-5.0, -5.0, {0: -2.0, 1: 5.0, 2: 2.0, 3: -2.0}], [5.0, 5.0, {1: -2.0, 2: 1.0, 3: 2.0}]],
        1, 0.0),
    "range_as_equation_three_columns": (
        [1.0, 2.0, 2.0], [-5.0, -INF, -INF], [INF, 4.0, 100.0],
        two_rows(-1e-8, 1.9999999999999997e-08, {0: 1e-8, 1: 1.5e-9, 2: 1.5e-9})
        + [[5.0, 10.0, {0: -3.0, 2: -2.0}], [0.0, 5.0, {0: -3.0, 1: 1.0, 2: -1.0}], [10.0, INF, {1: 5.0}]],
        1, -12.322580645565319),
    "range_as_equation_maximised": (
        [-1.0, -1.0, -3.0, 2.0], [-INF, 0.0, -INF, 0.0], [100.0, 10.0, 100.0, 4.0],
        two_rows(-1e-8, 1e-8, {0: -1e-8, 1: 2e-8, 2: 1e-8, 3: 2e-8})
        + [[5.0, INF, {0: -2.0, 1: -1.0, 2: 2.0, 3: 5.0}], [10.0, INF, {2: 1.0, 3: 2.0}]],
        -1, -7.0),
    "tiny_parallel_to_ordinary": (
        [1.0, 0.0, 0.0], [0.0, -INF, 0.0], [INF, 2.0, 5.0],
        [[0.0, INF, {0: 1e-8, 1: 1e-8}], [-5.0, 0.0, {0: -2.0, 1: -3.0, 2: 5.0}],
         [2.0, INF, {0: -3.0, 1: -3.0, 2: -1.0}], [0.0, 0.0, {2: -3.0}]],
        1, None),
}
OPTIONS = {"default": {}, "nopresolve": {"presolve": "false"}}


def model(name):
    cost, lower, upper, rows, sense, _ = CASES[name]
    return {"cost": cost, "lower": lower, "upper": upper, "rows": rows, "sense": sense}


def data(name):
    m = model(name)
    matrix = np.zeros((len(m["rows"]), len(m["cost"])))
    for i, (_, _, co) in enumerate(m["rows"]):
        for j, v in co.items():
            matrix[i, j] = v
    n = len(m["cost"])
    return lp_oracle.ModelData(sense=m["sense"], offset=0.0, cost=np.array(m["cost"], float),
                               col_lower=np.array(m["lower"], float), col_upper=np.array(m["upper"], float),
                               row_lower=np.array([r[0] for r in m["rows"]], float),
                               row_upper=np.array([r[1] for r in m["rows"]], float), matrix=matrix,
                               integer=np.zeros(n, bool), hessian=np.zeros((n, n)))


@pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol not installed")
@pytest.mark.parametrize("name", sorted(CASES))
def test_the_exact_simplex_gives_the_optimum_of_the_table(name, tmp_path):
    d = data(name)
    path = str(tmp_path / (name + ".lp"))
    lp_oracle.write_lp(d, path)
    answer = lp_oracle.glpsol(path, d.cost.size, extra=["--exact"])
    best = CASES[name][5]
    if best is None:
        assert answer.status == "infeasible"
        return
    assert answer.status == "optimal"
    assert d.objective(answer.x) == pytest.approx(best, abs=1e-6 * (1 + abs(best)))


@pytest.mark.parametrize("options", sorted(OPTIONS))
@pytest.mark.parametrize("name", sorted(CASES))
def test_the_optimum_is_kept(name, options):
    m = model(name)
    s = lp_solver(m, OPTIONS[options])
    s.run()
    best = CASES[name][5]
    if best is None:
        assert s.getModelStatus() == MS.kInfeasible
        return
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    assert lp_point_breaks(m, x) is None
    objective = math.fsum(c * v for c, v in zip(m["cost"], x))
    assert s.getInfo().objective_function_value == pytest.approx(objective, abs=1e-9 * (1 + abs(objective)))
    assert objective == pytest.approx(best, abs=1e-6 * (1 + abs(best)))
