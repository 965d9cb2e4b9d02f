"""A MIP whose root restarts: the presolve of the smaller model must keep the
optimum.  Here the restart's presolve once fixed an integer column of range
2e8 at its upper bound because its cost, 1e-8 after a doubleton equation
moved the cost of a continuous column onto it, lay within the dual
tolerance of zero; that lost 2 in the objective."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
ST = tarvos.TarvosStatus

# Columns x0..x4 integer, x5 and x6 continuous.  The optimum is
# x = (-3354, -4, -3, 5, -2, x5, -0.00031834) with x5 anywhere in about
# [-38203, -1109.9]: objective -46.5 + 0.00031834 = -46.49968166.  cbc 2.10.8
# on the model written as an LP file gives -46.49968166 with x0 = -3354;
# worked by hand: the rows r0, r2 bound x5 and r3 then gives x0 <= -3353.5,
# while r1 makes x6 = (0.001 x0 - 28.48) / 1e5 at best, which grows with x0.
CASE = dict(
    cost=[0.0, 4.0, 3.0, -3.0, 2.0, 0.0, -1.0],
    lower=[-INF, -4.0, -3.0, -3.0, -2.0, -INF, -INF],
    upper=[-1.0, 2.0, 4.0, 5.0, 4.0, INF, INF],
    rows=[(-INF, -9998.0, {2: -3.0, 4: 9.0, 5: 9.0}),
          (0.0, 10.0, {0: 0.001, 1: 7.12, 6: -100000.0}),
          (-1.0, INF, {0: -6.59, 1: 4.0, 3: 100000.0, 4: 100000.0, 5: 8.43, 6: 100000.0}),
          (17760.0, INF, {0: -5.28, 1: -4.0, 2: -1.0, 3: -2.3333333333333335, 4: -4.0, 5: -0.001, 6: 0.001})],
    integer=[1, 1, 1, 1, 1, 0, 0],
    offset=-2.5,
)
OPTIMUM = -46.49968166

MPS = """NAME          RESTART
ROWS
 N  obj
 L  r0
 G  r1
 G  r2
 G  r3
COLUMNS
  MARKER 'MARKER'  'INTORG'
  c0 r1 0.001
  c0 r2 -6.59
  c0 r3 -5.28
  c1 obj 4
  c1 r1 7.12
  c1 r2 4
  c1 r3 -4
  c2 obj 3
  c2 r0 -3
  c2 r3 -1
  c3 obj -3
  c3 r2 100000
  c3 r3 -2.3333333333333335
  c4 obj 2
  c4 r0 9
  c4 r2 100000
  c4 r3 -4
  MARKER 'MARKER'  'INTEND'
  c5 r0 9
  c5 r2 8.43
  c5 r3 -0.001
  c6 obj -1
  c6 r1 -100000
  c6 r2 100000
  c6 r3 0.001
RHS
  rhs obj 2.5
  rhs r0 -9998
  rhs r2 -1
  rhs r3 17760
RANGES
  rng r1 10
BOUNDS
 MI bnd c0
 UP bnd c0 -1
 LO bnd c1 -4
 UP bnd c1 2
 LO bnd c2 -3
 UP bnd c2 4
 LO bnd c3 -3
 UP bnd c3 5
 LO bnd c4 -2
 UP bnd c4 4
 FR bnd c5
 FR bnd c6
ENDATA
"""


def pass_model(tmp_path):
    return make_solver(CASE["cost"], CASE["lower"], CASE["upper"], CASE["rows"], CASE["integer"],
                       offset=CASE["offset"])


def read_mps(tmp_path):
    path = tmp_path / "restart.mps"
    path.write_text(MPS)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.setOptionValue("time_limit", 20.0)
    assert s.readModel(str(path)) == ST.kOk
    return s


def check_point(x):
    """Bounds, integrality and rows of the model at x, row errors relative to
    the row's largest term."""
    x = np.asarray(x, float)
    lower, upper = np.array(CASE["lower"]), np.array(CASE["upper"])
    assert np.all(x >= lower - 1e-9) and np.all(x <= upper + 1e-9)
    ints = np.array(CASE["integer"], bool)
    assert np.all(np.abs(x[ints] - np.round(x[ints])) <= 1e-9)
    for lo, up, co in CASE["rows"]:
        cols = np.array(list(co), int)
        terms = np.array([co[j] for j in cols]) * x[cols]
        act, scale = terms.sum(), max(1.0, np.abs(terms).max())
        assert lo - 1e-9 * scale <= act <= up + 1e-9 * scale, (lo, act, up)


@pytest.mark.parametrize("route", [pass_model, read_mps], ids=["passModel", "mps_file"])
def test_restart_presolve_keeps_the_optimum_of_a_column_with_a_huge_range(route, tmp_path):
    s = route(tmp_path)
    assert s.run() == ST.kOk
    assert s.getModelStatus() == MS.kOptimal
    x = list(s.getSolution().col_value)
    check_point(x)
    objective = s.getInfo().objective_function_value
    assert objective == pytest.approx(OPTIMUM, abs=1e-6)
    assert float(np.dot(CASE["cost"], x)) + CASE["offset"] == pytest.approx(objective, abs=1e-6)
